#pragma once
// Turns a classified path into its preview record.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/preview/classification.hpp"
#include "core/preview/file_preview.hpp"
#include "core/result.hpp"

namespace brevora::core {

// Bytes of a text file that a record shows at most.
inline constexpr std::uint64_t text_limit_bytes = 1'048'576;
// Largest image file that is read and encoded; larger ones fail with a message naming both sizes.
inline constexpr std::uint64_t image_limit_bytes = 64ull * 1024 * 1024;

// Builds the record for path with the kind and MIME type that classify_file gave it. Fails with
// "Cannot read file metadata: …", "Cannot read image: …" or "Cannot read file: …"; never blocks on FIFOs or devices.
[[nodiscard]] result<FilePreview> build_preview(const std::string& path, PreviewKind kind, std::string_view mime_type);

// classify_file(path) and then build_preview with its result: the record that start-up makes for path.
[[nodiscard]] result<FilePreview> preview_file(const std::string& path);

}  // namespace brevora::core
