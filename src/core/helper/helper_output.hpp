#pragma once
// The helper's end of its two streams (protocol.hpp): writing the answer whole, and the one line of reason with which
// a helper fails. Header-only, so that the helpers, which link nothing of the core, include it.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::core::helper {

// Writes all of bytes to fd, going on after interrupted writes; false when a write fails.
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

// Writes reason as the helper's one line on its standard error and returns the helper's failure status, 1.
inline int fail(std::string_view reason) {
    std::string line(reason);
    line += '\n';
    (void)write_all(STDERR_FILENO, line);
    return 1;
}

// Writes answer (its type line included) on the standard output and returns the helper's exit status.
inline int answer(std::string_view answer) {
    return write_all(STDOUT_FILENO, answer) ? 0 : fail("cannot send the answer");
}

}  // namespace brevora::core::helper
