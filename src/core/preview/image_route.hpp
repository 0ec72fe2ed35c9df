#pragma once
// Which way an image file takes to the page: drawn by the web view itself, or made drawable by a helper first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::core {

// The way an image file takes to the page.
enum class ImageRoute {
    Direct,     // the web view draws the file itself (PNG, JPEG, GIF, WebP, BMP, ICO, AVIF, APNG)
    Svg,        // SVG: checked by the helper before the web view parses it
    Raster,     // decoded by the helper's image library (TIFF, HEIF, JPEG XL, JPEG 2000, PNM, TGA and the rest)
    CameraRaw,  // decoded by the helper's camera RAW library
};

// Still pictures of a directly drawn type (PNG, JPEG, BMP, ICO) above this size are decoded by the helper as well,
// which sends a picture of at most the helper's side limit, unless route_for_file finds the picture's size within
// that limit. GIF, WebP and APNG may animate and always go directly.
inline constexpr std::uint64_t direct_image_limit_bytes = 16ULL * 1024 * 1024;

// The route for an image of mime_type (as classification gave it) whose file is file_size bytes long.
[[nodiscard]] ImageRoute image_route(std::string_view mime_type, std::uint64_t file_size) noexcept;

// Bytes at the start of a file that picture_dimensions looks at.
inline constexpr std::size_t picture_header_bytes = std::size_t{64} * 1024;

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Width and height that a PNG (IHDR) or baseline/progressive JPEG (frame header) declares in head, the first bytes of
// its file; nothing for other formats or when head ends before the header.
[[nodiscard]] std::optional<PictureSize> picture_dimensions(std::string_view head) noexcept;

// Whether a PNG file of file_size bytes is too small to hold the picture of size it declares. Deflate packs at most
// about 1032 bytes into one, and a row takes at least a filter byte and a bit a pixel: a smaller file ends long
// before its picture does, and a decoder would fill in the missing rows for as long as the picture is tall.
[[nodiscard]] bool png_too_small_for(PictureSize size, std::uint64_t file_size) noexcept;

// image_route for the file at path, except that a PNG or JPEG goes by the size of the picture it declares rather
// than by the size of its file: to the helper above helper::max_picture_side or helper::max_picture_pixels (a small
// file may declare an enormous picture, and the web view would decode all of it), straight to the web view within
// them, whatever the file's size.
[[nodiscard]] ImageRoute route_for_file(const std::string& path, std::string_view mime_type, std::uint64_t file_size);

// The picture size that the PNG or JPEG file at path declares in its first picture_header_bytes; nothing when it
// cannot be read there.
[[nodiscard]] std::optional<PictureSize> file_picture_size(const std::string& path);

// route_for_file for a picture whose declared size, when known, is size.
[[nodiscard]] ImageRoute route_for_picture(std::string_view mime_type, std::uint64_t file_size,
                                           std::optional<PictureSize> size) noexcept;

}  // namespace brevora::core
