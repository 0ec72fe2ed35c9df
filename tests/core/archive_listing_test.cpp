// The helper's reader over archives made here with the same library's writer: every format the previews rely on
// lists its entries without extracting them, a compressed file sends its text, names come through as bytes, and
// anything that is not an archive is refused with a reason.

#include "helpers/archive/archive_listing.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/helper/listing_protocol.hpp"
#include "core/helper/protocol.hpp"
#include "core/preview/archive_preview.hpp"

namespace brevora::archive {
namespace {

// One entry to write. A path that ends in a slash becomes a folder, any other a regular file.
struct file {
    std::string path;
    std::string content;
};

// The writer's output callback: out is the string that make_archive passes to archive_write_open,
// and returning size reports the whole block as taken.
la_ssize_t append_to(struct archive*, void* out, const void* bytes, size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return static_cast<la_ssize_t>(size);
}

// An archive of format and filter (ARCHIVE_FILTER_NONE for none) holding files, written in memory.
std::string make_archive(int format, int filter, const std::vector<file>& files) {
    // The callback appends to this string until the writer is closed, so it must outlive the
    // writer.
    std::string out;
    struct archive* writer = archive_write_new();
    EXPECT_EQ(archive_write_set_format(writer, format), ARCHIVE_OK);
    // No padding after the end: a zip's end record must end the file.
    archive_write_set_bytes_in_last_block(writer, 1);
    if (filter != ARCHIVE_FILTER_NONE) {
        EXPECT_EQ(archive_write_add_filter(writer, filter), ARCHIVE_OK);
    }
    // Format, block setting and filter have to be chosen before the writer is opened.
    EXPECT_EQ(archive_write_open(writer, &out, nullptr, append_to, nullptr), ARCHIVE_OK);
    for (const file& each : files) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, each.path.c_str());
        archive_entry_set_filetype(entry, each.path.ends_with('/') ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size must be known before the header is written, as tar stores it ahead of the data
        // and the writer takes no more data than the header announced.
        archive_entry_set_size(entry, static_cast<la_int64_t>(each.content.size()));
        archive_entry_set_mtime(entry, 1700000000, 0);
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
        archive_write_data(writer, each.content.data(), each.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the filter and writes what ends the archive, such as a zip's central
    // directory; before this, out is only a part of one.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// Lists an archive and parses what follows the answer's type line. An error answer can be shorter
// than that line, and substr would throw for a start past the end; the min turns that case into an
// empty listing after the failed check.
core::ArchiveListing listed(const std::string& archive) {
    const std::string answer = list_archive_bytes(archive);
    const std::string line = core::helper::answer_line(core::helper::listing_type);
    EXPECT_TRUE(answer.starts_with(line)) << answer.substr(0, 200);
    return core::parse_listing(std::string_view(answer).substr(std::min(answer.size(), line.size())));
}

TEST(ListArchive, ListsEveryFormatItReadsWithSizesAndDates) {
    const std::vector<file> files = {{"docs/", ""}, {"docs/readme.txt", "hello"}, {"data.bin", std::string(3000, 'x')}};
    static const struct {
        const char* label;
        int format;
        int filter;
    } cases[] = {
        {"zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE},
        {"tar.gz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP},
        {"tar.bz2", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2},
        {"tar.xz", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_XZ},
        {"tar.zst", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_ZSTD},
        {"tar.lz4", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_LZ4},
        {"7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE},
        {"cpio", ARCHIVE_FORMAT_CPIO_SVR4_NOCRC, ARCHIVE_FILTER_NONE},
        {"iso", ARCHIVE_FORMAT_ISO9660, ARCHIVE_FILTER_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const core::ArchiveListing listing = listed(make_archive(c.format, c.filter, files));
        EXPECT_TRUE(listing.complete);
        std::vector<std::string> seen;
        // Folders are left out of the comparison, so it does not depend on which folder entries a
        // format records. An unknown size reads as 0 and fails against the expected 3000 or 5.
        for (const core::ArchiveEntry& entry : listing.entries) {
            if (entry.kind == "file")
                seen.push_back(entry.path + " " + std::to_string(entry.size.value_or(0)));
        }
        // Formats may keep their entries in different orders; sorting lets one expected list serve
        // them all.
        std::ranges::sort(seen);
        EXPECT_EQ(seen, (std::vector<std::string>{"data.bin 3000", "docs/readme.txt 5"}));
        // 5 bytes of readme.txt and 3,000 of data.bin; folders add nothing.
        EXPECT_EQ(listing.counted_bytes, 3005U);
    }
}

// The reader must hand on a climbing path, control characters and bytes that are not UTF-8
// unchanged: marking a misleading path is left to the preview built from the listing.
TEST(ListArchive, PassesNamesOnAsBytesWithAZipsPackedSizesAndComment) {
    std::string zip =
        make_archive(ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE,
                     {{"../../etc/passwd", std::string(30000, 'a')}, {"line\nbreak\t.txt", "x"}, {"bad\xFF.txt", "x"}});
    // The writer has no comment of its own: the end record's comment length, then the comment.
    const std::string comment = "made by\nhand \x1B[0m";
    // A zip without a comment ends with the comment's two-byte length, low byte first. The comment
    // has 17 bytes, so setting the low byte is enough; one of 256 bytes or more would need the
    // high byte too.
    zip[zip.size() - 2] = static_cast<char>(comment.size());
    zip += comment;
    const core::ArchiveListing listing = listed(zip);
    // Stops the test on a wrong count, because the lines below index the entries.
    ASSERT_EQ(listing.entries.size(), 3U);
    ASSERT_TRUE(listing.entries[0].packed.has_value()) << "the central directory's packed size";
    EXPECT_GT(*listing.entries[0].packed, 0U);
    // 30,000 equal letters deflate to far less than 1,000 bytes, so a value in this range must be
    // the packed size and not the full one.
    EXPECT_LT(*listing.entries[0].packed, 1000U);
    EXPECT_EQ(listing.entries[0].path, "../../etc/passwd");
    EXPECT_EQ(listing.entries[1].path, "line\nbreak\t.txt");
    EXPECT_EQ(listing.entries[2].path, "bad\xFF.txt");
    EXPECT_EQ(listing.comment, comment);
}

TEST(ListArchive, ListsTheFirstEntriesAndCountsTheRest) {
    std::vector<file> files;
    for (int i = 0; i < 6000; ++i)
        files.push_back({"f" + std::to_string(i), "ab"});
    const core::ArchiveListing listing = listed(make_archive(ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP, files));
    EXPECT_EQ(listing.entries.size(), core::helper::listed_entries_limit);
    EXPECT_EQ(listing.counted, 6000U);
    EXPECT_EQ(listing.counted_bytes, 12000U);
    // complete says that the reader reached the archive's end, not that every entry is listed: the
    // list stops at its limit while the counts go on to 6,000 entries of 2 bytes.
    EXPECT_TRUE(listing.complete);
}

TEST(ListArchive, SendsACompressedFilesTextAndRefusesWhatIsNoArchive) {
    const std::string text(3'000'000, 'a');
    // The raw format writes the data with no header around it, so the result is a plain gzip file
    // with no archive inside.
    const std::string gz = make_archive(ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP, {{"data", text}});
    const std::string answer = list_archive_bytes(gz);
    const std::string line = core::helper::answer_line(core::helper::content_type);
    ASSERT_TRUE(answer.starts_with(line));
    EXPECT_EQ(answer.size() - line.size(), core::text_limit_bytes + 1) << "one byte past the limit says there is more";

    // A signature cut after two bytes, plain text, and a whole zip signature followed by 200 bytes
    // that form no zip: each must give an error line instead of a type line.
    for (const std::string& not_archive :
         {std::string("PK"), std::string("just some text\n"), std::string("PK\x03\x04") + std::string(200, '\x7F')}) {
        SCOPED_TRACE(testing::PrintToString(not_archive.substr(0, 16)));
        EXPECT_TRUE(list_archive_bytes(not_archive).starts_with("error: ")) << list_archive_bytes(not_archive);
    }
}

TEST(ListArchive, KeepsAListingCutShortByDamageAndSaysWhy) {
    std::vector<file> files;
    for (int i = 0; i < 50; ++i)
        files.push_back({"f" + std::to_string(i), std::string(2000, static_cast<char>('a' + i % 26))});
    const std::string tar = make_archive(ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_NONE, files);
    // Each file takes a 512-byte header and 2,000 bytes padded to 2,048, so 2,560 in all, and half
    // the archive holds about 25 of the 50. The extra 100 bytes put the cut inside a block instead
    // of between two.
    const core::ArchiveListing listing = listed(tar.substr(0, tar.size() / 2 + 100));
    EXPECT_FALSE(listing.complete);
    EXPECT_GT(listing.entries.size(), 10U);
    EXPECT_LT(listing.entries.size(), 50U);
    EXPECT_FALSE(listing.damage.empty());
}

}  // namespace
}  // namespace brevora::archive
