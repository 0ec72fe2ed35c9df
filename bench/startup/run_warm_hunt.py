#!/usr/bin/python3
"""Warm instance endurance run: many previews in a row through one warm instance, alternating the start-up
benchmark's 200 KB C++ file and its 10 KB Markdown file, to catch the instance dying between or during previews.

usage: run_warm_hunt.py [--build NAME=DIR ...] [--previews N] [--segment N] [--minutes M] [--open-s S]
                        [--instance-env NAME=VALUE ...] [--cores] [--work-dir DIR]

Each --build names a folder holding brevora and brevora-view (default: build/src). The builds take turns in
segments of --segment previews, each segment with a fresh instance, until every build has had --previews previews or
--minutes have passed. Everything runs on an Xvfb (-displayfd), openbox, a session bus and a runtime folder of the
script's own. The instance is started exactly as brevora leaves it behind (brevora-view with
BREVORA_WARM_INSTANCE=1), by this script, so its exit status or signal is seen; --instance-env adds variables to
its environment only (its web processes are started by it and inherit them unless it removes them). Each preview
is a brevora that waits up to 5 s for the instance, must show its window and hand off, and is closed with Escape;
every third C++ preview is instead killed as soon as its window shows, with the page still loading. With
--open-s, each window stays open that long first: the next hidden page then waits longer than the 10 s after which
WebKit replaces the JavaScript context its page messages come in, as it does between a user's previews.

When an instance dies, the script prints the build, the preview count and the file, its status or signal and the
end of its output, then starts a new instance and goes on. --cores lets the instance write a core file into the
segment's folder.
"""

import argparse
import os
import resource
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, HERE)

import run_startup_bench as startup  # noqa: E402
import run_warm_bench as warm  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.processes import visible_window, wait_for  # noqa: E402


def status_text(code):
    if code is None:
        return "running"
    if code < 0:
        return f"killed by {signal.Signals(-code).name}"
    return f"exit status {code}"


def log_tail(path, size=1500):
    try:
        with open(path, "rb") as log:
            return log.read()[-size:].decode(errors="replace").strip() or "(none)"
    except OSError:
        return "(none)"


def start_instance(viewer, env, folder, extra, cores):
    os.makedirs(folder, exist_ok=True)
    log_path = os.path.join(folder, "instance.log")

    def limits():
        if cores:
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    with open(log_path, "ab") as log:
        instance = subprocess.Popen([viewer], env=dict(env, BREVORA_WARM_INSTANCE="1", **extra), cwd=folder,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True,
                                    preexec_fn=limits)
    if wait_for(lambda: warm.instance_pid(env) == instance.pid, 30) is None:
        instance.kill()
        instance.wait()
        raise warm.Failed(f"the warm instance did not come up: {log_tail(log_path)}")
    time.sleep(2)  # the idle page loads
    return instance, log_path


def preview(brevora, path, env, kill, open_s=0):
    """One hand-off: None when it went well, else what went wrong."""
    caller = subprocess.Popen([brevora, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = warm.window_of(caller.pid, env)
    if window is None:
        caller.kill()
        caller.wait()
        return "no window within 20 s"
    time.sleep(open_s)
    ran = warm.program_of(caller.pid)
    if kill:
        caller.kill()
        caller.wait()
        if wait_for(lambda: visible_window(caller.pid, env) is None, 20) is None:
            return "the killed preview's window stayed"
    else:
        status, _ms = warm.close_with_escape(caller, window, env)
        if status is None:
            caller.kill()
            caller.wait()
            return "Escape did not close the window"
        if status != 0:
            return f"brevora ended with {status_text(status)}"
    if ran != warm.HANDED_OFF:
        return f"the preview started cold ({ran})"
    return None


def hunt(args, builds, extra, deadline, desktop):
    work_dir = desktop.work_dir
    counts = {name: {"previews": 0, "deaths": 0, "failures": 0} for name, _ in builds}
    instance = None
    try:
        paths = startup.write_files(("cpp", "md"), work_dir)
        desktop.start_display()
        desktop.isolate(runtime=True)
        env = desktop.env
        env.update(NO_AT_BRIDGE="1", GTK_A11Y="none", BREVORA_WARM_ACCEPT_MS="5000",
                   BREVORA_WARM_LINGER_MS="3600000")
        for name in ("WAYLAND_DISPLAY", "GDK_BACKEND", "BREVORA_NO_WARM", "BREVORA_WARM_INSTANCE",
                     "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"):
            env.pop(name, None)
        desktop.start_session_bus()
        desktop.start_window_manager()

        turn = 0
        while any(counts[name]["previews"] < args.previews for name, _ in builds):
            if deadline is not None and time.monotonic() > deadline:
                break
            name, folder = builds[turn % len(builds)]
            turn += 1
            if counts[name]["previews"] >= args.previews:
                continue
            brevora = os.path.join(os.path.abspath(folder), "brevora")
            viewer = os.path.join(os.path.abspath(folder), "brevora-view")
            segment_dir = os.path.join(work_dir, f"{name}-{turn}")
            instance, log_path = start_instance(viewer, env, segment_dir, extra, args.cores)
            cpp_count = 0
            for _ in range(args.segment):
                if counts[name]["previews"] >= args.previews:
                    break
                if deadline is not None and time.monotonic() > deadline:
                    break
                kind = "cpp" if counts[name]["previews"] % 2 == 0 else "md"
                kill = False
                if kind == "cpp":
                    cpp_count += 1
                    kill = cpp_count % 3 == 0
                problem = preview(brevora, paths[kind], env, kill, args.open_s)
                counts[name]["previews"] += 1
                number = counts[name]["previews"]
                time.sleep(0.3)  # the window's teardown
                if instance.poll() is not None:
                    counts[name]["deaths"] += 1
                    print(f"{name}: the instance died at preview {number} ({kind}{', killed' if kill else ''}): "
                          f"{status_text(instance.returncode)}; {problem or 'the preview itself went well'}; "
                          f"folder {segment_dir}; its output: {log_tail(log_path)}", flush=True)
                    instance, log_path = start_instance(viewer, env, segment_dir, extra, args.cores)
                elif problem is not None:
                    counts[name]["failures"] += 1
                    print(f"{name}: preview {number} ({kind}): {problem}", flush=True)
            if instance.poll() is None:
                warm.stop(instance.pid)
                instance.wait()
                if instance.returncode not in (0, -signal.SIGTERM, -signal.SIGKILL):
                    counts[name]["deaths"] += 1
                    print(f"{name}: the instance ended badly when stopped: {status_text(instance.returncode)}",
                          flush=True)
            print(f"{name}: {counts[name]['previews']} previews, {counts[name]['deaths']} deaths so far "
                  f"({time.strftime('%H:%M:%S')})", flush=True)
        for name, _ in builds:
            print(f"total {name}: {counts[name]['previews']} previews, {counts[name]['deaths']} instance deaths, "
                  f"{counts[name]['failures']} failed previews")
        return 1 if any(count["deaths"] for count in counts.values()) else 0
    except warm.Failed as failure:
        print(f"run_warm_hunt: {failure}", file=sys.stderr)
        return 2
    finally:
        if instance is not None and instance.poll() is None:
            warm.stop(instance.pid)
            instance.wait()


def main(argv):
    parser = argparse.ArgumentParser(prog="run_warm_hunt", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", action="append", default=[], help="NAME=DIR holding brevora and brevora-view")
    parser.add_argument("--previews", type=int, default=200, help="previews per build")
    parser.add_argument("--segment", type=int, default=40, help="previews per turn of a build")
    parser.add_argument("--minutes", type=float, default=0, help="stop after this long (0: no limit)")
    parser.add_argument("--instance-env", action="append", default=[], help="NAME=VALUE for the instance only")
    parser.add_argument("--open-s", type=float, default=0, help="how long each window stays open")
    parser.add_argument("--cores", action="store_true")
    parser.add_argument("--work-dir")
    args = parser.parse_args(argv)
    builds = [item.split("=", 1) for item in args.build] or [["build", os.path.join(ROOT, "build", "src")]]
    extra = dict(item.split("=", 1) for item in args.instance_env)
    deadline = time.monotonic() + args.minutes * 60 if args.minutes > 0 else None

    with Desktop("run_warm_hunt", args.work_dir) as desktop:
        return hunt(args, builds, extra, deadline, desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
