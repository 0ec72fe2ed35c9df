"""The shell in the real engine: the bridge's answers and refusals as the page receives them, the window's settings
and grants, the navigation lock, the stored page's delivery, and the failure without a display."""

import json
import os
import struct
import subprocess
import time
import zlib

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ENTRY = "brevora://app/index.html"
REFUSED_CALLER = "bridge call refused: the caller is not the stored page"


def tiny_png(red, green, blue):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    pixels = zlib.compress(bytes([0, red, green, blue]))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


@pytest.fixture
def folder(tmp_path):
    """notes.txt beside two images, a.png and b.png."""
    (tmp_path / "notes.txt").write_text("hello\n", encoding="utf-8")
    (tmp_path / "a.png").write_bytes(tiny_png(255, 0, 0))
    (tmp_path / "b.png").write_bytes(tiny_png(0, 0, 255))
    return tmp_path


def inspect(programs, cwd, path, command, args):
    """What the dispatcher answers for the same start-up, through brevora-inspect."""
    command_line = [programs.inspect, "--command", command, "--args", json.dumps(args)]
    if path is not None:
        command_line += ["--", path]
    done = subprocess.run(command_line, cwd=cwd, capture_output=True, text=True, timeout=30, check=False)
    if done.returncode == 0:
        return ("ok", json.loads(done.stdout))
    assert done.returncode == 1, done.stderr
    return ("error", done.stderr.removesuffix("\n"))


def page_state(run):
    return run.driver.execute_script("return [location.href, window.marker]")


def test_the_page_receives_every_answer_and_rejection_exactly(launch_brevora, programs, folder):
    run = launch_brevora("./notes.txt", "ignored-second-path", cwd=folder, program=programs.webdriver_test_page)
    calls = [
        ("get_file_preview", None),
        ("get_sibling_images", None),
        ("load_image_by_index", {"index": 1}),
        ("load_image_by_index", {"index": 2}),
        ("load_image_by_index", {"index": -1}),
        ("load_image_by_index", {}),
        ("load_image_by_index", {"index": "1"}),
        ("load_image_by_index", {"index": 1.5}),
        ("load_image_by_index", {"index": True}),
        ("load_image_by_index", {"index": 2147483648}),
    ]
    for command, args in calls:
        received = run.invoke(command, args)
        assert received == inspect(programs, folder, "./notes.txt", command, args or {}), (command, args)
        if received[0] == "error":
            assert isinstance(received[1], str)

    assert run.invoke("get_file_preview")[1]["content"] == "hello\n"
    assert run.invoke("get_sibling_images")[1]["files"] == ["a.png", "b.png"]
    assert run.invoke("load_image_by_index", {"index": 2}) == ("error", "Index 2 out of range (0-1)")
    for unknown in ["get_file_previewX", "Get_File_Preview", "close", "shell:close", ""]:
        assert run.invoke(unknown) == ("error", f"unknown command: {unknown}")
    assert run.exit_status() is None


def test_without_a_file_the_commands_answer_with_their_errors(launch_brevora, programs):
    run = launch_brevora(program=programs.webdriver_test_page)
    assert run.invoke("get_file_preview") == ("error", "No file loaded")
    assert run.invoke("get_sibling_images") == ("error", "No file path stored")
    assert run.invoke("load_image_by_index", {"index": 0}) == ("error", "No file path stored")


def test_close_through_the_bridge_ends_the_program_with_status_0(launch_brevora, programs):
    run = launch_brevora(program=programs.webdriver_test_page)
    # Later than the script's own result, which the driver still has to read from the window.
    run.driver.execute_script("setTimeout(() => window.brevoraBridge.currentWindow().close(), 300)")
    assert run.wait_for_exit() == 0


def test_escape_pressed_on_the_preview_closes_it_with_status_0(launch_brevora, xdotool, tmp_path):
    (tmp_path / "notes.md").write_text("# Notes\n\nSome *text*.\n", encoding="utf-8")
    run = launch_brevora("notes.md", cwd=tmp_path)
    WebDriverWait(run.driver, 10).until(lambda d: d.find_elements(By.CSS_SELECTOR, "h1"))
    assert run.driver.find_element(By.CSS_SELECTOR, "h1").text == "Notes"
    assert run.driver.execute_script("return getComputedStyle(document.body).backgroundColor") == "rgb(26, 26, 26)"

    xdotool("windowactivate", "--sync", run.window_id)
    xdotool("key", "--clearmodifiers", "Escape")
    assert run.wait_for_exit() == 0


def test_focus_changes_reach_the_page_as_true_and_false(launch_brevora, programs, xdotool):
    run = launch_brevora(program=programs.webdriver_test_page)
    events = lambda: run.driver.execute_script("return window.testPage.focusEvents")  # noqa: E731
    xdotool("windowactivate", "--sync", run.window_id)

    other = subprocess.Popen(["xev", "-geometry", "200x200+0+0"], stdout=subprocess.DEVNULL)
    try:
        other_window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Event Tester$").split()[0]
        xdotool("windowactivate", "--sync", other_window)
        WebDriverWait(run.driver, 10).until(lambda d: events()[-1:] == [False])
        xdotool("windowactivate", "--sync", run.window_id)
        WebDriverWait(run.driver, 10).until(lambda d: events()[-1:] == [True])
    finally:
        other.terminate()
        other.wait(timeout=10)
    assert all(isinstance(payload, bool) for payload in events())


def window_settings(run, xdotool):
    geometry = xdotool("getwindowgeometry", run.window_id)
    size = geometry.split("Geometry: ")[1].split()[0]
    x, y = (int(value) for value in geometry.split("Position: ")[1].split()[0].split(","))
    wm_class = subprocess.run(["xprop", "-id", run.window_id, "WM_CLASS"], capture_output=True, text=True,
                              check=True).stdout
    return {
        "title": xdotool("getwindowname", run.window_id),
        "size": size,
        "centre": (x + 400, y + 300),
        "class": wm_class.split("=", 1)[1].strip(),
        "visible": run.window_id in xdotool("search", "--onlyvisible", "--pid", str(run.pid)).split(),
    }


def test_the_window_keeps_its_settings_whatever_the_page_asks(launch_brevora, programs, xdotool):
    run = launch_brevora(program=programs.webdriver_test_page)
    settings = window_settings(run, xdotool)
    assert settings["title"] == "Brevora"
    assert settings["size"] == "800x600"
    assert settings["class"] == '"brevora", "Brevora"'
    assert settings["visible"]
    # Centred on the 1280 by 1024 screen, give or take the frame that openbox draws around it.
    assert abs(settings["centre"][0] - 640) <= 20 and abs(settings["centre"][1] - 512) <= 40, settings
    icon = subprocess.run(["xprop", "-id", run.window_id, "_NET_WM_ICON"], capture_output=True, text=True,
                          check=True).stdout
    assert "Icon (32 x 32)" in icon, icon[:80]

    refused = [
        ("setTitle", ["Hacked"], "set_title"),
        ("setSize", [300, 200], "set_size"),
        ("setPosition", [0, 0], "set_position"),
        ("hide", [], "hide"),
        ("minimize", [], "minimize"),
        ("openWindow", ["https://example.org/"], "open_window"),
    ]
    for operation, arguments, name in refused:
        assert run.call_window(operation, *arguments) == ("error", f"shell operation not permitted: {name}")
    run.driver.execute_script("document.title = 'Retitled by the page'")
    time.sleep(0.5)
    assert window_settings(run, xdotool) == settings
    assert len(run.driver.window_handles) == 1


def write_link_catcher(tmp_path):
    """A desktop whose default handler for http, https and mailto links writes each link to a file."""
    log = tmp_path / "opened-links"
    catcher = tmp_path / "catch-link"
    catcher.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{log}"\n', encoding="utf-8")
    catcher.chmod(0o755)
    applications = tmp_path / "data" / "applications"
    applications.mkdir(parents=True)
    (applications / "link-catcher.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Link catcher\nNoDisplay=true\n"
        f"Exec={catcher} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n",
        encoding="utf-8",
    )
    config = tmp_path / "config"
    config.mkdir()
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n"
        + "".join(f"x-scheme-handler/{scheme}=link-catcher.desktop\n" for scheme in ("http", "https", "mailto")),
        encoding="utf-8",
    )
    env = {"XDG_DATA_HOME": str(tmp_path / "data"), "XDG_CONFIG_HOME": str(config)}
    return env, log


def links_opened(log):
    """The links the catcher has finished writing: the shell creates the file before it writes a line to it."""
    return log.read_text(encoding="utf-8").split("\n")[:-1] if log.exists() else []


def test_the_view_never_leaves_the_stored_page(launch_brevora, programs, tmp_path):
    env, opened_links = write_link_catcher(tmp_path)
    run = launch_brevora(program=programs.webdriver_test_page, env=env)
    run.driver.execute_script("window.marker = 42")
    attempts = [
        "location.href = 'https://example.org/'",
        "location.href = 'file:///etc/passwd'",
        "location.href = 'data:text/html,<p>elsewhere</p>'",
        "location.href = 'brevora://app/css/test.css'",
        "location.reload()",
        "document.head.insertAdjacentHTML('beforeend', "
        "'<meta http-equiv=\"refresh\" content=\"0;url=https://example.org/\">')",
        "document.body.insertAdjacentHTML('beforeend', "
        "'<form id=\"f\" method=\"post\" action=\"https://example.org/\"></form>'); document.getElementById('f').submit()",
        "window.open('https://example.org/')",
        "document.getElementById('external-link').click()",  # a script's click is no user's click
    ]
    for attempt in attempts:
        run.driver.execute_script(attempt)
        time.sleep(0.8)
        assert page_state(run) == [ENTRY, 42], attempt
    assert len(run.driver.window_handles) == 1
    assert not opened_links.exists()

    run.driver.find_element(By.ID, "fragment-link").click()
    WebDriverWait(run.driver, 10).until(lambda d: d.execute_script("return window.scrollY") > 1000)
    assert page_state(run) == [ENTRY + "#far-section", 42]

    run.driver.execute_script("window.scrollTo(0, 0)")
    run.driver.find_element(By.ID, "external-link").click()
    WebDriverWait(run.driver, 10).until(lambda d: links_opened(opened_links))
    assert links_opened(opened_links) == ["https://example.org/brevora-e2e?from=link"]
    assert page_state(run) == [ENTRY + "#far-section", 42]
    assert run.exit_status() is None


def test_a_call_from_another_origin_is_refused(launch_brevora, programs):
    run = launch_brevora(program=programs.webdriver_test_page)
    # A frame of another (opaque) origin never gets to run at all.
    frame_result = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.addEventListener('message', (event) => done(['the frame ran', event.data]));
        const frame = document.createElement('iframe');
        frame.sandbox = 'allow-scripts';
        frame.srcdoc = '<script>parent.postMessage(String(window.webkit.messageHandlers.brevora), "*")<\\/script>';
        document.body.appendChild(frame);
        setTimeout(() => done('silent'), 2000);
    """)
    assert frame_result == "silent"
    # Whatever posts on the channel without being the bridge of the stored page is refused, and nothing runs.
    direct = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.brevora.postMessage(
            {token: '0'.repeat(32), kind: 'shell', name: 'close', args: '{}'})
          .then((value) => done(['ok', value]), (error) => done(['error', error.message]));
    """)
    assert direct == ["error", REFUSED_CALLER]
    garbage = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.brevora.postMessage('get_file_preview')
          .then((value) => done(['ok', value]), (error) => done(['error', error.message]));
    """)
    assert garbage == ["error", REFUSED_CALLER]
    assert run.exit_status() is None


def test_stored_files_arrive_whole_with_their_content_types(launch_brevora, programs):
    run = launch_brevora(program=programs.webdriver_test_page)
    loaded = run.driver.execute_script("""
        const heading = document.getElementById('heading');
        const image = document.getElementById('data-image');
        return {
            contentType: document.contentType,
            charset: document.characterSet,
            heading: heading.textContent,
            headingColor: getComputedStyle(heading).color,
            scriptRan: window.testPage.scriptRan === true,
            moduleRan: window.testPage.moduleRan === true,
            missingScriptFailed: window.testPage.missingScriptFailed === true,
            dataImage: image.complete && image.naturalWidth === 1,
        };
    """)
    assert loaded == {
        "contentType": "text/html",
        "charset": "UTF-8",
        "heading": "Shell test page — ünïcödé ✓",
        "headingColor": "rgb(1, 2, 3)",  # the style sheet was taken as text/css
        "scriptRan": True,
        "moduleRan": True,  # module scripts need a JavaScript content type
        "missingScriptFailed": True,  # an unknown path is finished with an error, not left hanging
        "dataImage": True,
    }
    # The content security policy came with the page: scripts cannot send anything anywhere.
    violation = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        document.addEventListener('securitypolicyviolation', (event) => done(event.violatedDirective));
        fetch('https://example.org/').catch(() => {});
        setTimeout(() => done('none'), 3000);
    """)
    assert violation == "connect-src"


def test_without_a_display_the_program_fails_at_once_with_its_message(programs, tmp_path):
    env = {name: value for name, value in os.environ.items() if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([programs.brevora, "notes.md"], cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=30, check=False)
    assert done.returncode != 0
    assert done.stderr.startswith("error while running Brevora: "), done.stderr
    assert done.stdout == ""


def test_a_crashed_page_ends_the_program_with_the_failure_message(launch_brevora, programs):
    run = launch_brevora(program=programs.webdriver_test_page)
    children = subprocess.run(["pgrep", "-P", str(run.pid), "-f", "WebKitWebProcess"], capture_output=True,
                              text=True, check=False).stdout.split()
    assert children, "no web process found"
    for child in children:
        os.kill(int(child), 9)
    assert run.wait_for_exit() == 1
    assert run.stderr().startswith("error while running Brevora: the page's web process crashed"), run.stderr()


def light_share(window_id):
    """The share of a window's pixels that are light (luma above 60 %)."""
    pixels = subprocess.run(["import", "-window", window_id, "-depth", "8", "rgb:-"], capture_output=True, timeout=30,
                            check=True).stdout
    lumas = (0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2] for i in range(0, len(pixels), 3))
    return sum(1 for luma in lumas if luma > 0.6 * 255) / (len(pixels) // 3)


def test_the_context_menu_is_drawn_in_the_page_colours(launch_brevora, programs, xdotool):
    run = launch_brevora(program=programs.webdriver_test_page)
    xdotool("windowactivate", "--sync", run.window_id)
    x, y = run.driver.execute_script("""
        const heading = document.getElementById('heading');
        const range = document.createRange();
        range.selectNodeContents(heading);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        const box = heading.getBoundingClientRect();
        return [Math.round(box.left + 40), Math.round(box.top + box.height / 2)];
    """)
    xdotool("mousemove", "--window", run.window_id, str(x), str(y), "click", "3")
    menus = []
    deadline = time.monotonic() + 10
    while not menus and time.monotonic() < deadline:
        time.sleep(0.1)
        # The menu is a window of the program's class of its own (it carries no process id).
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^brevora$"], capture_output=True,
                               text=True, check=False).stdout.split()
        menus = [window for window in found if window != run.window_id]
    assert menus, "no menu appeared"
    time.sleep(0.3)
    # A light desktop menu is mostly light; ours is dark, with light text only.
    share = light_share(menus[0])
    assert share < 0.3
    xdotool("key", "Escape")
