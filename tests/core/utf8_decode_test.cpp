#include "core/text/utf8_decode.hpp"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/text/simd_fallbacks.hpp"

namespace brevora::core {
namespace {

using namespace std::string_literals;

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8Validity, AcceptsWellFormedTextAndRejectsEveryIllFormedKind) {
    static const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii, longer than one eight-byte word", true},
        {"\x00\x7F"s, true},
        {"\xC2\x80", true},          // U+0080, smallest two-byte form
        {"\xDF\xBF", true},          // U+07FF
        {"\xE0\xA0\x80", true},      // U+0800, smallest three-byte form
        {"\xED\x9F\xBF", true},      // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},      // U+E000, just above them
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF0\x90\x80\x80", true},  // U+10000, smallest four-byte form
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last code point
        {"ΟΔΟΣ İstanbul 日本 😀", true},
        {"\xC0\x80", false},          // overlong NUL
        {"\xC1\xBF", false},          // overlong U+007F
        {"\xE0\x9F\xBF", false},      // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
        {"\xED\xA0\x80", false},      // U+D800, a surrogate
        {"\xED\xBF\xBF", false},      // U+DFFF
        {"\xF4\x90\x80\x80", false},  // U+110000
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\x80", false},              // lone continuation byte
        {"\xC3", false},              // cut two-byte sequence
        {"\xE2\x82", false},          // cut three-byte sequence
        {"\xF0\x9F\x98", false},      // cut four-byte sequence
        {"\xE2\x28\xA1", false},      // second byte not a continuation
        {"\xF0\x9F\x98\x28", false},  // fourth byte not a continuation
        {"12345678\xFF", false},      // bad byte right after a whole ASCII word
        {"1234567\xC3\xA9"
         "12345678",
         true},  // a character straddling the word boundary
        {"12345678abcdefgh\xC3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    }
}

// Decodes by the arithmetic definition of UTF-8, independently of the byte-range table the implementation uses:
// each value must need exactly as many bytes as it has, and must be neither a surrogate nor above U+10FFFF.
bool reference_valid(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 1;
        std::uint32_t value = lead;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0)
                length = 2, value = lead & 0x1Fu;
            else if ((lead & 0xF0) == 0xE0)
                length = 3, value = lead & 0x0Fu;
            else if ((lead & 0xF8) == 0xF0)
                length = 4, value = lead & 0x07u;
            else
                return false;
        }
        if (bytes.size() - at < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + i]);
            if ((byte & 0xC0) != 0x80)
                return false;
            value = value << 6 | (byte & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

TEST(Utf8Validity, AgreesWithTheArithmeticDefinitionOnEveryTwoByteString) {
    // Every pair of bytes, alone and followed by the continuations that would complete a longer sequence.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            for (const std::string& bytes :
                 {std::string{static_cast<char>(first), static_cast<char>(second)},
                  std::string{static_cast<char>(first), static_cast<char>(second), '\x80'},
                  std::string{static_cast<char>(first), static_cast<char>(second), '\xBF', '\x80'}}) {
                ASSERT_EQ(is_valid_utf8(bytes), reference_valid(bytes)) << testing::PrintToString(bytes);
            }
        }
    }
}

TEST(Utf8Decode, ReplacesEachMaximalIllFormedSubpartWithOneReplacementCharacter) {
    static const struct {
        const char* what;
        std::string input;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII with a zero byte", "a\x00z"s, "a\x00z"s},
        {"valid sequences of every length", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"boundaries of the ranges",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"lone continuation bytes",
         "a\x80\xBF"
         "b",
         "a" + fffd + fffd + "b"},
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
    for (int line = 0; line < 200; ++line)
        text += "line \xD0\xBF\xD1\x80\xD0\xB8 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 end\n";
    EXPECT_EQ(decode_utf8_lossy(text), text);
}

// An independent decoder to check against: ICU's U8_NEXT_OR_FFFD also substitutes maximal subparts.
std::string icu_decode(const std::string& bytes) {
    std::string out;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 code_point = 0;
        U8_NEXT_OR_FFFD(data, at, length, code_point);
        char encoded[4];
        std::int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, code_point);
        out.append(encoded, static_cast<std::size_t>(size));
    }
    return out;
}

// Checks every way of decoding against the independent one.
void expect_all_decoders_agree(const std::string& bytes) {
    const std::string expected = icu_decode(bytes);
    ASSERT_EQ(decode_utf8_lossy(bytes), expected) << testing::PrintToString(bytes);
    ASSERT_EQ(portable::decode_utf8_lossy(bytes), expected) << testing::PrintToString(bytes);
    ASSERT_EQ(decode_utf8_lossy_owned(std::string(bytes)), expected) << testing::PrintToString(bytes);
}

TEST(Utf8Decode, AgreesWithAnIndependentDecoderOnEveryTwoByteSequence) {
    // Placed where the fast check's 32-byte blocks begin and end, and after a valid character, so the pair
    // meets the block boundaries and the state carried across them.
    for (const std::size_t offset : {std::size_t{0}, std::size_t{30}, std::size_t{31}, std::size_t{62}}) {
        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                std::string bytes(offset, 'x');
                bytes += static_cast<char>(first);
                bytes += static_cast<char>(second);
                bytes += "\xE2\x82\xAC tail";
                expect_all_decoders_agree(bytes);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(Utf8Decode, AgreesWithAnIndependentDecoderOnLongerSequencesAroundEveryBoundary) {
    // The edges of every range that the second to fourth bytes are checked against.
    static const unsigned char probes[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC2, 0xE0, 0xF0, 0xFF};
    for (const std::size_t offset : {std::size_t{30}, std::size_t{31}}) {
        for (unsigned lead = 0xE0; lead <= 0xF5; ++lead) {
            for (unsigned char second : probes) {
                for (unsigned char third : probes) {
                    for (unsigned char fourth : probes) {
                        std::string bytes(offset, 'y');
                        bytes += static_cast<char>(lead);
                        bytes += static_cast<char>(second);
                        bytes += static_cast<char>(third);
                        bytes += static_cast<char>(fourth);
                        expect_all_decoders_agree(bytes);
                        bytes += "z";
                        expect_all_decoders_agree(bytes);
                        if (HasFatalFailure())
                            return;
                    }
                }
            }
        }
    }
}

TEST(Utf8Decode, AgreesWithAnIndependentDecoderOnRandomMixturesOfGoodAndBadText) {
    static const std::vector<std::string> pieces = {"a",
                                                    " ",
                                                    "\n",
                                                    "plain words ",
                                                    "\xC3\xA9",
                                                    "\xD0\xBF",
                                                    "\xE4\xB8\xAD",
                                                    "\xED\x9F\xBF",
                                                    "\xEF\xBF\xBD",
                                                    "\xF0\x9F\x98\x80",
                                                    "\xF4\x8F\xBF\xBF",
                                                    "\x80",
                                                    "\xBF",
                                                    "\xC0\xAF",
                                                    "\xC3",
                                                    "\xE2\x82",
                                                    "\xF0\x9F\x98",
                                                    "\xED\xA0\x80",
                                                    "\xF4\x90\x80\x80",
                                                    "\xFE",
                                                    "\xFF",
                                                    std::string(40, 'q'),
                                                    std::string("\0", 1)};
    std::mt19937 random(20240607);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const std::size_t count = random() % 60;
        // Some rounds are mostly well-formed, so that faults are rare and the fast check runs long stretches.
        const bool mostly_good = round % 3 == 0;
        for (std::size_t piece = 0; piece < count; ++piece) {
            std::size_t pick = random() % pieces.size();
            if (mostly_good && pick >= 11 && pick <= 20 && random() % 8 != 0)
                pick = random() % 11;
            bytes += pieces[pick];
        }
        expect_all_decoders_agree(bytes);
        if (HasFatalFailure())
            return;
    }
}

TEST(Utf8Decode, AgreesWithAnIndependentDecoderAroundTheEdgesOfLargeChunks) {
    // Large texts are checked in chunks of 64 KiB: a character across a chunk's edge must be kept and a fault
    // there found, with characters of each length and cut ones placed at every position near the edges.
    static const std::string pieces[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                         "\x80",     "\xE4\xB8",     "\xF0\x9F\x98"};
    for (const std::size_t edge : {std::size_t{64} * 1024, std::size_t{128} * 1024}) {
        for (std::size_t position = edge - 5; position <= edge + 1; ++position) {
            for (const std::string& piece : pieces) {
                std::string bytes(position, 'x');
                bytes += piece;
                bytes += std::string(70'000, 'y');
                expect_all_decoders_agree(bytes);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(Utf8Decode, OwnedDecodingReturnsWellFormedTextUnchangedAndMendsACutEnd) {
    std::string text(100'000, 'a');
    text += "\xE4\xB8\xAD";
    EXPECT_EQ(decode_utf8_lossy_owned(std::string(text)), text);
    EXPECT_EQ(decode_utf8_lossy_owned(text.substr(0, text.size() - 1)), std::string(100'000, 'a') + fffd);
    EXPECT_EQ(decode_utf8_lossy_owned(""), "");
}

}  // namespace
}  // namespace brevora::core
