#include "core/text/excerpt.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brevora::core {
namespace {

TEST(Excerpt, QuotesAtMostTheLimitAndNeverSplitsACharacter) {
    const std::string a199(199, 'a');
    static const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"get_file_preview", "get_file_preview"},
        {std::string(200, 'b'), std::string(200, 'b')},
        {std::string(201, 'b'), std::string(200, 'b') + "\u2026 (201 bytes)"},
        // A two-byte character across the limit is left out whole, not cut into a replacement character.
        {a199 + "\u00E9" + "zz", a199 + "\u2026 (203 bytes)"},
        {"bad\xFF", "bad\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(excerpt(c.text), c.expected);
    }
}

}  // namespace
}  // namespace brevora::core
