/*
 * Makes one process at a time the listener on a display's Unix socket and takes in its callers.
 * Ownership rests on an flock: claim takes the lock and binds a fresh socket, while adopt takes
 * over a lock and socket that the process inherited at fixed descriptor numbers. Both record the
 * device and inode of the socket's file, by which the destructor recognises the file it may
 * remove. accept_caller needs only the listening descriptor.
 */
#include "handoff/listener.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "handoff/peer.hpp"

namespace brevora::handoff {
namespace {

core::error system_error(const std::string& what) {
    return core::error{what + ": " + std::strerror(errno)};
}

}  // namespace

core::result<Listener> Listener::claim(const InstanceAddress& address) {
    Listener listener;
    listener.m_lock.reset(open(address.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!listener.m_lock)
        return system_error("cannot open " + address.lock_path);
    // Held until the process ends, whatever way it ends; a second instance of the display gives up here.
    if (flock(listener.m_lock.get(), LOCK_EX | LOCK_NB) != 0)
        return system_error("another instance runs");

    listener.m_socket.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.m_socket)
        return system_error("cannot make a socket");
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    // The copy includes the terminating null, so the path has to fit sun_path with it: at most 107
    // characters on Linux.
    std::memcpy(name.sun_path, address.socket_path.c_str(), address.socket_path.size() + 1);
    // Under the lock, a file at the path can only be left from an instance that ended without removing it.
    unlink(address.socket_path.c_str());
    if (bind(listener.m_socket.get(), reinterpret_cast<const sockaddr*>(&name), sizeof(name)) != 0) {
        return system_error("cannot bind " + address.socket_path);
    }
    // Set only once bind has made the file: an earlier failure leaves the path alone, a later one
    // lets the destructor remove it.
    listener.m_path = address.socket_path;
    struct stat info {};
    if (lstat(address.socket_path.c_str(), &info) == 0) {
        listener.m_device = info.st_dev;
        listener.m_inode = info.st_ino;
    }
    // Callers cannot connect before listen, so the mode is narrowed first.
    if (chmod(address.socket_path.c_str(), 0600) != 0 || listen(listener.m_socket.get(), 16) != 0) {
        return system_error("cannot listen on " + address.socket_path);
    }
    return listener;
}

core::result<Listener> Listener::adopt(const InstanceAddress& address) {
    Listener listener;
    listener.m_lock.reset(inherited_lock_fd);
    listener.m_socket.reset(inherited_socket_fd);
    // The lock is this process's already (the descriptor shares the claimer's open file): taking it again succeeds
    // at once, and fails only when the descriptor is some other file's.
    if (flock(listener.m_lock.get(), LOCK_EX | LOCK_NB) != 0)
        return system_error("the inherited lock is not held");
    struct stat socket_info {};
    struct stat path_info {};
    if (fstat(listener.m_socket.get(), &socket_info) != 0 || !S_ISSOCK(socket_info.st_mode) ||
        lstat(address.socket_path.c_str(), &path_info) != 0 || !S_ISSOCK(path_info.st_mode))
        return system_error("the inherited socket is not the display's");
    // A socket's descriptor and its file report different inodes, so the bound address is what
    // ties the two together.
    sockaddr_un bound{};
    socklen_t length = sizeof(bound);
    if (getsockname(listener.m_socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        bound.sun_family != AF_UNIX || std::string(bound.sun_path) != address.socket_path)
        return system_error("the inherited socket is not the display's");
    // The descriptors had to survive an exec to get here; left that way, a program started later
    // would inherit them and could keep the lock held.
    for (const int fd : {listener.m_lock.get(), listener.m_socket.get()}) {
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
            return system_error("cannot keep the inherited descriptors to this process");
    }
    // Listening again keeps the queued callers and, on Linux, makes the credentials they read name
    // this process instead of the claimer.
    const int flags = fcntl(listener.m_socket.get(), F_GETFL);
    if (flags < 0 || fcntl(listener.m_socket.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        listen(listener.m_socket.get(), 16) != 0)
        return system_error("cannot listen on " + address.socket_path);
    listener.m_path = address.socket_path;
    listener.m_device = path_info.st_dev;
    listener.m_inode = path_info.st_ino;
    return listener;
}

Listener::~Listener() {
    if (m_path.empty())
        return;
    struct stat info {};
    // A different inode means the path now holds another listener's file, which has to stay.
    if (lstat(m_path.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode) {
        unlink(m_path.c_str());
    }
}

// An empty optional means that no caller is waiting; a caller that peer_like_this_process turns
// down is dropped and the next one tried.
core::result<std::optional<Caller>> accept_caller(int listen_fd) {
    for (;;) {
        core::unique_fd fd(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Such a shortage can leave the caller queued, so it must not look like an empty
            // queue.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                return system_error("cannot accept a caller");
            return std::optional<Caller>();
        }
        if (auto pid = peer_like_this_process(fd.get())) {
            return std::optional<Caller>(Caller{std::move(fd), *pid});
        }
    }
}

}  // namespace brevora::handoff
