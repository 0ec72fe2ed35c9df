/*
 * Checks that one opened file can serve its metadata, a growing prefix and block reads without
 * going back to the path. Each test opens a path once and then works on the resulting OpenedFile,
 * so bytes already taken by prefix have to be handed out again by later calls instead of being
 * lost. The failure test shows that an unopened file still answers, with the system's error. The
 * last test carries one file through classify_file and then build_preview, in that order.
 */
#include "core/opened_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/preview/classification.hpp"
#include "core/preview/preview_builder.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

using brevora::test::TempDir;

// The letters repeat with period 26, so a lost, doubled or shifted byte changes the result unless
// the shift is a multiple of 26.
std::string numbered_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// rename puts another file under the same path, while an open descriptor stays with the original
// one. A second lookup of the path would report the longer replacement instead of the 13 bytes of
// the original.
TEST(OpenedFile, ReadsTheFileItOpenedEvenAfterThePathNamesAnother) {
    const TempDir dir;
    const std::string path = dir.write("notes.txt", "the original\n");
    OpenedFile file = OpenedFile::open(path);
    ASSERT_TRUE(file.is_open());
    const std::string other = dir.write("other.txt", "a replacement that is longer\n");
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);

    ASSERT_TRUE(file.metadata().ok());
    EXPECT_EQ(file.metadata()->st_size, 13);
    const auto bytes = file.prefix(100);
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    EXPECT_EQ(bytes.value(), "the original\n");
}

TEST(OpenedFile, HandsOnHeldBytesFirstAndThenReadsOnInWholeBlocks) {
    const TempDir dir;
    const std::string content = numbered_bytes(100);
    const std::string path = dir.write("data", content);
    // The cases place the end of the held bytes within, on and beyond block edges. With 10 held
    // and blocks of 7, the second block joins 3 held bytes to 4 fresh ones. With 30 held and a
    // maximum of 20, the held bytes alone exceed the limit and must be cut to parts of 8, 8 and 4.
    const struct {
        std::size_t held;  // bytes read by prefix before the blocks
        std::size_t block;
        std::uint64_t max_bytes;
    } cases[] = {
        {0, 7, 1000}, {10, 7, 1000}, {10, 5, 1000}, {99, 3, 1000}, {100, 64, 1000},
        {30, 8, 50},  {30, 8, 20},   {0, 100, 100}, {5, 1, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << ", block " << c.block << ", max " << c.max_bytes);
        // prefix leaves bytes held in the object, so each case needs a newly opened file.
        OpenedFile file = OpenedFile::open(path);
        ASSERT_TRUE(file.prefix(c.held).ok());
        std::vector<char> block(c.block);
        std::vector<std::string> parts;
        const auto read =
            file.read_in_blocks(c.max_bytes, block, [&parts](std::string_view part) { parts.emplace_back(part); });
        ASSERT_TRUE(read.ok()) << read.message();
        const std::size_t expected = std::min<std::size_t>(content.size(), c.max_bytes);
        EXPECT_EQ(read.value(), expected);
        std::string joined;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Only the last part may be shorter than the block; a short part earlier would mean
            // that held and fresh bytes were not merged.
            if (i + 1 < parts.size()) {
                EXPECT_EQ(parts[i].size(), c.block) << "part " << i;
            }
            joined += parts[i];
        }
        EXPECT_EQ(joined, content.substr(0, expected));
    }
}

TEST(OpenedFile, GrowsItsPrefixWithoutReadingBytesTwice) {
    const TempDir dir;
    const std::string content = numbered_bytes(200'000);
    OpenedFile file = OpenedFile::open(dir.write("large", content));
    // The last request goes past the end of the file. It must give the 200,000 bytes there are,
    // without an error, just as substr clamps its count.
    for (const std::size_t n : {0UL, 10UL, 8192UL, 65'536UL, 150'000UL, 200'000UL, 300'000UL}) {
        SCOPED_TRACE(n);
        const auto bytes = file.prefix(n);
        ASSERT_TRUE(bytes.ok()) << bytes.message();
        EXPECT_TRUE(bytes.value() == content.substr(0, n));
    }
    // By now the whole file has been read through prefix, so the taken text has to include the
    // bytes already held.
    const auto taken = file.take_prefix(1'000'000);
    ASSERT_TRUE(taken.ok());
    EXPECT_TRUE(taken.value() == content);
}

TEST(OpenedFile, DescribesWhatItCannotOpenAndFailsEveryRead) {
    const TempDir dir;
    const std::string secret = dir.write("secret", "twelve bytes", 0000);
    // Mode 0000 does not stop root, hence the unprivileged run. The results come back joined in
    // one string and are checked outside it.
    const auto seen = test::run_unprivileged([&] {
        OpenedFile file = OpenedFile::open(secret);
        std::array<char, 4> block{};
        const auto blocks = file.read_in_blocks(100, block, [](std::string_view) {});
        const auto head = file.prefix(1);
        return std::to_string(file.is_open()) + " " + std::to_string(file.metadata()->st_size) + "|" + head.message() +
               "|" + blocks.message();
    });
    ASSERT_TRUE(seen.ok()) << seen.message();
    // The size is known although the open failed, because reading metadata needs no read
    // permission on the file itself.
    EXPECT_EQ(seen.value(), "0 12|Permission denied (os error 13)|Permission denied (os error 13)");

    OpenedFile missing = OpenedFile::open(dir.join("missing"));
    EXPECT_FALSE(missing.is_open());
    ASSERT_FALSE(missing.metadata().ok());
    EXPECT_EQ(missing.metadata().message(), "No such file or directory (os error 2)");
}

// A FIFO can be read only once: the builder must get the bytes that classification read, not a second read of
// the path.
TEST(OpenedFile, ClassificationAndTheBuilderShareOneReadOfAFifo) {
    const TempDir dir;
    const std::string fifo = dir.join("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    OpenedFile file = OpenedFile::open(fifo);
    ASSERT_TRUE(file.is_open());
    // The reader must be open first: opening a FIFO for writing with O_NONBLOCK fails with ENXIO
    // when nobody has it open for reading.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "piped text\n", 11), 11);
    ::close(writer);

    const PathName name = path_name(fifo);
    const FileClassification classification = classify_file(file, name);
    EXPECT_EQ(classification.kind, PreviewKind::Text);
    const auto built = build_preview(file, name, classification.kind, classification.mime_type);
    ASSERT_TRUE(built.ok()) << built.message();
    EXPECT_EQ(built->content, "piped text\n");
}

}  // namespace
}  // namespace brevora::core
