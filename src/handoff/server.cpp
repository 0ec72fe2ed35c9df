#include "handoff/server.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brevora::handoff {
namespace {

// The caller's working folder, folder, as an absolute path that this process can search and that still names that
// very folder; nothing when there is none (a folder removed, renamed away or behind one without search right). The
// instance never changes its own working folder for a caller: several previews and their command threads run at
// once, and each takes its relative paths from its caller's folder through this path.
std::optional<std::string> caller_folder_path(int folder) {
    std::string link = "/proc/self/fd/" + std::to_string(folder);
    std::string path(4096, '\0');
    const ssize_t length = readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    if (path.front() != '/')
        return std::nullopt;
    struct stat by_descriptor {};
    struct stat by_path {};
    if (fstat(folder, &by_descriptor) != 0 || stat(path.c_str(), &by_path) != 0)
        return std::nullopt;
    if (by_descriptor.st_dev != by_path.st_dev || by_descriptor.st_ino != by_path.st_ino)
        return std::nullopt;
    if (access(path.c_str(), X_OK) != 0)
        return std::nullopt;
    return path;
}

}  // namespace

RequestReader::Progress RequestReader::fail() noexcept {
    m_failed = true;
    m_folder.reset();
    return Progress::failed;
}

RequestReader::Progress RequestReader::read_from(int fd) {
    if (m_failed)
        return Progress::failed;
    while (m_bytes.size() < m_expected) {
        const std::size_t offset = m_bytes.size();
        m_bytes.resize(m_expected);
        iovec chunk{m_bytes.data() + offset, m_expected - offset};
        msghdr message{};
        message.msg_iov = &chunk;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        ssize_t got = recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        m_bytes.resize(offset + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Progress::more;
        if (got <= 0)
            return fail();

        // Every descriptor that arrives is taken in, so none stays open; only the first one counts.
        bool extra = (message.msg_flags & MSG_CTRUNC) != 0;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int received = -1;
                std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                core::unique_fd owned(received);
                if (!m_folder) {
                    m_folder = std::move(owned);
                } else {
                    extra = true;
                }
            }
        }
        if (extra)
            return fail();

        if (!m_header_read && m_bytes.size() == request_header_size) {
            auto size = request_size(m_bytes);
            if (!size)
                return fail();
            m_header_read = true;
            m_expected = size.value();
        }
    }
    struct stat info {};
    if (!m_folder || fstat(m_folder.get(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail();
    return Progress::complete;
}

core::result<Request> RequestReader::request() const {
    if (m_failed)
        return core::error{"the request was refused"};
    return decode_request(m_bytes);
}

PendingCaller::Step PendingCaller::advance() {
    if (!m_request)
        return take_request();
    // The caller answers the acceptance with the go-ahead, or has given up and started cold.
    char go = 0;
    if (recv(socket(), &go, 1, MSG_DONTWAIT) != 1 || go != reply_go)
        return Step::refused;
    return Step::ready;
}

PendingCaller::Step PendingCaller::take_request() {
    switch (m_reader.read_from(socket())) {
    case RequestReader::Progress::more:
        return Step::more;
    case RequestReader::Progress::failed:
        return Step::refused;
    case RequestReader::Progress::complete:
        break;
    }
    auto request = m_reader.request();
    // A request for another display would open its window on the wrong screen.
    if (!request || request->display != m_display)
        return Step::refused;
    // A folder the instance cannot find by its path would resolve a relative path elsewhere, or not at all: such a
    // caller starts cold instead.
    const core::unique_fd folder = m_reader.take_folder();
    auto folder_path = caller_folder_path(folder.get());
    if (!folder_path)
        return Step::refused;
    if (send(socket(), &reply_accepted, 1, MSG_NOSIGNAL) != 1)
        return Step::refused;
    m_request = std::move(request).value();
    m_folder = std::move(*folder_path);
    return Step::more;
}

void send_outcome(int socket, const Outcome& outcome) {
    const std::string bytes = encode_outcome(outcome);
    (void)send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

}  // namespace brevora::handoff
