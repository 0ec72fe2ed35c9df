/*
 * Checks the JSON writers, which append literals, keys, numbers and booleans to a string, and the
 * size functions, which must predict the exact number of bytes written. Fixed cases cover the
 * escapes and block edges, a real JSON parser reads one literal back, and random texts are
 * compared with a plain bytewise escaper. The portable fallbacks are called by name in that
 * comparison, so they are tested even where json_string uses another implementation.
 */
#include "core/text/json_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "core/text/simd_fallbacks.hpp"

namespace brevora::core {
namespace {

using namespace std::string_literals;

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharactersOnly) {
    // Inputs are std::string so that a NUL can be one of the characters. DEL, the UTF-8 sequences
    // and the line separators U+2028 and U+2029 must come through unescaped.
    static const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir\file)", R"("C:\\dir\\file")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\x00"s, R"("\u0000")"},
        {"a\x01z", R"("a\u0001z")"},
        {"\x1f", R"("\u001f")"},
        {"\x0b\x1b", R"("\u000b\u001b")"},
        {"\x7f", "\"\x7f\""},
        {" !#/", R"(" !#/")"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
        // Escapes at every position inside and around the eight- and thirty-two-byte blocks of the scanner.
        {std::string(31, 'a') + "\"" + std::string(8, 'b'),
         "\"" + std::string(31, 'a') + "\\\"" + std::string(8, 'b') + "\""},
        {std::string(32, 'a') + "\n", "\"" + std::string(32, 'a') + "\\n\""},
        {std::string(39, 'x') + "\\", "\"" + std::string(39, 'x') + "\\\\\""},
        {"\t" + std::string(40, 'y') + "\x1f", "\"\\t" + std::string(40, 'y') + "\\u001f\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        // Text already in the buffer must survive, since the writer appends.
        std::string out = "prefix";
        append_json_string(out, c.input);
        EXPECT_EQ(out, "prefix" + c.expected);
        EXPECT_EQ(json_string(c.input), c.expected);
        // The size counts both quotes, so an empty input gives 2.
        EXPECT_EQ(json_string_size(c.input), c.expected.size());
    }
}

TEST(JsonWriter, EveryByteRoundTripsThroughAJsonParser) {
    std::string all;
    // Stops at 0x7F because a lone byte above that is not valid UTF-8 and the parser would reject
    // it; sequences of two, three and four bytes are added whole instead.
    for (int byte = 0; byte < 0x80; ++byte)
        all += static_cast<char>(byte);
    all += "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const std::string written = json_string(all);
    EXPECT_EQ(nlohmann::json::parse(written).get<std::string>(), all);
    EXPECT_EQ(written.size(), json_string_size(all));
}

// One byte at a time, the plain way, to check the block-wise escapers against.
std::string reference_literal(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative, pass for a control
        // character below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                char escaped[7];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

TEST(JsonWriter, BlockwiseEscapingMatchesBytewiseEscapingAtAnyDensityAndLength) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(4242);
    // The count 10 covers the characters in the literal; NUL is added separately as the eleventh.
    const std::string specials = std::string("\"\\\n\t\r\b\f\x01\x1f\x0b", 10) + std::string(1, '\0');
    for (int round = 0; round < 4000; ++round) {
        // Lengths across the 128-byte reach of the widest loop; from no escapes to escapes only.
        const std::size_t length = random() % 400;
        const std::size_t density = random() % 5 == 0 ? 0 : 1 + random() % 100;
        std::string text;
        for (std::size_t at = 0; at < length; ++at) {
            if (random() % 100 < density) {
                text += specials[random() % specials.size()];
            } else {
                // Ranges from 0x20 to 0xFF, so quotes and backslashes turn up here as well, and so
                // do high bytes that form no valid UTF-8. Those must pass through unchanged, which
                // is why the result is held against the bytewise escaper and not a parser.
                text += static_cast<char>(0x20 + random() % 0xE0);
            }
        }
        // A clean start of 4 KiB makes the sizing skip clean blocks, as it does for Base64.
        if (round % 40 == 0)
            text = std::string(4096, 'b') + text;
        const std::string expected = reference_literal(text);
        ASSERT_EQ(json_string(text), expected) << testing::PrintToString(text);
        ASSERT_EQ(json_string_size(text), expected.size());
        // Growth counts the added bytes without the two quotes: a"b has 3 bytes and its literal 6,
        // so the growth is 1.
        ASSERT_EQ(portable::json_escape_growth(text), expected.size() - text.size() - 2);
        // The portable writer gets a bare pointer and no size, so the buffer must be sized
        // beforehand. The question marks make a byte left unwritten show up in the comparison.
        std::string portable_out(expected.size() - 2, '?');
        portable::write_json_escaped(text, portable_out.data());
        ASSERT_EQ("\"" + portable_out + "\"", expected) << testing::PrintToString(text);
    }
}

TEST(JsonWriter, WritesNumbersAsPlainDecimalDigits) {
    static const struct {
        std::uint64_t value;
        std::string expected;
    } cases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {1'048'576, "1048576"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        append_json_uint(out, c.value);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(json_uint_size(c.value), c.expected.size());
    }
    std::string out;
    // The lowest value has no positive counterpart in 64 bits, so a writer that simply negates it
    // would overflow.
    append_json_int(out, std::numeric_limits<std::int64_t>::min());
    out += ',';
    append_json_int(out, -1);
    out += ',';
    append_json_bool(out, true);
    out += ',';
    append_json_bool(out, false);
    out += ',';
    // The key brings its own colon, whereas the commas between values are left to the caller.
    append_json_key(out, "current_index");
    EXPECT_EQ(out, R"(-9223372036854775808,-1,true,false,"current_index":)");
}

}  // namespace
}  // namespace brevora::core
