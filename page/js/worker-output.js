// What the render worker sends back: HTML in batches, within a budget that grows with the text.

/* exported workerOutput */

const workerOutput = (() => {
  // HTML goes out in batches of about this many characters, so that the page takes it in bites of a few ms.
  const BATCH_CHARS = 128 * 1024;

  // Highlighted HTML of more than this many characters per character of text is a token explosion: the page would
  // hold hundreds of thousands of elements for it. Ordinary code comes out at 5 to 10 and minified JSON near 12; a
  // megabyte of JSON made only of punctuation and one-letter values, at 28, took the web process past 400 MB.
  const HTML_PER_TEXT_CHAR = 20;
  const HTML_MIN_BUDGET = 4 * 1024 * 1024;

  // A sample shorter than this says little about the text after it.
  const SAMPLE_MIN_CHARS = 1024;
  // A sample of more elements than this per character of text is a token explosion in the making. Minified
  // JavaScript comes out near 0.35; a megabyte of "/ " (0.5) or of JSON of one-letter values (0.7) took the web
  // process past 400 MB while the worker tokenized it whole, before the budget above could tell.
  const SAMPLE_ELEMENTS_PER_CHAR = 0.45;

  function htmlBudget(textLength) {
    return Math.max(HTML_MIN_BUDGET, textLength * HTML_PER_TEXT_CHAR);
  }

  // Whether a sample of the text (its first group), highlighted into html, is as dense as a token explosion: a text
  // that starts so goes on so often enough that it is not worth tokenizing whole.
  function explodes(html, textLength) {
    if (textLength < SAMPLE_MIN_CHARS) {
      return false;
    }
    let elements = 0;
    for (let at = html.indexOf('<span'); at !== -1; at = html.indexOf('<span', at + 5)) {
      elements += 1;
    }
    return html.length > textLength * HTML_PER_TEXT_CHAR || elements > textLength * SAMPLE_ELEMENTS_PER_CHAR;
  }

  function postBatches(type, pieces, from) {
    let start = 0;
    let size = 0;
    for (let i = 0; i < pieces.length; i += 1) {
      size += pieces[i].length;
      if (size >= BATCH_CHARS || i === pieces.length - 1) {
        self.postMessage({ type, from: from + start, html: pieces.slice(start, i + 1), done: i === pieces.length - 1 });
        start = i + 1;
        size = 0;
      }
    }
    if (pieces.length === 0) {
      self.postMessage({ type, from, html: [], done: true });
    }
  }

  return {
    BATCH_CHARS, htmlBudget, explodes, postBatches,
  };
})();
