#include "core/preview/image_route.hpp"

#include <array>

#include "core/file_reader.hpp"
#include "core/helper/protocol.hpp"

namespace brevora::core {
namespace {

struct route_row {
    std::string_view mime_type;
    ImageRoute route;
    // A still picture above direct_image_limit_bytes goes to the helper; formats that may animate never do.
    bool still = false;
};

// Types not listed here take the Raster route: the helper's image library knows far more formats than this table.
constexpr std::array route_table = {
    route_row{"image/png", ImageRoute::Direct, true},
    route_row{"image/apng", ImageRoute::Direct},
    route_row{"image/jpeg", ImageRoute::Direct, true},
    route_row{"image/pjpeg", ImageRoute::Direct, true},
    route_row{"image/gif", ImageRoute::Direct},
    route_row{"image/webp", ImageRoute::Direct},
    route_row{"image/bmp", ImageRoute::Direct, true},
    route_row{"image/x-ms-bmp", ImageRoute::Direct, true},
    route_row{"image/x-icon", ImageRoute::Direct, true},
    route_row{"image/vnd.microsoft.icon", ImageRoute::Direct, true},
    route_row{"image/avif", ImageRoute::Direct},
    route_row{"image/svg+xml", ImageRoute::Svg},
    route_row{"image/x-adobe-dng", ImageRoute::CameraRaw},
    route_row{"image/x-canon-cr2", ImageRoute::CameraRaw},
    route_row{"image/x-canon-cr3", ImageRoute::CameraRaw},
    route_row{"image/x-canon-crw", ImageRoute::CameraRaw},
    route_row{"image/x-epson-erf", ImageRoute::CameraRaw},
    route_row{"image/x-fuji-raf", ImageRoute::CameraRaw},
    route_row{"image/x-hasselblad-3fr", ImageRoute::CameraRaw},
    route_row{"image/x-kodak-dcr", ImageRoute::CameraRaw},
    route_row{"image/x-kodak-k25", ImageRoute::CameraRaw},
    route_row{"image/x-kodak-kdc", ImageRoute::CameraRaw},
    route_row{"image/x-leica-rwl", ImageRoute::CameraRaw},
    route_row{"image/x-minolta-mrw", ImageRoute::CameraRaw},
    route_row{"image/x-nikon-nef", ImageRoute::CameraRaw},
    route_row{"image/x-nikon-nrw", ImageRoute::CameraRaw},
    route_row{"image/x-olympus-orf", ImageRoute::CameraRaw},
    route_row{"image/x-panasonic-raw", ImageRoute::CameraRaw},
    route_row{"image/x-panasonic-rw2", ImageRoute::CameraRaw},
    route_row{"image/x-pentax-pef", ImageRoute::CameraRaw},
    route_row{"image/x-samsung-srw", ImageRoute::CameraRaw},
    route_row{"image/x-sigma-x3f", ImageRoute::CameraRaw},
    route_row{"image/x-sony-arw", ImageRoute::CameraRaw},
    route_row{"image/x-sony-sr2", ImageRoute::CameraRaw},
    route_row{"image/x-sony-srf", ImageRoute::CameraRaw},
    route_row{"image/x-dcraw", ImageRoute::CameraRaw},
};

}  // namespace

ImageRoute image_route(std::string_view mime_type, std::uint64_t file_size) noexcept {
    for (const route_row& row : route_table) {
        if (row.mime_type != mime_type)
            continue;
        if (row.still && file_size > direct_image_limit_bytes)
            return ImageRoute::Raster;
        return row.route;
    }
    return ImageRoute::Raster;
}

std::optional<PictureSize> picture_dimensions(std::string_view head) noexcept {
    const auto byte = [&](std::size_t at) -> std::uint32_t { return static_cast<unsigned char>(head[at]); };
    const auto big16 = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    const auto big32 = [&](std::size_t at) { return big16(at) << 16 | big16(at + 2); };
    if (head.size() >= 24 && head.starts_with("\x89PNG\r\n\x1a\n") && head.substr(12, 4) == "IHDR") {
        return PictureSize{big32(16), big32(20)};
    }
    if (head.size() < 4 || !head.starts_with("\xFF\xD8"))
        return std::nullopt;
    // Segments up to the frame header: SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    for (std::size_t at = 2; at + 9 <= head.size() && byte(at) == 0xFF;) {
        const std::uint32_t marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return PictureSize{big16(at + 7), big16(at + 5)};
        }
        at += 2 + big16(at + 2);
    }
    return std::nullopt;
}

bool png_too_small_for(PictureSize size, std::uint64_t file_size) noexcept {
    // Twice deflate's best ratio, for the zlib and chunk framing a tiny file also holds.
    constexpr std::uint64_t most_bytes_per_byte = 2 * 1032;
    const std::uint64_t row_bytes = (std::uint64_t{size.width} + 7) / 8 + 1;
    return file_size * most_bytes_per_byte < row_bytes * size.height;
}

std::optional<PictureSize> file_picture_size(const std::string& path) {
    const auto head = read_prefix(path, picture_header_bytes);
    return head ? picture_dimensions(head.value()) : std::nullopt;
}

ImageRoute route_for_picture(std::string_view mime_type, std::uint64_t file_size,
                             std::optional<PictureSize> size) noexcept {
    if ((mime_type != "image/png" && mime_type != "image/jpeg") || !size)
        return image_route(mime_type, file_size);
    if (!helper::picture_fits(size->width, size->height))
        return ImageRoute::Raster;
    // A picture within the limits goes to the web view as it is, however large its file: the helper would only
    // decode it and encode it again at full size (a large photo often into a larger JPEG), a second of work that
    // spares the web view nothing.
    return ImageRoute::Direct;
}

ImageRoute route_for_file(const std::string& path, std::string_view mime_type, std::uint64_t file_size) {
    const bool declares_size = mime_type == "image/png" || mime_type == "image/jpeg";
    return route_for_picture(mime_type, file_size, declares_size ? file_picture_size(path) : std::nullopt);
}

}  // namespace brevora::core
