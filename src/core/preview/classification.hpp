#pragma once
// Which MIME type a file has and which kind of preview it gets.

#include <string>
#include <string_view>

#include "core/opened_file.hpp"
#include "core/text/path_text.hpp"

namespace brevora::core {

// The MIME type of a folder, whatever its name: a folder is listed, never read as a file.
inline constexpr std::string_view directory_mime_type = "inode/directory";

// The types of delimited text shown as a table.
inline constexpr std::string_view comma_separated_mime_type = "text/csv";
inline constexpr std::string_view tab_separated_mime_type = "text/tab-separated-values";
[[nodiscard]] bool is_table_mime_type(std::string_view mime_type) noexcept;

enum class PreviewKind {
    Markdown,
    Image,
    Code,
    Text,
    Unsupported,
    Pdf,
    Video,
    Audio,
    Font,
    Folder,
    Archive,
    Table,
    Document,
};

// The record's file_type word for a kind: "markdown", "image", "code", "text", "unsupported", "pdf", "video", "audio",
// "font", "folder", "archive", "table" or "document".
[[nodiscard]] std::string_view file_type_word(PreviewKind kind) noexcept;

struct FileClassification {
    PreviewKind kind = PreviewKind::Unsupported;
    std::string mime_type;  // never empty

    bool operator==(const FileClassification&) const = default;
};

// Classifies the file at path (arbitrary bytes) by its extension, its name and, where needed, its first bytes. A
// folder is a Folder of directory_mime_type, whatever its name says.
// Never fails and never blocks: unreadable entries, FIFOs and devices are classified from what can be read at once.
[[nodiscard]] FileClassification classify_file(const std::string& path);
// classify_file for a file already opened, whose name is name (path_name of the path as the user gave it). The
// bytes it reads stay held in file for the builder.
[[nodiscard]] FileClassification classify_file(OpenedFile& file, const PathName& name);

// True for the MIME types of archives and compressed files, whose entries (or text) a preview lists.
[[nodiscard]] bool is_archive_mime_type(std::string_view mime_type) noexcept;

// The highlighting language id for the path's lower-cased extension, or "" when it has none.
[[nodiscard]] std::string language_for_extension(const std::string& path);
[[nodiscard]] std::string language_for_extension(const PathName& name);

}  // namespace brevora::core
