"""Videos, songs and fonts in the real program: the video plays from our scheme and seeks by range, the keys work
the player, a song shows its tags and the cover the helper drew, a font shows the pictures its helper drew (the web
view never loads the font itself), and what cannot be played or read becomes a card."""

import shutil
import subprocess

import pytest
from selenium.webdriver.common.keys import Keys

FFMPEG = shutil.which("ffmpeg")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

pytestmark = pytest.mark.skipif(FFMPEG is None, reason="ffmpeg makes the test media (scripts/install-deps)")


def ffmpeg(*arguments):
    subprocess.run([FFMPEG, "-loglevel", "error", "-y", *map(str, arguments)], check=True, timeout=120)


@pytest.fixture(scope="module")
def media(tmp_path_factory):
    folder = tmp_path_factory.mktemp("media")
    video = folder / "clip.mp4"
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=20", "-f", "lavfi",
           "-i", "sine=f=440:duration=20", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac",
           video)
    cover = folder / "cover.png"
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=900x900", "-frames:v", "1", cover)
    song = folder / "song.mp3"
    ffmpeg("-f", "lavfi", "-i", "sine=f=330:duration=12", "-i", cover, "-map", "0", "-map", "1",
           "-c:a", "libmp3lame", "-c:v", "png", "-id3v2_version", "3", "-disposition:v", "attached_pic",
           "-metadata", "title=Évening <b>Tone</b>", "-metadata", "artist=Test Artist", "-metadata", "album=Sines",
           song)
    return {"video": video, "song": song}


def video_state(page):
    return page.js("""const v = document.querySelector('#preview-container.media-mode video');
        return v ? {time: v.currentTime, paused: v.paused, muted: v.muted, ready: v.readyState,
                    duration: v.duration} : null;""")


def test_a_video_plays_from_our_scheme_and_the_keys_work_it(open_preview, media, tmp_path):
    # Named .bin: the content says it is a video.
    renamed = tmp_path / "clip.bin"
    shutil.copy(media["video"], renamed)
    page = open_preview(renamed)
    page.wait_for("document.querySelector('video').currentTime > 0.3")
    assert page.js("return document.querySelector('video').currentSrc") == "file://" + str(renamed)

    page.press(Keys.SPACE)
    page.wait_for("document.querySelector('video').paused")
    paused_at = video_state(page)["time"]
    # Seeking needs ranges: the element asks for the part it seeks to.
    page.press(Keys.ARROW_RIGHT)
    page.press(Keys.ARROW_RIGHT)
    page.wait_for(f"document.querySelector('video').currentTime >= {paused_at + 9.5}"
                  " && document.querySelector('video').readyState >= 2")
    page.press(Keys.ARROW_LEFT)
    page.wait_for(f"Math.abs(document.querySelector('video').currentTime - {paused_at + 5}) < 0.5")
    page.press("m")
    page.wait_for("document.querySelector('video').muted")
    assert page.js("return document.querySelector('[data-media=\"mute\"]').textContent") == "🔇"
    page.press(Keys.SPACE)
    page.wait_for("!document.querySelector('video').paused")
    assert "/ 0:20" in page.js("return document.querySelector('.media-time').textContent")
    page.press(Keys.ESCAPE)
    assert page.wait_closed()


def test_a_song_shows_its_tags_and_a_cover_drawn_anew(open_preview, media):
    page = open_preview(media["song"])
    page.wait_for("document.querySelector('.song-cover') && document.querySelector('.song-cover').naturalWidth > 0")
    tags = page.js("return [...document.querySelectorAll('.song-tags > div')].map((d) => d.textContent)")
    assert tags == ["Évening <b>Tone</b>", "Test Artist", "Sines"]
    # The 900-pixel PNG cover came back as the helper's smaller JPEG.
    assert page.js("return document.querySelector('.song-cover').naturalWidth") == 600
    page.wait_for("document.querySelector('video').currentTime > 0.3")
    assert "0:12" in page.js("return document.querySelector('.media-time').textContent")


def test_a_font_is_shown_in_pictures_its_helper_drew(open_preview, tmp_path):
    # Named without an extension: the content says it is a font.
    font = tmp_path / "mystery"
    shutil.copy(DEJAVU, font)
    page = open_preview(font)
    page.wait_for("document.querySelector('.font-sample') && document.querySelector('.font-sample').naturalWidth > 0")
    assert page.js("return document.querySelector('.font-family').textContent") == "DejaVu Sans Book"
    meta = page.js("return [...document.querySelectorAll('.font-meta')].map((d) => d.textContent)")
    assert meta[0].startswith("Version 2.37 · TrueType · ") and "Cyrillic" in meta[1]
    # The grid lays out every glyph at once, but only the tiles near the screen get pictures.
    page.wait_for("document.querySelector('.font-tile img') && document.querySelector('.font-tile img').complete"
                  " && document.querySelector('.font-tile img').naturalWidth > 0")
    counts = page.js("return [document.querySelectorAll('.font-tile').length,"
                     " document.querySelectorAll('.font-tile img').length]")
    assert counts[0] > 50 and 0 < counts[1] < 10
    page.js("document.getElementById('preview-container').scrollTop = 1e9")
    page.wait_for("document.querySelector('.font-tile:last-child img') !== null")
    # No font face reached the web view's engine.
    assert page.js("return document.fonts.size") == 0


def test_a_collection_offers_each_face(open_preview):
    collection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
    try:
        open(collection, "rb").close()
    except OSError:
        pytest.skip("fonts-noto-cjk holds the collection")
    page = open_preview(collection)
    page.wait_for("document.querySelectorAll('.font-face-btn').length > 1")
    page.js("document.querySelectorAll('.font-face-btn')[1].click()")
    page.wait_for("document.querySelector('.font-family').textContent.includes('KR')")
    page.wait_for("document.querySelector('.font-sample').naturalWidth > 0")


@pytest.mark.parametrize("name, body, reason", [
    ("broken.mp4", b"\x00\x00\x00\x18ftypisom" + bytes(2000), "Cannot play this video"),
    ("broken.ttf", b"\x00\x01\x00\x00" + bytes(60), "Cannot read font"),
])
def test_what_cannot_be_played_or_read_is_a_card_that_says_why(open_preview, tmp_path, name, body, reason):
    path = tmp_path / name
    path.write_bytes(body)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .unsupported')")
    assert reason in page.js("return document.querySelector('.unsupported').textContent")
    page.press(Keys.ESCAPE)
    assert page.wait_closed()
