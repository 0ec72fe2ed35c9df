#pragma once
// The record that describes one previewed file, and its compact JSON form.

#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::core {

// Bytes of a text file that a record shows at most; a file holding more is shown truncated.
inline constexpr std::uint64_t text_limit_bytes = 1'048'576;

struct FilePreview {
    std::string file_type;  // "markdown", "image", "code", "text", "unsupported", "table" or "document"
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

// The JSON text of a record around its content's characters, for writing an image's record without holding its
// content first: head ends with the content's opening quote and tail begins with its closing quote, so that
// head + content + tail is to_json for a content that JSON needs no escape for (Base64). preview.content is
// not read.
struct json_frame {
    std::string head;
    std::string tail;
};
[[nodiscard]] json_frame json_around_content(const FilePreview& preview);

}  // namespace brevora::core
