/*
 * Checks how neighbour_file finds the file one step after (1) or before (-1) a given one. The
 * place comes from the name alone, compared without regard to case, so the starting file may be
 * hidden or gone. Its folder must be readable, or the step fails with the system's reason.
 */
#include "core/preview/file_stepping.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "test_support.hpp"

namespace brevora::core {
namespace {

using test::TempDir;

// The order is A.png, b.md, c.pdf, link, z.txt. Stepping doesn't wrap round: both ends give an
// error.
TEST(NeighbourFile, StepsThroughFilesOfAnyKindByLowerCaseNamePassingOverFoldersAndHiddenNames) {
    TempDir dir;
    for (const char* name : {"b.md", "A.png", "c.pdf", ".hidden", "z.txt"}) {
        dir.write(name, "x");
    }
    ASSERT_EQ(::mkdir(dir.join("folder").c_str(), 0755), 0);
    // The link takes its place by its own name, between c.pdf and z.txt, not by that of its
    // target.
    ASSERT_EQ(::symlink("z.txt", dir.join("link").c_str()), 0);

    static const struct {
        const char* from;
        int direction;
        const char* expected;  // nullptr: the step fails
    } cases[] = {
        {"A.png", 1, "b.md"},  {"b.md", 1, "c.pdf"},    {"c.pdf", 1, "link"},
        {"link", 1, "z.txt"},  {"z.txt", 1, nullptr},   {"A.png", -1, nullptr},
        {"c.pdf", -1, "b.md"}, {".hidden", 1, "A.png"},  // a hidden file that is shown still has its place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.direction));
        result<std::string> next = neighbour_file(dir.join(c.from), c.direction);
        if (c.expected == nullptr) {
            ASSERT_FALSE(next.ok());
            EXPECT_EQ(next.message(), c.direction > 0 ? "No next file" : "No previous file");
        } else {
            ASSERT_TRUE(next.ok()) << next.message();
            EXPECT_EQ(next.value(), dir.join(c.expected));
        }
    }
}

// The third argument only says where to look; it isn't joined to the answer, which stays "b.txt".
TEST(NeighbourFile, KeepsARelativePathRelativeAndFindsItInTheFolderGiven) {
    TempDir dir;
    dir.write("a.txt", "x");
    dir.write("b.txt", "x");
    result<std::string> next = neighbour_file("a.txt", 1, dir.path());
    ASSERT_TRUE(next.ok()) << next.message();
    EXPECT_EQ(next.value(), "b.txt");
}

TEST(NeighbourFile, AFileRemovedSinceItWasShownStepsFromItsOwnPlace) {
    TempDir dir;
    dir.write("a.txt", "x");
    dir.write("c.txt", "x");
    // b.txt was never written here; its name still falls between a.txt and c.txt, so the next file
    // is c.txt.
    result<std::string> next = neighbour_file(dir.join("b.txt"), 1);
    ASSERT_TRUE(next.ok()) << next.message();
    EXPECT_EQ(next.value(), dir.join("c.txt"));
}

TEST(NeighbourFile, FailsWithTheSystemsReasonForAFolderThatCannotBeRead) {
    result<std::string> next = neighbour_file("/nonexistent-brevora-folder/a.txt", 1);
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.message(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace brevora::core
