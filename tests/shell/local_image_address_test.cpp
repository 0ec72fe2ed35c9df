/*
 * Runs a table of addresses through local_image_reference and compares the image source each one
 * yields, expecting one round of unescaping and no query or fragment.
 */
#include "shell/local_image_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brevora::shell {
namespace {

TEST(LocalImageReference, IsTheEscapedSourceAfterTheLocalImageHost) {
    static const struct {
        const char* uri;
        // nullopt stands for another scheme or host, and also for an address with nothing after
        // the host's slash, so an empty source is expected as nullopt and not as an empty string.
        std::optional<std::string> expected;
    } cases[] = {
        {"brevora://local-image/docs%2Fshot.png", "docs/shot.png"},
        // The page escapes the source once; the source's own escapes come out as the document wrote them.
        {"brevora://local-image/my%2520shot.png", "my%20shot.png"},
        {"brevora://local-image/..%2F..%2Flogo.png", "../../logo.png"},
        {"brevora://local-image/file%3A%2F%2F%2Ftmp%2Fa.png", "file:///tmp/a.png"},
        {"brevora://local-image/a.png?x#y", "a.png"},
        {"brevora://local-image/", std::nullopt},
        {"brevora://app/docs/shot.png", std::nullopt},
        {"brevora://local-image.example/a.png", std::nullopt},
        {"http://local-image/a.png", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(local_image_reference(c.uri), c.expected);
    }
}

}  // namespace
}  // namespace brevora::shell
