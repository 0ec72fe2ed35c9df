// The code view (code and plain text): its text in groups of lines that the engine lays out only near the screen, put
// in place a frame's worth at a time after the first screenful; the highlighting follows (code-highlighting.js).

/* global PRISM_LANGUAGE_IDS, codeHighlighting, frameQueues, textGroups, textViews */
/* exported codeView, renderCode */

const codeView = (() => {
  // How many characters of the code view's font fit across its pre: where an overlong line wraps.
  function wrapColumns(code) {
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(100);
    code.appendChild(probe);
    const charWidth = probe.getBoundingClientRect().width / 100;
    probe.remove();
    const pre = code.parentElement;
    const style = getComputedStyle(pre);
    const width = pre.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return charWidth > 0 && width > charWidth ? Math.floor(width / charWidth) : 80;
  }

  // Where the code view's groups of `text` end: whole lines, except that an overlong line is shown wrapped, cut into
  // groups of its own (its chunks, see wrapChunkEnds): one element holding all of it kept the page busy for seconds
  // after every frame, however little of it was laid out. Also which groups are such chunks, and the columns at which
  // they wrap (0 when none does).
  function codeGroupEnds(code, text) {
    const ends = [];
    const wrapped = new Set();
    let columns = 0;
    let start = 0;
    for (const lineEnd of textGroups.lineGroupEnds(text)) {
      let chunkEnds = [];
      if (lineEnd - start > textGroups.LONG_LINE_CHARS) {
        columns = columns || wrapColumns(code);
        chunkEnds = textGroups.wrapChunkEnds(text, start, lineEnd, columns);
      }
      for (const end of chunkEnds.length > 0 ? chunkEnds : [lineEnd]) {
        if (chunkEnds.length > 0) {
          wrapped.add(ends.length);
        }
        ends.push(end);
      }
      start = lineEnd;
    }
    return { ends, wrapped, columns };
  }

  // The code view's groups that go in before its first frame: those that hold the first this many characters, more
  // than a screenful however long the lines. The others follow after that frame, about this many characters a frame:
  // laying out the groups of a megabyte held up the first frame, and then any one frame, by tens of milliseconds.
  const CODE_FIRST_SCREEN_CHARS = 16384;
  const CODE_FILL_CHARS_PER_FRAME = 262144;

  // The code element's text in groups (codeGroupEnds), each a block of its own that the engine lays out only near the
  // screen. Returns where the groups end, the columns at which overlong lines wrap, and `filled`, a promise kept once
  // every group is in place.
  function fillCodeGroups(code, text) {
    const { ends, wrapped, columns } = codeGroupEnds(code, text);
    const startOf = (at) => (at === 0 ? 0 : ends[at - 1]);
    // The number of the first line that the next group holds: groups are made in their order.
    let nextLine = 1;
    const groups = (from, to) => {
      const fragment = document.createDocumentFragment();
      for (let at = from; at < to; at += 1) {
        const group = document.createElement('span');
        const start = startOf(at);
        const slice = text.slice(start, ends[at]);
        let lines = 0;
        if (wrapped.has(at)) {
          group.className = 'code-group code-wrapped';
          lines = Math.ceil(slice.length / columns);
          // A wrapped line's chunks have no number (styles.css): the next line's number counts it.
          nextLine += slice.endsWith('\n') ? 1 : 0;
        } else {
          group.className = 'code-group';
          for (let feed = slice.indexOf('\n'); feed !== -1; feed = slice.indexOf('\n', feed + 1)) {
            lines += 1;
          }
          group.dataset.lines = lineNumbers(nextLine, lines + (slice.endsWith('\n') ? 0 : 1));
          nextLine += lines;
        }
        group.style.containIntrinsicHeight = `auto ${Math.max(1, lines) * 1.5}em`;
        group.textContent = slice;
        fragment.appendChild(group);
      }
      return fragment;
    };
    // The index after the groups from `from` that hold at least `chars` characters (at least one group).
    const holding = (from, chars) => {
      let to = from + 1;
      while (to < ends.length && ends[to - 1] - startOf(from) < chars) {
        to += 1;
      }
      return to;
    };
    let placed = ends.length === 0 ? 0 : holding(0, CODE_FIRST_SCREEN_CHARS);
    code.replaceChildren(groups(0, placed));
    if (placed === ends.length) {
      return { ends, columns, filled: Promise.resolve() };
    }
    const filled = new Promise((resolve) => {
      const queue = frameQueues.makeFrameQueue(CODE_FILL_CHARS_PER_FRAME);
      const place = (to) => {
        if (to > placed) {
          code.appendChild(groups(placed, to));
          placed = to;
        }
        if (placed === ends.length) {
          queue.clear();
          window.removeEventListener('keydown', placeAll, { capture: true });
          resolve();
        }
      };
      // A key pressed before then puts the rest in at once: End, select-all and the scroll keys act on the whole text.
      const placeAll = () => place(ends.length);
      window.addEventListener('keydown', placeAll, { capture: true });
      frameQueues.afterNextFrame(() => {
        for (let from = placed; from < ends.length;) {
          const to = holding(from, CODE_FILL_CHARS_PER_FRAME);
          queue.push(() => place(to), ends[to - 1] - startOf(from));
          from = to;
        }
      });
    });
    return { ends, columns, filled };
  }

  // The numbers of count lines from first, one a line: the gutter's text, drawn beside the group and never part of
  // its text, so that selecting and copying leave it out.
  function lineNumbers(first, count) {
    const numbers = new Array(count);
    for (let i = 0; i < count; i += 1) {
      numbers[i] = first + i;
    }
    return numbers.join('\n');
  }

  // Lines a text holds, for the gutter's width.
  function lineCount(text) {
    let lines = 1;
    for (let feed = text.indexOf('\n'); feed !== -1; feed = text.indexOf('\n', feed + 1)) {
      lines += 1;
    }
    return lines;
  }

  // The code view's gutter of line numbers (l) and the wrapping of long lines (w): classes of its block. While lines
  // wrap, the gutter is not shown, since a number would no longer stand beside its line.
  function toggleBlockClass(name) {
    const block = document.querySelector('#preview-container .code-block');
    if (!block) {
      return false;
    }
    block.classList.toggle(name);
    return true;
  }
  const toggleLineNumbers = () => toggleBlockClass('line-numbers');
  const toggleWrapping = () => toggleBlockClass('wrap-lines');

  // The code view: the text goes in first, as plain text in groups of lines (its first screenful before the first
  // frame, see fillCodeGroups); the worker's highlighting follows.
  // withLineNumbers: the gutter shows from the start (code; plain text shows it on l).
  function renderCode(content, language = '', truncated = false, withLineNumbers = false) {
    const container = document.getElementById('preview-container');
    const view = `<div class="code-block${withLineNumbers ? ' line-numbers' : ''}"><pre><code class=""></code></pre></div>`;
    container.innerHTML = truncated ? textViews.TRUNCATION_NOTICE + view : view;
    const code = container.querySelector('.code-block code');
    container.querySelector('.code-block').style.setProperty('--gutter-digits', String(lineCount(content)).length);
    if (language) {
      code.className = `language-${language}`;
    }
    // Prism's classes: language-<id> (language-none without a language) on the code and its pre, which is what gives
    // every code view the theme's code styling; without a grammar the text stays plain.
    const id = textViews.prepareForHighlighting(code);
    const groups = fillCodeGroups(code, content);
    if (content !== '' && PRISM_LANGUAGE_IDS.has(id)) {
      codeHighlighting.highlightCodeGroups(container.querySelector('.code-block'), code, content, id, groups);
    } else {
      groups.filled.then(() => textViews.markRender('done'));
    }
  }

  // Copying from the code view gives the file's own text: the engine's plain-text copy would add a line break at the
  // edge of every group of lines. Takes the document's copy events.
  function copySelection(event) {
    const code = document.querySelector('.code-block code');
    const selection = window.getSelection();
    if (!code || !selection || !event.clipboardData) {
      return;
    }
    let text = '';
    for (let i = 0; i < selection.rangeCount; i += 1) {
      const range = selection.getRangeAt(i);
      if (!range.intersectsNode(code)) {
        continue;
      }
      const part = document.createRange();
      part.selectNodeContents(code);
      if (range.compareBoundaryPoints(Range.START_TO_START, part) > 0) {
        part.setStart(range.startContainer, range.startOffset);
      }
      if (range.compareBoundaryPoints(Range.END_TO_END, part) < 0) {
        part.setEnd(range.endContainer, range.endOffset);
      }
      text += part.toString();
    }
    if (text) {
      event.clipboardData.setData('text/plain', text);
      event.preventDefault();
    }
  }

  return { renderCode, fillCodeGroups, copySelection, toggleLineNumbers, toggleWrapping };
})();

const { renderCode } = codeView;
