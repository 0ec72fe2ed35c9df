/*
 * Checks what build_preview returns for a path, a kind and a MIME type: a filled record, a card,
 * or an error in words. The kind decides how the content is made, with text cut at a limit and
 * repaired to valid UTF-8, images encoded as base64, and unsupported files described from metadata
 * alone. The other tests cover failures and files that could block or never end, such as FIFOs and
 * /dev/zero. Both size limits are tested at the bound and just beyond it.
 */
#include "core/preview/preview_builder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/text/base64.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

// The replacement character takes three bytes in UTF-8, so repaired text can be longer than the
// bytes it came from.
const std::string fffd = "\xEF\xBF\xBD";
constexpr std::size_t limit = text_limit_bytes;

// A file of the given length that holds no data: the image bound is tested without writing 64 MiB.
std::string make_sparse(const test::TempDir& dir, const std::string& name, std::uint64_t length) {
    const std::string path = dir.write(name, "");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // Growing an empty file leaves a hole that reads as zero bytes. The checks are EXPECT because
    // ASSERT can be used only in functions that return void.
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
    ::close(fd);
    return path;
}

class PreviewBuilder : public testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(PreviewBuilder, ShowsTextUpToTheLimitAndMarksLongerFilesTruncated) {
    // The limit counts bytes read, not bytes of content. In the cut character case limit - 1
    // letters and the first byte of "é" are read; that lone byte becomes U+FFFD, so the content
    // ends up at limit + 2 bytes. The two invalid bytes in the middle get one replacement each.
    static const struct {
        const char* what;
        std::string bytes;
        std::string content;
        bool truncated;
    } cases[] = {
        {"empty file", "", "", false},
        {"exactly the limit", std::string(limit, 'a'), std::string(limit, 'a'), false},
        {"one byte past the limit", std::string(limit, 'b') + "c", std::string(limit, 'b'), true},
        {"two-byte character cut by the limit", std::string(limit - 1, 'd') + "\xC3\xA9",
         std::string(limit - 1, 'd') + fffd, true},
        {"character ending on the limit", std::string(limit - 2, 'e') + "\xC3\xA9" + "f",
         std::string(limit - 2, 'e') + "\xC3\xA9", true},
        {"invalid bytes in the middle", "head\xFF\xC0 tail\n", "head" + fffd + fffd + " tail\n", false},
        {"zero bytes kept", std::string("a\0b", 3), std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("notes.txt", c.bytes);
        auto built = build_preview(path, PreviewKind::Text, "text/plain");
        ASSERT_TRUE(built.ok()) << built.message();
        EXPECT_EQ(built->content.size(), c.content.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole text; the size
        // check above gives the first hint instead.
        EXPECT_TRUE(built->content == c.content);
        EXPECT_EQ(built->truncated, c.truncated);
        // The size is that of the whole file, even when the content was cut.
        EXPECT_EQ(built->file_size, c.bytes.size());
    }
}

TEST_F(PreviewBuilder, FillsEveryFieldOfTheRecordByKind) {
    const std::string rs = dir.write("main.rs", "fn main() {}\n");
    const std::string png = dir.write("a.png", "foo");
    const std::string one = dir.write("one.png", "\x89");
    const std::string empty_png = dir.write("empty.png", "");
    const std::string bin = dir.write("blob.bin", std::string("\0\1\2", 3));
    // A relative link target is resolved from the link's own directory. The record for the link
    // shows the link's name but the target's size and text.
    ASSERT_EQ(::symlink("main.rs", dir.join("link.rs").c_str()), 0);
    struct stat parent {};
    ASSERT_EQ(::stat((dir.path() + "/..").c_str(), &parent), 0);
    // A directory's size depends on the file system, so the expected value is asked for here
    // instead of being written into the table.
    const auto parent_size = static_cast<std::uint64_t>(parent.st_size);

    // The language goes with the source file and is the same for code, text and Markdown, while an
    // unsupported record leaves both language and content empty. Image content is the base64 of
    // the raw bytes: the single byte 0x89 gives "iQ==", and an empty file gives an empty string
    // without an error.
    const struct {
        std::string path;
        PreviewKind kind;
        std::string mime_type;
        FilePreview expected;
    } cases[] = {
        {rs, PreviewKind::Code, "text/x-rust", {"code", "fn main() {}\n", "text/x-rust", "main.rs", 13, "rust", false}},
        {rs, PreviewKind::Text, "text/x-rust", {"text", "fn main() {}\n", "text/x-rust", "main.rs", 13, "rust", false}},
        {rs,
         PreviewKind::Markdown,
         "text/x-rust",
         {"markdown", "fn main() {}\n", "text/x-rust", "main.rs", 13, "rust", false}},
        {rs, PreviewKind::Unsupported, "text/x-rust", {"unsupported", "", "text/x-rust", "main.rs", 13, "", false}},
        {dir.join("link.rs"),
         PreviewKind::Code,
         "text/x-rust",
         {"code", "fn main() {}\n", "text/x-rust", "link.rs", 13, "rust", false}},
        {png, PreviewKind::Image, "image/png", {"image", "Zm9v", "image/png", "a.png", 3, "", false}},
        {one, PreviewKind::Image, "image/png", {"image", "iQ==", "image/png", "one.png", 1, "", false}},
        {empty_png, PreviewKind::Image, "image/png", {"image", "", "image/png", "empty.png", 0, "", false}},
        {bin,
         PreviewKind::Unsupported,
         "application/octet-stream",
         {"unsupported", "", "application/octet-stream", "blob.bin", 3, "", false}},
        {dir.path() + "/..",
         PreviewKind::Unsupported,
         "application/octet-stream",
         {"unsupported", "", "application/octet-stream", "unknown", parent_size, "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto built = build_preview(c.path, c.kind, c.mime_type);
        ASSERT_TRUE(built.ok()) << built.message();
        EXPECT_EQ(built.value(), c.expected);
    }
}

TEST_F(PreviewBuilder, ReportsFilesThatCannotBeReadInWords) {
    // The folder has metadata, so the failure comes only when its content is read. That is why its
    // messages begin differently from those for missing files.
    const std::string folder = dir.join("module.rs");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Metadata is read through the link, so a link to nothing is reported like a missing file.
    ASSERT_EQ(::symlink("nowhere.png", dir.join("broken.png").c_str()), 0);
    const std::string missing_error = "Cannot read file metadata: No such file or directory (os error 2)";

    const struct {
        std::string path;
        PreviewKind kind;
        std::string expected;
    } cases[] = {
        {dir.join("missing.txt"), PreviewKind::Text, missing_error},
        {dir.join("missing.md"), PreviewKind::Markdown, missing_error},
        {dir.join("missing.rs"), PreviewKind::Code, missing_error},
        {dir.join("missing.png"), PreviewKind::Image, missing_error},
        {dir.join("missing"), PreviewKind::Unsupported, missing_error},
        {dir.join("broken.png"), PreviewKind::Image, missing_error},
        {dir.join("module.rs/inner"), PreviewKind::Code, missing_error},
        {folder, PreviewKind::Code, "Cannot read file: Is a directory (os error 21)"},
        {folder, PreviewKind::Image, "Cannot read image: Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The MIME type is the same for all cases, so the choice between "Cannot read file" and
        // "Cannot read image" comes from the kind.
        auto built = build_preview(c.path, c.kind, "text/x-rust");
        ASSERT_FALSE(built.ok());
        EXPECT_EQ(built.message(), c.expected);
    }
}

// The helper is not even started: it would fill in the missing rows until its time ran out.
TEST_F(PreviewBuilder, CardsAPngTooSmallForThePictureItDeclaresAtOnce) {
    // The explicit length of 29 is needed because the literal holds zero bytes. It covers the
    // 8-byte signature, the chunk length 13, the name IHDR and its 13 bytes of data, which start
    // with width and height, both 0x0000ffff or 65535.
    std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xff\xff\0\0\xff\xff\x08\x02\0\0\0", 29);
    // The file ends up 69 bytes long, for a declared picture of more than four billion pixels.
    png += std::string(40, '\0');
    auto built = build_preview(dir.write("huge.png", png), PreviewKind::Image, "image/png");
    ASSERT_TRUE(built.ok()) << built.message();
    EXPECT_EQ(built->file_type, "unsupported");
    EXPECT_EQ(built->content,
              "Error: Cannot decode image: the file is too small for the 65535 x 65535 picture it declares");
}

TEST_F(PreviewBuilder, FailsOnUnreadableFilesButStillDescribesUnsupportedOnes) {
    const std::string secret = dir.write("secret.png", "not for you", 0000);
    const auto outcome = test::run_unprivileged([&] {
        std::string report;
        // The first three kinds need the content and fail on it. The unsupported kind needs
        // metadata only, so its record still has the size of 11 bytes.
        for (PreviewKind kind : {PreviewKind::Image, PreviewKind::Text, PreviewKind::Code, PreviewKind::Unsupported}) {
            auto built = build_preview(secret, kind, "image/png");
            report += built.ok() ? to_json(built.value()) : built.message();
            report += '\n';
        }
        return report;
    });
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    EXPECT_EQ(outcome.value(),
              "Cannot read image: Permission denied (os error 13)\n"
              "Cannot read file: Permission denied (os error 13)\n"
              "Cannot read file: Permission denied (os error 13)\n"
              R"({"file_type":"unsupported","content":"","mime_type":"image/png","file_name":"secret.png",)"
              R"("file_size":11,"language":"","truncated":false})"
              "\n");
}

// An ordinary open for reading would wait until a writer appears, and the test would hang there.
// Without a writer the FIFO has to count as an empty file, for text and images alike.
TEST_F(PreviewBuilder, NeverWaitsForAFifoWithoutWriter) {
    for (const char* name : {"pipe.txt", "pipe.png"}) {
        SCOPED_TRACE(name);
        const std::string fifo = dir.join(name);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        for (PreviewKind kind : {PreviewKind::Text, PreviewKind::Image}) {
            auto built = build_preview(fifo, kind, "text/plain");
            ASSERT_TRUE(built.ok()) << built.message();
            EXPECT_EQ(built->content, "");
            EXPECT_EQ(built->file_size, 0u);
        }
    }
}

TEST_F(PreviewBuilder, ReadsEndlessDevicesOnlyUpToTheLimits) {
    // The two kinds treat their limits differently: endless text is cut and marked truncated,
    // while an endless image is refused as a whole.
    auto text = build_preview("/dev/zero", PreviewKind::Text, "text/plain");
    ASSERT_TRUE(text.ok()) << text.message();
    EXPECT_EQ(text->content, std::string(limit, '\0'));
    EXPECT_TRUE(text->truncated);

    // The device reports no size, so only the read itself can stop at the bound.
    auto image = build_preview("/dev/zero", PreviewKind::Image, "image/png");
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.message(),
              "Cannot read image: the file is larger than the 67108864-byte (64 MiB) limit for images");
}

TEST_F(PreviewBuilder, RefusesImagesAboveTheBoundAndEncodesOnesAtIt) {
    const std::string over = make_sparse(dir, "huge.gif", image_limit_bytes + 1);
    auto refused = build_preview(over, PreviewKind::Image, "image/gif");
    ASSERT_FALSE(refused.ok());
    // Here the metadata gives the size, so the message can name it. For a device without a size
    // the wording is only that the file is larger than the limit.
    EXPECT_EQ(refused.message(),
              "Cannot read image: the file is 67108865 bytes, more than the 67108864-byte (64 MiB) limit for images");

    // Above the image bound a file is still described when nothing has to be read.
    auto described = build_preview(over, PreviewKind::Unsupported, "image/gif");
    ASSERT_TRUE(described.ok()) << described.message();
    EXPECT_EQ(described->file_size, image_limit_bytes + 1);

    const std::string at_bound = make_sparse(dir, "big.gif", image_limit_bytes);
    auto encoded = build_preview(at_bound, PreviewKind::Image, "image/gif");
    ASSERT_TRUE(encoded.ok()) << encoded.message();
    EXPECT_EQ(encoded->content.size(), base64_size(image_limit_bytes));
    EXPECT_EQ(encoded->content.substr(0, 8), "AAAAAAAA");
    // 67108864 leaves a remainder of 1 when divided by 3, so the last group encodes a single zero
    // byte and ends in two padding signs.
    EXPECT_EQ(encoded->content.substr(encoded->content.size() - 4), "AA==");
}

}  // namespace
}  // namespace brevora::core
