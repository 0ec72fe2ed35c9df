#pragma once
// What brevora-archive needs beyond the confinement's base (confinement/confinement.hpp), as its runs on real archives
// showed: the archive library converts names through the C library's character-set cache (under /usr/lib, in the
// base) and reads the time zone; it starts no threads.

#include <string_view>

#include "confinement/confinement.hpp"

namespace brevora::helpers::archive {

inline constexpr std::string_view archive_readable[] = {"/etc/localtime"};
inline constexpr confinement::Profile archive_profile{false, archive_readable};

}  // namespace brevora::helpers::archive
