#include "core/json_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace brevora::core {
namespace {

using namespace std::string_literals;

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharactersOnly) {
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
        {std::string(31, 'a') + "\"" + std::string(8, 'b'), "\"" + std::string(31, 'a') + "\\\"" + std::string(8, 'b') + "\""},
        {std::string(32, 'a') + "\n", "\"" + std::string(32, 'a') + "\\n\""},
        {std::string(39, 'x') + "\\", "\"" + std::string(39, 'x') + "\\\\\""},
        {"\t" + std::string(40, 'y') + "\x1f", "\"\\t" + std::string(40, 'y') + "\\u001f\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        std::string out = "prefix";
        append_json_string(out, c.input);
        EXPECT_EQ(out, "prefix" + c.expected);
        EXPECT_EQ(json_string(c.input), c.expected);
        EXPECT_EQ(json_string_size(c.input), c.expected.size());
    }
}

TEST(JsonWriter, EveryByteRoundTripsThroughAJsonParser) {
    std::string all;
    for (int byte = 0; byte < 0x80; ++byte) all += static_cast<char>(byte);
    all += "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const std::string written = json_string(all);
    EXPECT_EQ(nlohmann::json::parse(written).get<std::string>(), all);
    EXPECT_EQ(written.size(), json_string_size(all));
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
    append_json_int(out, std::numeric_limits<std::int64_t>::min());
    out += ',';
    append_json_int(out, -1);
    out += ',';
    append_json_bool(out, true);
    out += ',';
    append_json_bool(out, false);
    out += ',';
    append_json_key(out, "current_index");
    EXPECT_EQ(out, R"(-9223372036854775808,-1,true,false,"current_index":)");
}

}  // namespace
}  // namespace brevora::core
