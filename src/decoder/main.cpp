// brevora-decode MODE PATH [first-screen]
// MODE is "raster", "camera-raw" or "svg". On success the standard output carries one line with the MIME type of
// what follows, then the encoded image, and the exit status is 0. On failure one line of reason goes to the
// standard error and the exit status is 1. The viewer starts this program with resource limits already set.
// With "first-screen", a raster or camera picture large enough for one is preceded by its first screen: a line
// "first-screen MIME LENGTH", then LENGTH bytes of picture. The viewer can show it while the rest is still made.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "decoder/decoder.hpp"

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int fail(std::string_view reason) {
    std::string line(reason);
    line += '\n';
    (void)write_all(STDERR_FILENO, line);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brevora::decoder;
    const bool with_first_screen = argc == 4 && std::string_view(argv[3]) == "first-screen";
    if (argc != 3 && !with_first_screen)
        return fail("usage: brevora-decode raster|camera-raw|svg PATH [first-screen]");
    if (!confine_process())
        return fail("the decoder could not restrict itself");

    first_screen_sink send_first_screen;
    if (with_first_screen) {
        // A first screen that cannot be sent leaves the rest to fail the same way.
        send_first_screen = [](const encoded_image& picture) {
            (void)(write_all(STDOUT_FILENO,
                             "first-screen " + picture.mime_type + " " + std::to_string(picture.bytes.size()) + "\n") &&
                   write_all(STDOUT_FILENO, picture.bytes));
        };
    }
    const std::string_view mode = argv[1];
    outcome result = mode == "raster"       ? decode_raster(argv[2], send_first_screen)
                     : mode == "camera-raw" ? decode_camera_raw(argv[2], send_first_screen)
                     : mode == "svg"        ? check_svg(argv[2])
                                            : outcome{failure{"unknown mode"}};
    if (const auto* failed = std::get_if<failure>(&result))
        return fail(failed->reason);
    const auto& image = std::get<encoded_image>(result);
    if (!write_all(STDOUT_FILENO, image.mime_type + "\n") || !write_all(STDOUT_FILENO, image.bytes)) {
        return fail(std::string("cannot send the image: ") + std::strerror(errno));
    }
    return 0;
}
