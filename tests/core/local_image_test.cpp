#include "core/preview/local_image.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support.hpp"

namespace brevora::core {
namespace {

using namespace std::string_view_literals;
using test::TempDir;

const std::string png_bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 26);

TEST(LocalImagePath, ResolvesReferencesAgainstTheDocumentsFolder) {
    static const struct {
        std::string_view document;
        const char* reference;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"/home/u/proj/README.md", "docs/shot.png", "/home/u/proj/docs/shot.png"},
        {"/home/u/proj/README.md", "./a.svg", "/home/u/proj/./a.svg"},
        {"/home/u/proj/README.md", "../logo.png", "/home/u/proj/../logo.png"},
        {"README.md", "shot.png", "shot.png"},  // beside a file given by a relative path: the same relative path
        {"docs/README.md", "shot.png", "docs/shot.png"},
        {"/README.md", "shot.png", "/shot.png"},
        {"/home/u/proj/README.md", "/usr/share/pixmaps/x.png", "/usr/share/pixmaps/x.png"},
        {"/home/u/proj/README.md", "my%20shot.png", "/home/u/proj/my shot.png"},
        {"/home/u/proj/README.md", "%FF%FE.png", "/home/u/proj/\xFF\xFE.png"},  // a name that is not UTF-8
        {"/home/u/proj/README.md", "100%.png", "/home/u/proj/100%.png"},        // a lone % stays
        {"/home/u/proj/README.md", "a.png?raw=true#top", "/home/u/proj/a.png"},
        {"/home/u/proj/README.md", "docs/a:b.png", "/home/u/proj/docs/a:b.png"},  // a colon after a slash
        {"/home/u/proj/README.md", " \tdocs/\nshot.png ", "/home/u/proj/docs/shot.png"},
        {"/home/u/proj/README.md", "file:///tmp/a%20b.png", "/tmp/a b.png"},
        {"/home/u/proj/README.md", "FILE://localhost/tmp/a.png", "/tmp/a.png"},
        {"/home/u/proj/README.md", "file:/tmp/a.png", "/tmp/a.png"},
        {"/home/u/proj/README.md", "file://server/share/a.png", nullptr},
        {"/home/u/proj/README.md", "https://img.shields.io/badge.svg", nullptr},
        {"/home/u/proj/README.md", "//example.org/a.png", nullptr},
        {"/home/u/proj/README.md", "data:image/png;base64,AAAA", nullptr},
        {"/home/u/proj/README.md", "brevora://app/index.html", nullptr},
        {"/home/u/proj/README.md", "a%00.png", nullptr},
        {"/home/u\0x/README.md"sv, "shot.png", nullptr},  // the system would open /home/u/shot.png
        {"/home/u/proj/README.md", "#top", nullptr},
        {"/home/u/proj/README.md", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " + " + c.reference);
        const result<std::string> path = local_image_path(c.document, c.reference);
        if (c.expected == nullptr) {
            EXPECT_FALSE(path.ok()) << path.value();
        } else {
            ASSERT_TRUE(path.ok()) << path.message();
            EXPECT_EQ(path.value(), c.expected);
        }
    }
}

TEST(ReadLocalImage, ServesOnlyRegularImageFilesWhoseBytesAgree) {
    TempDir dir;
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n";
    dir.write("shot.png", png_bytes);
    dir.write("drawing.svg", svg);
    dir.write("\xFF name.png", png_bytes);
    dir.write("notes.txt", "hello\n");
    dir.write("id_ed25519.png", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n");
    dir.write("key.svg", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    // Another image format under a png name is still an image.
    dir.write("renamed.png", std::string("GIF89a\x01\0\x01\0", 10));
    ASSERT_EQ(::symlink(dir.join("shot.png").c_str(), dir.join("link.png").c_str()), 0);
    ASSERT_EQ(::symlink(dir.join("notes.txt").c_str(), dir.join("text-link.png").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.join("folder.png").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.join("pipe.png").c_str(), 0644), 0);
    {
        // Larger than the limit by one byte, but sparse: the check must not need to read it.
        const std::string big = dir.write("big.png", png_bytes);
        ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(local_image_limit_bytes + 1)), 0);
    }

    const struct {
        const char* name;
        const char* mime_type;  // nullptr: refused
        std::size_t size = 0;
    } cases[] = {
        {"shot.png", "image/png", png_bytes.size()},
        {"drawing.svg", "image/svg+xml", svg.size()},
        {"\xFF name.png", "image/png", png_bytes.size()},
        {"link.png", "image/png", png_bytes.size()},
        {"renamed.png", "image/png", 10},
        {"notes.txt", nullptr},
        {"id_ed25519.png", nullptr},
        {"key.svg", nullptr},
        {"text-link.png", nullptr},
        {"folder.png", nullptr},
        {"pipe.png", nullptr},
        {"big.png", nullptr},
        {"missing.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const result<Picture> image = read_local_image(dir.join(c.name));
        if (c.mime_type == nullptr) {
            EXPECT_FALSE(image.ok()) << image->mime_type;
            continue;
        }
        ASSERT_TRUE(image.ok()) << image.message();
        EXPECT_EQ(image->mime_type, c.mime_type);
        EXPECT_EQ(image->bytes.size(), c.size);
    }
}

TEST(ReadLocalImage, AFileAtTheLimitIsServedWhole) {
    TempDir dir;
    const std::string path = dir.write("exact.png", png_bytes);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(local_image_limit_bytes)), 0);
    const result<Picture> image = read_local_image(path);
    ASSERT_TRUE(image.ok()) << image.message();
    EXPECT_EQ(image->bytes.size(), local_image_limit_bytes);
}

// Only a picture that goes to the web view as it is gets a first screen: one the helper decodes arrives small enough.
TEST(FirstScreenForPage, OnlyJpegsThatTheWebViewDrawsItselfGetOne) {
    TempDir dir;
    ASSERT_EQ(
        std::system(("cd '" + dir.path() +
                     "' && convert -size 1600x1200 gradient: photo.jpg && cp photo.jpg photo.png && "
                     "convert -size 1600x1200 gradient: picture.png && convert -size 9000x1300 gradient: wide.jpg")
                        .c_str()),
        0);
    static const struct {
        const char* name;
        bool shown;
    } cases[] = {
        {"photo.jpg", true},    {"photo.png", false},  // a JPEG by its bytes, a PNG by its name: classified as a PNG
        {"picture.png", false}, {"wide.jpg", false},   // above the web view's side limit: the helper decodes it
        {"missing.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = first_screen_for_page(dir.join(c.name));
        EXPECT_EQ(picture.ok(), c.shown) << (picture.ok() ? picture->mime_type : picture.message());
    }
}

}  // namespace
}  // namespace brevora::core
