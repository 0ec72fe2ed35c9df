#include "core/preview/classification.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/opened_file.hpp"
#include "core/preview/content_sniffer.hpp"
#include "core/preview/file_preview.hpp"
#include "core/preview/language_table.hpp"
#include "core/preview/mime_table.hpp"
#include "core/text/path_text.hpp"
#include "core/text/text_case.hpp"

namespace brevora::core {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view fallback_mime_type = "application/octet-stream";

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

std::string mime_type_of(OpenedFile& file, std::optional<std::string_view> extension) {
    if (extension && !extension->empty()) {
        if (const auto by_extension = mime_type_for_extension(*extension)) {
            // An extension that says only "bytes" (a video saved as .bin) leaves the file's content to tell a kind
            // that has a view of its own.
            if (*by_extension == fallback_mime_type) {
                const result<std::string_view> head = file.prefix(sniff_window);
                const auto by_content = head ? sniff_mime_type(head.value()) : std::nullopt;
                if (by_content && media_kind(*by_content))
                    return std::string(*by_content);
            }
            return std::string(*by_extension);
        }
    }
    // Any other failure to open or read (a missing file, a FIFO with data pending) leaves the fallback.
    const result<std::string_view> head = file.prefix(sniff_window);
    if (head) {
        if (const auto by_content = sniff_mime_type(head.value()))
            return std::string(*by_content);
        return std::string(fallback_mime_type);
    }
    // A folder cannot be read as a file; only then is it worth asking what the entry is.
    const result<struct stat>& metadata = file.metadata();
    if (metadata && S_ISDIR(metadata->st_mode))
        return std::string(directory_mime_type);
    return std::string(fallback_mime_type);
}

bool text_probe_accepts(OpenedFile& file) {
    const result<std::string_view> bytes = file.prefix(text_limit_bytes + 1);
    if (!bytes || bytes->size() > text_limit_bytes)
        return false;
    return bytes->substr(0, zero_byte_window).find('\0') == std::string_view::npos;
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

FileClassification classify_file(OpenedFile& file, const PathName& name) {
    FileClassification classification;
    classification.mime_type = mime_type_of(file, name.extension);
    classification.kind = kind_of(file, name, classification.mime_type);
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
