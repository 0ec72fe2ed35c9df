"""Fixtures of the page's end-to-end tests, on top of the program fixtures of tests/e2e/conftest.py.

open_preview -> open(path=None, cwd=None, program=None) -> PreviewPage
    Starts brevora-webdriver (or `program`) on `path` (no argument when None) in the folder `cwd` and returns once its
    document has loaded; the preview may still be on its way, so tests wait for what they look at.

make_image -> make(path, width, height)
    Writes a real image of that size in the format that the path's extension names (ImageMagick; SVG by hand).
"""

import os
import shutil
import subprocess
import time

import pytest
from selenium.common.exceptions import JavascriptException, WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import WebDriverWait

# The page's own scripts, as the source tree holds them.
PAGE_SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "page", "js")
# ImageMagick's own binary: a wrapper of the same name may stand earlier on PATH.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")


class PreviewPage:
    def __init__(self, run, xdotool):
        self.run = run
        self.driver = run.driver
        self.start_url = run.driver.current_url
        self._xdotool = xdotool
        self._helpers = []

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, timeout=20):
        """Waits until the script (an expression, or statements with their own return) gives a true value; a
        script that throws meanwhile, because what it reads is not there yet, counts as false."""
        body = script if "return " in script else f"return ({script});"
        # Polled often: some states (a first screen shown alone) last only as long as the machine is slow.
        WebDriverWait(self.driver, timeout, poll_frequency=0.1, ignored_exceptions=(JavascriptException,)).until(
            lambda driver: driver.execute_script(body))

    def wait_rendered(self, timeout=30):
        """Waits until the text view is complete (highlighted or rendered) or its rendering was given up, and
        returns which: 'done' or 'skipped'."""
        self.wait_for("['done', 'skipped'].includes(document.getElementById('preview-container').dataset.render)",
                      timeout)
        return self.js("return document.getElementById('preview-container').dataset.render")

    def load_render_libraries(self):
        """Runs the render worker's libraries (marked with its sticky rules, Prism's whole bundle) in the page itself,
        which has only Prism's core, for tests that compare a view with what the libraries make of its text. Prism
        then highlights nothing by itself."""
        self.js("Prism.manual = true;")
        vendor = os.path.join(os.environ["BREVORA_PAGE_VENDOR_DIR"], "js", "vendor")
        libraries = (os.path.join(vendor, "marked.min.js"), os.path.join(PAGE_SCRIPTS, "marked-sticky.js"),
                     os.path.join(vendor, "prism.min.js"))
        for path in libraries:
            with open(path, encoding="utf-8") as script:
                self.driver.execute_script(script.read())
        assert self.js("return typeof marked.parse === 'function' && typeof Prism.languages.python === 'object'")

    def first_screen_size(self):
        """The size of the first screen as the native side serves it to the page, or the error of loading it."""
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const first = new Image();
            first.src = 'brevora://first-screen/';
            first.decode().then(() => done([first.naturalWidth, first.naturalHeight]), (error) => done(String(error)));""")

    def container_html(self):
        return self.js("return document.getElementById('preview-container').innerHTML")

    def press(self, *chord):
        """Presses the last key while holding the ones before it (modifiers). A key that closes the window may end
        the session before the driver has answered; the test looks at the process for that."""
        *modifiers, key = chord
        actions = ActionChains(self.driver)
        for modifier in modifiers:
            actions.key_down(modifier)
        actions.send_keys(key)
        for modifier in reversed(modifiers):
            actions.key_up(modifier)
        try:
            actions.perform()
        except WebDriverException:
            deadline = time.monotonic() + 10
            while self.run.exit_status() is None:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    def press_each(self, keys):
        actions = ActionChains(self.driver)
        for key in keys:
            actions.send_keys(key)
        actions.perform()

    def wait_closed(self, timeout=15):
        """Whether the program ends, with status 0, within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.run.exit_status()
            if status is not None:
                assert status == 0, self.run.stderr()
                return True
            time.sleep(0.05)
        return False

    def take_focus_away(self):
        """Maps and activates another window, as opening another application would. The window manager may hand
        it the focus as soon as it maps, and the preview then closes while xdotool still looks for windows."""
        self._xdotool("windowactivate", "--sync", self.run.window_id)
        self._helpers.append(subprocess.Popen(["xev", "-geometry", "200x200+0+0"], stdout=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while self.run.exit_status() is None and time.monotonic() < deadline:
            try:
                other = self._xdotool("search", "--onlyvisible", "--name", "^Event Tester$").split()
                if other:
                    self._xdotool("windowactivate", other[0])
                    return
            except subprocess.CalledProcessError:
                pass  # a window went away during the search
            time.sleep(0.05)

    def end_helpers(self):
        for helper in self._helpers:
            helper.terminate()
            helper.wait(timeout=10)


@pytest.fixture
def open_preview(launch_brevora, xdotool):
    pages = []

    def open_(path=None, cwd=None, program=None, env=None):
        page = PreviewPage(launch_brevora(path, cwd=cwd, program=program, env=env), xdotool)
        pages.append(page)
        return page

    yield open_
    for page in pages:
        page.end_helpers()


@pytest.fixture
def make_image():
    def make(path, width, height):
        path = str(path)
        if path.endswith(".svg"):
            with open(path, "w", encoding="utf-8") as svg:
                svg.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">'
                          f'<rect width="{width}" height="{height}" fill="#81a2be"/></svg>\n')
            return
        if CONVERT is None:
            pytest.fail("ImageMagick's convert is needed (scripts/install-deps installs imagemagick)")
        subprocess.run([CONVERT, "-size", f"{width}x{height}", "gradient:#cc6666-#81a2be", path], check=True)
    return make
