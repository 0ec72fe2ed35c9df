/*
 * Turns a preview into one JSON object in two passes over the same keys and values: the first adds
 * up the length, the second appends the text. A field added to one pass belongs in the other too;
 * a mismatch would spoil the reservation, not the text.
 */
#include "core/file_preview.hpp"

#include <algorithm>
#include <string_view>

#include "core/json_writer.hpp"

namespace brevora::core {
namespace {

// The record's fixed text around its values, in key order.
constexpr std::string_view key_file_type = "{\"file_type\":";
// From here on each key brings its leading comma, so file_type has to be written first.
constexpr std::string_view key_content = ",\"content\":";
constexpr std::string_view key_mime_type = ",\"mime_type\":";
constexpr std::string_view key_file_name = ",\"file_name\":";
constexpr std::string_view key_file_size = ",\"file_size\":";
constexpr std::string_view key_language = ",\"language\":";
constexpr std::string_view key_truncated = ",\"truncated\":";

std::size_t json_size(const FilePreview& preview) noexcept {
    // The 4 or 5 is the length of true or false, the final 1 the closing brace.
    return key_file_type.size() + json_string_size(preview.file_type) + key_content.size() +
           json_string_size(preview.content) + key_mime_type.size() + json_string_size(preview.mime_type) +
           key_file_name.size() + json_string_size(preview.file_name) + key_file_size.size() +
           json_uint_size(preview.file_size) + key_language.size() + json_string_size(preview.language) +
           key_truncated.size() + (preview.truncated ? 4 : 5) + 1;
}

}  // namespace

void append_json(std::string& out, const FilePreview& preview) {
    // One allocation of the exact size: an image's content alone is tens of megabytes.
    const std::size_t needed = out.size() + json_size(preview);
    // Doubling keeps repeated appends to one string from reallocating every time: with capacity
    // 100, needing 120 reserves 200, needing 500 reserves 500.
    if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() * 2));

    out += key_file_type;
    append_json_string(out, preview.file_type);
    out += key_content;
    append_json_string(out, preview.content);
    out += key_mime_type;
    append_json_string(out, preview.mime_type);
    out += key_file_name;
    append_json_string(out, preview.file_name);
    out += key_file_size;
    append_json_uint(out, preview.file_size);
    out += key_language;
    append_json_string(out, preview.language);
    out += key_truncated;
    append_json_bool(out, preview.truncated);
    out += '}';
}

std::string to_json(const FilePreview& preview) {
    std::string out;
    append_json(out, preview);
    return out;
}

}  // namespace brevora::core
