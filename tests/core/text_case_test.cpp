#include "core/text/text_case.hpp"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <clocale>
#include <string>

namespace brevora::core {
namespace {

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
