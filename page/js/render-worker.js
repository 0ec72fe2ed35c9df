// The render worker: marked and Prism run here, off the page's thread, so that no file, however slow or hostile
// for the libraries, holds up the page's keys; the page ends the work at any moment by terminating the worker.
// It only turns text into HTML: sanitising and inserting stay with the page. The build joins marked,
// marked-sticky.js and text-groups.js before this file into js/worker.js, and Prism (its form for this worker) with
// prism-fast-paths.js into js/worker-prism.js, which the worker loads when it first highlights.
//
// Messages in (one job per worker):
//   { type: 'code', text, language, ends }   highlight text, whose groups end at the offsets `ends`
//   { type: 'markdown', text }               render Markdown: first the opening screenful, then, on 'continue',
//   { type: 'continue' }                     the whole text in pieces
//   { type: 'highlight', blocks: [{ id, text, language }] }  highlight code elements of the Markdown view
//   { type: 'warm-up' }                      render a sample once, answering nothing (a hidden page's worker)
// Messages out:
//   { type: 'ready' }                                  marked is loaded (Prism loads with the first job that needs it)
//   { type: 'code-groups', from, html: [...], done }   highlighted groups from index `from` on
//   { type: 'markdown-first', html, end }              the render of text.slice(0, end)
//   { type: 'markdown-pieces', from, html: [...], done } pieces of the whole render, from index `from` on
//   { type: 'highlighted', blocks: [{ id, html }] }
//   { type: 'too-large' }                              the output outgrew its budget; nothing more comes
//   { type: 'too-deep' }                               the Markdown nests too deeply to render; nothing comes
//   { type: 'failed', message }                        a library threw; nothing more comes

// Prism loads when a job first highlights: a Markdown view's first screen, which highlights its code once it is on
// screen, does not wait for it. Of its language components, only those of the languages highlighted run, each the
// first time one of its languages comes (PRISM_COMPONENTS, PRISM_LANGUAGE_CHAINS).
let prismLoaded = false;
const prismComponentsRun = new Set();

function loadPrism(language) {
  loadPrismBase();
  const chain = Object.hasOwn(PRISM_LANGUAGE_CHAINS, language) ? PRISM_LANGUAGE_CHAINS[language] : [];
  const toRun = chain.filter((component) => !prismComponentsRun.has(component));
  for (const component of toRun) {
    prismComponentsRun.add(component);
    PRISM_COMPONENTS[component]();
  }
  if (toRun.some((component) => FAST_PATH_LANGUAGES.includes(component))) {
    applyPrismFastPaths();
  }
}

function loadPrismBase() {
  if (prismLoaded) {
    return;
  }
  prismLoaded = true;
  self.Prism = { disableWorkerMessageHandler: true };
  importScripts('worker-prism.js');
  // Prism writes a no-break space as a plain one; the view keeps the file's own characters, so that what is copied
  // from it is the file's text. In place: each token is written once and then let go, so its tree is not copied.
  Prism.util.encode = function encode(tokens) {
    if (tokens instanceof Prism.Token) {
      tokens.content = encode(tokens.content);
      return tokens;
    }
    if (Array.isArray(tokens)) {
      for (let i = 0; i < tokens.length; i += 1) {
        tokens[i] = encode(tokens[i]);
      }
      return tokens;
    }
    return tokens.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  };
}

// HTML goes out in batches of about this many characters, so that the page takes it in bites of a few ms.
const BATCH_CHARS = 128 * 1024;

// Highlighted HTML of more than this many characters per character of text is a token explosion: the page would
// hold hundreds of thousands of elements for it. Ordinary code comes out at 5 to 10, dense JSON near 28.
const HTML_PER_TEXT_CHAR = 32;
const HTML_MIN_BUDGET = 4 * 1024 * 1024;

let markdownText = null;

function htmlBudget(textLength) {
  return Math.max(HTML_MIN_BUDGET, textLength * HTML_PER_TEXT_CHAR);
}

function postBatches(type, pieces, from) {
  let start = 0;
  let size = 0;
  for (let i = 0; i < pieces.length; i += 1) {
    size += pieces[i].length;
    if (size >= BATCH_CHARS || i === pieces.length - 1) {
      self.postMessage({ type, from: from + start, html: pieces.slice(start, i + 1), done: i === pieces.length - 1 });
      start = i + 1;
      size = 0;
    }
  }
  if (pieces.length === 0) {
    self.postMessage({ type, from, html: [], done: true });
  }
}

function highlight(text, language) {
  loadPrism(language);
  return Prism.highlight(text, Prism.languages[language], language);
}

// The length of the text that a token (or a string of text) stands for.
function textLength(token) {
  if (typeof token === 'string') {
    return token.length;
  }
  if (Array.isArray(token)) {
    let length = 0;
    for (const part of token) {
      length += textLength(part);
    }
    return length;
  }
  return textLength(token.content);
}

// Highlights the whole text, for comments and strings may run over many lines, but writes and cuts the HTML one
// top-level token at a time, letting go of each token once written: the HTML of the whole file as one string, and
// the escaped copy of every token that Prism.highlight makes, took hundreds of MB for a megabyte of dense code.
// The groups come out as splitting Prism.highlight's HTML would give them.
function renderCode({ text, language, ends }) {
  loadPrism(language);
  // The first group alone first, so that the first screen does not wait for the whole file.
  if (ends.length > 1) {
    self.postMessage({ type: 'code-groups', from: 0, html: [highlight(text.slice(0, ends[0]), language)], done: false });
  }
  const env = { code: text, grammar: Prism.languages[language], language };
  Prism.hooks.run('before-tokenize', env);
  env.tokens = Prism.tokenize(env.code, env.grammar);
  Prism.hooks.run('after-tokenize', env);
  const { tokens } = env;
  const budget = htmlBudget(text.length);
  const splitter = highlightedHtmlSplitter(ends);
  let total = 0;
  let sent = 0;
  let from = 0;
  for (let i = 0; i < tokens.length; i += 1) {
    const length = textLength(tokens[i]);
    const html = Prism.Token.stringify(Prism.util.encode(tokens[i]), language);
    tokens[i] = null;
    total += html.length;
    if (total > budget) {
      self.postMessage({ type: 'too-large' });
      return;
    }
    splitter.add(html, length);
    // Completed groups go as they are written: the worker need not hold the HTML of the whole file.
    if (total - sent >= BATCH_CHARS) {
      const completed = splitter.take();
      if (completed.length > 0) {
        self.postMessage({ type: 'code-groups', from, html: completed, done: false });
        from += completed.length;
        sent = total;
      }
    }
  }
  postBatches('code-groups', splitter.finish(), from);
}

// The head row of a table that continues the one before it.
function withoutTableHead(html) {
  const start = html.indexOf('<thead>');
  const end = html.indexOf('</thead>', start);
  return start === -1 || end === -1 ? html : html.slice(0, start) + html.slice(end + '</thead>\n'.length);
}

function escapeText(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// Source shown as text in place of what is too large to render — the rows of a long table after those shown as a
// table, or a long block of raw HTML — under a notice before the first piece.
function sourceText(token) {
  let notice = '';
  if (token.type === 'table-text' && token.rows > 0) {
    notice = `⚠ Table of ${token.rows} rows: the rows after the first ${TABLE_MAX_ROWS} are shown as text`;
  } else if (token.type === 'html-text' && token.length > 0) {
    notice = `⚠ HTML block of ${Math.ceil(token.length / 1024)} KB: shown as text`;
  }
  return `${notice ? `<p class="render-notice">${notice}</p>` : ''}<pre class="table-text">${escapeText(token.raw)}</pre>`;
}

function parsePiece(tokens) {
  let html = '';
  let run = [];
  for (const token of tokens) {
    if (token.type === 'table-text' || token.type === 'html-text') {
      html += marked.parser(run);
      run = [];
      html += sourceText(token);
    } else if (token.continued) {
      html += marked.parser(run);
      run = [];
      html += withoutTableHead(marked.parser([token]));
    } else if (token.continues) {
      html += marked.parser(run);
      run = [];
      html += `<p class="continues">${marked.Parser.parseInline(token.tokens)}</p>\n`;
    } else {
      run.push(token);
    }
  }
  return html + marked.parser(run);
}

// Only the first screenful is checked for nesting before it is rendered: checking a megabyte took 18 ms on the way
// to the first screen. The whole text is checked before the rest is rendered; a view given up then falls back to
// the plain text as one given up at once does.
function renderMarkdownFirst({ text }) {
  const end = markdownFirstCut(text);
  const first = text.slice(0, end);
  if (nestingExceeds(first)) {
    self.postMessage({ type: 'too-deep' });
    return;
  }
  self.postMessage({ type: 'markdown-first', html: marked.parse(first), end });
  markdownText = end < text.length ? text : null;
}

function renderMarkdownRest() {
  const text = markdownText;
  markdownText = null;
  if (text === null) {
    return;
  }
  if (nestingExceeds(text)) {
    self.postMessage({ type: 'too-deep' });
    return;
  }
  const pieces = markdownPieces(marked.lexer(text));
  const budget = htmlBudget(text.length);
  let total = 0;
  let batch = [];
  let batchFrom = 0;
  let batchSize = 0;
  for (let i = 0; i < pieces.length; i += 1) {
    const html = parsePiece(pieces[i]);
    total += html.length;
    if (total > budget) {
      self.postMessage({ type: 'too-large' });
      return;
    }
    batch.push(html);
    batchSize += html.length;
    if (batchSize >= BATCH_CHARS || i === pieces.length - 1) {
      self.postMessage({ type: 'markdown-pieces', from: batchFrom, html: batch, done: i === pieces.length - 1 });
      batchFrom = i + 1;
      batch = [];
      batchSize = 0;
    }
  }
  if (pieces.length === 0) {
    self.postMessage({ type: 'markdown-pieces', from: 0, html: [], done: true });
  }
}

// A sample of what the page renders, and the languages most often previewed, whose patterns a warm-up runs once.
const WARM_UP_MARKDOWN = [
  '# Heading 1', '## Heading 2', '### Heading 3',
  'Text, **strong**, *emphasis*, ***both***, `code`, [a link](#here) and 0123456789',
  '> A quote', '- An item', '1. A numbered item', '',
  '| Head | Head |', '| --- | --- |', '| Cell | Cell |', '',
  '```cpp', '#include <vector>', 'int main() { return 0; } // comment', '```',
].join('\n');
const WARM_UP_LANGUAGES = ['clike', 'c', 'cpp', 'javascript', 'python', 'bash', 'json', 'markup', 'css'];

function warmUp() {
  marked.parse(WARM_UP_MARKDOWN);
  loadPrismBase();
  for (const language of WARM_UP_LANGUAGES) {
    if (Object.hasOwn(PRISM_LANGUAGE_CHAINS, language)) {
      highlight(WARM_UP_MARKDOWN, language);
    }
  }
}

self.onmessage = (event) => {
  const message = event.data;
  try {
    if (message.type === 'code') {
      renderCode(message);
    } else if (message.type === 'markdown') {
      renderMarkdownFirst(message);
    } else if (message.type === 'continue') {
      renderMarkdownRest();
    } else if (message.type === 'warm-up') {
      warmUp();
    } else if (message.type === 'highlight') {
      self.postMessage({ type: 'highlighted',
        blocks: message.blocks.map(({ id, text, language }) => ({ id, html: highlight(text, language) })) });
    }
  } catch (error) {
    self.postMessage({ type: 'failed', message: String(error) });
  }
};

self.postMessage({ type: 'ready' });
