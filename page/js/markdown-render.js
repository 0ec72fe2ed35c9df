// The Markdown view's rendering: the first screenful, then the whole text piece by piece in place of it, each piece
// sanitised on its own and inserted as nodes, and the code of each piece highlighted once it comes near the screen.
// The render worker turns the text into HTML; the page takes it in small bites between which it stays free for keys
// and frames.

/* global PRISM_LANGUAGE_IDS, frameQueues, markdownMargins, sanitizer, textViews, workerJob */
/* exported markdownRender */

const markdownRender = (() => {
  const CODE_SELECTOR = 'code[class*="language-"], [class*="language-"] code, code[class*="lang-"], '
    + '[class*="lang-"] code';

  // What in a Markdown piece may be wider than the view, however narrow its text wraps: such a piece is laid out in
  // the open near the screen (styles.css). Pre blocks scroll their own lines.
  const WIDE_CONTENT = 'table, img, canvas, nobr, marquee, [width], [size]';

  // About how tall a piece of the Markdown view is before it is laid out (pieces far from the screen are not): its
  // text in lines of the view's width, and a line's worth of margin for each block.
  const MARKDOWN_CHARS_PER_LINE = 90;
  const MARKDOWN_LINE_PX = 24.5;

  function estimatedHeight(piece) {
    let blocks = 0;
    for (const element of piece.querySelectorAll('p, li, h1, h2, h3, h4, h5, h6, pre, tr, blockquote, hr')) {
      blocks += element.nodeName === 'PRE' ? element.textContent.split('\n').length : 1;
    }
    return Math.round((piece.textContent.length / MARKDOWN_CHARS_PER_LINE + blocks) * MARKDOWN_LINE_PX);
  }

  // The code of the pieces: highlighted by the worker once its piece comes near the screen, all of the piece's code
  // in one request, for a long document holds thousands of code blocks that nobody may scroll to.
  class PieceCode {
    // send(message) goes to the worker; reported() is called after each report of the observer.
    constructor(nearScreen, send, reported) {
      this.send = send;
      this.reported = reported;
      // The code blocks of each piece that waits to come near the screen.
      this.waiting = new Map();
      // The code elements whose highlighting was asked for, by the id of the request's block.
      this.asked = new Map();
      this.nextId = 0;
      // How many blocks were asked for and not highlighted yet.
      this.pending = 0;
      // Pieces whose code waits for the observer's first report: until it comes, nobody knows whether it is near.
      this.unreported = new Set();
      this.observer = new IntersectionObserver((entries) => this.report(entries), nearScreen);
    }

    // Gives the piece's code blocks Prism's classes, and has those of a language with a grammar wait for the screen.
    watch(piece) {
      const blocks = [];
      for (const element of piece.querySelectorAll(CODE_SELECTOR)) {
        const language = textViews.prepareForHighlighting(element);
        const code = element.textContent;
        if (!code) {
          continue;
        }
        if (!PRISM_LANGUAGE_IDS.has(language)) {
          if (element.childElementCount > 0) {
            element.textContent = code;
          }
          continue;
        }
        blocks.push({ element, language });
      }
      if (blocks.length > 0) {
        this.waiting.set(piece, blocks);
        this.unreported.add(piece);
        this.observer.observe(piece);
      }
    }

    // A piece taken out of the document before its code came near the screen.
    forget(piece) {
      this.waiting.delete(piece);
      this.unreported.delete(piece);
      this.observer.unobserve(piece);
    }

    report(entries) {
      for (const entry of entries) {
        this.unreported.delete(entry.target);
        if (entry.isIntersecting) {
          this.request(entry.target);
        }
      }
      this.reported();
    }

    request(piece) {
      const blocks = this.waiting.get(piece);
      if (blocks === undefined) {
        return;
      }
      this.waiting.delete(piece);
      this.observer.unobserve(piece);
      this.send({ type: 'highlight', blocks: blocks.map(({ element, language }) => {
        const id = this.nextId;
        this.nextId += 1;
        this.asked.set(id, element);
        return { id, text: element.textContent, language };
      }) });
      this.pending += blocks.length;
    }

    put(highlighted) {
      for (const { id, html } of highlighted) {
        this.asked.get(id).innerHTML = html;
        this.asked.delete(id);
      }
      this.pending -= highlighted.length;
    }

    stop() {
      this.observer.disconnect();
    }
  }

  // Renders Markdown into body: the first screenful, then the whole text piece by piece in place of it. The worker
  // stays while code waits for it. When rendering is given up, onSkipped(reason) shows the plain text and marks the
  // render skipped.
  class MarkdownRender {
    constructor(body, text, onSkipped) {
      this.body = body;
      this.text = text;
      this.onSkipped = onSkipped;
      // The view's scrolling element, whose screen both observers watch the pieces come near.
      const nearScreen = { root: body.closest('#preview-container'), rootMargin: textViews.NEAR_SCREEN_MARGIN };
      this.queue = frameQueues.makeSliceQueue();
      // The images from the disk that the whole render may still show.
      this.images = sanitizer.localImageBudget();
      this.margins = markdownMargins.makeBlockMargins();
      // Sends a message to the worker, once the job has started.
      this.post = null;
      this.job = null;
      this.code = new PieceCode(nearScreen, (message) => this.post(message), () => this.codeReported());
      // A piece that may hold something wider than the view is laid out in the open once it comes near the screen;
      // until then it is contained and not laid out, as the others are.
      this.opener = new IntersectionObserver((entries) => this.open(entries), nearScreen);
      // The first screenful's render, on screen until the complete render covers as much, and the pieces of the
      // complete render that wait for that.
      this.firstScreen = null;
      this.held = null;
      // The rest of the text is asked for once the first screenful's code has been asked for: the worker takes its
      // messages in turn, and the rest of a long text keeps it busy for a while.
      this.restWanted = false;
      // Whether the worker has sent every piece, and whether every piece is in place.
      this.piecesReceived = false;
      this.piecesDone = false;
      this.done = false;
    }

    // Starts the job; returns it ({ stop }), or null when no worker could take it.
    start() {
      this.job = workerJob.run(this.text.length, (post) => {
        this.post = post;
        post({ type: 'markdown', text: this.text });
      }, (message) => this.receive(message), () => this.owing(), (reason) => this.giveUp(reason));
      markdownMargins.layOutMarkdownSample(this.body, this.margins);
      return this.job;
    }

    // Takes one answer of the worker; true once the job is complete.
    receive(message) {
      if (message.type === 'markdown-first') {
        this.showFirstScreen(message);
      } else if (message.type === 'markdown-pieces') {
        this.queuePieces(message);
      } else if (message.type === 'highlighted') {
        this.code.put(message.blocks);
      }
      return this.finish();
    }

    showFirstScreen({ html, end }) {
      this.firstScreen = this.piece(html, sanitizer.localImageBudget());
      this.body.appendChild(this.firstScreen);
      this.code.watch(this.firstScreen);
      textViews.markRender('first');
      this.piecesDone = end >= this.text.length;
      this.piecesReceived = this.piecesDone;
      this.restWanted = !this.piecesDone;
      this.askForTheRest();
    }

    // The pieces are put in place in slices, between which the page handles keys and frames.
    queuePieces({ html, done }) {
      this.piecesReceived = done;
      html.forEach((each, index) => {
        const last = done && index === html.length - 1;
        this.queue.push(() => this.putPiece(each, last));
      });
      if (html.length === 0 && done) {
        this.piecesDone = true;
      }
    }

    putPiece(html, last) {
      const piece = this.piece(html);
      if (this.firstScreen === null) {
        this.body.appendChild(piece);
        this.code.watch(piece);
        this.margins.join(piece);
      } else {
        this.holdPiece(piece, last);
      }
      if (last) {
        this.piecesDone = true;
        if (this.finish()) {
          this.job.stop();
        }
      }
    }

    // The complete render replaces the first screenful in one step, once it covers at least as much.
    holdPiece(piece, last) {
      this.held = this.held || document.createDocumentFragment();
      this.held.appendChild(piece);
      if (this.held.textContent.length < this.firstScreen.textContent.length && !last) {
        return;
      }
      const pieces = [...this.held.children];
      // Laid out with the first screen: its blocks' margins cost little to read before the pieces go in.
      this.margins.learn(this.firstScreen);
      this.code.forget(this.firstScreen);
      this.firstScreen.replaceWith(this.held);
      this.firstScreen = null;
      this.held = null;
      pieces.forEach((each) => this.code.watch(each));
      pieces.forEach((each) => this.margins.join(each));
    }

    // One piece of the view, sanitised, contained until it comes near the screen. images: the local images' budget
    // that the piece draws on, by default the whole render's.
    piece(html, images = this.images) {
      const element = document.createElement('div');
      element.className = 'markdown-group';
      element.appendChild(sanitizer.sanitizeMarkdown(html, images));
      if (element.querySelector(WIDE_CONTENT)) {
        this.opener.observe(element);
      }
      element.style.containIntrinsicHeight = `auto ${estimatedHeight(element)}px`;
      return element;
    }

    open(entries) {
      for (const entry of entries) {
        if (entry.isIntersecting) {
          entry.target.classList.add('markdown-open');
          this.opener.unobserve(entry.target);
        }
      }
    }

    askForTheRest() {
      if (this.restWanted && this.code.unreported.size === 0) {
        this.restWanted = false;
        this.post({ type: 'continue' });
      }
    }

    codeReported() {
      this.askForTheRest();
      if (this.finish() && this.job !== null) {
        this.job.stop();
      }
    }

    // Whether the worker still owes an answer: the rest of the text, or highlighting.
    owing() {
      return (!this.piecesReceived && !this.restWanted) || this.code.pending > 0;
    }

    // Done once every piece is in place and the code near the screen is highlighted.
    complete() {
      return this.piecesDone && this.code.pending === 0 && this.code.unreported.size === 0;
    }

    // Marks the render done once it is complete; true once no code waits either, when the job can end.
    finish() {
      if (this.complete() && !this.done) {
        this.done = true;
        textViews.markRender('done');
      }
      return this.complete() && this.code.waiting.size === 0;
    }

    giveUp(reason) {
      this.queue.clear();
      this.code.stop();
      this.opener.disconnect();
      this.onSkipped(reason);
    }
  }

  // Renders text into body (MarkdownRender); returns the worker job, or null when there was none.
  function renderMarkdownProgressively(body, text, onSkipped) {
    return new MarkdownRender(body, text, onSkipped).start();
  }

  return { renderMarkdownProgressively };
})();
