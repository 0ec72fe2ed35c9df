// Find in the text of the view (code, text, Markdown): a bar with a field, the count of matches and the match shown;
// Enter and Shift+Enter step through them. The matches are marked with the engine's highlights, never by changing the
// view's markup, so the view's own text, selection and copy stay as they are.

/* exported findBar */

const findBar = (() => {
  // Beyond this many matches the count says "more"; marking each one costs a range.
  const MAX_MATCHES = 10000;
  // Typing waits this long before searching: a megabyte's text is searched once per pause, not once per key.
  const SEARCH_DELAY_MS = 120;

  let bar = null;
  let field = null;
  let count = null;
  let matches = [];
  let capped = false;
  let current = -1;
  let timer = 0;
  let lastQuery = '';

  const hasHighlights = () => typeof CSS !== 'undefined' && CSS.highlights && typeof Highlight === 'function';

  // While the bar is open, Escape and q reach the page instead of closing the window.
  function holdCloseKeys(held) {
    const bridge = window.brevoraBridge;
    if (bridge && bridge.currentWindow().holdCloseKeys) {
      bridge.currentWindow().holdCloseKeys({ held }).catch(() => {});
    }
  }

  function build() {
    bar = document.createElement('div');
    bar.className = 'find-bar';
    bar.hidden = true;
    field = document.createElement('input');
    field.type = 'search';
    field.placeholder = 'Find';
    field.setAttribute('aria-label', 'Find in the text');
    count = document.createElement('span');
    count.className = 'find-count';
    bar.append(field, count);
    document.body.appendChild(bar);
    field.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => search(field.value), SEARCH_DELAY_MS);
    });
    field.addEventListener('keydown', (event) => {
      // The page's own keys never act on what is typed here.
      event.stopPropagation();
      if (event.key === 'Escape') {
        event.preventDefault();
        close();
      } else if (event.key === 'Enter') {
        event.preventDefault();
        clearTimeout(timer);
        if (field.value !== lastQuery) {
          search(field.value);
        } else {
          step(event.shiftKey ? -1 : 1);
        }
      }
    });
  }

  // Every text node of the view, with where each starts in their joined text.
  function viewText() {
    const container = document.getElementById('preview-container');
    const walker = document.createTreeWalker(container, NodeFilter.SHOW_TEXT);
    const nodes = [];
    const starts = [];
    const parts = [];
    let length = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      nodes.push(node);
      starts.push(length);
      parts.push(node.data);
      length += node.data.length;
    }
    return { nodes, starts, text: parts.join('') };
  }

  // The text node holding the joined text's offset, and the offset inside it.
  function position(view, offset) {
    let low = 0;
    let high = view.starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (view.starts[middle] <= offset) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return { node: view.nodes[low], offset: offset - view.starts[low] };
  }

  function search(query) {
    lastQuery = query;
    matches = [];
    capped = false;
    current = -1;
    if (query !== '') {
      const view = viewText();
      const haystack = view.text.toLowerCase();
      const needle = query.toLowerCase();
      for (let at = haystack.indexOf(needle); at !== -1; at = haystack.indexOf(needle, at + needle.length)) {
        if (matches.length === MAX_MATCHES) {
          capped = true;
          break;
        }
        const start = position(view, at);
        const end = position(view, at + needle.length - 1);
        const range = document.createRange();
        range.setStart(start.node, start.offset);
        range.setEnd(end.node, end.offset + 1);
        matches.push(range);
      }
    }
    if (hasHighlights()) {
      CSS.highlights.set('find-match', new Highlight(...matches));
    }
    step(1);
  }

  function step(direction) {
    if (matches.length === 0) {
      current = -1;
      count.textContent = lastQuery === '' ? '' : 'No matches';
      if (hasHighlights()) {
        CSS.highlights.delete('find-current');
      }
      return;
    }
    current = (current + direction + matches.length) % matches.length;
    let range = matches[current];
    // Highlighting that came later may have replaced the text the ranges were in: find again, and keep the place.
    if (range.collapsed) {
      const place = current;
      search(lastQuery);
      current = Math.min(place, matches.length - 1);
      range = matches[current];
      if (!range) {
        return;
      }
    }
    if (hasHighlights()) {
      CSS.highlights.set('find-current', new Highlight(range));
    }
    const element = range.startContainer.parentElement;
    if (element) {
      element.scrollIntoView({ block: 'center', inline: 'nearest' });
    }
    count.textContent = `${current + 1} / ${matches.length}${capped ? '+' : ''}`;
  }

  function open() {
    if (!bar) {
      build();
    }
    bar.hidden = false;
    holdCloseKeys(true);
    field.focus();
    field.select();
  }

  function close() {
    if (!bar || bar.hidden) {
      return;
    }
    bar.hidden = true;
    clearTimeout(timer);
    matches = [];
    lastQuery = '';
    field.value = '';
    count.textContent = '';
    if (hasHighlights()) {
      CSS.highlights.delete('find-match');
      CSS.highlights.delete('find-current');
    }
    holdCloseKeys(false);
    const container = document.getElementById('preview-container');
    const scroller = container.querySelector('.code-block') || container;
    scroller.focus({ preventScroll: true });
  }

  const isOpen = () => Boolean(bar && !bar.hidden);

  return { open, close, isOpen };
})();
