#pragma once
// A picture as it travels between the helpers, the core and the page: its bytes and the MIME type that says how to
// draw them. Header-only and free of the core's libraries, so that the helper programs share it.

#include <string>

namespace brevora::core {

struct Picture {
    std::string mime_type;  // "image/jpeg", "image/png", "image/svg+xml", or the type classification gave a file
    std::string bytes;
};

}  // namespace brevora::core
