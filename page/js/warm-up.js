// A page loaded ahead of its preview (the warm instance's hidden page) does once, while nobody waits, what the
// first preview of a fresh web process would otherwise pay for on its first screen: the first layout of each font
// face finds and loads it (the fallback for symbols searches every font), and the first run of each pattern of the
// sanitiser compiles it (the render worker warms up its own libraries: startup.js). A page that is already on screen
// (a cold start) skips all this: its preview is on its way. It loads the faces of a Markdown view while the worker
// renders the view's first screenful instead (markdown-margins.js).

/* global sanitizer */
/* exported warmUp */

const warmUp = (() => {
  // A Markdown view's markup as the worker renders it, and the other views' markup.
  const WARM_UP_MARKDOWN_HTML = '<h1>Heading 1</h1><h2>Heading 2</h2><h3>Heading 3</h3>'
    + '<p>Text, <strong>strong</strong>, <em>emphasis</em>, <em><strong>both</strong></em>, <code>code</code>, '
    + '<a href="#here">a link</a> and 0123456789 …–—“”‘’ ⚠ ← → ✓</p>'
    + '<blockquote><p>A quote</p></blockquote><ul><li>An item</li></ul><ol><li>A numbered item</li></ol>'
    + '<table><thead><tr><th>Head</th><th>Head</th></tr></thead><tbody><tr><td>Cell</td><td>Cell</td></tr></tbody>'
    + '</table><pre><code class="language-cpp">#include &lt;vector&gt;\nint main() { return 0; }</code></pre>';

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
    // DOMPurify too, which raw HTML in a file needs and which no page sets up before that.
    sanitizer.purifier();
    const body = document.createElement('div');
    body.className = 'markdown-body';
    body.appendChild(sanitizer.sanitizeMarkdown(WARM_UP_MARKDOWN_HTML));
    const template = document.createElement('template');
    template.innerHTML = WARM_UP_VIEWS;
    container.replaceChildren(body, template.content);
    void container.offsetHeight;
    container.replaceChildren();
  }

  return { warmUpText };
})();
