"""Playback and memory figures of videos, songs and fonts, from the real program under Xvfb. A benchmark, not a
test module (pytest collects it only when named): run it through run_e2e.py, as scripts/bench media does, with
BREVORA_MEDIA_BENCH_DIR naming the folder of bench/startup's files (clip-1080p.mp4, clip-4k.webm, song-5min.mp3,
serif-cjk.ttc) and, optionally, of the hostile corpora's.

Prints, for the 1080p video played for 15 seconds: the frames shown and dropped (getVideoPlaybackQuality), the
processor time of the whole process tree as a share of one core, and how far the media clock drifted from the wall
clock; then for each file the peak resident memory of the web process and of the whole tree.
"""

import glob
import os
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness.processes import process_tree  # noqa: E402

FOLDER = os.environ.get("BREVORA_MEDIA_BENCH_DIR", "")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return total / TICKS


def peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def web_process(pids):
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
                if comm.read().strip() == "WebKitWebProces":
                    return pid
        except OSError:
            pass
    return None


@pytest.fixture
def folder():
    if not FOLDER:
        pytest.skip("scripts/bench media sets BREVORA_MEDIA_BENCH_DIR")
    return FOLDER


def test_playback_of_the_1080p_video(open_preview, folder):
    page = open_preview(os.path.join(folder, "clip-1080p.mp4"))
    page.wait_for("document.querySelector('video').currentTime > 0.5", timeout=30)
    pids = process_tree(page.run.pid)
    start = page.js("const q = document.querySelector('video').getVideoPlaybackQuality();"
                    "return [q.totalVideoFrames, q.droppedVideoFrames, document.querySelector('video').currentTime]")
    cpu_before, wall_before = cpu_seconds(pids), time.monotonic()
    time.sleep(15)
    end = page.js("const q = document.querySelector('video').getVideoPlaybackQuality();"
                  "return [q.totalVideoFrames, q.droppedVideoFrames, document.querySelector('video').currentTime]")
    cpu, wall = cpu_seconds(process_tree(page.run.pid)) - cpu_before, time.monotonic() - wall_before
    frames, dropped = end[0] - start[0], end[1] - start[1]
    drift = (end[2] - start[2]) - wall
    print(f"\n1080p H.264 for {wall:.1f} s: {dropped}/{frames} frames dropped, processor {cpu / wall * 100:.0f}% of one"
          f" core, media clock {drift * 1000:+.0f} ms against the wall clock")


def _bench_files():
    if not FOLDER:
        return []
    names = ["clip-1080p.mp4", "clip-4k.webm", "song-5min.mp3", "serif-cjk.ttc"]
    return [os.path.join(FOLDER, name) for name in names] + sorted(glob.glob(os.path.join(FOLDER, "hostile", "*")))


@pytest.mark.parametrize("path", _bench_files(), ids=os.path.basename)
def test_peak_memory_of(open_preview, folder, path):
    started = time.monotonic()
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container.media-mode video, #preview-container .font-view,"
                  " #preview-container .unsupported') !== null", timeout=30)
    shown = time.monotonic() - started
    time.sleep(4)
    pids = process_tree(page.run.pid)
    web = web_process(pids)
    outcome = page.js("return document.querySelector('.unsupported') ? 'card' : 'view'")
    closed = time.monotonic()
    page.press("\ue00c")  # Escape
    page.wait_closed(timeout=10)
    print(f"\n{os.path.basename(path):<48} {outcome:<5} shown {shown * 1000:5.0f} ms  web process peak "
          f"{peak_kib(web) / 1024 if web else 0:4.0f} MiB  tree {sum(peak_kib(pid) for pid in pids) / 1024:4.0f} MiB"
          f"  Escape closed in {(time.monotonic() - closed) * 1000:.0f} ms")
