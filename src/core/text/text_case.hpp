#pragma once
// Unicode text helpers that never depend on the user's locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::core {

// c lower-cased when it is an ASCII capital letter; every other byte as it is. For protocol and table text that
// is ASCII by definition (MIME types, URI schemes, signatures); names and extensions take to_lower_unicode.
[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when a and b have the same length and the same bytes after ascii_lower.
[[nodiscard]] constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

// Full Unicode lower-case mapping of valid UTF-8 text (final sigma included), independent of the locale.
// Precondition: is_valid_utf8(text) (utf8_decode.hpp).
[[nodiscard]] std::string to_lower_unicode(std::string_view text);

}  // namespace brevora::core
