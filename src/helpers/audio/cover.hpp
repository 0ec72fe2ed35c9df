#pragma once
// A song's embedded cover, checked by decoding it and drawn anew: the page never gets the file's own picture bytes.

#include <optional>
#include <string>
#include <string_view>

#include "core/picture.hpp"

namespace brevora::audio {

// Longest side, in pixels, of the cover sent: the page shows it at a few hundred pixels.
inline constexpr int max_cover_side = 600;

// The embedded picture bytes (JPEG or PNG, told by their signature) decoded, shrunk to at most max_cover_side and
// encoded as a new JPEG; nothing for any other format, a picture larger than 16384 pixels a side, a PNG of more than
// 32 million pixels, a JPEG that needs more than 128 MiB to decode, or one that does not decode.
[[nodiscard]] std::optional<core::Picture> redrawn_cover(std::string_view embedded);

}  // namespace brevora::audio
