// The listing of a folder or an archive: a header line with its counts, then one row per entry (icon, name, size,
// date), drawn only where the view is: a folder of 200,000 entries costs the page the rows on screen. A folder's
// record carries its first rows; the rest are asked of the native side a range at a time as they scroll into view.
// Every name is set as text, never as markup.

/* exported listingView, renderFolder, renderArchive */

const listingView = (() => {
  const ROW_HEIGHT = 24;
  // Rows drawn above and below the visible ones, so that a small scroll shows rows already drawn.
  const OVERSCAN_ROWS = 20;
  // Rows asked of the native side at a time.
  const FETCH_ROWS = 200;

  const ARCHIVE_EXTENSIONS = new Set(['zip', 'jar', 'apk', 'tar', 'gz', 'tgz', 'bz2', 'xz', 'zst', 'lz4', '7z', 'rar',
    'iso', 'cpio', 'deb', 'rpm']);
  const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp', 'svg', 'ico', 'tif', 'tiff', 'avif',
    'heic']);
  const AUDIO_EXTENSIONS = new Set(['mp3', 'ogg', 'flac', 'wav', 'm4a', 'opus']);
  const VIDEO_EXTENSIONS = new Set(['mp4', 'mkv', 'webm', 'avi', 'mov']);

  function iconFor(row) {
    switch (row.kind) {
      case 'folder':
        return '📁';
      case 'link':
        return '🔗';
      case 'fifo':
      case 'socket':
      case 'device':
      case 'other':
        return '⚙️';
      default:
        break;
    }
    const dot = row.name.lastIndexOf('.');
    const extension = dot > 0 ? row.name.slice(dot + 1).toLowerCase() : '';
    if (ARCHIVE_EXTENSIONS.has(extension)) {
      return '📦';
    }
    if (IMAGE_EXTENSIONS.has(extension)) {
      return '🖼️';
    }
    if (AUDIO_EXTENSIONS.has(extension)) {
      return '🎵';
    }
    if (VIDEO_EXTENSIONS.has(extension)) {
      return '🎞️';
    }
    return '📄';
  }

  // Sizes in the listing go on past MB: a folder's total or an archive's content is often gigabytes.
  function formatListingSize(bytes) {
    const units = ['B', 'KB', 'MB', 'GB', 'TB'];
    let value = bytes;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      unit += 1;
    }
    return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${units[unit]}`;
  }

  function formatCount(count, one, many) {
    return `${count.toLocaleString('en-US')} ${count === 1 ? one : many}`;
  }

  function formatDate(seconds) {
    if (seconds < 0) {
      return '';
    }
    const date = new Date(seconds * 1000);
    const pad = (n) => String(n).padStart(2, '0');
    return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} `
      + `${pad(date.getHours())}:${pad(date.getMinutes())}`;
  }

  // What the size column says: bytes for a file, items for a folder, nothing when it is not known.
  function sizeText(row) {
    if (row.kind === 'folder') {
      if (row.items === undefined || row.items < 0) {
        return '';
      }
      return row.more_items ? `${row.items.toLocaleString('en-US')}+ items` : formatCount(row.items, 'item', 'items');
    }
    return row.size >= 0 ? formatListingSize(row.size) : '';
  }

  // An archive entry's packed size as a share of its size, where the format keeps one.
  function ratioText(row) {
    if (row.packed === undefined || row.packed < 0 || !(row.size > 0)) {
      return '';
    }
    return `${Math.round((row.packed / row.size) * 100)}%`;
  }

  function folderSummary(listing) {
    const parts = [formatCount(listing.folders, 'folder', 'folders'), formatCount(listing.files, 'file', 'files')];
    if (listing.total_size >= 0) {
      parts.push(formatListingSize(listing.total_size));
    }
    return parts.join(', ');
  }

  function archiveSummary(listing) {
    const entries = formatCount(listing.entries, 'entry', 'entries');
    const parts = [listing.complete ? entries : `at least ${entries}`];
    if (listing.size > 0) {
      const ratio = listing.complete ? ` (${Math.round((listing.packed / listing.size) * 100)}% packed)` : '';
      parts.push(`${formatListingSize(listing.size)} unpacked${ratio}`);
    }
    if (listing.encrypted > 0) {
      parts.push(`${formatCount(listing.encrypted, 'entry', 'entries')} encrypted`);
    }
    return parts.join(', ');
  }

  // The notices below an archive's summary: how much is shown, and why the listing stopped early.
  function archiveNotices(listing) {
    const notices = [];
    if (listing.listed < listing.entries) {
      const more = listing.entries - listing.listed;
      const counted = listing.complete ? more.toLocaleString('en-US') : `at least ${more.toLocaleString('en-US')}`;
      notices.push(`Showing the first ${listing.listed.toLocaleString('en-US')} entries; ${counted} more`);
    }
    if (listing.damage) {
      notices.push(`The listing stopped early: ${listing.damage}`);
    }
    return notices;
  }

  function element(tag, className, text) {
    const made = document.createElement(tag);
    made.className = className;
    if (text !== undefined) {
      made.textContent = text;
    }
    return made;
  }

  function rowElement(row, index, withDepth) {
    const line = element('div', 'listing-row');
    line.style.top = `${index * ROW_HEIGHT}px`;
    if (!row) {
      line.classList.add('listing-pending');
      line.append(element('span', 'listing-icon', ''), element('span', 'listing-name', '…'));
      return line;
    }
    if (row.hidden) {
      line.classList.add('listing-hidden');
    }
    if (row.warning || row.escaped) {
      line.classList.add('listing-warned');
    }
    const name = element('span', 'listing-name');
    if (withDepth) {
      name.style.paddingLeft = `${Math.min(row.depth, 40) * 16}px`;
    }
    name.append(element('span', 'listing-label', row.name));
    const notes = [row.warning, row.note].filter(Boolean);
    if (row.encrypted) {
      notes.unshift('encrypted');
    }
    if (notes.length > 0) {
      name.append(element('span', 'listing-note', `${row.encrypted ? '🔒 ' : ''}${notes.join(' · ')}`));
    }
    name.title = [row.path || row.name, ...notes].join('\n');
    line.append(element('span', 'listing-icon', `${row.warning ? '⚠️' : iconFor(row)}`), name,
      element('span', 'listing-size', sizeText(row)));
    if (withDepth) {
      const ratio = element('span', 'listing-ratio', ratioText(row));
      ratio.title = row.packed >= 0 ? `packed into ${formatListingSize(row.packed)}` : '';
      line.append(ratio);
    }
    line.append(element('span', 'listing-date', formatDate(row.modified)));
    return line;
  }

  // Stops the listing on screen from following the container's scrolling, once another takes its place.
  let detachScroll = null;

  // A view over count rows, of which rows holds those known so far. fetchRows(start, count), when given, asks for
  // more and resolves with { start, rows }.
  function mountRows(container, header, count, rows, options) {
    const body = element('div', 'listing-rows');
    body.style.height = `${count * ROW_HEIGHT}px`;
    const listing = element('div', 'listing');
    listing.append(header, body);
    container.innerHTML = '';
    // Reached by the arrow keys from an image, a folder named like one must still scroll.
    container.classList.remove('image-mode');
    container.append(listing);
    container.scrollTop = 0;

    const asked = new Set();
    let drawn = '';
    function draw() {
      const top = Math.max(0, container.scrollTop - body.offsetTop);
      const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN_ROWS);
      const last = Math.min(count, Math.ceil((top + container.clientHeight) / ROW_HEIGHT) + OVERSCAN_ROWS);
      const key = `${first}:${last}`;
      if (key !== drawn) {
        drawn = key;
        const fragment = document.createDocumentFragment();
        for (let i = first; i < last; i += 1) {
          fragment.append(rowElement(rows[i], i, options.withDepth));
        }
        body.replaceChildren(fragment);
      }
      if (options.fetchRows) {
        for (let start = Math.floor(first / FETCH_ROWS) * FETCH_ROWS; start < last; start += FETCH_ROWS) {
          if (rows[start] === undefined && !asked.has(start)) {
            asked.add(start);
            options.fetchRows(start, FETCH_ROWS).then((answer) => {
              answer.rows.forEach((row, i) => {
                rows[answer.start + i] = row;
              });
              drawn = '';
              draw();
            }, (error) => {
              console.error('[Brevora] get_folder_rows failed:', error);
            });
          }
        }
      }
    }
    let frame = 0;
    const onScroll = () => {
      if (frame === 0) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          draw();
        });
      }
    };
    if (detachScroll) {
      detachScroll();
    }
    container.addEventListener('scroll', onScroll, { passive: true });
    detachScroll = () => container.removeEventListener('scroll', onScroll);
    draw();
  }

  function headerElement(title, summary, notices, comment) {
    const header = element('div', 'listing-header');
    header.append(element('div', 'listing-title', title), element('div', 'listing-summary', summary));
    notices.forEach((text) => header.append(element('div', 'render-notice', text)));
    if (comment) {
      header.append(element('pre', 'listing-comment', comment));
    }
    return header;
  }

  function renderFolder(data) {
    const listing = JSON.parse(data.content);
    const container = document.getElementById('preview-container');
    const rows = listing.rows.slice();
    const bridge = window.brevoraBridge;
    const fetchRows = bridge && listing.rows.length < listing.count
      ? (start, count) => bridge.invoke('get_folder_rows', { start, count }) : null;
    const notices = listing.count === 0 ? ['This folder is empty'] : [];
    mountRows(container, headerElement(data.file_name, folderSummary(listing), notices, ''), listing.count, rows,
      { fetchRows, withDepth: false });
  }

  function renderArchive(data) {
    const listing = JSON.parse(data.content);
    const container = document.getElementById('preview-container');
    const title = listing.format ? `${data.file_name} · ${listing.format}` : data.file_name;
    const notices = archiveNotices(listing);
    if (listing.rows.length === 0 && listing.complete) {
      notices.push('This archive is empty');
    }
    mountRows(container, headerElement(title, archiveSummary(listing), notices, listing.comment),
      listing.rows.length, listing.rows, { fetchRows: null, withDepth: true });
  }

  return {
    renderFolder, renderArchive, formatListingSize, folderSummary, archiveSummary, archiveNotices, sizeText,
    ratioText,
  };
})();

const { renderFolder, renderArchive } = listingView;

if (typeof module !== 'undefined') {
  module.exports = listingView;
}
