#!/usr/bin/python3
"""Opens every hostile file of every corpus in the real program under Xvfb and records what became of it.

usage: run_corpus.py [--webdriver PROGRAM] [--brevora PROGRAM] [--programs DIR] [--only WORD,...]
                     [--settle-s S] [--work-dir DIR]

The corpora: bench/page/hostile_corpus.py (text that Markdown and highlighting libraries choke on),
bench/corpus/image_corpus.py (pictures whose headers promise too much, bombs, cut-off files) and every other
bench/corpus/*_corpus.py module, each of which writes its files with write_corpus(folder) -> [paths]. --only takes
the corpora by their word (text, image, and the word before _corpus of the others).

For each file, three runs of the program, each with BREVORA_NO_WARM=1:
  outcome   brevora-webdriver on the file: "view" or "card" once the page has settled (a card's last line, the
            reason, is kept), or "hung" when it has not within --settle-s seconds
  memory    during that run, every 5 ms: the peak resident memory (VmHWM) of the web process and of every helper
            program (brevora-*) below the program, in MB
  helper    which helpers ran, and how they ended: "exit 0" for a view, the card's reason for a card
  content   brevora under the start-up benchmark's paint_clock: ms from process start to the first frame that shows
            text or an image (a card counts), or "none"
  escape    brevora under openbox: ms from the Escape key to the process's exit, or "stuck"
Then the table, and the files that break a rule: not a view or a card, Escape slower than 100 ms, more than 400 MB in
any process, or hung. The exit status is 1 when any file does.
"""

import argparse
import glob
import importlib
import os
import sys
import threading
import time

from selenium.common.exceptions import WebDriverException

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.join(ROOT, "bench", "startup"))
sys.path.insert(0, os.path.join(ROOT, "bench", "page"))
sys.path.insert(0, HERE)
import run_startup_bench  # noqa: E402
import text_bench  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.processes import process_tree  # noqa: E402
from harness.session import new_session  # noqa: E402

ESCAPE_LIMIT_MS = 100
MEMORY_LIMIT_MB = 400

SETTLED = """
const container = document.getElementById('preview-container');
if (!container) return null;
const card = container.querySelector('.unsupported');
if (card) {
  const lines = card.querySelectorAll('.file-meta > div');
  const last = lines.length ? lines[lines.length - 1] : card.querySelector('.file-meta');
  return ['card', last ? last.textContent : ''];
}
const image = container.querySelector('img');
if (image && image.complete && image.naturalWidth > 0) return ['view', 'image'];
if (['done', 'skipped'].includes(container.dataset.render)) return ['view', container.dataset.render];
if (container.querySelector('.listing-row:not(.listing-pending)')) return ['view', 'listing'];
if (container.querySelector('.listing-header') && !container.querySelector('.listing-row')) {
  return ['view', 'empty listing'];
}
const media = container.querySelector('.media-mode video, #preview-container.media-mode video');
if (media && media.readyState >= 2) return ['view', 'playing'];
if (container.querySelector('.pdf-failure')) return ['view', 'pdf page failed'];
return null;
"""


def corpora(only):
    """(word, module path) of every corpus, the text and image ones first."""
    found = [("text", os.path.join(ROOT, "bench", "page", "hostile_corpus.py")),
             ("image", os.path.join(HERE, "image_corpus.py"))]
    for path in sorted(glob.glob(os.path.join(HERE, "*_corpus.py"))):
        word = os.path.basename(path)[: -len("_corpus.py")]
        if word not in ("image", "run"):
            found.append((word, path))
    return [(word, path) for word, path in found if not only or word in only]


def load(path):
    """The corpus module at path, whose folder is on the module path (bench/page, or this one)."""
    return importlib.import_module(os.path.basename(path)[: -len(".py")])


def program_name(pid):
    """The file name of the program pid runs (its command name is cut to 15 characters)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as command:
            return os.path.basename(command.read().split(b"\0")[0].decode(errors="replace"))
    except OSError:
        return ""


def peak_mb(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


class Sampler:
    """Samples the peak memory of the web process and of each helper below root every few milliseconds."""

    def __init__(self, root):
        self.root = root
        self.web_mb = 0.0
        self.helpers = {}  # pid -> (name, peak MB)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_exception):
        self._stop.set()
        self._thread.join()

    def _run(self):
        while not self._stop.is_set():
            for pid in process_tree(self.root):
                name = program_name(pid)
                peak = peak_mb(pid)
                if peak is None:
                    continue
                if name == "WebKitWebProcess":
                    self.web_mb = max(self.web_mb, peak)
                elif name.startswith("brevora-") and name not in ("brevora-webdriver", "brevora-view"):
                    _, before = self.helpers.get(pid, (name, 0.0))
                    self.helpers[pid] = (name, max(before, peak))
            time.sleep(0.005)

    def helpers_alive(self):
        return any(pid in self.helpers for pid in process_tree(self.root))


def open_in_page(driver_url, driver_pid, program, path, settle_s):
    """The outcome, its detail and the memory figures of one WebDriver run on path."""
    with Sampler(driver_pid) as sampler:
        driver = new_session(driver_url, program, [path])
        try:
            deadline = time.monotonic() + settle_s
            settled = None
            while time.monotonic() < deadline:
                try:
                    settled = driver.execute_script(SETTLED)
                except WebDriverException as failure:
                    # The page went away under the driver (its web process ended, or the window closed).
                    settled = ("ended", failure.msg or type(failure).__name__)
                    break
                # A view may still turn into a card while a helper works (a first screen, then its failure).
                if settled and (settled[0] == "card" or not sampler.helpers_alive()):
                    break
                time.sleep(0.05)
            if settled and settled[0] == "view":
                time.sleep(0.2)
                settled = driver.execute_script(SETTLED) or settled
        finally:
            try:
                driver.quit()
            except WebDriverException:
                pass  # a session whose page went away may not answer its end either
    outcome, detail = settled if settled else ("hung", "")
    helpers = sorted({name for name, _ in sampler.helpers.values()})
    helper_mb = max((peak for _, peak in sampler.helpers.values()), default=None)
    return {"outcome": outcome, "detail": detail, "web_mb": sampler.web_mb or None, "helpers": helpers,
            "helper_mb": helper_mb}


def first_content(clock, program, path, env):
    run = run_startup_bench.measure(clock, [program, path], env)
    return None if run is None else run["first_content_ms"]


def show(value, unit=""):
    return "-" if value is None else f"{value:.0f}{unit}"


def run(args, desktop):
    os.environ["DISPLAY"] = desktop.start_display()
    desktop.isolate()
    env = desktop.env
    env.update(NO_AT_BRIDGE="1", GTK_A11Y="none", BREVORA_NO_WARM="1")
    desktop.start_session_bus()
    clock = run_startup_bench.find_programs(args.programs)["paint_clock"]
    only = {word.strip() for word in args.only.split(",") if word.strip()}
    files = []
    for word, module_path in corpora(only):
        folder = os.path.join(desktop.work_dir, word)
        os.makedirs(folder, exist_ok=True)
        files += [(word, path) for path in load(module_path).write_corpus(folder)]
    contents = {path: first_content(clock, os.path.abspath(args.brevora), path, env) for _, path in files}
    desktop.start_window_manager()
    driver_url = desktop.start_webdriver()

    rows = []
    for word, path in files:
        print(f"{word}/{os.path.basename(path)}", file=sys.stderr, flush=True)
        row = open_in_page(driver_url, desktop.webdriver_pid, os.path.abspath(args.webdriver), path, args.settle_s)
        row["escape"] = text_bench.measure_escape(os.path.abspath(args.brevora), path, env)
        row.update(corpus=word, name=os.path.basename(path), content=contents[path])
        rows.append(row)

    print(f"{len(rows)} files; content in ms from process start, escape in ms from key to exit, memory peaks in MB")
    print(f"{'corpus':<9}{'file':<34}{'outcome':<8}{'content':>8}{'escape':>8}{'web MB':>8}{'helper MB':>10}  helper")
    broken = []
    for row in rows:
        escape = row["escape"]["ms"] if row["escape"] else None
        if row["helpers"]:
            ending = "exit 0" if row["outcome"] == "view" else (row["detail"] or "failed")
            helper = f"{','.join(row['helpers'])}: {ending}"
        else:
            helper = "none" + (f" ({row['detail']})" if row["outcome"] == "card" and row["detail"] else "")
        print(f"{row['corpus']:<9}{row['name']:<34}{row['outcome']:<8}{show(row['content']):>8}"
              f"{show(escape) if row['escape'] else 'stuck':>8}{show(row['web_mb']):>8}{show(row['helper_mb']):>10}"
              f"  {helper}")
        problems = []
        if row["outcome"] not in ("view", "card"):
            problems.append(row["outcome"])
        if escape is None or escape > ESCAPE_LIMIT_MS:
            problems.append(f"escape {show(escape)} ms")
        for figure in ("web_mb", "helper_mb"):
            if (row[figure] or 0) > MEMORY_LIMIT_MB:
                problems.append(f"{figure} {row[figure]:.0f}")
        if problems:
            broken.append(f"{row['corpus']}/{row['name']}: {', '.join(problems)}")
    if broken:
        print(f"{len(broken)} files break a rule (a view or a card, Escape within {ESCAPE_LIMIT_MS} ms, at most "
              f"{MEMORY_LIMIT_MB} MB):")
        print("\n".join(broken))
        return 1
    print(f"every file a view or a card, Escape within {ESCAPE_LIMIT_MS} ms, nothing above {MEMORY_LIMIT_MB} MB")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="run_corpus", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--webdriver", default=os.path.join(ROOT, "build", "src", "brevora-webdriver"))
    parser.add_argument("--brevora", default=os.path.join(ROOT, "build", "src", "brevora"))
    parser.add_argument("--programs", default=os.path.join(ROOT, "build", "bench", "startup"),
                        help="the folder that holds the start-up benchmark's paint_clock")
    parser.add_argument("--only", default="", help="only these corpora, by their word")
    parser.add_argument("--settle-s", type=float, default=20, help="seconds a file's page may take to settle")
    parser.add_argument("--work-dir")
    args = parser.parse_args(argv)
    with Desktop("run_corpus", args.work_dir) as desktop:
        return run(args, desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
