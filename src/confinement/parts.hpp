#pragma once
// The confinement's parts, put in place by confine() in this order.

#include "confinement/confinement.hpp"

namespace brevora::confinement::detail {

// Lets the file rules of the base and of profile, and nothing else, be opened from now on (Landlock). True when
// the rules are in force or the kernel has no Landlock; false when they could not be put in place.
[[nodiscard]] bool restrict_file_access(const Profile& profile);

// Loads the allow-list of system calls for profile. False when the kernel refused it.
[[nodiscard]] bool load_system_call_filter(const Profile& profile);

}  // namespace brevora::confinement::detail
