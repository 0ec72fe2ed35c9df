// Office documents, as the document helper reads them: text and slides as Markdown (through the Markdown view and
// its sanitising), a workbook as its sheet's table with the names of its sheets to choose from.

/* global renderMarkdown, tableView, textViews */
/* exported documentView, renderDocument */

const documentView = (() => {
  const { count } = tableView;
  const plural = (n, word) => `${count(n)} ${word}${n === 1 ? '' : 's'}`;

  // The line above a sheet's table.
  function describeSheet(meta) {
    const header = meta.header ? 1 : 0;
    const parts = [`${plural(Math.max(meta.rows - header, 0), 'row')} × ${plural(meta.columns, 'column')}`];
    if (meta.shown < meta.rows) {
      parts.push(`showing the first ${count(Math.max(meta.shown - header, 0))}`);
    }
    return parts.join(' · ');
  }

  // Shows a sheet's content (its description line, then its cells) with the names of all the workbook's sheets.
  function showSheet(content) {
    const { meta, rest } = tableView.splitContent(content);
    const container = document.getElementById('preview-container');
    container.replaceChildren();
    if (meta.sheets.length > 1) {
      const tabs = document.createElement('div');
      tabs.className = 'sheet-tabs';
      meta.sheets.forEach((name, index) => {
        const tab = document.createElement('button');
        tab.type = 'button';
        tab.className = index === meta.sheet ? 'sheet-tab current' : 'sheet-tab';
        tab.dataset.sheet = String(index);
        tab.textContent = name;
        tabs.appendChild(tab);
      });
      container.appendChild(tabs);
    }
    const frame = tableView.showTable(container, {
      cells: rest,
      header: meta.header,
      columns: meta.columns,
      numeric: meta.numeric,
      info: describeSheet(meta),
    });
    frame.tabIndex = -1;
    frame.focus({ preventScroll: true });
    textViews.markRender('first');
    textViews.markRender('done');
  }

  // A click on a sheet's name: the native side reads that sheet.
  function onSheetClick(event) {
    const tab = event.target instanceof Element ? event.target.closest('.sheet-tab') : null;
    const bridge = window.brevoraBridge;
    if (!tab || !bridge || tab.classList.contains('current')) {
      return;
    }
    const index = Number(tab.dataset.sheet);
    document.querySelectorAll('.sheet-tab').forEach((other) => other.classList.toggle('pending', other === tab));
    bridge.invoke('load_sheet', { index }).then(showSheet, (error) => {
      tab.classList.remove('pending');
      tab.title = String(error);
      tab.classList.add('failed');
    });
  }

  return { showSheet, onSheetClick, describeSheet };
})();

function renderDocument(content, truncated = false) {
  const { meta, rest } = tableView.splitContent(content);
  if (meta.form === 'sheet') {
    documentView.showSheet(content);
    return;
  }
  renderMarkdown(rest, truncated);
  const body = document.querySelector('#preview-container .markdown-body');
  if (body && meta.form === 'slides') {
    body.classList.add('slides');
  }
}
