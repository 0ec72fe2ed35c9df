#pragma once
// Which entries of a directory count as images, and the order they are stepped through in.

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

}  // namespace brevora::core
