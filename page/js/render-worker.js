// The render worker: marked and Prism run here, off the page's thread, so that no file, however slow or hostile
// for the libraries, holds up the page's keys; the page ends the work at any moment by terminating the worker.
// It only turns text into HTML: sanitising and inserting stay with the page. js/worker.js holds marked and the
// worker's scripts, this one last; Prism (its form for this worker) comes in js/worker-prism.js, which the worker
// loads when it first highlights (page/files.json).
//
// Messages in (one job per worker):
//   { type: 'code', text, language, ends }   highlight text, whose groups end at the offsets `ends`
//   { type: 'markdown', text }               render Markdown: first the opening screenful, then, on 'continue',
//   { type: 'continue' }                     the whole text in pieces
//   { type: 'highlight', blocks: [{ id, text, language }] }  highlight code elements of the Markdown view
//   { type: 'warm-up' }                      render a sample once, answering nothing (a hidden page's worker)
// Messages out:
//   { type: 'ready' }                                  marked is loaded (Prism loads with the first job that needs it)
//   { type: 'code-groups', from, html: [...], done }   highlighted groups from index `from` on
//   { type: 'markdown-first', html, end }              the render of text.slice(0, end)
//   { type: 'markdown-pieces', from, html: [...], done } pieces of the whole render, from index `from` on
//   { type: 'highlighted', blocks: [{ id, html }] }
//   { type: 'too-large' }                              the output outgrew its budget; nothing more comes
//   { type: 'too-deep' }                               the Markdown nests too deeply to render; nothing comes
//   { type: 'failed', message }                        a library threw; nothing more comes

/* global PRISM_LANGUAGE_CHAINS, marked, workerHighlighting, workerMarkdown */

(() => {
  // A sample of what the page renders, and the languages most often previewed, whose patterns a warm-up runs once.
  const WARM_UP_MARKDOWN = [
    '# Heading 1', '## Heading 2', '### Heading 3',
    'Text, **strong**, *emphasis*, ***both***, `code`, [a link](#here) and 0123456789',
    '> A quote', '- An item', '1. A numbered item', '',
    '| Head | Head |', '| --- | --- |', '| Cell | Cell |', '',
    '```cpp', '#include <vector>', 'int main() { return 0; } // comment', '```',
  ].join('\n');
  const WARM_UP_LANGUAGES = ['clike', 'c', 'cpp', 'javascript', 'python', 'bash', 'json', 'markup', 'css'];

  function warmUp() {
    marked.parse(WARM_UP_MARKDOWN);
    workerHighlighting.loadPrismBase();
    for (const language of WARM_UP_LANGUAGES) {
      if (Object.hasOwn(PRISM_LANGUAGE_CHAINS, language)) {
        workerHighlighting.highlight(WARM_UP_MARKDOWN, language);
      }
    }
  }

  self.onmessage = (event) => {
    const message = event.data;
    try {
      if (message.type === 'code') {
        workerHighlighting.highlightCode(message);
      } else if (message.type === 'markdown') {
        workerMarkdown.renderMarkdownFirst(message);
      } else if (message.type === 'continue') {
        workerMarkdown.renderMarkdownRest();
      } else if (message.type === 'warm-up') {
        warmUp();
      } else if (message.type === 'highlight') {
        const blocks = message.blocks.map(({ id, text, language }) => (
          { id, html: workerHighlighting.highlight(text, language) }));
        self.postMessage({ type: 'highlighted', blocks });
      }
    } catch (error) {
      self.postMessage({ type: 'failed', message: String(error) });
    }
  };

  self.postMessage({ type: 'ready' });
})();
