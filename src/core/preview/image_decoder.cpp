/*
 * Runs a helper program on an image file and turns its output into a Picture or an error. Both
 * entry points build a helper::Call, hand it to run_helper and pass the result through picture_of,
 * so a failed run and an unreadable answer are reported alike. run_decoder also gives run_helper a
 * callback that cuts a leading first screen out of the output before the rest is read as the
 * picture.
 */
#include "core/preview/image_decoder.hpp"

#include <optional>
#include <utility>

#include "core/helper/process.hpp"

namespace brevora::core {
namespace {

constexpr std::string_view malformed_answer = "the decoder's answer is malformed";

helper::Mode mode_of(ImageRoute route) noexcept {
    switch (route) {
    case ImageRoute::Svg:
        return helper::Mode::Svg;
    case ImageRoute::CameraRaw:
        return helper::Mode::CameraRaw;
    case ImageRoute::Raster:
    case ImageRoute::Direct:
        break;
    }
    // Direct has no mode of its own and ends here with Raster.
    return helper::Mode::Raster;
}

// The picture of a helper's whole output, or why there is none.
result<Picture> picture_of(result<std::string> output) {
    // A failed run keeps its own message; only output that arrived but does not parse gets
    // malformed_answer.
    if (!output)
        return error{std::move(output).take_message()};
    std::optional<Picture> picture = helper::picture_answer(std::move(output).value());
    if (!picture)
        return error{std::string(malformed_answer)};
    return std::move(*picture);
}

}  // namespace

result<Picture> run_decoder(const std::string& decoder, ImageRoute route, std::string_view mime_type,
                            const helper::Input& input, const helper::Limits& limits,
                            const FirstScreenSink& first_screen) {
    // An SVG run never asks for a first screen, even when the caller gives a sink; an empty sink
    // turns it off for the other routes.
    const bool may_have_first_screen = route == ImageRoute::Raster || route == ImageRoute::CameraRaw;
    helper::Call call{
        decoder, mode_of(route), std::string(mime_type), may_have_first_screen && first_screen, input, limits, {}};
    // The first screen goes on as soon as it is whole, and leaves the output as the picture alone.
    bool first_screen_pending = call.first_screen;
    const auto pass_first_screen = [&](std::string& output) {
        if (!first_screen_pending)
            return false;
        helper::FirstScreenPart part = helper::first_screen_part(output);
        if (part.state == helper::FirstScreenState::Arriving)
            return false;
        // Any state but Arriving settles the matter, so later calls return at once and never take
        // picture bytes for a first screen.
        first_screen_pending = false;
        if (part.state != helper::FirstScreenState::Whole)
            return false;
        // With a part.length of 5000 and 5200 bytes in output, the 200 left are the start of the
        // picture that picture_of reads.
        output.erase(0, part.length);
        first_screen(std::move(part.picture));
        return true;
    };
    return picture_of(helper::run_helper(call, pass_first_screen));
}

result<Picture> run_first_screen(const std::string& program, const helper::Input& input, const helper::Limits& limits) {
    const helper::Call call{program, helper::Mode::FirstScreen, "image/jpeg", false, input, limits, {}};
    result<Picture> picture = picture_of(helper::run_helper(call));
    // A readable picture of another type is refused too, while a failed run passes through with
    // its own reason.
    if (picture && picture->mime_type != "image/jpeg")
        return error{std::string(malformed_answer)};
    return picture;
}

}  // namespace brevora::core
