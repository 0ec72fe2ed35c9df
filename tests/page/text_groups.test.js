// The pure helpers of the text views: groups of lines, Prism's HTML cut at the groups' ends, the first screenful
// of Markdown, and Markdown cut into pieces whose renders add up to the render of the whole.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const groups = require('../../page/js/text-groups.js');
const { formatSize, escapeHtml } = require('../../page/js/card.js');

const vendorDir = process.env.BREVORA_PAGE_VENDOR_DIR;

function loadLibraries() {
  assert.ok(vendorDir, 'BREVORA_PAGE_VENDOR_DIR must name the assembled vendor folder');
  const context = { Prism: { disableWorkerMessageHandler: true } };
  context.self = context;
  vm.createContext(context);
  for (const file of ['js/vendor/marked.min.js', 'js/vendor/prism.min.js']) {
    vm.runInContext(fs.readFileSync(path.join(vendorDir, file), 'utf8'), context, { filename: file });
  }
  return context;
}

function textsOf(text, ends) {
  return ends.map((end, i) => text.slice(i === 0 ? 0 : ends[i - 1], end));
}

test('groups are whole lines within both bounds, and together the whole text', () => {
  const cases = [
    // [text, maxLines, maxChars, expected groups]
    ['', 3, 100, []],
    ['a', 3, 100, ['a']],
    ['a\nb\nc\nd\ne', 2, 100, ['a\nb\n', 'c\nd\n', 'e']],
    ['a\nb\n', 2, 100, ['a\nb\n']],
    ['\n\n\n', 2, 100, ['\n\n', '\n']],
    ['aaaa\nbb\ncc\n', 10, 6, ['aaaa\n', 'bb\ncc\n']],
    ['x'.repeat(10) + '\nshort\n', 10, 4, ['x'.repeat(10) + '\n', 'short\n']],
  ];
  for (const [text, lines, chars, expected] of cases) {
    const ends = groups.lineGroupEnds(text, lines, chars);
    assert.deepEqual(textsOf(text, ends), expected, JSON.stringify(text));
  }
});

// The pieces of html cut at ends, the HTML given whole or in the given parts, with the lengths of their texts
// when given; the pieces completed are taken after each part.
function split(html, ends, parts = [html], textLengths = []) {
  const splitter = groups.highlightedHtmlSplitter(ends);
  const pieces = [];
  parts.forEach((part, i) => {
    splitter.add(part, textLengths[i] ?? null);
    pieces.push(...splitter.take());
  });
  return [...pieces, ...splitter.finish()];
}

function stripTags(html) {
  return html.replace(/<[^>]*>/g, '').replace(/&lt;/g, '<').replace(/&amp;/g, '&');
}

test('highlighted HTML cut at the groups is well formed and gives each group its own text', () => {
  const { Prism } = loadLibraries();
  const samples = [
    ['cpp', '/* a comment\n   over\n   lines */\nint main() {\n  auto s = R"x(raw\nstring)x";\n  return 1 < 2;\n}\n'],
    ['javascript', 'const t = `one\n${`two\n${3}`}\nfour`;\nconst r = /a\\/b/g; // end\n\u00a0x & y\n'],
    ['markup', '<div title="a>b">\n<!-- c\nd -->\n&amp; &#x41;\n</div>'],
    ['python', 'def f():\n    """doc\n    string"""\n    return "x"\n'],
  ];
  for (const [language, text] of samples) {
    const html = Prism.highlight(text, Prism.languages[language], language);
    // at every line end, and at every third character, which cuts tokens, character references and lines
    const ends = groups.lineGroupEnds(text, 1, 1000);
    const thirds = Array.from({ length: Math.ceil(text.length / 3) }, (_, i) => Math.min(text.length, 3 * i + 3));
    const pieces = split(html, ends);
    assert.equal(pieces.length, ends.length, language);
    // Prism writes a no-break space as a plain one
    assert.deepEqual(pieces.map(stripTags), textsOf(text.replace(/\u00a0/g, ' '), ends), language);
    const small = split(html, thirds);
    // given one top-level token at a time, as the render worker gives it, the pieces are the same
    const env = { code: text, grammar: Prism.languages[language], language };
    Prism.hooks.run('before-tokenize', env);
    env.tokens = Prism.tokenize(env.code, env.grammar);
    Prism.hooks.run('after-tokenize', env);
    const parts = env.tokens.map((token) => Prism.Token.stringify(Prism.util.encode(token), language));
    assert.equal(parts.join(''), html, language);
    assert.deepEqual(split(html, ends, parts), pieces, language);
    assert.deepEqual(split(html, thirds, parts), small, language);
    // and the same when the parts come with the lengths of their texts, as the worker gives them
    const lengths = parts.map((part) => stripTags(part).length);
    assert.deepEqual(split(html, ends, parts, lengths), pieces, language);
    assert.deepEqual(split(html, thirds, parts, lengths), small, language);
    assert.deepEqual(small.map(stripTags), textsOf(text.replace(/\u00a0/g, ' '), thirds), language);
    for (const piece of [...pieces, ...small]) {
      const opened = (piece.match(/<span[ >]/g) || []).length;
      const closed = (piece.match(/<\/span>/g) || []).length;
      assert.equal(opened, closed, `${language}: ${piece}`);
    }
    // a token cut in two keeps its classes on both sides
    if (language === 'cpp') {
      assert.match(pieces[1], /^<span class="token comment"> {3}over\n<\/span>$/);
    }
  }
});

test('only an overlong line is cut into chunks of whole rows, never inside a surrogate pair', () => {
  const emoji = '\u{1f600}';
  const cases = [
    // [text, start, end, columns, longLine, chunk, expected chunk texts]
    ['x'.repeat(30), 0, 30, 4, 30, 8, []],
    ['x'.repeat(31), 0, 31, 4, 30, 10, ['x'.repeat(8), 'x'.repeat(8), 'x'.repeat(8), 'x'.repeat(7)]],
    ['ab\n' + 'y'.repeat(20) + '\n', 3, 24, 5, 10, 10, ['y'.repeat(10), 'y'.repeat(10), '\n']],
    // a chunk smaller than a row still holds one row
    ['z'.repeat(12), 0, 12, 6, 5, 4, ['z'.repeat(6), 'z'.repeat(6)]],
    ['abc' + emoji + 'd'.repeat(10), 0, 15, 4, 10, 4, ['abc' + emoji, 'dddd', 'dddd', 'dd']],
  ];
  for (const [text, start, end, columns, longLine, chunk, expected] of cases) {
    const ends = groups.wrapChunkEnds(text, start, end, columns, longLine, chunk);
    const texts = ends.map((e, i) => text.slice(i === 0 ? start : ends[i - 1], e));
    assert.deepEqual(texts, expected, JSON.stringify(text));
  }
  assert.ok(groups.LONG_LINE_CHARS > groups.GROUP_MAX_CHARS, 'an overlong line is always a group of its own');
});

test('the first Markdown screenful ends at a blank line outside fenced code', () => {
  const para = 'word '.repeat(20) + '\n\n';
  const fence = '```\n' + 'code\n\n'.repeat(30) + '```\n\n';
  const cases = [
    // [text, minChars, maxChars, expected cut]
    ['short\n\ntext', 5, 100, 'short\n\ntext'.length],
    [para.repeat(10), 150, 400, 2 * para.length],
    [fence + para.repeat(5), 10, 500, fence.length],
    ['x'.repeat(500), 10, 100, 100],
    ['line\n'.repeat(100), 10, 100, 100],
  ];
  for (const [text, min, max, expected] of cases) {
    assert.equal(groups.markdownFirstCut(text, min, max), expected, JSON.stringify(text.slice(0, 40)));
  }
});

test('Markdown rendered piece by piece is the render of the whole', () => {
  const { marked } = loadLibraries();
  const docs = [
    '# Title\n\n' + 'Para with [ref] and *em*.\n\n'.repeat(40) + '[ref]: http://x.org\n',
    'text\n\n- a\n- b\n\n```js\nlet a;\n```\n\n> q\n\n'.repeat(30),
    '<div>\nhtml block\n</div>\n\npara\nlazy\n\n'.repeat(30),
  ];
  for (const doc of docs) {
    const tokens = marked.lexer(doc);
    const pieces = groups.markdownPieces(tokens, 120);
    assert.ok(pieces.length > 5, 'the samples make several pieces');
    assert.equal(pieces.map((piece) => marked.parser(piece)).join(''), marked.parse(doc));
  }
});

test('long lists, quotes and tables are cut into blocks of their own kind', () => {
  const { marked } = loadLibraries();
  const list = Array.from({ length: 40 }, (_, i) => `${i + 3}. item ${i}\n`).join('');
  const parts = groups.cutLongBlock(marked.lexer(list)[0], 100);
  assert.ok(parts.length > 3);
  assert.equal(parts.map((part) => part.items.length).reduce((a, b) => a + b), 40);
  assert.deepEqual(parts.map((part) => part.start), parts.map((_, i) => 3 + parts.slice(0, i)
    .reduce((sum, part) => sum + part.items.length, 0)));
  const loose = marked.parser(parts).replace(/<\/ol>\n<ol start="\d+">\n/g, '');
  assert.equal(loose, marked.parse(list));

  const table = '| a | b |\n|---|---|\n' + '| 1 | 2 |\n'.repeat(50);
  const rows = groups.cutLongBlock(marked.lexer(table)[0], 60);
  assert.ok(rows.length > 3);
  assert.deepEqual(rows.map((part) => part.continued), rows.map((_, i) => i > 0));
  assert.equal(rows.reduce((sum, part) => sum + part.rows.length, 0), 50);

  // past the row cap: the first rows as a table, the rest as their own source lines, the count on the first
  const long = '| a | b |\n|---|---|\n' + Array.from({ length: 30 }, (_, i) => `| ${i} | \\| x |\n`).join('');
  const capped = groups.cutLongBlock(marked.lexer(long)[0], 60, 12);
  const tables = capped.filter((part) => part.type === 'table');
  const texts = capped.filter((part) => part.type === 'table-text');
  assert.equal(tables.reduce((sum, part) => sum + part.rows.length, 0), 12);
  assert.equal(capped.indexOf(texts[0]), tables.length, 'the text follows the table');
  assert.ok(texts.length > 1);
  assert.deepEqual(texts.map((part) => part.rows), texts.map((_, i) => (i === 0 ? 30 : 0)));
  assert.equal(texts.map((part) => part.raw).join(''), long.split('\n').slice(2 + 12).join('\n'));

  // raw HTML that no blank line ends: past its limit, its source lines as text, the block's length on the first
  const html = '<div>\n'.repeat(60);
  assert.deepEqual(groups.cutLongBlock(marked.lexer(html)[0], 50, 12, 1000), [marked.lexer(html)[0]]);
  const shown = groups.cutLongBlock(marked.lexer(html)[0], 50, 12, 100);
  assert.ok(shown.length > 3 && shown.every((part) => part.type === 'html-text' && part.raw.length <= 50));
  assert.deepEqual(shown.map((part) => part.length), shown.map((_, i) => (i === 0 ? html.length : 0)));
  assert.equal(shown.map((part) => part.raw).join(''), html);

  const quote = '> para\n>\n'.repeat(40);
  const quotes = groups.cutLongBlock(marked.lexer(quote)[0], 50);
  assert.ok(quotes.length > 3);
  assert.equal(marked.parser(quotes).replace(/<\/blockquote>\n<blockquote>\n/g, ''), marked.parse(quote));
});

test('a long paragraph is cut into paragraphs that run on, at blanks where it has them', () => {
  const { marked } = loadLibraries();
  const cases = [
    // (paragraph, whether every cut falls after a blank)
    ['word *em* `code` [link](http://x.org) & <b>x</b>\nnext line '.repeat(12), true],
    ['['.repeat(300) + 'a' + ']'.repeat(300), false],
    ['a' + '\u{1F600}'.repeat(250), false],
    ['text '.repeat(30) + '`' + 'c'.repeat(250) + '` ' + 'more '.repeat(30), true],
  ];
  for (const [paragraph, atBlanks] of cases) {
    const token = marked.lexer(paragraph)[0];
    const parts = groups.cutLongBlock(token, 50, 12, 1000, 100);
    const label = JSON.stringify(paragraph.slice(0, 30));
    assert.ok(parts.length > 3, label);
    assert.deepEqual(parts.map((part) => part.continues), parts.map((_, i) => i < parts.length - 1), label);
    assert.equal(parts.map((part) => marked.Parser.parseInline(part.tokens)).join(''),
      marked.Parser.parseInline(token.tokens), label);
    for (const part of parts.slice(0, -1)) {
      const alone = part.tokens.length === 1 && part.tokens[0].type !== 'text';
      assert.ok(part.raw.length <= 100 || alone, label);
      assert.ok(!atBlanks || /\s$/.test(part.raw) || alone, label);
      assert.ok(!/[\uD800-\uDBFF]$/.test(part.raw), label);
    }
  }
  const short = marked.lexer('short '.repeat(16))[0];
  assert.deepEqual(groups.cutLongBlock(short, 50, 12, 1000, 100), [short]);
});

test('blocks nested past the limit on one line are found on any line, and only those', () => {
  const cases = [
    // (text, whether it nests deeper than 3)
    ['> > >a\n', false],
    ['x\n> > > >a\n', true],
    ['>>>>a', true],
    ['   > > > > a', true],
    ['    > > > > a', false],
    ['a > > > > a', false],
    ['- - - x\n', false],
    ['x\n- - - - x\n', true],
    ['* + - 1. x', true],
    ['1) 22. 333) 4444. x', true],
    ['> - > - x', true],
    ['-\t-\t-\t- x', true],
    ['--- - - x', false],
    ['- - -a- x', false],
    ['1.2. 3. 4. x', false],
    ['a - - - - x', false],
  ];
  for (const [text, deep] of cases) {
    assert.equal(groups.nestingExceeds(text, 3), deep, JSON.stringify(text));
  }
});

test('formatSize and escapeHtml', () => {
  const sizes = [
    [0, '0 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'], [1048575, '1024.0 KB'], [1048576, '1.0 MB'],
    [5 * 1024 ** 3, '5120.0 MB'],
  ];
  for (const [bytes, text] of sizes) {
    assert.equal(formatSize(bytes), text);
  }
  const escapes = [
    ['plain', 'plain'], ['a & b', 'a &amp; b'], ['<script>', '&lt;script&gt;'], ['"quotes" \'stay\'', '"quotes" \'stay\''],
    ['no\u00a0break', 'no&nbsp;break'], ['', ''], [null, ''], [undefined, ''], [42, '42'],
  ];
  for (const [text, escaped] of escapes) {
    assert.equal(escapeHtml(text), escaped);
  }
});
