// The page's side of progressive rendering: hands text to the render worker, takes its HTML back in small bites
// between which the page stays free for keys and frames, and ends the worker when it outruns its time budget, when
// its output outgrows its budget, or when it fails. What is already on screen then stays, and a one-line notice
// says what was skipped.

// The worker must answer within these times while it owes the page something: its first screenful, counted from
// when it has both the text and its libraries, and then each next answer, in a time that grows with the text's
// length. A library gone super-linear stays silent and is ended; one that is merely slow on a busy machine keeps
// answering. Generous, for the machine may be busy with other work.
const FIRST_SCREEN_BUDGET_MS = 3000;
const SILENCE_BUDGET_MS = 3000;
const SILENCE_BUDGET_MS_PER_KIB = 8;

// Work of the page itself per slice, before it lets the engine lay out, paint and handle input.
const SLICE_MS = 12;

// Highlighted HTML put in place per frame, in characters (at least one group, or one part of a wrapped chunk, per
// frame). The engine lays the elements out in the same frame: a chunk of a long wrapped line of dense tokens (2 KB
// of text, a thousand elements, 38 KB of HTML) made frames of 50 to 130 ms while the worker still ran beside it.
const HIGHLIGHT_HTML_PER_FRAME = 16 * 1024;
// When no frame comes in this time, the page is not being drawn: its frame queue runs on a timer.
const FRAME_QUEUE_FALLBACK_MS = 100;

const CODE_SELECTOR = 'code[class*="language-"], [class*="language-"] code, code[class*="lang-"], [class*="lang-"] code';

// Where the view stands, for anyone who watches the page (tests, benchmarks): the container's data-render is
// 'first' once the first screenful is highlighted or rendered, then 'done' or 'skipped'; each step also leaves a
// performance mark named brevora-render-<step>.
function markRender(step) {
  document.getElementById('preview-container').dataset.render = step;
  performance.mark(`brevora-render-${step}`);
}

// A queue of small tasks run in slices of about SLICE_MS, each slice its own macrotask.
function makeSliceQueue() {
  const tasks = [];
  let scheduled = false;
  const channel = new MessageChannel();
  const run = () => {
    scheduled = false;
    const until = performance.now() + SLICE_MS;
    while (tasks.length > 0 && performance.now() < until) {
      tasks.shift()();
    }
    if (tasks.length > 0) {
      scheduled = true;
      // A timer, not a message: the engine gets to render between slices.
      setTimeout(run, 0);
    }
  };
  channel.port1.onmessage = run;
  return {
    push(task) {
      tasks.push(task);
      if (!scheduled) {
        scheduled = true;
        channel.port2.postMessage(null);
      }
    },
    clear() {
      tasks.length = 0;
    },
    busy() {
      return tasks.length > 0;
    },
  };
}

// Runs task once, in a task of its own after the next frame is drawn, or after a while on a page that is not drawn.
function afterNextFrame(task) {
  let ran = false;
  const once = () => {
    if (!ran) {
      ran = true;
      task();
    }
  };
  requestAnimationFrame(() => setTimeout(once));
  setTimeout(once, FRAME_QUEUE_FALLBACK_MS);
}

// A queue of tasks that each put something in place whose layout is the larger cost, given with that cost in any
// unit: run just before a frame is drawn, the frame's tasks costing at most `budget` together (at least one task),
// so that the frame's layout is bounded too. A page not drawn (hidden) gets no frames: a timer runs the tasks then.
function makeFrameQueue(budget) {
  const tasks = [];
  // Each run is scheduled twice, on a frame and on a timer: the first to come runs it.
  let schedules = 0;
  let scheduled = 0;
  const run = (schedule) => {
    if (schedule !== scheduled) {
      return;
    }
    scheduled = 0;
    let spent = 0;
    while (tasks.length > 0 && (spent === 0 || spent + tasks[0].cost <= budget)) {
      const { task, cost } = tasks.shift();
      spent += Math.max(cost, 1);
      task();
    }
    if (tasks.length > 0) {
      scheduleRun();
    }
  };
  const scheduleRun = () => {
    schedules += 1;
    const schedule = schedules;
    scheduled = schedule;
    requestAnimationFrame(() => run(schedule));
    setTimeout(() => run(schedule), FRAME_QUEUE_FALLBACK_MS);
  };
  return {
    push(task, cost) {
      tasks.push({ task, cost });
      if (!scheduled) {
        scheduleRun();
      }
    },
    clear() {
      tasks.length = 0;
    },
    busy() {
      return tasks.length > 0;
    },
  };
}

// Runs one job on the worker: start(post) sends the job; onMessage(message) takes each answer and returns true once
// the job is complete; owing() tells whether the worker still owes an answer (the page may be busy with its own
// share meanwhile); onStop(reason) is called once when the job is given up: 'slow', 'too-large', 'too-deep', 'failed' or
// 'no-worker'.
function runWorkerJob(textLength, start, onMessage, owing, onStop) {
  const taken = takeRenderWorker();
  if (taken === null) {
    onStop('no-worker');
    return null;
  }
  const { worker } = taken;
  let timer = null;
  let finished = false;
  let answered = false;
  let ready = taken.ready;
  const stop = (reason) => {
    if (finished) {
      return;
    }
    finished = true;
    clearTimeout(timer);
    worker.terminate();
    if (reason !== null) {
      onStop(reason);
    }
  };
  const watch = () => {
    clearTimeout(timer);
    if (!ready || finished || (answered && !owing())) {
      return;
    }
    const budget = answered ? SILENCE_BUDGET_MS + SILENCE_BUDGET_MS_PER_KIB * (textLength / 1024)
      : FIRST_SCREEN_BUDGET_MS;
    timer = setTimeout(() => stop('slow'), budget);
  };
  worker.addEventListener('message', (event) => {
    const message = event.data;
    if (finished) {
      return;
    }
    if (message.type === 'ready') {
      ready = true;
      watch();
      return;
    }
    if (message.type === 'too-large' || message.type === 'too-deep' || message.type === 'failed') {
      if (message.type === 'failed') {
        console.error('[Brevora] rendering failed:', message.message);
      }
      stop(message.type);
      return;
    }
    answered = true;
    if (onMessage(message)) {
      stop(null);
    } else {
      watch();
    }
  });
  worker.addEventListener('error', (event) => {
    console.error('[Brevora] render worker error:', event.message);
    stop('failed');
  });
  start((message) => {
    worker.postMessage(message);
    watch();
  });
  return { stop: () => stop(null) };
}

const SKIPPED_WHY = {
  slow: 'it took too long',
  'too-large': 'its markup grew too large',
  'too-deep': 'it nests too deeply',
  failed: 'the library failed on it',
  'no-worker': 'no worker was available',
};

function renderSkippedNotice(what, reason) {
  const notice = document.createElement('div');
  notice.className = 'render-notice';
  notice.textContent = `⚠ ${what} skipped: ${SKIPPED_WHY[reason] || reason} — showing the plain text`;
  return notice;
}

// How many characters of the code view's font fit across its pre: where an overlong line wraps.
function wrapColumns(code) {
  const probe = document.createElement('span');
  probe.textContent = '0'.repeat(100);
  code.appendChild(probe);
  const charWidth = probe.getBoundingClientRect().width / 100;
  probe.remove();
  const pre = code.parentElement;
  const style = getComputedStyle(pre);
  const width = pre.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  return charWidth > 0 && width > charWidth ? Math.floor(width / charWidth) : 80;
}

// Where the code view's groups of `text` end: whole lines, except that an overlong line is shown wrapped, cut into
// groups of its own (its chunks, see wrapChunkEnds): one element holding all of it kept the page busy for seconds
// after every frame, however little of it was laid out. Also which groups are such chunks, and the columns at which
// they wrap (0 when none does).
function codeGroupEnds(code, text) {
  const ends = [];
  const wrapped = new Set();
  let columns = 0;
  let start = 0;
  for (const lineEnd of lineGroupEnds(text)) {
    let chunkEnds = [];
    if (lineEnd - start > LONG_LINE_CHARS) {
      columns = columns || wrapColumns(code);
      chunkEnds = wrapChunkEnds(text, start, lineEnd, columns);
    }
    for (const end of chunkEnds.length > 0 ? chunkEnds : [lineEnd]) {
      if (chunkEnds.length > 0) {
        wrapped.add(ends.length);
      }
      ends.push(end);
    }
    start = lineEnd;
  }
  return { ends, wrapped, columns };
}

// The code view's groups that go in before its first frame: those that hold the first this many characters, more
// than a screenful however long the lines. The others follow after that frame, about this many characters a frame:
// laying out the groups of a megabyte held up the first frame, and then any one frame, by tens of milliseconds.
const CODE_FIRST_SCREEN_CHARS = 16384;
const CODE_FILL_CHARS_PER_FRAME = 262144;

// The code element's text in groups (codeGroupEnds), each a block of its own that the engine lays out only near the
// screen. Returns where the groups end, the columns at which overlong lines wrap, and `filled`, a promise kept once
// every group is in place.
function fillCodeGroups(code, text) {
  const { ends, wrapped, columns } = codeGroupEnds(code, text);
  const startOf = (at) => (at === 0 ? 0 : ends[at - 1]);
  const groups = (from, to) => {
    const fragment = document.createDocumentFragment();
    for (let at = from; at < to; at += 1) {
      const group = document.createElement('span');
      const slice = text.slice(startOf(at), ends[at]);
      let lines = 0;
      if (wrapped.has(at)) {
        group.className = 'code-group code-wrapped';
        lines = Math.ceil(slice.length / columns);
      } else {
        group.className = 'code-group';
        for (let feed = slice.indexOf('\n'); feed !== -1; feed = slice.indexOf('\n', feed + 1)) {
          lines += 1;
        }
      }
      group.style.containIntrinsicHeight = `auto ${Math.max(1, lines) * 1.5}em`;
      group.textContent = slice;
      fragment.appendChild(group);
    }
    return fragment;
  };
  // The index after the groups from `from` that hold at least `chars` characters (at least one group).
  const holding = (from, chars) => {
    let to = from + 1;
    while (to < ends.length && ends[to - 1] - startOf(from) < chars) {
      to += 1;
    }
    return to;
  };
  let placed = ends.length === 0 ? 0 : holding(0, CODE_FIRST_SCREEN_CHARS);
  code.replaceChildren(groups(0, placed));
  if (placed === ends.length) {
    return { ends, columns, filled: Promise.resolve() };
  }
  const filled = new Promise((resolve) => {
    const queue = makeFrameQueue(CODE_FILL_CHARS_PER_FRAME);
    const place = (to) => {
      if (to > placed) {
        code.appendChild(groups(placed, to));
        placed = to;
      }
      if (placed === ends.length) {
        queue.clear();
        window.removeEventListener('keydown', placeAll, { capture: true });
        resolve();
      }
    };
    // A key pressed before then puts the rest in at once: End, select-all and the scroll keys act on the whole text.
    const placeAll = () => place(ends.length);
    window.addEventListener('keydown', placeAll, { capture: true });
    afterNextFrame(() => {
      for (let from = placed; from < ends.length;) {
        const to = holding(from, CODE_FILL_CHARS_PER_FRAME);
        queue.push(() => place(to), ends[to - 1] - startOf(from));
        from = to;
      }
    });
  });
  return { ends, columns, filled };
}

// How far beyond the code view's edges a group counts as near the screen: its highlighting is put in place then.
const NEAR_SCREEN_MARGIN = '100% 0px';

// Highlights the groups of a code view whose plain text is already in place. The worker's HTML for each group is
// kept until the group comes near the screen, and put in place then: building the elements of a megabyte of
// highlighted code took the page seconds more than highlighting it, for text that nobody may scroll to. The text
// itself goes in first (fillCodeGroups), so select-all and copy never depend on it.
function highlightCodeGroups(view, code, text, language, { ends, columns, filled }) {
  const queue = makeFrameQueue(HIGHLIGHT_HTML_PER_FRAME);
  const groups = code.children;
  const groupIndex = new Map();
  const waiting = new Map();
  const near = new Set();
  let shown = null;
  let received = false;
  let inPlace = false;
  let done = false;
  const finishWhenDone = () => {
    if (received && inPlace && !done && !queue.busy()) {
      done = true;
      markRender('done');
    }
  };
  // The first group's blocks and where they end, when it went in as blocks of rows.
  let firstParts = null;
  // Puts a group's HTML in place: the first screen at once, for the frame that draws it, any other in the frame
  // queue; a wrapped chunk of dense highlighting as blocks of rows, one per frame, cut when its turn comes (cutting
  // the chunks that come near the screen together made one long task).
  const show = (at) => {
    const html = waiting.get(at);
    waiting.delete(at);
    const group = groups[at];
    const first = at === 0 && shown === null;
    // The first group comes twice: alone first, then cut from the whole text, usually the same.
    if (!group || (at === 0 && shown === html)) {
      finishWhenDone();
      return;
    }
    // The first group's second coming goes where its first went: into its blocks, or whole (its highlighted text
    // never turns plain on screen while its blocks wait).
    let ends = null;
    if (at !== 0 || first) {
      ends = wrappedPartEnds(group, html.length, columns);
    } else if (firstParts !== null) {
      ({ ends } = firstParts);
    }
    const put = () => {
      if (ends === null) {
        group.innerHTML = html;
      } else {
        const blocks = at === 0 && !first ? firstParts.blocks : partBlocks(group, ends);
        cutHighlightedHtml(html, ends).forEach((piece, index) => {
          if (first || index === 0) {
            blocks[index].innerHTML = piece;
          } else {
            queue.push(() => {
              blocks[index].innerHTML = piece;
              finishWhenDone();
            }, piece.length);
          }
        });
        if (first) {
          firstParts = { ends, blocks };
        }
      }
      if (first) {
        shown = html;
        markRender('first');
      }
      finishWhenDone();
    };
    if (first) {
      put();
    } else {
      queue.push(put, ends === null ? html.length : Math.ceil(html.length / ends.length));
    }
  };
  const observer = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const at = groupIndex.get(entry.target);
      if (entry.isIntersecting) {
        near.add(at);
        if (waiting.has(at)) {
          show(at);
        }
      } else {
        near.delete(at);
      }
    }
  }, { root: view, rootMargin: NEAR_SCREEN_MARGIN });
  filled.then(() => {
    inPlace = true;
    [...groups].forEach((group, at) => {
      groupIndex.set(group, at);
      observer.observe(group);
    });
    finishWhenDone();
  });
  runWorkerJob(text.length, (post) => post({ type: 'code', text, language, ends }), (message) => {
    message.html.forEach((html, index) => {
      const at = message.from + index;
      waiting.set(at, html);
      // The first screen does not wait for the observer's first report.
      if (near.has(at) || (at === 0 && shown === null)) {
        show(at);
      }
    });
    received = message.done;
    if (received) {
      finishWhenDone();
    }
    return received;
  }, () => !received, (reason) => {
    queue.clear();
    observer.disconnect();
    view.before(renderSkippedNotice('Highlighting', reason));
    markRender('skipped');
  });
}

// A wrapped chunk whose highlighting is more than a frame's worth is put in place as blocks of whole rows, one
// frame at a time: the engine lays out a block's elements all at once, and a chunk of dense tokens (a thousand
// elements in 2 KB of text) made frames of 50 to 130 ms. The rows wrap as they did, for each block but the last
// holds whole rows. Where the blocks of the group end, in its text; or null for a group that is not a wrapped chunk
// or whose HTML fits in a frame.
function wrappedPartEnds(group, htmlLength, columns) {
  if (columns === 0 || !group.classList.contains('code-wrapped') || htmlLength <= HIGHLIGHT_HTML_PER_FRAME) {
    return null;
  }
  const text = group.textContent;
  const rowsPerPart = Math.max(1, Math.floor(Math.ceil(text.length / columns) * HIGHLIGHT_HTML_PER_FRAME / htmlLength));
  // Cut as the line was cut into chunks, at any length.
  return wrapChunkEnds(text, 0, text.length, columns, 0, rowsPerPart * columns);
}

// The group's content replaced by blocks that hold its plain text between `ends`, until their HTML comes.
function partBlocks(group, ends) {
  const text = group.textContent;
  const fragment = document.createDocumentFragment();
  const blocks = ends.map((end, index) => {
    const block = document.createElement('span');
    block.className = 'code-part';
    block.textContent = text.slice(index === 0 ? 0 : ends[index - 1], end);
    fragment.appendChild(block);
    return block;
  });
  group.replaceChildren(fragment);
  return blocks;
}

function cutHighlightedHtml(html, ends) {
  const splitter = highlightedHtmlSplitter(ends);
  splitter.add(html);
  return splitter.finish();
}

// What Prism.highlightElement does to a code element's classes and its pre, without the highlighting itself.
function prepareForHighlighting(element) {
  const language = Prism.util.getLanguage(element);
  Prism.util.setLanguage(element, language);
  const parent = element.parentElement;
  if (parent && parent.nodeName.toLowerCase() === 'pre') {
    Prism.util.setLanguage(parent, language);
    if (!parent.hasAttribute('tabindex')) {
      parent.setAttribute('tabindex', '0');
    }
  }
  return language;
}

// What in a Markdown piece may be wider than the view, however narrow its text wraps: such a piece is laid out in
// the open near the screen (styles.css). Pre blocks scroll their own lines.
const WIDE_CONTENT = 'table, img, canvas, nobr, marquee, [width], [size]';

// About how tall a piece of the Markdown view is before it is laid out (pieces far from the screen are not): its
// text in lines of the view's width, and a line's worth of margin for each block.
const MARKDOWN_CHARS_PER_LINE = 90;
const MARKDOWN_LINE_PX = 24.5;

function estimatedHeight(group) {
  let blocks = 0;
  for (const element of group.querySelectorAll('p, li, h1, h2, h3, h4, h5, h6, pre, tr, blockquote, hr')) {
    blocks += element.nodeName === 'PRE' ? element.textContent.split('\n').length : 1;
  }
  return Math.round((group.textContent.length / MARKDOWN_CHARS_PER_LINE + blocks) * MARKDOWN_LINE_PX);
}

// The margins of a Markdown view's blocks, by kind: a block's margins follow from its element and classes, and
// reading them brings the page's layout up to date (reading them for every piece took a megabyte three times as
// long). So each kind is read once, most of them from blocks that are laid out already: a sample of the common kinds
// and the first screenful's blocks; the others once a frame has laid out the pieces that hold them.
function makeBlockMargins() {
  const byKind = new Map();
  const kind = (block) => (block.className.includes('language-') ? `${block.tagName}.language`
    : `${block.tagName}.${block.className}`);
  const margins = {
    known(block) {
      return byKind.has(kind(block));
    },
    of(block) {
      const key = kind(block);
      if (!byKind.has(key)) {
        const style = getComputedStyle(block);
        byKind.set(key, { top: parseFloat(style.marginTop), bottom: parseFloat(style.marginBottom) });
      }
      return byKind.get(key);
    },
    learn(root) {
      for (const block of root.children) {
        margins.of(block);
      }
    },
  };
  return margins;
}

// Renders Markdown into body: the first screenful, then the whole text piece by piece in place of it. Every piece
// is sanitised on its own and inserted as nodes. The code in a piece is highlighted by the worker once the piece
// comes near the screen, all of the piece's code in one request: a long document holds thousands of code blocks that
// nobody may scroll to. The worker stays while code waits for it.
// When rendering is given up, onSkipped(reason) shows the plain text and marks the render skipped.
function renderMarkdownProgressively(body, text, onSkipped) {
  // The view's scrolling element, whose screen both observers below watch the pieces come near.
  const nearScreen = { root: body.closest('#preview-container'), rootMargin: NEAR_SCREEN_MARGIN };
  const queue = makeSliceQueue();
  const highlights = new Map();
  const waitingCode = new Map();
  let nextId = 0;
  let send = null;
  let provisional = null;
  let held = null;
  let pendingHighlights = 0;
  // Pieces whose code waits for the observer's first report: until it comes, nobody knows whether it is near.
  const unreported = new Set();
  // The rest of the text is asked for once the first screenful's code has been asked for: the worker takes its
  // messages in turn, and the rest of a long text keeps it busy for a while.
  let restWanted = false;
  const askForTheRest = () => {
    if (restWanted && unreported.size === 0) {
      restWanted = false;
      send({ type: 'continue' });
    }
  };
  let piecesReceived = false;
  let piecesDone = false;
  let done = false;

  const requestHighlights = (root) => {
    const blocks = waitingCode.get(root);
    if (blocks === undefined) {
      return;
    }
    waitingCode.delete(root);
    observer.unobserve(root);
    send({ type: 'highlight', blocks: blocks.map(({ element, language }) => {
      const id = nextId;
      nextId += 1;
      highlights.set(id, element);
      return { id, text: element.textContent, language };
    }) });
    pendingHighlights += blocks.length;
  };
  const observer = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      unreported.delete(entry.target);
      if (entry.isIntersecting) {
        requestHighlights(entry.target);
      }
    }
    askForTheRest();
    if (finish() && job !== null) {
      job.stop();
    }
  }, nearScreen);
  const highlightUnder = (root) => {
    const blocks = [];
    for (const element of root.querySelectorAll(CODE_SELECTOR)) {
      const language = prepareForHighlighting(element);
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
      waitingCode.set(root, blocks);
      unreported.add(root);
      observer.observe(root);
    }
  };
  const forget = (root) => {
    waitingCode.delete(root);
    unreported.delete(root);
    observer.unobserve(root);
  };
  // A piece that may hold something wider than the view is laid out in the open once it comes near the screen;
  // until then it is contained and not laid out, as the others are.
  const opener = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (entry.isIntersecting) {
        entry.target.classList.add('markdown-open');
        opener.unobserve(entry.target);
      }
    }
  }, nearScreen);
  // Each piece is laid out on its own, so the margins of the blocks on either side of it no longer collapse into
  // one: a piece that follows another overlaps it by the smaller of the two, leaving the larger, as one render would.
  // Called once the piece is in the document and its code blocks have their classes (highlightUnder). The margins of
  // most kinds are read before any piece comes, from the sample (layOutMarkdownSample) and the first screenful; a
  // piece with a block of another kind (raw HTML) waits for the next frame: read at once, they made the engine lay
  // out every piece just put in place within the same task (71 ms on a hostile file).
  const margins = makeBlockMargins();
  const unjoined = [];
  const joinMargins = (piece, now = false) => {
    const above = piece.previousElementSibling?.lastElementChild;
    const below = piece.firstElementChild;
    if (!above || !below || !piece.isConnected) {
      return;
    }
    if (!now && !(margins.known(above) && margins.known(below))) {
      if (unjoined.push(piece) === 1) {
        afterNextFrame(() => unjoined.splice(0).forEach((waiting) => joinMargins(waiting, true)));
      }
      return;
    }
    const overlap = Math.min(margins.of(above).bottom, margins.of(below).top);
    if (overlap > 0) {
      piece.style.marginTop = `${-overlap}px`;
    }
  };
  const group = (html) => {
    const element = document.createElement('div');
    element.className = 'markdown-group';
    element.appendChild(sanitizeMarkdown(html));
    if (element.querySelector(WIDE_CONTENT)) {
      opener.observe(element);
    }
    element.style.containIntrinsicHeight = `auto ${estimatedHeight(element)}px`;
    return element;
  };
  // Done once every piece is in place and the code near the screen is highlighted; the job ends once no code waits.
  const complete = () => piecesDone && pendingHighlights === 0 && unreported.size === 0;
  const finish = () => {
    if (complete() && !done) {
      done = true;
      markRender('done');
    }
    return complete() && waitingCode.size === 0;
  };

  const job = runWorkerJob(text.length, (post) => {
    send = post;
    post({ type: 'markdown', text });
  }, (message) => {
    if (message.type === 'markdown-first') {
      provisional = group(message.html);
      body.appendChild(provisional);
      highlightUnder(provisional);
      markRender('first');
      piecesDone = message.end >= text.length;
      piecesReceived = piecesDone;
      restWanted = !piecesDone;
      askForTheRest();
    } else if (message.type === 'markdown-pieces') {
      piecesReceived = message.done;
      message.html.forEach((html, index) => {
        const last = message.done && index === message.html.length - 1;
        queue.push(() => {
          const piece = group(html);
          if (provisional === null) {
            body.appendChild(piece);
            highlightUnder(piece);
            joinMargins(piece);
          } else {
            // The complete render replaces the first screenful in one step, once it covers at least as much.
            held = held || document.createDocumentFragment();
            held.appendChild(piece);
            if (held.textContent.length >= provisional.textContent.length || last) {
              const pieces = [...held.children];
              // Laid out with the first screen: its blocks' margins cost little to read before the pieces go in.
              margins.learn(provisional);
              forget(provisional);
              provisional.replaceWith(held);
              provisional = null;
              held = null;
              pieces.forEach(highlightUnder);
              pieces.forEach((each) => joinMargins(each));
            }
          }
          if (last) {
            piecesDone = true;
            if (finish()) {
              job.stop();
            }
          }
        });
      });
      if (message.html.length === 0 && message.done) {
        piecesDone = true;
      }
    } else if (message.type === 'highlighted') {
      for (const { id, html } of message.blocks) {
        highlights.get(id).innerHTML = html;
        highlights.delete(id);
      }
      pendingHighlights -= message.blocks.length;
    }
    return finish();
  }, () => (!piecesReceived && !restWanted) || pendingHighlights > 0, (reason) => {
    queue.clear();
    observer.disconnect();
    opener.disconnect();
    onSkipped(reason);
  });
  layOutMarkdownSample(body, margins);
  return job;
}
