"""A preview never phones home: a Markdown file that tries every way to make the viewer fetch something from a
local web server, opened in the real program, scrolled to its end and with its links clicked, makes the server
receive nothing at all. Clicked web links go to the desktop's handler (a catcher here), never to the network."""

import http.server
import subprocess
import threading
import time

import pytest
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from harness.corpora import corpus_module
from network_corpus import write_corpus, write_media_corpus
from test_shell import links_opened, write_link_catcher

pdf_corpus = corpus_module("pdf_corpus")


class _Recorder(http.server.BaseHTTPRequestHandler):
    def _record(self):
        self.server.requests.append(f"{self.command} {self.path}")
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = do_HEAD = do_OPTIONS = do_CONNECT = _record

    def log_message(self, *args):
        pass


@pytest.fixture
def tracker():
    """A web server on the loopback interface that records every request it receives."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Recorder)
    server.requests = []
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server
    server.shutdown()
    server.server_close()


# Lazily loaded images, fonts and stragglers get this long after the last click to reach the server.
SETTLE_SECONDS = 2


@pytest.mark.parametrize("group", ["markdown", "html", "css", "svg", "local"])
def test_a_preview_makes_no_request(launch_brevora, tmp_path, tracker, group):
    origin = f"http://127.0.0.1:{tracker.server_address[1]}"
    path, ways = write_corpus(str(tmp_path), origin)[group]
    env, opened_links = write_link_catcher(tmp_path)
    run = launch_brevora(path, env=env)
    driver = run.driver
    # The whole file rendered, not only its first screen.
    WebDriverWait(driver, 60).until(lambda d: d.execute_script(
        "return document.getElementById('preview-container').dataset.render === 'done'"))

    # Every way was rendered as Markdown: none swallowed the ones after it.
    text = driver.execute_script("return document.querySelector('.markdown-body').textContent")
    assert [way for way in ways if f"way {way}" not in text] == []

    driver.execute_script("window.scrollTo(0, document.body.scrollHeight)")
    clicked = 0
    for link in driver.find_elements(By.CSS_SELECTOR, ".markdown-body a[href]"):
        try:
            driver.execute_script("arguments[0].scrollIntoView()", link)
            link.click()
            clicked += 1
        except WebDriverException:
            pass  # a link that cannot be clicked is no way out either
    time.sleep(SETTLE_SECONDS)

    assert tracker.requests == []
    assert run.exit_status() is None, run.stderr()
    if group == "markdown":
        # The web links a user clicks still open, in the desktop's browser.
        assert clicked >= 5
        expected = {"link", "autolink", "bare-url", "reference-link", "image-in-link-target"}
        WebDriverWait(driver, 10).until(
            lambda d: {link.rsplit("/", 1)[1] for link in links_opened(opened_links)} >= expected)


@pytest.mark.parametrize("name", ["reference-movie.mov", "external-data.mp4", "linked-cover.mp3"])
def test_media_that_names_a_remote_resource_fetches_nothing(launch_brevora, tmp_path, tracker, name):
    origin = f"http://127.0.0.1:{tracker.server_address[1]}"
    path = write_media_corpus(str(tmp_path), origin)[name]
    run = launch_brevora(path)
    # Settled: a player that has its first frame or sound, or a card once the engine gives up on the file (a
    # reference movie neither plays nor fails, and is given up after a while).
    WebDriverWait(run.driver, 30).until(lambda d: d.execute_script(
        "const video = document.querySelector('#preview-container.media-mode video');"
        "return (video !== null && video.readyState >= 2)"
        " || document.querySelector('#preview-container .unsupported') !== null"))
    time.sleep(SETTLE_SECONDS + 2)
    assert tracker.requests == []
    assert run.exit_status() is None, run.stderr()


def test_the_page_is_sent_with_a_policy_that_allows_only_our_scheme(launch_brevora, tmp_path, tracker):
    """Behind the sanitiser: markup that a script adds to the page still loads nothing from the web."""
    path = tmp_path / "plain.md"
    path.write_text("# plain\n")
    run = launch_brevora(path)
    origin = f"http://127.0.0.1:{tracker.server_address[1]}"
    outcome = run.driver.execute_async_script("""
        const [origin, done] = arguments;
        const violations = [];
        document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
        const image = new Image();
        image.src = `${origin}/script/img`;
        const style = document.createElement('link');
        style.rel = 'stylesheet';
        style.href = `${origin}/script/style`;
        document.head.append(style);
        fetch(`${origin}/script/fetch`).catch(() => {});
        setTimeout(() => done(violations.sort()), 1000);
    """, origin)
    time.sleep(SETTLE_SECONDS)
    assert tracker.requests == []
    assert outcome == ["connect-src", "img-src", "style-src-elem"]


def test_the_pages_scripts_reach_only_the_stored_page(launch_brevora, tmp_path):
    """The scheme's other hosts answer with files from the disk: a script may show them as images, never read them,
    run them, or start a worker on them; and no markup's own style attribute applies."""
    subprocess.run(["convert", "-size", "10x10", "xc:#81a2be", str(tmp_path / "shot.png")], check=True)
    path = tmp_path / "plain.md"
    path.write_text("# plain\n")
    run = launch_brevora(path)
    outcome = run.driver.execute_async_script("""
        const done = arguments[0];
        const violations = [];
        document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
        let read = 'refused';
        fetch('brevora://local-image/shot.png').then(() => { read = 'read'; }, () => {});
        const script = document.createElement('script');
        script.src = 'brevora://local-image/shot.png';
        document.head.append(script);
        try { new Worker('brevora://local-image/shot.png'); } catch (error) { violations.push('worker refused'); }
        const styled = document.createElement('div');
        styled.setAttribute('style', 'display:none');
        document.body.append(styled);
        const image = new Image();
        image.onload = () => setTimeout(() => done({ violations: [...new Set(violations)].sort(), read,
                                                     imageWidth: image.naturalWidth,
                                                     styled: getComputedStyle(styled).display }), 500);
        image.src = 'brevora://local-image/shot.png';
    """)
    assert outcome == {"violations": ["connect-src", "script-src-elem", "style-src-attr", "worker refused"],
                       "read": "refused", "imageWidth": 10, "styled": "block"}


def test_a_pdf_with_links_and_actions_reaches_nothing(launch_brevora, tmp_path, tracker):
    """A PDF whose link, open action, page action, form submission, script and remote go-to all name the server:
    drawn, its text laid over it and clicked where the link is, it makes no request and opens no link."""
    origin = f"http://127.0.0.1:{tracker.server_address[1]}"
    path = tmp_path / "links-and-actions.pdf"
    path.write_bytes(pdf_corpus.links_and_actions(origin))
    env, opened_links = write_link_catcher(tmp_path)
    run = launch_brevora(str(path), env=env)
    driver = run.driver
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        "return document.querySelectorAll('.pdf-page .pdf-picture').length > 0"
        " && document.querySelectorAll('.pdf-text span').length > 0"))
    # The words over the link's area, the link's own URL among them.
    for span in driver.find_elements(By.CSS_SELECTOR, ".pdf-text span")[:6]:
        try:
            span.click()
        except WebDriverException:
            pass
    time.sleep(SETTLE_SECONDS)

    assert tracker.requests == []
    assert links_opened(opened_links) == []
    assert run.exit_status() is None, run.stderr()
