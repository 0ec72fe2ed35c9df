#pragma once
// One file opened for one preview. Classification, the builder and image routing all read through this one value:
// the descriptor whose metadata was checked is the one that is read, and no byte is read from the file twice.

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

class OpenedFile {
public:
    // Opens path for reading without blocking (a FIFO with no writer reads as empty, a device with no data ready
    // fails with EAGAIN's text, a terminal never becomes the controlling one) and takes its metadata from the
    // descriptor. When path cannot be opened, the metadata is asked of the path itself (symbolic links followed), so
    // that an entry this process may not read is still described; every read then fails with the open's reason.
    // Never fails as a whole: each part carries its own outcome.
    [[nodiscard]] static OpenedFile open(const std::string& path);
    // A file that the caller opened itself (for reading, as open does), known as path; its metadata is taken from
    // the descriptor.
    [[nodiscard]] static OpenedFile adopt(std::string path, unique_fd fd);

    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile();

    // The path as given to open.
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    // The open descriptor, owned by this value and closed with it; -1 when the open failed. Its offset is past the
    // bytes read so far, so a reader of its own starts with pread or lseek.
    [[nodiscard]] int fd() const noexcept { return m_fd; }
    [[nodiscard]] bool is_open() const noexcept { return m_fd >= 0; }

    // The file's metadata, or why it could not be had as os_error_text.
    [[nodiscard]] const result<struct stat>& metadata() const noexcept { return m_metadata; }

    // The first n bytes of the file, or all of it when it is shorter. Only what is not held yet is read, and it is
    // kept for later calls. Fails with os_error_text of the open, or of a read failing before n bytes or the end
    // (that failure is kept: a later call that needs more fails with it too). The view lasts until the next call.
    [[nodiscard]] result<std::string_view> prefix(std::size_t n);

    // prefix(n) as an owned string that takes the held bytes with it, without a copy. Leaves nothing held: read
    // nothing more through this value afterwards.
    [[nodiscard]] result<std::string> take_prefix(std::size_t n);

    // Reads at most max_bytes from the start of the file through block: consume is called with each filled part
    // of block in file order, and every part but the last is block.size() bytes long. Bytes already held are
    // handed on first; the rest comes from the descriptor. Returns the number of bytes read; fails with
    // os_error_text of the open or the failing read (after consume may already have seen some blocks). block must
    // not be empty.
    [[nodiscard]] result<std::uint64_t> read_in_blocks(std::uint64_t max_bytes, std::span<char> block,
                                                       const std::function<void(std::string_view)>& consume);

private:
    OpenedFile(std::string path, int fd, result<struct stat> metadata, std::optional<std::string> read_failure);

    // Reads from the descriptor into buffer[0, size) until it is full, the file ends or a read fails.
    [[nodiscard]] std::size_t read_into(char* buffer, std::size_t size);

    std::string m_path;
    int m_fd = -1;
    result<struct stat> m_metadata;
    std::string m_held;                         // the file's first bytes, as far as they have been read
    bool m_at_end = false;                      // a read has reached the end of the file
    std::optional<std::string> m_read_failure;  // why reading stopped, once it has failed
};

}  // namespace brevora::core
