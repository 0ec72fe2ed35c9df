#pragma once
// The parts of an office document: the entries of its zip file, read through libarchive with bounds on what they
// may expand to, so that a compression bomb ends in a message rather than in the memory limit.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

struct archive;  // libarchive's handle

namespace brevora::document {

using core::error;
using core::result;

// Bytes that one part read whole may expand to, and all parts read whole together.
inline constexpr std::size_t part_limit_bytes = std::size_t{64} * 1024 * 1024;
inline constexpr std::size_t parts_limit_bytes = std::size_t{160} * 1024 * 1024;

// The parts of one document, each read whole. Names are the zip's, without a leading "/".
using part_map = std::map<std::string, std::string, std::less<>>;

// Reads every part of the zip file on fd whose name want accepts. Fails when the file is no zip file, a part
// cannot be read, or the parts grow past the limits above.
[[nodiscard]] result<part_map> read_parts(int fd, const std::function<bool(std::string_view)>& want);

// One part read in blocks as it is decompressed, for a part that may be far larger than what is shown of it.
class part_stream {
public:
    // The part named name of the zip file on fd. Fails when the file is no zip file or has no such part.
    [[nodiscard]] static result<part_stream> open(int fd, std::string_view name);
    part_stream(part_stream&&) noexcept;
    part_stream& operator=(part_stream&&) noexcept;
    ~part_stream();

    // The next block; empty at the end of the part, or on a failure that failure() then names.
    [[nodiscard]] std::string_view next();
    [[nodiscard]] const std::string& failure() const noexcept { return m_failure; }

private:
    part_stream() = default;
    ::archive* m_archive = nullptr;
    std::vector<char> m_block;
    std::string m_failure;
};

// Joins a relationship's target to the folder of the part that names it ("word/document.xml" + "media/a.png"
// gives "word/media/a.png"; an absolute target "/xl/a.xml" gives "xl/a.xml"); ".." steps up. Empty for a target
// outside the document (an address with a scheme) or above its root.
[[nodiscard]] std::string resolve_target(std::string_view source_part, std::string_view target);

}  // namespace brevora::document
