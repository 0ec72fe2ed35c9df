#pragma once
// What brevora-pdf needs beyond the confinement's base (confinement/confinement.hpp), as its runs on real documents
// showed: the PDF library finds fonts through fontconfig (its configuration, its caches and the fonts themselves)
// and reads its own data (character maps); it starts no threads.

#include <string_view>

#include "confinement/confinement.hpp"

namespace brevora::helpers::pdf {

inline constexpr std::string_view pdf_readable[] = {
    "/etc/fonts", "/usr/share/fontconfig", "/var/cache/fontconfig", "/usr/share/fonts", "/usr/share/poppler",
};
inline constexpr confinement::Profile pdf_profile{false, pdf_readable};

}  // namespace brevora::helpers::pdf
