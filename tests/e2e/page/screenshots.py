"""The README's screenshots: one per view, taken from the real program under Xvfb. Not a test module (pytest only
collects it when named): scripts/screenshots runs it through run_e2e.py with BREVORA_SCREENSHOT_DIR set.

Each shot is the window's 800x600 page, reduced to a small palette so that the PNG stays small.
"""

import os
import shutil
import subprocess
import zipfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
IMPORT = "/usr/bin/import" if os.path.exists("/usr/bin/import") else shutil.which("import")

MARKDOWN = """# Release notes

Brevora shows a file **at once** and gets out of the way: press `Escape` or `q`, or click elsewhere.

## What opens how

| File | View |
|---|---|
| Markdown | rendered, with highlighted code blocks |
| Source code and text | highlighted code view |
| Images | zoom, pan, ← → through the folder |
| Anything else | a card with name, type and size |

- [x] read-only, keeps no state
- [ ] nothing to configure

```python
def greet(name):
    return f"Hello, {name}!"
```

> Text is shown up to its first 1 MiB.
"""


@pytest.fixture
def shots():
    folder = os.environ.get("BREVORA_SCREENSHOT_DIR")
    if not folder:
        pytest.skip("scripts/screenshots sets BREVORA_SCREENSHOT_DIR")
    if IMPORT is None:
        pytest.fail("ImageMagick's import is needed (scripts/install-deps installs imagemagick)")

    def save(page, name):
        # The X window as the display shows it, not the engine's own rendering of the page.
        subprocess.run([IMPORT, "-window", page.run.window_id, "-strip", "+dither", "-colors", "48",
                        "-define", "png:compression-level=9", os.path.join(folder, f"{name}.png")],
                       check=True, timeout=60)

    return save


def test_markdown(open_preview, shots, tmp_path):
    path = tmp_path / "release-notes.md"
    path.write_text(MARKDOWN)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .markdown-body .token')")
    shots(page, "markdown")


def test_code(open_preview, shots, tmp_path):
    path = tmp_path / "siblings.cpp"
    shutil.copy(os.path.join(ROOT, "src", "core", "preview", "siblings.cpp"), path)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container code .token')")
    shots(page, "code")


def test_image(open_preview, shots, make_image, tmp_path):
    for name in ("a-sunrise.png", "c-dusk.png"):
        make_image(tmp_path / name, 1200, 800)
    subprocess.run(["rsvg-convert", "--width=900", "--height=900", "--background-color=#2d2d2d",
                    "--output", str(tmp_path / "b-icon.png"), os.path.join(ROOT, "icons", "brevora.svg")], check=True)
    page = open_preview(tmp_path / "b-icon.png")
    page.wait_for("document.getElementById('nav-info').textContent !== ''")
    page.wait_for("document.getElementById('image-viewer').complete")
    shots(page, "image")


def test_folder(open_preview, shots, tmp_path):
    folder = tmp_path / "project"
    for sub, items in (("docs", 4), ("src", 12), ("tests", 7), (".git", 9)):
        os.makedirs(folder / sub)
        for i in range(items):
            (folder / sub / f"file{i}").write_bytes(b"x")
    for name, size in (("README.md", 4200), ("CMakeLists.txt", 1900), ("logo.png", 48000), (".gitignore", 40),
                       ("release-1.0.tar.gz", 3_400_000), ("notes.txt", 800)):
        (folder / name).write_bytes(b"x" * size)
    os.symlink("README.md", folder / "LATEST")
    page = open_preview(folder)
    page.wait_for("document.querySelector('#preview-container .listing-row')")
    shots(page, "folder")


def test_archive(open_preview, shots, tmp_path):
    path = tmp_path / "photos-2024.zip"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.comment = b"Holiday photos, sorted by day"
        for day in ("day-1", "day-2"):
            for i in range(6):
                archive.writestr(f"{day}/IMG_{i:04}.jpg", bytes(range(256)) * (40 + i * 7))
        archive.writestr("../escape.txt", "a name that climbs out")
        archive.writestr("README.txt", "read me " * 300)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .listing-row')")
    shots(page, "archive")


def test_card(open_preview, shots, tmp_path):
    path = tmp_path / "firmware-2024.bin"
    path.write_bytes(bytes(range(256)) * 9000)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .unsupported')")
    shots(page, "card")


def test_table(open_preview, shots, tmp_path):
    path = tmp_path / "sales-2024.csv"
    cities = ["Lisbon", "Oslo", "Lima", "Osaka", "Tunis", "Quito"]
    rows = [f"{n + 1},{cities[n % 6]},{(n * 7919) % 500 + 20},{(n * 104729) % 90000 / 100:.2f},"
            f"\"Order {n + 1:05d}, shipped by sea and then by rail to the customer's own warehouse\"" for n in range(400)]
    path.write_text("Order,City,Units,Total (EUR),Note\n" + "\n".join(rows) + "\n")
    page = open_preview(path)
    page.wait_for("document.querySelector('.table-scroll tbody tr')")
    shots(page, "table")


def office_picture():
    # A small chart: bars drawn with ImageMagick.
    return subprocess.run(["convert", "-size", "360x140", "xc:#2d2d2d", "-fill", "#81a2be",
                           "-draw", "rectangle 20,80 80,130", "-draw", "rectangle 110,40 170,130",
                           "-draw", "rectangle 200,60 260,130", "-fill", "#b5bd68", "-draw", "rectangle 290,20 350,130",
                           "png:-"], capture_output=True, check=True).stdout


def test_document(open_preview, shots, tmp_path):
    from harness import office_files
    path = tmp_path / "quarterly-report.docx"
    office_files.write_docx(path, [
        ("h1", "Quarterly report"),
        ("p", "Sales rose in every region this quarter; the north led with a third of all units."),
        ("h2", "By region"),
        ("table", [["Region", "Units", "Change"], ["North", "1,240", "+18%"], ["South", "860", "+9%"],
                   ["West", "1,020", "+12%"]]),
        ("li", "Shipping times fell by two days"), ("li", "Returns stayed below 2%"),
        ("picture", "chart.png"),
    ], {"chart.png": office_picture()})
    page = open_preview(path)
    page.wait_for("document.querySelector('.markdown-body img') && document.querySelector('.markdown-body img')"
                  ".naturalWidth > 0")
    shots(page, "document")


def test_sheet(open_preview, shots, tmp_path):
    from harness import office_files
    path = tmp_path / "budget-2024.xlsx"
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    rows = [["Month", "Income", "Rent", "Food", "Travel", "Balance"]]
    for n, month in enumerate(months):
        income, rent, food, travel = 4200 + n * 35, 1350, 610 + (n * 37) % 90, (n * 131) % 400
        rows.append([month, income, rent, food, travel, income - rent - food - travel])
    office_files.write_xlsx(path, [("Budget", rows), ("Savings", [["Goal", "EUR"], ["Bike", 900]]),
                                   ("Notes", [["Note"], ["Rent rises in July"]])])
    page = open_preview(path)
    page.wait_for("document.querySelector('.table-scroll tbody tr')")
    shots(page, "sheet")


def test_pdf(open_preview, shots, tmp_path):
    from harness.corpora import corpus_module
    pdf_corpus = corpus_module("pdf_corpus")

    path = tmp_path / "quarterly-report.pdf"
    pdf_corpus.text_pdf(path, 12)
    page = open_preview(path)
    page.wait_for("document.querySelector('.pdf-page[data-page=\"2\"] .pdf-picture')")
    page.js("document.getElementById('preview-container').scrollTop = 560")
    page.wait_for("document.getElementById('pdf-indicator').textContent === '1 / 12'")
    shots(page, "pdf")


def test_video(open_preview, shots, tmp_path):
    path = tmp_path / "test-pattern.mp4"
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1280x720:rate=25:duration=8", "-c:v", "libx264", "-pix_fmt", "yuv420p", str(path)],
                   check=True, timeout=120)
    page = open_preview(path)
    page.wait_for("document.querySelector('video').currentTime > 1.5")
    page.js("document.querySelector('video').pause()")
    page.wait_for("document.querySelector('video').paused && document.querySelector('video').readyState >= 2")
    shots(page, "video")


def test_song(open_preview, shots, tmp_path):
    cover = tmp_path / "cover.png"
    subprocess.run(["rsvg-convert", "--width=600", "--height=600", "--background-color=#2d2d2d", "--output",
                    str(cover), os.path.join(ROOT, "icons", "brevora.svg")], check=True)
    path = tmp_path / "evening-tone.mp3"
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=330:duration=200", "-i",
                    str(cover), "-map", "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "png", "-id3v2_version", "3",
                    "-disposition:v", "attached_pic", "-metadata", "title=Evening Tone", "-metadata",
                    "artist=The Sine Waves", "-metadata", "album=Test Signals", str(path)], check=True, timeout=120)
    page = open_preview(path)
    page.wait_for("document.querySelector('.song-cover').naturalWidth > 0")
    page.wait_for("document.querySelector('video').currentTime > 1")
    shots(page, "song")


def test_font(open_preview, shots):
    page = open_preview("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    page.wait_for("document.querySelector('.font-sample').naturalWidth > 0")
    page.wait_for("[...document.querySelectorAll('.font-tile img')].every((i) => i.complete)")
    shots(page, "font")


def test_help(open_preview, shots, tmp_path):
    path = tmp_path / "siblings.cpp"
    shutil.copy(os.path.join(ROOT, "src", "core", "preview", "siblings.cpp"), path)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container code .token')")
    page.press("?")
    page.wait_for("!document.querySelector('.help-overlay').hidden")
    shots(page, "help")
