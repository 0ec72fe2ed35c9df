#pragma once
// What brevora-document needs beyond the confinement's base (confinement/confinement.hpp), as its runs on real
// documents showed: the zip library reads the time zone for the entries' dates; it starts no threads.

#include <string_view>

#include "confinement/confinement.hpp"

namespace brevora::helpers::document {

inline constexpr std::string_view document_readable[] = {"/etc/localtime"};
inline constexpr confinement::Profile document_profile{false, document_readable};

}  // namespace brevora::helpers::document
