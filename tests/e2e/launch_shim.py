#!/usr/bin/python3
"""What WebKitWebDriver starts in place of the program, so a test can learn the program's process id and exit status.

usage: launch_shim.py RUN_DIR PROGRAM [ARGUMENT ...]

Reads RUN_DIR/launch.json ({"cwd": folder, "env": {name: value}}), starts PROGRAM with the arguments in that folder
with those variables added (WebKitWebDriver's own, such as WEBKIT_INSPECTOR_SERVER, stay), writes its process id to
RUN_DIR/pid, its standard error to RUN_DIR/stderr, and once it has ended its exit status to RUN_DIR/status (a
negative number: ended by that signal). The program gets SIGTERM if this shim is killed first, as WebKitWebDriver
does when a session ends, so it never outlives the test.
"""

import ctypes
import json
import os
import signal
import subprocess
import sys

PR_SET_PDEATHSIG = 1


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as output:
        output.write(text)
    os.replace(temporary, path)


def main(argv):
    run_dir, program, *arguments = argv
    with open(os.path.join(run_dir, "launch.json"), encoding="utf-8") as settings_file:
        settings = json.load(settings_file)
    env = dict(os.environ)
    env.update(settings.get("env", {}))
    libc = ctypes.CDLL(None, use_errno=True)

    def end_with_shim():
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)

    with open(os.path.join(run_dir, "stderr"), "wb") as stderr:
        child = subprocess.Popen(
            [program, *arguments], cwd=settings["cwd"], env=env, stderr=stderr, preexec_fn=end_with_shim
        )
        write_atomically(os.path.join(run_dir, "pid"), str(child.pid))
        signal.signal(signal.SIGTERM, lambda *_: child.terminate())
        status = child.wait()
    write_atomically(os.path.join(run_dir, "status"), str(status))
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
