"""Close keys and loss of focus, pressed and caused for real."""

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


@pytest.fixture
def text_page(open_preview, tmp_path):
    path = tmp_path / "notes.md"
    path.write_text("# Notes\n\nSome text.\n")
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .markdown-body')")
    # A Markdown file brings no text fields any more (the sanitiser drops them), but the keys still have to leave a
    # focused field alone: the fields are put there directly.
    page.js("""document.querySelector('.markdown-body').insertAdjacentHTML('beforeend',
               '<input id="field" type="text"><textarea id="area"></textarea>');""")
    return page


@pytest.mark.parametrize("chord", [
    pytest.param([Keys.ESCAPE], id="Escape"),
    pytest.param(["q"], id="q"),
    pytest.param([Keys.CONTROL, "q"], id="Ctrl+q"),
    pytest.param([Keys.ALT, "q"], id="Alt+q"),
])
def test_close_keys_close_the_window(text_page, chord):
    text_page.press(*chord)
    assert text_page.wait_closed()


def test_shifted_q_does_not_close(text_page):
    text_page.press("Q")
    text_page.press(Keys.SHIFT, "q")
    assert not text_page.wait_closed(timeout=1)
    assert text_page.js("return document.title") == "Brevora"


@pytest.mark.parametrize("field", ["field", "area"])
def test_q_types_into_a_text_field_and_escape_still_closes(text_page, field):
    element = text_page.driver.find_element(By.ID, field)
    element.click()
    text_page.press("q")
    assert not text_page.wait_closed(timeout=1)
    assert element.get_property("value") == "q"
    text_page.press(Keys.ESCAPE)
    assert text_page.wait_closed()


def test_loss_of_focus_closes_the_window(text_page):
    text_page.take_focus_away()
    assert text_page.wait_closed()


def test_loss_of_focus_closes_the_error_card_too(open_preview):
    page = open_preview(None)
    page.wait_for("document.querySelector('#preview-container .unsupported')")
    page.take_focus_away()
    assert page.wait_closed()


def test_zoom_keys_do_nothing_outside_image_mode(text_page):
    text_page.driver.find_element(By.ID, "field").click()
    text_page.press_each(["+", "=", "+"])
    assert text_page.js("return zoomLevel") == 1
    assert text_page.driver.find_element(By.ID, "field").get_property("value") == "+=+"
