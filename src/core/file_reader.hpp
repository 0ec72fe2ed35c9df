#pragma once
// What can be learnt of a file by its path alone, and the English text of a system error.

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace brevora::core {

// "{description} (os error {code})" for a C library error number, in English whatever the locale.
[[nodiscard]] std::string os_error_text(int error_number);

// Metadata of path, following symbolic links; fails with os_error_text of the system's error.
[[nodiscard]] result<struct stat> stat_following_links(const std::string& path);

// The reason, as os_error_text, why this process may not read path (following symbolic links), or nullopt when it
// may. Asks without opening the file, so that the reason does not depend on what an open of it would do.
[[nodiscard]] std::optional<std::string> why_unreadable(const std::string& path);

// Opens path for reading without blocking (a FIFO with no writer reads as empty, a device with no data ready
// fails with EAGAIN's text, a terminal never becomes the controlling one); the descriptor is closed on exec. Fails
// with os_error_text of the failing open.
[[nodiscard]] result<unique_fd> open_for_reading(const std::string& path);

// Reads at most max_bytes from the start of path, opened as OpenedFile::open opens it (without blocking);
// interrupted reads are retried. Fails with os_error_text of the failing open or read. For a caller that needs
// nothing else of the file: a preview opens it once as an OpenedFile instead.
[[nodiscard]] result<std::string> read_prefix(const std::string& path, std::size_t max_bytes);

}  // namespace brevora::core
