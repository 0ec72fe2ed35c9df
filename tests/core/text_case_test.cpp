#include "core/text/text_case.hpp"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>

namespace brevora::core {
namespace {

using namespace std::string_literals;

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

TEST(LowerCase, FollowsTheFullUnicodeMapping) {
    static const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"Makefile.TXT", "makefile.txt"},
        {"already lower 123 _-~", "already lower 123 _-~"},
        {"ÀÉÎÕÜ Ç", "àéîõü ç"},
        {"ΟΔΟΣ", "οδος"},                      // a final capital sigma becomes ς ...
        {"ΣΟΦΟΣ ΟΔΟΣ.", "σοφος οδος."},        // ... and any other one σ
        {"İ", "i\xCC\x87"},                    // dotted capital I keeps its dot as a combining mark
        {"IŞIK", "işik"},                      // not the Turkish dotless ı
        {"\xE2\x84\xAA", "k"},                 // the Kelvin sign lowers to ASCII
        {"\xE1\xBA\x9E", "\xC3\x9F"},          // capital sharp s
        {"ABCDEFGHİJ", "abcdefghi\xCC\x87j"},  // ASCII word before the first non-ASCII character
        {"日本語", "日本語"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_lower_unicode(c.text), c.expected);
    }
}

TEST(LowerCase, IgnoresATurkishUserLocale) {
    const std::string saved_icu_default = uloc_getDefault();
    const char* saved_c_locale = std::setlocale(LC_ALL, nullptr);
    const std::string saved_c = saved_c_locale ? saved_c_locale : "C";

    // The C library's locale only where the system has it; ICU's default locale is always settable.
    std::setlocale(LC_ALL, "tr_TR.UTF-8");
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("tr_TR", &status);
    ASSERT_TRUE(U_SUCCESS(status));

    EXPECT_EQ(to_lower_unicode("IŞIK"), "işik");
    EXPECT_EQ(to_lower_unicode("İZMİR"), "i\xCC\x87zmi\xCC\x87r");
    EXPECT_EQ(to_lower_unicode("TITLE"), "title");

    uloc_setDefault(saved_icu_default.c_str(), &status);
    std::setlocale(LC_ALL, saved_c.c_str());
}

}  // namespace
}  // namespace brevora::core
