/*
 * Checks the functions that split, join and label paths purely as text, so none of the paths here
 * has to exist. Last name and directory are tested together on the same inputs, since trailing
 * slashes and "." have to be treated alike by both. Missing parts are told apart from empty ones:
 * std::nullopt means there is no such part, while an empty string is a real answer.
 */
#include "core/text/path_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace brevora::core {
namespace {

TEST(PathText, LastNameAndDirectoryAreReadFromTheTextAlone) {
    // ".." is never resolved: it is no name, and the directory of "dir/.." is the text before it.
    static const struct {
        std::string_view path;
        std::optional<std::string_view> name;
        // A bare name such as "notes.md" has the empty directory, whereas "/" and the empty path
        // have none at all. Callers that need a directory must keep the two apart.
        std::optional<std::string_view> directory;
    } cases[] = {
        {"notes.md", "notes.md", ""},
        {"/home/user/notes.md", "notes.md", "/home/user"},
        {"/photo.png", "photo.png", "/"},
        {"dir/sub/", "sub", "dir"},
        {"dir//sub///", "sub", "dir"},
        {"//pictures///b.png//", "b.png", "//pictures"},
        {"//a", "a", "/"},
        {"photos/.", "photos", ""},  // "." names the directory before it
        {"photos/./", "photos", ""},
        {"pictures/./b.png", "b.png", "pictures"},
        {"pictures/b.png/.", "b.png", "pictures"},
        {"/./b.png", "b.png", "/"},
        {"./photos", "photos", "."},  // a leading "." stays
        {".env", ".env", ""},
        {"...", "...", ""},
        {"a/b/../c", "c", "a/b/.."},
        {"a/../b.png", "b.png", "a/.."},
        {"pictures//b.png", "b.png", "pictures"},
        {"", std::nullopt, std::nullopt},
        {"/", std::nullopt, std::nullopt},
        {"///", std::nullopt, std::nullopt},
        {"/.", std::nullopt, std::nullopt},
        {".", std::nullopt, ""},
        {"./", std::nullopt, ""},
        {"..", std::nullopt, ""},
        {"/..", std::nullopt, "/"},
        {"dir/..", std::nullopt, "dir"},
        {"pictures/..", std::nullopt, "pictures"},
        {"dir/../", std::nullopt, "dir"},
        {"/a/b/..", std::nullopt, "/a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(last_component(c.path), c.name);
        EXPECT_EQ(directory_of_path(c.path), c.directory);
    }
}

// A slash is added only when the directory does not already end in one, so the root does not turn
// into "//b.png".
TEST(PathText, JoinsADirectoryAndANameWithOneSlash) {
    EXPECT_EQ(joined_path("/pictures", "b.png"), "/pictures/b.png");
    EXPECT_EQ(joined_path("/", "b.png"), "/b.png");
    EXPECT_EQ(joined_path("pictures/", "b.png"), "pictures/b.png");
}

// "name." has an empty extension, but ".env" has none, because its only dot is the leading one. In
// "..hidden" the second dot counts, which gives "hidden".
TEST(PathText, ExtensionIsTheTextAfterTheLastDotNotCountingALeadingOne) {
    static const struct {
        std::string_view name;
        std::optional<std::string_view> expected;
    } cases[] = {
        {"notes.md", "md"},     {"archive.tar.gz", "gz"}, {"Main.JAVA", "JAVA"},        {"name.", ""},
        {"..hidden", "hidden"}, {".env", std::nullopt},   {".gitignore", std::nullopt}, {"Makefile", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extension_of_name(c.name), c.expected);
    }
}

// Paths without a last name get the same fallback as names that are not valid UTF-8, so the result
// can be shown as text whatever bytes the path holds.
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
        // PrintToString escapes the invalid bytes, which keeps the trace readable.
        SCOPED_TRACE(testing::PrintToString(std::string(c.path)));
        EXPECT_EQ(display_file_name(c.path), c.expected);
    }
}

}  // namespace
}  // namespace brevora::core
