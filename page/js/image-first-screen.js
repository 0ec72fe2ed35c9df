// Showing an image, and the start-up image's first screen: a smaller picture that fills the viewport, fitted as the
// image is, until the image itself is drawn. The native side reads a large JPEG at a fraction of its size in a few tens
// of milliseconds, where the web view takes many times that to decode all of it; a picture that the decoder helper
// decodes comes shrunk to the window's size seconds before the whole one has been encoded, sent and decoded. The page
// asks for it as it starts, beside the record: a decoded picture's first screen is shown alone, under the toolbar,
// until the record arrives. A JPEG's comes just after its record; the image waits for it at most FIRST_SCREEN_WAIT_MS.
// The first screen is decoded before the image is given its source, so that its decoding does not queue behind the
// image's.

/* global imageViewer, renderImage, renderUnsupported, updateNavInfo */
/* exported startupFirstScreen, prefetchFirstScreen, imageFirstScreen */

// The start-up record's first screen, asked for once, beside the record: as the page starts, or by the warm instance
// once it has given its hidden page a file. A decoded picture's is on screen long before its record arrives.
let startupFirstScreen = null;

const imageFirstScreen = (() => {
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

  // Whether the start-up record has arrived: a first screen that comes later is not shown alone.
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
    imageViewer.wireViewport();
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

  // first: the first screen's element, or null to draw the image without one.
  function drawImage(data, first) {
    // A first screen already shown alone keeps its markup, and with it any zoom chosen meanwhile.
    const alone = first ? firstScreenAlone() : null;
    if (!alone) {
      renderImage(data.content, data.mime_type, Boolean(first));
      imageViewer.wireViewport();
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
            image.src = imageViewer.imageSource(data.content, data.mime_type);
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

  function recordArrived() {
    startupRecordArrived = true;
  }

  return { prefetchFirstScreen, showImage, recordArrived };
})();

// The native side asks for the first screen by this name once the warm instance has given its hidden page a file.
const { prefetchFirstScreen } = imageFirstScreen;
