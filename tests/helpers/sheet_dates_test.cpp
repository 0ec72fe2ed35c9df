// Sheet dates as ISO text: which number formats are dates, the serials of both date systems with the 1900 leap
// day, and OpenDocument's own date and duration values.

#include "helpers/document/sheet_dates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace brevora::document {
namespace {

TEST(SheetDates, TellsDateAndTimeFormatsFromNumberFormats) {
    static const struct {
        std::string_view code;
        number_form form;
    } codes[] = {
        {"yyyy-mm-dd", number_form::date},
        {"[$-409]mmmm d, yyyy;@", number_form::date},
        {"dd/mm/yy\\ hh:mm", number_form::date_time},
        {"h:mm AM/PM", number_form::time},
        {"mm:ss", number_form::time},  // minutes before seconds
        {"[h]:mm:ss", number_form::duration},
        {"[Red]0.00;[Blue]-0.00", number_form::number},
        {"0.0 \"days\"", number_form::number},  // quoted text is no date
        {"#,##0\\ \\m", number_form::number},   // nor an escaped letter
        {"0.00E+00", number_form::number},
        {"General", number_form::number},
    };
    for (const auto& test : codes) {
        SCOPED_TRACE(test.code);
        EXPECT_EQ(format_code_form(test.code), test.form);
    }
    // A built-in format is given by its id alone, with no code to read. Ids such as 2 and 49 must
    // stay numbers, or plain cells would turn into dates.
    static const struct {
        std::size_t id;
        number_form form;
    } ids[] = {{0, number_form::number},    {2, number_form::number},     {14, number_form::date},
               {20, number_form::time},     {22, number_form::date_time}, {31, number_form::date},
               {46, number_form::duration}, {49, number_form::number},    {57, number_form::date}};
    for (const auto& test : ids) {
        SCOPED_TRACE(test.id);
        EXPECT_EQ(builtin_format_form(test.id), test.form);
    }
}

// The whole part counts days and the fraction is the time of day: 0.572916666666667 of 24 hours is
// 13.75 hours, so 13:45. With a date, seconds show only when they are not zero; a time or duration
// always has them. The 1904 system starts 1462 days later, so its 43830 is the same day as 45292
// in the 1900 system.
TEST(SheetDates, ShowsSerialsAsIsoText) {
    static const struct {
        std::string_view value;
        number_form form;
        bool date1904;
        // Nothing when the serial is negative or lies past 9999-12-31, when the value is not a
        // number to its end, or when the form is a plain number.
        std::optional<std::string> text;
    } cases[] = {
        {"45292", number_form::date, false, "2024-01-01"},
        {"45292.572916666664", number_form::date_time, false, "2024-01-01 13:45"},
        {"45292.57292824074", number_form::date_time, false, "2024-01-01 13:45:01"},
        {"0.572916666666667", number_form::time, false, "13:45:00"},
        {"45292.25", number_form::time, false, "06:00:00"},  // the time of day only
        {"1.5", number_form::duration, false, "36:00:00"},
        {"45292.9999999", number_form::date_time, false, "2024-01-02 00:00"},  // rounds up to the next day
        // The 1900 system counts a leap day that the calendar lacks.
        {"1", number_form::date, false, "1900-01-01"},
        {"59", number_form::date, false, "1900-02-28"},
        {"60", number_form::date, false, "1900-02-29"},
        {"61", number_form::date, false, "1900-03-01"},
        {"0", number_form::date, false, "1900-01-00"},
        {"0", number_form::date, true, "1904-01-01"},
        {"43830", number_form::date, true, "2024-01-01"},
        {"2958465", number_form::date, false, "9999-12-31"},
        {"2958466", number_form::date, false, std::nullopt},
        {"-1", number_form::date, false, std::nullopt},
        {"12 apples", number_form::date, false, std::nullopt},
        {"45292", number_form::number, false, std::nullopt},
    };
    for (const auto& test : cases) {
        // Serial 0 is tested under both date systems, so the value alone would not tell which case
        // failed.
        SCOPED_TRACE(std::string(test.value) + (test.date1904 ? " (1904)" : ""));
        EXPECT_EQ(serial_text(test.value, test.form, test.date1904), test.text);
    }
}

// A date and time lose their T, and also their seconds when these are zero.
TEST(SheetDates, ShowsOpenDocumentDatesAndDurations) {
    EXPECT_EQ(open_date_text("2024-01-01"), "2024-01-01");
    EXPECT_EQ(open_date_text("2024-01-01T13:45:00"), "2024-01-01 13:45");
    EXPECT_EQ(open_date_text("2024-01-01T13:45:30.25"), "2024-01-01 13:45:30");
    // Text that is no date comes back as it is, whereas open_time_text gives nothing for a value
    // it cannot read.
    EXPECT_EQ(open_date_text("soon"), "soon");

    // Days are folded into hours, so P1DT2H is 24 + 2 = 26 hours, and 0.6 seconds round up to 1. A
    // month has no fixed length and gives nothing, as do an unknown unit, a PT with no amounts
    // after it and a clock time.
    static const struct {
        std::string_view value;
        std::optional<std::string> text;
    } durations[] = {
        {"PT13H45M00S", "13:45:00"}, {"PT1H0M0.6S", "01:00:01"}, {"P1DT2H", "26:00:00"},  {"-PT30M", "-00:30:00"},
        {"P1M", std::nullopt},       {"PT5X", std::nullopt},     {"13:45", std::nullopt}, {"PT", std::nullopt},
    };
    for (const auto& test : durations) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(open_time_text(test.value), test.text);
    }
}

}  // namespace
}  // namespace brevora::document
