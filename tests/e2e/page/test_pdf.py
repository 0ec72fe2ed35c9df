"""PDF documents drawn by the real program: the pages, their indicator and keys, the text over them, and the
documents that cannot be shown in full or at all."""

import time

import pytest
from harness.corpora import corpus_module
from selenium.webdriver.common.keys import Keys

pdf_corpus = corpus_module("pdf_corpus")

PAGES = """const pages = [...document.querySelectorAll('.pdf-page')];
           const first = pages[0] && pages[0].querySelector('.pdf-picture');
           return pages.length ? {
             count: pages.length, indicator: document.getElementById('pdf-indicator').textContent,
             firstDrawn: first ? first.naturalWidth : 0, firstShown: pages[0].getBoundingClientRect().width,
             scrollTop: document.getElementById('preview-container').scrollTop,
             words: pages[0].querySelectorAll('.pdf-text span').length } : null;"""


def wait_view(page, condition=lambda view: True, script=PAGES, timeout=30):
    """Polls the view (script's value) until condition holds for it; returns it."""
    deadline = time.monotonic() + timeout
    while True:
        view = page.js(script)
        if view and condition(view):
            return view
        assert time.monotonic() < deadline, f"gave up waiting; last seen: {view}"
        time.sleep(0.1)


CARD = """const card = document.querySelector('#preview-container .unsupported');
          return card ? [...card.querySelectorAll('.file-meta > div')].map((e) => e.textContent) : null;"""


def test_pages_fit_the_window_and_move_with_the_keys(open_preview, tmp_path):
    path = tmp_path / "report.pdf"
    pdf_corpus.text_pdf(path, 30)
    page = open_preview(path)
    view = wait_view(page, lambda v: v["firstDrawn"] > 0)
    assert view["count"] == 30 and view["indicator"] == "1 / 30"
    # Fitted to the window's width, and drawn by start-up pixel for pixel at the screen's scale of 1.
    assert view["firstShown"] == view["firstDrawn"] == 770
    wait_view(page, lambda v: v["words"] > 0)
    page.press(Keys.SPACE)
    page.press(Keys.PAGE_DOWN)
    wait_view(page, lambda v: v["indicator"] == "3 / 30")
    page.press(Keys.END)
    wait_view(page, lambda v: v["indicator"] == "30 / 30")
    # The last page is drawn once it is on screen.
    page.wait_for("document.querySelector('.pdf-page[data-page=\"30\"] .pdf-picture')")
    page.press(Keys.HOME)
    wait_view(page, lambda v: v["indicator"] == "1 / 30")
    page.press("+")
    wider = wait_view(page, lambda v: v["firstShown"] > 900)
    assert wider["indicator"] == "1 / 30"
    page.press("0")
    wait_view(page, lambda v: v["firstShown"] < 800)


def test_the_words_of_a_page_are_copied_in_reading_order(open_preview, tmp_path):
    path = tmp_path / "one.pdf"
    pdf_corpus.text_pdf(path, 1)
    page = open_preview(path)
    page.wait_for("document.querySelectorAll('.pdf-text span').length > 20")
    copied = page.js("""
        const spans = [...document.querySelectorAll('.pdf-text span')];
        const range = document.createRange();
        range.setStartBefore(spans[0]);
        range.setEndAfter(spans[13]);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        const data = new DataTransfer();
        const event = new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true });
        document.dispatchEvent(event);
        return data.getData('text/plain');""")
    lines = copied.split("\n")
    assert lines[0] == "Page 1"
    assert lines[1] == pdf_corpus._page_lines(1)[1]


CARDS = [
    ("password-protected.pdf", "Cannot open PDF: the document is protected by a password"),
    ("cut-in-half.pdf", "Cannot open PDF: the document cannot be read: PDF document is damaged"),
]


@pytest.mark.parametrize("name,reason", CARDS, ids=[c[0] for c in CARDS])
def test_documents_that_cannot_be_opened_say_why(open_preview, tmp_path, name, reason):
    path = next(p for p in pdf_corpus.write_corpus(tmp_path) if p.endswith(name))
    page = open_preview(path)
    card = wait_view(page, script=CARD)
    assert card[0] == "application/pdf" and card[-1] == reason


HOSTILE = [
    ("pages-100000.pdf", "Showing the first 5,000 of 100,000 pages"),
    ("xref-broken.pdf", None),
    ("page-200x200-inches.pdf", None),
    ("inflate-bomb-256mib.pdf", None),
    ("jbig2-bomb-4-gigapixels.pdf", None),
]


@pytest.mark.parametrize("name,notice", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile_documents_show_what_can_be_shown(open_preview, tmp_path, name, notice):
    path = next(p for p in pdf_corpus.write_corpus(tmp_path) if p.endswith(name))
    page = open_preview(path)
    view = wait_view(page)
    assert view["indicator"].startswith("1 / ")
    # Each page is drawn, or says that it cannot be once the helper's limits have ended it.
    page.wait_for("document.querySelector('.pdf-page .pdf-picture, .pdf-page .pdf-failure')", timeout=30)
    if notice:
        assert page.js("return document.querySelector('.pdf-notice').textContent") == notice
    page.press(Keys.ESCAPE)
    page.wait_closed()
