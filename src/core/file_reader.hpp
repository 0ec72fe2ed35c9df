#pragma once
// Reading files without ever blocking: FIFOs without a writer, terminals and devices must not hang a preview.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace brevora::core {

// "{description} (os error {code})" for a C library error number, in English whatever the locale.
[[nodiscard]] std::string os_error_text(int error_number);

// Metadata of path, following symbolic links; fails with os_error_text of the system's error.
[[nodiscard]] result<struct stat> stat_following_links(const std::string& path);

// The reason, as os_error_text, why this process may not read path (following symbolic links), or nullopt when it
// may. Asks without opening the file: opening a device can have effects of its own.
[[nodiscard]] std::optional<std::string> why_unreadable(const std::string& path);

// Opens path for reading as read_prefix does, without blocking; the descriptor is closed on exec. Fails with
// os_error_text of the failing open.
[[nodiscard]] result<unique_fd> open_for_reading(const std::string& path);

// Reads at most max_bytes from the start of path. The file is opened without blocking (a FIFO with no writer
// reads as empty, a device with no data ready fails with EAGAIN's text); interrupted reads are retried.
// Fails with os_error_text of the failing open or read.
[[nodiscard]] result<std::string> read_prefix(const std::string& path, std::size_t max_bytes);

// Reads at most max_bytes from the start of path, opened as read_prefix opens it, through block: consume is
// called with each filled part of block in file order, and every part but the last is block.size() bytes long.
// Returns the number of bytes read; fails with os_error_text of the failing open or read (after consume may
// already have seen some blocks). block must not be empty.
[[nodiscard]] result<std::uint64_t> read_in_blocks(const std::string& path, std::uint64_t max_bytes,
                                                   std::span<char> block,
                                                   const std::function<void(std::string_view)>& consume);

}  // namespace brevora::core
