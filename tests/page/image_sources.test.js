// sanitize.js decides, before anything loads, whether an image's source is inline, on this computer (served by the
// program) or on another host (held back). A source misjudged as local is still only looked up on the disk; one
// misjudged as remote goes missing; one misjudged as inline would load.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

function loadSanitize() {
  const context = { URL };
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(path.join(__dirname, '..', '..', 'page', 'js', 'sanitize.js'), 'utf8'), context);
  return vm.runInContext('sanitizer', context);
}

test('image sources are told apart as a URL parser reads them', () => {
  const { imageSourceOf } = loadSanitize();
  const cases = [
    ['docs/shot.png', { kind: 'local' }],
    ['../logo.png', { kind: 'local' }],
    ['/usr/share/pixmaps/x.png', { kind: 'local' }],
    ['docs/a:b.png', { kind: 'local' }],
    ['file:///tmp/a.png', { kind: 'local' }],
    ['FILE://localhost/tmp/a.png', { kind: 'local' }],
    ['data:image/png;base64,AAAA', { kind: 'inline' }],
    [' \tDaTa:image/png,x', { kind: 'inline' }],
    ['https://img.shields.io/badge.svg', { kind: 'remote', host: 'img.shields.io' }],
    ['HTTP://Example.ORG:8080/a.png', { kind: 'remote', host: 'example.org' }],
    ['h\nttps://split.example/a.png', { kind: 'remote', host: 'split.example' }],
    ['//cdn.example.net/a.png', { kind: 'remote', host: 'cdn.example.net' }],
    ['\\\\cdn.example.net/a.png', { kind: 'remote', host: 'cdn.example.net' }],
    ['/\\cdn.example.net/a.png', { kind: 'remote', host: 'cdn.example.net' }],
    ['file://server/share/a.png', { kind: 'remote', host: 'server' }],
    ['ftp://files.example/a.png', { kind: 'remote', host: 'files.example' }],
    ['brevora://app/index.html', { kind: 'remote', host: 'app' }],
    ['blob:https://example.org/1', { kind: 'remote', host: 'blob' }],
  ];
  for (const [src, expected] of cases) {
    assert.deepEqual({ ...imageSourceOf(src) }, expected, src);
  }
});

test('one file named with many queries or fragments is one address', () => {
  const { localImageAddress } = loadSanitize();
  const addresses = new Set();
  for (let i = 0; i < 10000; i += 1) {
    addresses.add(localImageAddress(i % 2 ? `big.tif?${i}` : `big.tif#${i}`));
  }
  assert.deepEqual([...addresses], ['brevora://local-image/big.tif']);
  // An escaped "?" is part of the name, as the native side reads it.
  assert.equal(localImageAddress('a%3F.png?x'), 'brevora://local-image/a%253F.png');
});
