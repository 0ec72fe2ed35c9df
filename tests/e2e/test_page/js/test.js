// The shell's test page: records what the shell tells it, and closes on Escape as the preview page does.
window.testPage = { scriptRan: true, focusEvents: [], missingScriptFailed: false };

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
