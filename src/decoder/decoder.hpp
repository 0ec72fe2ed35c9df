#pragma once
// The decoder helper's parts. Each decode function reads the file that the libraries open under the name file (the
// helper's input, core/helper/protocol.hpp) and returns the picture to send to the viewer, or a short English reason
// for the failure (no path in it: the viewer names the file).

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "confinement/confinement.hpp"
#include "core/helper/protocol.hpp"
#include "core/picture.hpp"

using VipsImage = struct _VipsImage;

namespace brevora::decoder {

// Longest side, in pixels, of an image sent to the viewer: larger images are shrunk while they are loaded.
inline constexpr int max_side_pixels = static_cast<int>(core::helper::max_picture_side);

// The longest side a picture of width x height keeps on its way to the viewer, within its side and pixel limits.
[[nodiscard]] inline int fitted_side(int width, int height) noexcept {
    return static_cast<int>(core::helper::fitted_longest_side(static_cast<std::uint32_t>(std::max(width, 1)),
                                                              static_cast<std::uint32_t>(std::max(height, 1))));
}
// JPEG quality for opaque pictures.
inline constexpr int jpeg_quality = 92;
// JPEG quality of a first screen: shown for a moment, at the window's size.
inline constexpr int first_screen_quality = 85;

struct failure {
    std::string reason;
};

using outcome = std::variant<core::Picture, failure>;

// Receives a first screen: the picture shrunk until it just covers the viewer's window, turned and coloured as the
// full picture, which follows it. The page shows it while the full picture travels and is decoded. An empty sink
// asks for none.
using first_screen_sink = std::function<void(const core::Picture&)>;

// Loads the picture with the one loader that format, the file's MIME type, names (decoder/loaders.hpp; first page
// only), applies the EXIF orientation, shrinks to max_side_pixels and encodes JPEG, or PNG when the picture has
// transparency. A file whose content is not of that format fails, saying which format it is not. A picture large enough
// for a first screen to pay (core::decoded_first_screen_pays) gives one to first_screen before it is encoded, from the
// same decode.
[[nodiscard]] outcome decode_raster(const char* file, std::string_view format,
                                    const first_screen_sink& first_screen = {});

// Encodes a loaded picture for the viewer (8-bit sRGB or grey; PNG when it has an alpha channel, else JPEG at
// quality) and takes over the caller's reference to image. Fails with the image library's reason.
[[nodiscard]] outcome encode_picture(VipsImage* image, int quality = jpeg_quality);

// Gives first_screen (when not empty) picture, which stays the caller's, shrunk to just cover the window and encoded
// as encode_picture does at first_screen_quality. Whether a first screen pays is the caller's decision; a failure
// only leaves the page without one.
void send_first_screen(VipsImage* picture, const first_screen_sink& first_screen);
// Starts the image library once per process; false when it cannot start.
[[nodiscard]] bool start_image_library();
// Loads a HEIF picture (HEIC) of 8-bit colour without transparency into memory, turned as the file says; null when
// file is not one, or when anything fails: the caller then loads it as any other picture.
[[nodiscard]] VipsImage* load_heif_picture(const char* file);
// Has HEIC pictures decoded with a worker thread on each processor instead of one. Called once, at start.
void use_threaded_hevc_decoder();
// The image library's last error as one line of text, or fallback when it has none; clears the error.
[[nodiscard]] std::string image_library_error(const char* fallback);

// Reads a camera RAW file: its embedded JPEG preview when that is near full size, otherwise a half-size demosaic;
// turned as the camera was held and encoded like decode_raster's output. A first screen, as for decode_raster,
// comes from the preview read at a fraction of its size, or from the demosaicked picture.
[[nodiscard]] outcome decode_camera_raw(const char* file, const first_screen_sink& first_screen = {});

// Parses an SVG (or gzip-compressed SVG) document without fetching anything and without expanding entities, and
// rejects it when it is not well-formed or when its entities would expand beyond a small bound. An accepted
// document is returned as plain (uncompressed) SVG text.
[[nodiscard]] outcome check_svg(const char* file);

}  // namespace brevora::decoder
