#include "core/preview/file_preview.hpp"

#include <algorithm>
#include <string_view>

#include "core/text/json_writer.hpp"

namespace brevora::core {
namespace {

// The record's fixed text around its values, in key order.
constexpr std::string_view key_file_type = "{\"file_type\":";
constexpr std::string_view key_content = ",\"content\":";
constexpr std::string_view key_mime_type = ",\"mime_type\":";
constexpr std::string_view key_file_name = ",\"file_name\":";
constexpr std::string_view key_file_size = ",\"file_size\":";
constexpr std::string_view key_language = ",\"language\":";
constexpr std::string_view key_truncated = ",\"truncated\":";

}  // namespace

void append_json(std::string& out, const FilePreview& preview) {
    // Each text is scanned once to size the output, which then takes one allocation of the exact size: an
    // image's content alone is tens of megabytes.
    const measured_json_string file_type = measure_json_string(preview.file_type);
    // An image's content is Base64, whose alphabet JSON never escapes: tens of megabytes need no scan.
    const measured_json_string content = preview.file_type == "image"
                                             ? measured_json_string{preview.content, preview.content.size() + 2}
                                             : measure_json_string(preview.content);
    const measured_json_string mime_type = measure_json_string(preview.mime_type);
    const measured_json_string file_name = measure_json_string(preview.file_name);
    const measured_json_string language = measure_json_string(preview.language);
    const std::size_t record_size = key_file_type.size() + file_type.literal_size + key_content.size() +
                                    content.literal_size + key_mime_type.size() + mime_type.literal_size +
                                    key_file_name.size() + file_name.literal_size + key_file_size.size() +
                                    json_uint_size(preview.file_size) + key_language.size() + language.literal_size +
                                    key_truncated.size() + (preview.truncated ? 4 : 5) + 1;
    const std::size_t needed = out.size() + record_size;
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() * 2));

    out += key_file_type;
    append_json_string(out, file_type);
    out += key_content;
    append_json_string(out, content);
    out += key_mime_type;
    append_json_string(out, mime_type);
    out += key_file_name;
    append_json_string(out, file_name);
    out += key_file_size;
    append_json_uint(out, preview.file_size);
    out += key_language;
    append_json_string(out, language);
    out += key_truncated;
    append_json_bool(out, preview.truncated);
    out += '}';
}

json_frame json_around_content(const FilePreview& preview) {
    const FilePreview fields{
        preview.file_type, {}, preview.mime_type, preview.file_name, preview.file_size, preview.language,
        preview.truncated};
    std::string whole = to_json(fields);
    // The empty content is the first "" after the content key.
    const std::size_t split = key_file_type.size() + json_string_size(fields.file_type) + key_content.size() + 1;
    return {whole.substr(0, split), whole.substr(split)};
}

std::string to_json(const FilePreview& preview) {
    std::string out;
    append_json(out, preview);
    return out;
}

}  // namespace brevora::core
