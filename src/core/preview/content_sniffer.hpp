#pragma once
// Recognising a file's type from its first bytes, for files whose extension says nothing.

#include <cstddef>
#include <optional>
#include <string_view>

namespace brevora::core {

// How many leading bytes of a file the sniffer looks at.
inline constexpr std::size_t sniff_window = 8192;

// The MIME type of the first signature that head matches, or nullopt when none does. Only the first
// sniff_window bytes of head are looked at. The returned text is static.
[[nodiscard]] std::optional<std::string_view> sniff_mime_type(std::string_view head) noexcept;

}  // namespace brevora::core
