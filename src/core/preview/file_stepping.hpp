#pragma once
// Stepping from the previewed file to the one before or after it in its folder, whatever their kinds.

#include <string>

#include "core/result.hpp"

namespace brevora::core {

// The path of the file next to path in its folder's listing, direction 1 for the next and -1 for the previous,
// in the order the images are stepped through (by the names' lower-case form). Folders, "." and "..", names that
// are not valid UTF-8 and hidden names (a leading dot) are passed over, except path's own name; entries are not
// opened, and a symbolic link counts as a file. The result is the folder of path joined with the name, relative
// when path is (found in folder, see path_in_folder). Fails with "No next file" or "No previous file" at either end,
// with "File has no parent directory" for the root and the empty path, or with the system's error text when the
// folder cannot be read.
[[nodiscard]] result<std::string> neighbour_file(const std::string& path, int direction,
                                                 const std::string& folder = {});

}  // namespace brevora::core
