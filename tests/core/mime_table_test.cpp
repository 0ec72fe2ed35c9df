#include "core/preview/mime_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace brevora::core {
namespace {

TEST(MimeTable, GivesTheRowsThatClassificationReliesOn) {
    static const struct {
        std::string_view extension;
        std::string_view expected;
    } cases[] = {
        {"md", "text/markdown"},
        {"markdown", "text/markdown"},
        {"mkd", "text/x-markdown"},
        {"rs", "text/x-rust"},
        {"js", "text/javascript"},
        {"jsx", "text/javascript"},
        {"py", "text/plain"},
        {"c", "text/plain"},
        {"h", "text/plain"},
        {"cpp", "text/plain"},
        {"hpp", "text/plain"},
        {"cs", "text/plain"},
        {"ini", "text/plain"},
        {"cfg", "text/plain"},
        {"conf", "text/plain"},
        {"cc", "text/plain"},
        {"cxx", "text/plain"},
        {"json", "application/json"},
        {"sh", "application/x-sh"},
        {"ts", "video/vnd.dlna.mpeg-tts"},
        {"java", "application/octet-stream"},
        {"psd", "application/octet-stream"},
        {"dart", "application/vnd.dart"},
        {"txt", "text/plain"},
        {"log", "text/plain"},
        {"csv", "text/csv"},
        {"png", "image/png"},
        {"pnz", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"jfif", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"bmp", "image/bmp"},
        {"dib", "image/bmp"},
        {"ico", "image/x-icon"},
        {"svg", "image/svg+xml"},
        {"svgz", "image/svg+xml"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"avif", "image/avif"},
        {"heic", "image/heic"},
        {"heif", "image/heif"},
        {"jxl", "image/jxl"},
        {"apng", "image/apng"},
        // Rows of the base table: the first of several types wins, and types come out in lower case.
        {"csh", "application/x-csh"},
        {"art", "image/x-jg"},
        {"sdf", "application/vnd.kinar"},
        {"eln", "application/vnd.eln+zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(mime_type_for_extension(c.extension), c.expected);
    }
}

TEST(MimeTable, GivesAnImageTypeForEveryImageExtension) {
    static const std::string_view extensions[] = {
        "3ds",  "apng", "art",  "arw",  "avif",  "avifs", "bmp",   "btif", "cgm",  "cmx",  "cod",  "cr2",  "cr3",
        "crw",  "dib",  "djv",  "djvu", "dng",   "fbs",   "fh",    "fh4",  "fh5",  "fh7",  "fhc",  "fpx",  "fst",
        "g3",   "gif",  "hdr",  "heic", "heics", "heif",  "heifs", "ico",  "ief",  "jfif", "jng",  "jp2",  "jpe",
        "jpeg", "jpf",  "jpg",  "jpg2", "jpm",   "jpx",   "jxl",   "k25",  "kdc",  "ktx",  "mac",  "mdi",  "mmr",
        "mrw",  "nef",  "npx",  "nrw",  "orf",   "pbm",   "pct",   "pef",  "pgm",  "pic",  "pict", "png",  "pnm",
        "pnt",  "pntg", "pnz",  "ppm",  "qti",   "qtif",  "raf",   "ras",  "raw",  "rf",   "rgb",  "rlc",  "rw2",
        "rwl",  "sgi",  "sid",  "sr2",  "svg",   "svgz",  "tga",   "tif",  "tiff", "uvg",  "uvi",  "uvvg", "uvvi",
        "wbmp", "wdp",  "webp", "x3f",  "xbm",   "xif",   "xpm",   "xwd",
    };
    static_assert(std::size(extensions) == 99);
    for (const std::string_view extension : extensions) {
        SCOPED_TRACE(extension);
        const std::optional<std::string_view> type = mime_type_for_extension(extension);
        ASSERT_TRUE(type.has_value());
        EXPECT_TRUE(type->starts_with("image/")) << *type;
    }
}

TEST(MimeTable, LeavesOutCodeExtensionsThatMustBeSniffed) {
    static const std::string_view extensions[] = {
        "go",     "kt",          "tsx",
        "swift",  "mdx",         "",
        "gz.tar", "no-such-ext", "a-much-longer-extension-than-any-row-in-the-table"};
    for (const std::string_view extension : extensions) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(mime_type_for_extension(extension), std::nullopt);
    }
}

TEST(MimeTable, MatchesWithoutRegardToCase) {
    static const struct {
        std::string_view extension;
        std::optional<std::string_view> expected;
    } cases[] = {
        {"PNG", "image/png"},
        {"Md", "text/markdown"},
        {"JAVA", "application/octet-stream"},
        {"TS", "video/vnd.dlna.mpeg-tts"},
        {"\xE2\x84\xAAtx", "image/ktx"},  // Kelvin sign + "tx" lowers to "ktx"
        {"P\xC3\x91G", std::nullopt},     // "pñg" is not "png"
        {"p\xFFg", std::nullopt},         // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.extension)));
        EXPECT_EQ(mime_type_for_extension(c.extension), c.expected);
    }
}

}  // namespace
}  // namespace brevora::core
