#pragma once
// Compact JSON output shared by every record the core writes. Strings get the standard escapes (\" \\ \b \f \n
// \r \t, \u00XX for the other control characters below 0x20); everything else, non-ASCII UTF-8 included, is
// copied as it is. Inputs are expected to be valid UTF-8: bytes are never checked or altered.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::core {

// A text together with the size of its JSON string literal, so that a large text is scanned for escapes once
// to size the output and once more to write it, not twice to size it.
struct measured_json_string {
    std::string_view text;
    std::size_t literal_size;  // both quotes included
};

// Scans text for the bytes that need escaping. The text must outlive the result.
[[nodiscard]] measured_json_string measure_json_string(std::string_view utf8) noexcept;

// The exact number of bytes that append_json_string appends for text, both quotes included.
[[nodiscard]] std::size_t json_string_size(std::string_view utf8) noexcept;

// Appends text as one JSON string literal, with its quotes.
void append_json_string(std::string& out, std::string_view utf8);
void append_json_string(std::string& out, const measured_json_string& measured);

// The exact number of bytes that append_json_uint appends for value.
[[nodiscard]] std::size_t json_uint_size(std::uint64_t value) noexcept;

// Appends value as plain decimal digits: no sign, fraction or exponent.
void append_json_uint(std::string& out, std::uint64_t value);

// Appends a signed integer as decimal digits, with "-" for a negative value.
void append_json_int(std::string& out, std::int64_t value);

// Appends true or false.
void append_json_bool(std::string& out, bool value);

// Appends name as a JSON string followed by the colon of an object member: "name":
void append_json_key(std::string& out, std::string_view name);

// text as one JSON string literal.
[[nodiscard]] std::string json_string(std::string_view utf8);

}  // namespace brevora::core
