#include "core/preview/local_images.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/limited_runs.hpp"
#include "core/preview/local_image.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

const std::string png_bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 26);

TEST(LocalImageNames, StayInsideTheDocumentsFolderTree) {
    EXPECT_EQ(document_folder("/home/u/proj/./docs/../README.md", ""), "/home/u/proj");
    EXPECT_EQ(document_folder("notes/README.md", "/home/u"), "/home/u/notes");
    EXPECT_EQ(document_folder("/README.md", ""), "/");

    static const struct {
        const char* path;
        const char* name;  // nullptr: refused
    } cases[] = {
        {"/home/u/proj/docs/shot.png", "docs/shot.png"},
        {"/home/u/proj/docs/../shot.png", "shot.png"},
        {"/home/u/proj//./a/./b.png", "a/b.png"},
        {"notes/../proj/x.png", "x.png"},  // relative: from the working folder /home/u
        {"/home/u/proj/../logo.png", nullptr},
        {"/home/u/project-b/x.png", nullptr},  // shares the folder's name as a prefix only
        {"/home/u/proj", nullptr},
        {"/home/u/proj/..", nullptr},
        {"/etc/passwd", nullptr},
        {"/home/u/proj/a/../../../etc/x.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto name = name_below("/home/u/proj", c.path, "/home/u");
        if (c.name == nullptr) {
            ASSERT_FALSE(name.ok()) << name.value();
            EXPECT_NE(name.message().find("outside the document's folder"), std::string::npos);
        } else {
            ASSERT_TRUE(name.ok()) << name.message();
            EXPECT_EQ(name.value(), c.name);
        }
    }
}

// The same file referred to thousands of times, under several names, is read once, and every answer is the one
// picture; a TIFF, which the helper decodes, is decoded once.
TEST(LocalImages, ReadEachFileOnceWhateverItIsCalled) {
    test::TempDir dir;
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && mkdir sub && convert -size 40x30 gradient: a.tif").c_str()), 0);
    ASSERT_EQ(::link(dir.join("a.tif").c_str(), dir.join("sub/same.tiff").c_str()), 0);
    LocalImages images(dir.path());
    const std::vector<std::string> names = {"a.tif", "sub/same.tiff"};
    SharedPicture first;
    for (int i = 0; i < 10000; ++i) {
        const auto picture = images.load(names[static_cast<std::size_t>(i) % names.size()]);
        ASSERT_TRUE(picture.ok()) << picture.message();
        if (!first)
            first = picture.value();
        ASSERT_EQ(picture.value(), first);
    }
    EXPECT_EQ(first->mime_type, "image/jpeg");
    EXPECT_EQ(images.files_read(), 1U);
}

TEST(LocalImages, RefuseFilesBeyondTheDocumentsShare) {
    test::TempDir dir;
    for (std::size_t i = 0; i <= local_image_count_limit; ++i)
        dir.write("p" + std::to_string(i) + ".png", png_bytes + std::to_string(i));
    LocalImages images(dir.path());
    for (std::size_t i = 0; i < local_image_count_limit; ++i)
        ASSERT_TRUE(images.load("p" + std::to_string(i) + ".png").ok()) << i;
    const auto over = images.load("p" + std::to_string(local_image_count_limit) + ".png");
    ASSERT_FALSE(over.ok());
    EXPECT_NE(over.message().find("at most 64 images"), std::string::npos) << over.message();
    // Files already shown still are.
    EXPECT_TRUE(images.load("p0.png").ok());
}

// What the folder's text check cannot see: a link out of the tree, and a file that is only sniffed as an image.
TEST(LocalImages, OpenNothingOutsideTheTreeOrWithoutAnImageName) {
    test::TempDir outside;
    const std::string secret = outside.write("secret.png", png_bytes);
    test::TempDir dir;
    ASSERT_EQ(::symlink(secret.c_str(), dir.join("link.png").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/root/etc", dir.join("etc").c_str()), 0);
    ASSERT_EQ(::symlink(("../" + std::filesystem::path(outside.path()).filename().string() + "/secret.png").c_str(),
                        dir.join("up.png").c_str()),
              0);
    ASSERT_EQ(::mkdir(dir.join("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("../fine.png", dir.join("sub/in.png").c_str()), 0);
    dir.write("key", png_bytes);
    dir.write("fine.png", png_bytes);
    LocalImages images(dir.path());
    static const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"link.png", "Cannot read 'link.png'"},
        {"etc/x.png", "Cannot read 'etc/x.png'"},
        {"up.png", "leads out of the document's folder"},
        {"key", "not named as an image"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto picture = images.load(c.name);
        ASSERT_FALSE(picture.ok());
        EXPECT_NE(picture.message().find(c.reason), std::string::npos) << picture.message();
    }
    EXPECT_TRUE(images.load("fine.png").ok());
    const auto linked = images.load("sub/in.png");
    ASSERT_TRUE(linked.ok()) << linked.message();
    EXPECT_EQ(images.files_read(), 1U);
}

// A file system mounted inside the tree (a network share, an automount point) is not entered, not even looked at.
TEST(LocalImages, StayOnTheDocumentsFileSystem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system takes root";
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("share").c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", dir.join("share").c_str(), "tmpfs", 0, nullptr) != 0) {
            _exit(2);
        }
        dir.write("share/shot.png", png_bytes);
        LocalImages images(dir.path());
        const auto picture = images.load("share/shot.png");
        _exit(!picture.ok() && picture.message().find("another file system") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LimitedRuns, StartsInOrderWithinTheLimitAndDropsWhatWaitsOnClose) {
    LimitedRuns runs(2);
    std::vector<std::string> seen;
    const auto job = [&](std::string name) {
        return LimitedRuns::Job{[&seen, name] { seen.push_back("start " + name); },
                                [&seen, name] { seen.push_back("drop " + name); }};
    };
    for (const char* name : {"a", "b", "c", "d"})
        runs.add(job(name));
    EXPECT_EQ(runs.running(), 2U);
    EXPECT_EQ(runs.waiting(), 2U);
    runs.finished();
    runs.close();
    runs.add(job("e"));
    runs.finished();
    EXPECT_EQ(seen, (std::vector<std::string>{"start a", "start b", "start c", "drop d", "drop e"}));
}

}  // namespace
}  // namespace brevora::core
