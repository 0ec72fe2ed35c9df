#include "core/file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/opened_file.hpp"

namespace brevora::core {
namespace {

// strerror_r's GNU form may return a static text instead of filling the buffer.
[[maybe_unused]] const char* description_of(const char* returned, const char*) {
    return returned;
}
[[maybe_unused]] const char* description_of(int, const char* buffer) {
    return buffer;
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
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    // O_NOCTTY: previewing a terminal device must not make it our controlling terminal.
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return error{os_error_text(errno)};
    return fd;
}

result<std::string> read_prefix(const std::string& path, std::size_t max_bytes) {
    return OpenedFile::open(path).take_prefix(max_bytes);
}

}  // namespace brevora::core
