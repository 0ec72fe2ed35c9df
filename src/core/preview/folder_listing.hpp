#pragma once
// A folder's entries as its preview lists them: the names, read once and put in name order with the folders
// first, and each entry's metadata, asked for a range of rows at a time as the page scrolls to them. Nothing below
// the folder is ever opened but a sub-folder, to count its items; no link is followed into an automount.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace brevora::core {

// Rows whose metadata the start-up record carries: more than a window shows.
inline constexpr std::size_t folder_first_rows = 200;
// Rows that one get_folder_rows call answers at most.
inline constexpr std::size_t folder_rows_per_call = 1000;
// A folder of at most this many entries has their total size in its header; a larger one would need a stat of
// every entry before anything shows.
inline constexpr std::size_t folder_total_size_limit = 2000;
// Items of a sub-folder counted at most; a fuller one shows "1000+ items".
inline constexpr std::size_t folder_item_count_limit = 1000;

struct FolderEntry {
    std::string name;        // as the file system gives it: any bytes but "/" and NUL
    unsigned char type = 0;  // the entry's d_type (DT_DIR, DT_REG, DT_LNK, ...)
};

struct FolderListing {
    std::string directory;             // where the entries are, as the file system is asked for it
    std::vector<FolderEntry> entries;  // folders first, then the rest, each part in name order
    std::size_t folders = 0;
    std::size_t files = 0;                    // every entry that is not a folder
    std::optional<std::uint64_t> total_size;  // of the regular files, when there are few enough entries
};

// Lists the folder open on descriptor folder_fd (not taken; read through a duplicate) whose path is directory.
// Fails with os_error_text when the folder cannot be read; a read failing part-way ends the listing quietly.
[[nodiscard]] result<FolderListing> list_folder(int folder_fd, const std::string& directory);

// The start-up record's content for listing: one JSON object with the header's counts and the first
// folder_first_rows rows (see append_folder_rows).
[[nodiscard]] std::string folder_content_json(const FolderListing& listing);

// The answer of get_folder_rows: {"start":S,"rows":[...]} for at most count rows from start (at most
// folder_rows_per_call; none past the end). Each row is an object with the keys name (shown safely), kind
// ("folder", "file", "link", "fifo", "socket", "device" or "other"), size (bytes of a file, -1 when not known),
// items (of a sub-folder, -1 when not counted), more_items (the count stopped at its limit), modified (seconds
// since 1970, -1 when not known), hidden, escaped (the name holds bytes shown escaped) and note (why something is
// missing, or where a link leads).
[[nodiscard]] std::string folder_rows_json(const FolderListing& listing, std::size_t start, std::size_t count);

}  // namespace brevora::core
