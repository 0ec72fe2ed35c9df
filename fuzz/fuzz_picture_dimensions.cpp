// The picture size that a PNG or JPEG header declares, which decides whether the web view or the decoder helper
// draws the picture.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/helper/protocol.hpp"
#include "core/preview/image_route.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    const auto declared = core::picture_dimensions(head);
    if (declared) {
        check(head.starts_with("\x89PNG") || head.starts_with("\xFF\xD8"), "only a PNG or JPEG declares a size");
        check(core::picture_dimensions(std::string(head) + "trailing bytes") == declared,
              "bytes after the header change nothing");
    }
    for (const std::string_view type : {"image/png", "image/jpeg"}) {
        const core::ImageRoute route = core::route_for_picture(type, size, declared);
        if (declared &&
            (declared->width > core::helper::max_picture_side || declared->height > core::helper::max_picture_side))
            check(route == core::ImageRoute::Raster, "a picture above the side limit goes to the helper");
    }
    return 0;
}
