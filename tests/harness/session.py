"""WebDriver sessions of the program."""

from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options


def new_session(webdriver_url, binary, arguments=()):
    """Has the WebKitWebDriver at webdriver_url start `binary` with `arguments` and returns the session once the
    program's page has been created."""
    options = Options()
    options.binary_location = binary
    for argument in arguments:
        options.add_argument(argument)
    # WebKitWebDriver only accepts a session when the program reports this name.
    options.set_capability("browserName", "Brevora")
    return webdriver.Remote(command_executor=webdriver_url, options=options)
