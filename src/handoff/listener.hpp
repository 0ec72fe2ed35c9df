#pragma once
// The warm instance's listening socket and the callers it accepts.

#include <sys/types.h>

#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "handoff/location.hpp"

namespace brevora::handoff {

// The one listening socket of a display's instance, with the lock that makes it the only one. Removes the socket's
// file when it ends, unless another instance has put its own there since.
class Listener {
public:
    // Takes the display's lock without waiting and then the socket (a stale file left by an instance that was
    // killed is replaced). Fails when another instance holds the lock or the socket cannot be made.
    [[nodiscard]] static core::result<Listener> claim(const InstanceAddress& address);

    Listener(Listener&&) noexcept = default;
    Listener& operator=(Listener&&) noexcept = default;
    ~Listener();

    [[nodiscard]] int fd() const noexcept { return m_socket.get(); }

private:
    Listener() = default;

    core::unique_fd m_lock;
    core::unique_fd m_socket;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

struct Caller {
    core::unique_fd socket;  // non-blocking
    pid_t pid = 0;           // the caller's process id, as the kernel saw it connect
};

// The next waiting caller on the listening socket listen_fd, or nothing when no one waits. A caller that could not
// open every file this process can (peer_like_this_process) is turned away (its connection closed: it starts a
// preview of its own) and nothing is returned for it. Fails, with the system's reason, when the process or the
// system is short of descriptors or memory: the caller is still waiting, and accepting it again at once would
// fail the same way.
[[nodiscard]] core::result<std::optional<Caller>> accept_caller(int listen_fd);

}  // namespace brevora::handoff
