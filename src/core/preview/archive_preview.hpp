#pragma once
// An archive's preview: the confined helper lists its entries (core/helper/listing_protocol.hpp), and the record
// shows them as a tree with their sizes, dates and totals; a compressed file with no archive inside shows its text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/opened_file.hpp"
#include "core/preview/file_preview.hpp"
#include "core/result.hpp"

namespace brevora::core {

struct ArchiveEntry {
    std::string path;  // the bytes the archive names the entry by: never used as a path
    std::string kind;  // "file", "folder", "link" or "other"
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> packed;  // where the format keeps a packed size for each entry (zip)
    std::optional<std::int64_t> modified;
    bool encrypted = false;
};

// The helper's listing, as far as it came.
struct ArchiveListing {
    std::string format;
    std::string comment;
    std::vector<ArchiveEntry> entries;  // the first ones, at most listed_entries_limit
    std::uint64_t counted = 0;          // entries in all, as far as they were counted
    std::uint64_t counted_bytes = 0;    // their size in all
    bool complete = false;              // every entry was counted
    std::string damage;                 // why the listing stopped early, if it did
};

// Reads the lines of a listing answer (after its answer line). Lines it does not know, and fields it cannot read,
// are passed over: a listing cut anywhere reads as far as it goes.
[[nodiscard]] ArchiveListing parse_listing(std::string_view lines);

// The record's content for listing, of an archive packed_size bytes long: one JSON object with the keys format,
// comment, entries (counted), complete, listed, size (bytes in all), packed, encrypted (entries marked so), damage
// and rows. rows is the tree of the listed entries, folders first and then the rest of each folder in name order,
// each row an object with depth, kind, name (the last part of the path, shown safely), path (all of it, shown
// safely), size and packed (-1 when not known), modified (-1 when not known), encrypted, escaped (the name holds bytes
// shown escaped) and warning (an absolute path, or one that climbs out of the archive with ".."). A folder that no
// entry names but some entry lies in is a row of its own.
[[nodiscard]] std::string archive_content_json(const ArchiveListing& listing, std::uint64_t packed_size);

// Fills the record of an archive whose other fields are made: content as archive_content_json, or, for a
// compressed file with no archive inside, the record of a text file of the decompressed text within the text
// limit. An archive that cannot be read or listed gives an unsupported record whose content says why ("Error: …").
[[nodiscard]] result<FilePreview> archive_preview(FilePreview fields, OpenedFile& file);

}  // namespace brevora::core
