// Page state, start-up, key and focus handling, and the image viewer's zoom, pan and navigation.
// window.brevoraBridge is put in place by the native shell before any page script runs; opened anywhere else the
// page has none, so every entry point looks for it first.

let siblingImages = null;
let zoomLevel = 1;
let panX = 0;
let panY = 0;
let isDragging = false;
let dragStart = { x: 0, y: 0 };
let panStart = { x: 0, y: 0 };

// The render worker's libraries load while the preview is on its way.
prepareRenderWorker();

// firstScreen: the start-up record, whose image may show its first screen while the web view decodes it.
function dispatchRenderer(data, firstScreen = false) {
  switch (data.file_type) {
    case 'markdown':
      renderMarkdown(data.content, data.truncated);
      break;
    case 'image':
      showImage(data, firstScreen);
      break;
    case 'code':
      renderCode(data.content, data.language || '', data.truncated);
      break;
    case 'text':
      renderCode(data.content, '', data.truncated);
      break;
    default:
      renderUnsupported(data.file_name, data.mime_type, data.file_size, data.content);
  }
  releaseRenderWorker();
  focusScroller();
}

// An image record that the native side could not decode comes as an "unsupported" record of its image type.
function isUndecodedImage(data) {
  return data.file_type === 'unsupported' && String(data.mime_type).startsWith('image/');
}

// Keys scroll the view from the start, without a click: the element that scrolls the view takes the focus. That is
// the container, except in the code view, whose frame scrolls its own content.
function focusScroller() {
  const container = document.getElementById('preview-container');
  if (container.classList.contains('image-mode')) {
    return;
  }
  const scroller = container.querySelector('.code-block') || container;
  scroller.tabIndex = -1;
  scroller.focus({ preventScroll: true });
}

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

// The native side reads a large JPEG at a fraction of its size in a few tens of milliseconds, where the web view
// takes many times that to decode all of it: that smaller picture fills the viewport, fitted as the image is, until
// the image itself is drawn. Only the start-up image has one, and only a JPEG. It is asked for as the page starts,
// beside the preview, and shown as soon as it is decoded, before the preview's Base64 text has even arrived; the
// image waits for it at most FIRST_SCREEN_WAIT_MS.
const FIRST_SCREEN_ADDRESS = 'brevora://first-screen/';
const FIRST_SCREEN_WAIT_MS = 500;
// Counts the images shown: a first screen that arrives after a later image was shown is dropped.
let imagesShown = 0;
// Whether the first screen decoded (a promise), once asked for.
let firstScreenDecoded = null;
let startupPreviewArrived = false;

// Asks for the first screen; called as the page starts, and by the warm instance when it gives its hidden page a
// file (the answer needs the file). Once only.
function prefetchFirstScreen() {
  if (firstScreenDecoded === null) {
    const first = new Image();
    first.src = FIRST_SCREEN_ADDRESS;
    firstScreenDecoded = first.decode().then(() => true, () => false);
    firstScreenDecoded.then((decoded) => {
      if (decoded && !startupPreviewArrived) {
        showFirstScreen(document.getElementById('image-viewport') || renderImage('', 'image/jpeg', true));
      }
    });
  }
  return firstScreenDecoded;
}

function showFirstScreen(viewport) {
  viewport.style.backgroundImage = `url("${FIRST_SCREEN_ADDRESS}")`;
  viewport.classList.add('first-screen');
}

function showImage(data, firstScreen = false) {
  imagesShown += 1;
  if (!firstScreen || data.mime_type !== 'image/jpeg') {
    drawImage(data, false);
    return;
  }
  // Image mode from now on, so that nothing takes the focus that image mode leaves alone.
  document.getElementById('preview-container').classList.add('image-mode');
  const shown = imagesShown;
  const decoded = prefetchFirstScreen();
  const late = new Promise((resolve) => { setTimeout(resolve, FIRST_SCREEN_WAIT_MS, false); });
  Promise.race([decoded, late]).then((ready) => {
    if (shown === imagesShown) {
      drawImage(data, ready);
    }
  });
}

function drawImage(data, withFirstScreen) {
  renderImage(data.content, data.mime_type, withFirstScreen);
  const image = document.getElementById('image-viewer');
  if (withFirstScreen) {
    const viewport = document.getElementById('image-viewport');
    showFirstScreen(viewport);
    const done = () => {
      viewport.classList.remove('first-screen');
      viewport.style.backgroundImage = '';
    };
    // The image gets its source once the first screen is on screen: the engine reads the data URL and decodes the
    // picture on the page's thread, and no frame is drawn until it has.
    requestAnimationFrame(() => {
      setTimeout(() => {
        if (image.isConnected) {
          // Two frames after the load, the picture is drawn: the engine decodes it for the first frame that shows it.
          // Waiting for decode() instead would decode it twice and end the first screen a second later.
          image.addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(done)));
          image.addEventListener('error', done);
          image.src = imageSource(data.content, data.mime_type);
        }
      }, 0);
    });
  }
  // A picture the web view cannot draw after all gets the card of a file without a view, never a broken box.
  image.addEventListener('error', () => {
    if (document.getElementById('image-viewer') === image) {
      renderUnsupported(data.file_name, data.mime_type, data.file_size,
        'Error: Cannot show image: the file is damaged, cut short or not in the form its name says');
    }
  });
  // Not passive, so that the wheel zooms instead of scrolling. Every event is one step, whatever its delta.
  document.getElementById('image-viewport').addEventListener('wheel', (event) => {
    event.preventDefault();
    adjustZoom(event.deltaY < 0 ? 0.15 : -0.15);
  }, { passive: false });
  updateNavInfo();
}

document.getElementById('preview-container').addEventListener('click', (event) => {
  const button = event.target instanceof Element ? event.target.closest('.img-btn[data-zoom]') : null;
  if (!button) {
    return;
  }
  if (button.dataset.zoom === 'reset') {
    resetZoom();
  } else {
    adjustZoom(Number(button.dataset.zoom));
  }
});

// Copying from the code view gives the file's own text: the engine's plain-text copy would add a line break at the
// edge of every group of lines.
document.addEventListener('copy', (event) => {
  const code = document.querySelector('.code-block code');
  const selection = window.getSelection();
  if (!code || !selection || !event.clipboardData) {
    return;
  }
  let text = '';
  for (let i = 0; i < selection.rangeCount; i += 1) {
    const range = selection.getRangeAt(i);
    if (!range.intersectsNode(code)) {
      continue;
    }
    const part = document.createRange();
    part.selectNodeContents(code);
    if (range.compareBoundaryPoints(Range.START_TO_START, part) > 0) {
      part.setStart(range.startContainer, range.startOffset);
    }
    if (range.compareBoundaryPoints(Range.END_TO_END, part) < 0) {
      part.setEnd(range.endContainer, range.endOffset);
    }
    text += part.toString();
  }
  if (text) {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  }
});

// Close as soon as the window loses the focus.
window.addEventListener('DOMContentLoaded', () => {
  const bridge = window.brevoraBridge;
  if (!bridge) {
    return;
  }
  bridge.currentWindow().onFocusChanged((event) => {
    if (event.payload === false) {
      window.brevoraBridge.currentWindow().close();
    }
  });
});

window.addEventListener('DOMContentLoaded', async () => {
  const bridge = window.brevoraBridge;
  focusScroller();
  if (!bridge) {
    document.getElementById('preview-container').innerHTML = '<div class="unsupported">'
      + '<div class="file-icon">⛔</div>'
      + '<div class="file-name">Native bridge not available</div>'
      + '</div>';
    return;
  }

  let data;
  try {
    const answer = bridge.invoke('get_file_preview');
    if (document.visibilityState !== 'hidden') {
      prefetchFirstScreen();
    }
    // While the answer is on its way: a hidden page (the warm instance's, whose answer waits for a request) lays
    // out its fonts once.
    warmUpText();
    data = await answer;
    startupPreviewArrived = true;
    dispatchRenderer(data, true);
  } catch (error) {
    renderError(String(error));
    return;
  }
  // An image that could not be decoded comes as a card: the arrows step on from it.
  if (data.file_type !== 'image' && !isUndecodedImage(data)) {
    return;
  }

  let siblings;
  try {
    siblings = await bridge.invoke('get_sibling_images');
  } catch (error) {
    console.error('[Brevora] get_sibling_images failed:', error);
    const navInfo = document.getElementById('nav-info');
    if (navInfo) {
      navInfo.textContent = `ERR: ${String(error)}`;
    }
    return;
  }
  siblingImages = siblings;
  console.log('[Brevora] siblings:', JSON.stringify(siblingImages));
  updateNavInfo();
});

window.addEventListener('keydown', (event) => {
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
});

function applyTransform() {
  const image = document.getElementById('image-viewer');
  if (!image) {
    return;
  }
  // Translate first, so that the offset is in screen pixels and the image follows the pointer at any zoom.
  image.style.transform = `translate(${panX}px, ${panY}px) scale(${zoomLevel})`;
  const label = document.getElementById('zoom-label');
  if (label) {
    label.textContent = `${Math.round(zoomLevel * 100)}%`;
  }
  const resetButton = document.getElementById('zoom-reset-btn');
  if (resetButton) {
    resetButton.style.display = zoomLevel > 1.05 ? 'flex' : 'none';
  }
}

function adjustZoom(delta) {
  zoomLevel = Math.max(0.1, Math.min(10, zoomLevel + delta));
  applyTransform();
}

function resetZoom() {
  zoomLevel = 1;
  panX = 0;
  panY = 0;
  applyTransform();
}

window.addEventListener('mousedown', (event) => {
  if (zoomLevel <= 1) {
    return;
  }
  if (event.target instanceof Element && event.target.closest('.image-controls')) {
    return;
  }
  isDragging = true;
  dragStart = { x: event.clientX, y: event.clientY };
  panStart = { x: panX, y: panY };
  const viewport = document.getElementById('image-viewport');
  if (viewport) {
    viewport.style.cursor = 'grabbing';
  }
  event.preventDefault();
});

window.addEventListener('mousemove', (event) => {
  if (!isDragging) {
    return;
  }
  panX = panStart.x + (event.clientX - dragStart.x);
  panY = panStart.y + (event.clientY - dragStart.y);
  applyTransform();
});

window.addEventListener('mouseup', () => {
  if (!isDragging) {
    return;
  }
  isDragging = false;
  const viewport = document.getElementById('image-viewport');
  if (viewport) {
    viewport.style.cursor = zoomLevel > 1 ? 'grab' : 'default';
  }
});

// Steps through the sibling images without waiting for an earlier step's answer: each answer that arrives draws its
// own image, so the last answer to arrive is what stays on screen.
function navigateImage(direction) {
  const bridge = window.brevoraBridge;
  if (!bridge || !siblingImages || siblingImages.files.length <= 1) {
    return;
  }
  const newIndex = siblingImages.current_index + direction;
  if (newIndex < 0 || newIndex >= siblingImages.files.length) {
    return;
  }
  siblingImages.current_index = newIndex;
  bridge.invoke('load_image_by_index', { index: newIndex }).then((data) => {
    resetZoom();
    // An image that could not be decoded comes as a card; the arrows keep stepping from it.
    dispatchRenderer(data);
    siblingImages.current_index = newIndex;
    updateNavInfo();
  }, (error) => {
    console.error('Navigation failed:', error);
    const navInfo = document.getElementById('nav-info');
    if (navInfo) {
      navInfo.textContent = `NAV ERR: ${String(error)}`;
    }
  });
}

function updateNavInfo() {
  const navInfo = document.getElementById('nav-info');
  if (!navInfo || !siblingImages || siblingImages.files.length <= 1) {
    return;
  }
  navInfo.textContent = `${siblingImages.current_index + 1}/${siblingImages.files.length}  ← →`;
}
