#pragma once
// Images that the web view cannot draw, made drawable by the helper programs (core/helper): the decoder helper,
// which turns a file into JPEG or PNG by its route (or checks an SVG), and the first-screen helper, which reads a
// large JPEG at a fraction of its size for the page to show first.

#include <functional>
#include <string>
#include <string_view>

#include "core/helper/process.hpp"
#include "core/helper/protocol.hpp"
#include "core/picture.hpp"
#include "core/preview/image_route.hpp"
#include "core/result.hpp"

namespace brevora::core {

// Receives the first screen that the helper sends ahead of the full picture: that picture shrunk until it just
// covers the window, turned and coloured alike, for the page to show until the full picture is drawn.
using FirstScreenSink = std::function<void(Picture)>;

// Runs the decoder helper at decoder on the image file input, of type mime_type as classification gave it, for
// route (not Direct), as helper::run_helper runs a helper under limits. Fails with a reason in English, without the
// prefix "Cannot decode image: ": the helper's own reason, or what ended it (time, processor time, a signal), or "the
// decoder's answer is malformed" for an answer that is not a picture. With a first_screen sink, a Raster or CameraRaw
// helper is asked for a first screen too, and first_screen gets it on the calling thread as soon as it has arrived,
// while the helper still makes the picture; a picture too small for one to pay comes without.
[[nodiscard]] result<Picture> run_decoder(const std::string& decoder, ImageRoute route, std::string_view mime_type,
                                          const helper::Input& input, const helper::Limits& limits = {},
                                          const FirstScreenSink& first_screen = {});

// Runs the first-screen helper at program on the JPEG file input, confined and limited as run_decoder runs its
// helper: a JPEG of 1/2, 1/4 or 1/8 of the picture's size that still covers an 800 x 600 window, turned and
// coloured as the picture is (its EXIF and ICC segments are copied). Fails with a reason for anything but a JPEG,
// for a picture too small for a reduction to pay, and wherever run_decoder fails.
[[nodiscard]] result<Picture> run_first_screen(const std::string& program, const helper::Input& input,
                                               const helper::Limits& limits = {});

}  // namespace brevora::core
