#include "core/file_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brevora::core {
namespace {

class unique_fd {
public:
    explicit unique_fd(int fd) noexcept : m_fd(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// strerror_r's GNU form may return a static text instead of filling the buffer.
[[maybe_unused]] const char* description_of(const char* returned, const char*) { return returned; }
[[maybe_unused]] const char* description_of(int, const char* buffer) { return buffer; }

}  // namespace

std::string os_error_text(int error_number) {
    // The "C" locale gives the English description whatever LANG says.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* description = c_locale ? strerror_l(error_number, c_locale) : nullptr;
    char buffer[256] = {};
    if (description == nullptr) description = description_of(strerror_r(error_number, buffer, sizeof buffer), buffer);
    return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

result<struct stat> stat_following_links(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return error{os_error_text(errno)};
    return info;
}

result<std::string> read_prefix(const std::string& path, std::size_t max_bytes) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    // O_NOCTTY: previewing a terminal device must not make it our controlling terminal.
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return error{os_error_text(errno)};

    std::string bytes;
    struct stat info {};
    // A regular file's size lets us read it into one exact buffer; other entries grow the buffer as they go.
    std::size_t expected = 64 * 1024;
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) expected = static_cast<std::size_t>(info.st_size) + 1;
    bytes.resize(std::min(max_bytes, expected));

    std::size_t filled = 0;
    while (filled < max_bytes) {
        if (filled == bytes.size()) bytes.resize(std::min(max_bytes, bytes.size() * 2));
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return error{os_error_text(errno)};
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace brevora::core
