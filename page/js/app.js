// The page's start: the start-up sequence, which hands the preview to its view, the rule that closes the window when
// it loses the focus, and the one place that wires the page's events to the views that handle them.
// window.brevoraBridge is put in place by the native shell before any page script runs; opened anywhere else the
// page has none, so every entry point looks for it first.

/* global codeView, documentView, fontView, imageFirstScreen, imageViewer, mediaPlayer, pageKeys, pdfView, renderArchive,
   renderCode, renderDocument, renderError, renderFolder, renderMarkdown, renderTable, renderUnsupported, renderWorkers,
   startupAnswer, warmUp */
/* exported dispatchRenderer */

const { dispatchRenderer } = (() => {
  // firstScreen: for the start-up record, the promise of requestFirstScreen (its image may show the first screen
  // while the web view decodes it); null for any other record.
  function dispatchRenderer(data, firstScreen = null) {
    switch (data.file_type) {
      case 'markdown':
        renderMarkdown(data.content, data.truncated);
        break;
      case 'image':
        imageFirstScreen.showImage(data, firstScreen);
        break;
      case 'code':
        renderCode(data.content, data.language || '', data.truncated, true);
        break;
      case 'text':
        renderCode(data.content, '', data.truncated);
        break;
      case 'pdf':
        pdfView.renderPdf(data);
        break;
      case 'folder':
        renderFolder(data);
        break;
      case 'archive':
        renderArchive(data);
        break;
      case 'table':
        renderTable(data.content, data.truncated);
        break;
      case 'document':
        renderDocument(data.content, data.truncated);
        break;
      case 'video':
      case 'audio':
        mediaPlayer.show(data);
        break;
      case 'font':
        fontView.show(data);
        break;
      default:
        renderUnsupported(data.file_name, data.mime_type, data.file_size, data.content);
    }
    renderWorkers.release();
    focusScroller();
  }

  // An image record that the native side could not decode comes as an "unsupported" record of its image type.
  function isUndecodedImage(data) {
    return data.file_type === 'unsupported' && String(data.mime_type).startsWith('image/');
  }

  // Keys scroll the view from the start, without a click: the element that scrolls the view takes the focus. That is
  // the container, except in the code and table views, whose frames scroll their own content.
  function focusScroller() {
    const container = document.getElementById('preview-container');
    if (container.classList.contains('image-mode') || container.classList.contains('media-mode')) {
      return;
    }
    const scroller = container.querySelector('.code-block, .table-scroll') || container;
    scroller.tabIndex = -1;
    scroller.focus({ preventScroll: true });
  }

  document.getElementById('preview-container').addEventListener('click', imageViewer.onToolbarClick);
  // A double-click on an image or a card opens the file in its application, as Enter does.
  document.getElementById('preview-container').addEventListener('dblclick', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (window.brevoraBridge && target && target.closest('.image-preview, .unsupported')) {
      pageKeys.openExternally();
    }
  });
  document.getElementById('preview-container').addEventListener('click', documentView.onSheetClick);
  document.getElementById('preview-container').addEventListener('click', mediaPlayer.onControlClick);
  document.getElementById('preview-container').addEventListener('input', mediaPlayer.onControlInput);
  document.getElementById('preview-container').addEventListener('click', fontView.onFaceClick);
  document.addEventListener('copy', codeView.copySelection);
  document.addEventListener('copy', pdfView.copySelection);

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
        imageFirstScreen.prefetchFirstScreen();
      }
      // While the answer is on its way: a hidden page, whose answer waits for a request, lays out its fonts once.
      warmUp.warmUpText();
      data = await answer;
      imageFirstScreen.recordArrived();
      dispatchRenderer(data, imageFirstScreen.prefetchFirstScreen());
    } catch (error) {
      imageFirstScreen.recordArrived();
      renderError(String(error));
      return;
    }
    // An image that could not be decoded comes as a card: the arrows step on from it.
    if (data.file_type !== 'image' && !isUndecodedImage(data)) {
      return;
    }

    imageViewer.askForSiblings(bridge);
  });

  window.addEventListener('keydown', pageKeys.onKeyDown);
  window.addEventListener('mousedown', imageViewer.onMouseDown);
  window.addEventListener('mousemove', imageViewer.onMouseMove);
  window.addEventListener('mouseup', imageViewer.onMouseUp);

  return { dispatchRenderer };
})();
