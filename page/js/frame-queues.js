// Pacing of the page's own work between frames, so that the page stays free for keys and frames: a queue of small
// tasks run in slices, a queue of tasks that each put something in place, a frame's worth at a time, and a task
// run once after the next frame.

/* exported frameQueues */

const frameQueues = (() => {
  // Work of the page itself per slice, before it lets the engine lay out, paint and handle input.
  const SLICE_MS = 12;

  // When no frame comes in this time, the page is not being drawn: its frame queue runs on a timer.
  const FRAME_QUEUE_FALLBACK_MS = 100;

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

  return { makeSliceQueue, makeFrameQueue, afterNextFrame };
})();
