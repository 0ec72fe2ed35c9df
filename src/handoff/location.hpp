#pragma once
// Where the warm instance of this user and display listens, and the environment variables of the warm start.

#include <string>

#include "core/result.hpp"

namespace brevora::handoff {

// Set to anything but the empty text: brevora starts cold and leaves nothing behind (tests, scripts). Without it,
// brevora hands its preview to the warm instance, or leaves one behind after a cold start.
inline constexpr const char* no_warm_variable = "BREVORA_NO_WARM";
// The idle time in milliseconds after which the warm instance ends; for tests and measurements only.
inline constexpr const char* linger_variable = "BREVORA_WARM_LINGER_MS";
// How long in milliseconds a new brevora waits for the instance to take its request; for tests on a busy machine.
inline constexpr const char* accept_timeout_variable = "BREVORA_WARM_ACCEPT_MS";
// Set by brevora in the environment of the warm instance it starts. Set to session_instance_value by the session's
// autostart entry (packaging/brevora-warm-start.desktop.in): an instance for the whole session.
inline constexpr const char* instance_variable = "BREVORA_WARM_INSTANCE";
// Set beside instance_variable when the instance's listener is handed to it on inherited descriptors.
inline constexpr const char* listener_variable = "BREVORA_WARM_LISTENER";
inline constexpr const char* session_instance_value = "session";

// An idle instance ends after this long without a preview.
inline constexpr unsigned default_linger_ms = 10 * 60 * 1000;
// The idle time of the session's instance: it ends only with its display, however long it waits.
inline constexpr unsigned no_idle_end = static_cast<unsigned>(-1);

struct InstanceAddress {
    std::string display;      // the display key that both sides compare
    std::string socket_path;  // the instance's listening socket
    std::string lock_path;    // held by the one instance of this display
};

// The display key of the environment: every variable that decides which display GTK opens, escaped into one file
// name, so that different displays never share an instance. Empty when no display is named.
[[nodiscard]] std::string display_key(const char* wayland_display, const char* x_display, const char* gdk_backend);

// The address for this process's environment, in $XDG_RUNTIME_DIR/brevora. The folder must be a real folder of
// this user that no one else may enter; create: make it (mode 0700) when it is missing. Fails without a runtime
// folder or a display, or when the folder is not safe.
[[nodiscard]] core::result<InstanceAddress> instance_address(bool create);

// Whether the warm start is on: it is unless BREVORA_NO_WARM is set to a non-empty text.
[[nodiscard]] bool warm_start_enabled();

}  // namespace brevora::handoff
