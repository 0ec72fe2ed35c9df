#pragma once
// The bodies of the two navigation commands, on the stored path: the images beside the previewed file, and the
// record of one of them.

#include <cstdint>
#include <string>

#include "core/preview/image_listing.hpp"
#include "core/preview/sibling_images.hpp"
#include "core/result.hpp"

namespace brevora::core {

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
