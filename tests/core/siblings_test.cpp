/*
 * Checks the listing of images in a directory and the two commands built on it: finding a file's
 * siblings with its position, and loading a sibling by index. Both commands take the directory
 * from the path's text, list it and work on the sorted names, so an index is meaningful only
 * against that order. The tests of list_images fix the filter and the order first, and the later
 * tests rely on them. Errors are compared word for word, because the commands phrase the same
 * failure differently.
 */
#include "core/preview/siblings.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace brevora::core {
namespace {

using test::TempDir;
using test::WorkingDirectory;

// The entry names of directory in the order the file system yields them.
std::vector<std::string> readdir_order(const std::string& directory) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(directory.c_str());
    // A directory that cannot be opened gives an empty list, which then makes the caller's
    // comparison fail.
    if (stream == nullptr)
        return names;
    while (const dirent* entry = ::readdir(stream))
        names.emplace_back(entry->d_name);
    ::closedir(stream);
    return names;
}

std::vector<std::string> listed(const std::string& directory) {
    // The check is not fatal, since ASSERT cannot be used in a function that returns a value. On
    // failure the caller compares against an empty list.
    result<std::vector<std::string>> names = list_images(directory);
    EXPECT_TRUE(names.ok()) << names.message();
    return names ? names.value() : std::vector<std::string>{};
}

TEST(ListImages, KeepsImageExtensionsOfAnyCaseAndSortsByLowerCaseName) {
    TempDir dir;
    // The names that must be left out each miss in their own way: ".png" is only a leading dot and
    // no extension, "png" has no dot, "trailing." has an empty extension, "l.png.bak" counts by
    // its last dot, and "m.tiff2" merely begins like a listed one.
    for (const char* name : {"b.PNG",  "a.png",  "C.jpg", "notes.txt", ".png",      ".thumb.png", "photo.heic",
                             "x.JpEg", "d.gif",  "e.bmp", "f.webp",    "g.svg",     "h.ico",      "i.tiff",
                             "j.tif",  "k.avif", "png",   "trailing.", "l.png.bak", "m.tiff2"}) {
        dir.write(name, "x");
    }
    EXPECT_EQ(listed(dir.path()),
              (std::vector<std::string>{".thumb.png", "a.png", "b.PNG", "C.jpg", "d.gif", "e.bmp", "f.webp", "g.svg",
                                        "h.ico", "i.tiff", "j.tif", "k.avif", "x.JpEg"}));
}

TEST(ListImages, NamesEqualWhenLowerCasedKeepTheListingOrder) {
    TempDir dir;
    for (const char* name : {"Photo.png", "photo.png", "PHOTO.PNG", "photo.pnG", "a.png", "z.png"}) {
        dir.write(name, "x");
    }
    std::vector<std::string> expected{"a.png"};
    // The order of the four equal names is up to the file system, so it is read from the directory
    // once all files exist. It holds only while nothing is added or removed before the listing
    // below. "a.png" and "z.png" have fixed places at the two ends.
    for (const std::string& name : readdir_order(dir.path())) {
        if (name != "a.png" && name != "z.png" && name != "." && name != "..")
            expected.push_back(name);
    }
    expected.push_back("z.png");
    EXPECT_EQ(listed(dir.path()), expected);
}

TEST(ListImages, ComparesFullUnicodeLowerCaseKeysBytewise) {
    TempDir dir;
    // "ΑΣ 1" lower-cases to "ας 1" with a final sigma (U+03C2), which sorts before the ordinary sigma (U+03C3) of
    // "ασ 0"; with an ordinary sigma in both keys the order would flip. "Éclair" sorts after "zebra" because keys are
    // compared by code point, not by a locale's collation.
    for (const char* name : {"\u03C3\u03C3 0.png", "\u0391\u03A3 1.png", "\u03B1\u03C3 0.png", "zebra.png",
                             "\u00C9clair.png", "Zoo.png"}) {
        dir.write(name, "x");
    }
    // "zebra" comes before "Zoo" because the lower-case keys differ first at "e" and "o". The keys
    // of the other names start at U+00E9, U+03B1 and U+03C3, in that order.
    EXPECT_EQ(listed(dir.path()),
              (std::vector<std::string>{"zebra.png", "Zoo.png", "\u00C9clair.png", "\u0391\u03A3 1.png",
                                        "\u03B1\u03C3 0.png", "\u03C3\u03C3 0.png"}));
}

TEST(ListImages, CountsEntriesOfEveryKindButSkipsNamesThatAreNotUtf8) {
    TempDir dir;
    dir.write("b.png", "x");
    dir.write("bad\xff.png", "x");
    dir.write("caf\xe9.jpg", "x");
    // Entries are chosen by name alone, so a folder and a link to nothing are listed like any
    // image file. What they really are shows only when one is loaded.
    ASSERT_EQ(::mkdir(dir.join("album.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("missing-target", dir.join("link.gif").c_str()), 0);
    EXPECT_EQ(listed(dir.path()), (std::vector<std::string>{"album.jpg", "b.png", "link.gif"}));
}

TEST(ListImages, FailsWithTheSystemErrorWhenTheDirectoryCannotBeOpened) {
    TempDir dir;
    const std::string file = dir.write("file.png", "x");
    // The empty path is an error of its own and does not mean the current directory.
    const struct {
        std::string directory;
        const char* message;
    } cases[] = {
        {"", "No such file or directory (os error 2)"},
        {dir.join("missing"), "No such file or directory (os error 2)"},
        {file, "Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        const result<std::vector<std::string>> names = list_images(c.directory);
        ASSERT_FALSE(names.ok());
        EXPECT_EQ(names.message(), c.message);
    }
}

TEST(GetSiblingImages, GivesTheSortedNamesThePositionOfTheStartUpFileAndTheDirectory) {
    TempDir dir;
    for (const char* name : {"b.PNG", "a.png", "C.jpg", "notes.txt", ".png", "photo.heic"})
        dir.write(name, "x");
    // A start-up name that is not in the listing gives position 0 and no error, so 0 does not
    // prove that the first image is the file that was opened. "gone.png" shows that the file need
    // not exist, as long as its directory does.
    static const struct {
        const char* start_up_name;
        std::int32_t current_index;
    } cases[] = {
        {"b.PNG", 1},     {"C.jpg", 2}, {"a.png", 0}, {"photo.heic", 0},  // an image kind whose extension is not listed
        {"notes.txt", 0}, {"B.png", 0},                                   // case matters for the position
        {"gone.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start_up_name);
        const result<SiblingImages> siblings = get_sibling_images(dir.join(c.start_up_name));
        ASSERT_TRUE(siblings.ok()) << siblings.message();
        EXPECT_EQ(siblings->files, (std::vector<std::string>{"a.png", "b.PNG", "C.jpg"}));
        EXPECT_EQ(siblings->current_index, c.current_index);
        EXPECT_EQ(siblings->directory, dir.path());
    }
}

TEST(GetSiblingImages, ListsARelativeDirectoryAgainstTheWorkingDirectory) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("pictures").c_str(), 0755), 0);
    dir.write("pictures/a.png", "x");
    dir.write("pictures/b.png", "x");
    dir.write("top.png", "x");
    // The paths below are relative, so the working directory has to be changed before they are
    // used.
    const WorkingDirectory inside(dir.path());

    const result<SiblingImages> nested = get_sibling_images("pictures/b.png");
    ASSERT_TRUE(nested.ok()) << nested.message();
    // The directory is given back as it was written, "pictures", and not as an absolute path.
    EXPECT_EQ(nested.value(), (SiblingImages{{"a.png", "b.png"}, 1, "pictures"}));

    // A bare name has the empty path as its directory, which is never replaced by the working directory.
    const result<SiblingImages> bare = get_sibling_images("top.png");
    ASSERT_FALSE(bare.ok());
    EXPECT_EQ(bare.message(), "Cannot read dir '': No such file or directory (os error 2)");
}

TEST(SiblingCommands, AnswerTheirOwnWordingForTheSameFailure) {
    TempDir dir;
    const std::string not_a_directory = dir.write("plain", "x");
    // "/" and "" fail before any directory is opened, because they have no parent. "photo.png"
    // does have one, the empty path, and fails only when that is opened.
    const struct {
        std::string path;
        std::string siblings_message;
        std::string load_message;
    } cases[] = {
        {"/", "File '/' has no parent directory", "File has no parent directory"},
        {"", "File '' has no parent directory", "File has no parent directory"},
        {"photo.png", "Cannot read dir '': No such file or directory (os error 2)",
         "ReadDir failed for '': No such file or directory (os error 2)"},
        {dir.join("missing/b.png"),
         "Cannot read dir '" + dir.join("missing") + "': No such file or directory (os error 2)",
         "ReadDir failed for '" + dir.join("missing") + "': No such file or directory (os error 2)"},
        {not_a_directory + "/b.png", "Cannot read dir '" + not_a_directory + "': Not a directory (os error 20)",
         "ReadDir failed for '" + not_a_directory + "': Not a directory (os error 20)"},
        // A directory whose name is not UTF-8 is shown with U+FFFD in the text, but opened by its bytes.
        {dir.join("gone\xff/b.png"),
         "Cannot read dir '" + dir.join("gone\uFFFD") + "': No such file or directory (os error 2)",
         "ReadDir failed for '" + dir.join("gone\uFFFD") + "': No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const result<SiblingImages> siblings = get_sibling_images(c.path);
        ASSERT_FALSE(siblings.ok());
        EXPECT_EQ(siblings.message(), c.siblings_message);
        // Index 0 plays no part here: the directory has to be listed before an index can be
        // checked, so the listing's failure is the one reported.
        const result<std::string> loaded = load_image_by_index(c.path, 0);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.message(), c.load_message);
    }
}

TEST(LoadImageByIndex, RefusesIndexesOutsideTheListing) {
    TempDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"})
        dir.write(name, "x");
    TempDir empty;
    empty.write("notes.txt", "x");
    // The range in the message is inclusive, so three images give 0-2. An empty listing has no
    // last index to name and gets its own wording. The extreme values make sure that an index is
    // compared without wrapping round; the smallest is written as a subtraction because 2147483648
    // does not fit an int.
    const struct {
        std::string path;
        std::int32_t index;
        const char* message;
    } cases[] = {
        {dir.join("a.png"), -1, "Index -1 out of range (0-2)"},
        {dir.join("a.png"), 3, "Index 3 out of range (0-2)"},
        {dir.join("a.png"), -2147483647 - 1, "Index -2147483648 out of range (0-2)"},
        {dir.join("a.png"), 2147483647, "Index 2147483647 out of range (0-2)"},
        {empty.join("notes.txt"), 0, "Index 0 out of range (the directory holds no images)"},
        {empty.join("notes.txt"), -1, "Index -1 out of range (the directory holds no images)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const result<std::string> loaded = load_image_by_index(c.path, c.index);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.message(), c.message);
    }
}

TEST(LoadImageByIndex, BuildsTheListedImageUnderItsListedName) {
    TempDir dir;
    dir.write("B.PNG", "\x89PNG\r\n\x1a\n");
    dir.write("a.gif", "GIF89a");
    // The path only supplies the directory; the index picks the image. By lower-case name "a.gif"
    // is 0 and "B.PNG" is 1, so the record is that of the other file, under its name as written on
    // disk.
    const result<std::string> loaded = load_image_by_index(dir.join("a.gif"), 1);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(test::parse_record(loaded.value()),
              (FilePreview{"image", "iVBORw0KGgo=", "image/png", "B.PNG", 8, "", false}));
}

TEST(LoadImageByIndex, ListsAFolderNamedLikeAnImageAndAnswersTheBuildersMessageForALinkToNothing) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("album.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", dir.join("gone.png").c_str()), 0);
    dir.write("b.png", "x");
    // The sorted listing is album.jpg, b.png, gone.png, which makes the folder index 0 and the
    // broken link index 2. The folder gives a record of its own type, while the link passes the
    // range check and fails only when the preview is built.
    const result<std::string> folder = load_image_by_index(dir.join("b.png"), 0);
    ASSERT_TRUE(folder.ok()) << folder.message();
    EXPECT_EQ(test::parse_record(folder.value()).file_type, "folder");
    const result<std::string> gone = load_image_by_index(dir.join("b.png"), 2);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.message(), "Cannot read file metadata: No such file or directory (os error 2)");
}

TEST(SiblingImagesJson, HasItsThreeKeysInOrderWithEscapedStrings) {
    const SiblingImages siblings{{"a.png", "say \"hi\".png", "back\\slash.png", "tab\t.png"}, 2, "/pics/\u00E9\n"};
    EXPECT_EQ(to_json(siblings),
              R"({"files":["a.png","say \"hi\".png","back\\slash.png","tab\t.png"],"current_index":2,)"
              "\"directory\":\"/pics/\u00E9\\n\"}");
    EXPECT_EQ(to_json(SiblingImages{}), R"({"files":[],"current_index":0,"directory":""})");
    // Parsing the text back shows that the escaping yields valid JSON and restores the original
    // name.
    EXPECT_EQ(nlohmann::json::parse(to_json(siblings))["files"][1], "say \"hi\".png");
}

}  // namespace
}  // namespace brevora::core
