#pragma once
// The archive reader behind brevora-archive: an archive's entries, or a compressed file's text, written as the
// answer of listing_protocol.hpp. Nothing is extracted: entry data is only skipped past (which, for a compressed
// stream, means decompressing it and throwing it away), and no name is ever used as a path.

#include <functional>
#include <string>
#include <string_view>

namespace brevora::archive {

// Takes each part of the answer as it is made. flush is true where the part should reach the viewer at once (the
// first entries are complete, a count went on, the answer ended).
using AnswerSink = std::function<void(std::string_view part, bool flush)>;

// Reads the archive in bytes and returns its whole answer (answer line included). For tests and fuzzing: every
// byte sequence gives some answer, or a failure's reason after "error: ".
[[nodiscard]] std::string list_archive_bytes(std::string_view bytes);

// Reads the archive that path names (a regular file, read from its start; seekable, so that a zip's central
// directory is read without going through its data) and hands the answer to sink. zip_tail: the file's last bytes
// (up to 65,557 of them), where a zip keeps its comment. Returns the reason on failure, empty on success.
[[nodiscard]] std::string list_archive_file(const char* path, std::string_view zip_tail, const AnswerSink& sink);

// The comment of the zip whose last bytes are tail, taken from its end-of-central-directory record; empty when
// tail holds none.
[[nodiscard]] std::string zip_comment(std::string_view tail);

}  // namespace brevora::archive
