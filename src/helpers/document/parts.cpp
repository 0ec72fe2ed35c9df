/*
 * Reads entries of a zip file through libarchive, either whole into a map or as a stream of
 * blocks, and resolves the paths by which one entry refers to another. Both ways of reading start
 * in open_zip, which rewinds the descriptor, so one fd can be read again later but not by two
 * readers in turns, since they would share its offset. Names are compared once entry_name has
 * dropped their leading slashes, and resolve_target yields names in that same form. An empty block
 * from part_stream::next must be followed by a look at failure().
 */
#include "helpers/document/parts.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace brevora::document {
namespace {

struct archive_closer {
    void operator()(archive* handle) const noexcept { archive_read_free(handle); }
};
using archive_handle = std::unique_ptr<archive, archive_closer>;

constexpr std::size_t read_block_bytes = 64 * 1024;

// The zip file on fd, from its start, read through its central directory.
result<archive_handle> open_zip(int fd) {
    // An earlier reading leaves the offset elsewhere; a descriptor that cannot seek, such as a
    // pipe, fails here.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return error{"the file cannot be read from its start"};
    archive_handle handle(archive_read_new());
    if (!handle)
        return error{"out of memory"};
    // No other format and no outer compression is enabled, so a tar file or a gzipped zip is
    // refused at opening.
    archive_read_support_format_zip_seekable(handle.get());
    if (archive_read_open_fd(handle.get(), fd, read_block_bytes) != ARCHIVE_OK)
        return error{"the file is not a readable zip file"};
    return handle;
}

std::string archive_failure(archive* handle, std::string_view what) {
    // libarchive may have no text for a failure, and a string must not be built from null.
    const char* text = archive_error_string(handle);
    return std::string(what) + (text != nullptr ? std::string(": ") + text : std::string());
}

std::string entry_name(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    std::string_view text = name != nullptr ? name : "";
    while (text.starts_with('/'))
        text.remove_prefix(1);
    return std::string(text);
}

// Visits the entries of the zip on fd; visit(handle, name) returns false to stop.
template <class Visit>
result<bool> each_entry(int fd, Visit&& visit) {
    auto opened = open_zip(fd);
    if (!opened)
        return error{opened.message()};
    archive* handle = opened->get();
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(handle, &entry);
        if (status == ARCHIVE_EOF)
            return true;
        // The codes fall as they grow graver: a warning (-20) still gives a usable entry, while
        // failed (-25) and fatal (-30) end the walk.
        if (status < ARCHIVE_WARN)
            return error{archive_failure(handle, "the zip file is damaged")};
        // visit may leave the entry's data unread, since reading the next header skips the rest.
        // The handle is only lent to it: opened frees the archive when the walk ends.
        auto visited = visit(handle, entry_name(entry));
        if (!visited)
            return error{visited.message()};
        if (!visited.value())
            return false;
    }
}

}  // namespace

result<part_map> read_parts(int fd, const std::function<bool(std::string_view)>& want) {
    part_map parts;
    std::size_t total = 0;
    std::vector<char> block(read_block_bytes);
    auto walked = each_entry(fd, [&](archive* handle, const std::string& name) -> result<bool> {
        if (!want(name))
            return true;
        // Made before any data is read, so an empty entry still appears in the map. A repeated
        // name adds to the same string.
        std::string& bytes = parts[name];
        for (;;) {
            const la_ssize_t got = archive_read_data(handle, block.data(), block.size());
            if (got < 0)
                return error{archive_failure(handle, "a part of the document cannot be read")};
            if (got == 0)
                return true;
            const auto size = static_cast<std::size_t>(got);
            total += size;
            // Checked before the append and on the bytes really produced, not on the sizes that
            // the zip's headers claim, so the map never grows past a limit.
            if (bytes.size() + size > part_limit_bytes || total > parts_limit_bytes)
                return error{"the document's parts expand to more than " + std::to_string(parts_limit_bytes >> 20) +
                             " MiB"};
            bytes.append(block.data(), size);
        }
    });
    if (!walked)
        return error{walked.message()};
    return parts;
}

result<part_stream> part_stream::open(int fd, std::string_view wanted) {
    auto opened = open_zip(fd);
    if (!opened)
        return error{opened.message()};
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(opened->get(), &entry);
        if (status == ARCHIVE_EOF)
            return error{"the document has no part " + std::string(wanted)};
        if (status < ARCHIVE_WARN)
            return error{archive_failure(opened->get(), "the zip file is damaged")};
        // The first entry of that name wins, and the archive is left at the start of its data,
        // where next() goes on.
        if (entry_name(entry) == wanted)
            break;
    }
    part_stream stream;
    // The stream owns the archive before the resize, so its destructor frees it even if that
    // throws.
    stream.m_archive = opened->release();
    stream.m_block.resize(read_block_bytes);
    return stream;
}

part_stream::part_stream(part_stream&& other) noexcept
    : m_archive(std::exchange(other.m_archive, nullptr)),
      m_block(std::move(other.m_block)),
      m_failure(std::move(other.m_failure)) {}

part_stream& part_stream::operator=(part_stream&& other) noexcept {
    // The old archive goes to other, whose destructor frees it.
    std::swap(m_archive, other.m_archive);
    m_block.swap(other.m_block);
    m_failure.swap(other.m_failure);
    return *this;
}

part_stream::~part_stream() {
    if (m_archive != nullptr)
        archive_read_free(m_archive);
}

std::string_view part_stream::next() {
    if (m_archive == nullptr || !m_failure.empty())
        return {};
    const la_ssize_t got = archive_read_data(m_archive, m_block.data(), m_block.size());
    if (got < 0) {
        m_failure = archive_failure(m_archive, "a part of the document cannot be read");
        return {};
    }
    // At the end got is 0 and the view is empty. The view points into m_block, which the following
    // call overwrites.
    return {m_block.data(), static_cast<std::size_t>(got)};
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
    if (target.find(':') != std::string_view::npos)
        return {};
    std::vector<std::string_view> steps;
    const auto push_path = [&steps](std::string_view path) {
        while (!path.empty()) {
            const auto slash = path.find('/');
            const std::string_view step = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            if (step.empty() || step == ".")
                continue;
            if (step == "..") {
                if (steps.empty())
                    return false;
                steps.pop_back();
            } else {
                steps.push_back(step);
            }
        }
        return true;
    };
    // "../media/a.png" from "ppt/slides/slide1.xml" starts with the steps ppt and slides; ".."
    // drops slides, which gives "ppt/media/a.png". A source without a slash lies at the root and
    // adds no steps.
    if (!target.starts_with('/')) {
        const auto folder_end = source_part.rfind('/');
        if (folder_end != std::string_view::npos && !push_path(source_part.substr(0, folder_end)))
            return {};
    }
    if (!push_path(target))
        return {};
    std::string joined;
    for (const std::string_view step : steps) {
        if (!joined.empty())
            joined += '/';
        joined += step;
    }
    return joined;
}

}  // namespace brevora::document
