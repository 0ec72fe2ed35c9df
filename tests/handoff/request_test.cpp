/*
 * Checks the byte format of requests and outcomes. Encoded values must decode to the same fields,
 * while header, field and request_of lay out bytes without the encoder, to build requests that
 * decode_request must refuse. A request is BRW1, a four-byte body size and then fields, each a
 * tag, a four-byte size and the value.
 */
#include "handoff/request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brevora::handoff {
namespace {

std::string encoded(const Request& request) {
    auto bytes = encode_request(request);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? bytes.value() : std::string();
}

// A missing argument and an empty one must stay distinct, and bytes that are not UTF-8 must
// survive.
TEST(HandoffRequest, EveryRequestComesBackUnchanged) {
    std::string long_argument(128 * 1024, 'x');
    static const Request cases[] = {
        {std::nullopt, "w+x%3A0+b", ""},
        {std::string(""), "w+x%3A0+b", ""},
        {std::string("--help"), "wwayland-0+x+b", "launcher-1_TIME123"},
        {std::string("caf\xe9/\xff\xfe.md"), "w+x%3A1+bx11", ""},
        {long_argument, "w+x%3A0+b", "id"},
    };
    for (const auto& request : cases) {
        SCOPED_TRACE(request.argument.value_or("(none)").substr(0, 40));
        auto decoded = decode_request(encoded(request));
        ASSERT_TRUE(decoded.ok()) << decoded.message();
        EXPECT_EQ(decoded->argument, request.argument);
        EXPECT_EQ(decoded->display, request.display);
        EXPECT_EQ(decoded->startup_id, request.startup_id);
    }
}

TEST(HandoffRequest, TheHeaderAnnouncesTheWholeSize) {
    const std::string bytes = encoded({std::string("notes.md"), "w+x%3A0+b", ""});
    // The header alone is enough to learn the size, and the result counts the header as well as
    // the body.
    auto size = request_size(std::string_view(bytes).substr(0, request_header_size));
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.value(), bytes.size());
}

TEST(HandoffRequest, RequestsThatCannotBeSentAreRefusedWhenEncoding) {
    // The argument alone fills the limit, leaving no room for the header and field sizes.
    EXPECT_FALSE(encode_request({std::string(request_limit, 'x'), "d", ""}).ok());
    EXPECT_FALSE(encode_request({std::string("a\0b", 3), "d", ""}).ok());
    EXPECT_FALSE(encode_request({std::nullopt, "d", std::string("s\0", 2)}).ok());
}

// Writes the size least significant byte first: 100 becomes 64 00 00 00 in hexadecimal.
std::string header(std::uint32_t body_size) {
    std::string bytes = "BRW1";
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(body_size >> shift));
    return bytes;
}

// A value of ":0" takes seven bytes: the tag, 02 00 00 00 and the two characters.
std::string field(char tag, std::string_view value) {
    std::string bytes(1, tag);
    const auto size = static_cast<std::uint32_t>(value.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(size >> shift));
    bytes.append(value);
    return bytes;
}

std::string request_of(const std::string& body) {
    return header(static_cast<std::uint32_t>(body.size())) + body;
}

// Most cases start from a valid display field, so that the named fault is the reason for the
// refusal. The cut field keeps its five-byte header and two of its three value bytes. For the
// length near 4 GiB, adding the eight header bytes in 32 bits would wrap to 7 and slip under the
// limit.
TEST(HandoffRequest, MalformedRequestsAreRefused) {
    const std::string display = field('d', ":0");
    static const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only, cut short", "BRW1"},
        {"foreign magic", "BRW2" + request_of(display).substr(4)},
        {"no display", request_of(field('a', "x"))},
        {"unknown field", request_of(display + field('z', "x"))},
        {"repeated field", request_of(display + field('a', "x") + field('a', "y"))},
        {"repeated display", request_of(display + display)},
        {"field header cut short", request_of(display + "a\x01")},
        {"field runs past the end", request_of(display + field('a', "xyz").substr(0, 7))},
        {"length larger than the bytes", header(100) + display},
        {"length smaller than the bytes", header(2) + display},
        {"NUL inside a value", request_of(display + field('a', std::string("a\0b", 3)))},
        {"over the limit", header(static_cast<std::uint32_t>(request_limit))},
        {"length near 4 GiB", header(0xffffffffu)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decode_request(c.bytes).ok());
    }
    // The size is refused from the header alone, before a body is there.
    EXPECT_FALSE(request_size(header(0xffffffffu)).ok());
    EXPECT_TRUE(decode_request(request_of(display)).ok()) << "the minimal request is fine";
}

TEST(HandoffOutcome, StatusAndMessageComeBack) {
    for (const Outcome& outcome : {Outcome{0, ""}, Outcome{1, "the page's web process crashed"}}) {
        auto decoded = decode_outcome(encode_outcome(outcome));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->status, outcome.status);
        EXPECT_EQ(decoded->message, outcome.message);
    }
    // Empty input is what a caller holds when the connection closes without an outcome, so it must
    // not decode as status 0.
    EXPECT_FALSE(decode_outcome("").ok()) << "an instance that ended without a word";
}

}  // namespace
}  // namespace brevora::handoff
