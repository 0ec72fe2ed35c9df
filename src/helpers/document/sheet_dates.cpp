/*
 * Turns the dates and times that sheets store into readable text. For OOXML, builtin_format_form
 * or format_code_form first settles a number_form, and serial_text then takes the serial number
 * through whole seconds and a day count to a calendar date or a clock. For OpenDocument,
 * open_date_text and open_time_text rework ISO 8601 text and need no form. Nothing is kept between
 * calls, and input that does not fit gives nullopt, or comes back unchanged from open_date_text.
 */
#include "helpers/document/sheet_dates.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace brevora::document {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;
// Days from 1970-01-01 to the day before the first of each OOXML date system: serial 1 is 1900-01-01 (or, with
// date1904, serial 0 is 1904-01-01). Past the leap day that the 1900 system counts but the calendar lacks, the
// 1900 system's first day is one earlier.
constexpr std::int64_t days_to_1899_12_30 = -25'569;
// Serial 59 gives -25'509, which is 1900-02-28, and with the constant above serial 61 gives
// -25'508, which is 1900-03-01, so the real days join up around serial 60.
constexpr std::int64_t days_to_1899_12_31 = -25'568;
constexpr std::int64_t days_to_1904_01_01 = -24'107;
constexpr std::int64_t serial_of_leap_day_1900 = 60;
// Past this many days, any system is past the year 9999.
constexpr double last_serial = 2'958'465.0 + 1462.0;

char lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded, so prefix must be given in lower case.
bool starts_with_folded(std::string_view text, std::string_view prefix) noexcept {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t at = 0; at < prefix.size(); ++at) {
        if (lower(text[at]) != prefix[at])
            return false;
    }
    return true;
}

// Pads with zeros but never cuts: 7 in width 2 gives "07", and 100 stays "100". The value must not
// be negative, as its sign would count as a digit.
void append_digits(std::string& out, std::int64_t value, int width) {
    const std::string digits = std::to_string(value);
    out.append(digits.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - digits.size() : 0,
               '0');
    out += digits;
}

struct civil_date {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The calendar date of a day counted from 1970-01-01 (proleptic Gregorian).
civil_date civil_from_days(std::int64_t days) noexcept {
    // Moves the start to 0000-03-01, so that a leap day is the last day of its year. Day 0 becomes
    // 719'468, which is era 4, year 369 of the era and day 306 of that year: 1970-01-01.
    days += 719'468;
    // Division truncates towards zero, so a negative count is shifted first to round down; of_era
    // then stays within 0 to 146'096.
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto of_era = static_cast<unsigned>(days - era * 146'097);
    // Takes out the leap days passed so far, which leaves years of 365 days to divide by.
    const unsigned year_of_era = (of_era - of_era / 1460 + of_era / 36'524 - of_era / 146'096) / 365;
    const unsigned day_of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // From March on, each five months have 153 days, so this gives 0 for March up to 11 for
    // February.
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // January and February close the year that began in March, so their calendar year is one
    // later.
    return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string date_text(std::int64_t year, unsigned month, unsigned day) {
    std::string out;
    append_digits(out, year, 4);
    out += '-';
    append_digits(out, month, 2);
    out += '-';
    append_digits(out, day, 2);
    return out;
}

// The date of a whole serial day, as the sheet's own program shows it: serial 0 of the 1900 system is the day
// before its first, "1900-01-00", and serial 60 the leap day 1900-02-29.
std::optional<std::string> serial_date_text(std::int64_t days, bool date1904) {
    if (!date1904 && days == 0)
        return "1900-01-00";
    if (!date1904 && days == serial_of_leap_day_1900)
        return "1900-02-29";
    // Serial 45292 of the 1900 system gives 19'723, which is 2024-01-01.
    const std::int64_t from_1970 = days + (date1904                         ? days_to_1904_01_01
                                           : days < serial_of_leap_day_1900 ? days_to_1899_12_31
                                                                            : days_to_1899_12_30);
    const civil_date date = civil_from_days(from_1970);
    // last_serial is loose enough for both date systems, so the exact end is checked here.
    if (date.year > 9999)
        return std::nullopt;
    return date_text(date.year, date.month, date.day);
}

// "13:45:00": the hours of seconds within their day, or all of them for a duration.
std::string clock_text(std::int64_t seconds) {
    std::string out;
    append_digits(out, seconds / 3600, 2);
    out += ':';
    append_digits(out, seconds / 60 % 60, 2);
    out += ':';
    append_digits(out, seconds % 60, 2);
    return out;
}

bool all_digits(std::string_view text) noexcept {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

number_form builtin_format_form(std::size_t id) noexcept {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return number_form::date;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47)
        return number_form::time;
    if (id == 22)
        return number_form::date_time;
    // Kept apart from the times because its hours run on past 24.
    if (id == 46)
        return number_form::duration;
    return number_form::number;
}

number_form format_code_form(std::string_view code) noexcept {
    std::string tokens;  // y, m, d, h or s: one for each run of the letter, in their order
    bool elapsed = false;
    for (std::size_t at = 0; at < code.size(); ++at) {
        const char c = lower(code[at]);
        if (c == '"') {
            // Letters in quoted text are no tokens, as in "0.0 \"days\"". An unclosed quote ends
            // the scan, and the tokens found before it still count.
            at = code.find('"', at + 1);
            if (at == std::string_view::npos)
                break;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++at;  // the next character is shown as it is, or only measured
        } else if (c == '[') {
            // A colour, a condition or a locale, unless it holds an elapsed hour, minute or second ("[h]").
            const std::size_t close = code.find(']', at);
            if (close == std::string_view::npos)
                break;
            const std::string_view inside = code.substr(at + 1, close - at - 1);
            // "[hh]" passes and adds one h, while "[Red]" or "[$-409]" is skipped whole.
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
                elapsed = true;
                tokens += lower(inside.front());
            }
            at = close;
        } else if (starts_with_folded(code.substr(at), "am/pm")) {
            // With the loop's own step this passes all five characters; otherwise the m of the
            // marker would be read as a month or minutes.
            at += 4;
        } else if (starts_with_folded(code.substr(at), "a/p")) {
            at += 2;
        } else if ((c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') &&
                   (at == 0 || lower(code[at - 1]) != c)) {
            // Only the first letter of a run counts, so "yyyy-mm-dd hh:mm" gives "ymdhm".
            tokens += c;
        }
    }
    if (elapsed)
        return number_form::duration;
    bool date = false;
    bool time = false;
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        const char token = tokens[at];
        if (token == 'm') {
            // In "ymdhm" the first m stands between y and d and is a month; the second follows h
            // and is minutes. In "mm:ss" the s after it decides.
            const bool minutes = (at > 0 && tokens[at - 1] == 'h') || (at + 1 < tokens.size() && tokens[at + 1] == 's');
            (minutes ? time : date) = true;
        } else {
            (token == 'h' || token == 's' ? time : date) = true;
        }
    }
    if (date && time)
        return number_form::date_time;
    return date ? number_form::date : time ? number_form::time : number_form::number;
}

std::optional<std::string> serial_text(std::string_view value, number_form form, bool date1904) {
    if (form == number_form::number)
        return std::nullopt;
    double serial = 0;
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), serial);
    // The whole text must be one number, so "12abc" is refused. The upper bound also keeps the
    // seconds below near 2.6e11, far inside 64 bits.
    if (parsed.ec != std::errc{} || parsed.ptr != value.data() + value.size() || !std::isfinite(serial) || serial < 0 ||
        serial > last_serial) {
        return std::nullopt;
    }
    // Rounded before the split, so that a carry reaches the day: 1.999999 gives 172'800 seconds,
    // which is day 2 at 00:00:00.
    const auto total = static_cast<std::int64_t>(std::llround(serial * seconds_per_day));
    const std::int64_t days = total / seconds_per_day;
    const std::int64_t seconds = total % seconds_per_day;
    // Takes the days along: 1.5 is "36:00:00" as a duration but "12:00:00" as a time.
    if (form == number_form::duration)
        return clock_text(total);
    if (form == number_form::time)
        return clock_text(seconds);
    std::optional<std::string> text = serial_date_text(days, date1904);
    // Seconds within a day give a clock of eight characters, so five of them leave out ":00".
    if (text && form == number_form::date_time) {
        *text += ' ';
        *text += clock_text(seconds).substr(0, seconds % 60 != 0 ? 8 : 5);
    }
    return text;
}

std::string open_date_text(std::string_view value) {
    // The size is tested first, as the later tests index up to the tenth character.
    const bool date = value.size() >= 10 && all_digits(value.substr(0, 4)) && value[4] == '-' &&
                      all_digits(value.substr(5, 2)) && value[7] == '-' && all_digits(value.substr(8, 2));
    if (!date)
        return std::string(value);
    std::string out(value.substr(0, 10));
    if (value.size() >= 16 && value[10] == 'T' && all_digits(value.substr(11, 2)) && value[13] == ':' &&
        all_digits(value.substr(14, 2))) {
        out += ' ';
        out += value.substr(11, 5);
        // A fraction is cut off, not rounded: "T13:45:07.9" gives "13:45:07", and "T13:45:00.5"
        // gives "13:45".
        if (value.size() >= 19 && value[16] == ':' && all_digits(value.substr(17, 2)) && value.substr(17, 2) != "00") {
            out += value.substr(16, 3);
        }
    }
    return out;
}

std::optional<std::string> open_time_text(std::string_view value) {
    const bool negative = value.starts_with('-');
    if (negative)
        value.remove_prefix(1);
    // The shortest duration has three characters, such as "P0D".
    if (!value.starts_with('P') || value.size() < 3)
        return std::nullopt;
    value.remove_prefix(1);
    double seconds = 0;
    bool in_time = false;
    while (!value.empty()) {
        // A second "T" falls through to the number below and is refused there.
        if (value.front() == 'T' && !in_time) {
            in_time = true;
            value.remove_prefix(1);
            continue;
        }
        double number = 0;
        const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
        // A number at the very end has no unit. A sign is allowed only before the "P", so a
        // negative number here is refused.
        if (parsed.ec != std::errc{} || parsed.ptr == value.data() + value.size() || !std::isfinite(number) ||
            number < 0 || number > 1e9) {
            return std::nullopt;
        }
        // M counts as minutes only after the "T"; before it, it means months and ends in the last
        // branch. "P1DT2H" adds 86'400 and 7'200 seconds, which gives "26:00:00".
        const char unit = *parsed.ptr;
        value.remove_prefix(static_cast<std::size_t>(parsed.ptr - value.data()) + 1);
        // Years and months have no fixed length, and a sheet's time never holds them.
        if (unit == 'D' && !in_time)
            seconds += number * seconds_per_day;
        else if (unit == 'H' && in_time)
            seconds += number * 3600;
        else if (unit == 'M' && in_time)
            seconds += number * 60;
        else if (unit == 'S' && in_time)
            seconds += number;
        else
            return std::nullopt;
    }
    std::string out = negative ? "-" : "";
    // The sum is rounded once, so "PT59.6S" becomes "00:01:00".
    out += clock_text(static_cast<std::int64_t>(std::llround(seconds)));
    return out;
}

}  // namespace brevora::document
