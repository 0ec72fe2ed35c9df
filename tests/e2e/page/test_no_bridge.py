"""The page opened outside the program, where no bridge exists: the stop card, and no key does anything."""

import os
import shutil

import pytest
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PAGE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "page")


@pytest.fixture
def page_folder(programs, tmp_path):
    """The page folder with its assembled vendor files and joined scripts, as the build lays them out."""
    build_dir = os.path.dirname(os.path.dirname(programs.webdriver))
    vendor = os.path.join(build_dir, "page-vendor", "js", "vendor")
    scripts = os.path.join(build_dir, "src", "page-scripts", "js")
    if not os.path.isdir(vendor) or not os.path.isfile(os.path.join(scripts, "page.js")):
        pytest.fail(f"no assembled vendor files in {vendor} or no joined scripts in {scripts}")
    folder = tmp_path / "page"
    shutil.copytree(PAGE_DIR, folder)
    shutil.copytree(vendor, folder / "js" / "vendor")
    shutil.copytree(scripts, folder / "js", dirs_exist_ok=True)
    return folder


@pytest.fixture
def browser():
    if not os.access(MINIBROWSER, os.X_OK):
        pytest.skip("WebKitGTK's MiniBrowser is not installed")
    options = Options()
    options.binary_location = MINIBROWSER
    options.add_argument("--automation")
    driver = webdriver.Remote(command_executor=os.environ["BREVORA_WEBDRIVER_URL"], options=options)
    yield driver
    driver.quit()


def test_without_a_bridge_the_page_shows_the_stop_card_and_ignores_keys(page_folder, browser):
    browser.get(f"file://{page_folder}/index.html")
    WebDriverWait(browser, 20).until(
        lambda d: d.execute_script("return document.querySelector('#preview-container .unsupported') !== null"))
    card = ('<div class="unsupported"><div class="file-icon">⛔</div>'
            '<div class="file-name">Native bridge not available</div></div>')
    assert browser.execute_script("return document.getElementById('preview-container').innerHTML") == card
    ActionChains(browser).send_keys(Keys.ESCAPE, "q", "+", "+", Keys.ARROW_RIGHT).perform()
    state = browser.execute_script("return [typeof window.brevoraBridge, zoomLevel, location.pathname, "
                                   "document.getElementById('preview-container').innerHTML];")
    assert state == ["undefined", 1, f"{page_folder}/index.html", card]
