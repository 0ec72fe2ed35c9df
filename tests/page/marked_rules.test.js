// marked-sticky.js makes marked's anchored rules sticky so that JavaScriptCore runs them in constant time. The output of
// marked.parse must not change by a single byte: compare a pristine copy of marked with the patched one.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const vendorDir = process.env.BREVORA_PAGE_VENDOR_DIR;
const pageDir = path.join(__dirname, '..', '..', 'page');
const modulesDir = path.join(vendorDir || '', '..', 'page-npm', 'node_modules');

function loadMarked({ patched }) {
  const context = {};
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(path.join(vendorDir, 'js', 'vendor', 'marked.min.js'), 'utf8'), context);
  if (patched) {
    vm.runInContext(fs.readFileSync(path.join(pageDir, 'js', 'marked-sticky.js'), 'utf8'), context);
  }
  return context.marked;
}

const SAMPLES = [
  '# H1\n## H2 ##\nSetext\n===\n\nPara with *em*, **strong**, ***both***, _u_, __uu__, ~~del~~, `code`, ``co`de``.\n',
  '- a\n- b\n  - nested\n\n1. one\n2) two\n\n* [x] done\n* [ ] todo\n\n+ loose\n\n+ list\n',
  '> quote\n> > nested\n\n    indented code\n\n```js\nconst a = 1;\n```\n\n~~~\ntilde\n~~~\n\n---\n***\n_ _ _\n',
  '| a | b |\n|:--|--:|\n| 1 | 2 |\n\nText <b>html</b> <!-- comment --> <span\nclass="x">multi</span>\n\n<div>\nblock\n</div>\n',
  'Links: [t](http://x.org "title") [ref][r] [r] ![img](a.png) <http://auto.org> www.bare.org https://u.org/x?y=1.\n\n'
    + '[r]: http://ref.org\n\nmail@example.org and \\*escaped\\* and a line  \nbreak and a\\\nbackslash break.\n',
  'Emphasis edge cases: *a **b** c* **a *b* c** *a_b_c* __a*b*c__ *unclosed **nested* x** _x_y_ 2*3*4 a * b *\n',
  'Setext after list\n- item\n---\n\nlazy\ncontinuation\n> quote\nlazy\n\n1. x\n\n   para in item\n\n       code in item\n',
  '<script>alert(1)</script>\n\n<pre>\n  keep\n</pre>\n\n<img src=x onerror=y>\n\nEntity &amp; &copy; &#x41; &bogus;\n',
  ' #not heading\n#also not\n\n#\tTab heading\n\n   ```\n   fence with indent\n   ```\n\n\tTab code\n',
  '|no|table\n\n| single |\n|---|\n\nfoo\n| a |\n|---|\n| b |\n',
  // setext underlines, and the lines that stop a heading's text before one
  'Title\n===\n\nmulti\nline\ntext\n---\nafter\nx\n-\n\na\n  \n===\n\na\n- b\n---\n\na\n> q\n===\n\na\n    code\n---\n',
  'a\n```\n---\n```\n\na\n#h\n---\n\na\n<div>\n---\n\na\n|x|\n|---|\n---\n\na\n   ---   \n\na\n    ---\n\na\n1) b\n==\nend\n===',
];

function corpus() {
  const docs = [...SAMPLES];
  const repoReadme = path.join(__dirname, '..', '..', 'README.md');
  for (const file of [repoReadme, ...['marked', 'prismjs', 'dompurify'].map((p) => path.join(modulesDir, p, 'README.md'))]) {
    if (fs.existsSync(file)) docs.push(fs.readFileSync(file, 'utf8'));
  }
  docs.push(docs.join('\n\n'));
  return docs;
}

test('anchored rules are made sticky', () => {
  const marked = loadMarked({ patched: true });
  const { block, inline } = marked.Lexer.rules;
  for (const rule of [block.gfm.hr, block.gfm.table, block.gfm.paragraph, inline.gfm.text, inline.gfm.url]) {
    assert.ok(rule.sticky, String(rule));
  }
  // global rules are driven through lastIndex by marked itself and stay as they are
  assert.ok(!inline.gfm.emStrongRDelimAst.sticky);
  assert.ok(!inline.gfm._backpedal.sticky);
});

test('marked.parse gives the same HTML with the sticky rules', () => {
  const pristine = loadMarked({ patched: false });
  const patched = loadMarked({ patched: true });
  const docs = corpus();
  assert.ok(docs.length > SAMPLES.length + 1, 'the npm READMEs belong to the corpus');
  for (const [index, doc] of docs.entries()) {
    assert.equal(patched.parse(doc), pristine.parse(doc), `document ${index}`);
    // a rule that kept its lastIndex from the previous call would show on the second run
    assert.equal(patched.parse(doc), pristine.parse(doc), `document ${index}, again`);
  }
});
