// The code view's highlighting: the render worker highlights the whole text, and the page puts each group's HTML in
// place once the group comes near the screen, a frame's worth at a time.

/* global frameQueues, textGroups, textViews, workerJob */
/* exported codeHighlighting */

const codeHighlighting = (() => {
  // Highlighted HTML put in place per frame, in characters (at least one group, or one part of a wrapped chunk, per
  // frame). The engine lays the elements out in the same frame: a chunk of a long wrapped line of dense tokens (2 KB
  // of text, a thousand elements, 38 KB of HTML) made frames of 50 to 130 ms while the worker still ran beside it.
  const HIGHLIGHT_HTML_PER_FRAME = 16 * 1024;

  // Highlights the groups of a code view whose plain text is already in place. The worker's HTML for each group is
  // kept until the group comes near the screen, and put in place then: building the elements of a megabyte of
  // highlighted code took the page seconds more than highlighting it, for text that nobody may scroll to. The text
  // itself goes in first (fillCodeGroups), so select-all and copy never depend on it.
  function highlightCodeGroups(view, code, text, language, { ends, columns, filled }) {
    const queue = frameQueues.makeFrameQueue(HIGHLIGHT_HTML_PER_FRAME);
    const groups = code.children;
    const groupIndex = new Map();
    const waiting = new Map();
    const near = new Set();
    let shown = null;
    let received = false;
    let inPlace = false;
    let done = false;
    const finishWhenDone = () => {
      if (received && inPlace && !done && !queue.busy()) {
        done = true;
        textViews.markRender('done');
      }
    };
    // The first group's blocks and where they end, when it went in as blocks of rows.
    let firstParts = null;
    // Puts a group's HTML in place: the first screen at once, for the frame that draws it, any other in the frame
    // queue; a wrapped chunk of dense highlighting as blocks of rows, one per frame, cut when its turn comes (cutting
    // the chunks that come near the screen together made one long task).
    const show = (at) => {
      const html = waiting.get(at);
      waiting.delete(at);
      const group = groups[at];
      const first = at === 0 && shown === null;
      // The first group comes twice: alone first, then cut from the whole text, usually the same.
      if (!group || (at === 0 && shown === html)) {
        finishWhenDone();
        return;
      }
      // The first group's second coming goes where its first went: into its blocks, or whole (its highlighted text
      // never turns plain on screen while its blocks wait).
      let ends = null;
      if (at !== 0 || first) {
        ends = wrappedPartEnds(group, html.length, columns);
      } else if (firstParts !== null) {
        ({ ends } = firstParts);
      }
      const put = () => {
        if (ends === null) {
          group.innerHTML = html;
        } else {
          const blocks = at === 0 && !first ? firstParts.blocks : partBlocks(group, ends);
          cutHighlightedHtml(html, ends).forEach((piece, index) => {
            if (first || index === 0) {
              blocks[index].innerHTML = piece;
            } else {
              queue.push(() => {
                blocks[index].innerHTML = piece;
                finishWhenDone();
              }, piece.length);
            }
          });
          if (first) {
            firstParts = { ends, blocks };
          }
        }
        if (first) {
          shown = html;
          textViews.markRender('first');
        }
        finishWhenDone();
      };
      if (first) {
        put();
      } else {
        queue.push(put, ends === null ? html.length : Math.ceil(html.length / ends.length));
      }
    };
    const observer = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        const at = groupIndex.get(entry.target);
        if (entry.isIntersecting) {
          near.add(at);
          if (waiting.has(at)) {
            show(at);
          }
        } else {
          near.delete(at);
        }
      }
    }, { root: view, rootMargin: textViews.NEAR_SCREEN_MARGIN });
    filled.then(() => {
      inPlace = true;
      [...groups].forEach((group, at) => {
        groupIndex.set(group, at);
        observer.observe(group);
      });
      finishWhenDone();
    });
    workerJob.run(text.length, (post) => post({ type: 'code', text, language, ends }), (message) => {
      message.html.forEach((html, index) => {
        const at = message.from + index;
        waiting.set(at, html);
        // The first screen does not wait for the observer's first report.
        if (near.has(at) || (at === 0 && shown === null)) {
          show(at);
        }
      });
      received = message.done;
      if (received) {
        finishWhenDone();
      }
      return received;
    }, () => !received, (reason) => {
      queue.clear();
      observer.disconnect();
      view.before(textViews.renderSkippedNotice('Highlighting', reason));
      textViews.markRender('skipped');
    });
  }

  // A wrapped chunk whose highlighting is more than a frame's worth is put in place as blocks of whole rows, one
  // frame at a time: the engine lays out a block's elements all at once, and a chunk of dense tokens (a thousand
  // elements in 2 KB of text) made frames of 50 to 130 ms. The rows wrap as they did, for each block but the last
  // holds whole rows. Where the blocks of the group end, in its text; or null for a group that is not a wrapped chunk
  // or whose HTML fits in a frame.
  function wrappedPartEnds(group, htmlLength, columns) {
    if (columns === 0 || !group.classList.contains('code-wrapped') || htmlLength <= HIGHLIGHT_HTML_PER_FRAME) {
      return null;
    }
    const text = group.textContent;
    const rows = Math.ceil(text.length / columns);
    const rowsPerPart = Math.max(1, Math.floor(rows * HIGHLIGHT_HTML_PER_FRAME / htmlLength));
    // Cut as the line was cut into chunks, at any length.
    return textGroups.wrapChunkEnds(text, 0, text.length, columns, 0, rowsPerPart * columns);
  }

  // The group's content replaced by blocks that hold its plain text between `ends`, until their HTML comes.
  function partBlocks(group, ends) {
    const text = group.textContent;
    const fragment = document.createDocumentFragment();
    const blocks = ends.map((end, index) => {
      const block = document.createElement('span');
      block.className = 'code-part';
      block.textContent = text.slice(index === 0 ? 0 : ends[index - 1], end);
      fragment.appendChild(block);
      return block;
    });
    group.replaceChildren(fragment);
    return blocks;
  }

  function cutHighlightedHtml(html, ends) {
    const splitter = textGroups.highlightedHtmlSplitter(ends);
    splitter.add(html);
    return splitter.finish();
  }

  return { highlightCodeGroups };
})();
