#pragma once
// Dates and times in sheets, shown as ISO text ("2024-01-01", "2024-01-01 13:45", "13:45:00") rather than as the
// numbers they are stored as: an OOXML sheet keeps a date as a serial number of days, which its cell's number format
// makes a date; an OpenDocument sheet keeps dates and durations in ISO 8601 text of their own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::document {

// How a sheet's number is shown: as it is, as a date, a time of day, both, or a duration whose hours go on past a
// day ("[h]:mm:ss").
enum class number_form { number, date, time, date_time, duration };

// The form of an OOXML built-in number format (a numFmtId without a format code of the workbook's own).
[[nodiscard]] number_form builtin_format_form(std::size_t id) noexcept;

// The form of a format code ("yyyy-mm-dd", "h:mm AM/PM", "[h]:mm", "0.0 \"days\"", "[Red]0"), from its date and
// time tokens outside quoted text, escaped characters and brackets; "m" is minutes after an hour or before a second,
// and a month otherwise.
[[nodiscard]] number_form format_code_form(std::string_view code) noexcept;

// The ISO text of an OOXML serial (value, a number as the sheet stores it) in form: days counted from 1900 with the
// leap day 1900-02-29 that the format keeps for compatibility (serial 60), or from 1904-01-01 when date1904. Nothing
// for form number, or for a value that is no number or lies before the first day or after the year 9999.
[[nodiscard]] std::optional<std::string> serial_text(std::string_view value, number_form form, bool date1904);

// An OpenDocument date-value ("2024-01-01", "2024-01-01T13:45:00.5") as "2024-01-01" or "2024-01-01 13:45", the
// seconds added when there are any; a value of another shape is given back as it is.
[[nodiscard]] std::string open_date_text(std::string_view value);

// An OpenDocument time-value, an ISO 8601 duration ("PT13H45M00S", "P1DT2H"), as hours, minutes and seconds
// ("13:45:00", "26:00:00"); nothing when it is no such duration.
[[nodiscard]] std::optional<std::string> open_time_text(std::string_view value);

}  // namespace brevora::document
