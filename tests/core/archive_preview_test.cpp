// The viewer's side of an archive's listing: the helper's lines read back whatever they hold or wherever they were
// cut, and the record's tree: folders first in name order, folders that only paths name, misleading paths marked.

#include "core/preview/archive_preview.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/helper/listing_protocol.hpp"

namespace brevora::core {
namespace {

// Builds one entry line as the helper sends it: fields parted by tabs, with "-" for a value that
// is not known. The path is escaped, since a tab or newline in it would otherwise end the field or
// the line.
std::string entry_line(const std::string& kind, const std::string& path, const std::string& size = "1") {
    return "entry\t" + kind + "\t" + size + "\t-\t1700000000\t-\t" + helper::escape_field(path) + "\n";
}

TEST(ParseListing, ReadsEveryLineBackAndTakesACutListingForTheLeastThereIs) {
    // Of the four entry lines, the one with an unknown kind is dropped whole, while the one with a
    // bad number loses just its size and stays. That leaves three entries.
    const std::string listing = "format\tZIP 2.0\ncomment\tline one\\x0Aline two\n" +
                                entry_line("file", "new\nline\tand\\slash") +
                                "entry\tfile\t-\t7\t-\te\tsecret\n"
                                "entry\tbogus\t1\t1\t1\t-\tskipped kind\n"
                                "entry\tfile\tnot-a-number\t1\t1\t-\tbad size\n"
                                "counted\t900\t12345\n";
    // The last line has no newline, so it counts as cut off and adds no entry. With no end line,
    // the listing is incomplete and the count comes from the "counted" line.
    const ArchiveListing cut = parse_listing(listing + "entry\tfile\t1\t1\t1\t-\tcut off here");
    EXPECT_EQ(cut.format, "ZIP 2.0");
    EXPECT_EQ(cut.comment, "line one\nline two");
    ASSERT_EQ(cut.entries.size(), 3U);
    EXPECT_EQ(cut.entries[0].path, "new\nline\tand\\slash");
    EXPECT_EQ(cut.entries[0].size, 1U);
    EXPECT_EQ(cut.entries[0].modified, 1700000000);
    EXPECT_TRUE(cut.entries[1].encrypted);
    EXPECT_EQ(cut.entries[1].packed, 7U);
    EXPECT_FALSE(cut.entries[1].size.has_value());
    EXPECT_FALSE(cut.entries[2].size.has_value());
    EXPECT_EQ(cut.counted, 900U);
    EXPECT_FALSE(cut.complete);

    // The end line's totals replace the earlier ones: 900 becomes 1,000,000.
    const ArchiveListing ended = parse_listing(listing + "end\t1000000\t99\tcomplete\n");
    EXPECT_EQ(ended.counted, 1000000U);
    EXPECT_EQ(ended.counted_bytes, 99U);
    EXPECT_TRUE(ended.complete);

    // An end line does not make a listing complete by itself; its last field decides, and
    // "partial" leaves complete false.
    const ArchiveListing partial = parse_listing(listing + "damaged\tTruncated input\nend\t3\t2\tpartial\n");
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(partial.damage, "Truncated input");
}

// Turns each row of the content's JSON into one string, such as "1 file shadow !absolute path":
// depth, kind, name and, where there is one, the warning.
std::vector<std::string> shown_rows(const ArchiveListing& listing) {
    const nlohmann::json content = nlohmann::json::parse(archive_content_json(listing, 100));
    std::vector<std::string> rows;
    for (const auto& row : content["rows"]) {
        rows.push_back(std::to_string(row["depth"].get<int>()) + " " + row["kind"].get<std::string>() + " " +
                       row["name"].get<std::string>() +
                       (row["warning"].get<std::string>().empty() ? "" : " !" + row["warning"].get<std::string>()));
    }
    return rows;
}

TEST(ArchiveContent, ShowsATreeInNameOrderWithFoldersFirstAndMarksPathsThatLeaveIt) {
    ArchiveListing listing;
    // Docs is the only folder with an entry of its own; src, src/lib, etc and the two ".." exist
    // only because files' paths name them.
    for (const auto& [kind, path] : std::vector<std::pair<std::string, std::string>>{
             {"file", "src/zeta.c"},
             {"folder", "Docs/"},
             {"file", "readme"},
             {"file", "src/Alpha.c"},
             {"file", "src/lib/util.c"},
             {"file", "../../etc/passwd"},
             {"file", "/etc/shadow"},
             {"file", "./././dot.txt"},
             {"file", "rtl\u202Egpj.exe"},
         }) {
        listing.entries.push_back({path, kind, 1, std::nullopt, 0, false});
    }
    // Each ".." stays a folder of its own, so the etc that is reached by climbing, at depth 2, is
    // kept apart from the etc of "/etc/shadow" at depth 0. The "." parts vanish, which puts
    // dot.txt at the top. The right-to-left mark is written out as text, since shown as it is it
    // would reverse the letters after it.
    EXPECT_EQ(shown_rows(listing), (std::vector<std::string>{
                                       "0 folder .. !path climbs out of the archive",
                                       "1 folder .. !path climbs out of the archive",
                                       "2 folder etc",
                                       "3 file passwd !path climbs out of the archive",
                                       "0 folder Docs",
                                       "0 folder etc",
                                       "1 file shadow !absolute path",
                                       "0 folder src",
                                       "1 folder lib",
                                       "2 file util.c",
                                       "1 file Alpha.c",
                                       "1 file zeta.c",
                                       "0 file dot.txt",
                                       "0 file readme",
                                       "0 file rtl\\u{202E}gpj.exe",
                                   }));
}

TEST(ArchiveContent, KeepsTheTreeOfThousandsOfDeepPathsWithinItsDepth) {
    // 5,000 paths of 2,000 levels each would be ten million folders, each row carrying its path.
    ArchiveListing listing;
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "d/";
    for (int i = 0; i < 5000; ++i)
        listing.entries.push_back({deep + std::to_string(i), "file", 1, std::nullopt, 0, false});
    const nlohmann::json rows = nlohmann::json::parse(archive_content_json(listing, 100))["rows"];
    // All paths begin with the same folders, so the tree is one chain of 63 folder rows at depths
    // 0 to 62, followed by the 5,000 files at depth 63.
    ASSERT_EQ(rows.size(), 63U + 5000U);
    const nlohmann::json& leaf = rows[63];
    EXPECT_EQ(leaf["depth"], 63);
    // What lies below the deepest folder stays in the file's name: 4,000 characters of folders
    // less 63 times 2 leaves 3,874, and the first file in name order adds one digit, 3,875 in all.
    EXPECT_EQ(leaf["name"].get<std::string>().size(), deep.size() - 63 * 2 + 1);
}

}  // namespace
}  // namespace brevora::core
