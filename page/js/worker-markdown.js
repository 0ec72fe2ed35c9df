// The render worker's Markdown job: the opening screenful first, then, when the page asks for the rest, the whole
// text in pieces that the page sanitises and puts in place one at a time.

/* global marked, textGroups, workerOutput */
/* exported workerMarkdown */

const workerMarkdown = (() => {
  let markdownText = null;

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
      const shown = textGroups.TABLE_MAX_ROWS;
      notice = `⚠ Table of ${token.rows} rows: the rows after the first ${shown} are shown as text`;
    } else if (token.type === 'html-text' && token.length > 0) {
      notice = `⚠ HTML block of ${Math.ceil(token.length / 1024)} KB: shown as text`;
    }
    const source = `<pre class="table-text">${escapeText(token.raw)}</pre>`;
    return `${notice ? `<p class="render-notice">${notice}</p>` : ''}${source}`;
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

  // Only the first screenful is checked for nesting before it is rendered: checking the whole text would delay the
  // first screen. The whole text is checked before the rest is rendered; a view given up then falls back to
  // the plain text as one given up at once does.
  function renderMarkdownFirst({ text }) {
    const end = textGroups.markdownFirstCut(text);
    const first = text.slice(0, end);
    if (textGroups.nestingExceeds(first)) {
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
    if (textGroups.nestingExceeds(text)) {
      self.postMessage({ type: 'too-deep' });
      return;
    }
    const pieces = textGroups.markdownPieces(marked.lexer(text));
    const budget = workerOutput.htmlBudget(text.length);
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
      if (batchSize >= workerOutput.BATCH_CHARS || i === pieces.length - 1) {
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

  return { renderMarkdownFirst, renderMarkdownRest };
})();
