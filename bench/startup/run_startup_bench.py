#!/usr/bin/python3
"""Start-up benchmark: process start -> window mapped -> content final on screen, for brevora against two floors.

usage: run_startup_bench.py [--brevora PROGRAM] [--programs DIR] [--candidate PROGRAM] [--files md,cpp,jpeg]
                            [--variant-env NAME=VALUE ...] [--peers mousepad] [--runs N] [--frames DIR]
                            [--work-dir DIR] [--check-clock]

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
  pdf1    a PDF of one page of text (bench/corpus/pdf_corpus.py)
  pdf300  a PDF of 300 pages of text
  pdfscan a scanned PDF of about 50 MB: 20 pages, each a 2550 x 3300 JPEG (ImageMagick's plasma, quality 90)
  dir10k  a folder of 10,000 empty files and 100 sub-folders
  dir200k a folder of 200,000 empty files and 100 sub-folders
  zip2g   a zip of 50,000 stored entries of 40 KiB each, 2 GB, written sparse (its data are holes of zeros)
  tarzst  a .tar.zst of 5,000 entries of 100 KiB of random bytes, about 500 MB
  csv1m   a comma-separated file of 1 MiB: an id, a quoted name with a comma, two numbers and a date a row
  csv50m  the same rows to 50 MB (the first MiB is shown)
  docx100 a Word document of 100 pages: headings, paragraphs, a table every ten pages, a picture every five
  xlsx20  a workbook of 20 sheets of 100,000 rows of four cells each (its first sheet is shown)
  mp4     a 1080p H.264 video with AAC sound, 20 seconds at 30 frames a second (ffmpeg's test pattern)
  webm4k  a 3840 x 2160 VP9 video, 5 seconds at 30 frames a second
  mp3     a 5-minute MP3 song with a 600 x 600 cover and its tags
  cjkfont a CJK font collection of about 26 MB (Noto Serif CJK, fonts-noto-cjk)

The programs:
  brevora        the program on each file (the stored page, get_file_preview and the page's renderer)
  candidate      --candidate PROGRAM: a second build of brevora, measured in the same rounds, to judge a change
  variant        --variant-env NAME=VALUE (repeatable): brevora again, with these variables added to its
                 environment, in the same rounds (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 measures the web
                 process's sandbox)
  scheme floor   floor_scheme on the same file: a custom scheme and one JS -> native reply that draws it, the text
                 in a <pre> or the image's Base64 text as a data: URL fitted into the window, which is the payload
                 brevora carries for an image; not on docx100 and xlsx20, whose zip bytes it cannot show
                 (for a PDF: its first page drawn 800 pixels wide by pdftoppm beforehand, as a PNG, which is what
                 brevora shows first)
  bare floor     floor_bare: a web view showing a short page from a string
  mousepad       --peers mousepad: the text editor on each text file (its own highlighting), as a native peer
  file-roller    --peers file-roller: the archive manager on each archive, as a native peer
  ls -la, bsdtar -tvf   the native floors of folders and archives: the command run to its end, its output read
                 through a pipe (time from start to exit, in the content column)
  evince         --peers evince: the document viewer on each PDF, as a native peer
  pdftoppm       on each PDF, in the same rounds: `pdftoppm -f 1 -l 1 -scale-to 800 -png` drawing the first page
                 to a file, the native floor of drawing it (process time; it opens no window)

Each brevora run writes its own marks of the way to the screen (BREVORA_TIMELINE: shell, gtk-ready, window-built,
page-requested, mapped, page-committed, record-answered, page-loaded, in ms since process start); their medians are
printed in time order beside the clock's mapped, content and final, one "timeline" line per program and file.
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
import io
import json
import os
import statistics
import struct
import subprocess
import sys
import tarfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness.desktop import Desktop  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "bench", "corpus"))
import pdf_corpus  # noqa: E402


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


def folder_of(count):
    def write(path):
        os.makedirs(path)
        for i in range(count):
            open(os.path.join(path, f"file-{i:06}.txt"), "wb").close()
        for i in range(100):
            os.makedirs(os.path.join(path, f"folder-{i:03}"))
    return write


def sparse_zip(path, entries=50_000, entry_bytes=40 * 1024):
    """Stored entries of zeros whose data are left as holes: 2 GB that take no room and no time to write."""
    crc = zlib.crc32(bytes(entry_bytes)) & 0xFFFFFFFF
    central = []
    with open(path, "wb") as out:
        for i in range(entries):
            name = f"photos/{i // 1000:02}/IMG_{i:05}.jpg".encode()
            offset = out.tell()
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x5821, crc, entry_bytes, entry_bytes,
                                  len(name), 0) + name)
            out.seek(entry_bytes, os.SEEK_CUR)
            extra = struct.pack("<HHQ", 1, 8, offset) if offset > 0xFFFFFFFF else b""
            central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x5821, crc, entry_bytes,
                                       entry_bytes, len(name), len(extra), 0, 0, 0, 0, min(offset, 0xFFFFFFFF))
                           + name + extra)
        start = out.tell()
        out.write(b"".join(central))
        end = out.tell()
        out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, entries, entries, end - start, start))
        out.write(struct.pack("<IIQI", 0x07064B50, 0, end, 1))
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))


def tar_zst(path, entries=5000, entry_bytes=100 * 1024):
    """Random bytes, which zstd cannot shrink: the file is as large as what it holds."""
    with subprocess.Popen(["zstd", "-q", "-1", "-T0", "-o", path], stdin=subprocess.PIPE) as packer:
        with tarfile.open(fileobj=packer.stdin, mode="w|") as archive:
            for i in range(entries):
                info = tarfile.TarInfo(f"sources/part-{i // 100:02}/blob-{i:05}.bin")
                info.size = entry_bytes
                archive.addfile(info, io.BytesIO(os.urandom(entry_bytes)))
        packer.stdin.close()


def csv_file(size):
    def write(path):
        rows = []
        total = 0
        n = 0
        while total < min(size, 1048576):
            row = f'{n},"Customer {n}, Ltd",{(n * 7919) % 1000},{(n * 104729) % 100000 / 100:.2f},2024-{n % 12 + 1:02d}-01\n'
            rows.append(row)
            total += len(row)
            n += 1
        block = "".join(rows)
        with open(path, "w", encoding="utf-8") as output:
            output.write("id,name,units,total,date\n")
            written = 0
            while written < size - len(block):
                output.write(block)
                written += len(block)
            last = block[:max(size - written - 25, 0)]
            output.write(last[:last.rfind("\n") + 1])
    return write


def docx_file(path):
    from harness import office_files
    chart = subprocess.run(["convert", "-seed", "3", "-size", "640x360", "plasma:fractal", "png:-"],
                           capture_output=True, check=True).stdout
    words = ("the quarterly figures show that every region grew while costs held steady and the teams shipped "
             "their plans on time ").split()
    blocks = []
    pictures = {}
    for page in range(1, 101):
        blocks.append(("h1" if page % 10 == 1 else "h2", f"Section {page}"))
        for paragraph in range(7):
            blocks.append(("p", " ".join(words[(page + paragraph + k) % len(words)] for k in range(60)) + "."))
        blocks.append(("li", f"point {page}.1"))
        blocks.append(("li", f"point {page}.2"))
        if page % 10 == 0:
            blocks.append(("table", [["Region", "Units", "Change"]] + [[f"R{k}", k * page, f"{k}%"] for k in range(8)]))
        if page % 5 == 0:
            name = f"chart{page}.png"
            pictures[name] = chart
            blocks.append(("picture", name))
    office_files.write_docx(path, blocks, pictures)


def xlsx_file(path):
    from harness import office_files

    def sheet(number):
        def write(entry):
            entry.write(b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
                        b'2006/main"><dimension ref="A1:D100000"/><sheetData>')
            chunk = []
            for r in range(1, 100001):
                chunk.append(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c><c r="B{r}" t="inlineStr"><is><t>item {r} of '
                             f'sheet {number}</t></is></c><c r="C{r}"><v>{r * 1.25}</v></c><c r="D{r}"><v>{r % 97}'
                             '</v></c></row>')
                if len(chunk) == 5000:
                    entry.write("".join(chunk).encode())
                    chunk = []
            entry.write("".join(chunk).encode() + b"</sheetData></worksheet>")
        return write
    office_files.write_xlsx(path, [(f"Sheet {n + 1}", []) for n in range(20)],
                            sheet_xml={n: sheet(n + 1) for n in range(20)})


def text_pdf(pages):
    return lambda path: pdf_corpus.text_pdf(path, pages)


def scanned_pdf(path):
    scan = path + ".scan.jpg"
    subprocess.run(["convert", "-seed", "7", "-size", "2550x3300", "plasma:fractal", "-quality", "90", scan],
                   check=True)
    pdf_corpus.scanned_pdf(path, 20, scan)
    os.remove(scan)


FILES = {
    "md": ("notes.md", markdown_file),
    "cpp": ("source.cpp", cpp_file),
    "jpeg": ("photo.jpg", jpeg_file),
    "jpeg5m": ("phone.jpg", photo_jpeg(4032, 3024, 92, "4:2:0")),
    "jpeg20m": ("camera.jpg", photo_jpeg(6000, 4000, 93, "4:4:4")),
    "cpp1m": ("large.cpp", repeated_to_mib(cpp_file)),
    "js1m": ("large.js", js_file),
    "md1m": ("large.md", repeated_to_mib(markdown_file)),
    "dir10k": ("folder-10k", folder_of(10_000)),
    "dir200k": ("folder-200k", folder_of(200_000)),
    "zip2g": ("photos-2g.zip", sparse_zip),
    "tarzst": ("sources.tar.zst", tar_zst),
    "csv1m": ("table.csv", csv_file(1048576)),
    "csv50m": ("large.csv", csv_file(50_000_000)),
    "docx100": ("report.docx", docx_file),
    "xlsx20": ("workbook.xlsx", xlsx_file),
    "pdf1": ("letter.pdf", text_pdf(1)),
    "pdf300": ("manual.pdf", text_pdf(300)),
    "pdfscan": ("scanned.pdf", scanned_pdf),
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
TEXT_FILES = {"md", "cpp", "cpp1m", "js1m", "md1m", "csv1m", "csv50m"}
FOLDER_FILES = {"dir10k", "dir200k"}
ARCHIVE_FILES = {"zip2g", "tarzst"}
# Zip packages, whose bytes the scheme floor cannot show as text: they are measured against the floor on the first
# file (md, as a rule) only.
PACKAGE_FILES = {"docx100", "xlsx20"}
PDF_FILES = {"pdf1", "pdf300", "pdfscan"}
VIDEO_FILES = {"mp4", "webm4k"}
MEDIA_FILES = VIDEO_FILES | {"mp3"}
FONT_FILES = {"cjkfont"}
MPV = ["mpv", "--no-config", "--really-quiet", "--vo=x11", "--hwdec=no", "--force-window=yes", "--keep-open=yes",
       "--geometry=800x600"]
# Each peer and the files it is measured on.
PEERS = {"mousepad": (["mousepad", "--disable-server"], TEXT_FILES), "file-roller": (["file-roller"], ARCHIVE_FILES),
         "evince": (["evince"], PDF_FILES), "mpv": (MPV, MEDIA_FILES),
         "gnome-font-viewer": (["gnome-font-viewer"], FONT_FILES)}
# The native floors of listings: a terminal program's whole run, timed from start to exit.
NATIVE_FLOORS = {"ls -la": (["ls", "-la"], FOLDER_FILES), "bsdtar -tvf": (["bsdtar", "-tvf"], ARCHIVE_FILES)}
PDFTOPPM = ["pdftoppm", "-f", "1", "-l", "1", "-scale-to", "800", "-png"]


def first_page_png(path):
    """The PDF's first page drawn as pdftoppm draws it for the floor, beside it; its path."""
    png = path + ".page1.png"
    if not os.path.exists(png):
        subprocess.run([*PDFTOPPM, "-singlefile", path, png[:-4]], check=True)
    return png


def time_pdftoppm(path, out_dir):
    """Milliseconds that pdftoppm takes to draw the first page of path into out_dir."""
    started = time.monotonic()
    subprocess.run([*PDFTOPPM, path, os.path.join(out_dir, "pdftoppm-page")], check=True, capture_output=True)
    return (time.monotonic() - started) * 1000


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


def measure(clock, command, env, frames_dir=None, marks_file=None):
    """One run's figures, or None when the window showed no content (the clock's status 3): a failed run. With
    marks_file, the program's standard error goes there (the clock discards it) and its marks are read back."""
    if marks_file:
        command = ["/bin/sh", "-c", 'exec "$@" 2>"$0"', marks_file, *command]
    line = [clock]
    if frames_dir:
        os.makedirs(frames_dir, exist_ok=True)
        line += ["--frames", frames_dir]
    done = subprocess.run([*line, "--", *command], env=env, capture_output=True, text=True, timeout=120, check=False)
    if done.returncode == 3:
        return None
    if done.returncode != 0:
        raise SystemExit(f"run_startup_bench: {command[0]} was not measured: {done.stderr.strip()}")
    run = json.loads(done.stdout)
    # The program's own marks (BREVORA_TIMELINE), in ms since its process started: the first of each name.
    run["marks"] = {}
    try:
        with open(marks_file or os.devnull, encoding="utf-8", errors="replace") as marks:
            lines = marks.read().splitlines()
    except OSError:
        lines = []
    for line in lines:
        words = line.split()
        if len(words) == 3 and words[0] == "brevora-timeline":
            run["marks"].setdefault(words[1], float(words[2]))
    return run


def print_timelines(results):
    """The medians of each program's own marks beside the clock's, per program and file, in time order."""
    for key, runs in results.items():
        good = [run for run in runs if run is not None and run.get("marks")]
        if not good:
            continue
        names = {name for run in good for name in run["marks"]}
        times = {name: statistics.median(run["marks"][name] for run in good if name in run["marks"])
                 for name in names}
        for name in ("mapped_ms", "first_content_ms", "final_ms"):
            times[f"clock:{name[:-3]}"] = statistics.median(run[name] for run in good)
        line = ", ".join(f"{name} {ms:.0f}" for name, ms in sorted(times.items(), key=lambda item: item[1]))
        print(f"timeline {key[0]} {key[1]}: {line}")


def variant_variables(assignments):
    """The NAME=VALUE texts of --variant-env as a dict."""
    variables = {}
    for assignment in assignments or []:
        name, equals, value = assignment.partition("=")
        if not name or not equals:
            raise SystemExit(f"run_startup_bench: --variant-env takes NAME=VALUE, not {assignment!r}")
        variables[name] = value
    return variables


def time_native(command, env):
    """A terminal program's run from start to exit, in the clock's form: its output read through a pipe."""
    started = time.monotonic()
    subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False, timeout=120)
    elapsed = (time.monotonic() - started) * 1000
    return {"mapped_ms": 0.0, "first_content_ms": elapsed, "final_ms": elapsed, "max_light_fraction": 0.0,
            "light_frames": 0}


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
    # The program's own marks, printed beside the clock's as "timeline" lines; a build without them prints none.
    env["BREVORA_TIMELINE"] = "1"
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
    variant_env = dict(env, **variant_variables(args.variant_env))
    programs = []
    for kind in kinds:
        programs.append((("brevora", kind), [os.path.abspath(args.brevora), paths[kind]], env))
        if args.candidate:
            programs.append((("candidate", kind), [os.path.abspath(args.candidate), paths[kind]], env))
        if args.variant_env:
            programs.append((("variant", kind), [os.path.abspath(args.brevora), paths[kind]], variant_env))
        for peer in peers:
            command, peer_files = PEERS[peer]
            if kind in peer_files:
                programs.append(((peer, kind), [*command, paths[kind]], env))
        for native, (command, native_kinds) in NATIVE_FLOORS.items():
            if kind in native_kinds:
                programs.append(((native, kind), ["native", *command, paths[kind]], env))
        if kind not in PACKAGE_FILES:
            floor_file = first_page_png(paths[kind]) if kind in PDF_FILES else floor_payload(kind, paths[kind])
            programs.append((("scheme floor", kind), [tools["floor_scheme"], floor_file], env))
    programs.append((("bare floor", ""), [tools["floor_bare"]], env))

    def run(command, run_env, frames=None, marks=None):
        if command[0] == "native":
            return time_native(command[1:], run_env)
        return measure(tools["paint_clock"], command, run_env, frames, marks)

    for _key, command, run_env in programs:
        run(command, run_env)
    pdf_kinds = [kind for kind in kinds if kind in PDF_FILES]
    results = {key: [] for key, _, _ in programs}
    native = {kind: [] for kind in pdf_kinds}
    for round_number in range(args.runs):
        for key, command, run_env in programs:
            frames = None
            if args.frames and round_number == 0:
                frames = os.path.join(args.frames, "-".join(part for part in key if part).replace(" ", "-"))
            marks = os.path.join(desktop.work_dir, "marks.txt") if key[0] in ("brevora", "candidate") else None
            results[key].append(run(command, run_env, frames, marks))
        for kind in pdf_kinds:
            native[kind].append(time_pdftoppm(paths[kind], desktop.work_dir))

    print(f"{args.runs} interleaved runs each after one warm-up; medians in milliseconds since process start")
    print(f"{'program':<14}{'file':<8}{'mapped':>9}{'content':>9}{'final':>9}  failed"
          f"   {'max light share':>15}  runs with a light frame")
    medians = {}
    for key, runs in results.items():
        good = [run for run in runs if run is not None]
        failed = len(runs) - len(good)
        if not good:
            print(f"{key[0]:<14}{key[1]:<8}{'every run failed: no content':>27}  {failed}/{len(runs)}")
            continue
        medians[key] = median_times(good)
        light = max(run["max_light_fraction"] for run in good)
        flashed = sum(1 for run in good if run["light_frames"] > 0)
        mapped, content, final = medians[key]
        print(f"{key[0]:<14}{key[1]:<8}{mapped:>9.1f}{content:>9.1f}{final:>9.1f}  {failed}/{len(runs)}"
              f"   {light:>15.3f}  {flashed}/{len(good)}")
    print_timelines(results)
    names = ["brevora"] + (["candidate"] if args.candidate else []) + (["variant"] if args.variant_env else [])
    for name in names:
        for kind in kinds:
            floor = medians.get(("scheme floor", kind))
            ours = medians.get((name, kind))
            if floor and ours:
                print(f"{name} / scheme floor on {kind}: mapped {ours[0] / floor[0]:.2f}x, "
                      f"content {ours[1] / floor[1]:.2f}x, final {ours[2] / floor[2]:.2f}x")
    for kind in kinds:
        ours = medians.get(("brevora", kind))
        variant = medians.get(("variant", kind))
        if ours and variant:
            print(f"brevora / variant on {kind}: mapped {ours[0] / variant[0]:.3f}x, content {ours[1] / variant[1]:.3f}x, "
                  f"final {ours[2] / variant[2]:.3f}x")
        for other in [*peers, *NATIVE_FLOORS]:
            theirs = medians.get((other, kind))
            if ours and theirs:
                print(f"brevora / {other} on {kind}: content {ours[1] / theirs[1]:.2f}x")
    for kind in pdf_kinds:
        drawn = statistics.median(native[kind])
        ours = medians.get(("brevora", kind))
        print(f"pdftoppm first page of {kind}: {drawn:.1f} ms (process time)"
              + (f"; brevora's first content is {ours[1] / drawn:.2f}x that" if ours else ""))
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
    parser.add_argument("--variant-env", action="append", metavar="NAME=VALUE",
                        help="measure brevora also with this variable set, in the same rounds (repeatable)")
    parser.add_argument("--files", default="md,cpp,jpeg", help=f"which files to preview, of {', '.join(FILES)}")
    parser.add_argument("--peers", default="", help=f"peer programs to measure on their files, of {', '.join(PEERS)}")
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
