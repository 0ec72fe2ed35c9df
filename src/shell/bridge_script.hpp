#pragma once
// The page side of the command bridge: shell/bridge.js, called with this run's protocol, defines the bridge object
// in the page's global scope at document start.

#include <string>

#include "core/result.hpp"

namespace brevora::shell {

// A fresh secret for one run: 32 hex digits from the system's random source, or an error when it has none.
// Only the bridge script injected into the stored page's top frame knows it, so a message without it came from
// some other frame or document.
[[nodiscard]] core::result<std::string> new_bridge_token();

// The bridge script to inject: bridge.js applied to the page's window and to the protocol of shell/bridge_protocol.hpp
// with token in place.
[[nodiscard]] std::string bridge_script(const std::string& token);

// The statement that tells the page's focus listeners that the window gained (true) or lost (false) the focus.
[[nodiscard]] std::string focus_changed_script(bool focused);

}  // namespace brevora::shell
