// The Markdown view: the file rendered (markdown-render.js), or, when rendering is given up, its text in the plain
// code view under a notice that says why.

/* global codeView, markdownRender, textViews */
/* exported renderMarkdown */

function renderMarkdown(content, truncated = false) {
  if (typeof content !== 'string') {
    throw new TypeError(`Markdown must be text, not ${Object.prototype.toString.call(content)}`);
  }
  const container = document.getElementById('preview-container');
  const body = document.createElement('div');
  body.className = 'markdown-body';
  const view = document.createElement('template');
  view.innerHTML = truncated ? textViews.TRUNCATION_NOTICE : '';
  view.content.appendChild(body);
  container.replaceChildren(view.content);
  if (content === '') {
    textViews.markRender('done');
    return;
  }
  markdownRender.renderMarkdownProgressively(body, content, (reason) => {
    // Rendering was given up: the file's text as it is, in the plain code view.
    const block = document.createElement('div');
    block.className = 'code-block';
    block.innerHTML = '<pre><code></code></pre>';
    const code = block.querySelector('code');
    textViews.prepareForHighlighting(code);
    const focused = document.activeElement === container;
    body.replaceWith(textViews.renderSkippedNotice('Markdown rendering', reason), block);
    if (focused) {
      // The plain view scrolls in its own frame, which takes over the keys.
      block.tabIndex = -1;
      block.focus({ preventScroll: true });
    }
    // Taking down what was rendered (thousands of nested levels, for some files) and laying out the plain text
    // each take tens of milliseconds: the first is paid here, the second in a task of its own.
    void block.offsetHeight;
    setTimeout(() => codeView.fillCodeGroups(code, content).filled.then(() => textViews.markRender('skipped')), 0);
  });
}
