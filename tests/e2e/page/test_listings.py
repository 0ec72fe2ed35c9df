"""Folders and archives in the real program: every input of the hostile corpora gives a listing or a card that
says why, shows no name as it is when it would mislead, closes on Escape and writes nothing; a folder of 200,000
entries fills in its rows as they scroll into view."""

import os

import pytest
from harness.corpora import corpus_module
from selenium.webdriver.common.keys import Keys


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    folder = tmp_path_factory.mktemp("listings")
    paths = corpus_module("archive_corpus").write_corpus(str(folder / "archives"))
    paths += corpus_module("folder_corpus").write_corpus(str(folder / "folders"))
    return {os.path.basename(path): path for path in paths}


def snapshot(folder):
    """Every name under folder with its size and modification time: what a preview must leave as it was."""
    seen = {}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            seen[path] = (info.st_size, info.st_mtime_ns)
    return seen


VIEW = ("document.querySelector('#preview-container .listing, #preview-container .unsupported, "
        "#preview-container .code-block') !== null")

ARCHIVES = ["bomb-nested-42.zip", "bomb-flat-100000-overlapping.zip", "bomb-8GiB-entry.tar.bz2",
            "million-empty-entries.zip", "million-empty-entries.tar.gz", "hostile-names.zip", "hostile-names.tar",
            "encrypted-entries.zip", "truncated-half.zip", "garbage-after-zip-magic.zip", "text-3MiB.txt.gz",
            "zeros-256MiB.bin.gz"]
FOLDERS = ["special-entries", "hostile-names", "subfolder-of-50000"]


@pytest.mark.parametrize("name", ARCHIVES + FOLDERS)
def test_every_hostile_input_shows_a_view_or_a_card_and_closes_on_escape(open_preview, corpus, name):
    before = snapshot(os.path.dirname(corpus[name]))
    page = open_preview(corpus[name])
    page.wait_for(VIEW, timeout=30)
    labels = page.js("return [...document.querySelectorAll('.listing-label')].map((label) => label.textContent)")
    for label in labels:
        assert not any(mark in label for mark in "\n\r\t\x1b\u202e\u2066\u200b\ufffd"), label
    page.press(Keys.ESCAPE)
    assert page.wait_closed()
    assert snapshot(os.path.dirname(corpus[name])) == before


def test_hostile_names_are_marked_and_shown_escaped(open_preview, corpus):
    page = open_preview(corpus["hostile-names.tar"])
    page.wait_for("document.querySelector('#preview-container .listing-row')")
    rows = page.js("""return [...document.querySelectorAll('.listing-row')].map((row) =>
        [row.querySelector('.listing-label').textContent, row.classList.contains('listing-warned')])""")
    assert dict(rows) == {"..": True, "etc": False, "passwd": True, "abs": False, "path": True,
                          "link-to-root": False, "new\\nline": True, "rtl\\u{202E}txt.exe": True}


def test_a_zip_comment_is_shown_with_its_controls_made_visible(open_preview, corpus):
    page = open_preview(corpus["hostile-names.zip"])
    page.wait_for("document.querySelector('#preview-container .listing-comment')")
    assert page.js("return document.querySelector('.listing-comment').textContent") == (
        "comment with \\x1B[2J an escape\nand \\u{202E} a mark")


@pytest.mark.parametrize("name", ["photos", "photos.zip", "album.jpg"])
def test_a_folder_is_listed_whatever_its_name_says(open_preview, tmp_path, name):
    (tmp_path / name).mkdir()
    (tmp_path / name / "inside.txt").write_bytes(b"12345")
    page = open_preview(tmp_path / name)
    page.wait_for("document.querySelector('.listing-summary').textContent === '0 folders, 1 file, 5 B'")
    assert page.js("return document.querySelector('.listing-title').textContent") == name
    assert page.js("return document.querySelector('.listing-label').textContent") == "inside.txt"


def test_a_folder_of_200000_entries_fills_in_its_rows_as_they_scroll(open_preview, corpus):
    page = open_preview(corpus["folder-of-200000"])
    page.wait_for("document.querySelector('.listing-summary').textContent === '20 folders, 200,000 files'")
    # The 20 folders come first; entry 150,000 is the 150,021st row.
    page.js("""const container = document.getElementById('preview-container');
               const rows = document.querySelector('.listing-rows');
               container.scrollTop = rows.offsetTop + 150020 * 24 - 100;""")
    page.wait_for("""[...document.querySelectorAll('.listing-label')]
                     .some((label) => label.textContent === 'entry-150000.txt')""")
    assert page.js("return document.querySelectorAll('.listing-row').length") < 200
    page.press(Keys.ESCAPE)
    assert page.wait_closed()
