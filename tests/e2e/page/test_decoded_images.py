"""Images the web view cannot draw, decoded by the helper, and images nothing can decode: they show as a card that
names the file, its type and why, and the window keeps answering the keys."""

import pytest
from selenium.webdriver.common.keys import Keys

IMAGE = """const viewer = document.getElementById('image-viewer');
           return viewer && viewer.complete && viewer.naturalWidth > 0
             ? [viewer.naturalWidth, viewer.naturalHeight, viewer.src.slice(0, 23)] : null;"""
CARD = """const card = document.querySelector('#preview-container .unsupported');
          return card ? [...card.querySelectorAll('.file-name, .file-meta > div')].map((e) => e.textContent) : null;"""
BOMB = ('<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY l0 "lol">'
        + "".join(f'<!ENTITY l{n} "{("&l%d;" % (n - 1)) * 10}">' for n in range(1, 10))
        + ']><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&l9;</text></svg>')


def card_of(page, name):
    """Waits for the card of the file name; its type, size and reason."""
    page.wait_for(f"return (() => {{ {CARD} }})()?.[0] === {name!r};", 30)
    return page.js(CARD)[1:]


def wait_value(page, script, timeout=30):
    page.wait_for(script, timeout)
    return page.js(script)


@pytest.mark.parametrize("name, sent", [("photo.tiff", "data:image/jpeg;base64,"),
                                         ("photo.avif", "data:image/avif;base64,")])
def test_a_tiff_opens_as_a_jpeg_and_an_avif_as_it_is(open_preview, make_image, tmp_path, name, sent):
    make_image(tmp_path / name, 300, 200)
    page = open_preview(tmp_path / name)
    assert wait_value(page, IMAGE) == [300, 200, sent]


def test_damaged_and_hostile_images_show_a_card_and_the_arrows_step_on(open_preview, make_image, tmp_path):
    make_image(tmp_path / "a.tiff", 300, 200)
    (tmp_path / "b.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4)  # drawn by the web view: fails
    (tmp_path / "c.tiff").write_bytes(b"II*\x00" + b"\x5a" * 2000)  # decoded by the helper: fails
    (tmp_path / "d.svg").write_text(BOMB)
    page = open_preview(tmp_path / "a.tiff")
    wait_value(page, IMAGE)
    page.wait_for("siblingImages !== null && siblingImages.files.length === 4")

    page.press(Keys.ARROW_RIGHT)
    mime, size, reason = card_of(page, "b.png")
    assert (mime, size) == ("image/png", "1.0 KB")
    assert reason.startswith("Cannot show image: ")

    page.press(Keys.ARROW_RIGHT)
    mime, size, reason = card_of(page, "c.tiff")
    assert (mime, size) == ("image/tiff", "2.0 KB")
    assert reason.startswith("Cannot decode image: ")

    page.press(Keys.ARROW_RIGHT)
    mime, _, reason = card_of(page, "d.svg")
    assert mime == "image/svg+xml"
    assert reason.startswith("Cannot decode image: ") and "entit" in reason

    page.press(Keys.ARROW_LEFT)
    page.press(Keys.ARROW_LEFT)
    page.press(Keys.ARROW_LEFT)
    assert wait_value(page, IMAGE) == [300, 200, "data:image/jpeg;base64,"]
    page.press(Keys.ESCAPE)
    assert page.wait_closed()
