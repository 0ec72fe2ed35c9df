#pragma once
// The images beside the previewed file: which directory is listed, which entries count as images, their order,
// and the bodies of the two navigation commands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/preview/file_preview.hpp"
#include "core/result.hpp"

namespace brevora::core {

// The answer of get_sibling_images.
struct SiblingImages {
    std::vector<std::string> files;  // image names (last component only), in navigation order
    std::int32_t current_index = 0;  // position of the start-up file in files, 0 when it is absent
    std::string directory;           // the directory that was listed, as text

    bool operator==(const SiblingImages&) const = default;
};

// The record as one compact JSON object with the keys files, current_index, directory in that order.
[[nodiscard]] std::string to_json(const SiblingImages& siblings);

// The directory of path worked out from its text alone: the text before its last component, without the slashes
// and "." components that end it. Repeated slashes and "." components other than a leading one are not
// components; a leading slash is the root. "/a/b.png" -> "/a", "/b.png" -> "/", "b.png" -> "", "a/.." -> "a".
// nullopt for the root alone and for the empty path, which have no directory.
[[nodiscard]] std::optional<std::string_view> directory_of_path(std::string_view path) noexcept;

// The last component of path when it is a name (not the root, a leading ".", or ".."), else the empty text.
// Uses the same reading of the path as directory_of_path.
[[nodiscard]] std::string_view current_name_of_path(std::string_view path) noexcept;

// The names of directory's entries whose extension, lower-cased, is one of the eleven image extensions, sorted
// stably by their full Unicode lower-case form compared bytewise. Entries of any kind count; names that are not
// valid UTF-8 are left out; a read failing part-way ends the listing quietly. Fails with the system's error text
// ("{description} (os error {code})") when the directory cannot be opened; the empty path fails with ENOENT.
[[nodiscard]] result<std::vector<std::string>> list_images(const std::string& directory);

// Body of get_sibling_images for the stored path (its bytes as passed on the command line). Fails with
// "File '{path}' has no parent directory" or "Cannot read dir '{dir}': {error}".
[[nodiscard]] result<SiblingImages> get_sibling_images(const std::string& path);

// Body of load_image_by_index: the record of the image at index of the stored path's directory listing, with
// file_name set to the listed name. Fails with "File has no parent directory", "ReadDir failed for '{dir}':
// {error}", "Index {index} out of range (0-{last})" (or "... (the directory holds no images)" when there are
// none), or the preview builder's message unchanged.
[[nodiscard]] result<FilePreview> load_image_by_index(const std::string& path, std::int32_t index);

}  // namespace brevora::core
