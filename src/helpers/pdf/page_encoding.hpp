#pragma once
// Encoding a drawn page for the page: PNG for drawn text and shapes, JPEG for a page that is mostly a photograph or
// a scan, where PNG would be many times larger and slower to make.

#include <cstdint>
#include <optional>

#include "core/picture.hpp"

namespace brevora::pdf {

// An RGB24 picture as cairo lays it out: rows of stride bytes, each pixel 32 bits of xRGB in native byte order.
struct drawn_pixels {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The picture as PNG (photographic false) or JPEG, or nothing when the encoder fails.
[[nodiscard]] std::optional<core::Picture> encode_page(const drawn_pixels& pixels, bool photographic);

}  // namespace brevora::pdf
