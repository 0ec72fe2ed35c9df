"""The keys of the whole window: find, the overlay of keys, the code view's gutter and wrapping, one pixel per pixel,
fullscreen, and opening the file in its application (stepping through the folder's files is tested with the real
program, test_warm_start.py: it replaces the view that WebDriver drives)."""

import subprocess
import time

import pytest
from selenium.webdriver.common.keys import Keys

CODE = "def needle():\n    return 'needle'\n\n# needle again\n" + "".join(f"x{i} = {i}\n" for i in range(200))


@pytest.fixture
def code_page(open_preview, tmp_path):
    path = tmp_path / "needles.py"
    path.write_text(CODE)
    page = open_preview(path)
    page.wait_rendered()
    return page


def test_find_counts_and_steps_through_matches_and_escape_closes_the_bar_first(code_page):
    code_page.press(Keys.CONTROL, "f")
    code_page.wait_for("document.activeElement === document.querySelector('.find-bar input')")
    code_page.press_each(["N", "e", "e", "d", "l", "e"])
    count = "document.querySelector('.find-count').textContent"
    code_page.wait_for(f"{count} === '1 / 3'")
    code_page.press(Keys.ENTER)
    code_page.wait_for(f"{count} === '2 / 3'")
    code_page.press(Keys.SHIFT, Keys.ENTER)
    code_page.press(Keys.SHIFT, Keys.ENTER)
    code_page.wait_for(f"{count} === '3 / 3'")
    # q is typed into the field, and Escape takes the bar away: neither closes the window while the bar is open.
    code_page.press("q")
    code_page.press(Keys.ESCAPE)
    assert not code_page.wait_closed(timeout=1)
    assert code_page.js("return document.querySelector('.find-bar').hidden")
    code_page.press(Keys.ESCAPE)
    assert code_page.wait_closed()


def test_the_gutter_numbers_code_lines_without_entering_the_copied_text(code_page):
    first = code_page.js("""const group = document.querySelector('.code-group');
                            return [group.dataset.lines.split('\\n').slice(0, 3),
                                    getComputedStyle(group, '::before').content !== 'none'];""")
    assert first == [["1", "2", "3"], True]
    code_page.press(Keys.CONTROL, "a")
    assert code_page.js("return window.getSelection().toString()") == CODE
    # w wraps long lines, and the gutter steps aside meanwhile; l takes the gutter away.
    code_page.press("w")
    assert code_page.js("return getComputedStyle(document.querySelector('.code-group'), '::before').content") \
        == "none"
    code_page.press("w")
    code_page.press("l")
    assert not code_page.js("return document.querySelector('.code-block').classList.contains('line-numbers')")


def test_question_mark_shows_the_keys_and_any_key_takes_them_away(code_page):
    code_page.press("?")
    assert code_page.js("return !document.querySelector('.help-overlay').hidden")
    assert "Ctrl+F" in code_page.js("return document.querySelector('.help-overlay').textContent")
    code_page.press(Keys.ESCAPE)
    assert code_page.js("return document.querySelector('.help-overlay').hidden")
    assert not code_page.wait_closed(timeout=1)


def test_one_shows_the_image_one_pixel_per_screen_pixel(open_preview, make_image, tmp_path):
    path = tmp_path / "wide.png"
    make_image(path, 1600, 1200)
    page = open_preview(path)
    page.wait_for("document.getElementById('image-viewer').naturalWidth === 1600")
    page.press("1")
    shown = page.js("""const image = document.getElementById('image-viewer');
                       return image.clientWidth * zoomLevel * window.devicePixelRatio;""")
    assert shown == pytest.approx(1600, abs=1)


def test_f_makes_the_window_fullscreen_and_back(code_page):
    def fullscreen():
        state = subprocess.run(["xprop", "-id", code_page.run.window_id, "_NET_WM_STATE"], capture_output=True,
                               text=True, check=True).stdout
        return "_NET_WM_STATE_FULLSCREEN" in state

    def wait(expected):
        deadline = time.monotonic() + 10
        while fullscreen() != expected and time.monotonic() < deadline:
            time.sleep(0.05)
        return fullscreen() == expected

    code_page.press("f")
    assert wait(True)
    code_page.press(Keys.F11)
    assert wait(False)


def test_enter_opens_the_file_in_its_default_application_and_closes(open_preview, tmp_path):
    data = tmp_path / "data"
    (data / "applications").mkdir(parents=True)
    marker = tmp_path / "opened"
    (data / "applications" / "brevora-test-opener.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Opener\nMimeType=text/plain;\n"
        f"Exec=sh -c 'printf %s \"$1\" > {marker}' sh %f\n")
    (data / "applications" / "mimeapps.list").write_text(
        "[Default Applications]\ntext/plain=brevora-test-opener.desktop\n")
    path = tmp_path / "notes.txt"
    path.write_text("open me\n")
    env = {"XDG_DATA_HOME": str(data), "XDG_CONFIG_HOME": str(tmp_path / "config"), "XDG_DATA_DIRS": f"{data}:/usr/local/share:/usr/share"}
    page = open_preview(path, env=env)
    page.wait_rendered()
    page.press(Keys.ENTER)
    assert page.wait_closed()
    deadline = time.monotonic() + 10
    while not marker.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    assert marker.read_text() == str(path)
