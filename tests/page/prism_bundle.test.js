// The highlighting bundle that the page stores: exactly the grammars the page promises, and no plugin but
// file-highlight.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const vendorDir = process.env.BREVORA_PAGE_VENDOR_DIR;

// A context that has run the assembled file, and returns what `expression` gives after it.
function runBundle(file, expression = 'Prism') {
  assert.ok(vendorDir, 'BREVORA_PAGE_VENDOR_DIR must name the assembled vendor folder');
  const source = fs.readFileSync(path.join(vendorDir, 'js', 'vendor', file), 'utf8');
  // Just enough of a browser for the file-highlight plugin to register itself; it touches nothing else at load.
  const context = { document: {}, Element: class { matches() { return false; } } };
  vm.createContext(context);
  return vm.runInContext(`${source}\n${expression}`, context, { filename: file });
}

function loadPrism() {
  return runBundle('prism.min.js');
}

const grammarIds = (Prism) => Object.keys(Prism.languages).filter((id) => typeof Prism.languages[id] === 'object');

// A grammar as text: its patterns with their flags and its options, key by key; an object met again (a grammar
// inside another, or inside itself) as the path where it was first met.
function describeGrammar(value, seen = new Map(), at = '$') {
  if (typeof value === 'function') {
    return `function ${value}`;
  }
  if (value === null || typeof value !== 'object') {
    return JSON.stringify(value) ?? 'undefined';
  }
  if (Object.prototype.toString.call(value) === '[object RegExp]') {
    return String(value);
  }
  if (seen.has(value)) {
    return `@${seen.get(value)}`;
  }
  seen.set(value, at);
  const entries = Object.keys(value).map((key) => `${key}:${describeGrammar(value[key], seen, `${at}.${key}`)}`);
  return Array.isArray(value) ? `[${entries.join(',')}]` : `{${entries.join(',')}}`;
}

// Language ids that select a grammar, grouped by grammar.
const EXPECTED_IDS = [
  'markup', 'html', 'mathml', 'svg',
  'xml', 'ssml', 'atom', 'rss',
  'css', 'clike', 'javascript', 'js',
  'bash', 'sh', 'shell',
  'yaml', 'yml', 'toml', 'python', 'py', 'rust', 'json', 'webmanifest', 'typescript', 'ts',
  'go', 'java', 'sql', 'docker', 'dockerfile', 'ini', 'php', 'r', 'perl', 'scala', 'clojure', 'nix', 'dart',
  'kotlin', 'kt', 'kts', 'swift', 'c', 'cpp', 'csharp', 'cs', 'dotnet', 'ruby', 'rb',
  'plain', 'plaintext', 'text', 'txt',
];
// The placeholder helper that php highlights through; it has no tokens of its own.
const HELPER_GRAMMARS = ['markup-templating'];
const HELPER_FUNCTIONS = ['extend', 'insertBefore', 'DFS'];

test('the bundle defines exactly the promised language ids', () => {
  const Prism = loadPrism();
  const ids = Object.keys(Prism.languages).filter((id) => !HELPER_FUNCTIONS.includes(id));
  assert.deepEqual([...ids].sort(), [...EXPECTED_IDS, ...HELPER_GRAMMARS].sort());
  for (const id of HELPER_FUNCTIONS) assert.equal(typeof Prism.languages[id], 'function', id);
});

test('the placeholder helper is an empty grammar', () => {
  const Prism = loadPrism();
  assert.deepEqual(Object.keys(Prism.languages['markup-templating']), []);
});

test('file-highlight is the only plugin', () => {
  const Prism = loadPrism();
  assert.deepEqual(Object.keys(Prism.plugins), ['fileHighlight']);
});

test('grammars that build on others highlight', () => {
  const Prism = loadPrism();
  const cases = [
    { id: 'cpp', code: 'template<class T> int f();', token: 'keyword' },
    { id: 'php', code: '<?php echo $x; ?>', token: 'variable' },
    { id: 'scala', code: 'object A { val x = 1 }', token: 'keyword' },
    { id: 'typescript', code: 'let x: number = 1;', token: 'builtin' },
  ];
  for (const { id, code, token } of cases) {
    const html = Prism.highlight(code, Prism.languages[id], id);
    assert.match(html, new RegExp(`class="token ${token}"`), id);
  }
});

test('the worker\'s bundle gives each language the whole bundle\'s grammar, running only its components', () => {
  const whole = loadPrism();
  const [base, chains] = runBundle('prism-worker.min.js', '[Prism, PRISM_LANGUAGE_CHAINS]');
  assert.deepEqual(Object.keys(chains).sort(), grammarIds(whole).sort());
  // The base defines exactly the languages that need no component.
  assert.deepEqual(grammarIds(base).sort(), Object.keys(chains).filter((id) => chains[id].length === 0).sort());
  for (const [id, chain] of Object.entries(chains)) {
    const run = `${JSON.stringify(chain)}.forEach((component) => PRISM_COMPONENTS[component]()); Prism`;
    const alone = runBundle('prism-worker.min.js', run);
    assert.equal(describeGrammar(alone.languages[id]), describeGrammar(whole.languages[id]), id);
  }
});

// The page's own thread has only Prism's core, and decides by this list whether the worker can highlight a language.
test('the page\'s list of language ids is exactly the ids with a grammar in the bundle', () => {
  const Prism = loadPrism();
  const context = {};
  vm.createContext(context);
  const source = fs.readFileSync(path.join(vendorDir, 'js', 'vendor', 'prism-languages.js'), 'utf8');
  const listed = vm.runInContext(`${source}\n[...PRISM_LANGUAGE_IDS]`, context);
  const grammars = Object.keys(Prism.languages).filter((id) => typeof Prism.languages[id] === 'object');
  assert.deepEqual([...listed].sort(), grammars.sort());
  assert.ok(!listed.includes('extend'), 'a helper function is listed as a language');
});
