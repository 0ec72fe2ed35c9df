#pragma once
// The record that describes one previewed file, and its compact JSON form.

#include <cstdint>
#include <string>

namespace brevora::core {

struct FilePreview {
    std::string file_type;  // "markdown", "image", "code", "text" or "unsupported"
    std::string content;    // text within the limit, Base64 for images, empty for unsupported
    std::string mime_type;
    std::string file_name;
    std::uint64_t file_size = 0;
    std::string language;
    bool truncated = false;

    bool operator==(const FilePreview&) const = default;
};

// Appends the record as one compact JSON object with the seven keys in their fixed order.
void append_json(std::string& out, const FilePreview& preview);
// The record as one compact JSON object with the seven keys in their fixed order.
[[nodiscard]] std::string to_json(const FilePreview& preview);

}  // namespace brevora::core
