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

  function htmlBudget(textLength) {
    return Math.max(HTML_MIN_BUDGET, textLength * HTML_PER_TEXT_CHAR);
  }

  // Whether a sample of the text (its first group), highlighted into htmlLength characters, is as dense as a token
  // explosion: a text that starts so goes on so often enough that it is not worth tokenizing whole.
  function explodes(htmlLength, textLength) {
    return textLength >= SAMPLE_MIN_CHARS && htmlLength > textLength * HTML_PER_TEXT_CHAR;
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
