/*
 * Checks the Base64 encoder three ways: fixed input and output pairs, a comparison with a slow
 * reference encoder over many lengths, and an append to a string that already holds text. The
 * length test also checks base64_size against the size really produced. The tests share no state,
 * so they can run in any order.
 */
#include "core/text/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevora::core {
namespace {

using namespace std::string_literals;

// The s suffix keeps zero bytes, which would otherwise end the string early. The rows of + and /
// reach the last two alphabet entries: FB EF BE splits into four groups of 111110, which is 62, a
// plus sign.
TEST(Base64, EncodesTheRfcVectorsWithPadding) {
    static const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\x00"s, "AA=="},
        {"\x00\x00\x00"s, "AAAA"},
        {"\xFF\xFF\xFF", "////"},
        {"\xFB\xEF\xBE", "++++"},
        {"\xFF", "/w=="},
        {"\xFF\xFE", "//4="},
        {"\x14\xFB\x9C\x03\xD9\x7E", "FPucA9l+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(base64_encode(c.input), c.expected);
    }
}

// A plain reference encoder, one character at a time, to check the table-driven one against.
std::string reference_encode(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        // The casts stop a byte of 0x80 or more from being sign-extended and spoiling the bits
        // above it.
        const unsigned group = static_cast<unsigned char>(bytes[at]) << 16 |
                               static_cast<unsigned char>(bytes[at + 1]) << 8 |
                               static_cast<unsigned char>(bytes[at + 2]);
        // For "foo" the shifts 18, 12, 6 and 0 give 25, 38, 61 and 47, hence "Zm9v".
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(group >> shift) & 63];
    }
    if (bytes.size() - at == 1) {
        const unsigned group = static_cast<unsigned char>(bytes[at]) << 16;
        // No mask is needed, since group is below 2^24 and leaves at most 63.
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 63];
        out += "==";
    } else if (bytes.size() - at == 2) {
        const unsigned group = static_cast<unsigned char>(bytes[at]) << 16 | static_cast<unsigned char>(bytes[at + 1])
                                                                                 << 8;
        out += alphabet[group >> 18];
        out += alphabet[(group >> 12) & 63];
        out += alphabet[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

TEST(Base64, HasFourCharactersPerStartedGroupAtEveryLength) {
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 64; ++length)
        lengths.push_back(length);
    // Around the encoder's internal block of 6,144 input bytes.
    for (std::size_t length : {6143, 6144, 6145, 6146, 12287, 12288, 12289, 100'000})
        lengths.push_back(length);

    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        // 131 is odd, so the bytes run through 256 different values before they repeat: 7, 138, 13
        // and so on.
        for (std::size_t at = 0; at < length; ++at)
            bytes[at] = static_cast<char>(at * 131 + 7);
        const std::string encoded = base64_encode(bytes);
        ASSERT_EQ(encoded.size(), 4 * ((length + 2) / 3));
        ASSERT_EQ(base64_size(length), encoded.size());
        ASSERT_EQ(encoded, reference_encode(bytes));
        // Length 6145 leaves a remainder of 1, so two padding characters end its 8,196.
        const std::size_t padding = (3 - length % 3) % 3;
        ASSERT_EQ(encoded.find('='), padding == 0 ? std::string::npos : encoded.size() - padding);
    }
}

TEST(Base64, AppendsAfterExistingText) {
    std::string out = "data:image/png;base64,";
    append_base64(out, "foobar");
    EXPECT_EQ(out, "data:image/png;base64,Zm9vYmFy");
}

}  // namespace
}  // namespace brevora::core
