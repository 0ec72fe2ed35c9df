#!/usr/bin/python3
"""Warm-start benchmark: brevora through its warm instance against a cold brevora and a native peer, on the start-up
benchmark's files, in one interleaved campaign under Xvfb; then the idle instance's memory, a long series of previews
through one instance, and how long the instance takes to end after its idle time.

usage: run_warm_bench.py [--brevora PROGRAM] [--programs DIR] [--files md,cpp,jpeg] [--runs N] [--series N]
                         [--series-close escape|kill] [--series-look-ms N] [--linger-ms N]
                         [--only idle,campaign,series,linger] [--variant-env NAME=VALUE ...]
                         [--candidate PROGRAM] [--idle-rounds N] [--idle-wait-s S] [--work-dir DIR]

Everything runs on an Xvfb, a session bus and a runtime folder ($XDG_RUNTIME_DIR) of the script's own, so no
instance of another user session or test run is ever reached, and the script ends every instance it started.

idle: under openbox, a fresh instance shows one preview of each file (closed with Escape a second after its window
showed); --idle-wait-s later, the memory of its process tree by process (the instance, its web processes, its network
process): RSS, PSS and USS (the private pages, clean and dirty). With --candidate, the rounds alternate between the
two builds. PSS divides each shared page among the processes that map it: on a machine where other programs map the
same libraries it comes out lower than on a quiet one; USS does not depend on them.

campaign: the programs, on each file in turn in every round (after one discarded warm-up of each):
  warm     brevora handing the file to the warm instance, which the script starts first, as brevora does, and which
           has its idle page loaded when the run begins (the rounds leave it a pause, as a user does between previews)
  patient  the same, but waiting up to 5 s for the instance to accept, where brevora waits 50 ms and then starts
           cold: the instance's own time, also on a machine too busy to answer within 50 ms
  cold     brevora with BREVORA_NO_WARM=1
  peer     mousepad for the Markdown and C++ files, feh for the JPEG, file-roller for the archives, evince for the
           PDFs
  floor    the warm floor: floor_ask handing the file to floor_warm, a server that keeps a hidden web view with a
           page loaded and, on a request, shows it and has the page draw the file (the scheme floor's page and
           drawing): what a resident web view itself takes, with nothing of brevora's work
  variant  --variant-env NAME=VALUE (repeatable): warm and cold again with these variables added to the
           environment, the warm row through a second instance (in a runtime folder of its own) started with them
           (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 measures the web process's sandbox)
Each is timed by the start-up benchmark's paint_clock, without a window manager: "mapped", "content" (the first
frame with text or an image) and "final" (content no longer changing) in milliseconds from process start; it ends
each run with SIGTERM, which for a warm run closes the window. paint_clock also names the program the started
process ran when its window was mapped: brevora for a hand-off, brevora-view for a cold start (brevora replaces
itself with the viewer). A warm or patient run that started cold, or a cold run that was handed off, is reported
and makes the script fail: such a row would measure the other path. Then the resident memory of the idle instance's
process tree (RSS, PSS and USS: the instance and its web and network processes).

series: --series previews in a row of the files in turn, as a user makes them, under openbox, each brevora waiting up to 5 s for the
instance to accept (as the patient row does): the first brevora starts cold and leaves
the instance behind when Escape closes it; then each brevora waits for its window (found by _NET_WM_PID), Escape
closes it (--series-look-ms after the window shows, default 0) and brevora must end with status 0, still the
launcher (handed off), and the time from the Escape key to brevora's end is taken; with --series-close kill, brevora
is killed as soon as its window shows instead, and the window must go. After 10, 100 and the last preview:
the instance tree's RSS, PSS and USS, the instance's open descriptors and threads, and the tree's processes. A preview
whose window does not show within 20 s ends the series with those figures.

linger: the time from the last window closing to the instance's end, minus --linger-ms (the idle time set for this
measurement through BREVORA_WARM_LINGER_MS).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, HERE)

import run_startup_bench as startup  # noqa: E402  (the files and the clock)
from harness.desktop import Desktop  # noqa: E402
from harness.processes import process_tree, socket_peer_pid, visible_window, wait_for  # noqa: E402

PEERS = {"md": ["mousepad", "--disable-server"], "cpp": ["mousepad", "--disable-server"], "jpeg": ["feh"],
         "zip2g": ["file-roller"], "tarzst": ["file-roller"],
         **{kind: ["evince"] for kind in startup.PDF_FILES}}
PARTS = ("idle", "campaign", "series", "linger")
# What paint_clock names as the started process's program: brevora stays itself when the instance takes the
# preview, and becomes the viewer for a cold start.
HANDED_OFF = "brevora"
COLD = "brevora-view"


class Failed(Exception):
    pass


def process_memory_kib(pid):
    """RSS, PSS and USS (its private pages, clean and dirty) of one process, in KiB; zeros once it has gone."""
    fields = {"Rss:": 0, "Pss:": 0, "Private_Clean:": 0, "Private_Dirty:": 0}
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="utf-8") as rollup:
            for line in rollup:
                name = line.split(maxsplit=1)[0] if line.strip() else ""
                if name in fields:
                    fields[name] += int(line.split()[1])
    except OSError:
        pass
    return fields["Rss:"], fields["Pss:"], fields["Private_Clean:"] + fields["Private_Dirty:"]


def memory_kib(pid):
    """RSS, PSS and USS of the whole process tree, in KiB."""
    totals = [0, 0, 0]
    for member in process_tree(pid):
        for index, value in enumerate(process_memory_kib(member)):
            totals[index] += value
    return tuple(totals)


def role_of(pid, instance):
    """What a process of the instance's tree is: the instance itself, a web process or the network process."""
    if pid == instance:
        return "instance"
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
            name = comm.read().strip()
    except OSError:
        return "gone"
    return {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}.get(name, name)


def tree_table(pid):
    """The instance tree's memory by role: {role: [RSS, PSS, USS, processes]} in KiB, with "tree" for the sum."""
    table = {}
    for member in process_tree(pid):
        row = table.setdefault(role_of(member, pid), [0, 0, 0, 0])
        for index, value in enumerate(process_memory_kib(member)):
            row[index] += value
        row[3] += 1
    table["tree"] = [sum(row[index] for row in table.values()) for index in range(4)]
    return table


def health(pid):
    """The instance's figures that a leak shows in: tree memory, descriptors, threads, processes."""
    rss, pss, uss = memory_kib(pid)
    try:
        descriptors = len(os.listdir(f"/proc/{pid}/fd"))
        threads = len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        descriptors = threads = -1
    return {"rss": rss, "pss": pss, "uss": uss, "fds": descriptors, "threads": threads, "processes": len(process_tree(pid))}


def describe(figures):
    return (f"RSS {figures['rss'] / 1024:.1f} MiB, PSS {figures['pss'] / 1024:.1f} MiB, "
            f"USS {figures['uss'] / 1024:.1f} MiB, {figures['fds']} fds, "
            f"{figures['threads']} threads, {figures['processes']} processes")


def describe_roles(table):
    """USS by process role, in MiB."""
    return "USS " + ", ".join(f"{role} {row[2] / 1024:.1f}" for role, row in table.items() if role != "tree")


def socket_dir(env):
    return os.path.join(env["XDG_RUNTIME_DIR"], "brevora")


def instance_pid(env):
    """The pid of the instance listening in env's runtime folder, by its socket's peer credentials, or None."""
    folder = socket_dir(env)
    try:
        names = [name for name in os.listdir(folder) if name.endswith(".socket")]
    except OSError:
        return None
    for name in names:
        pid = socket_peer_pid(os.path.join(folder, name))
        if pid is not None:
            return pid
    return None


def start_instance(viewer, env, log_path):
    # Exactly how brevora leaves its instance behind, without a cold preview to close first; its output is kept.
    instance_env = dict(env, BREVORA_WARM_INSTANCE="1")
    with open(log_path, "ab") as log:
        instance = subprocess.Popen([viewer], env=instance_env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True)
    if wait_for(lambda: instance_pid(env) == instance.pid, 30) is None:
        instance.kill()
        instance.wait()
        raise Failed("the warm instance did not come up")
    time.sleep(2)  # the idle page loads
    return instance


def stop(pid):
    try:
        os.kill(pid, 15)
    except ProcessLookupError:
        return
    if wait_for(lambda: not os.path.exists(f"/proc/{pid}") or open(f"/proc/{pid}/stat").read().split()[2] == "Z",
                10) is None:
        os.kill(pid, 9)


def window_of(pid, env, timeout=20):
    return wait_for(lambda: visible_window(pid, env), timeout)


def close_with_escape(caller, window, env, timeout=20):
    """Presses Escape in the window until its brevora has ended; returns its status (None when it has not) and the
    ms from the key that closed it to the end."""
    deadline = time.monotonic() + timeout
    pressed = None
    while caller.poll() is None and time.monotonic() < deadline:
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env, capture_output=True, check=False,
                       timeout=10)
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "Escape"], env=env, capture_output=True, check=False)
        try:
            caller.wait(timeout=0.5)
        except subprocess.TimeoutExpired:
            pass
    ms = (time.monotonic() - pressed) * 1000 if pressed is not None else None
    return caller.poll(), ms


def program_of(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return None


def ended(instance, log_path):
    with open(log_path, "rb") as log:
        tail = log.read()[-2000:].decode(errors="replace").strip()
    return f"the warm instance ended with status {instance.returncode}; its output: {tail or '(none)'}"


def start_warm_floor(tools, env, work_dir):
    socket_path = os.path.join(work_dir, "floor.sock")
    with open(os.path.join(work_dir, "floor.log"), "ab") as log:
        server = subprocess.Popen([tools["floor_warm"], "serve", socket_path], env=env, stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=log, start_new_session=True)
    if wait_for(lambda: os.path.exists(socket_path), 30) is None:
        stop(server.pid)
        raise Failed("the warm floor did not come up")
    time.sleep(2)  # its page loads
    return server, socket_path


def campaign(args, kinds, paths, tools, brevora, viewer, env, log_path):
    instance = start_instance(viewer, env, log_path)
    floor = None
    variant_instance = None
    variant_env = None
    try:
        if args.variant_env:
            variant_env = dict(env, **startup.variant_variables(args.variant_env))
            variant_env["XDG_RUNTIME_DIR"] = env["XDG_RUNTIME_DIR"] + "-variant"
            os.makedirs(variant_env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
            variant_instance = start_instance(viewer, variant_env, log_path)
        floor, floor_socket = start_warm_floor(tools, env, os.path.dirname(log_path))
        cold_env = dict(env, BREVORA_NO_WARM="1")
        # "patient" waits up to 5 s for the instance to accept instead of 50 ms: on a busy machine a warm run can
        # fall back to a cold start, and this row shows what the instance itself takes.
        patient_env = dict(env, BREVORA_WARM_ACCEPT_MS="5000")
        programs = []
        for kind in kinds:
            programs.append((("warm", kind), [brevora, paths[kind]], env, HANDED_OFF))
            programs.append((("patient", kind), [brevora, paths[kind]], patient_env, HANDED_OFF))
            programs.append((("cold", kind), [brevora, paths[kind]], cold_env, COLD))
            if variant_env is not None:
                programs.append((("variant warm", kind), [brevora, paths[kind]], variant_env, HANDED_OFF))
                programs.append((("variant cold", kind), [brevora, paths[kind]], dict(variant_env, BREVORA_NO_WARM="1"),
                                 COLD))
            if kind in PEERS and shutil.which(PEERS[kind][0]):
                programs.append(((PEERS[kind][0], kind), [*PEERS[kind], paths[kind]], cold_env, None))
            # A PDF's floor draws its first page as pdftoppm draws it, as the start-up benchmark's floor does.
            floor_file = startup.first_page_png(paths[kind]) if kind in startup.PDF_FILES else paths[kind]
            programs.append((("floor", kind), [tools["floor_ask"], floor_socket, floor_file], env, None))
        for key, command, run_env, _expected in programs:
            startup.measure(tools["paint_clock"], command, run_env)
            if instance.poll() is not None:
                raise Failed(f"after the warm-up {key[0]} run on {key[1]}, {ended(instance, log_path)}")
        results = {key: [] for key, _, _, _ in programs}
        wrong_path = {key: 0 for key, _, _, _ in programs}
        loads = [os.getloadavg()[0]]
        for _ in range(args.runs):
            for key, command, run_env, expected in programs:
                run = startup.measure(tools["paint_clock"], command, run_env)
                if instance.poll() is not None:
                    raise Failed(f"after a {key[0]} run on {key[1]}, {ended(instance, log_path)}")
                if run is not None and expected is not None and run.get("program") != expected:
                    wrong_path[key] += 1
                    print(f"run_warm_bench: a {key[0]} run on {key[1]} ran {run.get('program')!r}, not {expected}",
                          file=sys.stderr)
                    continue
                results[key].append(run)
            loads.append(os.getloadavg()[0])

        print(f"{args.runs} interleaved runs each after one warm-up; medians in ms since process start; "
              f"1-minute load average {min(loads):.1f} to {max(loads):.1f} (median {statistics.median(loads):.1f}) "
              f"on {os.cpu_count()} cores")
        print(f"{'program':<14}{'file':<6}{'mapped':>9}{'content':>9}{'final':>9}  failed  wrong path   all contents")
        medians = {}
        for key, runs in results.items():
            good = [run for run in runs if run is not None]
            failed = len(runs) - len(good)
            if not good:
                print(f"{key[0]:<14}{key[1]:<6}{'no run showed content':>27}  {failed}  {wrong_path[key]}")
                continue
            medians[key] = startup.median_times(good)
            contents = " ".join(f"{run['first_content_ms']:.0f}" for run in good)
            print(f"{key[0]:<14}{key[1]:<6}{medians[key][0]:>9.1f}{medians[key][1]:>9.1f}{medians[key][2]:>9.1f}"
                  f"  {failed:>6}  {wrong_path[key]:>10}   {contents}")
        for kind in kinds:
            ratios = []
            cold = medians.get(("cold", kind))
            peer = (PEERS[kind][0], kind) if kind in PEERS else None
            floor_medians = medians.get(("floor", kind))
            for name in ("warm", "patient"):
                ours = medians.get((name, kind))
                if ours and cold:
                    ratios.append(f"{name} / cold on {kind}: content {ours[1] / cold[1]:.2f}x, final "
                                  f"{ours[2] / cold[2]:.2f}x")
                if ours and peer in medians:
                    ratios.append(f"{name} / {peer[0]}: content {ours[1] / medians[peer][1]:.2f}x, "
                                  f"final {ours[2] / medians[peer][2]:.2f}x")
                if ours and floor_medians:
                    ratios.append(f"{name} / floor: content {ours[1] / floor_medians[1]:.2f}x, "
                                  f"final {ours[2] / floor_medians[2]:.2f}x")
            for name in ("warm", "cold"):
                ours = medians.get((name, kind))
                variant = medians.get(("variant " + name, kind))
                if ours and variant:
                    ratios.append(f"{name} / variant {name} on {kind}: content {ours[1] / variant[1]:.3f}x, final "
                                  f"{ours[2] / variant[2]:.3f}x")
            print("; ".join(ratios))

        time.sleep(2)
        print(f"idle instance, whole process tree: {describe(health(instance.pid))}")
        wrong = sum(wrong_path.values())
        if wrong:
            raise Failed(f"{wrong} runs took the other path than their row names (see above): the rows that "
                         "say warm did not all measure a hand-off, or the cold ones did not all start cold")
    finally:
        if floor is not None:
            stop(floor.pid)
            floor.wait()
        if variant_instance is not None:
            stop(variant_instance.pid)
            variant_instance.wait()
        stop(instance.pid)
        instance.wait()


def report_mark(number, marks, started, pid):
    if number in marks:
        time.sleep(1)  # the window's teardown and the next hidden page
        print(f"series: after {number} previews ({time.monotonic() - started:.0f} s): {describe(health(pid))}; "
              f"{describe_roles(tree_table(pid))}", flush=True)


def idle(args, kinds, paths, builds, desktop):
    """The idle tree's memory after one preview of each kind, for each build in turn, rounds interleaved."""
    env = dict(desktop.env, BREVORA_WARM_ACCEPT_MS="5000")
    openbox = desktop.start_window_manager()
    tables = {name: [] for name, _ in builds}
    try:
        for _ in range(args.idle_rounds):
            for name, brevora in builds:
                tables[name].append(idle_round(args, kinds, paths, brevora, env, desktop.work_dir))
    finally:
        desktop.stop_process(openbox)
    print(f"idle: the instance tree {args.idle_wait_s} s after one preview of each of {', '.join(kinds)} closed "
          f"with Escape; medians of {args.idle_rounds} interleaved rounds, MiB (PSS shares the library pages with "
          "every other process that maps them: lower on a busy machine than on a quiet one)")
    print(f"{'build':<10}{'process':<10}{'RSS':>8}{'PSS':>8}{'USS':>8}{'count':>7}")
    for name, rounds in tables.items():
        roles = sorted({role for table in rounds for role in table}, key=lambda role: (role == "tree", role))
        for role in roles:
            rows = [table.get(role, [0, 0, 0, 0]) for table in rounds]
            rss, pss, uss, count = (statistics.median(row[index] for row in rows) for index in range(4))
            print(f"{name:<10}{role:<10}{rss / 1024:>8.1f}{pss / 1024:>8.1f}{uss / 1024:>8.1f}{count:>7.0f}")


def idle_round(args, kinds, paths, brevora, env, work_dir):
    viewer = os.path.join(os.path.dirname(brevora), "brevora-view")
    instance = start_instance(viewer, env, os.path.join(work_dir, "instance.log"))
    try:
        for kind in kinds:
            caller = subprocess.Popen([brevora, paths[kind]], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            window = window_of(caller.pid, env)
            if window is None:
                caller.kill()
                caller.wait()
                raise Failed(f"the idle measurement's preview of {kind} showed no window")
            ran = program_of(caller.pid)
            time.sleep(1)  # drawn, as a user would see it
            if close_with_escape(caller, window, env)[0] != 0 or ran != HANDED_OFF:
                raise Failed(f"the idle measurement's preview of {kind} ran {ran} or did not close with status 0")
        time.sleep(args.idle_wait_s)
        return tree_table(instance.pid)
    finally:
        stop(instance.pid)
        instance.wait()


def series(args, series_paths, brevora, desktop):
    # The series tests the instance over many previews, not the caller's 50 ms patience: on a machine too busy for
    # the instance to answer that fast, a preview would start cold and the series would test nothing.
    env = dict(desktop.env, BREVORA_WARM_ACCEPT_MS="5000")
    openbox = desktop.start_window_manager()
    pid = None
    try:
        # The first preview starts cold and leaves the instance behind, as brevora does for a user.
        first = subprocess.Popen([brevora, series_paths[0]], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = window_of(first.pid, env, timeout=60)
        if window is None or close_with_escape(first, window, env)[0] != 0:
            first.kill()
            raise Failed("the first, cold preview of the series did not open and close")
        pid = wait_for(lambda: instance_pid(env), 30)
        if pid is None:
            raise Failed("the first preview left no warm instance behind")
        time.sleep(1.5)  # the hidden page loads
        print(f"series: instance {pid} idle before the first hand-off: {describe(health(pid))}")
        marks = sorted({mark for mark in (10, 100, args.series) if mark <= args.series})
        escapes = []
        started = time.monotonic()
        for number in range(1, args.series + 1):
            path = series_paths[number % len(series_paths)]
            caller = subprocess.Popen([brevora, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = window_of(caller.pid, env)
            if window is None:
                caller.kill()
                caller.wait()
                raise Failed(f"preview {number} of the series showed no window within 20 s; instance: "
                             f"{describe(health(pid))}")
            ran = program_of(caller.pid)
            if args.series_close == "kill":
                # Killed as soon as its window shows: the page may still be loading, with calls under way.
                caller.kill()
                caller.wait()
                if wait_for(lambda: visible_window(caller.pid, env) is None, 20) is None:
                    raise Failed(f"the window of killed preview {number} stayed; instance: {describe(health(pid))}")
                if ran != HANDED_OFF:
                    raise Failed(f"preview {number} ran {ran}")
                report_mark(number, marks, started, pid)
                continue
            time.sleep(args.series_look_ms / 1000)
            status, ms = close_with_escape(caller, window, env)
            escapes.append(ms)
            if status is None:
                caller.kill()
                caller.wait()
                raise Failed(f"Escape did not close preview {number}; instance: {describe(health(pid))}")
            if status != 0 or ran != HANDED_OFF:
                raise Failed(f"preview {number} ended with status {status}, running {ran}")
            report_mark(number, marks, started, pid)
        if escapes:
            print(f"series: Escape to brevora's end, {args.series_look_ms} ms after the window showed: median "
                  f"{statistics.median(escapes):.0f} ms, slowest {max(escapes):.0f} ms, over 200 ms "
                  f"{sum(1 for ms in escapes if ms > 200)} of {len(escapes)}")
        if instance_pid(env) != pid:
            raise Failed("the instance of the series was replaced during it")
    finally:
        if pid is not None:
            stop(pid)
        desktop.stop_process(openbox)


def linger(args, path, brevora, viewer, env, log_path):
    instance = start_instance(viewer, dict(env, BREVORA_WARM_LINGER_MS=str(args.linger_ms)), log_path)
    try:
        caller = subprocess.Popen([brevora, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if window_of(caller.pid, env) is None:
            caller.kill()
            caller.wait()
            raise Failed("the linger measurement's preview showed no window")
        caller.terminate()
        caller.wait()
        closed = time.monotonic()
        instance.wait(timeout=args.linger_ms / 1000 + 60)
        ended = (time.monotonic() - closed) * 1000 - args.linger_ms
        left = [name for name in os.listdir(socket_dir(env)) if name.endswith(".socket")]
        print(f"linger: the instance ended {ended:.0f} ms after its idle time of {args.linger_ms} ms had passed; "
              f"its socket {'stayed behind' if left else 'went with it'}")
    finally:
        if instance.poll() is None:
            stop(instance.pid)
            instance.wait()


def run_parts(args, kinds, parts, desktop):
    work_dir = desktop.work_dir
    brevora = os.path.abspath(args.brevora)
    viewer = os.path.join(os.path.dirname(brevora), "brevora-view")
    tools = startup.find_programs(args.programs)
    paths = startup.write_files(kinds, work_dir)
    desktop.start_display()
    desktop.isolate(runtime=True)
    env = desktop.env
    env.update(NO_AT_BRIDGE="1", GTK_A11Y="none")
    # The warm start is on unless switched off; nothing inherited may switch it off or change its waiting.
    for name in ("WAYLAND_DISPLAY", "GDK_BACKEND", "BREVORA_NO_WARM", "BREVORA_WARM_ACCEPT_MS",
                 "BREVORA_WARM_LINGER_MS", "BREVORA_WARM_INSTANCE", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"):
        env.pop(name, None)
    desktop.start_session_bus()
    try:
        if "idle" in parts:
            builds = [("main", brevora)]
            if args.candidate:
                builds.append(("candidate", os.path.abspath(args.candidate)))
            idle(args, kinds, paths, builds, desktop)
        if "campaign" in parts:
            campaign(args, kinds, paths, tools, brevora, viewer, env, os.path.join(work_dir, "instance.log"))
        if "series" in parts and args.series > 0:
            series(args, [paths[kind] for kind in kinds], brevora, desktop)
        if "linger" in parts:
            linger(args, paths[kinds[0]], brevora, viewer, env, os.path.join(work_dir, "instance.log"))
        return 0
    except Failed as failure:
        print(f"run_warm_bench: {failure}", file=sys.stderr)
        return 1
    finally:
        # Anything still listening in the script's runtime folder is an instance the script started.
        leftover = instance_pid(env)
        if leftover is not None:
            stop(leftover)


def main(argv):
    parser = argparse.ArgumentParser(prog="run_warm_bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--brevora", default=os.path.join(ROOT, "build", "src", "brevora"))
    parser.add_argument("--programs", default=os.path.join(ROOT, "build", "bench", "startup"),
                        help="the folder that holds the start-up benchmark's paint_clock")
    parser.add_argument("--files", default="md,cpp,jpeg")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--series", type=int, default=200)
    parser.add_argument("--series-close", choices=("escape", "kill"), default="escape",
                        help="how each preview of the series ends: Escape in its window, or its brevora killed as "
                             "soon as the window shows")
    parser.add_argument("--series-look-ms", type=int, default=0,
                        help="how long each preview of the series is looked at before Escape")
    parser.add_argument("--linger-ms", type=int, default=3000)
    parser.add_argument("--candidate", help="idle: a second build of brevora, measured in the same rounds")
    parser.add_argument("--idle-rounds", type=int, default=3)
    parser.add_argument("--idle-wait-s", type=float, default=5, help="idle: how long after the last close")
    parser.add_argument("--only", default=",".join(PARTS), help=f"which parts to run, of {', '.join(PARTS)}")
    parser.add_argument("--variant-env", action="append", metavar="NAME=VALUE",
                        help="measure warm and cold also with this variable set, in the same rounds (repeatable)")
    parser.add_argument("--work-dir")
    args = parser.parse_args(argv)
    kinds = [kind.strip() for kind in args.files.split(",") if kind.strip() in startup.FILES]
    parts = [part.strip() for part in args.only.split(",") if part.strip()]
    if not kinds or any(part not in PARTS for part in parts):
        parser.error("--files takes some of md, cpp, jpeg; --only some of " + ", ".join(PARTS))
    if "campaign" in parts and args.runs < 7:
        parser.error("at least 7 runs, so that the medians mean something")

    with Desktop("run_warm_bench", args.work_dir) as desktop:
        return run_parts(args, kinds, parts, desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
