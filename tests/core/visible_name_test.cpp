// Names from folders and archives shown safely: every byte sequence becomes one line of valid UTF-8 that shows what
// the name holds, and no character can reorder or hide the text around it.

#include "core/text/visible_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

using namespace std::string_literals;

TEST(VisibleName, EscapesWhatWouldMisleadAndKeepsEveryOtherCharacter) {
    static const struct {
        std::string name;
        std::string shown;
        bool altered;
    } cases[] = {
        {"report.pdf", "report.pdf", false},
        {"caf\u00E9 \u65E5\u672C \U0001F600", "caf\u00E9 \u65E5\u672C \U0001F600", false},
        {"back\\slash", "back\\\\slash", false},
        {"line\nbreak\r\tend", "line\\nbreak\\r\\tend", true},
        {"esc\x1B[2J", "esc\\x1B[2J", true},
        {"nul\0byte"s, "nul\\x00byte", true},
        {"del\x7F", "del\\x7F", true},
        {"c1\u0085", "c1\\u{0085}", true},
        {"invoice\u202Egpj.exe", "invoice\\u{202E}gpj.exe", true},
        {"\u2066isolate\u2069", "\\u{2066}isolate\\u{2069}", true},
        {"zero\u200Bwidth\uFEFF", "zero\\u{200B}width\\u{FEFF}", true},
        {"bad\xFF\xFE", "bad\\xFF\\xFE", true},
        {"cut\xE2\x82", "cut\\xE2\\x82", true},            // a sequence cut short
        {"overlong\xC0\xAF", "overlong\\xC0\\xAF", true},  // "/" written in two bytes
        {"surrogate\xED\xA0\x80", "surrogate\\xED\\xA0\\x80", true},
        {"past\xF4\x90\x80\x80", "past\\xF4\\x90\\x80\\x80", true},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const VisibleName got = visible_name(c.name);
        EXPECT_EQ(got.text, c.shown);
        EXPECT_EQ(got.altered, c.altered);
        EXPECT_TRUE(is_valid_utf8(got.text));
    }
}

}  // namespace
}  // namespace brevora::core
