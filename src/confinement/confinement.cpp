#include "confinement/confinement.hpp"

#include <linux/close_range.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "confinement/parts.hpp"

namespace brevora::confinement {

bool confine(const Profile& profile) {
    // The viewer hands over only the three standard descriptors; anything else open here came from elsewhere and
    // would reach past the rules below.
    if (::close_range(3, ~0U, 0) != 0)
        return false;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return detail::restrict_file_access(profile) && detail::load_system_call_filter(profile);
}

}  // namespace brevora::confinement

namespace brevora::decoder {

bool confine_process() {
    return confinement::confine({});
}

bool confine_process(const confinement::Profile& profile) {
    return confinement::confine(profile);
}

}  // namespace brevora::decoder
