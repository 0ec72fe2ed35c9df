#!/usr/bin/python3
"""Runs the end-to-end tests: starts Xvfb, openbox and WebKitWebDriver, runs pytest on this folder (the page's
tests in page/ included) against them, and stops all three by their process ids, whatever happens.

usage: run_e2e.py --webdriver PROGRAM --webdriver-test-page PROGRAM --brevora PROGRAM --inspect PROGRAM
                  [PYTEST ARGUMENT ...]

pytest sees DISPLAY and the variables conftest.py documents. Everything the run writes (Xvfb's log, the programs'
caches, pytest's report) goes to a temporary folder that is removed at the end.

A run in which no test ran, or every test was skipped, fails: a green result always means tests passed.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
START_TIMEOUT = 30


class Services:
    """The helper processes of one run, stopped in reverse order of starting."""

    def __init__(self):
        self.processes = []

    def start(self, name, command, **kwargs):
        process = subprocess.Popen(command, **kwargs)
        self.processes.append((name, process))
        return process

    def stop_all(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes.clear()


def wait_until(condition, what):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise SystemExit(f"run_e2e: {what} did not come up within {START_TIMEOUT} s")


def start_xvfb(services, work_dir):
    read_end, write_end = os.pipe()
    log = open(os.path.join(work_dir, "xvfb.log"), "wb")
    services.start(
        "Xvfb",
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,),
        stdout=log,
        stderr=log,
    )
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as reader:
        while not number.endswith(b"\n"):
            chunk = reader.read(1)
            if not chunk:
                raise SystemExit("run_e2e: Xvfb ended before it named its display; see its log above")
            number += chunk
    return ":" + number.decode().strip()


def window_manager_running(env):
    probe = subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True, check=False
    )
    return "window id" in probe.stdout


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def driver_answers(url):
    try:
        with urllib.request.urlopen(url + "/status", timeout=1) as response:
            return response.status == 200
    except OSError:
        return False


def counts_of(report_path):
    """(tests, skipped) summed over pytest's JUnit XML report."""
    root = xml.etree.ElementTree.parse(report_path).getroot()
    suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
    tests = sum(int(suite.get("tests", 0)) for suite in suites)
    skipped = sum(int(suite.get("skipped", 0)) for suite in suites)
    return tests, skipped


def verdict(returncode, report_path):
    """pytest's exit status, unless it ran nothing or skipped everything: then 1, with the reason."""
    if returncode != 0:
        return returncode
    if not os.path.exists(report_path):
        print("run_e2e: pytest wrote no report", file=sys.stderr)
        return 1
    tests, skipped = counts_of(report_path)
    if tests == 0:
        print("run_e2e: pytest collected no test", file=sys.stderr)
        return 1
    if skipped == tests:
        print(f"run_e2e: all {tests} tests were skipped; nothing was tested", file=sys.stderr)
        return 1
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="run_e2e", description=__doc__)
    parser.add_argument("--webdriver", required=True, help="brevora-webdriver, serving the stored page")
    parser.add_argument("--webdriver-test-page", required=True, help="the WebDriver build serving the test page")
    parser.add_argument("--brevora", required=True, help="the program itself")
    parser.add_argument("--inspect", required=True, help="brevora-inspect, which answers one command on the console")
    parser.add_argument("--page-vendor", required=True, help="the page's assembled libraries (<build>/page-vendor)")
    args, pytest_arguments = parser.parse_known_args(argv)

    missing = [tool for tool in ("Xvfb", "openbox", "WebKitWebDriver", "xprop", "xdotool") if not shutil.which(tool)]
    if missing:
        print(f"run_e2e: {', '.join(missing)} not found; scripts/install-deps installs them", file=sys.stderr)
        return 1

    services = Services()
    # ctest ends a test that runs too long with SIGTERM or SIGINT: the helpers still go.
    for stop_signal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(stop_signal, lambda number, _frame: sys.exit(128 + number))
    work_dir = tempfile.mkdtemp(prefix="brevora-e2e-")
    try:
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = start_xvfb(services, work_dir)
        runtime_dir = os.path.join(work_dir, "runtime")
        os.mkdir(runtime_dir, 0o700)
        env.update(
            {
                # Nothing of a test run lands in the user's folders, and no accessibility bus is looked for.
                "XDG_RUNTIME_DIR": runtime_dir,
                "XDG_CACHE_HOME": os.path.join(work_dir, "cache"),
                "XDG_CONFIG_HOME": os.path.join(work_dir, "config"),
                "XDG_DATA_HOME": os.path.join(work_dir, "data"),
                "NO_AT_BRIDGE": "1",
                # Every test starts cold and leaves no warm instance behind; the warm tests turn it on for themselves.
                "BREVORA_NO_WARM": "1",
                "GTK_A11Y": "none",
                "PYTHONDONTWRITEBYTECODE": "1",
            }
        )
        services.start("openbox", ["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        wait_until(lambda: window_manager_running(env), "openbox")

        port = free_port()
        driver_url = f"http://127.0.0.1:{port}"
        driver_log = open(os.path.join(work_dir, "webdriver.log"), "wb")
        services.start("WebKitWebDriver", ["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"], env=env,
                       stdout=driver_log, stderr=driver_log)
        wait_until(lambda: driver_answers(driver_url), "WebKitWebDriver")

        env.update(
            {
                "BREVORA_WEBDRIVER_URL": driver_url,
                "BREVORA_WEBDRIVER": os.path.abspath(args.webdriver),
                "BREVORA_WEBDRIVER_TEST_PAGE": os.path.abspath(args.webdriver_test_page),
                "BREVORA": os.path.abspath(args.brevora),
                "BREVORA_INSPECT": os.path.abspath(args.inspect),
                "BREVORA_PAGE_VENDOR_DIR": os.path.abspath(args.page_vendor),
                "BREVORA_E2E_WORK_DIR": work_dir,
            }
        )
        # Without a test path of its own, pytest runs this whole folder.
        targets = [] if any(not argument.startswith("-") for argument in pytest_arguments) else [HERE]
        report = os.path.join(work_dir, "report.xml")
        command = [sys.executable, "-m", "pytest", *targets, "-p", "no:cacheprovider", "-q", f"--junitxml={report}",
                   "-W", "ignore::DeprecationWarning:selenium.webdriver.remote.webdriver", *pytest_arguments]
        return verdict(subprocess.run(command, env=env, check=False).returncode, report)
    finally:
        services.stop_all()
        shutil.rmtree(work_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
