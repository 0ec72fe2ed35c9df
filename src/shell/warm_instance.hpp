#pragma once
// The warm instance: a process that stays after a preview, with GTK up and a page loaded in a hidden web view, and
// shows the previews that new brevora processes of its user and display hand to it.

#include "shell/application.hpp"

namespace brevora::shell {

// Runs this process as the warm instance of its display until it has been idle for linger_ms (no window open and
// no request) or its display goes away; returns the exit status. Ends at once with status 0 when the display has
// an instance already or the hand-off socket cannot be set up. Every request gets a fresh window and a fresh
// document, built from the request alone: nothing of an earlier preview carries over. The instance also serves the
// file managers' previewer on the session bus (previewer_service.hpp); activated: the bus started it for that.
[[nodiscard]] int run_warm_instance(const ShellOptions& options, unsigned linger_ms, bool activated);

}  // namespace brevora::shell
