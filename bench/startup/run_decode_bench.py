#!/usr/bin/python3
"""Decode-to-content benchmark: brevora against eog on pictures the web view cannot draw, which brevora decodes in
its helper process, plus the peak memory of brevora's main process and of the helper.

usage: run_decode_bench.py [--brevora PROGRAM] [--decoder PROGRAM] [--baseline PROGRAM] [--baseline-decoder PROGRAM]
                           [--programs DIR] [--runs N] [--files tiff,heic,dng,dng-raw] [--work-dir DIR]

Uses paint_clock and the Xvfb and session-bus set-up of run_startup_bench.py (process start -> first content and
content final on screen). Writes the pictures, runs one discarded warm-up of each program on each file, then N
interleaved rounds (default 7) of brevora (and of the --baseline build of brevora, when given, so that a change is
measured before and after in one campaign) and eog on each file in turn, and prints the medians of "content" (the
first frame that shows the picture, or its first screen) and "final", and their ratios to eog. Then, once per file:
the main process's peak resident memory (VmHWM, read once the content is final) and the helper's (GNU time on the
helper run alone on the file, as brevora runs it at start-up).

The files, 24 megapixels each (6000 x 4000):
  tiff      ImageMagick's fractal plasma with Gaussian grain, uncompressed 8-bit RGB TIFF (72 MB)
  heic      the same picture as HEIC (ImageMagick through libheif, quality 85)
  dng       a camera RAW file (bench/make_dng): 16-bit RGGB sensor data with the camera's full-size JPEG preview
  dng-raw   the same sensor data without a preview: the helper demosaics it at half size
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, HERE)
import run_startup_bench as startup  # noqa: E402
from harness.desktop import Desktop  # noqa: E402

MAKE_DNG = os.path.join(ROOT, "bench", "make_dng")
SIZE = "6000x4000"


def write_files(work_dir, kinds):
    picture = os.path.join(work_dir, "picture.jpg")
    files = {
        "tiff": os.path.join(work_dir, "photo.tiff"),
        "heic": os.path.join(work_dir, "photo.heic"),
        "dng": os.path.join(work_dir, "photo.dng"),
        "dng-raw": os.path.join(work_dir, "sensor.dng"),
    }
    if not os.path.exists(picture):
        subprocess.run(["convert", "-seed", "7", "-size", SIZE, "plasma:fractal", "-attenuate", "0.6", "+noise",
                        "Gaussian", "-quality", "92", picture], check=True)
    makers = {
        "tiff": ["convert", picture, "-compress", "none", files["tiff"]],
        "heic": ["convert", picture, "-quality", "85", files["heic"]],
        "dng": [MAKE_DNG, files["dng"], "--width", "6000", "--height", "4000", "--preview", picture],
        "dng-raw": [MAKE_DNG, files["dng-raw"], "--width", "6000", "--height", "4000"],
    }
    unknown = set(kinds) - set(files)
    if unknown:
        raise SystemExit(f"run_decode_bench: no such file kind: {', '.join(sorted(unknown))}")
    for kind in kinds:
        if not os.path.exists(files[kind]):
            subprocess.run(makers[kind], check=True)
    return {kind: files[kind] for kind in kinds}


def main_process_peak(command, env, settle_s):
    """VmHWM of the program's own process once its content has had settle_s seconds to appear, in MiB."""
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle_s)
        with open(f"/proc/{program.pid}/status", encoding="utf-8") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return float("nan")
    finally:
        program.send_signal(signal.SIGTERM)
        program.wait(timeout=10)


# The file's type as the viewer classifies it, which the helper takes on its command line with the file on its
# standard input.
HELPER_FORMATS = {"tiff": "image/tiff", "heic": "image/heic", "dng": "image/x-adobe-dng",
                  "dng-raw": "image/x-adobe-dng"}


def helper_peak(decoder, mode, path, arguments):
    with open(path, "rb") as file:
        done = subprocess.run(["/usr/bin/time", "-f", "%M %e", decoder, mode, *arguments], stdin=file,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    kib, seconds = done.stderr.strip().splitlines()[-1].split()
    return int(kib) / 1024, float(seconds)


def measure_all(args, desktop):
    work_dir = desktop.work_dir
    tools = startup.find_programs(args.programs)
    files = write_files(work_dir, args.files.split(","))
    desktop.start_display()
    desktop.isolate()
    env = desktop.env
    env.update(NO_AT_BRIDGE="1", GTK_A11Y="none")
    # Cold starts are measured here (the warm start has run_warm_bench.py).
    env["BREVORA_NO_WARM"] = "1"
    desktop.start_session_bus()

    builds = {"brevora": os.path.abspath(args.brevora)}
    if args.baseline:
        builds["baseline"] = os.path.abspath(args.baseline)
    names = [*builds, "eog"]
    programs = []
    for kind, path in files.items():
        for name, program in builds.items():
            programs.append(((name, kind), [program, path]))
        programs.append((("eog", kind), ["eog", "--new-instance", path]))
    for _key, command in programs:
        startup.measure(tools["paint_clock"], command, env)
    results = {key: [] for key, _ in programs}
    for _round in range(args.runs):
        for key, command in programs:
            run = startup.measure(tools["paint_clock"], command, env)
            if run is not None:  # None: no content before the clock's time-out, a failed run
                results[key].append(run)

    print(f"{args.runs} interleaved runs each after one warm-up; median ms from process start to first content "
          f"and to content final; load average {os.getloadavg()[0]:.2f}")
    for kind in files:
        medians = {}
        for name in names:
            runs = results[(name, kind)]
            medians[name] = startup.median_times(runs)[1:] if runs else (float("nan"), float("nan"))
        peer_content, peer_final = medians["eog"]
        for name in names:
            content, final = medians[name]
            failed = args.runs - len(results[(name, kind)])
            ratios = "" if name == "eog" else f"   / eog: content {content / peer_content:.2f}x, final " \
                                              f"{final / peer_final:.2f}x"
            print(f"{kind:<8} {name:<9} content {content:8.1f}   final {final:8.1f}{ratios}   failed runs: {failed}")

    print("peak resident memory, MiB (main process once content is final; helper run alone on the file)")
    # A helper of this tree takes the file's type and its first-screen request; the baseline's, its path.
    decoders = {"brevora": (args.decoder, lambda kind, _path: [HELPER_FORMATS[kind], "first-screen"])}
    if args.baseline and args.baseline_decoder:
        decoders["baseline"] = (args.baseline_decoder, lambda _kind, path: [path])
    for kind, path in files.items():
        for name, program in builds.items():
            settle = statistics.median(run["final_ms"] for run in results[(name, kind)] or [{"final_ms": 5000}])
            main_peak = main_process_peak([program, path], env, settle / 1000 + 2)
            line = f"{kind:<8} {name:<9} main {main_peak:7.1f}"
            if name in decoders:
                decoder, arguments = decoders[name]
                mode = "camera-raw" if kind.startswith("dng") else "raster"
                child_peak, child_seconds = helper_peak(decoder, mode, path, arguments(kind, path))
                line += f"   helper {child_peak:7.1f} ({child_seconds:.2f} s alone)"
            print(line)
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="run_decode_bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--brevora", default=os.path.join(ROOT, "build", "src", "brevora"))
    parser.add_argument("--decoder", default=os.path.join(ROOT, "build", "libexec", "brevora", "brevora-decode"))
    parser.add_argument("--baseline", help="another build of brevora to measure in the same rounds")
    parser.add_argument("--baseline-decoder", help="that build's brevora-decode, for its helper's peak memory")
    parser.add_argument("--programs", default=os.path.join(ROOT, "build", "bench", "startup"),
                        help="the folder that holds paint_clock (the build's bench/startup folder)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--files", default="tiff,heic,dng,dng-raw", help="which of the files below, comma-separated")
    parser.add_argument("--work-dir", help="write here instead of a temporary folder (kept)")
    args = parser.parse_args(argv)
    if shutil.which("eog") is None:
        parser.error("eog is not installed")

    with Desktop("run_decode_bench", args.work_dir) as desktop:
        return measure_all(args, desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
