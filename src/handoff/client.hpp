#pragma once
// The caller's half of the warm start: a new brevora hands its preview to the warm instance and waits for the
// window to close.

#include <optional>

#include "handoff/request.hpp"

namespace brevora::handoff {

// How long the caller waits for the instance to take its request before it starts cold instead (unless the
// environment's accept_timeout_variable says otherwise).
inline constexpr int accept_timeout_ms = 50;

// An instance started this recently is still getting ready (its toolkit and its hidden page): the caller waits up to
// starting_timeout_ms for it instead, which is less than a cold start of its own would take.
inline constexpr int starting_age_ms = 3000;
inline constexpr int starting_timeout_ms = 1500;

// Hands argument (the first command-line argument, or nullptr without one) with this process's working folder,
// display and startup id to the warm instance of this user and display, and waits until the window it opens has
// closed. Returns how the preview ended (the status to exit with and, for a failure, its description), or nothing
// when no instance took the request: no instance, another user's, no answer in time, or any other
// failure before the instance accepted. Nothing is printed.
[[nodiscard]] std::optional<Outcome> hand_off(const char* argument);

}  // namespace brevora::handoff
