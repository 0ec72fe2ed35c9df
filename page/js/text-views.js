// What the code view and the Markdown view share: the marks that say where the view stands, the notice above a view
// of a file cut short and the notice of work given up, Prism's classes on a code element, and how near the screen
// counts as near.

/* global Prism */
/* exported textViews */

const textViews = (() => {
  // Above the view of a file that was cut short.
  const TRUNCATION_NOTICE = '<div class="truncation-notice">⚠ File is large — showing first 1 MB</div>';

  // Where the view stands, for anyone who watches the page (tests, benchmarks): the container's data-render is
  // 'first' once the first screenful is highlighted or rendered, then 'done' or 'skipped'; each step also leaves a
  // performance mark named brevora-render-<step>.
  function markRender(step) {
    document.getElementById('preview-container').dataset.render = step;
    performance.mark(`brevora-render-${step}`);
  }

  const SKIPPED_WHY = {
    slow: 'it took too long',
    'too-large': 'its markup grew too large',
    'too-deep': 'it nests too deeply',
    failed: 'the library failed on it',
    'no-worker': 'no worker was available',
  };

  // The notice above a view whose rendering or highlighting was given up, saying why.
  function renderSkippedNotice(what, reason) {
    const notice = document.createElement('div');
    notice.className = 'render-notice';
    notice.textContent = `⚠ ${what} skipped: ${SKIPPED_WHY[reason] || reason} — showing the plain text`;
    return notice;
  }

  // What Prism.highlightElement does to a code element's classes and its pre, without the highlighting itself.
  function prepareForHighlighting(element) {
    const language = Prism.util.getLanguage(element);
    Prism.util.setLanguage(element, language);
    const parent = element.parentElement;
    if (parent && parent.nodeName.toLowerCase() === 'pre') {
      Prism.util.setLanguage(parent, language);
      if (!parent.hasAttribute('tabindex')) {
        parent.setAttribute('tabindex', '0');
      }
    }
    return language;
  }

  // How far beyond the code view's edges a group counts as near the screen: its highlighting is put in place then.
  const NEAR_SCREEN_MARGIN = '100% 0px';

  return { TRUNCATION_NOTICE, markRender, renderSkippedNotice, prepareForHighlighting, NEAR_SCREEN_MARGIN };
})();
