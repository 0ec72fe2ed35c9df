// brevora-decode MODE FORMAT [first-screen], the file on the standard input
// MODE is "raster", "camera-raw" or "svg"; FORMAT is the file's MIME type. Command line, input and answer follow
// the helpers' protocol (core/helper/protocol.hpp): on success the standard output carries one line with the MIME
// type of what follows, then the encoded image, and the exit status is 0; on failure one line of reason goes to the
// standard error and the exit status is 1. The viewer starts this program with resource limits already set.
// With "first-screen", a raster or camera picture large enough for one is preceded by its first screen, which the
// viewer can show while the rest is still made.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/helper/helper_output.hpp"
#include "core/helper/protocol.hpp"
#include "decoder/confinement_profile.hpp"
#include "decoder/decoder.hpp"

namespace {

namespace helper = brevora::core::helper;

using helper::fail;
using helper::write_all;

}  // namespace

int main(int argc, char** argv) {
    using namespace brevora::decoder;
    const bool with_first_screen = argc == 4 && std::string_view(argv[3]) == helper::first_screen_flag;
    if (argc != 3 && !with_first_screen)
        return fail("usage: brevora-decode raster|camera-raw|svg MIME-TYPE [first-screen] < FILE");
    if (!confine_process(decoder_profile))
        return fail("the decoder could not restrict itself");

    first_screen_sink send_first_screen;
    if (with_first_screen) {
        // A first screen that cannot be sent leaves the rest to fail the same way.
        send_first_screen = [](const brevora::core::Picture& picture) {
            (void)(write_all(STDOUT_FILENO, helper::first_screen_line(picture.mime_type, picture.bytes.size())) &&
                   write_all(STDOUT_FILENO, picture.bytes));
        };
    }
    const std::optional<helper::Mode> mode = helper::mode_named(argv[1]);
    const std::string_view format = argv[2];
    outcome result = mode == helper::Mode::Raster      ? decode_raster(helper::input_path, format, send_first_screen)
                     : mode == helper::Mode::CameraRaw ? decode_camera_raw(helper::input_path, send_first_screen)
                     : mode == helper::Mode::Svg       ? check_svg(helper::input_path)
                                                       : outcome{failure{"unknown mode"}};
    if (const auto* failed = std::get_if<failure>(&result))
        return fail(failed->reason);
    const auto& image = std::get<brevora::core::Picture>(result);
    if (!write_all(STDOUT_FILENO, helper::answer_line(image.mime_type)) || !write_all(STDOUT_FILENO, image.bytes)) {
        return fail(std::string("cannot send the image: ") + std::strerror(errno));
    }
    return 0;
}
