// Which families fontconfig lets the web engine use, under a configuration of the test's own: one installed family,
// and names that the configuration binds or prefers to it, or prefers to a family that is not installed.

#include "shell/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The file and family that the machine's own configuration gives for sans-serif, or empty ones without fonts.
std::pair<std::string, std::string> some_installed_font() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::pair<std::string, std::string> font;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        font = {reinterpret_cast<const char*>(file), reinterpret_cast<const char*>(family)};
    if (match != nullptr)
        FcPatternDestroy(match);
    return font;
}

TEST(InstalledFonts, AFamilyIsUsableInstalledBoundOrPreferredFirstWhenThatIsInstalled) {
    const auto [file, family] = some_installed_font();
    if (file.empty())
        GTEST_SKIP() << "no font on this machine";
    const auto folder = std::filesystem::temp_directory_path() / ("brevora-fonts-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "fonts");
    std::filesystem::copy_file(file, folder / "fonts" / std::filesystem::path(file).filename());
    const auto config_file = folder / "fonts.conf";
    std::ofstream(config_file) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                               << "  <dir>" << (folder / "fonts").string() << "</dir>\n"
                               << "  <cachedir>" << (folder / "cache").string() << "</cachedir>\n"
                               << "  <alias binding=\"same\"><family>Bound Sans</family><prefer><family>" << family
                               << "</family></prefer></alias>\n"
                               << "  <alias><family>ui-preferred</family><prefer><family>" << family
                               << "</family></prefer></alias>\n"
                               << "  <alias><family>ui-not-installed</family><prefer><family>No Such Sans</family>"
                               << "<family>" << family << "</family></prefer></alias>\n"
                               << "</fontconfig>\n";
    FcConfig* config = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(config_file.c_str()), FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(config));
    ASSERT_TRUE(FcConfigSetCurrent(config));
    FcConfigDestroy(config);

    const struct {
        std::string name;
        bool lacked;
    } cases[] = {
        {family, false},
        {"Bound Sans", false},
        // Weakly preferred, as system-ui's families are: usable when the first preference is installed.
        {"ui-preferred", false},
        {"ui-not-installed", true},
        {"No Such Sans", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brevora::shell::fontconfig_lacks_family(c.name), c.lacked);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
