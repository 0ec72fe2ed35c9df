#!/usr/bin/python3
"""Runs the end-to-end tests: starts Xvfb, openbox and WebKitWebDriver (tests/harness), runs pytest on this folder
(the page's tests in page/ included) against them, and stops all three by their process ids, whatever happens.

usage: run_e2e.py --webdriver PROGRAM --webdriver-test-page PROGRAM --brevora PROGRAM --inspect PROGRAM
                  [PYTEST ARGUMENT ...]

pytest sees DISPLAY and the variables conftest.py documents. Everything the run writes (Xvfb's log, the programs'
caches, pytest's report) goes to a temporary folder that is removed at the end.

A run in which no test ran, or every test was skipped, fails: a green result always means tests passed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from harness.desktop import Desktop  # noqa: E402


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

    with Desktop("run_e2e") as desktop:
        return run_pytest(desktop, args, pytest_arguments)


def run_pytest(desktop, args, pytest_arguments):
    work_dir = desktop.work_dir
    desktop.start_display()
    desktop.isolate(runtime=True)
    env = desktop.env
    env.update(
        {
            # No accessibility bus is looked for.
            "NO_AT_BRIDGE": "1",
            # Every test starts cold and leaves no warm instance behind; the warm tests turn it on for themselves.
            "BREVORA_NO_WARM": "1",
            "GTK_A11Y": "none",
            "PYTHONDONTWRITEBYTECODE": "1",
        }
    )
    desktop.start_window_manager()
    desktop.start_webdriver()

    env.update(
        {
            "BREVORA_WEBDRIVER_URL": desktop.webdriver_url,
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


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
