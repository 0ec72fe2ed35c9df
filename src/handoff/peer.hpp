#pragma once
// Who is at the other end of a Unix socket.

#include <sys/types.h>

#include <optional>

namespace brevora::handoff {

// The process id of the peer of the connected socket fd when it runs as this process's effective user; nothing
// for another user or when the kernel cannot say.
[[nodiscard]] std::optional<pid_t> peer_of_this_user(int fd);

[[nodiscard]] inline bool peer_is_this_user(int fd) {
    return peer_of_this_user(fd).has_value();
}

}  // namespace brevora::handoff
