/*
 * Reads a file's start once and keeps it in m_held, so that prefix, take_prefix and read_in_blocks
 * share those bytes and the descriptor's offset stays just past what was read. All reading goes
 * through read_into, which records the end or a failure in m_at_end and m_read_failure; the
 * callers test these before reading again. Blocks that read_in_blocks takes from the descriptor
 * are not added to m_held, so prefix calls belong before it.
 */
#include "core/opened_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/file_reader.hpp"

namespace brevora::core {
namespace {

// Where a buffer for bytes of unknown count starts; it doubles as data comes.
constexpr std::size_t unknown_size_start = std::size_t{64} * 1024;

}  // namespace

OpenedFile OpenedFile::open(const std::string& path) {
    result<unique_fd> opened = open_for_reading(path);
    // The open's message becomes m_read_failure, which keeps the readers from ever calling read on
    // descriptor -1.
    if (!opened)
        return OpenedFile(path, -1, stat_following_links(path), std::move(opened).take_message());
    const int fd = opened->release();
    struct stat info {};
    // Missing metadata does not stop reading: no read failure is set, and prefix then sizes its
    // buffer as for a file of unknown length.
    if (::fstat(fd, &info) != 0)
        return OpenedFile(path, fd, error{os_error_text(errno)}, std::nullopt);
    return OpenedFile(path, fd, info, std::nullopt);
}

OpenedFile OpenedFile::adopt(std::string path, unique_fd fd) {
    const int held = fd.release();
    struct stat info {};
    if (::fstat(held, &info) != 0)
        return OpenedFile(std::move(path), held, error{os_error_text(errno)}, std::nullopt);
    return OpenedFile(std::move(path), held, info, std::nullopt);
}

OpenedFile::OpenedFile(std::string path, int fd, result<struct stat> metadata, std::optional<std::string> read_failure)
    : m_path(std::move(path)), m_fd(fd), m_metadata(std::move(metadata)), m_read_failure(std::move(read_failure)) {}

// The source's descriptor becomes -1, so just one of the two destructors closes it.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_metadata(std::move(other.m_metadata)),
      m_held(std::move(other.m_held)),
      m_at_end(other.m_at_end),
      m_read_failure(std::move(other.m_read_failure)) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
    // Without this test, self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_metadata = std::move(other.m_metadata);
        m_held = std::move(other.m_held);
        m_at_end = other.m_at_end;
        m_read_failure = std::move(other.m_read_failure);
    }
    return *this;
}

OpenedFile::~OpenedFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Bytes read before a failure still count in the result, so prefix can keep them.
std::size_t OpenedFile::read_into(char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(m_fd, buffer + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_read_failure = os_error_text(errno);
            break;
        }
        if (got == 0) {
            m_at_end = true;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

result<std::string_view> OpenedFile::prefix(std::size_t n) {
    std::size_t filled = m_held.size();
    if (filled < n && !m_at_end && !m_read_failure) {
        // A regular file's own size plus the one byte that tells whether it grew is allocated at once; anything
        // else grows as data comes.
        const bool regular = m_metadata && S_ISREG(m_metadata->st_mode);
        // For a regular file of 100 bytes and n = 1000, the buffer is 101 bytes: the first read
        // fills 100 and the next returns 0, which sets m_at_end without growing the buffer.
        const std::size_t expected = regular ? static_cast<std::size_t>(m_metadata->st_size) + 1 : unknown_size_start;
        std::size_t size = std::min(n, std::max(filled, expected));
        while (filled < n && !m_at_end && !m_read_failure) {
            if (filled == size)
                size = std::min(n, std::max(size * 2, unknown_size_start));
            m_held.resize(size);
            filled += read_into(m_held.data() + filled, size - filled);
        }
        // Cuts the unfilled tail, since m_held.size() is taken as the count of bytes really read.
        m_held.resize(filled);
    }
    // Tested before the failure, so a request that the held bytes cover succeeds even after a
    // later read failed.
    if (filled >= n)
        return std::string_view(m_held).substr(0, n);
    if (m_at_end)
        return std::string_view(m_held);
    // The loop stops only with enough bytes, at the end or on a failure, so a failure is set here.
    return error{*m_read_failure};
}

result<std::string> OpenedFile::take_prefix(std::size_t n) {
    const result<std::string_view> bytes = prefix(n);
    if (!bytes)
        return error{bytes.message()};
    // Drops held bytes beyond n, left by an earlier, longer prefix.
    m_held.resize(bytes->size());
    return std::exchange(m_held, std::string());
}

result<std::uint64_t> OpenedFile::read_in_blocks(std::uint64_t max_bytes, std::span<char> block,
                                                 const std::function<void(std::string_view)>& consume) {
    std::uint64_t total = 0;
    std::size_t handed_on = 0;  // held bytes already passed to consume
    while (total < max_bytes) {
        // With a block of 64 and max_bytes of 100, the steps ask for 64 and then 36.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), max_bytes - total));
        std::size_t filled = std::min(wanted, m_held.size() - handed_on);
        std::memcpy(block.data(), m_held.data() + handed_on, filled);
        handed_on += filled;
        if (filled < wanted && !m_at_end) {
            if (!m_read_failure)
                filled += read_into(block.data() + filled, wanted - filled);
            // Bytes gathered for this block before the failure are not passed to consume.
            if (m_read_failure)
                return error{*m_read_failure};
        }
        // Reached when the file ends exactly on a block boundary; consume never gets an empty
        // part.
        if (filled == 0)
            break;
        total += filled;
        consume(std::string_view(block.data(), filled));
        if (filled < wanted)
            break;
    }
    return total;
}

}  // namespace brevora::core
