"""The README's screenshots: one per view, taken from the real program under Xvfb. Not a test module (pytest only
collects it when named): scripts/screenshots runs it through run_e2e.py with BREVORA_SCREENSHOT_DIR set.

Each shot is the window's 800x600 page, reduced to a small palette so that the PNG stays small.
"""

import os
import shutil
import subprocess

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


def test_card(open_preview, shots, tmp_path):
    path = tmp_path / "backup-2024.tar.gz"
    path.write_bytes(bytes(range(256)) * 9000)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .unsupported')")
    shots(page, "card")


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
