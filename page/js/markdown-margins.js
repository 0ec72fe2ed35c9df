// The margins between the pieces of a Markdown view. Each piece is laid out on its own, so the margins of the blocks
// on either side of it no longer collapse into one as they would in one render; the page joins them itself, and
// reads each kind of block's margins as seldom as it can, for reading them brings the page's layout up to date.

/* global frameQueues */
/* exported markdownMargins */

const markdownMargins = (() => {
  // The margins of a Markdown view's blocks, by kind: a block's margins follow from its element and classes, and
  // reading them brings the page's layout up to date (reading them for every piece took a megabyte three times as
  // long). So each kind is read once, most of them from blocks that are laid out already: a sample of the common
  // kinds and the first screenful's blocks; the others once a frame has laid out the pieces that hold them.
  function makeBlockMargins() {
    const byKind = new Map();
    const kind = (block) => (block.className.includes('language-') ? `${block.tagName}.language`
      : `${block.tagName}.${block.className}`);
    // Pieces that wait for a frame before their margins are joined.
    const unjoined = [];
    const margins = {
      known(block) {
        return byKind.has(kind(block));
      },
      of(block) {
        const key = kind(block);
        if (!byKind.has(key)) {
          const style = getComputedStyle(block);
          byKind.set(key, { top: parseFloat(style.marginTop), bottom: parseFloat(style.marginBottom) });
        }
        return byKind.get(key);
      },
      learn(root) {
        for (const block of root.children) {
          margins.of(block);
        }
      },
      // A piece that follows another overlaps it by the smaller of the two margins between them, leaving the larger,
      // as one render would. Called once the piece is in the document and its code blocks have their classes. The
      // margins of most kinds are known before any piece comes, from the sample (layOutMarkdownSample) and the first
      // screenful; a piece with a block of another kind (raw HTML) waits for the next frame: read at once, they made
      // the engine lay out every piece just put in place within the same task.
      join(piece, now = false) {
        const above = piece.previousElementSibling?.lastElementChild;
        const below = piece.firstElementChild;
        if (!above || !below || !piece.isConnected) {
          return;
        }
        if (!now && !(margins.known(above) && margins.known(below))) {
          if (unjoined.push(piece) === 1) {
            frameQueues.afterNextFrame(() => unjoined.splice(0).forEach((waiting) => margins.join(waiting, true)));
          }
          return;
        }
        const overlap = Math.min(margins.of(above).bottom, margins.of(below).top);
        if (overlap > 0) {
          piece.style.marginTop = `${-overlap}px`;
        }
      },
    };
    return margins;
  }

  // A word in each face of the Markdown view, and an empty block of each kind that the view's pieces begin or end
  // with (empty, so that no face of another size is loaded for it): code with and without a language, a long
  // paragraph's cuts and a long table's rows as text.
  const MARKDOWN_SAMPLE_HTML = '<h1>Aa</h1><p>Aa <strong>Aa</strong> <em>Aa</em> <code>Aa</code></p>'
    + '<h2></h2><h3></h3><h4></h4><h5></h5><h6></h6><blockquote></blockquote><ul></ul><ol></ol><table></table><hr>'
    + '<pre></pre><pre class="language-none"></pre><p class="continues"></p><p class="render-notice"></p>'
    + '<pre class="table-text"></pre><div></div><details></details>';

  // Lays out the sample in body, reads the margins of its blocks into margins (makeBlockMargins), then takes it out
  // again: called while the worker renders the first screenful, so that finding and loading the faces, which the
  // first layout of each does, overlaps with the worker's work instead of following it, and so that joining
  // the pieces later reads no margins: reading them then lays out every piece put in place since the last frame, at
  // once. Faces already loaded,
  // as on a warmed-up page, make it a layout of a few words.
  function layOutMarkdownSample(body, margins) {
    const sample = document.createElement('div');
    sample.innerHTML = MARKDOWN_SAMPLE_HTML;
    body.appendChild(sample);
    void body.offsetHeight;
    margins.learn(sample);
    sample.remove();
  }

  return { makeBlockMargins, layOutMarkdownSample };
})();
