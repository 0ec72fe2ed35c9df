// The decoder helper's SVG check: the document parsed without entity substitution, its entities measured, and
// what passes written out again. The document is a memory file, opened by name as the helper's input is.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "decoder/decoder.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("fuzz-svg", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    check(fd >= 0 && ::ftruncate(fd, 0) == 0 && ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
          "writing the memory file");

    const decoder::outcome checked = decoder::check_svg(path.c_str());
    if (const auto* picture = std::get_if<core::Picture>(&checked)) {
        check(picture->mime_type == "image/svg+xml", "a checked document is SVG");
        check(picture->bytes.find("<svg") != std::string::npos, "a checked document holds its svg element");
    } else {
        check(!std::get<decoder::failure>(checked).reason.empty(), "a refusal says why");
    }
    return 0;
}
