// Renderers: each one turns a preview into the whole content of #preview-container.

const TRUNCATION_NOTICE = '<div class="truncation-notice">⚠ File is large — showing first 1 MB</div>';

function renderMarkdown(content, truncated = false) {
  if (typeof content !== 'string') {
    throw new TypeError(`Markdown must be text, not ${Object.prototype.toString.call(content)}`);
  }
  const container = document.getElementById('preview-container');
  const body = document.createElement('div');
  body.className = 'markdown-body';
  const view = document.createElement('template');
  view.innerHTML = truncated ? TRUNCATION_NOTICE : '';
  view.content.appendChild(body);
  container.replaceChildren(view.content);
  if (content === '') {
    markRender('done');
    return;
  }
  renderMarkdownProgressively(body, content, (reason) => {
    // Rendering was given up: the file's text as it is, in the plain code view.
    const block = document.createElement('div');
    block.className = 'code-block';
    block.innerHTML = '<pre><code></code></pre>';
    const code = block.querySelector('code');
    prepareForHighlighting(code);
    const focused = document.activeElement === container;
    body.replaceWith(renderSkippedNotice('Markdown rendering', reason), block);
    if (focused) {
      // The plain view scrolls in its own frame, which takes over the keys.
      block.tabIndex = -1;
      block.focus({ preventScroll: true });
    }
    // Taking down what was rendered (thousands of nested levels, for some files) and laying out the plain text
    // each take tens of milliseconds: the first is paid here, the second in a task of its own.
    void block.offsetHeight;
    setTimeout(() => fillCodeGroups(code, content).filled.then(() => markRender('skipped')), 0);
  });
}

// The code view: the text goes in first, as plain text in groups of lines (its first screenful before the first
// frame, see fillCodeGroups); the worker's highlighting follows.
function renderCode(content, language = '', truncated = false) {
  const container = document.getElementById('preview-container');
  const view = '<div class="code-block"><pre><code class=""></code></pre></div>';
  container.innerHTML = truncated ? TRUNCATION_NOTICE + view : view;
  const code = container.querySelector('.code-block code');
  if (language) {
    code.className = `language-${language}`;
  }
  // Prism's classes: language-<id> (language-none without a language) on the code and its pre, which is what gives
  // every code view the theme's code styling; without a grammar the text stays plain.
  const id = prepareForHighlighting(code);
  const groups = fillCodeGroups(code, content);
  if (content !== '' && PRISM_LANGUAGE_IDS.has(id)) {
    highlightCodeGroups(container.querySelector('.code-block'), code, content, id, groups);
  } else {
    groups.filled.then(() => markRender('done'));
  }
}

// What the card of a file without a view says: its icon, its title and the lines below it, as plain text.
// Only start-up's own records lack a MIME type: without content for a path that does not exist, with
// "Error: " and the reason for a file that could not be read. A record of any type may carry such a reason.
function describeUnsupported(fileName, mimeType, fileSize, content) {
  const reasonPrefix = 'Error: ';
  const reason = typeof content === 'string' && content.startsWith(reasonPrefix)
    ? content.slice(reasonPrefix.length) : '';
  if (!mimeType) {
    return reason
      ? { icon: '⛔', title: fileName, lines: [reason] }
      : { icon: '⛔', title: 'File not found', lines: [fileName] };
  }
  const reasons = reason ? [reason] : [];
  if (mimeType === 'inode/directory') {
    return { icon: '📁', title: fileName, lines: ['Folder', ...reasons] };
  }
  const size = fileSize === null || fileSize === undefined ? 'Unknown' : formatSize(fileSize);
  return { icon: '📄', title: fileName, lines: [mimeType, size, ...reasons] };
}

function renderUnsupported(fileName, mimeType, fileSize, content = '') {
  const container = document.getElementById('preview-container');
  const card = describeUnsupported(fileName, mimeType, fileSize, content);
  container.innerHTML = '<div class="unsupported">'
    + `<div class="file-icon">${card.icon}</div>`
    + `<div class="file-name">${escapeHtml(card.title)}</div>`
    + `<div class="file-meta">${card.lines.map((line) => `<div>${escapeHtml(line)}</div>`).join('')}</div>`
    + '</div>';
}

function renderError(message) {
  const container = document.getElementById('preview-container');
  container.innerHTML = '<div class="unsupported">'
    + '<div class="file-icon">⛔</div>'
    + '<div class="file-name">Error</div>'
    + `<div class="file-meta">${escapeHtml(message)}</div>`
    + '</div>';
}

// The start-up picture that the native side decoded comes from its own address, which the record's content holds
// in place of Base64 text (which never holds a colon).
const STARTUP_PICTURE_ADDRESS = 'brevora://picture/';

// The image's source: its Base64 text as a data URL, or the start-up picture's address.
function imageSource(content, mimeType) {
  if (content.startsWith(STARTUP_PICTURE_ADDRESS)) {
    return content;
  }
  return `data:${mimeType};base64,${content}`;
}

// The image mode's markup; app.js wires its buttons, its wheel and what happens when the picture cannot be drawn.
// sourceLater: the caller gives the image its source (imageSource) itself, later.
function renderImage(content, mimeType, sourceLater = false) {
  const container = document.getElementById('preview-container');
  container.classList.add('image-mode');
  container.innerHTML = '<div class="image-controls">'
    + '<button class="img-btn" data-zoom="-0.2" title="Zoom out (-)">−</button>'
    + '<span id="zoom-label" class="img-zoom-label">100%</span>'
    + '<button class="img-btn" data-zoom="0.2" title="Zoom in (+)">+</button>'
    + '<button id="zoom-reset-btn" class="img-btn" data-zoom="reset" title="Reset zoom (0)"'
    + ' style="display:none">1:1</button>'
    + '<span id="nav-info" class="img-nav-info"></span>'
    + '</div>'
    + '<div id="image-viewport" class="image-preview">'
    + '<img id="image-viewer" alt="Preview" draggable="false">'
    + '</div>';
  const image = document.getElementById('image-viewer');
  // Decoded off the page's thread, so that a large picture never holds up the keys.
  image.decoding = 'async';
  // Set as a property: the Base64 text of a large image is never run through the HTML parser.
  if (!sourceLater) {
    image.src = imageSource(content, mimeType);
  }
}

function formatSize(bytes) {
  if (bytes < 1024) {
    return `${bytes} B`;
  }
  if (bytes < 1048576) {
    return `${(bytes / 1024).toFixed(1)} KB`;
  }
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

const HTML_TEXT_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '\u00a0': '&nbsp;' };

// Exactly what the serialisation of a text node gives (&, <, >, and U+00A0 as &nbsp;): for text between tags only,
// never inside an attribute.
function escapeHtml(str) {
  if (str === null || str === undefined) {
    return '';
  }
  return String(str).replace(/[&<>\u00a0]/g, (c) => HTML_TEXT_ESCAPES[c]);
}

if (typeof module !== 'undefined') {
  module.exports = { formatSize, escapeHtml };
}
