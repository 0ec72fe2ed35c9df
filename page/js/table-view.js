// The table view of comma- and tab-separated files and of sheets: an info line, then the table in a frame of its
// own that scrolls under a sticky header row. The first rows go in at once and more as the frame nears its end; a
// row's cells are split from the record's text only when the row goes in.

/* global renderCode, textViews */
/* exported renderTable, tableView */

const tableView = (() => {
  // How the record carries cells: a row's cells joined by U+E000, rows joined by U+E001 (the native side writes any
  // such character of a cell's own text as U+FFFD).
  const CELL_SEPARATOR = '\ue000';
  const ROW_SEPARATOR = '\ue001';
  // A cell shows at most this many characters, cut with an ellipsis; its title (shown on hover) holds more of it.
  const SHOWN_CELL_CHARS = 160;
  const TITLE_CHARS = 4000;
  // Cells from this long on may be cut by the column's width: their whole text is on hover.
  const TITLED_CELL_CHARS = 24;
  // Columns shown, and rows and cells put in at a time (the first screen, then one step a frame): a file of 100,000
  // columns would otherwise take seconds to lay out, and a step of a thousand rows held up its frame by 100 ms.
  const MAX_SHOWN_COLUMNS = 500;
  const CELLS_PER_STEP = 3000;
  const ROWS_PER_STEP = 100;
  const FIRST_ROWS = 30;
  // More rows go in while the frame's end is within this many of its heights below the screen.
  const AHEAD_SCREENS = 2;

  const DELIMITER_NAMES = { ',': 'comma-separated', '\t': 'tab-separated', ';': 'semicolon-separated',
    '|': 'bar-separated' };

  // A count with its thousands grouped ("12,345"), without the engine's locale data, whose first use takes longer
  // than the rest of the view's first screen.
  const count = (n) => String(Math.trunc(Number(n))).replace(/\B(?=(\d{3})+$)/g, ',');
  const plural = (n, word) => `${count(n)} ${word}${n === 1 ? '' : 's'}`;

  // The shown text and the hover text of a cell.
  function cellTexts(text) {
    const shown = text.length > SHOWN_CELL_CHARS ? `${text.slice(0, SHOWN_CELL_CHARS)}…` : text;
    let title = '';
    if (text.length >= TITLED_CELL_CHARS || text.includes('\n')) {
      title = text.length > TITLE_CHARS ? `${text.slice(0, TITLE_CHARS)}…` : text;
    }
    return { shown, title };
  }

  function cellElement(tag, text, numeric) {
    const cell = document.createElement(tag);
    const { shown, title } = cellTexts(text);
    cell.textContent = shown;
    if (title) {
      cell.title = title;
    }
    if (numeric) {
      cell.className = 'number';
    }
    return cell;
  }

  // The rows of a record's cell text, one after the other: a row is cut out of the text only when it is shown.
  function rowReader(cells) {
    let at = cells === '' ? 1 : 0;
    return {
      done: () => at > cells.length,
      next() {
        let end = cells.indexOf(ROW_SEPARATOR, at);
        if (end < 0) {
          end = cells.length;
        }
        const row = cells.slice(at, end);
        at = end + ROW_SEPARATOR.length;
        return row;
      },
    };
  }

  // Puts a table into host: table describes it with
  //   cells: the rows' text (a row's cells joined by CELL_SEPARATOR, the rows by ROW_SEPARATOR), header included;
  //   header: the first row names the columns; columns: the widest row's cells; numeric: indices of numeric columns;
  //   info: the line above the table.
  // Returns the frame that scrolls the table.
  function showTable(host, table) {
    const shownColumns = Math.min(table.columns, MAX_SHOWN_COLUMNS);
    const numeric = new Set(table.numeric);
    const info = document.createElement('div');
    info.className = 'table-info';
    info.textContent = table.columns > shownColumns
      ? `${table.info} · showing the first ${count(shownColumns)} columns` : table.info;
    const frame = document.createElement('div');
    frame.className = 'table-scroll';
    const element = document.createElement('table');
    element.className = 'data-table';
    const body = document.createElement('tbody');
    const rows = rowReader(table.cells);
    if (table.header && !rows.done()) {
      const head = document.createElement('thead');
      const row = document.createElement('tr');
      const cells = rows.next().split(CELL_SEPARATOR, shownColumns);
      cells.forEach((text, column) => row.appendChild(cellElement('th', text, numeric.has(column))));
      head.appendChild(row);
      element.appendChild(head);
    }
    element.appendChild(body);
    frame.appendChild(element);
    host.append(info, frame);

    const rowsPerStep = Math.max(1, Math.min(ROWS_PER_STEP, Math.floor(CELLS_PER_STEP / Math.max(shownColumns, 1))));
    const addRows = (limit) => {
      const fragment = document.createDocumentFragment();
      for (let added = 0; added < limit && !rows.done(); added += 1) {
        const row = document.createElement('tr');
        const cells = rows.next().split(CELL_SEPARATOR, shownColumns);
        for (let column = 0; column < cells.length; column += 1) {
          row.appendChild(cellElement('td', cells[column], numeric.has(column)));
        }
        fragment.appendChild(row);
      }
      body.appendChild(fragment);
    };
    addRows(Math.min(rowsPerStep, FIRST_ROWS));

    // One step of rows a frame while the end of the table is near the screen.
    let pending = false;
    const fill = () => {
      pending = false;
      if (rows.done() || !frame.isConnected) {
        return;
      }
      if (frame.scrollTop + frame.clientHeight * (1 + AHEAD_SCREENS) >= frame.scrollHeight) {
        addRows(rowsPerStep);
        pending = true;
        requestAnimationFrame(fill);
      }
    };
    frame.addEventListener('scroll', () => {
      if (!pending) {
        pending = true;
        requestAnimationFrame(fill);
      }
    }, { passive: true });
    // The first step waits for the frame after the first screen's.
    pending = true;
    requestAnimationFrame(() => requestAnimationFrame(fill));
    return frame;
  }

  // The line above a delimited file's table.
  function describeDelimited(meta, truncated) {
    const bodyRows = meta.rows - (meta.header ? 1 : 0);
    const parts = [`${plural(bodyRows, 'row')} × ${plural(meta.columns, 'column')}`,
      DELIMITER_NAMES[meta.delimiter] || 'delimited'];
    if (meta.header) {
      parts.push('first row as header');
    }
    if (truncated) {
      parts.push('first 1 MB');
    }
    return parts.join(' · ');
  }

  // The record's content: its description line, then its cells.
  function splitContent(content) {
    const lineEnd = content.indexOf('\n');
    const head = lineEnd < 0 ? content : content.slice(0, lineEnd);
    return { meta: JSON.parse(head), rest: lineEnd < 0 ? '' : content.slice(lineEnd + 1) };
  }

  return { showTable, splitContent, count, describeDelimited, cellTexts, CELL_SEPARATOR, ROW_SEPARATOR };
})();

// A comma- or tab-separated file: its table, or, for text that is not well-formed, the text view under a notice
// that says why.
function renderTable(content, truncated = false) {
  const { meta, rest } = tableView.splitContent(content);
  const container = document.getElementById('preview-container');
  if (meta.malformed !== undefined) {
    renderCode(rest, '', truncated);
    const notice = document.createElement('div');
    notice.className = 'render-notice';
    notice.textContent = `⚠ Not shown as a table: ${meta.malformed} — showing the text`;
    const view = container.querySelector('.code-block');
    container.insertBefore(notice, view);
    return;
  }
  container.replaceChildren();
  if (truncated) {
    container.insertAdjacentHTML('beforeend', textViews.TRUNCATION_NOTICE);
  }
  tableView.showTable(container, {
    cells: rest,
    header: meta.header,
    columns: meta.columns,
    numeric: meta.numeric,
    info: tableView.describeDelimited(meta, truncated),
  });
  // The whole view is its first screen: the rows below it go in as the frame scrolls.
  textViews.markRender('first');
  textViews.markRender('done');
}

if (typeof module !== 'undefined') {
  module.exports = { tableView };
}
