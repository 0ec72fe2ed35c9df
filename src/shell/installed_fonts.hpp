#pragma once
// What fontconfig says of the families that the stored stylesheets name.

#include <string_view>

namespace brevora::shell {

// True when fontconfig has no font of family and its configuration binds no other family to the name, so that the
// web engine, which takes only the family itself or such a bound alias, passes over it. Thread-safe.
[[nodiscard]] bool fontconfig_lacks_family(std::string_view family);

}  // namespace brevora::shell
