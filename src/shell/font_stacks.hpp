#pragma once
// The stored stylesheets' font stacks as this machine can use them. The web engine tries a stack's families in turn
// and asks fontconfig for each one it meets, for every face it lays out first: a family that the machine lacks costs
// a full match each time, on the first screen, and changes nothing on it. Nothing here touches GTK or WebKit.

#include <functional>
#include <string>
#include <string_view>

namespace brevora::shell {

// True when the engine cannot use the named family on this machine, so that leaving it out of a stack shows the same.
using FamilyIsMissing = std::function<bool(std::string_view family)>;

// css with the families for which is_missing is true left out of every font-family declaration and every custom
// property whose name begins with --font. Generic families (monospace, sans-serif, ...; system-ui is asked about),
// the engine's -webkit- keywords and references to other properties are never asked about and always kept; a stack
// in which every family would go, or one marked !important, stays as it is. Everything else in css is copied
// unchanged.
[[nodiscard]] std::string without_missing_families(std::string_view css, const FamilyIsMissing& is_missing);

}  // namespace brevora::shell
