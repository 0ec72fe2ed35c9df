"""Images the web view cannot draw, decoded by the helper, and images nothing can decode: they show as a card that
names the file, its type and why, and the window keeps answering the keys."""

import shutil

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


# The start-up picture that the helper decoded comes from its own address, outside the record.
@pytest.mark.parametrize("name, sent", [("photo.tiff", "brevora://picture/"),
                                         ("photo.avif", "data:image/avif;base64,")])
def test_a_tiff_opens_as_a_jpeg_and_an_avif_as_it_is(open_preview, make_image, tmp_path, name, sent):
    make_image(tmp_path / name, 300, 200)
    page = open_preview(tmp_path / name)
    assert wait_value(page, IMAGE) == [300, 200, sent]
    assert page.js("return document.getElementById('image-viewer').src").startswith(sent)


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


FIRST_SCREEN_ALONE = """const viewport = document.getElementById('image-viewport');
                        const viewer = document.getElementById('image-viewer');
                        const first = viewport.querySelector('.first-screen-picture');
                        return viewport.classList.contains('first-screen') && !viewer.hasAttribute('src')
                          && first.src === 'brevora://first-screen/' && first.complete;"""


# Stands in for the decoder, beside a copy of the program (which runs the decoder found beside itself): the first
# screen once the page has loaded, the whole picture once the test has seen the first screen alone, each step at the
# latest after 4 s, within the helper's time limit. The page's two steps are seen whatever the speed of the machine.
STAND_IN_DECODER = """#!/bin/sh
[ "$3" = first-screen ] || exit 1
here=$(dirname "$0")
wait_for() { for i in $(seq 80); do [ -e "$here/$1" ] && break; sleep 0.05; done; }
wait_for loaded
printf 'first-screen image/jpeg %s\\n' "$(wc -c < "$here/first.jpg")"
cat "$here/first.jpg"
wait_for release
printf 'image/jpeg\\n'
cat "$here/whole.jpg"
"""


def test_a_large_picture_opens_on_its_first_screen_and_ends_on_the_whole_picture_with_zoom_intact(
        open_preview, programs, make_image, tmp_path):
    helpers = tmp_path / "program"
    helpers.mkdir()
    program = helpers / "brevora-webdriver"
    shutil.copy(programs.webdriver, program)
    (helpers / "brevora-decode").write_text(STAND_IN_DECODER)
    (helpers / "brevora-decode").chmod(0o755)
    make_image(helpers / "first.jpg", 800, 600)
    make_image(helpers / "whole.jpg", 4000, 3000)
    make_image(tmp_path / "photo.tiff", 64, 48)

    page = open_preview(tmp_path / "photo.tiff", program=str(program))
    (helpers / "loaded").write_text("")
    # Before the record arrives: the toolbar over the first screen, the image without a picture yet.
    page.wait_for(FIRST_SCREEN_ALONE, 30)
    assert page.js("return document.getElementById('zoom-label').textContent") == "100%"
    page.press("+")
    (helpers / "release").write_text("")

    assert wait_value(page, IMAGE) == [4000, 3000, "brevora://picture/"]
    page.wait_for("!document.getElementById('image-viewport').classList.contains('first-screen')")
    # The zoom chosen over the first screen holds for the whole picture, and goes on from there.
    whole = page.js("""const viewer = document.getElementById('image-viewer');
                       return [document.getElementById('zoom-label').textContent, viewer.style.transform,
                               document.getElementById('image-viewport').children.length];""")
    assert whole == ["120%", "translate(0px) scale(1.2)", 1]
    page.press("+")
    assert page.js("return document.getElementById('zoom-label').textContent") == "140%"


def test_the_decoder_serves_a_large_picture_with_a_first_screen_that_just_covers_the_window(open_preview,
                                                                                           make_image, tmp_path):
    make_image(tmp_path / "large.tiff", 4000, 3000)
    page = open_preview(tmp_path / "large.tiff")
    assert wait_value(page, IMAGE) == [4000, 3000, "brevora://picture/"]
    assert page.first_screen_size() == [800, 600]
