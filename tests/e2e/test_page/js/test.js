// The shell's test page: records what the shell tells it, and closes on Escape as the preview page does.
window.testPage = { scriptRan: true, focusEvents: [], missingScriptFailed: false };

// The page's policy runs no inline handlers: the failed load of js/missing.js is caught here (error events of
// elements do not bubble, but the capturing phase sees them).
document.addEventListener('error', (event) => {
  if (event.target instanceof HTMLScriptElement && event.target.src.endsWith('/js/missing.js')) {
    window.testPage.missingScriptFailed = true;
  }
}, true);

window.addEventListener('DOMContentLoaded', () => {
  const bridge = window.brevoraBridge;
  if (!bridge) {
    return;
  }
  bridge.currentWindow().onFocusChanged((event) => {
    window.testPage.focusEvents.push(event.payload);
  });
});

window.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && window.brevoraBridge) {
    window.brevoraBridge.currentWindow().close();
  }
});
