// Renderers: each one turns a preview into the whole content of #preview-container.

const TRUNCATION_NOTICE = '<div class="truncation-notice">⚠ File is large — showing first 1 MB</div>';

// marked matches each of its rules against the whole rest of the document. JavaScriptCore runs many of these
// ^-anchored patterns by trying every position of the subject (the start anchor fails at each one, but only after
// the attempt), so one rule costs time in proportion to the rest of the text and a Markdown file of many blocks takes
// quadratic time: minutes for 1 MB, with the page frozen. The sticky flag confines the attempt to where the anchor
// could match anyway, so every rule whose branches all begin with ^ (and that is neither global nor multi-line) is
// swapped for the same pattern with that flag. Matches, captures and options stay exactly as marked defines them.
(function makeAnchoredRulesSticky() {
  class StickyRule extends RegExp {
    exec(text) {
      this.lastIndex = 0;
      return super.exec(text);
    }
  }

  function everyBranchAnchored(source) {
    let depth = 0;
    let branchStart = true;
    for (let i = 0; i < source.length; i += 1) {
      const c = source[i];
      if (branchStart && c !== '^') {
        return false;
      }
      branchStart = false;
      if (c === '\\') {
        i += 1;
      } else if (c === '[') {
        for (i += 1; i < source.length && source[i] !== ']'; i += 1) {
          if (source[i] === '\\') {
            i += 1;
          }
        }
      } else if (c === '(') {
        depth += 1;
      } else if (c === ')') {
        depth -= 1;
      } else if (c === '|' && depth === 0) {
        branchStart = true;
      }
    }
    return !branchStart;
  }

  for (const group of Object.values(marked.Lexer.rules)) {
    for (const variant of Object.values(group)) {
      for (const [name, rule] of Object.entries(variant)) {
        if (rule instanceof RegExp && !/[gmy]/.test(rule.flags) && everyBranchAnchored(rule.source)) {
          variant[name] = new StickyRule(rule.source, `${rule.flags}y`);
        }
      }
    }
  }
}());

function renderMarkdown(content, truncated = false) {
  const container = document.getElementById('preview-container');
  const html = marked.parse(content);
  const body = document.createElement('div');
  body.className = 'markdown-body';
  body.appendChild(sanitizeMarkdown(html));
  const view = document.createElement('template');
  view.innerHTML = truncated ? TRUNCATION_NOTICE : '';
  view.content.appendChild(body);
  container.replaceChildren(view.content);
  Prism.highlightAllUnder(container);
}

function renderCode(content, language = '', truncated = false) {
  const container = document.getElementById('preview-container');
  const view = '<div class="code-block"><pre><code class=""></code></pre></div>';
  container.innerHTML = truncated ? TRUNCATION_NOTICE + view : view;
  const code = container.querySelector('.code-block code');
  if (language) {
    code.className = `language-${language}`;
  }
  code.textContent = content;
  // Prism marks the code and its pre with language-<id> (language-none without a language), which is what gives
  // every code view the theme's code styling; without a grammar the text stays plain.
  Prism.highlightElement(code);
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

// fileName and fileSize name the file on the card that replaces an image the web view cannot draw.
function renderImage(content, mimeType, fileName, fileSize) {
  const container = document.getElementById('preview-container');
  container.classList.add('image-mode');
  container.innerHTML = '<div class="image-controls">'
    + '<button class="img-btn" onclick="adjustZoom(-0.2)" title="Zoom out (-)">−</button>'
    + '<span id="zoom-label" class="img-zoom-label">100%</span>'
    + '<button class="img-btn" onclick="adjustZoom(0.2)" title="Zoom in (+)">+</button>'
    + '<button id="zoom-reset-btn" class="img-btn" onclick="resetZoom()" title="Reset zoom (0)"'
    + ' style="display:none">1:1</button>'
    + '<span id="nav-info" class="img-nav-info"></span>'
    + '</div>'
    + '<div id="image-viewport" class="image-preview">'
    + '<img id="image-viewer" alt="Preview" draggable="false">'
    + '</div>';
  const image = document.getElementById('image-viewer');
  // Decoded off the page's thread, so that a large picture never holds up the keys.
  image.decoding = 'async';
  image.addEventListener('error', () => {
    if (document.getElementById('image-viewer') === image) {
      renderUnsupported(fileName, mimeType, fileSize,
        'Error: Cannot show image: the file is damaged, cut short or not in the form its name says');
    }
  });
  // Set as a property: the Base64 text of a large image is never run through the HTML parser.
  image.src = `data:${mimeType};base64,${content}`;
  updateNavInfo();
  const viewport = document.getElementById('image-viewport');
  // Not passive, so that the wheel zooms instead of scrolling. Every event is one step, whatever its delta.
  viewport.addEventListener('wheel', (event) => {
    event.preventDefault();
    adjustZoom(event.deltaY < 0 ? 0.15 : -0.15);
  }, { passive: false });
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

// Exactly what the serialisation of a text node gives (&, <, >, and U+00A0 as &nbsp;): for text between tags only,
// never inside an attribute.
function escapeHtml(str) {
  if (str === null || str === undefined) {
    return '';
  }
  const holder = document.createElement('div');
  holder.textContent = String(str);
  return holder.innerHTML;
}
