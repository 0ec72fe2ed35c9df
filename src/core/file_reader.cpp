#include "core/file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace brevora::core {
namespace {

// strerror_r's GNU form may return a static text instead of filling the buffer.
[[maybe_unused]] const char* description_of(const char* returned, const char*) {
    return returned;
}
[[maybe_unused]] const char* description_of(int, const char* buffer) {
    return buffer;
}

unique_fd open_descriptor(const std::string& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    // O_NOCTTY: previewing a terminal device must not make it our controlling terminal.
    return unique_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The size to allocate first: a regular file's own size plus the one byte that tells whether it grew,
// otherwise a modest start that grows as data comes.
std::size_t first_capacity(int fd, std::size_t max_bytes) {
    struct stat info {};
    std::size_t expected = std::size_t{64} * 1024;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        expected = static_cast<std::size_t>(info.st_size) + 1;
    return std::min(max_bytes, expected);
}

// Fills buffer[0, size) as far as the file goes. Returns the count read, or -1 with errno set on a failure
// other than an interrupted call.
ssize_t read_fully(int fd, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd, buffer + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

}  // namespace

std::string os_error_text(int error_number) {
    // The "C" locale gives the English description whatever LANG says.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* description = c_locale ? strerror_l(error_number, c_locale) : nullptr;
    char buffer[256] = {};
    if (description == nullptr)
        description = description_of(strerror_r(error_number, buffer, sizeof buffer), buffer);
    return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

result<struct stat> stat_following_links(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return error{os_error_text(errno)};
    return info;
}

std::optional<std::string> why_unreadable(const std::string& path) {
    // The effective ids decide, as they do for open().
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return os_error_text(errno);
    return std::nullopt;
}

result<unique_fd> open_for_reading(const std::string& path) {
    unique_fd fd = open_descriptor(path);
    if (!fd)
        return error{os_error_text(errno)};
    return fd;
}

result<std::string> read_prefix(const std::string& path, std::size_t max_bytes) {
    unique_fd fd = open_descriptor(path);
    if (fd.get() < 0)
        return error{os_error_text(errno)};

    std::string bytes;
    bytes.resize(first_capacity(fd.get(), max_bytes));
    std::size_t filled = 0;
    while (filled < max_bytes) {
        if (filled == bytes.size())
            bytes.resize(std::min(max_bytes, bytes.size() * 2));
        const ssize_t got = read_fully(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return error{os_error_text(errno)};
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

result<std::uint64_t> read_in_blocks(const std::string& path, std::uint64_t max_bytes, std::span<char> block,
                                     const std::function<void(std::string_view)>& consume) {
    unique_fd fd = open_descriptor(path);
    if (fd.get() < 0)
        return error{os_error_text(errno)};

    std::uint64_t total = 0;
    while (total < max_bytes) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), max_bytes - total));
        const ssize_t got = read_fully(fd.get(), block.data(), wanted);
        if (got < 0)
            return error{os_error_text(errno)};
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        consume(std::string_view(block.data(), static_cast<std::size_t>(got)));
        if (static_cast<std::size_t>(got) < wanted)
            break;
    }
    return total;
}

}  // namespace brevora::core
