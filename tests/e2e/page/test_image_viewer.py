"""Image mode in the real program: zoom by keys, buttons and wheel, panning, and stepping through a directory of
real images."""

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

STATE = """
    const viewer = document.getElementById('image-viewer');
    const viewport = document.getElementById('image-viewport');
    return {
      zoom: zoomLevel, panX, panY,
      label: document.getElementById('zoom-label').textContent,
      reset: getComputedStyle(document.getElementById('zoom-reset-btn')).display,
      nav: document.getElementById('nav-info').textContent,
      index: siblingImages === null ? null : siblingImages.current_index,
      transform: viewer.style.transform, cursor: viewport.style.cursor,
      width: viewer.naturalWidth, decoded: viewer.complete && viewer.naturalWidth > 0,
      src: viewer.src.slice(0, 40),
    };"""


def state(page):
    return page.js(STATE)


def wait_image(page, width):
    page.wait_for(f"""const viewer = document.getElementById('image-viewer');
                      return viewer && viewer.complete && viewer.naturalWidth === {width};""")


@pytest.fixture
def gallery(tmp_path, make_image):
    """Seven real images of seven formats, each of its own width so that the one on screen can be told apart."""
    names = ["a.png", "b.jpeg", "c.gif", "d.bmp", "e.webp", "f.svg", "g.ico"]
    widths = {}
    for number, name in enumerate(names):
        widths[name] = 40 + 8 * number
        make_image(tmp_path / name, widths[name], 32)
    (tmp_path / "notes.txt").write_text("not an image")
    return tmp_path, names, widths


@pytest.fixture
def image_page(open_preview, gallery):
    folder, names, widths = gallery
    page = open_preview(folder / names[0])
    page.wait_for(f"document.getElementById('nav-info').textContent === '1/{len(names)}  ← →'")
    wait_image(page, widths[names[0]])
    return page


def test_image_mode_markup(image_page):
    markup = image_page.js("""
        const container = document.getElementById('preview-container');
        const toolbar = container.children[0];
        return {
          resetHidden: document.getElementById('zoom-reset-btn').hidden,
          container: container.className,
          children: [...container.children].map((e) => [e.tagName, e.id, e.className]),
          toolbar: [...toolbar.children].map((e) => [e.tagName, e.id, e.className, e.textContent,
                                                     e.getAttribute('title'), e.getAttribute('onclick'),
                                                     e.getAttribute('style')]),
          image: [...container.children[1].children].map((e) => [e.tagName, e.id, e.getAttribute('alt'),
                                                                 e.getAttribute('draggable')]),
        };""")
    assert markup["container"] == "image-mode"
    assert markup["resetHidden"] is True
    assert markup["children"] == [["DIV", "", "image-controls"], ["DIV", "image-viewport", "image-preview"]]
    assert markup["toolbar"] == [
        ["BUTTON", "", "img-btn", "−", "Zoom out (-)", None, None],
        ["SPAN", "zoom-label", "img-zoom-label", "100%", None, None, None],
        ["BUTTON", "", "img-btn", "+", "Zoom in (+)", None, None],
        ["BUTTON", "zoom-reset-btn", "img-btn", "1:1", "Reset zoom (0)", None, None],
        ["SPAN", "nav-info", "img-nav-info", "1/7  ← →", None, None, None],
    ]
    assert markup["image"] == [["IMG", "image-viewer", "Preview", "false"]]
    assert state(image_page)["src"].startswith("data:image/png;base64,iVBOR")


def test_stepping_through_the_directory(image_page, gallery):
    _, names, widths = gallery
    image_page.press(Keys.ARROW_LEFT)
    assert state(image_page)["index"] == 0
    for position, name in enumerate(names[1:], start=2):
        image_page.press(Keys.ARROW_RIGHT)
        wait_image(image_page, widths[name])
        now = state(image_page)
        assert now["nav"] == f"{position}/7  ← →"
        assert now["index"] == position - 1
        assert now["label"] == "100%" and now["zoom"] == 1
        assert now["src"].startswith("data:image/")
    image_page.press(Keys.ARROW_RIGHT)
    assert state(image_page)["index"] == 6
    image_page.press(Keys.ARROW_LEFT)
    wait_image(image_page, widths[names[5]])
    assert state(image_page)["nav"] == "6/7  ← →"


def test_a_failed_step_keeps_the_image_and_advances_the_index(open_preview, tmp_path, make_image):
    for number, name in enumerate(["a.png", "b.png", "c.png"]):
        make_image(tmp_path / name, 50 + number, 20)
    page = open_preview(tmp_path / "a.png")
    page.wait_for("document.getElementById('nav-info').textContent === '1/3  ← →'")
    page.press(Keys.ARROW_RIGHT)
    wait_image(page, 51)
    (tmp_path / "c.png").unlink()
    page.press(Keys.ARROW_RIGHT)
    page.wait_for("document.getElementById('nav-info').textContent.startsWith('NAV ERR: ')")
    now = state(page)
    assert now["nav"] == "NAV ERR: Index 2 out of range (0-1)"
    assert now["width"] == 51
    assert now["index"] == 2
    page.press(Keys.ARROW_LEFT)
    page.wait_for("document.getElementById('nav-info').textContent === '2/3  ← →'")
    assert state(page)["width"] == 51


def test_a_single_image_has_no_label_and_arrows_do_nothing(open_preview, tmp_path, make_image):
    make_image(tmp_path / "only.png", 60, 20)
    (tmp_path / "notes.md").write_text("# not an image")
    page = open_preview(tmp_path / "only.png")
    wait_image(page, 60)
    page.wait_for("siblingImages !== null")
    page.press(Keys.ARROW_RIGHT)
    page.press(Keys.ARROW_LEFT)
    now = state(page)
    assert now["nav"] == ""
    assert now["index"] == 0


def test_a_rejected_siblings_request_shows_the_error_and_zoom_still_works(open_preview, tmp_path, make_image):
    make_image(tmp_path / "a.png", 60, 20)
    make_image(tmp_path / "b.png", 61, 20)
    page = open_preview("a.png", cwd=tmp_path)
    page.wait_for("document.getElementById('nav-info').textContent.startsWith('ERR: ')")
    assert state(page)["nav"] == "ERR: Cannot read dir '': No such file or directory (os error 2)"
    page.press(Keys.ARROW_RIGHT)
    now = state(page)
    assert now["index"] is None and now["width"] == 60
    page.press("+")
    assert state(page)["label"] == "120%"


ZOOM_KEYS = [
    # (keys, label, reset button display)
    (["+"], "120%", "flex"),
    (["="], "120%", "flex"),
    (["+", "-"], "100%", "none"),
    (["-"], "80%", "none"),
    (["-"] * 5, "10%", "none"),
    (["-"] * 6, "10%", "none"),
    (["-"] * 5 + ["+"], "30%", "none"),
    (["-"] * 5 + ["+"] * 5, "110%", "flex"),
    (["+"] * 3 + ["0"], "100%", "none"),
    (["+"] * 46, "1000%", "flex"),
    (["+"] * 47, "1000%", "flex"),
]


@pytest.mark.parametrize("keys,label,reset", ZOOM_KEYS, ids=["".join(k) for k, _, _ in ZOOM_KEYS])
def test_zoom_keys(image_page, keys, label, reset):
    image_page.press_each(keys)
    now = state(image_page)
    assert now["label"] == label
    assert now["reset"] == reset


def test_zoom_steps_from_the_floor_never_land_on_100(image_page):
    image_page.press_each(["-"] * 5)
    labels = []
    for _ in range(5):
        image_page.press("+")
        labels.append(state(image_page)["label"])
    assert labels == ["30%", "50%", "70%", "90%", "110%"]


def test_the_ceiling_is_reached_on_the_46th_press(image_page):
    image_page.press_each(["+"] * 45)
    assert state(image_page)["zoom"] < 10
    image_page.press("+")
    assert state(image_page)["zoom"] == 10


def test_toolbar_buttons(image_page):
    zoom_out, zoom_in, reset = image_page.driver.find_elements(By.CSS_SELECTOR, ".image-controls button")
    zoom_in.click()
    zoom_in.click()
    assert state(image_page)["label"] == "140%"
    zoom_out.click()
    assert state(image_page)["label"] == "120%"
    reset.click()
    assert (state(image_page)["label"], state(image_page)["reset"]) == ("100%", "none")


def wheel(page, dx, dy):
    """One wheel event over the viewport; waits until it has reached the page, which happens after perform().
    The pointer is moved there first: a wheel action before any pointer motion in the window never arrives."""
    before = page.js("return zoomLevel")
    viewport = page.driver.find_element(By.ID, "image-viewport")
    ActionChains(page.driver).move_to_element(viewport).perform()
    ActionChains(page.driver).scroll_from_origin(ScrollOrigin.from_element(viewport), dx, dy).perform()
    page.wait_for(f"zoomLevel !== {before!r}")


def navigates(page):
    """Whether the right arrow steps now; steps back if it did."""
    before = state(page)["index"]
    page.press(Keys.ARROW_RIGHT)
    moved = state(page)["index"] != before
    if moved:
        page.wait_for("document.getElementById('nav-info').textContent === '2/7  ← →'")
        page.press(Keys.ARROW_LEFT)
        page.wait_for("document.getElementById('nav-info').textContent === '1/7  ← →'")
    return moved


def test_wheel_up_and_down_leaves_a_factor_just_below_one(image_page):
    wheel(image_page, 0, -120)
    assert state(image_page)["label"] == "115%"
    wheel(image_page, 0, 120)
    now = state(image_page)
    assert now["label"] == "100%" and now["reset"] == "none" and now["zoom"] < 1
    assert navigates(image_page)


def test_plus_then_wheel_down_gives_105_without_reset_button_or_arrows(image_page):
    image_page.press("+")
    wheel(image_page, 0, 120)
    now = state(image_page)
    assert (now["label"], now["reset"]) == ("105%", "none")
    assert not navigates(image_page)


def test_arrows_navigate_again_after_zooming_back(image_page):
    image_page.press("+")
    assert not navigates(image_page)
    image_page.press("-")
    assert navigates(image_page)


def test_horizontal_wheel_zooms_out(image_page):
    wheel(image_page, 120, 0)
    assert state(image_page)["label"] == "85%"


def drag(page, element, dx, dy):
    ActionChains(page.driver).move_to_element(element).click_and_hold().move_by_offset(dx, dy).perform()
    during = state(page)
    ActionChains(page.driver).release().perform()
    return during


def test_dragging_pans_only_above_100_and_never_from_the_toolbar(image_page):
    viewport = image_page.driver.find_element(By.ID, "image-viewport")
    label = image_page.driver.find_element(By.ID, "zoom-label")

    drag(image_page, viewport, 40, 25)
    assert (state(image_page)["panX"], state(image_page)["panY"]) == (0, 0)

    image_page.press("+")
    during = drag(image_page, viewport, 40, 25)
    assert during["cursor"] == "grabbing"
    after = state(image_page)
    assert (after["panX"], after["panY"]) == (40, 25)
    assert after["transform"] == "translate(40px, 25px) scale(1.2)"
    assert after["cursor"] == "grab"

    drag(image_page, label, 30, 30)
    assert (state(image_page)["panX"], state(image_page)["panY"]) == (40, 25)

    image_page.press("-")
    drag(image_page, viewport, -100, -100)
    now = state(image_page)
    assert (now["panX"], now["panY"], now["transform"]) == (40, 25, "translate(40px, 25px) scale(1)")

    image_page.press("0")
    now = state(image_page)
    assert (now["panX"], now["panY"], now["zoom"]) == (0, 0, 1)


def test_a_step_starts_unzoomed_and_centred(image_page, gallery):
    _, names, widths = gallery
    wheel(image_page, 0, -120)
    wheel(image_page, 0, 120)
    image_page.press(Keys.ARROW_RIGHT)
    wait_image(image_page, widths[names[1]])
    now = state(image_page)
    assert (now["zoom"], now["panX"], now["panY"], now["label"], now["reset"]) == (1, 0, 0, "100%", "none")
    assert now["transform"] == "" and now["cursor"] == ""
    wheel(image_page, 0, -120)
    assert state(image_page)["label"] == "115%"


def test_a_large_jpeg_opens_on_its_first_screen_and_ends_on_the_whole_picture(open_preview, tmp_path, make_image):
    make_image(tmp_path / "large.jpg", 1600, 1200)
    make_image(tmp_path / "small.jpg", 300, 200)
    page = open_preview(tmp_path / "large.jpg")
    wait_image(page, 1600)
    page.wait_for("!document.getElementById('image-viewport').classList.contains('first-screen')")
    # The smaller picture, as the native side serves it to the page: a quarter of the width and height.
    first = page.first_screen_size()
    assert first == [800, 600]
    whole = page.js("""
        const viewport = document.getElementById('image-viewport');
        return {background: viewport.style.backgroundImage, children: viewport.children.length,
                src: document.getElementById('image-viewer').src.slice(0, 27)};""")
    assert whole == {"background": "", "children": 1, "src": "data:image/jpeg;base64,/9j/"}
    # Zoom and stepping work on the whole picture; the next image has no first screen of its own.
    page.press("+")
    assert state(page)["label"] == "120%"
    page.press("0")
    page.wait_for("document.getElementById('nav-info').textContent === '1/2  ← →'")
    page.press(Keys.ARROW_RIGHT)
    wait_image(page, 300)
    assert page.js("return document.getElementById('image-viewport').style.backgroundImage") == ""


@pytest.mark.parametrize("name", ["notes.md", "small.jpg"])
def test_a_preview_without_a_first_screen_is_not_turned_into_one(open_preview, tmp_path, make_image, name):
    # The page asks for a first screen before it knows what the file is; for any other file the answer is none.
    (tmp_path / "notes.md").write_text("# Notes\n\nText.\n", encoding="utf-8")
    make_image(tmp_path / "small.jpg", 300, 200)
    page = open_preview(tmp_path / name)
    page.wait_for("document.getElementById('preview-container').dataset.render === 'done'"
                  if name.endswith(".md") else "document.getElementById('image-viewer').naturalWidth === 300")
    decoded = page.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "startupFirstScreen.then((first) => done(first === null), (error) => done(String(error)));")
    assert decoded is True
    view = page.js("""
        const viewport = document.getElementById('image-viewport');
        return {imageMode: document.getElementById('preview-container').classList.contains('image-mode'),
                background: viewport ? viewport.style.backgroundImage : null};""")
    assert view == ({"imageMode": False, "background": None} if name.endswith(".md")
                    else {"imageMode": True, "background": ""})
