#!/usr/bin/python3
"""Warm-start benchmark: brevora through its warm instance against a cold brevora and a native peer, on the start-up
benchmark's files, in one interleaved campaign under Xvfb; then the idle instance's memory, a long series of previews
through one instance, and how long the instance takes to end after its idle time.

usage: run_warm_bench.py [--brevora PROGRAM] [--programs DIR] [--files md,cpp,jpeg] [--runs N] [--series N] [--linger-ms N]
                         [--work-dir DIR]

The programs, on each file in turn in every round (after one discarded warm-up of each):
  warm     brevora handing the file to the warm instance, which the script starts first, as brevora does, and which
           has its idle page loaded when the run begins (the rounds leave it a pause, as a user does between previews)
  patient  the same, but waiting up to 5 s for the instance to accept, where brevora waits 50 ms and then starts
           cold: the instance's own time, also on a machine too busy to answer within 50 ms
  cold     brevora with BREVORA_NO_WARM=1
  peer     mousepad for the Markdown and C++ files, feh for the JPEG
Each is timed by the start-up benchmark's paint_clock: "mapped" and "final" (content on screen and no longer
changing) in milliseconds from process start; it ends each run with SIGTERM, which for a warm run closes the window.

Then: the resident memory of the idle instance's process tree (RSS and PSS, the instance and its web and network
processes); --series previews in a row through the instance (each shown, then its caller killed), with the tree's
memory after 10, 100 and the last; and the time from the last window closing to the instance's end, minus
--linger-ms (the idle time set for this measurement).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import run_startup_bench as startup  # noqa: E402  (the files, Xvfb, the session bus and the clock)

PEERS = {"md": ["mousepad", "--disable-server"], "cpp": ["mousepad", "--disable-server"], "jpeg": ["feh"]}


def process_tree(pid):
    tree = [pid]
    for member in tree:
        try:
            with open(f"/proc/{member}/task/{member}/children", encoding="utf-8") as children:
                tree.extend(int(child) for child in children.read().split())
        except OSError:
            pass
    return tree


def memory_kib(pid):
    """RSS and PSS of the whole process tree, in KiB."""
    rss = pss = 0
    for member in process_tree(pid):
        try:
            with open(f"/proc/{member}/smaps_rollup", encoding="utf-8") as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


def start_instance(viewer, env):
    # Exactly how brevora leaves its instance behind, without a cold preview to close first.
    instance_env = dict(env, BREVORA_WARM_INSTANCE="1")
    instance = subprocess.Popen([viewer], env=instance_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
    socket_dir = os.path.join(env["XDG_RUNTIME_DIR"], "brevora")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if os.path.isdir(socket_dir) and any(name.endswith(".socket") for name in os.listdir(socket_dir)):
            time.sleep(2)  # the idle page loads
            return instance
        time.sleep(0.05)
    instance.kill()
    raise SystemExit("run_warm_bench: the warm instance did not come up")


def window_of(pid, env, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env, capture_output=True,
                              text=True, check=False)
        if done.stdout.split():
            return done.stdout.split()[0]
        time.sleep(0.01)
    return None


def series(brevora, path, env, instance, count):
    marks = {}
    for number in range(1, count + 1):
        caller = subprocess.Popen([brevora, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if window_of(caller.pid, env) is None:
            caller.kill()
            raise SystemExit(f"run_warm_bench: preview {number} of the series showed no window")
        caller.terminate()
        caller.wait()
        time.sleep(0.4)  # the window closes and the next idle page is built, as between a user's previews
        if number in (10, 100, count):
            marks[number] = memory_kib(instance.pid)
    return marks


def main(argv):
    parser = argparse.ArgumentParser(prog="run_warm_bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--brevora", default=os.path.join(ROOT, "build", "src", "brevora"))
    parser.add_argument("--programs", default=os.path.join(ROOT, "build", "bench", "startup"),
                        help="the folder that holds the start-up benchmark's paint_clock")
    parser.add_argument("--files", default="md,cpp,jpeg")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--series", type=int, default=200)
    parser.add_argument("--linger-ms", type=int, default=3000)
    parser.add_argument("--work-dir")
    args = parser.parse_args(argv)
    kinds = [kind.strip() for kind in args.files.split(",") if kind.strip() in startup.FILES]
    brevora = os.path.abspath(args.brevora)
    viewer = os.path.join(os.path.dirname(brevora), "brevora-view")

    work_dir = args.work_dir or tempfile.mkdtemp(prefix="brevora-warm-")
    os.makedirs(work_dir, exist_ok=True)
    xvfb = bus = instance = None
    try:
        tools = startup.find_programs(args.programs)
        paths = {}
        for kind in kinds:
            name, write = startup.FILES[kind]
            paths[kind] = os.path.join(work_dir, name)
            if not os.path.exists(paths[kind]):
                write(paths[kind])
        xvfb, display = startup.start_xvfb(work_dir)
        runtime = os.path.join(work_dir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", GTK_A11Y="none", XDG_RUNTIME_DIR=runtime,
                   XDG_CACHE_HOME=os.path.join(work_dir, "cache"), XDG_CONFIG_HOME=os.path.join(work_dir, "config"),
                   XDG_DATA_HOME=os.path.join(work_dir, "data"))
        for name in ("WAYLAND_DISPLAY", "BREVORA_NO_WARM", "BREVORA_WARM_ACCEPT_MS"):
            env.pop(name, None)
        # The warm start is opt-in; the cold rows switch it off.
        env["BREVORA_WARM"] = "1"
        bus, bus_address = startup.start_session_bus(work_dir)
        if bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
        instance = start_instance(viewer, env)
        cold_env = dict(env, BREVORA_NO_WARM="1")

        programs = []
        # "patient" waits up to 5 s for the instance to accept instead of 50 ms: on a busy machine a warm run can
        # fall back to a cold start, and this row shows what the instance itself takes.
        patient_env = dict(env, BREVORA_WARM_ACCEPT_MS="5000")
        for kind in kinds:
            programs.append((("warm", kind), [brevora, paths[kind]], env))
            programs.append((("patient", kind), [brevora, paths[kind]], patient_env))
            programs.append((("cold", kind), [brevora, paths[kind]], cold_env))
            if shutil.which(PEERS[kind][0]):
                programs.append(((PEERS[kind][0], kind), [*PEERS[kind], paths[kind]], cold_env))
        for _key, command, run_env in programs:
            startup.measure(tools["paint_clock"], command, run_env)
        results = {key: [] for key, _, _ in programs}
        for _ in range(args.runs):
            for key, command, run_env in programs:
                results[key].append(startup.measure(tools["paint_clock"], command, run_env))

        print(f"{args.runs} interleaved runs each after one warm-up; medians in ms since process start")
        print(f"{'program':<10}{'file':<6}{'mapped':>9}{'final':>9}   all finals")
        medians = {}
        for key, runs in results.items():
            mapped = statistics.median(run["mapped_ms"] for run in runs)
            final = statistics.median(run["final_ms"] for run in runs)
            medians[key] = (mapped, final)
            finals = " ".join(f"{run['final_ms']:.0f}" for run in runs)
            print(f"{key[0]:<10}{key[1]:<6}{mapped:>9.1f}{final:>9.1f}   {finals}")
        for kind in kinds:
            warm = medians[("warm", kind)]
            ratios = [f"warm / cold on {kind}: final {warm[1] / medians[('cold', kind)][1]:.2f}x",
                      f"patient / cold: final {medians[('patient', kind)][1] / medians[('cold', kind)][1]:.2f}x"]
            peer = (PEERS[kind][0], kind)
            if peer in medians:
                for name in ("warm", "patient"):
                    ours = medians[(name, kind)]
                    ratios.append(f"{name} / {peer[0]}: mapped {ours[0] / medians[peer][0]:.2f}x, "
                                  f"final {ours[1] / medians[peer][1]:.2f}x")
            print("; ".join(ratios))

        time.sleep(2)
        rss, pss = memory_kib(instance.pid)
        print(f"idle instance, whole process tree: RSS {rss / 1024:.1f} MiB, PSS {pss / 1024:.1f} MiB "
              f"({len(process_tree(instance.pid))} processes)")

        if args.series > 0:
            marks = series(brevora, paths[kinds[0]], env, instance, args.series)
            print(f"{args.series} previews of {kinds[0]} in a row, tree memory after each mark: " +
                  ", ".join(f"{number}: RSS {rss / 1024:.1f} MiB PSS {pss / 1024:.1f} MiB"
                            for number, (rss, pss) in marks.items()))

        # The idle time, shortened for this measurement, starts when the last window has closed.
        os.kill(instance.pid, 0)
        instance.terminate()
        instance.wait()
        instance = start_instance(viewer, dict(env, BREVORA_WARM_LINGER_MS=str(args.linger_ms)))
        caller = subprocess.Popen([brevora, paths[kinds[0]]], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        if window_of(caller.pid, env) is not None:
            caller.terminate()
            caller.wait()
            closed = time.monotonic()
            instance.wait(timeout=args.linger_ms / 1000 + 60)
            ended = (time.monotonic() - closed) * 1000 - args.linger_ms
            print(f"the instance ended {ended:.0f} ms after its idle time of {args.linger_ms} ms had passed")
        return 0
    finally:
        if instance is not None and instance.poll() is None:
            instance.kill()
            instance.wait()
        if bus is not None:
            bus.terminate()
            bus.wait()
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        if not args.work_dir:
            shutil.rmtree(work_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
