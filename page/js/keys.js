// Key handling: one listener for every key press of the page (app.js wires it). Escape and q close the window; the
// text views scroll sideways, to the very end and select all their text themselves; image mode steps through the
// images beside the shown one and zooms; PDF mode moves through its pages and zooms (pdf-view.js); media mode
// pauses, seeks and mutes (media-player.js). The keys of the whole window: Enter opens the file in its application,
// f fullscreen, Ctrl+C copies, Ctrl+F finds, ? shows the keys (Alt+arrows, stepping through the folder's files, and
// the close keys are the native window's own).

/* global actualSize, adjustZoom, codeView, findBar, helpOverlay, mediaPlayer, navigateImage, pdfView, resetZoom,
   siblingImages, zoomLevel */
/* exported pageKeys */

const pageKeys = (() => {
  // The code view scrolls sideways inside its pre, which the engine's arrow keys do not reach from the container.
  // Lines that all fit leave the key alone, so that a file manager that shows this file can step to the next one.
  const SIDEWAYS_STEP = 40;

  function scrollCodeSideways(event) {
    const pre = document.querySelector('#preview-container:not(.image-mode) .code-block pre');
    if (!pre || event.altKey || event.ctrlKey || event.metaKey || pre.scrollWidth <= pre.clientWidth) {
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
    const scroller = container.querySelector('.code-block, .table-scroll') || container;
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

  const isImageMode = () => document.getElementById('preview-container').classList.contains('image-mode');

  // The entry of the folder on screen when it is not the previewed file itself: the image stepped to.
  function shownEntry() {
    if (!isImageMode() || !siblingImages || siblingImages.files.length === 0) {
      return {};
    }
    return { name: siblingImages.files[siblingImages.current_index] };
  }

  function openExternally() {
    window.brevoraBridge.currentWindow().openExternally(shownEntry()).catch((error) => {
      console.error('Open failed:', error);
    });
  }

  // Ctrl+C with nothing selected copies the image on screen, or else the file itself.
  function copyWithoutSelection(event) {
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed && String(selection).length > 0) {
      return false;
    }
    event.preventDefault();
    window.brevoraBridge.currentWindow().copyFile({ ...shownEntry(), image: isImageMode() }).catch(() => {});
    return true;
  }

  // The keys of the whole window, whatever the view; true when the key was one of them.
  function windowKey(event) {
    const command = event.ctrlKey || event.metaKey;
    const plain = !command && !event.altKey;
    const current = window.brevoraBridge.currentWindow();
    if (event.key === '?' && !command) {
      helpOverlay.toggle();
    } else if (event.key === 'Enter' && plain) {
      openExternally();
    } else if ((event.key === 'f' && plain) || event.key === 'F11') {
      current.toggleFullscreen().catch(() => {});
    } else if (command && !event.altKey && (event.key === 'f' || event.key === 'F')) {
      findBar.open();
    } else if (command && !event.altKey && (event.key === 'c' || event.key === 'C')) {
      return copyWithoutSelection(event);
    } else if (plain && (event.key === 'l' || event.key === 'w') && !isImageMode()) {
      return event.key === 'l' ? codeView.toggleLineNumbers() : codeView.toggleWrapping();
    } else {
      return false;
    }
    event.preventDefault();
    return true;
  }

  // Whether element can scroll the way the arrow key points.
  function hasRoom(element, key) {
    switch (key) {
      case 'ArrowDown':
        return element.scrollTop + element.clientHeight < element.scrollHeight - 1;
      case 'ArrowUp':
        return element.scrollTop > 0;
      case 'ArrowRight':
        return element.scrollLeft + element.clientWidth < element.scrollWidth - 1;
      case 'ArrowLeft':
        return element.scrollLeft > 0;
      default:
        return false;
    }
  }

  // Whether an arrow key has something to do in this view: an image to step to, or room to scroll that way. The
  // native side asks before the key arrives; a file manager that shows this file steps its selection on the others.
  function usesArrow(key) {
    const sideways = key === 'ArrowLeft' || key === 'ArrowRight';
    if (sideways && siblingImages && siblingImages.files.length > 1 && zoomLevel <= 1) {
      return true;
    }
    const container = document.getElementById('preview-container');
    const scrollers = [document.scrollingElement, container];
    if (container) {
      scrollers.push(container.querySelector('.code-block'), container.querySelector('.code-block pre'));
    }
    return scrollers.some((element) => element && hasRoom(element, key));
  }

  // Every key press of the page: the close keys, the text views' own keys, stepping and zooming in image mode.
  function onKeyDown(event) {
    const bridge = window.brevoraBridge;
    if (!bridge) {
      return;
    }
    // The overlay of keys goes with any key; Escape then only takes it away.
    if (helpOverlay.isShown() && event.key !== '?') {
      helpOverlay.hide();
      if (event.key === 'Escape') {
        return;
      }
    }
    if (event.key === 'Escape') {
      if (findBar.isOpen()) {
        findBar.close();
        return;
      }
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
    if (windowKey(event)) {
      return;
    }
    // Space, the arrows and m work the player, and never step to a sibling image.
    if (mediaPlayer.onKey(event)) {
      return;
    }
    if (pdfView.onKey(event)) {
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
    } else if (event.key === '1') {
      actualSize();
    }
  }

  return { onKeyDown, openExternally, usesArrow };
})();
