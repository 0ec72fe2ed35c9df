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

    // Takes over the lock and the listening socket that the process which started this one claimed for it and
    // left open on inherited_lock_fd and inherited_socket_fd (see start_warm_instance): callers that came in between
    // wait on the socket already. Listens again, so that a caller's peer credentials name this process, and keeps
    // both descriptors from the programs this process starts. Fails when either descriptor is not what it should
    // be (not the display's socket, or the lock not held).
    [[nodiscard]] static core::result<Listener> adopt(const InstanceAddress& address);

    // The descriptors a started instance finds the lock and the socket on.
    static constexpr int inherited_lock_fd = 3;
    static constexpr int inherited_socket_fd = 4;

    Listener(Listener&&) noexcept = default;
    Listener& operator=(Listener&&) noexcept = default;
    ~Listener();

    [[nodiscard]] int fd() const noexcept { return m_socket.get(); }
    [[nodiscard]] int lock_fd() const noexcept { return m_lock.get(); }

    // Leaves the socket's file in place when this listener goes: the instance it was handed to serves it now.
    void hand_over() noexcept { m_path.clear(); }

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
