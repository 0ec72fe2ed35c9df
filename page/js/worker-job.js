// The page's side of progressive rendering: hands text to the render worker, takes its HTML back in small bites
// between which the page stays free for keys and frames, and ends the worker when it outruns its time budget, when
// its output outgrows its budget, or when it fails. What is already on screen then stays, and a one-line notice
// says what was skipped.

/* global renderWorkers */
/* exported workerJob */

const workerJob = (() => {
  // The worker must answer within these times while it owes the page something: its first screenful, counted from
  // when it has both the text and its libraries, and then each next answer, in a time that grows with the text's
  // length. A library gone super-linear stays silent and is ended; one that is merely slow on a busy machine keeps
  // answering. Generous, for the machine may be busy with other work.
  const FIRST_SCREEN_BUDGET_MS = 3000;
  const SILENCE_BUDGET_MS = 3000;
  const SILENCE_BUDGET_MS_PER_KIB = 8;

  // Runs one job on the worker: start(post) sends the job; onMessage(message) takes each answer and returns true once
  // the job is complete; owing() tells whether the worker still owes an answer (the page may be busy with its own
  // share meanwhile); onStop(reason) is called once when the job is given up: 'slow', 'too-large', 'too-deep',
  // 'failed' or 'no-worker'.
  function runWorkerJob(textLength, start, onMessage, owing, onStop) {
    const taken = renderWorkers.take();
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

  return { run: runWorkerJob };
})();
