// The render worker as the page talks to it: messages in, messages out, with the page's own scripts and the
// assembled libraries loaded the way the worker loads them.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const pageDir = path.join(__dirname, '../../page/js');
const vendorDir = process.env.BREVORA_PAGE_VENDOR_DIR;
const scriptsDir = process.env.BREVORA_PAGE_SCRIPTS_DIR;

// A fresh worker, from the joined scripts that the page stores: send(message) runs its handler; posted holds what it
// has sent back.
function startWorker() {
  assert.ok(vendorDir, 'BREVORA_PAGE_VENDOR_DIR must name the assembled vendor folder');
  assert.ok(scriptsDir, 'BREVORA_PAGE_SCRIPTS_DIR must name the folder of the joined scripts');
  const posted = [];
  const context = { postMessage: (message) => posted.push(structuredClone(message)) };
  context.self = context;
  context.importScripts = (...files) => {
    for (const file of files) {
      vm.runInContext(fs.readFileSync(path.join(scriptsDir, 'js', file), 'utf8'), context, { filename: file });
    }
  };
  vm.createContext(context);
  context.importScripts('worker.js');
  assert.deepEqual(posted.splice(0), [{ type: 'ready' }]);
  const global = (name) => vm.runInContext(name, context);
  return { context, global, posted, send: (message) => context.onmessage({ data: message }) };
}

test('a warm-up answers nothing and leaves every job answering as a fresh worker does', () => {
  const markdown = `# Title\n\nSome *text* and \`code\`.\n\n${'A paragraph of text.\n\n'.repeat(400)}`;
  const jobs = [
    [{ type: 'markdown', text: markdown }, { type: 'continue' }],
    [{ type: 'code', text: 'int main() {\n  return 0;\n}\n', language: 'cpp', ends: [13, 29] }],
    [{ type: 'highlight', blocks: [{ id: 3, text: 'let a = "b";', language: 'javascript' }] }],
  ];
  for (const job of jobs) {
    const fresh = startWorker();
    job.forEach(fresh.send);
    const warmed = startWorker();
    warmed.send({ type: 'warm-up', text: '# Sample\n\n```cpp\nint x;\n```\n' });
    assert.deepEqual(warmed.posted, [], 'the warm-up posted something');
    job.forEach(warmed.send);
    assert.deepEqual(warmed.posted, fresh.posted);
    assert.ok(fresh.posted.length > 0);
  }
});

test('the groups of the code view are the Prism HTML of the whole text, cut at the group ends', () => {
  const samples = [
    ['cpp', '/* a comment\n   over\n   lines */\nint main() {\n  return 1 < 2 && 3 > 2;\n}\n'],
    ['javascript', 'const t = `one\n${`two\n${3}`}\nfour`;\nconst r = /a\\/b/g; // end\n\u00a0x & y\n'],
    // entities get a title from a hook that runs as each token is written
    ['markup', '<div title="a>b">\n<!-- c\nd -->\n&amp; &#x41;\n</div>\n'],
    // PHP is tokenized around placeholders that hooks put in and take out again
    ['php', '<p>\n<?php echo "a\nb"; ?>\n</p>\n'],
    // long enough that its groups go in several messages as they are written
    ['cpp', 'int a = 1; /* x */ f("s");\n'.repeat(8000)],
  ];
  for (const [language, text] of samples) {
    const worker = startWorker();
    const ends = [];
    for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
      ends.push(at + 1);
    }
    worker.send({ type: 'code', text, language, ends });
    const groups = [];
    for (const message of worker.posted) {
      assert.equal(message.type, 'code-groups', language);
      message.html.forEach((html, i) => { groups[message.from + i] = html; });
    }
    const last = worker.posted.length - 1;
    assert.deepEqual(worker.posted.map((message) => message.done), worker.posted.map((_, i) => i === last));
    if (text.length > 100000) {
      assert.ok(worker.posted.length > 3, 'a long text goes in several messages');
    }
    const { Prism } = worker.context;
    assert.ok(Prism.languages[language], language);
    const splitter = worker.global('textGroups').highlightedHtmlSplitter(ends);
    splitter.add(Prism.highlight(text, Prism.languages[language], language));
    assert.deepEqual(groups, Array.from(splitter.finish()), language);
  }
});

test('Markdown nested too deeply is given up before what holds it is rendered', () => {
  const prose = 'A paragraph of text.\n\n'.repeat(2000);
  const deep = `${'> '.repeat(100)}x\n`;
  const cases = [
    // text, what the job answers, what 'continue' answers
    [deep + prose, ['too-deep'], []],
    [prose + deep, ['markdown-first'], ['too-deep']],
    [prose + '> '.repeat(60), ['markdown-first'], ['markdown-pieces']],
  ];
  for (const [text, first, rest] of cases) {
    const worker = startWorker();
    worker.send({ type: 'markdown', text });
    assert.deepEqual(worker.posted.splice(0).map((message) => message.type), first);
    worker.send({ type: 'continue' });
    assert.deepEqual([...new Set(worker.posted.map((message) => message.type))], rest);
  }
});

test('highlighted code keeps no-break spaces and escapes markup', () => {
  const worker = startWorker();
  worker.send({ type: 'highlight', blocks: [{ id: 1, text: 'let a\u00a0= "<b>";', language: 'javascript' }] });
  const [answer] = worker.posted;
  assert.equal(answer.type, 'highlighted');
  assert.ok(answer.blocks[0].html.includes('a\u00a0'), 'the no-break space became a space');
  assert.match(answer.blocks[0].html, /&lt;b>/);
  assert.match(answer.blocks[0].html, /class="token/);
});

test('the worker\'s faster patterns tokenize every language as Prism alone does', () => {
  const worker = startWorker();
  worker.global('workerHighlighting').loadPrism('javascript');

  const plain = { self: null, Prism: { manual: true, disableWorkerMessageHandler: true } };
  plain.self = plain;
  vm.createContext(plain);
  vm.runInContext(fs.readFileSync(path.join(vendorDir, 'js/vendor/prism.min.js'), 'utf8'), plain);

  // The patterns that the worker rewrites must be rewritten: a Prism of another form would leave them slow.
  const grammars = [worker.context.Prism.languages.javascript, plain.Prism.languages.javascript];
  const sources = ([ours, theirs], read) => [read(ours).source, read(theirs).source];
  for (const read of [(l) => l['template-string'].pattern, (l) => l['template-string'].inside.interpolation.pattern,
    (l) => l.parameter[0].pattern, (l) => l.parameter[3].pattern, (l) => l['function-variable'].pattern]) {
    const [ours, theirs] = sources(grammars, read);
    assert.notEqual(ours, theirs, `not rewritten: ${theirs.slice(0, 40)}`);
  }

  const edges = [
    // parameters, with and without a body, unbalanced, over lines
    'function f(a, b) { return a; }', 'f(a, b)\n{ }', 'f(a)\t\n  {', 'f(a) ;{', 'if (a) { b(c); }',
    'x = (a, b) => { };',
    'class A { m(a = (1), b) { } static n(c) {} }', 'a[0](b) { }', 'call(a, b); other(c)', 'g(\n  a,\n  b\n) {\n}',
    'const s = "f(a) {"; h(b) /* i(c) { */ {', '(a)', ') {', 'async function* k(...rest) {}', 'function (a b  c',
    'function u(a (b) c, (d) {', 'v = (x  ,  y)  =>  x',
    // template strings: nested, escaped, a $ of its own, unterminated, braces in and out of balance
    'const t = `a ${b} c ${`d ${e}`} $f \\${g} \\\\${h} ${{i: {j: 1}}} $`;', '`${a}}` + `${`', '`x ${ {{ }} } y`',
    '`${a} \n ${b + `${c}`}` `unterminated ${x', '`$`', '`${}`', '`\\``',
    // names with characters that are blanks to a regular expression, and others that are not
    'const a\u00a0b = 1; let c\u2028d = 2; e\u3000f(g); h\ufeffi = () => 0; \u00e9t\u00e9 = function () {};',
    'const \u0394x = 1, y\u1680z = 2, w\u205fq = 3; \u2000u = 4; a$\u200bb = 5;',
  ].join('\n');
  const files = fs.readdirSync(pageDir).filter((name) => name.endsWith('.js'))
    .map((name) => fs.readFileSync(path.join(pageDir, name), 'utf8'));
  const minified = fs.readFileSync(path.join(vendorDir, 'js/vendor/marked.min.js'), 'utf8');
  // every code unit past ASCII inside a name
  const names = Array.from({ length: 0x10000 - 0x80 }, (_, i) => `a${String.fromCharCode(0x80 + i)}b = () => c;`)
    .join('\n');
  const languages = Object.keys(plain.Prism.languages)
    .filter((id) => typeof plain.Prism.languages[id] === 'object');
  for (const language of languages) {
    // Each language in a worker of its own, which runs only the components that the language needs.
    const alone = startWorker();
    alone.global('workerHighlighting').loadPrism(language);
    const patched = alone.context.Prism;
    const javascript = ['javascript', 'typescript'].includes(language);
    const texts = javascript ? [edges, names, ...files, minified] : [edges, files[0]];
    for (const text of texts) {
      const ours = JSON.stringify(patched.tokenize(text, patched.languages[language]));
      const theirs = JSON.stringify(plain.Prism.tokenize(text, plain.Prism.languages[language]));
      assert.ok(ours === theirs, `${language}: tokens differ for ${text.slice(0, 40)}`);
    }
  }
});
