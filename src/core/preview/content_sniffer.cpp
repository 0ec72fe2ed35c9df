#include "core/preview/content_sniffer.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/text/text_case.hpp"

namespace brevora::core {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t pdf_header_window = 1024;

// Bytes expected at an offset; with a span, anywhere from offset to offset + span.
struct probe {
    std::size_t offset = 0;
    std::string_view bytes;
    std::size_t span = 0;
};

// A file has the signature's type when every probe matches.
struct signature {
    static constexpr std::size_t max_probes = 3;

    constexpr signature(std::string_view type, std::initializer_list<probe> list) : mime(type) {
        std::ranges::copy(list, probes.begin());
        count = list.size();
    }

    std::string_view mime;
    std::array<probe, max_probes> probes{};
    std::size_t count = 0;
};

// An ISO base media file ("....ftyp") with the given major brand.
constexpr signature media_brand(std::string_view type, std::string_view brand) {
    return {type, {{4, "ftyp"sv}, {8, brand}}};
}

// A zip archive whose first entry is the uncompressed "mimetype" file that OpenDocument-style formats begin with.
constexpr signature zip_mimetype(std::string_view type, std::string_view stored) {
    return {type, {{0, "PK\x03\x04"sv}, {30, "mimetype"sv}, {38, stored}}};
}

// An Office Open XML package: a zip archive that begins with its list of content types and holds, among its first
// entries, the folder that names its kind.
constexpr signature ooxml_package(std::string_view type, std::string_view folder) {
    return {type, {{0, "PK\x03\x04"sv}, {30, "[Content_Types].xml"sv}, {30, folder, 8192}}};
}

// Tested in order; the first signature whose probes all match decides. Images come first and in this order;
// more specific forms come before the general one they build on (a Canon raw file is a TIFF, an OpenRaster
// image and an EPUB book are zip archives, HEIF and AVIF images are ISO media files).
constexpr std::array binary_signatures = {
    signature{"image/jpeg", {{0, "\xFF\xD8\xFF"sv}}},
    signature{"image/jp2", {{0, "\0\0\0\x0CjP  \r\n\x87\n"sv}}},
    signature{"image/png", {{0, "\x89PNG\r\n\x1A\n"sv}}},
    signature{"image/gif", {{0, "GIF87a"sv}}},
    signature{"image/gif", {{0, "GIF89a"sv}}},
    signature{"image/webp", {{0, "RIFF"sv}, {8, "WEBP"sv}}},
    signature{"image/x-canon-cr2", {{0, "II*\0"sv}, {8, "CR\x02"sv}}},
    signature{"image/tiff", {{0, "II*\0"sv}}},
    signature{"image/tiff", {{0, "MM\0*"sv}}},
    // "BM" alone would catch text that starts with those letters; the reserved header words are zero.
    signature{"image/bmp", {{0, "BM"sv}, {6, "\0\0\0\0"sv}}},
    signature{"image/vnd.ms-photo", {{0, "II\xBC"sv}}},
    signature{"image/vnd.adobe.photoshop", {{0, "8BPS\0\x01"sv}}},
    signature{"image/vnd.adobe.photoshop", {{0, "8BPS\0\x02"sv}}},
    // Reserved word, type 1 (icon), and the first entry's reserved byte.
    signature{"image/vnd.microsoft.icon", {{0, "\0\0\x01\0"sv}, {9, "\0"sv}}},
    media_brand("image/heif", "heic"sv),
    media_brand("image/heif", "heix"sv),
    media_brand("image/heif", "heim"sv),
    media_brand("image/heif", "heis"sv),
    media_brand("image/heif", "hevc"sv),
    media_brand("image/heif", "hevx"sv),
    media_brand("image/heif", "mif1"sv),
    media_brand("image/heif", "msf1"sv),
    media_brand("image/avif", "avif"sv),
    media_brand("image/avif", "avis"sv),
    signature{"image/jxl", {{0, "\xFF\x0A"sv}}},
    signature{"image/jxl", {{0, "\0\0\0\x0CJXL \r\n\x87\n"sv}}},
    zip_mimetype("image/openraster", "image/openraster"sv),
    signature{"image/vnd.djvu", {{0, "AT&TFORM"sv}, {12, "DJV"sv}}},

    // Executables.
    signature{"application/x-executable",
              {{0,
                "\x7F"
                "ELF"sv}}},
    signature{"application/vnd.microsoft.portable-executable", {{0, "MZ"sv}}},
    signature{"application/x-mach-binary", {{0, "\xFE\xED\xFA\xCE"sv}}},
    signature{"application/x-mach-binary", {{0, "\xFE\xED\xFA\xCF"sv}}},
    signature{"application/x-mach-binary", {{0, "\xCE\xFA\xED\xFE"sv}}},
    signature{"application/x-mach-binary", {{0, "\xCF\xFA\xED\xFE"sv}}},
    signature{"application/wasm", {{0, "\0asm"sv}}},

    // Documents and electronic books.
    // Readers accept the header anywhere in the first 1,024 bytes, after whatever a tool wrote before it.
    signature{"application/pdf", {{0, "%PDF-"sv, pdf_header_window - 5}}},
    zip_mimetype("application/epub+zip", "application/epub+zip"sv),
    zip_mimetype("application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.text"sv),
    zip_mimetype("application/vnd.oasis.opendocument.spreadsheet", "application/vnd.oasis.opendocument.spreadsheet"sv),
    zip_mimetype("application/vnd.oasis.opendocument.presentation",
                 "application/vnd.oasis.opendocument.presentation"sv),
    zip_mimetype("application/vnd.oasis.opendocument.graphics", "application/vnd.oasis.opendocument.graphics"sv),
    ooxml_package("application/vnd.openxmlformats-officedocument.wordprocessingml.document", "word/"sv),
    ooxml_package("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xl/"sv),
    ooxml_package("application/vnd.openxmlformats-officedocument.presentationml.presentation", "ppt/"sv),
    signature{"application/x-ole-storage", {{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}}},
    signature{"application/x-mobipocket-ebook", {{60, "BOOKMOBI"sv}}},
    signature{"application/vnd.sqlite3", {{0, "SQLite format 3\0"sv}}},

    // Archives and compressed files.
    signature{"application/zip", {{0, "PK\x03\x04"sv}}},
    signature{"application/zip", {{0, "PK\x05\x06"sv}}},
    signature{"application/zip", {{0, "PK\x07\x08"sv}}},
    signature{"application/gzip", {{0, "\x1F\x8B"sv}}},
    // After "BZh" and the block size comes the magic of a first block or of the end of an empty stream.
    signature{"application/x-bzip2", {{0, "BZh"sv}, {4, "1AY&SY"sv}}},
    signature{"application/x-bzip2", {{0, "BZh"sv}, {4, "\x17rE8P\x90"sv}}},
    signature{"application/x-xz",
              {{0,
                "\xFD"
                "7zXZ\0"sv}}},
    signature{"application/zstd", {{0, "\x28\xB5\x2F\xFD"sv}}},
    signature{"application/x-7z-compressed", {{0, "7z\xBC\xAF\x27\x1C"sv}}},
    signature{"application/vnd.rar", {{0, "Rar!\x1A\x07\x00"sv}}},
    signature{"application/vnd.rar", {{0, "Rar!\x1A\x07\x01\x00"sv}}},
    signature{"application/x-lzip", {{0, "LZIP\x01"sv}}},
    signature{"application/x-lz4", {{0, "\x04\x22\x4D\x18"sv}}},
    signature{"application/x-rpm", {{0, "\xED\xAB\xEE\xDB"sv}}},
    // The portable ASCII forms of cpio and the old binary one, in either byte order.
    signature{"application/x-cpio", {{0, "070701"sv}}},
    signature{"application/x-cpio", {{0, "070702"sv}}},
    signature{"application/x-cpio", {{0, "070707"sv}}},
    signature{"application/x-cpio", {{0, "\xC7\x71"sv}}},
    signature{"application/x-cpio", {{0, "\x71\xC7"sv}}},
    signature{"application/x-compress", {{0, "\x1F\x9D"sv}}},
    signature{"application/vnd.debian.binary-package", {{0, "!<arch>\ndebian"sv}}},
    signature{"application/x-archive", {{0, "!<arch>\n"sv}}},
    signature{"application/x-tar", {{257, "ustar"sv}}},

    // Fonts; a table count or version word after a word-like magic keeps text such as "OTTO ..." out.
    // An embedded OpenType font ("LP" magic, one of three versions) is reported as plain bytes.
    signature{"font/woff", {{0, "wOFF"sv}}},
    signature{"font/woff2", {{0, "wOF2"sv}}},
    signature{"font/otf", {{0, "OTTO\0"sv}}},
    signature{"font/ttf", {{0, "\0\x01\0\0"sv}}},
    signature{"font/collection", {{0, "ttcf\0"sv}}},
    signature{"application/x-font-pcf",
              {{0,
                "\x01"
                "fcp"sv}}},
    signature{"application/x-font-bdf", {{0, "STARTFONT "sv}}},
    signature{"application/x-font-type1", {{0, "%!PS-AdobeFont-"sv}}},
    signature{"application/x-font-type1", {{0, "%!FontType1"sv}}},
    // A binary Type 1 font: its first segment header, then the ASCII header of the font itself.
    signature{"application/x-font-type1", {{0, "\x80\x01"sv}, {6, "%!"sv}}},
    signature{"application/octet-stream", {{34, "LP"sv}, {8, "\0\0\x01\0"sv}}},
    signature{"application/octet-stream", {{34, "LP"sv}, {8, "\x01\0\x02\0"sv}}},
    signature{"application/octet-stream", {{34, "LP"sv}, {8, "\x02\0\x02\0"sv}}},

    // Audio.
    signature{"audio/mpeg", {{0, "ID3"sv}}},
    signature{"audio/mpeg", {{0, "\xFF\xFB"sv}}},
    signature{"audio/mpeg", {{0, "\xFF\xF3"sv}}},
    signature{"audio/mpeg", {{0, "\xFF\xF2"sv}}},
    // An Ogg stream whose first packet is a Theora header holds video.
    signature{"video/ogg", {{0, "OggS\0"sv}, {28, "\x80theora"sv}}},
    signature{"audio/ogg", {{0, "OggS\0"sv}}},
    signature{"audio/flac", {{0, "fLaC"sv}}},
    signature{"audio/wav", {{0, "RIFF"sv}, {8, "WAVE"sv}}},
    signature{"audio/aiff", {{0, "FORM"sv}, {8, "AIFF"sv}}},
    signature{"audio/midi", {{0, "MThd\0\0\0\x06"sv}}},
    media_brand("audio/mp4", "M4A "sv),

    // Video. Any other ISO media brand is taken for MP4 video.
    signature{"video/x-msvideo", {{0, "RIFF"sv}, {8, "AVI "sv}}},
    media_brand("video/quicktime", "qt  "sv),
    media_brand("video/3gpp", "3gp4"sv),
    media_brand("video/3gpp", "3gp5"sv),
    signature{"video/mp4", {{4, "ftyp"sv}}},
    // Matroska's DocType element ("webm" or "matroska") follows the header's first elements.
    signature{"video/webm",
              {{0, "\x1A\x45\xDF\xA3"sv},
               {4,
                "\x42\x82\x84"
                "webm"sv,
                60}}},
    signature{"video/x-matroska", {{0, "\x1A\x45\xDF\xA3"sv}}},
    signature{"video/mpeg", {{0, "\0\0\x01\xBA"sv}}},
    signature{"video/mpeg", {{0, "\0\0\x01\xB3"sv}}},
    signature{"video/x-flv", {{0, "FLV\x01"sv}}},
};

// Markup recognised from a document's opening text: after an optional byte order mark and white space, one of
// these prefixes followed by a space or ">" (so "<html>" and "<html lang=en>" match, "<htmlx" does not).
struct markup_opening {
    std::string_view mime;
    std::string_view prefix;
    bool ignore_case;
};

constexpr std::array markup_openings = {
    markup_opening{"text/html", "<!doctype html", true},
    markup_opening{"text/html", "<html", true},
    markup_opening{"text/html", "<head", true},
    markup_opening{"text/html", "<body", true},
    markup_opening{"text/html", "<script", true},
    markup_opening{"text/html", "<iframe", true},
    markup_opening{"text/html", "<style", true},
    markup_opening{"text/html", "<title", true},
    markup_opening{"text/html", "<table", true},
    markup_opening{"text/html", "<div", true},
    markup_opening{"text/html", "<h1", true},
    markup_opening{"text/xml", "<?xml", false},
};

// Shells whose "#!" line makes a shell script, named directly (#!/bin/bash) or through env (#!/usr/bin/env sh).
constexpr std::string_view shell_script_type = "text/x-shellscript";
constexpr std::array shell_names = {"ash"sv, "bash"sv, "dash"sv, "ksh"sv, "mksh"sv, "sh"sv, "zsh"sv};

constexpr bool matches(std::string_view head, const probe& check) noexcept {
    if (check.offset > head.size())
        return false;
    const std::string_view tail = head.substr(check.offset, check.bytes.size() + check.span);
    if (check.span == 0)
        return tail == check.bytes;
    return tail.find(check.bytes) != std::string_view::npos;
}

constexpr bool matches(std::string_view head, const signature& candidate) noexcept {
    return std::all_of(candidate.probes.begin(),
                       candidate.probes.begin() + static_cast<std::ptrdiff_t>(candidate.count),
                       [head](const probe& check) { return matches(head, check); });
}

constexpr bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

constexpr bool starts_with(std::string_view text, std::string_view prefix, bool ignore_case) noexcept {
    if (text.size() < prefix.size())
        return false;
    if (!ignore_case)
        return text.starts_with(prefix);
    return equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::optional<std::string_view> sniff_markup(std::string_view head) noexcept {
    if (head.starts_with("\xEF\xBB\xBF"sv))
        head.remove_prefix(3);
    while (!head.empty() && is_space(head.front()))
        head.remove_prefix(1);
    for (const markup_opening& opening : markup_openings) {
        if (!starts_with(head, opening.prefix, opening.ignore_case))
            continue;
        const std::string_view after = head.substr(opening.prefix.size());
        if (!after.empty() && (is_space(after.front()) || after.front() == '>'))
            return opening.mime;
    }
    return std::nullopt;
}

std::string_view next_word(std::string_view& line) noexcept {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    std::size_t end = 0;
    while (end < line.size() && !is_space(line[end]))
        ++end;
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
}

std::string_view base_name(std::string_view program) noexcept {
    const std::size_t slash = program.rfind('/');
    return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

std::optional<std::string_view> sniff_shebang(std::string_view head) noexcept {
    if (!head.starts_with("#!"sv))
        return std::nullopt;
    std::string_view line = head.substr(2);
    line = line.substr(0, line.find('\n'));
    const std::string_view interpreter = next_word(line);
    if (!interpreter.starts_with('/'))
        return std::nullopt;
    std::string_view program = base_name(interpreter);
    if (program == "env")
        program = base_name(next_word(line));
    if (std::ranges::find(shell_names, program) == shell_names.end())
        return std::nullopt;
    return shell_script_type;
}

}  // namespace

std::optional<std::string_view> sniff_disc_image(std::string_view bytes) noexcept {
    if (bytes.starts_with(disc_image_magic))
        return "application/x-iso9660-image"sv;
    return std::nullopt;
}

std::optional<std::string_view> sniff_mime_type(std::string_view head) noexcept {
    head = head.substr(0, sniff_window);
    for (const signature& candidate : binary_signatures) {
        if (matches(head, candidate))
            return candidate.mime;
    }
    if (auto markup = sniff_markup(head))
        return markup;
    return sniff_shebang(head);
}

}  // namespace brevora::core
