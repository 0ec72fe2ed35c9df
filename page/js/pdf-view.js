// PDF mode: the document's pages one below the other, fitted to the window's width at the screen's scale and zoomed
// as images are, each drawn by the native side's PDF helper as it comes near the screen; its words lie over it, clear,
// so that its text can be selected and copied. The record's content is the document's layout: the page count, each
// page's size in points, and the address of the first page that start-up drew at once.

/* global escapeHtml, renderUnsupported */
/* exported pdfView */

const pdfView = (() => {
  const PAGE_ADDRESS = 'brevora://pdf/page/';
  const TEXT_ADDRESS = 'brevora://pdf/text/';
  // Space between pages and around them, in CSS pixels.
  const GAP = 12;
  // The widest picture the native side draws.
  const MAX_PICTURE_SIDE = 8192;
  // Pages drawn at once: each is a helper process of its own.
  const PARALLEL_PAGES = 2;
  // A page drawn this much narrower than the screen shows it is drawn again, sharper.
  const SHARPNESS_SLACK = 1.15;
  // The zoom steps and bounds of image mode.
  const ZOOM_STEP = 0.2;
  const ZOOM_MIN = 0.1;
  const ZOOM_MAX = 10;

  let state = null;

  // The layout from a record's content, or null when it is not one.
  function parseLayout(content) {
    let layout;
    try {
      layout = JSON.parse(content);
    } catch {
      return null;
    }
    if (!layout || !Number.isInteger(layout.pages) || !Array.isArray(layout.sizes)) {
      return null;
    }
    const sizes = layout.sizes.filter((size) => Array.isArray(size) && size[0] > 0 && size[1] > 0);
    if (sizes.length !== layout.sizes.length) {
      return null;
    }
    const firstPage = typeof layout.first_page === 'string' && layout.first_page.startsWith('brevora://picture/')
      ? layout.first_page : '';
    return { pages: layout.pages, sizes, firstPage, firstPageWidth: Number(layout.first_page_width) || 0 };
  }

  // Where each page stands at zoom for a column width of columnWidth CSS pixels: [{ top, width, height }], and the
  // whole height. Every page is as wide as the column times zoom; its height keeps its proportions.
  function pagePlaces(sizes, columnWidth, zoom) {
    const width = Math.max(1, Math.floor(columnWidth * zoom));
    let top = GAP;
    const places = sizes.map(([pageWidth, pageHeight]) => {
      const height = Math.max(1, Math.round(width * (pageHeight / pageWidth)));
      const place = { top, width, height };
      top += height + GAP;
      return place;
    });
    return { places, height: top };
  }

  // The page (from 0) that the view's reading line, a third down from its top, falls on.
  function pageAt(places, scrollTop, viewHeight) {
    const line = scrollTop + viewHeight / 3;
    let low = 0;
    let high = places.length - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (places[middle].top <= line) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return Math.max(0, low);
  }

  // The width in device pixels at which a page cssWidth wide is drawn.
  function pictureWidth(cssWidth, scale) {
    return Math.max(1, Math.min(MAX_PICTURE_SIDE, Math.round(cssWidth * scale)));
  }

  function renderPdf(data) {
    const layout = parseLayout(data.content);
    if (!layout || layout.pages === 0) {
      renderUnsupported(data.file_name, data.mime_type, data.file_size,
        layout ? 'Error: The document has no pages' : 'Error: Cannot open PDF: its layout could not be read');
      return;
    }
    const container = document.getElementById('preview-container');
    container.classList.add('pdf-mode');
    const shown = layout.sizes.length;
    const notice = shown < layout.pages
      ? `<div class="pdf-notice">Showing the first ${shown.toLocaleString('en-US')} of `
        + `${layout.pages.toLocaleString('en-US')} pages</div>` : '';
    container.innerHTML = `${notice}<div id="pdf-pages" class="pdf-pages"></div>`
      + `<div id="pdf-indicator" class="pdf-indicator">1 / ${escapeHtml(String(shown))}</div>`;
    const holder = document.getElementById('pdf-pages');
    const pages = layout.sizes.map((size, index) => {
      const page = document.createElement('div');
      page.className = 'pdf-page';
      page.dataset.page = String(index + 1);
      holder.appendChild(page);
      return page;
    });
    state = {
      layout, container, holder, pages, zoom: 1, places: [], drawnWidth: new Array(shown).fill(0),
      wanted: new Set(), queue: [], running: 0, texts: new Set(), observer: null,
    };
    lay();
    const observe = () => {
      state.observer = new IntersectionObserver(onPagesSeen, { root: container, rootMargin: '100% 0px' });
      pages.forEach((page) => state.observer.observe(page));
    };
    if (layout.firstPage) {
      // Start-up has drawn the first page already: it is asked for again only when the screen needs it sharper. The
      // pages near it, and its words, wait until it is on screen: their helpers would take the processor from it.
      state.drawnWidth[0] = layout.firstPageWidth;
      showPicture(0, layout.firstPage, layout.firstPageWidth, false)
        .then(() => requestAnimationFrame(() => setTimeout(observe, 0)));
    } else {
      observe();
    }
    container.addEventListener('scroll', updateIndicator, { passive: true });
    window.addEventListener('resize', relayKeepingPage);
  }

  // Sizes every page for the column's width and the zoom. The column is measured again once the pages are placed:
  // the scroll bar that their height brings narrows it.
  function lay(again = true) {
    const column = Math.max(1, state.container.clientWidth - 2 * GAP);
    const { places, height } = pagePlaces(state.layout.sizes, column, state.zoom);
    state.places = places;
    state.holder.style.height = `${height}px`;
    state.holder.style.width = `${places[0].width + 2 * GAP}px`;
    places.forEach((place, index) => {
      const page = state.pages[index];
      page.style.top = `${place.top}px`;
      page.style.width = `${place.width}px`;
      page.style.height = `${place.height}px`;
      page.style.setProperty('--pdf-scale', String(place.width / state.layout.sizes[index][0]));
    });
    if (again && Math.max(1, state.container.clientWidth - 2 * GAP) !== column) {
      lay(false);
      return;
    }
    updateIndicator();
  }

  function relayKeepingPage() {
    if (!state) {
      return;
    }
    const { container } = state;
    const current = pageAt(state.places, container.scrollTop, container.clientHeight);
    const within = (container.scrollTop - state.places[current].top) / state.places[current].height;
    lay();
    container.scrollTop = state.places[current].top + within * state.places[current].height;
    // Pages already on screen are drawn again at the new size.
    state.pages.forEach((page, index) => {
      if (state.wanted.has(index)) {
        want(index);
      }
    });
  }

  function updateIndicator() {
    const indicator = document.getElementById('pdf-indicator');
    if (!state || !indicator) {
      return;
    }
    const current = pageAt(state.places, state.container.scrollTop, state.container.clientHeight);
    indicator.textContent = `${current + 1} / ${state.pages.length}`;
  }

  function onPagesSeen(entries) {
    entries.forEach((entry) => {
      const index = Number(entry.target.dataset.page) - 1;
      if (entry.isIntersecting) {
        state.wanted.add(index);
        want(index);
      } else {
        state.wanted.delete(index);
      }
    });
  }

  // Asks for page index at the size it is shown, unless it is drawn sharp enough already.
  function want(index) {
    const needed = pictureWidth(state.places[index].width, window.devicePixelRatio || 1);
    if (state.drawnWidth[index] * SHARPNESS_SLACK >= needed && state.drawnWidth[index] <= needed * 2) {
      loadWords(index);
      return;
    }
    if (!state.queue.includes(index)) {
      state.queue.push(index);
    }
    pump();
  }

  function pump() {
    while (state.running < PARALLEL_PAGES && state.queue.length > 0) {
      const index = state.queue.shift();
      // A page scrolled past before its turn is left for when it comes back.
      if (state.wanted.has(index)) {
        const width = pictureWidth(state.places[index].width, window.devicePixelRatio || 1);
        state.running += 1;
        showPicture(index, `${PAGE_ADDRESS}${index + 1}?width=${width}`, width).finally(() => {
          state.running -= 1;
          pump();
        });
      }
    }
  }

  // Puts the picture at address, drawn width pixels wide, on page index once it is decoded (and then its words, when
  // withWords); the picture it had stays until then. Resolves when done, whether or not it could be drawn.
  function showPicture(index, address, width, withWords = true) {
    const picture = new Image();
    picture.className = 'pdf-picture';
    picture.alt = '';
    picture.draggable = false;
    picture.src = address;
    const page = state.pages[index];
    return picture.decode().then(() => {
      page.querySelectorAll('.pdf-picture, .pdf-failure').forEach((old) => old.remove());
      page.insertBefore(picture, page.firstChild);
      state.drawnWidth[index] = width;
      if (withWords) {
        loadWords(index);
      }
    }, () => {
      // The page asks for it again once it watches the pages.
      if (index === 0 && address === state.layout.firstPage) {
        state.drawnWidth[0] = 0;
        return;
      }
      if (state.drawnWidth[index] === 0 && !page.querySelector('.pdf-failure')) {
        const failure = document.createElement('div');
        failure.className = 'pdf-failure';
        failure.textContent = `Page ${index + 1} cannot be shown`;
        page.appendChild(failure);
      }
    });
  }

  // Lays page index's words over it, once.
  function loadWords(index) {
    if (state.texts.has(index)) {
      return;
    }
    state.texts.add(index);
    fetch(`${TEXT_ADDRESS}${index + 1}`)
      .then((response) => (response.ok ? response.json() : null))
      .then((words) => {
        if (words && state) {
          state.pages[index].appendChild(textLayer(words));
        }
      })
      .catch(() => {});
  }

  // The clear text over a page: one element per word, placed in hundredths of the page so that it follows every
  // zoom, its font as tall as the word's box. A word ends with the space or line break that follows it, so that
  // copied text reads as the page does.
  function textLayer(words) {
    const layer = document.createElement('div');
    layer.className = 'pdf-text';
    const pageWidth = Number(words.width) || 1;
    const pageHeight = Number(words.height) || 1;
    const list = Array.isArray(words.words) ? words.words : [];
    const fragment = document.createDocumentFragment();
    list.forEach((word, index) => {
      if (!Array.isArray(word) || word.length < 5) {
        return;
      }
      const [x, y, width, height, text] = word;
      const next = list[index + 1];
      const sameLine = Array.isArray(next) && Math.abs(next[1] - y) < height / 2;
      const span = document.createElement('span');
      span.textContent = String(text) + (sameLine ? ' ' : '\n');
      span.style.left = `${(100 * x) / pageWidth}%`;
      span.style.top = `${(100 * y) / pageHeight}%`;
      span.style.width = `${(100 * width) / pageWidth}%`;
      span.style.fontSize = `calc(${Number(height) || 1}px * var(--pdf-scale))`;
      fragment.appendChild(span);
    });
    layer.appendChild(fragment);
    return layer;
  }

  // The selected words in their order, for the clipboard: the engine would join the placed words with line breaks.
  function copySelection(event) {
    if (!state) {
      return false;
    }
    const selection = window.getSelection();
    if (!selection || selection.isCollapsed || !event.clipboardData) {
      return false;
    }
    const words = [...state.holder.querySelectorAll('.pdf-text span')]
      .filter((span) => selection.containsNode(span, true));
    if (words.length === 0) {
      return false;
    }
    event.clipboardData.setData('text/plain', words.map((span) => span.textContent).join('').trimEnd());
    event.preventDefault();
    return true;
  }

  function scrollToPage(index) {
    const target = Math.max(0, Math.min(state.pages.length - 1, index));
    state.container.scrollTop = state.places[target].top - GAP;
    updateIndicator();
  }

  function setZoom(zoom) {
    state.zoom = Math.max(ZOOM_MIN, Math.min(ZOOM_MAX, zoom));
    relayKeepingPage();
  }

  // PDF mode's keys: Space, Page Down and Page Up, Home and End move through the pages; "+", "-" and "0" zoom.
  // Returns whether the key was one of them.
  function onKey(event) {
    if (!state || !document.getElementById('pdf-pages') || event.ctrlKey || event.altKey || event.metaKey) {
      return false;
    }
    const { container } = state;
    const current = pageAt(state.places, container.scrollTop, container.clientHeight);
    const onTopOfPage = container.scrollTop <= state.places[current].top - GAP + 1;
    let handled = true;
    if ((event.key === ' ' && !event.shiftKey) || event.key === 'PageDown') {
      scrollToPage(current + 1);
    } else if ((event.key === ' ' && event.shiftKey) || event.key === 'PageUp') {
      scrollToPage(onTopOfPage ? current - 1 : current);
    } else if (event.key === 'Home') {
      scrollToPage(0);
    } else if (event.key === 'End') {
      scrollToPage(state.pages.length - 1);
    } else if (event.key === '+' || event.key === '=') {
      setZoom(state.zoom + ZOOM_STEP);
    } else if (event.key === '-') {
      setZoom(state.zoom - ZOOM_STEP);
    } else if (event.key === '0') {
      setZoom(1);
    } else {
      handled = false;
    }
    if (handled) {
      event.preventDefault();
    }
    return handled;
  }

  return { renderPdf, onKey, copySelection, parseLayout, pagePlaces, pageAt, pictureWidth };
})();

if (typeof module !== 'undefined') {
  module.exports = {
    parseLayout: pdfView.parseLayout, pagePlaces: pdfView.pagePlaces, pageAt: pdfView.pageAt,
    pictureWidth: pdfView.pictureWidth,
  };
}
