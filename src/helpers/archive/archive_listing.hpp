#pragma once
// The archive reader behind brevora-archive: an archive's entries, or a compressed file's text, written as the
// answer of listing_protocol.hpp. Nothing is extracted: entry data is only skipped past (which, for a compressed
// stream, means decompressing it and throwing it away), and no name is ever used as a path.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brevora::archive {

// Takes each part of the answer as it is made. flush is true where the part should reach the viewer at once (the
// first entries are complete, a count went on, the answer ended).
using AnswerSink = std::function<void(std::string_view part, bool flush)>;

// Reads length bytes at offset of the archive's file: fewer at its end, none past it.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t length)>;

// What a zip's central directory says beyond what the reading library gives: the archive's comment, and the packed
// size of each of the first entries (at most zip_directory_entries_limit of them), by their names as stored.
struct ZipDirectory {
    std::string comment;
    std::unordered_map<std::string, std::uint64_t> packed;
};
inline constexpr std::size_t zip_directory_entries_limit = 20000;

// Reads the end record and the central directory of the zip of file_size bytes that read_at reads; whatever is
// missing or malformed is left out.
[[nodiscard]] ZipDirectory read_zip_directory(std::uint64_t file_size, const ReadAt& read_at);

// Reads the archive in bytes and returns its whole answer (answer line included). For tests and fuzzing: every
// byte sequence gives some answer, or a failure's reason after "error: ".
[[nodiscard]] std::string list_archive_bytes(std::string_view bytes);

// Reads the archive that path names (a regular file of file_size bytes, read from its start; seekable, so that a
// zip's central directory is read without going through its data) and hands the answer to sink; read_at reads the
// same file, for what a zip's directory says. Returns the reason on failure, empty on success.
[[nodiscard]] std::string list_archive_file(const char* path, std::uint64_t file_size, const ReadAt& read_at,
                                            const AnswerSink& sink);

}  // namespace brevora::archive
