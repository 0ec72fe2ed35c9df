#pragma once
// Unicode text helpers that never depend on the user's locale.

#include <string>
#include <string_view>

namespace brevora::core {

// True when text is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// Full Unicode lower-case mapping of valid UTF-8 text (final sigma included), independent of the locale.
// Precondition: is_valid_utf8(text).
[[nodiscard]] std::string to_lower_unicode(std::string_view text);

// Decodes bytes as UTF-8, replacing each maximal ill-formed subsequence with one U+FFFD.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace brevora::core
