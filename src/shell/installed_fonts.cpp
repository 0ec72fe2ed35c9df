#include "shell/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

namespace brevora::shell {
namespace {

using pattern_ptr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
using font_set_ptr = std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)>;
using object_set_ptr = std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)>;

pattern_ptr family_pattern(const std::string& family) {
    pattern_ptr pattern(FcPatternCreate(), FcPatternDestroy);
    if (pattern)
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    return pattern;
}

bool has_fonts_of(const std::string& family) {
    auto pattern = family_pattern(family);
    object_set_ptr objects(FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
    if (!pattern || !objects)
        return true;
    font_set_ptr fonts(FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
    return !fonts || fonts->nfont > 0;
}

// The name's pattern as the configuration rewrites it before a match: its families, the aliases among them, or
// nullptr when fontconfig fails.
pattern_ptr configured_pattern(const std::string& family) {
    auto pattern = family_pattern(family);
    if (pattern && !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        pattern.reset();
    return pattern;
}

// An alias that the configuration binds strongly (Helvetica to Nimbus Sans, say) is one the engine accepts in the
// family's place.
bool has_bound_alias(const FcPattern& configured, const std::string& family) {
    FcPatternIter iter;
    FcPatternIterStart(&configured, &iter);
    if (!FcPatternFindIter(&configured, &iter, FC_FAMILY))
        return false;
    const int count = FcPatternIterValueCount(&configured, &iter);
    for (int i = 0; i < count; ++i) {
        FcValue value;
        FcValueBinding binding = FcValueBindingWeak;
        if (FcPatternIterGetValue(&configured, &iter, i, &value, &binding) != FcResultMatch)
            continue;
        const bool itself = value.type == FcTypeString &&
                            FcStrCmpIgnoreCase(value.u.s, reinterpret_cast<const FcChar8*>(family.c_str())) == 0;
        if (!itself && binding != FcValueBindingWeak)
            return true;
    }
    return false;
}

// The family that the configuration puts first for the name: a family it prefers for the name (system-ui's
// Cantarell, say) comes before the name itself, and the engine takes the name for the family it matches when that
// one is installed.
std::string first_configured_family(const FcPattern& configured, const std::string& family) {
    FcChar8* first = nullptr;
    if (FcPatternGetString(&configured, FC_FAMILY, 0, &first) != FcResultMatch)
        return family;
    return reinterpret_cast<const char*>(first);
}

}  // namespace

bool fontconfig_lacks_family(std::string_view family) {
    const std::string name(family);
    if (has_fonts_of(name))
        return false;
    const auto configured = configured_pattern(name);
    if (!configured || has_bound_alias(*configured, name))
        return false;
    const std::string first = first_configured_family(*configured, name);
    return first == name || !has_fonts_of(first);
}

}  // namespace brevora::shell
