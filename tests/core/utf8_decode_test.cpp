#include "core/text_case.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brevora::core {
namespace {

using namespace std::string_literals;

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8Decode, ReplacesEachMaximalIllFormedSubpartWithOneReplacementCharacter) {
    static const struct {
        const char* what;
        std::string input;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII with a zero byte", "a\x00z"s, "a\x00z"s},
        {"valid sequences of every length", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"boundaries of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"lone continuation bytes", "a\x80\xBF" "b", "a" + fffd + fffd + "b"},
        {"invalid byte in the middle", "ab\xFFyz", "ab" + fffd + "yz"},
        {"bytes that never lead", "\xC0\xC1\xF5\xFF", fffd + fffd + fffd + fffd},
        {"overlong two-byte form", "\xC0\xAF", fffd + fffd},
        {"overlong three-byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", fffd + fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"truncated two-byte at end", "ok\xC3", "ok" + fffd},
        {"truncated three-byte at end", "ok\xE2\x82", "ok" + fffd},
        {"truncated four-byte at end", "ok\xF0\x9F\x98", "ok" + fffd},
        {"truncated sequence before ASCII", "\xE2\x82z", fffd + "z"},
        {"truncated sequence before a lead", "\xF0\x9F\xC3\xA9", fffd + "\xC3\xA9"},
        {"lead followed by lead", "\xC3\xC3\xA9", fffd + "\xC3\xA9"},
        // The example of the Unicode Standard's table 3-8.
        {"table 3-8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_utf8_lossy(c.input), c.expected);
    }
}

TEST(Utf8Decode, FindsIllFormedBytesAtEveryPositionOfTheWideAsciiScan) {
    // The decoder skips ASCII sixteen bytes at a time; a bad byte must be caught wherever it falls in the block.
    for (std::size_t position = 0; position < 40; ++position) {
        SCOPED_TRACE(position);
        std::string input(40, 'x');
        input[position] = '\xFE';
        std::string expected(40, 'x');
        expected.replace(position, 1, fffd);
        EXPECT_EQ(decode_utf8_lossy(input), expected);

        std::string split(40, 'y');
        split.replace(position, 1, "\xE2\x82\xAC");
        EXPECT_EQ(decode_utf8_lossy(split), split);
    }
}

TEST(Utf8Decode, KeepsLongValidMixedTextUnchanged) {
    std::string text;
    for (int line = 0; line < 200; ++line) text += "line \xD0\xBF\xD1\x80\xD0\xB8 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 end\n";
    EXPECT_EQ(decode_utf8_lossy(text), text);
}

}  // namespace
}  // namespace brevora::core
