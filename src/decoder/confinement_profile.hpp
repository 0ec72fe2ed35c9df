#pragma once
// What the decoder helpers need beyond the confinement's base (confinement/confinement.hpp), as their runs on real
// files showed: brevora-decode's image library decodes on worker threads, reads ImageMagick's configuration, the
// time zone, and the processors' count; brevora-first-screen needs nothing more.

#include <string_view>

#include "confinement/confinement.hpp"

namespace brevora::decoder {

inline constexpr std::string_view decoder_readable[] = {
    "/etc/ImageMagick-6",
    "/usr/share/ImageMagick-6",
    "/etc/localtime",
    "/sys/devices/system/cpu/online",
    "/sys/devices/system/cpu/possible",
};
inline constexpr confinement::Profile decoder_profile{true, decoder_readable};

inline constexpr confinement::Profile first_screen_profile{};

}  // namespace brevora::decoder
