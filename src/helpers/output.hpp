#pragma once
// What the media and font helpers write: their answer on the standard output, or one line of reason on the standard
// error (core/helper/protocol.hpp).

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace brevora::helpers {

[[nodiscard]] inline bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes reason as the helper's one line of failure and returns the failing exit status.
inline int fail(std::string_view reason) {
    std::string line(reason);
    line += '\n';
    (void)write_all(STDERR_FILENO, line);
    return 1;
}

// Writes answer (its type line included) and returns the exit status.
inline int answer(std::string_view answer) {
    return write_all(STDOUT_FILENO, answer) ? 0 : fail("cannot send the answer");
}

}  // namespace brevora::helpers
