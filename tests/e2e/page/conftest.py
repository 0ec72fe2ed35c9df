"""Fixtures of the page's end-to-end tests, on top of the program fixtures of tests/e2e/conftest.py."""

import os
import shutil
import subprocess
import time

import pytest
from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.support.ui import WebDriverWait

# ImageMagick's own binary: a wrapper of the same name may stand earlier on PATH.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")


@pytest.fixture
def make_image():
    """make_image(path, width, height): a real image in the format that the path's extension names."""
    def make(path, width, height):
        path = str(path)
        if path.endswith(".svg"):
            with open(path, "w", encoding="utf-8") as svg:
                svg.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">'
                          f'<rect width="{width}" height="{height}" fill="#81a2be"/></svg>\n')
            return
        if CONVERT is None:
            pytest.skip("ImageMagick's convert is not installed")
        subprocess.run([CONVERT, "-size", f"{width}x{height}", "gradient:#cc6666-#81a2be", path], check=True)
    return make
