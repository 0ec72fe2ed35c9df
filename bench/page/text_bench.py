#!/usr/bin/python3
"""Text, code and Markdown views at size, and hostile inputs, measured in the real program under Xvfb.

usage: text_bench.py --webdriver PROGRAM --brevora PROGRAM [--runs N] [--hostile] [--corpus WORD,...] [--tables]
                     [--only NAME,...] [--work-dir DIR] [--candidate-webdriver PROGRAM [--candidate PROGRAM]]
                     [--no-escape]

Writes its input files (the start-up benchmark's 10 KB Markdown, 200 KB C++ and 1 MiB C++, JavaScript and
Markdown files; with --hostile also bench/page/hostile_corpus.py's files; with --corpus table,document also the files
of bench/corpus/<word>_corpus.py; with --tables a 1 MiB CSV beside the same bytes as a .txt file, and a 50 MB CSV),
starts its own Xvfb and WebKitWebDriver,
and measures each file in rounds (one file after the other in each round, N rounds, default 7):

  paint     ms from navigation start to the page's first contentful paint: the first text on screen, which for a code
            view is its plain text, before the highlighting
  first     ms from navigation start to the first highlighted or rendered screenful (the page's
            brevora-render-first mark), or to the fallback when rendering was given up before that
  complete  ms from navigation start to the end: brevora-render-done, or brevora-render-skipped (then marked *)
  after first  complete minus first, per run
  gap       the longest gap of a timer-gap monitor in the page (a zero-delay timer that re-arms itself) from the moment
            the driver could install it, right after the document loaded, until the end: the longest main-thread
            task plus the timer's own delay of about 4 ms
  gap after first  the same, counting only the gaps that began after the first screenful was painted (from the
            frame after the one that showed it)
  memory    the web process's peak resident memory (VmHWM) in MB at the end
  escape    brevora itself (not the WebDriver build), with BREVORA_NO_WARM=1: 300 ms after its window is mapped,
            the window manager (openbox, started on the same Xvfb) activates it and an Escape key is pressed;
            ms from the key to the process's exit. A key that the window did not see (no exit within a second) is
            pressed again, and counted as lost; the time is from the key that closed it

The first file, a one-line text file, is the control: its gap is what the machine's own load makes of the timer.

Prints the median of each figure per file, and how many runs gave up rendering. With --candidate-webdriver a second
build is measured in the same rounds, right after the first on each file, and gets a table of its own.
"""

import argparse
import importlib
import os
import statistics
import subprocess
import sys
import time

from selenium.common.exceptions import TimeoutException

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.join(ROOT, "bench", "startup"))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "bench", "corpus"))
import hostile_corpus  # noqa: E402
import run_startup_bench  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.processes import process_tree  # noqa: E402
from harness.session import new_session  # noqa: E402

MONITOR = """
window.__gap = 0;
window.__gapAfterFirst = 0;
let last = performance.now();
let firstAt = null;
const tick = () => {
  const now = performance.now();
  window.__gap = Math.max(window.__gap, now - last);
  if (firstAt === null && performance.getEntriesByName('brevora-render-first').length > 0) {
    firstAt = Infinity;
    // The frame after the one that lays out and paints the first screenful.
    requestAnimationFrame(() => requestAnimationFrame(() => { firstAt = performance.now(); }));
  }
  if (last >= firstAt) {
    window.__gapAfterFirst = Math.max(window.__gapAfterFirst, now - last);
  }
  last = now;
  if (!window.__gapStop) setTimeout(tick, 0);
};
setTimeout(tick, 0);
"""

WAIT_FOR_END = """
const finished = arguments[arguments.length - 1];
const container = document.getElementById('preview-container');
// A card (a file that cannot be shown, and says why) is an end as well.
const ended = () => ['done', 'skipped'].includes(container.dataset.render) || container.querySelector('.unsupported');
if (ended()) {
  finished();
} else {
  const observer = new MutationObserver(() => {
    if (ended()) {
      observer.disconnect();
      finished();
    }
  });
  observer.observe(container, { attributes: true, attributeFilter: ['data-render'] });
}
"""

RESULT = """
window.__gapStop = true;
const mark = (name) => { const m = performance.getEntriesByName(name)[0]; return m ? m.startTime : null; };
return { paint: mark('first-contentful-paint'), first: mark('brevora-render-first'),
         done: mark('brevora-render-done'),
         skipped: mark('brevora-render-skipped'), gap: window.__gap, gapAfterFirst: window.__gapAfterFirst,
         state: document.getElementById('preview-container').dataset.render || null };
"""


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def web_process_peak_mb(root_pid):
    """VmHWM of the WebKitWebProcess below root_pid, in MB."""
    for pid in process_tree(root_pid):
        if process_name(pid).startswith("WebKitWebProces"):
            with open(f"/proc/{pid}/status", encoding="utf-8") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1]) / 1024
    return None


def measure_page(driver_url, driver_pid, program, path, timeout):
    driver = new_session(driver_url, program, [path])
    try:
        driver.execute_script(MONITOR)
        try:
            # One script that waits in the page, not a poll: each of a poll's scripts ran on the page's thread and
            # went through the program's, and showed up in the gaps it measures.
            driver.set_script_timeout(timeout)
            driver.execute_async_script(WAIT_FOR_END)
        except TimeoutException:
            # Counted as a run that never finished: no figures but its memory.
            return {"paint": None, "first": None, "done": None, "skipped": None, "gap": 0, "gapAfterFirst": 0,
                    "state": "timeout", "memory": web_process_peak_mb(driver_pid)}
        result = driver.execute_script(RESULT)
        result["memory"] = web_process_peak_mb(driver_pid)
        return result
    finally:
        driver.quit()


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, check=False).stdout.strip()


def measure_escape(program, path, env):
    """ms from the Escape key that closed the window to the process's exit, and how many keys were sent before it
    (a key that the window never saw is sent again after a second), or None when the window never closed."""
    process = subprocess.Popen([program, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # xdotool's search dies on a window that goes away while it looks (GTK makes and drops some at start-up).
        window = []
        deadline = time.monotonic() + 20
        while not window and process.poll() is None and time.monotonic() < deadline:
            window = xdotool(env, "search", "--sync", "--onlyvisible", "--pid", str(process.pid)).split()
        if not window:
            return None
        time.sleep(0.3)
        # Through the window manager, as a user's click would: a key reaches only the window that has the focus.
        xdotool(env, "windowactivate", "--sync", window[0])
        deadline = time.monotonic() + 5
        while xdotool(env, "getwindowfocus") != window[0] and time.monotonic() < deadline:
            time.sleep(0.02)
        for keys in range(1, 11):
            start = time.monotonic()
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], env=env, capture_output=True, check=False)
            try:
                process.wait(timeout=1)
                return {"ms": (time.monotonic() - start) * 1000, "keys": keys}
            except subprocess.TimeoutExpired:
                continue
        return None
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def table_inputs(work_dir):
    """A 1 MiB CSV and the same bytes as text, for the table view against the text view, and a 50 MB CSV."""
    rows = []
    size = 0
    n = 0
    while size < 1048576:
        row = f'{n},"Customer {n}, Ltd",{(n * 7919) % 1000},{(n * 104729) % 100000 / 100:.2f},2024-{n % 12 + 1:02d}-01\n'
        rows.append(row)
        size += len(row)
        n += 1
    text = ("id,name,units,total,date\n" + "".join(rows))[:1048576]
    text = text[:text.rfind("\n") + 1]
    files = {}
    for name, content in (("table1m.csv", text), ("table1m.txt", text)):
        files[name] = os.path.join(work_dir, name)
        with open(files[name], "w", encoding="utf-8") as output:
            output.write(content)
    files["table50m.csv"] = os.path.join(work_dir, "table50m.csv")
    with open(files["table50m.csv"], "w", encoding="utf-8") as output:
        for _ in range(50):
            output.write(text)
    return files


def write_inputs(work_dir, hostile, only, corpora=(), tables=False):
    files = {"control.txt": os.path.join(work_dir, "control.txt")}
    with open(files["control.txt"], "w", encoding="utf-8") as control:
        control.write("A one-line text file.\n")
    for kind in ("md", "cpp", "cpp1m", "js1m", "md1m"):
        name, write = run_startup_bench.FILES[kind]
        files[name] = os.path.join(work_dir, name)
        write(files[name])
    if tables:
        files.update(table_inputs(work_dir))
    for word in corpora:
        corpus = importlib.import_module(f"{word}_corpus")
        for path in corpus.write_corpus(os.path.join(work_dir, word)):
            files[os.path.basename(path)] = path
    if hostile:
        corpus = os.path.join(work_dir, "hostile")
        hostile_corpus.main([corpus])
        for name in hostile_corpus.CORPUS:
            files[name] = os.path.join(corpus, name)
    if only:
        files = {name: path for name, path in files.items() if name in only or name == "control.txt"}
    return files


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def show(value, width=9):
    return f"{'-':>{width}}" if value is None else f"{value:>{width}.0f}"


def measure_all(args, desktop):
    os.environ["DISPLAY"] = desktop.start_display()
    env = desktop.env
    env.update(NO_AT_BRIDGE="1", GTK_A11Y="none")
    # Cold starts are measured here, and a preview closed with Escape must not leave a warm instance behind.
    env["BREVORA_NO_WARM"] = "1"
    desktop.start_window_manager()
    driver_url = desktop.start_webdriver()
    only = {name.strip() for name in args.only.split(",") if name.strip()}
    corpora = [word.strip() for word in args.corpus.split(",") if word.strip()]
    files = write_inputs(desktop.work_dir, args.hostile, only, corpora, args.tables)
    programs = [("brevora", os.path.abspath(args.webdriver), os.path.abspath(args.brevora))]
    if args.candidate_webdriver:
        programs.append(("candidate", os.path.abspath(args.candidate_webdriver),
                         os.path.abspath(args.candidate) if args.candidate else None))
    results = {(label, name): [] for label, _, _ in programs for name in files}
    escapes = {(label, name): [] for label, _, _ in programs for name in files}
    for _ in range(args.runs):
        for name, path in files.items():
            for label, webdriver_program, program in programs:
                results[label, name].append(measure_page(driver_url, desktop.webdriver_pid, webdriver_program, path,
                                                         args.timeout))
                if program and not args.no_escape:
                    escapes[label, name].append(measure_escape(program, path, dict(env, BREVORA_NO_WARM="1")))

    print(f"{args.runs} rounds; medians; times in ms since navigation start, escape in ms from key to exit")
    for label, _, _ in programs:
        print(f"{label}:")
        print(f"{'file':<26}{'paint':>9}{'first':>9}{'complete':>10}{'after first':>13}{'gap':>8}"
              f"{'gap after first':>17}{'memory MB':>11}{'escape':>9}  given up")
        for name in files:
            runs = results[label, name]
            esc = escapes[label, name]
            first = median([run["first"] if run["first"] is not None else run["skipped"] for run in runs])
            complete = median([run["done"] if run["done"] is not None else run["skipped"] for run in runs])
            ends = [(run["done"] if run["done"] is not None else run["skipped"],
                     run["first"] if run["first"] is not None else run["skipped"]) for run in runs]
            after = median([end - first for end, first in ends if end is not None and first is not None])
            skipped = sum(1 for run in runs if run["state"] == "skipped")
            print(f"{name:<26}{show(median([run['paint'] for run in runs]))}{show(first)}{show(complete, 10)}"
                  f"{show(after, 13)}"
                  f"{show(median([r['gap'] for r in runs]), 8)}"
                  f"{show(median([r['gapAfterFirst'] for r in runs]), 17)}"
                  f"{show(median([r['memory'] for r in runs]), 11)}"
                  f"{show(median([e['ms'] for e in esc if e]))}"
                  f"  {skipped}/{len(runs)}{' *' if skipped else ''}")
            print(f"{'':<26}  longest gap of all runs {max(r['gap'] for r in runs):.0f} ms "
                  f"({max(r['gapAfterFirst'] for r in runs):.0f} after the first screenful was painted), "
                  f"peak memory of all runs {max(r['memory'] or 0 for r in runs):.0f} MB, "
                  f"slowest escape {max((e['ms'] for e in esc if e), default=0):.0f} ms, "
                  f"Escape keys lost {sum(e['keys'] - 1 for e in esc if e)}, "
                  f"windows never closed {sum(1 for e in esc if not e)}, "
                  f"unfinished within --timeout {sum(1 for r in runs if r['state'] == 'timeout')}")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="text_bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--webdriver", required=True, help="brevora-webdriver")
    parser.add_argument("--brevora", required=True, help="brevora")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--hostile", action="store_true", help="also the hostile corpus")
    parser.add_argument("--corpus", default="", help="also these corpora of bench/corpus (table, document)")
    parser.add_argument("--tables", action="store_true", help="also a 1 MiB CSV, its text twin and a 50 MB CSV")
    parser.add_argument("--only", default="", help="only these file names")
    parser.add_argument("--timeout", type=float, default=120, help="seconds a view may take to finish")
    parser.add_argument("--work-dir")
    parser.add_argument("--candidate-webdriver", help="a second build's brevora-webdriver, measured in the same rounds")
    parser.add_argument("--candidate", help="that build's brevora, for its Escape step")
    parser.add_argument("--no-escape", action="store_true", help="leave out the Escape step")
    args = parser.parse_args(argv)

    with Desktop("text_bench", args.work_dir) as desktop:
        return measure_all(args, desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
