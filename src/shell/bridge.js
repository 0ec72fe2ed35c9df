// The page side of the command bridge. The native side injects this function into the stored page's top frame at
// document start and calls it at once with the page's window and the protocol (shell/bridge_script.cpp):
//
//   protocol.messageHandler   the name under window.webkit.messageHandlers that carries every message
//   protocol.token            the secret of this run; every message carries it
//   protocol.globalName       the window property that receives the bridge object
//   protocol.focusChanged     the bridge's hidden method through which the native side reports focus changes
//   protocol.kinds            {command, shell}: the kind of a message, the page's commands or a window operation
//   protocol.close            the window operation that closes the window
//   protocol.listenFocus      the window operation that subscribes to focus changes
//   protocol.granted          {method: operation}: the window methods of the page's keys, each sending its argument
//   protocol.refused          {method: operation}: window methods offered only so that the page gets the refusal
//
// It runs before any page script, so everything it takes from the global scope is still the engine's own; the page
// can neither replace the bridge nor reach the channel, the token or the listener list.
((window, protocol) => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[protocol.messageHandler];
  if (!channel) {
    return;
  }
  const token = protocol.token;
  const kinds = protocol.kinds;
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const rejected = Promise.reject.bind(Promise);
  const defer = setTimeout;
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

  const windowOperations = {
    close: () => call(kinds.shell, protocol.close, {}),
    onFocusChanged: (listener) => {
      if (typeof listener !== 'function') {
        return rejected('onFocusChanged needs a function');
      }
      focusListeners[focusListeners.length] = listener;
      return call(kinds.shell, protocol.listenFocus, {});
    },
  };
  for (const method of Object.keys(protocol.granted)) {
    const operation = protocol.granted[method];
    windowOperations[method] = (args) => call(kinds.shell, operation, args);
  }
  for (const method of Object.keys(protocol.refused)) {
    const operation = protocol.refused[method];
    windowOperations[method] = () => call(kinds.shell, operation, {});
  }
  const currentWindow = freeze(windowOperations);

  // A listener that throws does not keep the others from hearing the change; its error is reported afterwards.
  const focusChanged = (focused) => {
    const event = freeze({ payload: focused === true });
    const listeners = focusListeners.length;
    for (let i = 0; i < listeners; i++) {
      try {
        focusListeners[i](event);
      } catch (error) {
        defer(() => { throw error; }, 0);
      }
    }
  };

  const bridge = {
    invoke: (command, args) => call(kinds.command, command, args),
    currentWindow: () => currentWindow,
  };
  defineProperty(bridge, protocol.focusChanged, { value: focusChanged });
  defineProperty(window, protocol.globalName, { value: freeze(bridge), enumerable: true });
})
