// A page loaded ahead of its preview (the warm instance's hidden page) does once, while nobody waits, what the
// first preview of a fresh web process would otherwise pay for on its first screen: the first layout of each font
// face finds and loads it (the fallback for symbols searches every font), and the first run of each pattern of
// marked, Prism and the sanitiser compiles it. A page that is already on screen (a cold start) skips all this: its
// preview is on its way.

const WARM_UP_MARKDOWN = [
  '# Heading 1', '## Heading 2', '### Heading 3',
  'Text, **strong**, *emphasis*, ***both***, `code`, [a link](#here) and 0123456789 …–—“”‘’ ⚠ ← → ✓',
  '> A quote', '- An item', '1. A numbered item', '',
  '| Head | Head |', '| --- | --- |', '| Cell | Cell |', '',
  '```cpp', '#include <vector>', 'int main() { return 0; } // comment', '```',
].join('\n');

const WARM_UP_VIEWS = '<div class="truncation-notice">⚠ notice</div><div class="render-notice">⚠ notice</div>'
  + '<div class="code-block"><pre class="language-cpp"><code class="language-cpp"><span class="code-group">'
  + '<span class="token keyword">int</span> <span class="token function">main</span>'
  + '<span class="token punctuation">()</span> <span class="token comment">/* … */</span> '
  + '<span class="token string">"text"</span></span></code></pre></div>'
  + '<div class="unsupported"><div class="file-icon">📄 📁 ⛔</div><div class="file-name">name.bin</div>'
  + '<div class="file-meta"><div>application/octet-stream</div></div></div>';

function pageIsHidden() {
  return document.visibilityState === 'hidden';
}

// Lays out the views' text, then leaves the page as it was.
function warmUpText() {
  const container = document.getElementById('preview-container');
  if (!pageIsHidden() || !container || container.childElementCount > 0) {
    return;
  }
  const body = document.createElement('div');
  body.className = 'markdown-body';
  body.appendChild(sanitizeMarkdown(marked.parse(WARM_UP_MARKDOWN)));
  const template = document.createElement('template');
  template.innerHTML = WARM_UP_VIEWS;
  container.replaceChildren(body, template.content);
  void container.offsetHeight;
  container.replaceChildren();
}

// Has the worker render the sample once; it answers nothing, and a job sent after it waits for it.
function warmUpWorker(worker) {
  if (pageIsHidden()) {
    worker.postMessage({ type: 'warm-up', text: WARM_UP_MARKDOWN });
  }
}
