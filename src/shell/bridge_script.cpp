/*
 * Produces the script text that gives the page its bridge, and the secret that script carries. A
 * token from new_bridge_token goes into bridge_script, which hands it, with the protocol's names,
 * to the function in bridge.js as a JSON argument. focus_changed_script then calls a method on the
 * global object named in that same argument, so its text works only in a page where the bridge
 * script has run.
 */
#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "bridge_js.hpp"  // generated from shell/bridge.js by tools/embed_page (src/CMakeLists.txt)
#include "shell/bridge_protocol.hpp"

namespace brevora::shell {
namespace {

std::string text(std::string_view view) {
    return std::string(view);
}

// The protocol argument of bridge.js, as a JSON object literal.
std::string protocol_object(const std::string& token) {
    // Keyed by method, so if two entries shared a method the later one would replace the earlier.
    nlohmann::json refused = nlohmann::json::object();
    for (const auto& entry : protocol::refused_operations) {
        refused[text(entry.method)] = text(entry.operation);
    }
    nlohmann::json granted = nlohmann::json::object();
    for (const auto& entry : protocol::granted_operations) {
        granted[text(entry.method)] = text(entry.operation);
    }
    nlohmann::json object = {
        {"messageHandler", text(protocol::message_handler)},
        {"token", token},
        {"globalName", text(protocol::global_name)},
        {"focusChanged", text(protocol::focus_changed_method)},
        {"kinds", {{"command", text(protocol::command_kind)}, {"shell", text(protocol::shell_kind)}}},
        {"close", text(protocol::close_operation)},
        {"listenFocus", text(protocol::listen_focus_operation)},
        {"granted", std::move(granted)},
        {"refused", std::move(refused)},
    };
    // The dump quotes and escapes every string, so the text can stand as a script argument without
    // further quoting.
    return object.dump();
}

}  // namespace

core::result<std::string> new_bridge_token() {
    std::array<unsigned char, 16> secret{};
    std::size_t filled = 0;
    while (filled < secret.size()) {
        // getrandom may give fewer bytes than asked: after 10 of 16, the next call asks for 6 at
        // offset 10. An interrupted call leaves filled as it was and is repeated.
        auto got = getrandom(secret.data() + filled, secret.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return core::error{std::string("no random source for the bridge: ") + std::strerror(errno)};
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : secret) {
        // High half first, so the byte 0x3f becomes "3f" and a small one keeps its leading zero.
        token += digits[byte >> 4];
        token += digits[byte & 0x0f];
    }
    return token;
}

std::string bridge_script(const std::string& token) {
    // bridge.js is one function expression; the call follows it on a line of its own.
    std::string script(bridge_js());
    script += "(window, ";
    script += protocol_object(token);
    script += ");\n";
    return script;
}

std::string focus_changed_script(bool focused) {
    std::string script = "window.";
    script += protocol::global_name;
    script += '.';
    script += protocol::focus_changed_method;
    script += focused ? "(true);" : "(false);";
    return script;
}

}  // namespace brevora::shell
