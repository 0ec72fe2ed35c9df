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

// The process id of the peer of fd when it could open every file this process can, and only those: the same user,
// the same groups (effective and supplementary), the same security label and the same mount, user, pid and
// network namespaces. The warm instance opens the files its callers name with its own rights: a confined caller of
// the same user (a sandboxed program, a shell after newgrp, another mount namespace) must start a preview of its
// own instead. Nothing when anything differs or cannot be told.
[[nodiscard]] std::optional<pid_t> peer_like_this_process(int fd);

}  // namespace brevora::handoff
