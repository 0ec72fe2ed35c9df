#pragma once
// The warm instance's half of the hand-off: its listening socket, the callers it accepts and their requests.

#include <sys/types.h>

#include <optional>
#include <string>

#include "core/handoff_request.hpp"
#include "core/result.hpp"
#include "handoff/location.hpp"
#include "handoff/unique_fd.hpp"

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

    unique_fd m_lock;
    unique_fd m_socket;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

struct Caller {
    unique_fd socket;  // non-blocking
    pid_t pid = 0;     // the caller's process id, as the kernel saw it connect
};

// The next waiting caller on the listening socket listen_fd, or nothing when no one waits. A caller of another user
// is turned away (its connection closed) and nothing is returned for it.
[[nodiscard]] std::optional<Caller> accept_caller(int listen_fd);

// Collects one request from a caller's socket as it arrives: the bytes and the working folder that travels with
// them. Anything over the limit, without a folder, or not a request fails it.
class RequestReader {
public:
    enum class Progress { more, complete, failed };

    // Reads what fd holds now, without blocking and never past the end of the request.
    Progress read_from(int fd);

    // The decoded request, once read_from has said complete.
    [[nodiscard]] core::result<core::HandoffRequest> request() const;

    // The caller's working folder, once complete; the reader no longer holds it.
    [[nodiscard]] unique_fd take_folder() noexcept { return std::move(m_folder); }

private:
    Progress fail() noexcept;

    std::string m_bytes;
    std::size_t m_expected = core::handoff_header_size;
    bool m_header_read = false;
    bool m_failed = false;
    unique_fd m_folder;
};

}  // namespace brevora::handoff
