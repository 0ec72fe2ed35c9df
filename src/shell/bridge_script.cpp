#include "shell/bridge_script.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace brevora::shell {
namespace {

constexpr std::string_view token_placeholder = "@TOKEN@";

// Runs before any page script, so everything it takes from the global scope is still the engine's own; the page
// can neither replace the bridge nor reach the channel, the token or the listener list.
constexpr std::string_view script_template = R"js((() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brevora;
  if (!channel) {
    return;
  }
  const token = '@TOKEN@';
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const rejected = Promise.reject.bind(Promise);
  const focusListeners = [];

  // The native side rejects with its exact message; the page always receives that text, never an Error object.
  const asText = (reason) => (reason !== null && typeof reason === 'object' && typeof reason.message === 'string')
    ? reason.message : String(reason);

  const call = (kind, name, args) => {
    let text;
    try {
      text = stringify(args === undefined ? {} : args);
    } catch (error) {
      return rejected(asText(error));
    }
    if (typeof text !== 'string') {
      return rejected('the arguments of ' + String(name) + ' cannot be written as JSON');
    }
    return post({ token, kind, name: String(name), args: text }).catch((reason) => {
      throw asText(reason);
    });
  };

  // Every operation but close and onFocusChanged is offered so that the page gets the native refusal.
  const refused = (operation) => () => call('shell', operation, {});
  const currentWindow = freeze({
    close: () => call('shell', 'close', {}),
    onFocusChanged: (listener) => {
      if (typeof listener !== 'function') {
        return rejected('onFocusChanged needs a function');
      }
      focusListeners[focusListeners.length] = listener;
      return call('shell', 'listen_focus', {});
    },
    setTitle: refused('set_title'),
    setSize: refused('set_size'),
    setPosition: refused('set_position'),
    hide: refused('hide'),
    minimize: refused('minimize'),
    openWindow: refused('open_window'),
  });

  const focusChanged = (focused) => {
    const event = freeze({ payload: focused === true });
    const listeners = focusListeners.length;
    for (let i = 0; i < listeners; i++) {
      try {
        focusListeners[i](event);
      } catch (error) {
        setTimeout(() => { throw error; }, 0);
      }
    }
  };

  const bridge = {
    invoke: (command, args) => call('command', command, args),
    currentWindow: () => currentWindow,
  };
  defineProperty(bridge, 'focusChanged', { value: focusChanged });
  defineProperty(window, 'brevoraBridge', { value: freeze(bridge), enumerable: true });
})();
)js";

}  // namespace

core::result<std::string> new_bridge_token() {
    std::array<unsigned char, 16> secret{};
    std::size_t filled = 0;
    while (filled < secret.size()) {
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
        token += digits[byte >> 4];
        token += digits[byte & 0x0f];
    }
    return token;
}

std::string bridge_script(std::string_view token) {
    std::string script(script_template);
    script.replace(script.find(token_placeholder), token_placeholder.size(), token);
    return script;
}

std::string focus_changed_script(bool focused) {
    return focused ? "window.brevoraBridge.focusChanged(true);" : "window.brevoraBridge.focusChanged(false);";
}

}  // namespace brevora::shell
