"""The hostile videos, songs and fonts of bench/corpus in the real program: each shows a card that says why, or what
could be shown, and Escape still closes the window; no helper outlives its limits and nothing hangs."""

import os
import shutil
import tempfile

import pytest
from harness.corpora import corpus_module
from selenium.webdriver.common.keys import Keys


def _corpus(name, folder):
    return corpus_module(name).write_corpus(str(folder))


# Written once, when the tests are collected, so that each file is a test of its own (one program each).
_FOLDER = tempfile.mkdtemp(prefix="brevora-hostile-media-")
HOSTILE = {os.path.basename(path): path
           for name in ("media_corpus", "font_corpus") for path in _corpus(name, _FOLDER)}
# The damaged fonts that FreeType refuses are cards; the ones it reads in part show what it read.
EXPECTED = {
    "font-truncated-to-a-tenth.ttf": "card",
    "font-table-claims-4-gib.ttf": "card",
    "font-first-glyph-made-of-itself.ttf": "view",
    "song-tag-claims-256-mib.mp3": "card",
    "video-ftyp-only.mp4": "card",
}


@pytest.fixture(scope="module", autouse=True)
def _remove_corpus():
    yield
    shutil.rmtree(_FOLDER, ignore_errors=True)


# What a file becomes: its view (a player, a font) or a card; a card of a song or video says why it cannot play.
SHOWN = ("document.querySelector('#preview-container.media-mode video, #preview-container .font-view,"
         " #preview-container .unsupported')")


@pytest.mark.parametrize("name", sorted(HOSTILE))
def test_a_hostile_file_shows_a_card_or_what_could_be_read_and_escape_closes(open_preview, name):
    page = open_preview(HOSTILE[name])
    page.wait_for(f"{SHOWN} !== null", timeout=30)
    if name.startswith("font-"):
        # A face that was read shows its sample, or the failed picture stays empty; either way it settles.
        page.wait_for("!document.querySelector('.font-sample') || document.querySelector('.font-sample').complete",
                      timeout=30)
    if EXPECTED.get(name) == "card":
        # A player comes first and turns into the card once the engine has failed on the file.
        page.wait_for("document.querySelector('#preview-container .unsupported') !== null", timeout=30)
    outcome = page.js("return document.querySelector('.unsupported') ? 'card' : 'view'")
    if name in EXPECTED:
        assert outcome == EXPECTED[name]
    page.press(Keys.ESCAPE)
    assert page.wait_closed(timeout=10)
