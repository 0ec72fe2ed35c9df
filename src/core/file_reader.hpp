#pragma once
// Reading files without ever blocking: FIFOs without a writer, terminals and devices must not hang a preview.

#include <cstddef>
#include <string>
#include <sys/stat.h>

#include "core/result.hpp"

namespace brevora::core {

// "{description} (os error {code})" for a C library error number, in English whatever the locale.
[[nodiscard]] std::string os_error_text(int error_number);

// Metadata of path, following symbolic links; fails with os_error_text of the system's error.
[[nodiscard]] result<struct stat> stat_following_links(const std::string& path);

// Reads at most max_bytes from the start of path. The file is opened without blocking (a FIFO with no writer
// reads as empty, a device with no data ready fails with EAGAIN's text); interrupted reads are retried.
// Fails with os_error_text of the failing open or read.
[[nodiscard]] result<std::string> read_prefix(const std::string& path, std::size_t max_bytes);

}  // namespace brevora::core
