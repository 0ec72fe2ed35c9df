#pragma once
// The names that the bridge script (shell/bridge.js) and the native side of the bridge (shell/bridge.cpp) agree on.
// They are defined here only: the script receives them as its protocol argument (shell/bridge_script.cpp).

#include <string_view>

namespace brevora::shell::protocol {

// The name under which page messages reach the native side: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view message_handler = "brevora";

// The window property that holds the bridge object, and its hidden method that hears focus changes.
inline constexpr std::string_view global_name = "brevoraBridge";
inline constexpr std::string_view focus_changed_method = "focusChanged";

// What every message carries besides the token: "command" for the page's commands, "shell" for window operations.
inline constexpr std::string_view command_kind = "command";
inline constexpr std::string_view shell_kind = "shell";

// The two window operations the page is granted that its start-up relies on.
inline constexpr std::string_view close_operation = "close";
inline constexpr std::string_view listen_focus_operation = "listen_focus";

// The window operations the page is granted for its keys, each offered as the window method named, which sends its
// one argument object along.
struct GrantedOperation {
    std::string_view method;
    std::string_view operation;
};
inline constexpr std::string_view fullscreen_operation = "toggle_fullscreen";
inline constexpr std::string_view open_operation = "open_externally";
inline constexpr std::string_view copy_operation = "copy_file";
inline constexpr std::string_view hold_keys_operation = "hold_close_keys";
inline constexpr GrantedOperation granted_operations[] = {
    {"toggleFullscreen", fullscreen_operation},
    {"openExternally", open_operation},
    {"copyFile", copy_operation},
    {"holdCloseKeys", hold_keys_operation},
};

// The window methods the script offers only so that the page gets the native refusal, with the operation each
// one sends. The native side refuses these and any other operation that is not granted above.
struct RefusedOperation {
    std::string_view method;
    std::string_view operation;
};
inline constexpr RefusedOperation refused_operations[] = {
    {"setTitle", "set_title"}, {"setSize", "set_size"},  {"setPosition", "set_position"},
    {"hide", "hide"},          {"minimize", "minimize"}, {"openWindow", "open_window"},
};

}  // namespace brevora::shell::protocol
