"""What the end-to-end tests and the benchmarks run the program in, written once:

  harness.desktop    Desktop: an X display of its own (Xvfb) with, as asked, a window manager (openbox), a session
                     bus and WebKitWebDriver; every process it started is stopped by its id when it closes
  harness.session    new_session: a WebDriver session of the program, as WebKitWebDriver accepts it
  harness.processes  waiting for a condition, a process's tree, the process behind a Unix socket, a process's window
  harness.corpora    corpus_module: a hostile corpus of bench/corpus by its module's name

Each user puts the tests folder first on sys.path and imports the modules it needs, as tests/e2e/conftest.py does:

    sys.path.insert(0, os.path.join(ROOT, "tests"))
    from harness.desktop import Desktop
"""
