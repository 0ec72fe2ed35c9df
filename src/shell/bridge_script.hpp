#pragma once
// The page side of the command bridge: the script that defines window.brevoraBridge at document start.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace brevora::shell {

// The name under which page messages reach the native side: window.webkit.messageHandlers.<name>.
inline constexpr const char* message_handler_name = "brevora";

// What every message of the bridge script carries, besides the token: "command" for the page's commands, "shell"
// for the window operations (close, listen_focus, set_title, ...).
inline constexpr std::string_view command_kind = "command";
inline constexpr std::string_view shell_kind = "shell";

// A fresh secret for one run: 32 hex digits from the system's random source, or an error when it has none.
// Only the bridge script injected into the stored page's top frame knows it, so a message without it came from
// some other frame or document.
[[nodiscard]] core::result<std::string> new_bridge_token();

// The bridge script's source with token in place. It freezes window.brevoraBridge (invoke, currentWindow) and
// keeps the message channel, the token and the focus listeners out of the page's reach.
[[nodiscard]] std::string bridge_script(std::string_view token);

// The statement that tells the page's focus listeners that the window gained (true) or lost (false) the focus.
[[nodiscard]] std::string focus_changed_script(bool focused);

}  // namespace brevora::shell
