#include "handoff/peer.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace brevora::handoff {

std::optional<pid_t> peer_of_this_user(int fd) {
    // The kernel records the credentials when the connection is made; the peer cannot change what they say.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) {
        return std::nullopt;
    }
    if (credentials.uid != geteuid()) {
        return std::nullopt;
    }
    return credentials.pid;
}

}  // namespace brevora::handoff
