#pragma once
// The images beside the previewed file: which entries of its directory count as images and in which order they are
// stepped through, the answer of get_sibling_images and its JSON form, and the record of one of them for
// load_image_by_index.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace brevora::core {

// The names of directory's entries whose extension, lower-cased, is one of the eleven image extensions (png,
// jpg, jpeg, gif, bmp, webp, svg, ico, tiff, tif, avif), sorted stably by their full Unicode lower-case form
// compared bytewise. Entries of any kind count; names that are not valid UTF-8 are left out; a read failing
// part-way ends the listing quietly. Fails with the system's error text ("{description} (os error {code})") when
// the directory cannot be opened; the empty path fails with ENOENT.
[[nodiscard]] result<std::vector<std::string>> list_images(const std::string& directory);

// The answer of get_sibling_images.
struct SiblingImages {
    std::vector<std::string> files;  // image names (last component only), in navigation order
    std::int32_t current_index = 0;  // position of the start-up file in files, 0 when it is absent
    std::string directory;           // the directory that was listed, as text

    bool operator==(const SiblingImages&) const = default;
};

// The answer as one compact JSON object with the keys files, current_index, directory in that order.
[[nodiscard]] std::string to_json(const SiblingImages& siblings);

// Body of get_sibling_images for the stored path (its bytes as passed on the command line). Fails with
// "File '{path}' has no parent directory" or "Cannot read dir '{dir}': {error}". A relative path is found in folder
// (see path_in_folder); the answer and the messages show it as passed.
[[nodiscard]] result<SiblingImages> get_sibling_images(const std::string& path, const std::string& folder = {});

// Body of load_image_by_index: the record of the image at index of the stored path's directory listing, as its
// JSON answer, with file_name the listed name. Fails with "File has no parent directory", "ReadDir failed for
// '{dir}': {error}", "Index {index} out of range (0-{last})" (or "... (the directory holds no images)" when there
// are none), or the preview builder's message unchanged.
// A relative path is found in folder, as for get_sibling_images.
[[nodiscard]] result<std::string> load_image_by_index(const std::string& path, std::int32_t index,
                                                      const std::string& folder = {});

}  // namespace brevora::core
