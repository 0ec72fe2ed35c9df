#!/usr/bin/python3
"""Time spent in the preview page, measured in the real program (brevora-webdriver) through WebDriver.

usage: page_bench.py --webdriver PROGRAM [--runs N] [--work-dir DIR]

Starts its own Xvfb and WebKitWebDriver, writes its input files, and measures with performance.now() in the page
(text, code and Markdown views: text_bench.py):

  arrow    in a folder of two 4000x3000 JPEGs: from a real arrow key press (the keydown event's time stamp) to the
           next image decoded and its frame drawn; alternating right and left, N presses in one launch. The floor is
           decoding and drawing the same data URL again without the bridge.

Prints the median of each quantity over N runs (default 9, after one discarded warm-up) and the ratio to its floor.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness.desktop import Desktop  # noqa: E402
from harness.session import new_session  # noqa: E402

CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")

ARM_ARROW = """
window.__arrow = null;
const container = document.getElementById('preview-container');
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
let pressed = null;
window.addEventListener('keydown', (event) => { pressed = event.timeStamp; }, { capture: true, once: true });
const observer = new MutationObserver(async () => {
  const image = document.getElementById('image-viewer');
  if (!image || pressed === null) return;
  observer.disconnect();
  await image.decode();
  await frame();
  window.__arrow = performance.now() - pressed;
});
observer.observe(container, { childList: true });
"""

WAIT_FOR_ARROW = """
const measured = arguments[arguments.length - 1];
const wait = () => (window.__arrow === null ? setTimeout(wait, 50) : measured(window.__arrow));
wait();
"""

ARROW_FLOOR = """
const done = arguments[arguments.length - 1];
const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
(async () => {
  const shown = document.getElementById('image-viewer');
  const start = performance.now();
  const image = new Image();
  image.src = shown.src;
  await image.decode();
  shown.replaceWith(image);
  await frame();
  const elapsed = performance.now() - start;
  image.replaceWith(shown);
  done(elapsed);
})();
"""


def write_inputs(work_dir):
    gallery = os.path.join(work_dir, "gallery")
    os.mkdir(gallery)
    for name, seed in (("a.jpg", "1"), ("b.jpg", "2")):
        subprocess.run([CONVERT, "-seed", seed, "-size", "4000x3000", "plasma:fractal", "-quality", "90",
                        os.path.join(gallery, name)], check=True)
    return os.path.join(gallery, "a.jpg")


def measure_arrows(driver_url, program, path, presses):
    driver = new_session(driver_url, program, [path])
    driver.set_script_timeout(300)
    arrows, floors = [], []
    try:
        WebDriverWait(driver, 60).until(lambda d: d.execute_script(
            "return (document.getElementById('nav-info') || {}).textContent === '1/2  ← →';"))
        for press in range(presses):
            driver.execute_script(ARM_ARROW)
            ActionChains(driver).send_keys(Keys.ARROW_RIGHT if press % 2 == 0 else Keys.ARROW_LEFT).perform()
            # Waited for in the page: a poll's scripts would run on the page's thread while it decodes and draws.
            arrows.append(driver.execute_async_script(WAIT_FOR_ARROW))
            floors.append(driver.execute_async_script(ARROW_FLOOR))
    finally:
        driver.quit()
    return arrows, floors


def report(name, values, floors):
    value, floor = statistics.median(values), statistics.median(floors)
    print(f"{name:<28} median {value:9.1f} ms   floor {floor:9.1f} ms   ratio {value / floor:6.2f}"
          f"   (n={len(values)}, min {min(values):.1f}, max {max(values):.1f})")


def main(argv):
    parser = argparse.ArgumentParser(prog="page_bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--webdriver", required=True, help="brevora-webdriver")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--work-dir", help="keep the input files and logs here instead of a temporary folder")
    args = parser.parse_args(argv)
    if CONVERT is None:
        raise SystemExit("page_bench: ImageMagick's convert is needed")

    with Desktop("page_bench", args.work_dir) as desktop:
        os.environ["DISPLAY"] = desktop.start_display()
        driver_url = desktop.start_webdriver()
        gallery = write_inputs(desktop.work_dir)
        program = os.path.abspath(args.webdriver)
        measure_arrows(driver_url, program, gallery, 2)  # warm-up, discarded
        arrows, floors = measure_arrows(driver_url, program, gallery, args.runs)
        report("arrow to 4000x3000 JPEG", arrows, floors)


if __name__ == "__main__":
    main(sys.argv[1:])
