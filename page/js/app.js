// Page state, start-up, key and focus handling, and the image viewer's zoom, pan and navigation.
// window.brevoraBridge is put in place by the native shell before any page script runs; opened anywhere else the
// page has none, so every entry point looks for it first.

let siblingImages = null;
// Why the sibling images are unknown, once asking for them failed.
let siblingsFailure = null;
let zoomLevel = 1;
let panX = 0;
let panY = 0;
let isDragging = false;
let dragStart = { x: 0, y: 0 };
let panStart = { x: 0, y: 0 };

// firstScreen: for the start-up record, the promise of requestFirstScreen (its image may show the first screen
// while the web view decodes it); null for any other record.
function dispatchRenderer(data, firstScreen = null) {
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

// The start-up image's first screen: a smaller picture that fills the viewport, fitted as the image is, until the
// image itself is drawn. The native side reads a large JPEG at a fraction of its size in a few tens of milliseconds,
// where the web view takes many times that to decode all of it; a picture that the decoder helper decodes comes
// shrunk to the window's size seconds before the whole one has been encoded, sent and decoded. The page asks for it
// as it starts, beside the record: a decoded picture's first screen is shown alone, under the toolbar, until the
// record arrives. A JPEG's comes just after its record; the image waits for it at most FIRST_SCREEN_WAIT_MS. The first
// screen is decoded before the image is given its source, so that its decoding does not queue behind the image's.
const FIRST_SCREEN_ADDRESS = 'brevora://first-screen/';
const FIRST_SCREEN_WAIT_MS = 500;
// Counts the images shown: a first screen that arrives after a later image was shown is dropped.
let imagesShown = 0;

// Starts loading the first screen; resolves to its element once it is decoded, ready to draw at once (null when
// there is none). The element itself goes into the viewport: a new background or image of the same address would
// be loaded and decoded again before it could be drawn, by which time the picture may hold the page's thread.
function requestFirstScreen() {
  const first = new Image();
  first.className = 'first-screen-picture';
  first.alt = '';
  first.draggable = false;
  first.src = FIRST_SCREEN_ADDRESS;
  return first.decode().then(() => first, () => null);
}

// The start-up record's first screen, asked for once, beside the record: as the page starts, or by the warm instance
// once it has given its hidden page a file. A decoded picture's is on screen long before its record arrives.
let startupFirstScreen = null;
let startupRecordArrived = false;

function prefetchFirstScreen() {
  if (startupFirstScreen === null) {
    startupFirstScreen = requestFirstScreen();
    startupFirstScreen.then((first) => {
      if (first && !startupRecordArrived) {
        showFirstScreenAlone(first);
      }
    });
  }
  return startupFirstScreen;
}

// The first screen before its record: image mode with the first screen, and no picture in the image yet.
function showFirstScreenAlone(first) {
  renderImage('', '', true);
  putFirstScreen(document.getElementById('image-viewport'), first);
  wireViewport();
}

// Behind the image, which covers it once it is drawn.
function putFirstScreen(viewport, first) {
  viewport.classList.add('first-screen');
  viewport.insertBefore(first, viewport.firstChild);
}

// The viewport while it shows the first screen alone, its image still without a source; null otherwise.
function firstScreenAlone() {
  const viewport = document.getElementById('image-viewport');
  const image = document.getElementById('image-viewer');
  const alone = viewport && image && viewport.classList.contains('first-screen') && !image.hasAttribute('src');
  return alone ? viewport : null;
}

// firstScreen: for the start-up image, the promise of requestFirstScreen; null for any other image.
function showImage(data, firstScreen = null) {
  imagesShown += 1;
  if (!firstScreen) {
    drawImage(data, null);
    return;
  }
  const alone = firstScreenAlone();
  if (alone) {
    drawImage(data, alone.querySelector('.first-screen-picture'));
    return;
  }
  // Image mode from now on, so that nothing takes the focus that image mode leaves alone.
  document.getElementById('preview-container').classList.add('image-mode');
  const shown = imagesShown;
  const late = new Promise((resolve) => { setTimeout(resolve, FIRST_SCREEN_WAIT_MS, null); });
  Promise.race([firstScreen, late]).then((first) => {
    if (shown === imagesShown) {
      drawImage(data, first);
    }
  });
}

// The viewport's wheel zooms. Not passive, so that the wheel zooms instead of scrolling; every event is one step,
// whatever its delta.
function wireViewport() {
  document.getElementById('image-viewport').addEventListener('wheel', (event) => {
    event.preventDefault();
    adjustZoom(event.deltaY < 0 ? 0.15 : -0.15);
  }, { passive: false });
}

// first: the first screen's element, or null to draw the image without one.
function drawImage(data, first) {
  // A first screen already shown alone keeps its markup, and with it any zoom chosen meanwhile.
  const alone = first ? firstScreenAlone() : null;
  if (!alone) {
    renderImage(data.content, data.mime_type, Boolean(first));
    wireViewport();
    // The siblings' answer may have come while the image waited for its first screen, before its label was made.
    updateNavInfo();
  }
  const image = document.getElementById('image-viewer');
  if (first) {
    const viewport = document.getElementById('image-viewport');
    if (!alone) {
      putFirstScreen(viewport, first);
    }
    const done = () => {
      viewport.classList.remove('first-screen');
      first.remove();
    };
    // The image gets its source once the first screen is on screen: the engine reads the picture and decodes it on
    // the page's thread, and no frame is drawn until it has.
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
    const answer = startupAnswer;
    // A hidden page (the warm instance's) has no file yet: the native side asks for its first screen once it has.
    if (document.visibilityState !== 'hidden') {
      prefetchFirstScreen();
    }
    // While the answer is on its way: a hidden page, whose answer waits for a request, lays out its fonts once.
    warmUpText();
    data = await answer;
    startupRecordArrived = true;
    dispatchRenderer(data, prefetchFirstScreen());
  } catch (error) {
    startupRecordArrived = true;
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
    siblingsFailure = String(error);
    updateNavInfo();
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
  if (navInfo && siblingsFailure !== null) {
    navInfo.textContent = `ERR: ${siblingsFailure}`;
    return;
  }
  if (!navInfo || !siblingImages || siblingImages.files.length <= 1) {
    return;
  }
  navInfo.textContent = `${siblingImages.current_index + 1}/${siblingImages.files.length}  ← →`;
}
