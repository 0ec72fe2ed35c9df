/*
 * Looks up stored files, unpacks them and names their content type. A path leads to a table entry,
 * whose compressed bytes are then expanded into a fresh string on each call. Nothing is cached or
 * modified.
 */
#include "shell/page_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "core/text/text_case.hpp"

namespace brevora::shell {
namespace {

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

// Extensions stand without their dot, as content_type_for cuts them.
constexpr ContentType content_types[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"txt", "text/plain"},
    {"desktop", "application/x-desktop"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"woff2", "font/woff2"},
};

}  // namespace

const PageFile* find_page_file(PageTable table, std::string_view path) noexcept {
    auto found = std::ranges::find(table, path, &PageFile::path);
    // The pointer refers to the table's underlying storage, so it outlives this by-value span.
    return found == table.end() ? nullptr : &*found;
}

core::result<std::string> decompress(const PageFile& file) {
    std::string plain(file.size, '\0');
    // Holds the buffer's capacity going in and the number of bytes written coming out. Data that
    // expands beyond the capacity fails by status; shorter output is caught by the size
    // comparison.
    std::size_t decoded_size = plain.size();
    auto status = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &decoded_size,
                                          reinterpret_cast<std::uint8_t*>(plain.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.size) {
        return core::error{"stored page file " + std::string(file.path) + " is damaged"};
    }
    return plain;
}

std::string_view content_type_for(std::string_view path) noexcept {
    auto slash = path.rfind('/');
    // Dropping the folders first keeps a dot in a folder name from counting: "/a.b/readme" has no
    // extension, while "/app.min.js" gives "js".
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto extension = name.substr(dot + 1);
        for (const auto& entry : content_types) {
            if (core::equal_ignoring_ascii_case(entry.extension, extension)) {
                return entry.type;
            }
        }
    }
    return "application/octet-stream";
}

}  // namespace brevora::shell
