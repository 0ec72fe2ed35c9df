#include "core/text/path_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace brevora::core {
namespace {

TEST(PathText, LastComponentIsTheFinalNameIgnoringSurplusSlashes) {
    static const struct {
        std::string_view path;
        std::optional<std::string_view> expected;
    } cases[] = {
        {"notes.md", "notes.md"},
        {"/home/user/notes.md", "notes.md"},
        {"dir/sub/", "sub"},
        {"dir//sub///", "sub"},
        {"//a", "a"},
        {"photos/.", "photos"},       // "." names the directory before it
        {"photos/./", "photos"},
        {"./photos", "photos"},
        {".env", ".env"},
        {"...", "..."},
        {"a/b/../c", "c"},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"///", std::nullopt},
        {".", std::nullopt},
        {"./", std::nullopt},
        {"/.", std::nullopt},
        {"..", std::nullopt},
        {"dir/..", std::nullopt},
        {"dir/../", std::nullopt},
        {"/a/b/..", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(last_component(c.path), c.expected);
    }
}

TEST(PathText, ExtensionIsTheTextAfterTheLastDotNotCountingALeadingOne) {
    static const struct {
        std::string_view name;
        std::optional<std::string_view> expected;
    } cases[] = {
        {"notes.md", "md"},
        {"archive.tar.gz", "gz"},
        {"Main.JAVA", "JAVA"},
        {"name.", ""},
        {"..hidden", "hidden"},
        {".env", std::nullopt},
        {".gitignore", std::nullopt},
        {"Makefile", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extension_of_name(c.name), c.expected);
    }
}

TEST(PathText, DisplayNameIsUnknownWithoutAValidUtf8Name) {
    static const struct {
        std::string_view path;
        std::string expected;
    } cases[] = {
        {"/pictures/b.png", "b.png"},
        {"/pictures/ünïcödé.png", "ünïcödé.png"},
        {"/bad\xFF/fine.txt", "fine.txt"},  // only the last component has to be text
        {"/pictures/b\xFF.png", "unknown"},
        {"/pictures/..", "unknown"},
        {"/", "unknown"},
        {"", "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.path)));
        EXPECT_EQ(display_file_name(c.path), c.expected);
    }
}

}  // namespace
}  // namespace brevora::core
