#pragma once
// What fontconfig says of the families that the stored stylesheets name.

#include <string_view>

namespace brevora::shell {

// True when fontconfig has no font of family, its configuration binds no other family to the name and the family it
// prefers first for the name is not installed either, so that the web engine, which takes only the family itself,
// such a bound alias or that installed first preference, passes over it. Thread-safe.
[[nodiscard]] bool fontconfig_lacks_family(std::string_view family);

}  // namespace brevora::shell
