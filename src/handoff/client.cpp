#include "handoff/client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/unique_fd.hpp"
#include "handoff/location.hpp"
#include "handoff/peer.hpp"

namespace brevora::handoff {
namespace {

using clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever"; a deadline already
// passed gives 0, which still checks the descriptor once.
int remaining_ms(clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// True only when a requested event arrived: a hang-up or error reported alone counts as failure.
// After a signal the wait resumes with the time that is left, so repeated signals cannot stretch
// the deadline.
bool wait_for(int fd, short events, clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// The working folder goes along as a descriptor, so the instance resolves a relative path against the very folder
// this process is in, even one that was renamed or that no path reaches.
bool send_request(int fd, const std::string& bytes, int cwd, clock::time_point deadline) {
    std::size_t sent = 0;
    bool fd_sent = false;
    while (sent < bytes.size()) {
        if (!wait_for(fd, POLLOUT, deadline))
            return false;
        iovec chunk{const_cast<char*>(bytes.data() + sent), bytes.size() - sent};
        msghdr message{};
        message.msg_iov = &chunk;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        // The descriptor rides on the first sendmsg that succeeds. A call that failed with EINTR
        // or EAGAIN sent nothing, so the retry attaches it again; after a partial write the
        // remaining bytes go without it, or the instance would receive it twice.
        if (!fd_sent) {
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &cwd, sizeof(int));
        }
        // MSG_NOSIGNAL turns a vanished instance into an EPIPE error; the default SIGPIPE would
        // end this process before it could start cold.
        ssize_t written = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        fd_sent = true;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

std::string startup_id() {
    // Whichever the launcher gave; a cold start would have taken it from the same variable.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return {};
}

// How long ago process pid started, from its start time in /proc (clock ticks since boot) and the time since boot;
// nothing when either cannot be read.
std::optional<long long> process_age_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name, in parentheses, may hold spaces: the fields are counted from after its closing one.
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(name_end + 1));
    std::string field;
    // Field 22 of the line is the start time; the text after the name begins with field 3.
    for (int index = 3; index < 22 && fields >> field; ++index) {
    }
    unsigned long long start_ticks = 0;
    double uptime_s = 0;
    std::ifstream uptime("/proc/uptime");
    const long ticks_per_s = sysconf(_SC_CLK_TCK);
    if (!(fields >> start_ticks) || !(uptime >> uptime_s) || ticks_per_s <= 0)
        return std::nullopt;
    return static_cast<long long>(uptime_s * 1000) -
           static_cast<long long>(start_ticks * 1000 / static_cast<unsigned long long>(ticks_per_s));
}

int accept_timeout() {
    const char* text = std::getenv(accept_timeout_variable);
    if (text == nullptr || text[0] == '\0')
        return accept_timeout_ms;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 60000: "80" gives 80, while "80ms", "0" and
    // "70000" fall back to the default.
    return *end == '\0' && value > 0 && value <= 60000 ? static_cast<int>(value) : accept_timeout_ms;
}

}  // namespace

std::optional<Outcome> hand_off(const char* argument) {
    auto deadline = clock::now() + std::chrono::milliseconds(accept_timeout());
    auto address = instance_address(false);
    if (!address)
        return std::nullopt;

    Request request;
    if (argument != nullptr)
        request.argument.emplace(argument);
    request.display = address->display;
    request.startup_id = startup_id();
    auto bytes = encode_request(request);
    if (!bytes)
        return std::nullopt;

    core::unique_fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return std::nullopt;
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::memcpy(name.sun_path, address->socket_path.c_str(), address->socket_path.size() + 1);
    // A full backlog answers EAGAIN at once: an instance that busy counts as none.
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&name), sizeof(name)) != 0)
        return std::nullopt;
    const std::optional<pid_t> instance = peer_of_this_user(fd.get());
    if (!instance)
        return std::nullopt;
    // An instance that has only just started (the previous preview's window closed a moment ago) takes longer to
    // answer than a ready one, and less long than starting cold: a burst of previews waits for it.
    if (const auto age = process_age_ms(*instance); age && *age < starting_age_ms)
        deadline = std::max(deadline, clock::now() + std::chrono::milliseconds(starting_timeout_ms));

    core::unique_fd cwd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cwd)
        return std::nullopt;
    if (!send_request(fd.get(), bytes.value(), cwd.get(), deadline))
        return std::nullopt;

    // The socket's credentials name the process that listened on it last. A cold start claims the socket for the
    // instance it starts as its window closes and then ends: a caller that came in between finds that process gone,
    // and the instance, still getting ready, answers once it has taken the socket over.
    bool answered = wait_for(fd.get(), POLLIN, deadline);
    if (!answered && !process_age_ms(*instance))
        answered = wait_for(fd.get(), POLLIN, clock::now() + std::chrono::milliseconds(starting_timeout_ms));
    char reply = 0;
    if (!answered || recv(fd.get(), &reply, 1, 0) != 1 || reply != reply_accepted) {
        return std::nullopt;
    }
    // From the go-ahead on, the instance shows the window and this process waits for it, whatever follows.
    if (send(fd.get(), &reply_go, 1, MSG_NOSIGNAL) != 1)
        return std::nullopt;

    std::string answer;
    char buffer[4096];
    for (;;) {
        pollfd entry{fd.get(), POLLIN, 0};
        if (poll(&entry, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        ssize_t got = recv(fd.get(), buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
        if (answer.size() > outcome_limit)
            break;
    }
    auto outcome = decode_outcome(answer);
    if (!outcome)
        return Outcome{1, outcome.message()};
    return std::move(outcome).value();
}

}  // namespace brevora::handoff
