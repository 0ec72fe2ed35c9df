#include "handoff/peer.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"

namespace brevora::handoff {
namespace {

// Newer than the system's headers may be: a descriptor of the peer process as it was when it connected (Linux 6.5).
constexpr int peer_pidfd_option = 77;

std::optional<ucred> credentials_of(int fd) {
    // The kernel records the credentials when the connection is made; the peer cannot change what they say.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials;
}

std::optional<std::vector<gid_t>> sorted_groups(std::vector<gid_t> groups) {
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

std::optional<std::vector<gid_t>> peer_groups(int fd) {
    std::vector<gid_t> groups(64);
    for (;;) {
        socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            groups.resize(size / sizeof(gid_t));
            return sorted_groups(std::move(groups));
        }
        if (errno != ERANGE || size <= groups.size() * sizeof(gid_t))
            return std::nullopt;
        groups.resize(size / sizeof(gid_t));
    }
}

std::optional<std::vector<gid_t>> own_groups() {
    const int count = getgroups(0, nullptr);
    if (count < 0)
        return std::nullopt;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgroups(count, groups.data()) != count)
        return std::nullopt;
    return sorted_groups(std::move(groups));
}

// A security label without the terminator or line end that one source or the other adds.
std::string trimmed_label(std::string label) {
    while (!label.empty() && (label.back() == '\0' || label.back() == '\n'))
        label.pop_back();
    return label;
}

// The label in a process's attr/current file; empty when no security module labels processes (reading fails).
std::string label_in(const std::string& path) {
    const core::unique_fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string label(4096, '\0');
    const ssize_t got = file ? read(file.get(), label.data(), label.size()) : -1;
    label.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return trimmed_label(std::move(label));
}

// The peer's label as its socket carries it, or as its process shows it when the security module does not label
// sockets.
std::optional<std::string> peer_label(int fd, pid_t pid) {
    std::string label(256, '\0');
    for (;;) {
        socklen_t size = static_cast<socklen_t>(label.size());
        if (getsockopt(fd, SOL_SOCKET, SO_PEERSEC, label.data(), &size) == 0) {
            label.resize(size);
            return trimmed_label(std::move(label));
        }
        if (errno == ENOPROTOOPT)
            return label_in("/proc/" + std::to_string(pid) + "/attr/current");
        if (errno != ERANGE || size <= label.size())
            return std::nullopt;
        label.resize(size);
    }
}

bool same_namespaces(pid_t pid) {
    for (const char* kind : {"mnt", "user", "pid", "net"}) {
        struct stat theirs {};
        struct stat ours {};
        const std::string path = "/proc/" + std::to_string(pid) + "/ns/" + kind;
        if (stat(path.c_str(), &theirs) != 0 || stat((std::string("/proc/self/ns/") + kind).c_str(), &ours) != 0)
            return false;
        if (theirs.st_dev != ours.st_dev || theirs.st_ino != ours.st_ino)
            return false;
    }
    return true;
}

// Whether pidfd still names the running process pid: then what /proc/pid told was of the peer, not of a process
// that took its number after it ended.
bool still_the_peer(int pidfd, pid_t pid) {
    const std::string info = label_in("/proc/self/fdinfo/" + std::to_string(pidfd));
    const auto at = info.find("\nPid:\t");
    return at != std::string::npos && std::atol(info.c_str() + at + 6) == pid;
}

}  // namespace

std::optional<pid_t> peer_of_this_user(int fd) {
    const auto credentials = credentials_of(fd);
    if (!credentials || credentials->uid != geteuid())
        return std::nullopt;
    return credentials->pid;
}

std::optional<pid_t> peer_like_this_process(int fd) {
    const auto credentials = credentials_of(fd);
    // A peer in a pid namespace this process cannot see has the id 0.
    if (!credentials || credentials->uid != geteuid() || credentials->gid != getegid() || credentials->pid <= 0)
        return std::nullopt;
    const auto theirs = peer_groups(fd);
    const auto ours = own_groups();
    if (!theirs || !ours || *theirs != *ours)
        return std::nullopt;

    int pidfd = -1;
    socklen_t size = sizeof(pidfd);
    const bool pinned = getsockopt(fd, SOL_SOCKET, peer_pidfd_option, &pidfd, &size) == 0 && pidfd >= 0;
    const core::unique_fd peer(pinned ? pidfd : -1);
    const auto label = peer_label(fd, credentials->pid);
    if (!label || *label != label_in("/proc/self/attr/current"))
        return std::nullopt;
    if (!same_namespaces(credentials->pid))
        return std::nullopt;
    if (pinned && !still_the_peer(peer.get(), credentials->pid))
        return std::nullopt;
    return credentials->pid;
}

}  // namespace brevora::handoff
