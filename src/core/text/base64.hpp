#pragma once
// Base64 with the standard alphabet and "=" padding, without line breaks (RFC 4648, section 4).

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::core {

// Characters in the encoding of byte_count bytes: 4 × ⌈byte_count ÷ 3⌉.
[[nodiscard]] constexpr std::size_t base64_size(std::size_t byte_count) noexcept {
    return byte_count / 3 * 4 + (byte_count % 3 != 0 ? 4 : 0);
}

// Appends the encoding of bytes to out.
void append_base64(std::string& out, std::string_view bytes);

// The encoding of bytes, in a string of exactly base64_size(bytes.size()) characters.
[[nodiscard]] std::string base64_encode(std::string_view bytes);

}  // namespace brevora::core
