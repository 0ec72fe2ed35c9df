#pragma once
// The messages between a new brevora and the warm instance that shows its preview: the request (what the caller
// would have read at a cold start) and the outcome (the exit status the caller ends with). Plain bytes, no display
// or socket involved, so both sides' parsing is tested without either.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace brevora::handoff {

struct Request {
    std::optional<std::string> argument;  // the caller's first argument, its bytes unchanged; none without one
    std::string display;                  // the caller's display key: the instance serves only its own display
    std::string startup_id;               // the caller's startup-notification id or activation token, or empty
};

// A request never takes more than this, header included. An argument can be up to 128 KiB long (the kernel's
// limit for one argument), so every argument a cold start can receive also fits.
inline constexpr std::size_t request_limit = std::size_t{256} * 1024;
// The fixed start of a request: four magic bytes and the length of the rest, little-endian.
inline constexpr std::size_t request_header_size = 8;

// The single bytes of the hand-off's short replies: the instance can take the request; the caller still waits.
inline constexpr char reply_accepted = 'A';
inline constexpr char reply_go = 'G';

// The request as bytes. Fails when it would exceed request_limit or a field holds a NUL byte.
[[nodiscard]] core::result<std::string> encode_request(const Request& request);

// The size of the whole request that starts with header (exactly request_header_size bytes). Fails on foreign magic
// bytes or a request over the limit, before the rest has been read.
[[nodiscard]] core::result<std::size_t> request_size(std::string_view header);

// The request in bytes (the header and exactly the size it announces). Fails, naming the fault, on anything that
// encode_request cannot have written: unknown, repeated or missing fields, lengths that overrun, NUL bytes.
[[nodiscard]] core::result<Request> decode_request(std::string_view bytes);

// How a preview ended: the exit status of the caller, and for a failure the shell's description.
struct Outcome {
    std::uint8_t status = 0;
    std::string message;
};

inline constexpr std::size_t outcome_limit = std::size_t{64} * 1024;

[[nodiscard]] std::string encode_outcome(const Outcome& outcome);

// The outcome from everything the instance sent after the go-ahead. Fails when it is empty (the instance ended
// without answering) or over the limit.
[[nodiscard]] core::result<Outcome> decode_outcome(std::string_view bytes);

}  // namespace brevora::handoff
