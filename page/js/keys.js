// Key handling: one listener for every key press of the page (app.js wires it). Escape and q close the window; the
// text views scroll sideways, to the very end and select all their text themselves; image mode steps through the
// images beside the shown one and zooms; media mode pauses, seeks and mutes (media-player.js).

/* global adjustZoom, mediaPlayer, navigateImage, resetZoom, siblingImages, zoomLevel */
/* exported pageKeys */

const pageKeys = (() => {
  // The code view scrolls sideways inside its pre, which the engine's arrow keys do not reach from the container.
  const SIDEWAYS_STEP = 40;

  function scrollCodeSideways(event) {
    const pre = document.querySelector('#preview-container:not(.image-mode) .code-block pre');
    if (!pre || event.altKey || event.ctrlKey || event.metaKey) {
      return false;
    }
    pre.scrollBy({ left: event.key === 'ArrowRight' ? SIDEWAYS_STEP : -SIDEWAYS_STEP });
    event.preventDefault();
    return true;
  }

  // End goes to the very end of a text view. The engine scrolls to the height it knows when the key is pressed, but
  // the groups of lines that then come into view are laid out and change that height; the scroll follows the end
  // until the height holds for a few frames.
  const END_FOLLOW_FRAMES = 60;
  // A group that comes into view is laid out a frame or two after the scroll that brought it.
  const END_STEADY_FRAMES = 3;

  function scrollToEnd(event) {
    const container = document.getElementById('preview-container');
    if (container.classList.contains('image-mode') || event.altKey || event.shiftKey || event.metaKey) {
      return false;
    }
    const scroller = container.querySelector('.code-block') || container;
    event.preventDefault();
    let height = -1;
    let frames = 0;
    let steady = 0;
    let stopped = false;
    // Whatever the reader does next (another key, the wheel, a click) ends the following.
    const stop = () => {
      stopped = true;
    };
    const interruptions = ['keydown', 'wheel', 'mousedown'];
    const follow = () => {
      if (frames === 1) {
        interruptions.forEach((type) => window.addEventListener(type, stop, { capture: true, once: true }));
      }
      if (!stopped) {
        scroller.scrollTop = scroller.scrollHeight;
        steady = scroller.scrollHeight === height ? steady + 1 : 0;
        height = scroller.scrollHeight;
      }
      frames += 1;
      if (!stopped && steady < END_STEADY_FRAMES && frames < END_FOLLOW_FRAMES) {
        requestAnimationFrame(follow);
      } else {
        interruptions.forEach((type) => window.removeEventListener(type, stop, { capture: true }));
      }
    };
    follow();
    return true;
  }

  // Select all, in the code view, selects the file's text: the engine's own selection stops short of the groups of
  // lines that it has not laid out.
  function selectAllCode(event) {
    const code = document.querySelector('#preview-container:not(.image-mode) .code-block code');
    if (!code) {
      return false;
    }
    window.getSelection().selectAllChildren(code);
    event.preventDefault();
    return true;
  }

  // Every key press of the page: the close keys, the text views' own keys, stepping and zooming in image mode.
  function onKeyDown(event) {
    const bridge = window.brevoraBridge;
    if (!bridge) {
      return;
    }
    if (event.key === 'Escape') {
      bridge.currentWindow().close();
      return;
    }
    if (event.key === 'q') {
      const focused = document.activeElement;
      const tag = focused ? focused.tagName : '';
      if (tag !== 'INPUT' && tag !== 'TEXTAREA') {
        bridge.currentWindow().close();
      }
      return;
    }
    // Space, the arrows and m work the player, and never step to a sibling image.
    if (mediaPlayer.onKey(event)) {
      return;
    }
    if ((event.key === 'ArrowRight' || event.key === 'ArrowLeft') && scrollCodeSideways(event)) {
      return;
    }
    if ((event.ctrlKey || event.metaKey) && event.key === 'a' && selectAllCode(event)) {
      return;
    }
    if (event.key === 'End' && scrollToEnd(event)) {
      return;
    }
    if (siblingImages && siblingImages.files.length > 1 && zoomLevel <= 1) {
      if (event.key === 'ArrowRight') {
        event.preventDefault();
        navigateImage(1);
        return;
      }
      if (event.key === 'ArrowLeft') {
        event.preventDefault();
        navigateImage(-1);
        return;
      }
    }
    // Zoom only means something in image mode; elsewhere "+" typed into a field of a Markdown file must not raise a
    // zoom level that would then turn every mouse press into a drag.
    if (!document.getElementById('preview-container').classList.contains('image-mode')) {
      return;
    }
    if (event.key === '+' || event.key === '=') {
      adjustZoom(0.2);
    } else if (event.key === '-') {
      adjustZoom(-0.2);
    } else if (event.key === '0') {
      resetZoom();
    }
  }

  return { onKeyDown };
})();
