// The page side of the command bridge (src/shell/bridge.js) against a fake message channel, under node's own test
// runner. The window test in tests/e2e checks the same script inside the real web view.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const source = fs.readFileSync(path.join(__dirname, '..', '..', 'src', 'shell', 'bridge.js'), 'utf8');
const install = vm.runInThisContext(source, { filename: 'bridge.js' });

const protocol = {
  messageHandler: 'brevora',
  token: '0123456789abcdef0123456789abcdef',
  globalName: 'brevoraBridge',
  focusChanged: 'focusChanged',
  kinds: { command: 'command', shell: 'shell' },
  close: 'close',
  listenFocus: 'listen_focus',
  granted: { copyFile: 'copy_file' },
  refused: { setTitle: 'set_title', hide: 'hide' },
};

// A window whose channel records every message and answers it with answer(message).
function fakeWindow(answer = () => Promise.resolve(null)) {
  const sent = [];
  const channel = {
    postMessage(message) {
      sent.push(message);
      return answer(message);
    },
  };
  return { window: { webkit: { messageHandlers: { brevora: channel } } }, sent };
}

function installed(answer) {
  const fake = fakeWindow(answer);
  install(fake.window, protocol);
  return { bridge: fake.window.brevoraBridge, window: fake.window, sent: fake.sent };
}

test('without the message channel no bridge is defined', () => {
  for (const window of [{}, { webkit: {} }, { webkit: { messageHandlers: { other: {} } } }]) {
    install(window, protocol);
    assert.equal('brevoraBridge' in window, false);
  }
});

test('messages carry the token, the kind, the name and the arguments as JSON text', async () => {
  const { bridge, sent } = installed();
  await bridge.invoke('load_image_by_index', { index: 3 });
  await bridge.invoke('get_file_preview');
  await bridge.currentWindow().close();
  await bridge.currentWindow().setTitle('x');
  assert.deepEqual(sent, [
    { token: protocol.token, kind: 'command', name: 'load_image_by_index', args: '{"index":3}' },
    { token: protocol.token, kind: 'command', name: 'get_file_preview', args: '{}' },
    { token: protocol.token, kind: 'shell', name: 'close', args: '{}' },
    { token: protocol.token, kind: 'shell', name: 'set_title', args: '{}' },
  ]);
});

test('the page receives the native answer, and a rejection always as text', async () => {
  const cases = [
    { answer: Promise.resolve({ files: ['a.png'] }), resolves: { files: ['a.png'] } },
    { answer: Promise.reject(new Error('No file loaded')), rejects: 'No file loaded' },
    { answer: Promise.reject('Index 9 out of range (0-2)'), rejects: 'Index 9 out of range (0-2)' },
    { answer: Promise.reject({ message: 42 }), rejects: '[object Object]' },
  ];
  for (const c of cases) {
    const { bridge } = installed(() => c.answer);
    if ('resolves' in c) {
      assert.deepEqual(await bridge.invoke('get_sibling_images'), c.resolves);
    } else {
      await assert.rejects(bridge.invoke('get_sibling_images'), (reason) => reason === c.rejects);
    }
  }
});

test('arguments that JSON cannot write are refused in the page, without a message', async () => {
  const cyclic = {};
  cyclic.self = cyclic;
  const cases = [
    { args: cyclic, reason: /circular/i },
    { args: { index: 1n }, reason: /BigInt/ },
    { args: () => 1, reason: /^the arguments of load_image_by_index cannot be written as JSON$/ },
  ];
  for (const c of cases) {
    const { bridge, sent } = installed();
    await assert.rejects(bridge.invoke('load_image_by_index', c.args), (reason) => {
      assert.equal(typeof reason, 'string');
      assert.match(reason, c.reason);
      return true;
    });
    assert.equal(sent.length, 0);
  }
});

test('the bridge and the window object cannot be replaced or changed by the page', () => {
  const { bridge, window } = installed();
  const descriptor = Object.getOwnPropertyDescriptor(window, 'brevoraBridge');
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.configurable, false);
  assert.equal(Object.isFrozen(bridge), true);
  assert.equal(Object.isFrozen(bridge.currentWindow()), true);
  assert.deepEqual(Object.keys(bridge), ['invoke', 'currentWindow']);
  assert.deepEqual(Object.keys(bridge.currentWindow()), ['close', 'onFocusChanged', 'copyFile', 'setTitle', 'hide']);
});

test('a granted window method sends its argument object, a refused one sends none', async () => {
  const { bridge, sent } = installed();
  await bridge.currentWindow().copyFile({ image: true });
  await bridge.currentWindow().hide({ ignored: true });
  assert.deepEqual(sent.map(({ kind, name, args }) => ({ kind, name, args })), [
    { kind: 'shell', name: 'copy_file', args: '{"image":true}' },
    { kind: 'shell', name: 'hide', args: '{}' },
  ]);
});

test('focus changes reach every listener as a boolean payload, even after one listener throws', async () => {
  // The script takes setTimeout when it is installed; a listener's error is thrown again from a timer.
  const deferred = [];
  const setTimeout = globalThis.setTimeout;
  globalThis.setTimeout = (callback) => deferred.push(callback);
  let bridge;
  let sent;
  try {
    ({ bridge, sent } = installed());
  } finally {
    globalThis.setTimeout = setTimeout;
  }
  const heard = [];
  await assert.rejects(bridge.currentWindow().onFocusChanged('not a function'), (reason) =>
    reason === 'onFocusChanged needs a function');
  await bridge.currentWindow().onFocusChanged(() => {
    throw new Error('listener failed');
  });
  await bridge.currentWindow().onFocusChanged((event) => heard.push(event.payload));
  assert.deepEqual(sent.map((message) => message.name), ['listen_focus', 'listen_focus']);

  bridge.focusChanged(false);
  bridge.focusChanged(true);
  bridge.focusChanged('yes');
  assert.deepEqual(heard, [false, true, false]);
  assert.equal(deferred.length, 3);
  assert.throws(deferred[0], /listener failed/);
});
