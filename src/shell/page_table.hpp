#pragma once
// The stored page: the page folder's files, Brotli-compressed into the program at build time, and their lookup.
// Nothing here touches GTK or WebKit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace brevora::shell {

struct PageFile {
    std::string_view path;                     // "/" + the path relative to the page folder, e.g. "/css/styles.css"
    std::span<const std::uint8_t> compressed;  // the file's bytes, Brotli-compressed
    std::size_t size;                          // the file's size once decompressed
};

// Read-only, sorted by path, lives as long as the program. tools/embed_page makes each table a program serves, as a
// function of its own name declared in a generated header (stored_page() in stored_page.hpp for the page folder).
using PageTable = std::span<const PageFile>;

// The entry whose path is exactly path (case-sensitive), or nullptr.
[[nodiscard]] const PageFile* find_page_file(PageTable table, std::string_view path) noexcept;

// The file's plain bytes, or an error naming the file when its data does not decompress to its recorded size.
[[nodiscard]] core::result<std::string> decompress(const PageFile& file);

// The content type to answer path with, chosen by its extension without regard to case
// (".html" "text/html", ".css" "text/css", ".js" "text/javascript", ...); "application/octet-stream" otherwise.
[[nodiscard]] std::string_view content_type_for(std::string_view path) noexcept;

}  // namespace brevora::shell
