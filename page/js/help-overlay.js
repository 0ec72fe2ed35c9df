// The keys, shown over the view on "?" and gone with any key or click.

/* exported helpOverlay */

const helpOverlay = (() => {
  const KEYS = [
    ['Escape, q', 'close'],
    ['Enter, double-click', 'open in its application'],
    ['Alt+← Alt+→', 'previous or next file of the folder'],
    ['f, F11', 'fullscreen'],
    ['Ctrl+C', 'copy the selection, the image or the file'],
    ['Ctrl+F', 'find; Enter, Shift+Enter: next, previous'],
    ['Space, Page Up, Page Down, Home, End', 'scroll; the pages of a PDF'],
    ['l, w', 'line numbers, wrapping long lines (code and text)'],
    ['+ − 0 1', 'zoom in, out, fit, one pixel per pixel'],
    ['← →', 'previous or next image; 5 seconds back or on in a video'],
    ['Space, m', 'pause, mute a video or song'],
    ['?', 'these keys'],
  ];

  let overlay = null;

  function build() {
    overlay = document.createElement('div');
    overlay.className = 'help-overlay';
    overlay.hidden = true;
    const table = document.createElement('table');
    for (const [keys, what] of KEYS) {
      const row = table.insertRow();
      row.insertCell().textContent = keys;
      row.insertCell().textContent = what;
    }
    overlay.appendChild(table);
    overlay.addEventListener('click', hide);
    document.body.appendChild(overlay);
  }

  function hide() {
    if (overlay) {
      overlay.hidden = true;
    }
  }

  function toggle() {
    if (!overlay) {
      build();
    }
    overlay.hidden = !overlay.hidden;
  }

  const isShown = () => Boolean(overlay && !overlay.hidden);

  return { toggle, hide, isShown };
})();
