#pragma once
// Images that the web view cannot draw: which way each MIME type takes to the page, and the decoder helper that
// turns such files into JPEG or PNG in a confined child process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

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

// Longest side, in pixels, of a picture the web view gets: larger ones go through the helper, which shrinks them.
inline constexpr std::uint32_t max_picture_side = 8192;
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

// image_route for the file at path, except that a PNG or JPEG goes by the size of the picture it declares rather
// than by the size of its file: to the helper above max_picture_side (a small file may declare an enormous picture,
// and the web view would decode all of it), straight to the web view within it, whatever the file's size.
[[nodiscard]] ImageRoute route_for_file(const std::string& path, std::string_view mime_type, std::uint64_t file_size);

// The picture size that the PNG or JPEG file at path declares in its first picture_header_bytes; nothing when it
// cannot be read there.
[[nodiscard]] std::optional<PictureSize> file_picture_size(const std::string& path);

// route_for_file for a picture whose declared size, when known, is size.
[[nodiscard]] ImageRoute route_for_picture(std::string_view mime_type, std::uint64_t file_size,
                                           std::optional<PictureSize> size) noexcept;

// What the helper may use. Exceeding the time, the processor time or the output size ends it with a message.
struct DecoderLimits {
    std::chrono::milliseconds wall_time{5000};
    unsigned cpu_seconds = 10;
    std::uint64_t address_space_bytes = 2ULL * 1024 * 1024 * 1024;
    std::uint64_t output_bytes = 192ULL * 1024 * 1024;
};

// An image the page can draw, as the helper sent it.
struct DecodedImage {
    std::string mime_type;  // "image/jpeg", "image/png" or "image/svg+xml"
    std::string bytes;
};

// Receives the first screen that the helper sends ahead of the full picture: that picture shrunk until it just
// covers the window, turned and coloured alike, for the page to show until the full picture is drawn.
using FirstScreenSink = std::function<void(DecodedImage)>;

// How far a helper's output (all of it so far) has come with the first screen it may send ahead of the picture.
enum class FirstScreenState {
    Arriving,  // not all of it yet, or too little output to tell
    Absent,    // the output starts with the picture itself (or with a header that is not a first screen's)
    Whole,     // the first screen is complete: picture, and the bytes before the picture that it takes up
};
struct FirstScreenPart {
    FirstScreenState state = FirstScreenState::Arriving;
    DecodedImage picture;
    std::size_t length = 0;
};

// Reads the first screen at the start of a helper's output out: a line "first-screen MIME LENGTH" (MIME image/jpeg
// or image/png), then LENGTH bytes.
[[nodiscard]] FirstScreenPart first_screen_part(std::string_view out);

// The helper as installed with the running program (found from /proc/self/exe): in the same folder, or in the
// install's libexec folder for Brevora as seen from the programs' folder; for a program inside the build tree, the
// build's own helper. Empty when the program's own location cannot be read.
[[nodiscard]] std::string installed_decoder_path();

// Runs the helper program at decoder on the file at path for route (not Direct) under limits, in a child process
// with its own resource limits and no inherited descriptors. The calling thread waits for it, at most
// limits.wall_time (counted again from a first screen passed on); the child is killed when that runs out. Fails with
// a reason in English, without the prefix "Cannot decode image: ": the helper's own reason, or what ended it (time,
// processor time, a signal).
// With a first_screen sink, a Raster or CameraRaw helper is asked for a first screen too, and first_screen gets it
// on the calling thread as soon as it has arrived, while the helper still makes the picture; a picture too small
// for one to pay comes without.
[[nodiscard]] result<DecodedImage> run_decoder(const std::string& decoder, ImageRoute route, const std::string& path,
                                               const DecoderLimits& limits = {},
                                               const FirstScreenSink& first_screen = {});

// The first-screen helper: a JPEG read at a fraction of its size, shown while the web view decodes the whole one.
inline constexpr std::string_view first_screen_helper_name = "brevora-first-screen";

// The first-screen helper as installed: in the folder of installed_decoder_path(). Empty when that is empty.
[[nodiscard]] std::string installed_first_screen_path();

// Runs the first-screen helper at helper on the JPEG at path, confined and limited as run_decoder runs its helper:
// a JPEG of 1/2, 1/4 or 1/8 of the picture's size that still covers an 800 x 600 window, turned and coloured as the
// picture is (its EXIF and ICC segments are copied). Fails with a reason for anything but a JPEG, for a picture too
// small for a reduction to pay, and wherever run_decoder fails.
[[nodiscard]] result<DecodedImage> run_first_screen(const std::string& helper, const std::string& path,
                                                    const DecoderLimits& limits = {});

}  // namespace brevora::core
