// Font mode: a face's names, version, licence and coverage, its sample lines and the grid of its glyphs. Every
// picture of the font is drawn by the native side's font helper and arrives as PNG: the file itself never reaches
// the web view's font engine. The grid is laid out at once at its full height, in tiles whose pictures are asked
// for only as they come near the screen. A collection's faces are chosen with the buttons above.

/* global escapeHtml, renderUnsupported */
/* exported fontView */

const fontView = (() => {
  const FONT_PICTURES = 'brevora://font/';
  // The font helper lays out a tile as rows of square cells; the grid here must use the same numbers.
  const CELL_SIDE = 64;
  const TILE_ROWS = 8;
  // Tiles this far below or above the screen are asked for ahead of time.
  const TILE_MARGIN = '800px';

  let fontRecord = null;
  let tileObserver = null;

  function fontContent(content) {
    try {
      const parsed = JSON.parse(content);
      return parsed && Array.isArray(parsed.list) && parsed.list.length > 0 ? parsed : null;
    } catch {
      return null;
    }
  }

  // Device pixels to a CSS pixel, as the helper draws them: whole numbers from 1 to 4.
  function pictureScale() {
    return Math.min(4, Math.max(1, Math.ceil(window.devicePixelRatio || 1)));
  }

  // The glyph tiles' layout for a grid width CSS pixels wide: columns, glyphs per tile and how many tiles.
  function tileLayout(width, glyphs) {
    const columns = Math.max(1, Math.floor(width / CELL_SIDE));
    const perTile = columns * TILE_ROWS;
    return { columns, perTile, tiles: Math.ceil(Math.max(0, glyphs) / perTile) };
  }

  function metaLine(face) {
    const parts = [];
    if (face.version) {
      parts.push(face.version);
    }
    if (face.format) {
      parts.push(face.format);
    }
    parts.push(`${face.glyphs} glyphs`);
    return parts.join(' · ');
  }

  function faceButtons(record, shown) {
    if (record.list.length < 2) {
      return '';
    }
    return '<div class="font-faces">'
      + record.list.map((face, index) => `<button class="img-btn font-face-btn${index === shown ? ' chosen' : ''}"`
        + ` data-face="${index}">${escapeHtml(`${face.family} ${face.style}`.trim())}</button>`).join('')
      + '</div>';
  }

  function show(data) {
    const record = fontContent(data.content);
    if (!record) {
      renderUnsupported(data.file_name, data.mime_type, data.file_size, 'Error: the record describes no face');
      return;
    }
    fontRecord = record;
    showFace(0);
  }

  function showFace(index) {
    const record = fontRecord;
    const face = record.list[index];
    const container = document.getElementById('preview-container');
    container.classList.add('font-mode');
    const collection = record.faces > record.list.length ? ` (first ${record.list.length} of ${record.faces} faces)` : '';
    container.innerHTML = '<div class="font-view">'
      + faceButtons(record, index)
      + `<div class="font-family">${escapeHtml(`${face.family} ${face.style}`.trim() || 'Unnamed face')}</div>`
      + `<div class="font-meta">${escapeHtml(metaLine(face) + collection)}</div>`
      + (face.scripts ? `<div class="font-meta">${escapeHtml(face.scripts)}</div>` : '')
      + (face.licence ? `<div class="font-licence">${escapeHtml(face.licence)}</div>` : '')
      + (face.copyright ? `<div class="font-licence">${escapeHtml(face.copyright)}</div>` : '')
      + '<img class="font-sample" alt="Sample" draggable="false">'
      + '<div class="font-grid"></div>'
      + '</div>';
    const view = container.querySelector('.font-view');
    const width = Math.max(CELL_SIDE, Math.floor(view.clientWidth));
    const scale = pictureScale();
    const sample = container.querySelector('.font-sample');
    sample.decoding = 'async';
    sample.style.width = `${width}px`;
    sample.src = `${FONT_PICTURES}sample?face=${face.face}&width=${width}&scale=${scale}`;
    layOutGrid(container.querySelector('.font-grid'), face, width, scale);
  }

  function layOutGrid(grid, face, width, scale) {
    const layout = tileLayout(width, face.glyphs);
    if (tileObserver) {
      tileObserver.disconnect();
    }
    tileObserver = new IntersectionObserver((entries) => {
      entries.forEach((entry) => {
        if (!entry.isIntersecting) {
          return;
        }
        const tile = entry.target;
        tileObserver.unobserve(tile);
        const picture = document.createElement('img');
        picture.alt = '';
        picture.draggable = false;
        picture.decoding = 'async';
        picture.src = `${FONT_PICTURES}glyphs?face=${face.face}&first=${tile.dataset.first}`
          + `&width=${width}&scale=${scale}`;
        tile.appendChild(picture);
      });
    }, { root: document.getElementById('preview-container'), rootMargin: `${TILE_MARGIN} 0px` });
    const fragment = document.createDocumentFragment();
    for (let t = 0; t < layout.tiles; t += 1) {
      const tile = document.createElement('div');
      tile.className = 'font-tile';
      const glyphsHere = Math.min(layout.perTile, face.glyphs - t * layout.perTile);
      tile.style.width = `${layout.columns * CELL_SIDE}px`;
      tile.style.height = `${Math.ceil(glyphsHere / layout.columns) * CELL_SIDE}px`;
      tile.dataset.first = String(t * layout.perTile);
      fragment.appendChild(tile);
    }
    grid.appendChild(fragment);
    grid.querySelectorAll('.font-tile').forEach((tile) => tileObserver.observe(tile));
  }

  function onFaceClick(event) {
    const button = event.target.closest('[data-face]');
    if (!button || !fontRecord) {
      return;
    }
    const index = Number(button.dataset.face);
    if (Number.isInteger(index) && index >= 0 && index < fontRecord.list.length) {
      showFace(index);
    }
  }

  return { show, onFaceClick, tileLayout };
})();

if (typeof module !== 'undefined') {
  module.exports = { tileLayout: fontView.tileLayout };
}
