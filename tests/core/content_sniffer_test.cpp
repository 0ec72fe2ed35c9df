/*
 * Checks which MIME type sniff_mime_type gives for the opening bytes of a file. Binary heads are
 * assembled by fixture(), directly or through the ZIP and media helpers, while text samples are
 * written out in full. The tests pass tables of labelled cases to expect_sniffs, where an empty
 * optional means that nothing was recognised. Besides plain hits, the tables cover formats that
 * share a first signature, near misses that must stay unrecognised, and the limit on how far into
 * the data the sniffer looks.
 */
#include "core/preview/content_sniffer.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brevora::core {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// A zero-filled buffer of at least 64 bytes with each text placed at its offset.
std::string fixture(std::initializer_list<std::pair<std::size_t, std::string_view>> parts) {
    std::string bytes(64, '\0');
    for (const auto& [offset, text] : parts) {
        // The buffer must grow first, because replace() throws when the offset lies past the end.
        // A part of 4 bytes at 257, for example, takes it from 64 to 261 bytes.
        if (bytes.size() < offset + text.size())
            bytes.resize(offset + text.size(), '\0');
        // Replaces as many bytes as it writes, so nothing behind the part shifts. Where parts
        // overlap, the later one wins.
        bytes.replace(offset, text.size(), text);
    }
    return bytes;
}

// Follows the layout of a ZIP local header: 30 fixed bytes, then the entry name, 8 characters
// here, then the stored content at 38. The other header fields stay zero. A long type extends the
// buffer: the OpenDocument text type has 39 characters and ends at byte 77.
std::string zip_with_mimetype(std::string_view type) {
    return fixture({{0, "PK\x03\x04"sv}, {30, "mimetype"sv}, {38, type}});
}

// Imitates the first box of an ISO media file, with the box type at 4 and the major brand at 8.
// The size in the first four bytes stays zero. Brands are four characters, so short ones need
// their trailing spaces, as in "qt  ".
std::string media(std::string_view brand) {
    return fixture({{4, "ftyp"sv}, {8, brand}});
}

// The head owns its bytes and may contain NULs. The expected type is just a view, so it has to
// point at something that outlives the case, such as a string literal.
struct sniff_case {
    std::string label;
    std::string head;
    std::optional<std::string_view> expected;
};

// A mismatch does not end the loop, so one run reports every failing label of a table.
void expect_sniffs(std::initializer_list<sniff_case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sniff_mime_type(c.head), c.expected);
    }
}

// Several rows differ only after a common start. Canon raw and little-endian TIFF both open with
// "II*", and the "CR" at offset 8 makes the difference; JPEG XR parts from them at the third byte.
// JPEG 2000 and the JPEG XL container share the shape of their first box and differ in its name.
// The sv suffix matters throughout, since it keeps the NULs inside a signature that a plain C
// string would end at.
TEST(ContentSniffer, RecognisesEachImageFormat) {
    expect_sniffs({
        {"jpeg", fixture({{0, "\xFF\xD8\xFF\xE0"sv}}), "image/jpeg"},
        {"jpeg 2000", fixture({{0, "\0\0\0\x0CjP  \r\n\x87\n"sv}}), "image/jp2"},
        {"png", fixture({{0, "\x89PNG\r\n\x1A\n"sv}}), "image/png"},
        {"gif 87", fixture({{0, "GIF87a"sv}}), "image/gif"},
        {"gif 89", fixture({{0, "GIF89a"sv}}), "image/gif"},
        {"webp", fixture({{0, "RIFF"sv}, {8, "WEBPVP8 "sv}}), "image/webp"},
        {"canon raw", fixture({{0, "II*\0\x10\0\0\0"sv}, {8, "CR\x02\0"sv}}), "image/x-canon-cr2"},
        {"tiff little-endian", fixture({{0, "II*\0\x08\0\0\0"sv}}), "image/tiff"},
        {"tiff big-endian", fixture({{0, "MM\0*\0\0\0\x08"sv}}), "image/tiff"},
        {"bmp", fixture({{0, "BM\x46\0\0\0"sv}, {10, "\x36"sv}}), "image/bmp"},
        {"jpeg xr", fixture({{0, "II\xBC\x01"sv}}), "image/vnd.ms-photo"},
        {"photoshop", fixture({{0, "8BPS\0\x01"sv}}), "image/vnd.adobe.photoshop"},
        {"icon", fixture({{0, "\0\0\x01\0\x01\0\x10\x10"sv}}), "image/vnd.microsoft.icon"},
        {"heic", media("heic"), "image/heif"},
        {"heif", media("mif1"), "image/heif"},
        {"avif", media("avif"), "image/avif"},
        {"jpeg xl codestream", fixture({{0, "\xFF\x0A"sv}}), "image/jxl"},
        {"jpeg xl container", fixture({{0, "\0\0\0\x0CJXL \r\n\x87\n"sv}}), "image/jxl"},
        {"openraster", zip_with_mimetype("image/openraster"), "image/openraster"},
        {"djvu", fixture({{0, "AT&TFORM\0\0\x10\0DJVU"sv}}), "image/vnd.djvu"},
    });
}

// Containers are told apart by what lies deeper in. The docx row needs "[Content_Types].xml" as
// its first entry name and "word/" further on, here at 930; a ZIP that merely starts with
// word/document.xml stays a plain ZIP. Ogg becomes video through the Theora header at 28, and WebM
// and Matroska share a signature and differ in the document type at 24.
TEST(ContentSniffer, RecognisesOtherBinaryFormatsOutsideImageAndText) {
    // Some literals are split because a hex escape takes in every hex digit that follows:
    // "\x7FELF" would read the E as part of the escape, and "\x01fcp" the f and c. Joining them
    // would change the bytes.
    expect_sniffs({
        {"elf",
         fixture({{0,
                   "\x7F"
                   "ELF\x02\x01\x01"sv}}),
         "application/x-executable"},
        {"pe", fixture({{0, "MZ\x90\0"sv}}), "application/vnd.microsoft.portable-executable"},
        {"mach-o", fixture({{0, "\xCF\xFA\xED\xFE"sv}}), "application/x-mach-binary"},
        {"wasm", fixture({{0, "\0asm\x01\0\0\0"sv}}), "application/wasm"},
        {"pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"s, "application/pdf"},
        {"epub", zip_with_mimetype("application/epub+zip"), "application/epub+zip"},
        {"odt", zip_with_mimetype("application/vnd.oasis.opendocument.text"),
         "application/vnd.oasis.opendocument.text"},
        {"docx", fixture({{0, "PK\x03\x04"sv}, {30, "[Content_Types].xml"sv}, {900, "PK\x03\x04"sv}, {930, "word/"sv}}),
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", fixture({{0, "PK\x03\x04"sv}, {30, "[Content_Types].xml"sv}, {2000, "xl/workbook.xml"sv}}),
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ole2", fixture({{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}}), "application/x-ole-storage"},
        {"zip", fixture({{0, "PK\x03\x04\x14\0"sv}, {30, "word/document.xml"sv}}), "application/zip"},
        {"empty zip", fixture({{0, "PK\x05\x06"sv}}), "application/zip"},
        {"gzip", fixture({{0, "\x1F\x8B\x08\0"sv}}), "application/gzip"},
        {"bzip2", fixture({{0, "BZh91AY&SY"sv}}), "application/x-bzip2"},
        {"xz",
         fixture({{0,
                   "\xFD"
                   "7zXZ\0\0"sv}}),
         "application/x-xz"},
        {"zstd", fixture({{0, "\x28\xB5\x2F\xFD"sv}}), "application/zstd"},
        {"7z", fixture({{0, "7z\xBC\xAF\x27\x1C"sv}}), "application/x-7z-compressed"},
        {"rar 4", fixture({{0, "Rar!\x1A\x07\x00"sv}}), "application/vnd.rar"},
        {"rar 5", fixture({{0, "Rar!\x1A\x07\x01\x00"sv}}), "application/vnd.rar"},
        {"tar",
         fixture({{0, "file.txt"sv},
                  {257,
                   "ustar\x00"
                   "00"sv}}),
         "application/x-tar"},
        {"woff", fixture({{0, "wOFF"sv}}), "font/woff"},
        {"woff2", fixture({{0, "wOF2"sv}}), "font/woff2"},
        {"truetype", fixture({{0, "\0\x01\0\0\0\x0F"sv}}), "font/ttf"},
        {"opentype", fixture({{0, "OTTO\0\x0C"sv}}), "font/otf"},
        {"id3", fixture({{0, "ID3\x04\0"sv}}), "audio/mpeg"},
        {"mpeg frame", fixture({{0, "\xFF\xFB\x90\x64"sv}}), "audio/mpeg"},
        {"ogg", fixture({{0, "OggS\0\x02"sv}}), "audio/ogg"},
        {"ogg theora", fixture({{0, "OggS\0\x02"sv}, {28, "\x80theora\x03"sv}}), "video/ogg"},
        {"pcf",
         fixture({{0,
                   "\x01"
                   "fcp\x0A\0"sv}}),
         "application/x-font-pcf"},
        {"bdf", "STARTFONT 2.1\nFONT -x-\n"s, "application/x-font-bdf"},
        {"type 1", "%!PS-AdobeFont-1.0: Example 001.001\n"s, "application/x-font-type1"},
        {"binary type 1", fixture({{0, "\x80\x01\x10\0\0\0%!FontType1"sv}}), "application/x-font-type1"},
        {"flac", fixture({{0, "fLaC\0\0\0\x22"sv}}), "audio/flac"},
        {"wav", fixture({{0, "RIFF"sv}, {8, "WAVEfmt "sv}}), "audio/wav"},
        {"avi", fixture({{0, "RIFF"sv}, {8, "AVI LIST"sv}}), "video/x-msvideo"},
        {"mp4", media("isom"), "video/mp4"},
        {"m4a", media("M4A "), "audio/mp4"},
        {"quicktime", media("qt  "), "video/quicktime"},
        {"webm",
         fixture({{0, "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"sv},
                  {24,
                   "\x42\x82\x84"
                   "webm"sv}}),
         "video/webm"},
        {"matroska",
         fixture({{0, "\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01"sv},
                  {24,
                   "\x42\x82\x88"
                   "matroska"sv}}),
         "video/x-matroska"},
    });
}

// Here "application/octet-stream" is a positive result, distinct from nothing recognised. It takes
// both a known version at offset 8 and "LP" at 34. The version is little-endian, so the bytes 01
// 00 02 00 mean 0x00020001, the 2.1 row. The last two rows each break one of the conditions.
TEST(ContentSniffer, ReportsAnEmbeddedOpenTypeFontAsPlainBytes) {
    expect_sniffs({
        {"version 1.0", fixture({{0, "\x40\x10\0\0"sv}, {8, "\0\0\x01\0"sv}, {34, "LP"sv}}),
         "application/octet-stream"},
        {"version 2.1", fixture({{8, "\x01\0\x02\0"sv}, {34, "LP"sv}}), "application/octet-stream"},
        {"version 2.2", fixture({{8, "\x02\0\x02\0"sv}, {34, "LP"sv}}), "application/octet-stream"},
        {"other version", fixture({{8, "\x03\0\x02\0"sv}, {34, "LP"sv}}), std::nullopt},
        {"no magic", fixture({{8, "\0\0\x01\0"sv}, {34, "PL"sv}}), std::nullopt},
    });
}

// HTML tags match in any case and after a byte order mark or white space, whereas the XML
// declaration is case-sensitive and a shebang must be the very first bytes. A tag name needs a
// character that ends it, so "<html" at the end of the data is not enough. A shell name may end
// with the data, but it has to be the whole last part of a path, or the argument of env: "shx" and
// a bare "sh" both fail.
TEST(ContentSniffer, RecognisesMarkupAndShellScriptsByTheirOpeningText) {
    expect_sniffs({
        {"doctype", "<!DOCTYPE html>\n<html></html>"s, "text/html"},
        {"lower-case doctype", "<!doctype html><title>x</title>"s, "text/html"},
        {"html tag after space and bom", "\xEF\xBB\xBF\n  \t<HTML lang=\"en\">"s, "text/html"},
        {"head tag", "<head>\n"s, "text/html"},
        {"xml declaration", "<?xml version=\"1.0\"?><svg/>"s, "text/xml"},
        {"sh", "#!/bin/sh\necho hi\n"s, "text/x-shellscript"},
        {"bash", "#!/bin/bash\n"s, "text/x-shellscript"},
        {"env bash", "#!/usr/bin/env bash\nset -e\n"s, "text/x-shellscript"},
        {"spaced shebang", "#! /bin/sh -e\r\n"s, "text/x-shellscript"},
        {"shebang without newline", "#!/usr/bin/zsh"s, "text/x-shellscript"},
        {"python script", "#!/usr/bin/env python3\n"s, std::nullopt},
        {"shell name as a prefix", "#!/bin/shx\n"s, std::nullopt},
        {"relative interpreter", "#!sh\n"s, std::nullopt},
        {"tag name as a prefix", "<htmlx>"s, std::nullopt},
        {"tag at the very end", "<html"s, std::nullopt},
        {"xml in the wrong case", "<?XML version=\"1.0\"?>"s, std::nullopt},
        {"shebang after a space", " #!/bin/sh\n"s, std::nullopt},
    });
}

// Short signatures made of letters also begin ordinary prose, so "BM", "BZh" and "OTTO" alone must
// not decide the type; the matching binary rows elsewhere carry further header bytes.
TEST(ContentSniffer, LeavesPlainTextAndNearMissesUnrecognised) {
    // The truncated rows stop inside a signature: two of the three JPEG bytes, six of the eight
    // PNG bytes, and a tar magic whose buffer ends at 261, right before the "r". Comparisons
    // therefore have to respect the length of the data, down to the empty string.
    expect_sniffs({
        {"empty", ""s, std::nullopt},
        {"prose", "Hello, world.\nThis is a README.\n"s, std::nullopt},
        {"markdown", "# Title\n\nSome *text*.\n"s, std::nullopt},
        {"text starting like a bitmap", "BMW owners' manual\n"s, std::nullopt},
        {"text starting like bzip2", "BZh that is not a block header\n"s, std::nullopt},
        {"text starting like a font", "OTTO and the others\n"s, std::nullopt},
        {"riff of another kind", fixture({{0, "RIFF"sv}, {8, "CDXA"sv}}), std::nullopt},
        {"short jpeg prefix", "\xFF\xD8"s, std::nullopt},
        {"png cut short", "\x89PNG\r\n"s, std::nullopt},
        {"tar magic cut off", fixture({{257, "usta"sv}}), std::nullopt},
    });
}

TEST(ContentSniffer, LooksOnlyAtTheFirst8192Bytes) {
    // The input is 20008 bytes long, so being larger than the window must not prevent a match at
    // its start.
    std::string png = "\x89PNG\r\n\x1A\n"s + std::string(20000, 'x');
    EXPECT_EQ(sniff_mime_type(png), "image/png");

    // Markup that starts only past the window is not seen, however much white space comes first.
    std::string late_markup = std::string(sniff_window - 3, ' ') + "<html>";
    // With a window of 8192 bytes the tag starts at 8189, so just "<ht" falls inside and there is
    // no complete name to match.
    EXPECT_EQ(sniff_mime_type(late_markup), std::nullopt);
    std::string early_markup = std::string(sniff_window - 6, ' ') + "<html>";
    // Three spaces fewer make the difference: the tag now fills bytes 8186 to 8191, and the ">"
    // that ends its name is the last byte in the window. This also shows that white space is
    // skipped right up to the limit.
    EXPECT_EQ(sniff_mime_type(early_markup), "text/html");
}

}  // namespace
}  // namespace brevora::core
