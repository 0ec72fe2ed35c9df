#pragma once
// UTF-8 checking and lossy decoding, both on simdjson's validator.

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::core {

// True when text is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// Length of the leading run of ASCII bytes in text.
[[nodiscard]] std::size_t ascii_prefix_length(std::string_view text) noexcept;

// Decodes bytes as UTF-8, replacing each maximal ill-formed subsequence with one U+FFFD.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// decode_utf8_lossy(bytes), reusing bytes' storage: well-formed text, the common case, is returned as it is,
// without a copy.
[[nodiscard]] std::string decode_utf8_lossy_owned(std::string&& bytes);

}  // namespace brevora::core
