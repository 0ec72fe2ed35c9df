#include "core/preview/classification.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/opened_file.hpp"
#include "core/preview/content_sniffer.hpp"
#include "core/preview/file_preview.hpp"
#include "core/preview/language_table.hpp"
#include "core/preview/mime_table.hpp"
#include "core/preview/office_document.hpp"
#include "core/table/delimited.hpp"
#include "core/text/path_text.hpp"
#include "core/text/text_case.hpp"

namespace brevora::core {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view fallback_mime_type = "application/octet-stream";

// Archives and compressed files, by the types the extension table and the sniffer give them.
constexpr std::array archive_mime_types = {
    "application/gzip"sv,
    "application/java-archive"sv,
    "application/vnd.android.package-archive"sv,
    "application/vnd.debian.binary-package"sv,
    "application/vnd.ms-cab-compressed"sv,
    "application/vnd.rar"sv,
    "application/x-7z-compressed"sv,
    "application/x-archive"sv,
    "application/x-bzip-compressed-tar"sv,
    "application/x-bzip2"sv,
    "application/x-compress"sv,
    "application/x-cpio"sv,
    "application/x-gtar-compressed"sv,
    "application/x-iso9660-image"sv,
    "application/x-lz4"sv,
    "application/x-lzip"sv,
    "application/x-lzma"sv,
    "application/x-redhat-package-manager"sv,
    "application/x-rpm"sv,
    "application/x-tar"sv,
    "application/x-xz"sv,
    "application/x-xz-compressed-tar"sv,
    "application/x-zstd-compressed-tar"sv,
    "application/zip"sv,
    "application/zstd"sv,
};
// Font types outside font/: Type 1 and the X bitmap formats, which the font helper reads too.
constexpr std::array font_types = {"application/x-font"sv,          "application/x-font-type1"sv,
                                   "application/x-font-pcf"sv,      "application/x-font-bdf"sv,
                                   "application/vnd.ms-opentype"sv, "application/font-sfnt"sv,
                                   "application/font-woff"sv};

// The text probe: a file longer than the text limit, or with a zero byte early on, is not shown as text.
constexpr std::size_t zero_byte_window = 8192;

// The media kind that mime_type stands for (video, audio, font), or nothing.
std::optional<PreviewKind> media_kind(std::string_view mime_type) {
    if (mime_type.starts_with("video/"sv))
        return PreviewKind::Video;
    if (mime_type.starts_with("audio/"sv))
        return PreviewKind::Audio;
    if (mime_type.starts_with("font/"sv) || std::ranges::find(font_types, mime_type) != font_types.end())
        return PreviewKind::Font;
    return std::nullopt;
}

// A disc image's signature lies far past the sniffing window; it is asked for only when nothing nearer matched.
std::optional<std::string_view> sniff_far_signature(const OpenedFile& file) {
    const result<struct stat>& metadata = file.metadata();
    if (!file.is_open() || !metadata || !S_ISREG(metadata->st_mode) ||
        metadata->st_size < static_cast<off_t>(disc_image_offset + disc_image_magic.size())) {
        return std::nullopt;
    }
    std::array<char, disc_image_magic.size()> bytes{};
    // pread leaves the descriptor's offset where the held bytes end.
    if (::pread(file.fd(), bytes.data(), bytes.size(), static_cast<off_t>(disc_image_offset)) !=
        static_cast<ssize_t>(bytes.size())) {
        return std::nullopt;
    }
    return sniff_disc_image(std::string_view(bytes.data(), bytes.size()));
}

constexpr std::string_view pdf_mime_type = "application/pdf";

// Types that a file's content gives it even under an extension that says nothing of its own (.bin, .dat): those
// of the kinds with a view, which their first bytes tell for certain (and the media kinds, media_kind).
constexpr std::array content_types_over_extension = {pdf_mime_type};

std::optional<std::string> type_from_content(OpenedFile& file) {
    const result<std::string_view> head = file.prefix(sniff_window);
    const auto by_content = head ? sniff_mime_type(head.value()) : std::nullopt;
    if (by_content &&
        (std::ranges::find(content_types_over_extension, *by_content) != content_types_over_extension.end() ||
         media_kind(*by_content))) {
        return std::string(*by_content);
    }
    return std::nullopt;
}

std::string mime_type_of(OpenedFile& file, std::optional<std::string_view> extension) {
    if (extension && !extension->empty()) {
        if (const auto by_extension = mime_type_for_extension(*extension)) {
            if (*by_extension == fallback_mime_type) {
                if (auto by_content = type_from_content(file))
                    return std::move(*by_content);
            }
            return std::string(*by_extension);
        }
    }
    // Any other failure to open or read (a missing file, a FIFO with data pending) leaves the fallback.
    const result<std::string_view> head = file.prefix(sniff_window);
    if (head) {
        if (const auto by_content = sniff_mime_type(head.value()))
            return std::string(*by_content);
        if (const auto disc = sniff_far_signature(file))
            return std::string(*disc);
        return std::string(fallback_mime_type);
    }
    return std::string(fallback_mime_type);
}

bool text_probe_accepts(OpenedFile& file) {
    const result<std::string_view> bytes = file.prefix(text_limit_bytes + 1);
    if (!bytes || bytes->size() > text_limit_bytes)
        return false;
    return bytes->substr(0, zero_byte_window).find('\0') == std::string_view::npos;
}

// A file whose name does not say what it holds (no extension, or one the table lacks) is a table when its first
// lines read as delimited rows, even past the text limit; an extension with a language of its own (.mdx) keeps the
// file text.
std::optional<std::string_view> table_type_from_content(OpenedFile& file, const PathName& name) {
    if (!language_for_extension(name).empty())
        return std::nullopt;
    const result<std::string_view> head = file.prefix(text_limit_bytes + 1);
    if (!head || head->substr(0, zero_byte_window).find('\0') != std::string_view::npos)
        return std::nullopt;
    const auto delimiter = table::delimiter_by_content(head.value(), head->size() > text_limit_bytes);
    if (!delimiter)
        return std::nullopt;
    return *delimiter == '\t' ? tab_separated_mime_type : comma_separated_mime_type;
}

bool is_code_name(const PathName& parts) {
    // Every code file name lacks an extension, and lower-casing neither adds nor removes dots, so a name with
    // an extension can be passed over without lower-casing it.
    if (!parts.name || parts.extension)
        return false;
    return is_code_file_name(to_lower_unicode(*parts.name));
}

PreviewKind kind_of(OpenedFile& file, const PathName& parts, std::string_view mime_type) {
    if (mime_type == "text/markdown"sv || mime_type == "text/x-markdown"sv)
        return PreviewKind::Markdown;
    if (mime_type.starts_with("image/"sv))
        return PreviewKind::Image;
    if (mime_type == pdf_mime_type)
        return PreviewKind::Pdf;
    if (is_archive_mime_type(mime_type))
        return PreviewKind::Archive;
    if (is_table_mime_type(mime_type))
        return PreviewKind::Table;
    if (is_office_document_mime_type(mime_type))
        return PreviewKind::Document;
    if (parts.extension && is_code_extension(to_lower_unicode(*parts.extension)))
        return PreviewKind::Code;
    if (is_code_name(parts))
        return PreviewKind::Code;
    if (const auto media = media_kind(mime_type))
        return *media;
    if (mime_type.starts_with("text/"sv))
        return PreviewKind::Text;
    if (mime_type == fallback_mime_type)
        return text_probe_accepts(file) ? PreviewKind::Text : PreviewKind::Unsupported;
    if (mime_type == "application/json"sv)
        return PreviewKind::Text;
    return PreviewKind::Unsupported;
}

}  // namespace

bool is_table_mime_type(std::string_view mime_type) noexcept {
    return mime_type == comma_separated_mime_type || mime_type == tab_separated_mime_type;
}

std::string_view file_type_word(PreviewKind kind) noexcept {
    switch (kind) {
    case PreviewKind::Markdown:
        return "markdown";
    case PreviewKind::Image:
        return "image";
    case PreviewKind::Code:
        return "code";
    case PreviewKind::Text:
        return "text";
    case PreviewKind::Unsupported:
        return "unsupported";
    case PreviewKind::Pdf:
        return "pdf";
    case PreviewKind::Folder:
        return "folder";
    case PreviewKind::Archive:
        return "archive";
    case PreviewKind::Table:
        return "table";
    case PreviewKind::Document:
        return "document";
    case PreviewKind::Video:
        return "video";
    case PreviewKind::Audio:
        return "audio";
    case PreviewKind::Font:
        return "font";
    }
    return "unsupported";
}

FileClassification classify_file(const std::string& path) {
    OpenedFile file = OpenedFile::open(path);
    return classify_file(file, path_name(path));
}

bool is_archive_mime_type(std::string_view mime_type) noexcept {
    return std::ranges::find(archive_mime_types, mime_type) != archive_mime_types.end();
}

FileClassification classify_file(OpenedFile& file, const PathName& name) {
    const result<struct stat>& metadata = file.metadata();
    if (metadata && S_ISDIR(metadata->st_mode))
        return {PreviewKind::Folder, std::string(directory_mime_type)};
    FileClassification classification;
    classification.mime_type = mime_type_of(file, name.extension);
    classification.kind = kind_of(file, name, classification.mime_type);
    if (classification.mime_type == fallback_mime_type && classification.kind != PreviewKind::Code) {
        if (const auto table_type = table_type_from_content(file, name))
            return {PreviewKind::Table, std::string(*table_type)};
    }
    return classification;
}

std::string language_for_extension(const std::string& path) {
    return language_for_extension(path_name(path));
}

std::string language_for_extension(const PathName& name) {
    if (!name.extension || name.extension->empty())
        return {};
    return std::string(language_for_lower_extension(to_lower_unicode(*name.extension)));
}

}  // namespace brevora::core
