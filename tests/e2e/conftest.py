"""End-to-end fixtures: the real program in a real window under Xvfb, driven through WebKitWebDriver.

Run the tests through run_e2e.py (`ctest -L e2e` does): it starts Xvfb, openbox and WebKitWebDriver and sets
DISPLAY, BREVORA_WEBDRIVER_URL and the program paths below. Run without them, pytest stops with a usage error
before any test: a run that tests nothing never passes.

Fixtures (the page's tests in page/ use them as well):

programs -> Programs with three paths:
    .webdriver            brevora-webdriver: the program with the stored page, accepting WebDriver automation
    .webdriver_test_page  the same program serving tests/e2e/test_page instead of the stored page
    .brevora              the program itself, as installed (no automation)
    .inspect              brevora-inspect: sends one command through the dispatcher and prints the answer

launch_brevora -> launch(path=None, *extra_args, cwd=None, program=None, env=None) -> BrevoraRun
    Starts `program` (default: programs.webdriver) under WebKitWebDriver with the command line [path, *extra_args]
    (no argument at all when path is None), in the folder cwd (default: a fresh empty folder), with the variables of
    env added to its environment, and returns once its page has finished loading. Every run a test starts is ended
    when the test ends: its session is closed, and the process is killed if it has not ended by itself.

BrevoraRun:
    .driver                       the selenium WebDriver session; its one window is the program's window
    .pid                          the program's process id
    .window_id                    the program's X window id, as text, for xdotool and xprop
    .invoke(command, args=None)   calls brevoraBridge.invoke(command[, args]) in the page and waits for it:
                                  ("ok", value) or ("error", reason), reason as the page received it
    .call_window(operation, *arguments)
                                  calls brevoraBridge.currentWindow()[operation](*arguments) likewise
    .wait_for_exit(timeout=15)    waits until the process has ended; its exit status (negative: killed by that
                                  signal); fails the test on timeout
    .stderr()                     what the program has written to standard error so far

xdotool -> xdotool(*arguments) runs xdotool on the test display and returns its output, stripped.

This file puts the tests folder on sys.path, so the test modules import the shared harness (tests/harness) as well.
"""

import json
import os
import signal
import subprocess
import sys
import time
from dataclasses import dataclass

import pytest
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from harness.session import new_session  # noqa: E402

REQUIRED_VARIABLES = ("BREVORA_WEBDRIVER_URL", "BREVORA_WEBDRIVER", "BREVORA_WEBDRIVER_TEST_PAGE", "BREVORA",
                      "BREVORA_INSPECT", "DISPLAY")
LAUNCH_SHIM = os.path.join(HERE, "launch_shim.py")
PAGE_LOAD_TIMEOUT = 20

_INVOKE = """
const [command, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const call = args === null ? window.brevoraBridge.invoke(command) : window.brevoraBridge.invoke(command, args);
call.then((value) => done(['ok', value]), (reason) => done(['error', reason]));
"""

_CALL_WINDOW = """
const [operation, operands, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
window.brevoraBridge.currentWindow()[operation](...operands)
  .then((value) => done(['ok', value === undefined ? null : value]), (reason) => done(['error', reason]));
"""


@dataclass(frozen=True)
class Programs:
    webdriver: str
    webdriver_test_page: str
    brevora: str
    inspect: str


def _run_x11(tool, *arguments):
    done = subprocess.run([tool, *arguments], capture_output=True, text=True, timeout=20, check=True)
    return done.stdout.strip()


class BrevoraRun:
    def __init__(self, driver, run_dir):
        self.driver = driver
        self._run_dir = run_dir
        self.pid = int(_wait_for_file(os.path.join(run_dir, "pid"), 10))
        self._window_id = None

    @property
    def window_id(self):
        if self._window_id is None:
            found = _run_x11("xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.pid))
            self._window_id = found.split()[0]
        return self._window_id

    def invoke(self, command, args=None):
        return tuple(self.driver.execute_async_script(_INVOKE, command, args))

    def call_window(self, operation, *arguments):
        return tuple(self.driver.execute_async_script(_CALL_WINDOW, operation, list(arguments)))

    def exit_status(self):
        """The exit status, or None while the program runs."""
        try:
            with open(os.path.join(self._run_dir, "status"), encoding="utf-8") as status:
                return int(status.read())
        except FileNotFoundError:
            return None

    def wait_for_exit(self, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.exit_status()
            if status is not None:
                return status
            time.sleep(0.05)
        pytest.fail(f"the program (pid {self.pid}) was still running after {timeout} s")

    def stderr(self):
        with open(os.path.join(self._run_dir, "stderr"), encoding="utf-8", errors="replace") as stderr:
            return stderr.read()

    def end(self):
        """Closes the session and makes sure the process is gone."""
        try:
            self.driver.quit()
        except Exception:  # the program may have ended already; the driver forgets the session either way
            pass
        deadline = time.monotonic() + 10
        while self.exit_status() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if self.exit_status() is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def _wait_for_file(path, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8") as found:
                return found.read()
        except FileNotFoundError:
            time.sleep(0.02)
    pytest.fail(f"{path} did not appear within {timeout} s")


def pytest_configure(config):
    missing = [name for name in REQUIRED_VARIABLES if not os.environ.get(name)]
    if missing:
        raise pytest.UsageError(
            f"the end-to-end tests run through tests/e2e/run_e2e.py (ctest -L e2e); {', '.join(missing)} not set")


@pytest.fixture(scope="session")
def programs():
    return Programs(
        webdriver=os.environ["BREVORA_WEBDRIVER"],
        webdriver_test_page=os.environ["BREVORA_WEBDRIVER_TEST_PAGE"],
        brevora=os.environ["BREVORA"],
        inspect=os.environ["BREVORA_INSPECT"],
    )


@pytest.fixture
def launch_brevora(programs, tmp_path_factory):
    runs = []

    def launch(path=None, *extra_args, cwd=None, program=None, env=None):
        run_dir = str(tmp_path_factory.mktemp("run"))
        if cwd is None:
            cwd = str(tmp_path_factory.mktemp("cwd"))
        with open(os.path.join(run_dir, "launch.json"), "w", encoding="utf-8") as settings:
            json.dump({"cwd": str(cwd), "env": dict(env or {})}, settings)
        command_line = [] if path is None else [str(path), *map(str, extra_args)]

        driver = new_session(os.environ["BREVORA_WEBDRIVER_URL"], LAUNCH_SHIM,
                             [run_dir, program or programs.webdriver, *command_line])
        run = BrevoraRun(driver, run_dir)
        runs.append(run)
        WebDriverWait(driver, PAGE_LOAD_TIMEOUT).until(
            lambda d: d.execute_script("return document.readyState") == "complete"
        )
        return run

    yield launch
    for run in runs:
        run.end()


@pytest.fixture
def xdotool(programs):
    return lambda *arguments: _run_x11("xdotool", *arguments)
