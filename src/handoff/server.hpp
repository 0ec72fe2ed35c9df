#pragma once
// The warm instance's end of one hand-off: the caller's request and working folder as they arrive, the replies that
// take the request, and the outcome sent back once the preview has ended.

#include <cstddef>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"
#include "handoff/listener.hpp"
#include "handoff/request.hpp"

namespace brevora::handoff {

// A caller has this long from connecting to sending the go-ahead; one that stalls is dropped.
inline constexpr unsigned request_timeout_ms = 2000;

// Collects one request from a caller's socket as it arrives: the bytes and the working folder that travels with
// them. Anything over the limit, without a folder, or not a request fails it.
class RequestReader {
public:
    enum class Progress { more, complete, failed };

    // Reads what fd holds now, without blocking and never past the end of the request.
    Progress read_from(int fd);

    // The decoded request, once read_from has said complete.
    [[nodiscard]] core::result<Request> request() const;

    // The caller's working folder, once complete; the reader no longer holds it.
    [[nodiscard]] core::unique_fd take_folder() noexcept { return std::move(m_folder); }

private:
    Progress fail() noexcept;

    std::string m_bytes;
    std::size_t m_expected = request_header_size;
    bool m_header_read = false;
    bool m_failed = false;
    core::unique_fd m_folder;
};

// One accepted caller of the instance of display, from its connection to the go-ahead.
class PendingCaller {
public:
    enum class Step { more, ready, refused };

    PendingCaller(Caller caller, std::string display) : m_caller(std::move(caller)), m_display(std::move(display)) {}

    // Goes as far as what the caller has sent allows, without blocking: reads its request and folder and accepts
    // them, then takes the go-ahead. more: call again once socket() is readable. refused: drop the caller; its
    // connection closes and it starts cold. That happens for a request it could not have sent, one for another
    // display, a folder that this process cannot find by its path, or anything but the go-ahead after the
    // acceptance. ready: the go-ahead came; the preview can be shown.
    [[nodiscard]] Step advance();

    [[nodiscard]] int socket() const noexcept { return m_caller.socket.get(); }
    // Once ready: the caller's request, and its working folder as an absolute path.
    [[nodiscard]] const Request& request() const noexcept { return *m_request; }
    [[nodiscard]] const std::string& folder() const noexcept { return m_folder; }
    // Once ready: the caller, which waits on its socket for send_outcome.
    [[nodiscard]] Caller take_caller() noexcept { return std::move(m_caller); }

private:
    Step take_request();

    Caller m_caller;
    std::string m_display;
    RequestReader m_reader;
    std::optional<Request> m_request;
    std::string m_folder;
};

// Tells the caller on socket how its preview ended. A caller that has gone meanwhile is no failure.
void send_outcome(int socket, const Outcome& outcome);

}  // namespace brevora::handoff
