#!/usr/bin/python3
"""Start-up benchmark: process start -> window mapped -> content final on screen, for brevora against two floors.

usage: run_startup_bench.py [--brevora PROGRAM] [--programs DIR] [--candidate PROGRAM] [--files md,cpp,jpeg]
                            [--peers mousepad] [--runs N] [--frames DIR] [--work-dir DIR] [--check-clock]

Takes paint_clock and the floor programs of this folder from --programs (the build's bench/startup folder, where
the project's build puts them), starts its own Xvfb without a window manager or compositor and its own session bus
(dbus-daemon), writes the files to preview, and runs one interleaved campaign: one discarded warm-up run of each
program on each file, then N rounds (default 9) of brevora, the peers and the scheme floor on each file in turn,
followed by the bare floor. It prints the medians of "mapped", "content" (the first frame that shows text or an
image) and "final" (the last change, counted only after content) for each program and file, with the number of
failed runs (no content before the clock's time-out), which count in no median; then brevora's ratios to the scheme
floor on the same file, the first content of each file against the first file's, and against the scheme floor on
the first file, all measured in the same campaign; and the light-flash check: the largest share of light pixels
(luma above 60 %) in any frame a
program showed before its content was final. --frames DIR keeps every distinct frame of the first measured run of
each program as PPM images.

The files (--files picks some of them, in this order):
  md      a Markdown file of about 10 KB: headings, emphasis, links, lists and a fenced code block per section
  cpp     a C++ source file of about 200 KB: classes, templates, comments, literals
  jpeg    a 4000 x 3000 JPEG (ImageMagick: fractal plasma with Gaussian grain, quality 85, about 3 MB)
  jpeg5m  a 4032 x 3024 JPEG of the same kind at quality 92 (4:2:0), about 5 MB: a phone's photo
  jpeg20m a 6000 x 4000 JPEG of the same kind at quality 93 (4:4:4), about 21 MB: above the size that brevora sends
          straight to the web view, so its helper decodes it and sends a smaller JPEG
  cpp1m   the C++ file's text repeated to 1 MiB
  js1m    a JavaScript file of 1 MiB: functions, template literals, regular expressions, comments
  md1m    the Markdown file's text repeated to 1 MiB
  mp4     a 1080p H.264 video with AAC sound, 20 seconds at 30 frames a second (ffmpeg's test pattern)
  webm4k  a 3840 x 2160 VP9 video, 5 seconds at 30 frames a second
  mp3     a 5-minute MP3 song with a 600 x 600 cover and its tags
  cjkfont a CJK font collection of about 26 MB (Noto Serif CJK, fonts-noto-cjk)

The programs:
  brevora        the program on each file (the stored page, get_file_preview and the page's renderer)
  candidate      --candidate PROGRAM: a second build of brevora, measured in the same rounds, to judge a change
  scheme floor   floor_scheme on the same file: a custom scheme and one JS -> native reply that draws it, the text
                 in a <pre> or the image's Base64 text as a data: URL fitted into the window, which is the payload
                 brevora carries for an image
  bare floor     floor_bare: a web view showing a short page from a string
  mousepad       --peers mousepad: the text editor on each text file (its own highlighting), as a native peer
  mpv            --peers mpv: the media player on each video and song, as a native peer
  gnome-font-viewer  --peers gnome-font-viewer: the font viewer on each font, as a native peer
                 (for a video, song or font: a text the size of its record, which is all that brevora's page
                 gets before it plays the file or asks for its pictures)
  ffmpeg floor   printed with mpv: ffmpeg decoding the first frame of each video to nothing (no window), the
                 native floor of showing one

--check-clock checks the clock instead: clock_check maps a dark window and repaints it lighter 300 ms after its
map event; "final" minus "mapped" should come out at 300 ms plus the time to the map event and one frame.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness.desktop import Desktop  # noqa: E402


def find_programs(programs_dir):
    programs = {}
    for name in ("paint_clock", "floor_bare", "floor_scheme", "floor_warm", "floor_ask", "clock_check"):
        programs[name] = os.path.join(programs_dir, name)
        if not os.access(programs[name], os.X_OK):
            raise SystemExit(f"run_startup_bench: no {name} in {programs_dir}; build the project first (scripts/build)")
    return programs


def markdown_file(path):
    parts = ["# Start-up benchmark\n\nA Markdown file of about ten kilobytes, as a preview would meet it.\n"]
    section = 0
    while sum(len(part) for part in parts) < 10 * 1024:
        section += 1
        parts.append(
            f"\n## Section {section}\n\nSome *emphasis*, some **strong text**, a [link](https://example.org/{section}) "
            "and `inline code` in a paragraph long enough to wrap across the window at least once or twice.\n\n"
            f"- first point of section {section}\n- second point\n- third point\n\n"
            f"```python\ndef section_{section}(value):\n    return value * {section}\n```\n"
        )
    with open(path, "w", encoding="utf-8") as output:
        output.write("".join(parts))


def cpp_file(path):
    parts = ["// Start-up benchmark: a C++ source file of about 200 KB, as a preview would meet it.\n"
             "#include <algorithm>\n#include <map>\n#include <memory>\n#include <string>\n#include <vector>\n\n"
             "namespace bench {\n"]
    unit = 0
    while sum(len(part) for part in parts) < 200 * 1024:
        unit += 1
        parts.append(
            f"\n/// A store of records keyed by name, number {unit}.\n"
            f"template <typename Value>\nclass Store{unit} {{\npublic:\n"
            f"    explicit Store{unit}(std::size_t capacity = {unit * 16}) : m_capacity(capacity) {{}}\n\n"
            "    bool insert(const std::string& name, Value value) {\n"
            "        if (m_items.size() >= m_capacity) {\n"
            "            return false;  // full: the caller decides what to drop\n"
            "        }\n"
            "        auto [it, inserted] = m_items.emplace(name, std::move(value));\n"
            "        return inserted;\n    }\n\n"
            "    [[nodiscard]] std::vector<std::string> names() const {\n"
            "        std::vector<std::string> out;\n"
            "        out.reserve(m_items.size());\n"
            "        for (const auto& [name, _] : m_items) {\n            out.push_back(name);\n        }\n"
            "        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });\n"
            "        return out;\n    }\n\n"
            f"    static constexpr double scale = {unit}.5e-3;\n"
            f"    static constexpr const char* label = \"store-{unit}\";\n\n"
            "private:\n    std::size_t m_capacity;\n    std::map<std::string, Value> m_items;\n};\n\n"
            f"int use_store_{unit}(int seed) {{\n"
            f"    Store{unit}<int> store;\n"
            "    for (int i = 0; i < seed; ++i) {\n"
            f"        store.insert(\"item\" + std::to_string(i), i * {unit} % 97);\n"
            "    }\n"
            f"    return static_cast<int>(store.names().size()) + 0x{unit:x};\n}}\n"
        )
    parts.append("\n}  // namespace bench\n")
    with open(path, "w", encoding="utf-8") as output:
        output.write("".join(parts))


def repeated_to_mib(write):
    def make(path):
        write(path)
        with open(path, encoding="utf-8") as source:
            text = source.read()
        with open(path, "w", encoding="utf-8") as output:
            output.write((text * (1048576 // len(text) + 1))[:1048576])
    return make


def js_file(path):
    parts = ["// Start-up benchmark: a JavaScript file of 1 MiB, as a preview would meet it.\n'use strict';\n\n"]
    unit = 0
    while sum(len(part) for part in parts) < 1048576:
        unit += 1
        parts.append(
            f"/**\n * Formats record {unit} for the log.\n * @param {{object}} record\n */\n"
            f"function format{unit}(record, options = {{ width: {unit % 80 + 20}, pad: ' ' }}) {{\n"
            "  const name = String(record.name ?? 'unknown').replace(/[^\\w-]+/g, '_');\n"
            f"  const line = `${{name}}: ${{record.values.map((v) => v * {unit}).join(', ')}}`;\n"
            "  if (line.length > options.width) {\n"
            "    return line.slice(0, options.width - 1) + '…';  // cut\n"
            "  }\n"
            f"  return line.padEnd(options.width, options.pad) + \"#{unit}\";\n}}\n\n"
            f"export const table{unit} = new Map([[\"a{unit}\", {unit}], ['b', 0x{unit:x}], [`c`, {unit}.5e-3]]);\n\n")
    with open(path, "w", encoding="utf-8") as output:
        output.write("".join(parts)[:1048576])


def jpeg_file(path):
    subprocess.run(["convert", "-seed", "7", "-size", "4000x3000", "plasma:fractal", "-attenuate", "0.6", "+noise",
                    "Gaussian", "-quality", "85", path], check=True)


def photo_jpeg(width, height, quality, sampling):
    """The plasma with grain as a photo of width x height, at quality with the chroma sampling given."""
    def write(path):
        subprocess.run(["convert", "-seed", "7", "-size", f"{width}x{height}", "plasma:fractal", "-attenuate", "0.6",
                        "+noise", "Gaussian", "-sampling-factor", sampling, "-quality", str(quality), path], check=True)
    return write


FILES = {
    "md": ("notes.md", markdown_file),
    "cpp": ("source.cpp", cpp_file),
    "jpeg": ("photo.jpg", jpeg_file),
    "jpeg5m": ("phone.jpg", photo_jpeg(4032, 3024, 92, "4:2:0")),
    "jpeg20m": ("camera.jpg", photo_jpeg(6000, 4000, 93, "4:4:4")),
    "cpp1m": ("large.cpp", repeated_to_mib(cpp_file)),
    "js1m": ("large.js", js_file),
    "md1m": ("large.md", repeated_to_mib(markdown_file)),
}
def ffmpeg_file(*arguments):
    def write(path):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *arguments, path], check=True, timeout=900)
    return write


def song_file(path):
    cover = path + ".cover.png"
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=600x600", "-frames:v", "1",
                    cover], check=True)
    ffmpeg_file("-f", "lavfi", "-i", "sine=f=330:duration=300", "-i", cover, "-map", "0", "-map", "1",
                "-c:a", "libmp3lame", "-b:a", "192k", "-c:v", "png", "-id3v2_version", "3",
                "-disposition:v", "attached_pic", "-metadata", "title=Five Minutes", "-metadata", "artist=Sines",
                "-metadata", "album=Bench")(path)
    os.remove(cover)


def cjk_font_file(path):
    subprocess.run(["cp", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", path], check=True)


FILES.update({
    "mp4": ("clip-1080p.mp4", ffmpeg_file("-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20",
                                          "-f", "lavfi", "-i", "sine=f=440:duration=20", "-c:v", "libx264",
                                          "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac")),
    "webm4k": ("clip-4k.webm", ffmpeg_file("-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=5",
                                           "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                           "-b:v", "12M", "-row-mt", "1")),
    "mp3": ("song-5min.mp3", song_file),
    "cjkfont": ("serif-cjk.ttc", cjk_font_file),
})
TEXT_FILES = {"md", "cpp", "cpp1m", "js1m", "md1m"}
VIDEO_FILES = {"mp4", "webm4k"}
MEDIA_FILES = VIDEO_FILES | {"mp3"}
FONT_FILES = {"cjkfont"}
PEERS = {"mousepad": ["mousepad", "--disable-server"],
         "mpv": ["mpv", "--no-config", "--really-quiet", "--vo=x11", "--hwdec=no", "--force-window=yes",
                 "--keep-open=yes", "--geometry=800x600"],
         "gnome-font-viewer": ["gnome-font-viewer"]}
# The files each peer is a peer for.
PEER_FILES = {"mousepad": TEXT_FILES, "mpv": MEDIA_FILES, "gnome-font-viewer": FONT_FILES}


def floor_payload(kind, path):
    """The file the scheme floor shows for kind: the file itself, except for a video, song or font, whose record is
    a few hundred bytes of JSON (the page plays or asks for the rest): a text of that size stands for it."""
    if kind not in MEDIA_FILES | FONT_FILES:
        return path
    stand_in = path + ".record.txt"
    record = "{\"file_type\":\"video\",\"content\":\"{\\\"source\\\":\\\"file:///tmp/clip.mp4\\\"}\"}\n"
    with open(stand_in, "w", encoding="utf-8") as out:
        # Enough lines for the clock to tell text on screen from an empty page.
        out.write(record * 24)
    return stand_in


def ffmpeg_floor(paths, runs):
    """Median milliseconds for ffmpeg to decode the first frame of each video to nothing, by kind."""
    floors = {}
    for kind, path in paths.items():
        if kind not in VIDEO_FILES:
            continue
        times = []
        for _ in range(runs):
            started = time.monotonic()
            subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-frames:v", "1", "-f", "null", "-"],
                           check=True, timeout=120)
            times.append((time.monotonic() - started) * 1000)
        floors[kind] = statistics.median(times)
    return floors


def write_files(kinds, work_dir):
    """Writes the files of kinds into work_dir, unless they are there already; returns their paths by kind."""
    paths = {}
    for kind in kinds:
        name, write = FILES[kind]
        paths[kind] = os.path.join(work_dir, name)
        if not os.path.exists(paths[kind]):
            write(paths[kind])
    return paths


def measure(clock, command, env, frames_dir=None):
    """One run's figures, or None when the window showed no content (the clock's status 3): a failed run."""
    line = [clock]
    if frames_dir:
        os.makedirs(frames_dir, exist_ok=True)
        line += ["--frames", frames_dir]
    done = subprocess.run([*line, "--", *command], env=env, capture_output=True, text=True, timeout=120, check=False)
    if done.returncode == 3:
        return None
    if done.returncode != 0:
        raise SystemExit(f"run_startup_bench: {command[0]} was not measured: {done.stderr.strip()}")
    return json.loads(done.stdout)


def median_times(runs):
    """The medians of mapped, first content and final over the runs that showed content."""
    return tuple(statistics.median(run[name] for run in runs) for name in ("mapped_ms", "first_content_ms", "final_ms"))


def campaign(args, kinds, peers, desktop):
    tools = find_programs(args.programs)
    paths = write_files(kinds, desktop.work_dir)
    desktop.start_display()
    desktop.isolate()
    env = desktop.env
    env.update(NO_AT_BRIDGE="1", GTK_A11Y="none")
    # Cold starts are measured here (the warm start has run_warm_bench.py).
    env["BREVORA_NO_WARM"] = "1"
    if not desktop.start_session_bus():
        print("no dbus-daemon: measuring without a session bus")

    if args.check_clock:
        gaps = []
        for _ in range(args.runs):
            run = measure(tools["paint_clock"], [tools["clock_check"], "300"], env)
            if run is None:
                raise SystemExit("run_startup_bench: clock_check's repaint was not seen as content")
            gaps.append(run["final_ms"] - run["mapped_ms"])
        print("clock_check repaints 300 ms after its map event; final - mapped in ms:",
              " ".join(f"{gap:.1f}" for gap in gaps), f"(median {statistics.median(gaps):.1f})")
        return 0

    # One round: each program on each file, brevora next to the floor on the same file, then the bare floor.
    programs = []
    for kind in kinds:
        programs.append((("brevora", kind), [os.path.abspath(args.brevora), paths[kind]]))
        if args.candidate:
            programs.append((("candidate", kind), [os.path.abspath(args.candidate), paths[kind]]))
        for peer in peers:
            if kind in PEER_FILES[peer]:
                programs.append(((peer, kind), [*PEERS[peer], paths[kind]]))
        programs.append((("scheme floor", kind), [tools["floor_scheme"], floor_payload(kind, paths[kind])]))
    programs.append((("bare floor", ""), [tools["floor_bare"]]))
    for _key, command in programs:
        measure(tools["paint_clock"], command, env)
    results = {key: [] for key, _ in programs}
    for round_number in range(args.runs):
        for key, command in programs:
            frames = None
            if args.frames and round_number == 0:
                frames = os.path.join(args.frames, "-".join(part for part in key if part).replace(" ", "-"))
            results[key].append(measure(tools["paint_clock"], command, env, frames))

    print(f"{args.runs} interleaved runs each after one warm-up; medians in milliseconds since process start")
    print(f"{'program':<14}{'file':<7}{'mapped':>9}{'content':>9}{'final':>9}  failed"
          f"   {'max light share':>15}  runs with a light frame")
    medians = {}
    for key, runs in results.items():
        good = [run for run in runs if run is not None]
        failed = len(runs) - len(good)
        if not good:
            print(f"{key[0]:<14}{key[1]:<7}{'every run failed: no content':>27}  {failed}/{len(runs)}")
            continue
        medians[key] = median_times(good)
        light = max(run["max_light_fraction"] for run in good)
        flashed = sum(1 for run in good if run["light_frames"] > 0)
        mapped, content, final = medians[key]
        print(f"{key[0]:<14}{key[1]:<7}{mapped:>9.1f}{content:>9.1f}{final:>9.1f}  {failed}/{len(runs)}"
              f"   {light:>15.3f}  {flashed}/{len(good)}")
    names = ["brevora", "candidate"] if args.candidate else ["brevora"]
    for name in names:
        for kind in kinds:
            floor = medians.get(("scheme floor", kind))
            ours = medians.get((name, kind))
            if floor and ours:
                print(f"{name} / scheme floor on {kind}: mapped {ours[0] / floor[0]:.2f}x, "
                      f"content {ours[1] / floor[1]:.2f}x, final {ours[2] / floor[2]:.2f}x")
    first = kinds[0]
    floor_first = medians.get(("scheme floor", first))
    for name in names + peers:
        base = medians.get((name, first))
        for kind in kinds[1:]:
            ours = medians.get((name, kind))
            if base and ours and floor_first:
                print(f"{name} content on {kind}: {ours[1] / base[1]:.2f}x its {first}, "
                      f"{ours[1] / floor_first[1]:.2f}x the scheme floor on {first}")
    for peer in peers:
        for kind in kinds:
            ours, theirs = medians.get(("brevora", kind)), medians.get((peer, kind))
            if ours and theirs:
                print(f"brevora / {peer} on {kind}: content {ours[1] / theirs[1]:.2f}x, final {ours[2] / theirs[2]:.2f}x")
    if "mpv" in peers:
        for kind, floor in ffmpeg_floor(paths, args.runs).items():
            ours = medians.get(("brevora", kind))
            line = f"ffmpeg floor on {kind} (first frame decoded, no window): {floor:.0f} ms"
            print(line + (f"; brevora content {ours[1] / floor:.2f}x it" if ours else ""))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="run_startup_bench", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--brevora", default=os.path.join(ROOT, "build", "src", "brevora"))
    parser.add_argument("--programs", default=os.path.join(ROOT, "build", "bench", "startup"),
                        help="the folder that holds paint_clock, floor_bare, floor_scheme and clock_check")
    parser.add_argument("--candidate", help="a second build of brevora to measure in the same rounds")
    parser.add_argument("--files", default="md,cpp,jpeg", help=f"which files to preview, of {', '.join(FILES)}")
    parser.add_argument("--peers", default="", help=f"peer programs to measure on the text files, of {', '.join(PEERS)}")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--frames", help="keep the frames of the first measured run of each program here")
    parser.add_argument("--work-dir", help="write the files here instead of a temporary folder (kept)")
    parser.add_argument("--check-clock", action="store_true", help="measure clock_check instead of the campaign")
    args = parser.parse_args(argv)
    if args.runs < 7:
        parser.error("at least 7 runs, so that the medians mean something")
    kinds = [kind.strip() for kind in args.files.split(",") if kind.strip()]
    unknown = [kind for kind in kinds if kind not in FILES]
    if unknown or not kinds:
        parser.error(f"--files takes some of {', '.join(FILES)}, not {args.files!r}")
    peers = [peer.strip() for peer in args.peers.split(",") if peer.strip()]
    if any(peer not in PEERS for peer in peers):
        parser.error(f"--peers takes some of {', '.join(PEERS)}, not {args.peers!r}")

    with Desktop("run_startup_bench", args.work_dir) as desktop:
        return campaign(args, kinds, peers, desktop)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
