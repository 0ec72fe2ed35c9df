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

// Where an ISO 9660 disc image carries its signature (the first volume descriptor's identifier), far past the
// sniffing window, and the signature itself.
inline constexpr std::size_t disc_image_offset = 32769;
inline constexpr std::string_view disc_image_magic = "CD001";

// "application/x-iso9660-image" when bytes, read at disc_image_offset, begin with disc_image_magic.
[[nodiscard]] std::optional<std::string_view> sniff_disc_image(std::string_view bytes) noexcept;

}  // namespace brevora::core
