// What the page starts before its other scripts load, so that both overlap with them: the render worker, whose
// libraries take longer to load than all of the page's own, and the question for the start-up preview.

/* exported renderWorkers, startupAnswer */

const renderWorkers = (() => {
  // The render worker that waits for a job: taken by the next job (worker-job.js), ended when the preview needs none.
  let waiting = null;
  let waitingReady = false;

  // Starts a worker and its libraries loading, so that they are ready by the time a job comes. A hidden page (the warm
  // instance's) has it render a sample once while nobody waits; a job sent meanwhile waits for that.
  function prepare() {
    if (waiting !== null || typeof Worker === 'undefined') {
      return;
    }
    let worker;
    try {
      worker = new Worker('js/worker.js');
    } catch (error) {
      console.error('[Brevora] no render worker:', error);
      return;
    }
    waiting = worker;
    waitingReady = false;
    worker.addEventListener('message', (event) => {
      if (event.data.type === 'ready' && waiting === worker) {
        waitingReady = true;
      }
    });
    if (document.visibilityState === 'hidden') {
      worker.postMessage({ type: 'warm-up' });
    }
  }

  // Ends the prepared worker when the preview needed none.
  function release() {
    if (waiting !== null) {
      waiting.terminate();
      waiting = null;
    }
  }

  // The prepared worker, or a new one, for a job of its own: { worker, ready }, or null without workers.
  function take() {
    prepare();
    const worker = waiting;
    waiting = null;
    return worker === null ? null : { worker, ready: waitingReady };
  }

  prepare();

  return { release, take };
})();

// The start-up preview, asked for at once: app.js waits for it once the page is ready for it. A hidden page's answer
// waits until the warm instance has a file for it.
const startupAnswer = window.brevoraBridge ? window.brevoraBridge.invoke('get_file_preview') : null;
// Handled where it is awaited; until then a refusal is not an unhandled one.
startupAnswer?.catch(() => {});
