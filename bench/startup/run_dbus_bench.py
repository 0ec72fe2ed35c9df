#!/usr/bin/python3
"""File-manager benchmark: a file manager's ShowFile call on the session bus to first content on screen, through
the warm instance and through a cold activation, beside brevora's own hand-off, a cold start and the warm floor, in
one interleaved campaign under Xvfb with the start-up benchmark's paint_clock.

usage: run_dbus_bench.py [--brevora PROGRAM] [--programs DIR] [--files md,cpp,jpeg] [--runs N] [--work-dir DIR]

Everything runs on an Xvfb, a session bus, a data folder and a runtime folder of the script's own: the script
enables the previewer with the build's brevora-file-manager in that data folder, where its bus reads services, and
ends every instance it started.

rows, on each file in turn in every round (after one discarded warm-up of each):
  dbus        ShowFile(uri, "", false, "") from show_file_ask (a bus client without GTK that calls as the GNOME file
              manager does), answered by the warm instance, which has its idle page loaded
  activation  the same call with no instance running: the bus starts the instance, which then shows the file; what
              the first Space in a file manager costs
  warm        brevora handing the file to the same warm instance (run_warm_bench.py's warm row)
  cold        brevora with BREVORA_NO_WARM=1
  floor       the warm floor (floor_ask handing the file to floor_warm)
Each call is timed from the start of show_file_ask, so the client's own start and bus connection count against
Brevora, as the floor's and the hand-off's do; each preview is closed with Close afterwards. The instance that an activation started serves the
rows that follow it, as it would serve a user.
"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, HERE)

import run_startup_bench as startup  # noqa: E402  (the files and the clock)
import run_warm_bench as warm  # noqa: E402  (the instance and the floor)
from harness.desktop import Desktop  # noqa: E402
from harness.processes import wait_for  # noqa: E402

NAME = "org.gnome.NautilusPreviewer"
PATH = "/org/gnome/NautilusPreviewer"
ROWS = ("dbus", "activation", "warm", "cold", "floor")


def gdbus(env, *arguments):
    return subprocess.run(["gdbus", "call", "--session", *arguments], env=env, capture_output=True, text=True,
                          timeout=30, check=False)


def previewer(env, method, *arguments):
    return gdbus(env, "--dest", NAME, "--object-path", PATH, "--method", method, *arguments)


def visible(env):
    done = previewer(env, "org.freedesktop.DBus.Properties.Get", "org.gnome.NautilusPreviewer2", "Visible")
    return done.stdout.strip() == "(<true>,)"




def close_preview(env):
    previewer(env, "org.gnome.NautilusPreviewer2.Close")
    if wait_for(lambda: not visible(env), 20) is None:
        raise warm.Failed("Close left the preview open")


def end_instance(env):
    pid = warm.instance_pid(env)
    if pid is not None:
        warm.stop(pid)
        # The bus sees its name go before the next call asks for it again.
        wait_for(lambda: gdbus(env, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                               "--method", "org.freedesktop.DBus.NameHasOwner", NAME).stdout.strip() == "(false,)",
                 10)


def ensure_instance(viewer, env, log_path):
    if warm.instance_pid(env) is None:
        warm.start_instance(viewer, env, log_path)


def campaign(args, kinds, paths, tools, brevora, viewer, env, work_dir):
    log_path = os.path.join(work_dir, "instance.log")
    floor, floor_socket = warm.start_warm_floor(tools, env, work_dir)
    try:
        cold_env = dict(env, BREVORA_NO_WARM="1")
        rows = []
        for kind in kinds:
            rows.append((("dbus", kind), [tools["show_file_ask"], paths[kind]], env))
            rows.append((("activation", kind), [tools["show_file_ask"], paths[kind]], env))
            rows.append((("warm", kind), [brevora, paths[kind]], env))
            rows.append((("cold", kind), [brevora, paths[kind]], cold_env))
            rows.append((("floor", kind), [tools["floor_ask"], floor_socket, paths[kind]], env))

        def run(key, command, run_env):
            if key[0] == "activation":
                end_instance(env)
            elif key[0] in ("dbus", "warm"):
                ensure_instance(viewer, env, log_path)
            figures = startup.measure(tools["paint_clock"], command, run_env)
            if key[0] in ("dbus", "activation"):
                close_preview(env)
            time.sleep(0.5)  # a user's pause between previews; the instance's next hidden page
            return figures

        for key, command, run_env in rows:
            run(key, command, run_env)
        results = {key: [] for key, _, _ in rows}
        loads = [os.getloadavg()[0]]
        for _ in range(args.runs):
            for key, command, run_env in rows:
                results[key].append(run(key, command, run_env))
            loads.append(os.getloadavg()[0])

        print(f"{args.runs} interleaved runs each after one warm-up; medians in ms since the call or process start; "
              f"1-minute load average {min(loads):.1f} to {max(loads):.1f} on {os.cpu_count()} cores")
        print(f"{'row':<12}{'file':<6}{'mapped':>9}{'content':>9}{'final':>9}  failed   all contents")
        medians = {}
        for key, runs in results.items():
            good = [figures for figures in runs if figures is not None]
            if not good:
                print(f"{key[0]:<12}{key[1]:<6}{'no run showed content':>27}  {len(runs)}")
                continue
            medians[key] = startup.median_times(good)
            contents = " ".join(f"{figures['first_content_ms']:.0f}" for figures in good)
            print(f"{key[0]:<12}{key[1]:<6}{medians[key][0]:>9.1f}{medians[key][1]:>9.1f}{medians[key][2]:>9.1f}"
                  f"  {len(runs) - len(good):>6}   {contents}")
        for kind in kinds:
            ratios = []
            for ours, theirs in (("dbus", "floor"), ("dbus", "warm"), ("activation", "cold")):
                a, b = medians.get((ours, kind)), medians.get((theirs, kind))
                if a and b:
                    ratios.append(f"{ours} / {theirs} on {kind}: content {a[1] / b[1]:.2f}x, final {a[2] / b[2]:.2f}x")
            print("; ".join(ratios))
    finally:
        warm.stop(floor.pid)
        floor.wait()


def run_campaign(args, kinds, desktop):
    work_dir = desktop.work_dir
    brevora = os.path.abspath(args.brevora)
    viewer = os.path.join(os.path.dirname(brevora), "brevora-view")
    command = os.path.join(os.path.dirname(brevora), "brevora-file-manager")
    tools = startup.find_programs(args.programs)
    tools["show_file_ask"] = os.path.join(os.path.abspath(args.programs), "show_file_ask")
    paths = startup.write_files(kinds, work_dir)
    desktop.start_display()
    desktop.isolate(runtime=True)
    env = desktop.env
    env.update(NO_AT_BRIDGE="1", GTK_A11Y="none")
    for name in ("WAYLAND_DISPLAY", "GDK_BACKEND", "BREVORA_NO_WARM", "BREVORA_WARM_ACCEPT_MS",
                 "BREVORA_WARM_LINGER_MS", "BREVORA_WARM_INSTANCE", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"):
        env.pop(name, None)
    # A bus of the script's own that reads its services from the script's data folder.
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        env["DBUS_SESSION_BUS_ADDRESS"] = daemon.stdout.readline().decode().strip()
        if subprocess.run([command, "enable"], env=env, capture_output=True, check=False).returncode != 0:
            raise warm.Failed("brevora-file-manager enable failed")
        campaign(args, kinds, paths, tools, brevora, viewer, env, work_dir)
        return 0
    except warm.Failed as failure:
        print(f"run_dbus_bench: {failure}", file=sys.stderr)
        return 1
    finally:
        end_instance(env)
        daemon.kill()
        daemon.wait()


def main(argv):
    parser = argparse.ArgumentParser(prog="run_dbus_bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--brevora", default=os.path.join(ROOT, "build", "src", "brevora"))
    parser.add_argument("--programs", default=os.path.join(ROOT, "build", "bench", "startup"),
                        help="the folder that holds the start-up benchmark's paint_clock and floors")
    parser.add_argument("--files", default="md,cpp,jpeg")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--work-dir")
    args = parser.parse_args(argv)
    kinds = [kind.strip() for kind in args.files.split(",") if kind.strip() in startup.FILES]
    if not kinds:
        parser.error("--files takes some of md, cpp, jpeg")
    if args.runs < 7:
        parser.error("at least 7 runs, so that the medians mean something")
    with Desktop("run_dbus_bench", args.work_dir) as desktop:
        return run_campaign(args, kinds, desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
