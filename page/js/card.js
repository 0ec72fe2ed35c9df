// The card of a file without a view (its icon, name, type and size, or why it could not be read) and the error card,
// with the two helpers they write their text with.

/* exported renderUnsupported, renderError, formatSize, escapeHtml */

const { renderUnsupported, renderError, formatSize, escapeHtml } = (() => {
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

  return { renderUnsupported, renderError, formatSize, escapeHtml };
})();

if (typeof module !== 'undefined') {
  module.exports = { formatSize, escapeHtml };
}
