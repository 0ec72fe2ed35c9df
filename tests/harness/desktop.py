"""An X display of its own for a test run or a benchmark, and the services it asks for on it."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import urllib.request

from harness.processes import wait_for

START_TIMEOUT = 30


class Desktop:
    """Starts Xvfb and, as asked, openbox, a session bus and WebKitWebDriver, each with `env` as it is at that moment,
    and stops them by their process ids, in reverse order, when the `with` block ends however it ends (SIGTERM,
    SIGINT and SIGHUP included: ctest ends a test that runs too long with one of them).

    env: the environment for everything started on this display: the caller's, without WAYLAND_DISPLAY, with DISPLAY
    once the display runs.
    work_dir: the folder of the run's files and logs (xvfb.log, webdriver.log): the one given, made if need be and
    kept, or else a temporary one, removed at the end.
    name: what every failure message starts with."""

    def __init__(self, name, work_dir=None):
        self.name = name
        self.work_dir = work_dir
        self._temporary = work_dir is None
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.display = None
        self.webdriver_url = None
        self.webdriver_pid = None
        self._processes = []

    def __enter__(self):
        for stop_signal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(stop_signal, lambda number, _frame: sys.exit(128 + number))
        if self._temporary:
            self.work_dir = tempfile.mkdtemp(prefix=f"brevora-{self.name}-")
        else:
            os.makedirs(self.work_dir, exist_ok=True)
        return self

    def __exit__(self, *_exception):
        self.stop()
        if self._temporary:
            shutil.rmtree(self.work_dir, ignore_errors=True)

    def stop(self):
        for process in reversed(self._processes):
            _end(process)
        self._processes.clear()

    def stop_process(self, process):
        """Stops one process that a start_ method returned, before the others."""
        _end(process)
        self._processes.remove(process)

    def _start(self, command, **kwargs):
        process = subprocess.Popen(command, **kwargs)
        self._processes.append(process)
        return process

    def _wait_until(self, condition, what):
        if not wait_for(condition, START_TIMEOUT):
            raise SystemExit(f"{self.name}: {what} did not come up within {START_TIMEOUT} s")

    def start_display(self):
        """Starts Xvfb on a free display of its choosing (-displayfd), 1280x1024 at 24 bits, without TCP and without
        a reset when its last client leaves (else the next program can find it closing); sets DISPLAY in env and
        returns it."""
        read_end, write_end = os.pipe()
        with open(os.path.join(self.work_dir, "xvfb.log"), "wb") as log:
            self._start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                         "-noreset"], pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as reader:
            number = reader.readline().decode().strip()
        if not number:
            raise SystemExit(f"{self.name}: Xvfb ended before it named its display; see xvfb.log")
        self.display = ":" + number
        self.env["DISPLAY"] = self.display
        return self.display

    def isolate(self, runtime=False):
        """Points the XDG cache, config and data folders (and with runtime, a runtime folder of mode 0700, so that no
        warm instance of another session is reached) into the work folder: nothing of a run lands in the user's."""
        for variable, folder in (("XDG_CACHE_HOME", "cache"), ("XDG_CONFIG_HOME", "config"),
                                 ("XDG_DATA_HOME", "data")):
            self.env[variable] = os.path.join(self.work_dir, folder)
        if runtime:
            self.env["XDG_RUNTIME_DIR"] = os.path.join(self.work_dir, "runtime")
            os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)

    def start_window_manager(self):
        """Starts openbox and returns its process once it manages the display."""
        if shutil.which("openbox") is None:
            raise SystemExit(f"{self.name}: openbox is needed (scripts/install-deps installs it)")
        manager = self._start(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        self._wait_until(self._window_manager_running, "openbox")
        return manager

    def _window_manager_running(self):
        probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                               text=True, check=False)
        return "window id" in probe.stdout

    def start_session_bus(self):
        """Starts a private session bus, as every desktop has one (without it GLib and WebKit try to launch one on
        each start), and sets DBUS_SESSION_BUS_ADDRESS in env. Returns its address, or None without dbus-daemon:
        then env names no bus at all."""
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if shutil.which("dbus-daemon") is None:
            return None
        read_end, write_end = os.pipe()
        self._start(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"], pass_fds=(write_end,),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as reader:
            address = reader.readline().decode().strip()
        if address:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        return address or None

    def start_webdriver(self):
        """Starts WebKitWebDriver on a free local port and returns its URL once it answers (also webdriver_url;
        its process id is webdriver_pid)."""
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        url = f"http://127.0.0.1:{port}"
        with open(os.path.join(self.work_dir, "webdriver.log"), "wb") as log:
            driver = self._start(["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"], env=self.env, stdout=log,
                                 stderr=log)
        self._wait_until(lambda: _answers(url), "WebKitWebDriver")
        self.webdriver_url, self.webdriver_pid = url, driver.pid
        return url


def _end(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _answers(url):
    try:
        with urllib.request.urlopen(url + "/status", timeout=1) as response:
            return response.status == 200
    except OSError:
        return False
