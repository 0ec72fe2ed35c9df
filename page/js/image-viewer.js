// Image mode: the image with its toolbar, zoom by the buttons, the keys (keys.js) and the wheel, panning by dragging
// while zoomed in, and stepping through the images beside it. The state below and the functions this file names at
// its end are the page's own names for image mode, which other scripts and the tests reach.

/* global dispatchRenderer */
/* exported siblingImages, zoomLevel, panX, panY, isDragging, dragStart, panStart, imageViewer, renderImage,
   applyTransform, adjustZoom, resetZoom, actualSize, navigateImage, updateNavInfo */

// The sibling images' record, the zoom and pan of the shown image, and the drag that pans it.
let siblingImages = null;
let zoomLevel = 1;
let panX = 0;
let panY = 0;
let isDragging = false;
let dragStart = { x: 0, y: 0 };
let panStart = { x: 0, y: 0 };

const imageViewer = (() => {
  // Why the sibling images are unknown, once asking for them failed.
  let siblingsFailure = null;

  // The start-up picture that the native side decoded comes from its own address, which the record's content holds
  // in place of Base64 text (which never holds a colon).
  const STARTUP_PICTURE_ADDRESS = 'brevora://picture/';

  // The image's source: its Base64 text as a data URL, or the start-up picture's address.
  function imageSource(content, mimeType) {
    if (content.startsWith(STARTUP_PICTURE_ADDRESS)) {
      return content;
    }
    return `data:${mimeType};base64,${content}`;
  }

  // The image mode's markup. Its callers wire the rest: the toolbar's clicks reach onToolbarClick, the viewport's
  // wheel is wired by wireViewport, and image-first-screen.js says what happens when the picture cannot be drawn.
  // sourceLater: the caller gives the image its source (imageSource) itself, later.
  function renderImage(content, mimeType, sourceLater = false) {
    const container = document.getElementById('preview-container');
    container.classList.add('image-mode');
    container.innerHTML = '<div class="image-controls">'
      + '<button class="img-btn" data-zoom="-0.2" title="Zoom out (-)">−</button>'
      + '<span id="zoom-label" class="img-zoom-label">100%</span>'
      + '<button class="img-btn" data-zoom="0.2" title="Zoom in (+)">+</button>'
      + '<button id="zoom-reset-btn" class="img-btn" data-zoom="reset" title="Reset zoom (0)"'
      + ' hidden>1:1</button>'
      + '<span id="nav-info" class="img-nav-info"></span>'
      + '</div>'
      + '<div id="image-viewport" class="image-preview">'
      + '<img id="image-viewer" alt="Preview" draggable="false">'
      + '</div>';
    const image = document.getElementById('image-viewer');
    // Decoded off the page's thread, so that a large picture never holds up the keys.
    image.decoding = 'async';
    // Set as a property: the Base64 text of a large image is never run through the HTML parser.
    if (!sourceLater) {
      image.src = imageSource(content, mimeType);
    }
  }

  // The viewport's wheel zooms. Not passive, so that the wheel zooms instead of scrolling; every event is one step,
  // whatever its delta.
  function wireViewport() {
    document.getElementById('image-viewport').addEventListener('wheel', (event) => {
      event.preventDefault();
      adjustZoom(event.deltaY < 0 ? 0.15 : -0.15);
    }, { passive: false });
  }

  // Clicks in the container: the toolbar's zoom buttons.
  function onToolbarClick(event) {
    const button = event.target instanceof Element ? event.target.closest('.img-btn[data-zoom]') : null;
    if (!button) {
      return;
    }
    if (button.dataset.zoom === 'reset') {
      resetZoom();
    } else {
      adjustZoom(Number(button.dataset.zoom));
    }
  }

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
      resetButton.hidden = zoomLevel <= 1.05;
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

  // One pixel of the picture on one pixel of the screen: the fitted image is laid out in CSS pixels, each
  // devicePixelRatio screen pixels wide.
  function actualSize() {
    const image = document.getElementById('image-viewer');
    if (!image || !image.naturalWidth || !image.clientWidth) {
      return;
    }
    zoomLevel = image.naturalWidth / window.devicePixelRatio / image.clientWidth;
    panX = 0;
    panY = 0;
    applyTransform();
  }

  // A press while zoomed in starts a drag that pans the image, anywhere in the window but on the toolbar; the window's
  // mouse events reach these three.
  function onMouseDown(event) {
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
  }

  function onMouseMove(event) {
    if (!isDragging) {
      return;
    }
    panX = panStart.x + (event.clientX - dragStart.x);
    panY = panStart.y + (event.clientY - dragStart.y);
    applyTransform();
  }

  function onMouseUp() {
    if (!isDragging) {
      return;
    }
    isDragging = false;
    const viewport = document.getElementById('image-viewport');
    if (viewport) {
      viewport.style.cursor = zoomLevel > 1 ? 'grab' : 'default';
    }
  }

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

  // Asks for the images beside the shown one, which the arrow keys step through.
  async function askForSiblings(bridge) {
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
  }

  return {
    renderImage, imageSource, wireViewport, applyTransform, adjustZoom, resetZoom, actualSize, navigateImage, updateNavInfo,
    askForSiblings, onToolbarClick, onMouseDown, onMouseMove, onMouseUp,
  };
})();

const { renderImage, applyTransform, adjustZoom, resetZoom, actualSize, navigateImage, updateNavInfo } = imageViewer;
