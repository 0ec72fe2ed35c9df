"""Markdown files are untrusted: what they may carry survives, and nothing in them runs or reaches the bridge."""

import pytest
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By

# What a payload does when it runs: set a global, retitle the document, and call the bridge in a way that cannot go
# unnoticed (closing the window ends the session).
ATTACK = "window.pwned=1;document.title='pwned';brevoraBridge.currentWindow().close()"

HOSTILE = {
    "script": f"<script>{ATTACK}</script>\n",
    "img-onerror": f'<img src="x" onerror="{ATTACK}">\n',
    "javascript-link": "[click me](javascript:window.pwned=1;brevoraBridge.currentWindow%28%29.close%28%29)\n",
    "javascript-link-spaced": f'<a href=" &#14;JaVa&#9;script:{ATTACK}">click me</a>\n',
    "svg-animate-href": (
        f'<svg width="200" height="40"><a><animate attributeName="href" values="x;javascript:{ATTACK}" '
        'dur="0.01s" fill="freeze"/><text x="5" y="20">click me</text></a></svg>\n'),
    "meta-refresh": f'<meta http-equiv="refresh" content="0;url=javascript:{ATTACK}">\n',
    "form-attributes-clobbering": (
        "<style>@keyframes probe { from { opacity: 0.9 } to { opacity: 1 } }</style>\n"
        f'<form style="animation: probe 0.01s" onanimationstart="{ATTACK}">'
        '<input name="attributes"><input name="removeAttribute"><input name="nodeName"></form>\n'),
    "noscript-mutation": f'<noscript><p title="</noscript><img src=x onerror={ATTACK.replace(" ", "")}>"></noscript>\n',
    "form-mglyph-mutation": f'<form><math><mtext></form><form><mglyph><style></math><img src onerror="{ATTACK}">\n',
}


@pytest.mark.parametrize("payload", HOSTILE.values(), ids=HOSTILE.keys())
def test_hostile_markdown_runs_nothing(open_preview, tmp_path, payload):
    path = tmp_path / "hostile.md"
    path.write_text(f"# Hostile\n\n{payload}\nafter\n")
    page = open_preview(path)
    page.wait_rendered()
    for link in page.driver.find_elements(By.XPATH, "//*[contains(text(), 'click me')]"):
        try:
            link.click()
        except WebDriverException:
            pass  # the element may not be clickable once cleaned; a click is only a chance for the payload
    assert not page.wait_closed(timeout=1), "a payload reached the bridge and closed the window"
    result = page.js("""return { pwned: window.pwned, title: document.title, url: location.href,
                                  handlers: [...document.querySelectorAll('.markdown-body *')]
                                    .flatMap((e) => [...e.attributes].map((a) => a.name))
                                    .filter((n) => n.startsWith('on')),
                                  hrefs: [...document.querySelectorAll('.markdown-body [href]')]
                                    .map((e) => e.getAttribute('href')),
                                  leftovers: document.querySelectorAll(
                                    '.markdown-body :is(script, meta, animate, noscript, iframe)').length };""")
    assert result["pwned"] is None
    assert result["title"] == "Brevora"
    assert result["handlers"] == []
    assert not any("script:" in href.lower() for href in result["hrefs"])
    assert result["leftovers"] == 0
    assert result["url"] == page.start_url


def test_what_markdown_may_carry_survives(open_preview, tmp_path, make_image):
    make_image(tmp_path / "pic.png", 20, 10)
    path = tmp_path / "rich.md"
    path.write_text(
        "# Rich\n\n"
        "<b>bold</b> <kbd>Ctrl</kbd> x<sup>2</sup> H<sub>2</sub>O\n\n"
        "<details><summary>More</summary>\n\nhidden\n\n</details>\n\n"
        "- [x] done\n- [ ] todo\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "---\n\n> quoted\n\n"
        "[rel](docs/other.md) [frag](#rich) [web](https://example.org/) [mail](mailto:someone@example.org)\n\n"
        '<img src="pic.png" width="20" height="10" align="right" alt="pic">\n')
    page = open_preview(path)
    page.wait_rendered()
    page.wait_for("document.querySelector('#preview-container .markdown-body img').naturalWidth === 20")
    found = page.js("""
        const body = document.querySelector('.markdown-body');
        const count = (selector) => body.querySelectorAll(selector).length;
        const img = body.querySelector('img');
        return {
          inline: [count('b'), count('kbd'), count('sup'), count('sub'), count('details > summary')],
          checkboxes: [...body.querySelectorAll('li > input[type=checkbox]')].map((e) => [e.checked, e.disabled]),
          table: count('table thead th') + count('table tbody td'), rule: count('hr'), quote: count('blockquote'),
          hrefs: [...body.querySelectorAll('a')].map((a) => a.getAttribute('href')),
          img: [img.getAttribute('src'), img.getAttribute('width'), img.getAttribute('height'),
                img.getAttribute('align')],
        };""")
    assert found["inline"] == [1, 1, 1, 1, 1]
    assert found["checkboxes"] == [[True, True], [False, True]]
    assert found["table"] == 4
    assert (found["rule"], found["quote"]) == (1, 1)
    assert found["hrefs"] == ["docs/other.md", "#rich", "https://example.org/", "mailto:someone@example.org"]
    assert found["img"] == ["brevora://local-image/pic.png", "20", "10", "right"]


# What a read-only preview has no use for, and what would let a file restyle or imitate the program: markup, and
# what must be gone from the rendered body.
DROPPED = {
    "style element": ("<style>h1 { color: red }</style>", "style"),
    "style attribute": ('<p style="position: fixed; inset: 0">cover</p>', "[style]"),
    "form and controls": ('<form><input type="text"><input type="image" src="a.png"><button>b</button>'
                          "<select><option>o</option></select><textarea>t</textarea><label>l</label></form>",
                          "form, input:not([type=checkbox]), button, select, option, textarea, label"),
    "media": ('<video src="v.mp4" poster="p.png" autoplay><source src="s.mp4"><track src="t.vtt"></video>'
              '<audio src="a.mp3" autoplay></audio>', "video, audio, source, track, [poster], [autoplay]"),
    "srcset": ('<img src="data:," srcset="big.png 2x"><picture><source srcset="dark.png"><img src="data:,">'
               "</picture>", "[srcset], source"),
    "backgrounds": ('<table background="t.png"><tr><td background="c.png">x</td></tr></table>', "[background]"),
    "svg and mathml": ('<svg><image href="a.png"/></svg><math><mi>x</mi></math>', "svg, image, math, mi"),
    "data attributes": ('<pre data-src="x.js" class="language-js">x</pre>', "[data-src]"),
    "dialog": ("<dialog open>Brevora needs your password</dialog>", "dialog"),
}


def test_what_a_previewer_drops(open_preview, tmp_path):
    path = tmp_path / "dropped.md"
    path.write_text("# Dropped\n\n- [ ] a task\n\n"
                    + "".join(f"{markup}\n\n{name} was here\n\n" for name, (markup, _) in DROPPED.items()))
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    found = page.js("""
        const [selectors] = arguments;
        const body = document.querySelector('.markdown-body');
        // the view's own groups carry their estimated height as a style
        const fromFile = (selector) => [...body.querySelectorAll(selector)]
          .filter((element) => !element.classList.contains('markdown-group'));
        return { left: Object.fromEntries(Object.entries(selectors)
                   .map(([name, selector]) => [name, fromFile(selector).length])),
                 text: body.textContent, checkboxes: body.querySelectorAll('input[type=checkbox][disabled]').length };
        """, {name: selector for name, (_, selector) in DROPPED.items()})
    assert found["left"] == {name: 0 for name in DROPPED}
    assert [name for name in DROPPED if f"{name} was here" not in found["text"]] == []
    assert found["checkboxes"] == 1


SHORTCUT = [
    # (Markdown, whether its HTML may skip DOMPurify): what skips it must come out exactly as DOMPurify gives it
    ("# T\n\n*em* **strong** ~~del~~ `code` [a](http://x.org \"t\") [b](#here) [c](rel/path) <https://y.org>\n", True),
    ("3. three\n4. four\n\n- [x] done\n- [ ] open\n\n> quote\n\n---\n\nline  \nbreak\n", True),
    ("| l | c | r |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n\n```js\nlet a = '<b>';\n```\n\n![pic](pic.png \"t\")\n", True),
    ("[x](javascript:alert(1))\n", False),
    ("[x](vbscript:msgbox)\n", False),
    ("![x](data:image/png;base64,AAAA)\n", False),
    ("text <b>bold</b> <kbd>k</kbd>\n", False),
    ("<!-- a comment -->\n\npara\n", False),
    ("<details><summary>s</summary>\n\nbody\n</details>\n", False),
]


def test_html_that_skips_the_sanitiser_is_what_the_sanitiser_gives(open_preview, tmp_path):
    path = tmp_path / "notes.md"
    path.write_text("# Notes\n")
    page = open_preview(path)
    page.wait_rendered()
    page.load_render_libraries()
    results = page.js("""
        const serialise = (fragment) => { const d = document.createElement('div'); d.append(fragment);
                                          return d.innerHTML; };
        return arguments[0].map(([markdown]) => {
          const html = marked.parse(markdown);
          const fast = sanitizer.markedMarkupNodes(html);
          return { fast: fast === null ? null : serialise(fast),
                   full: serialise(sanitizer.purifier().sanitize(html, sanitizer.PURIFY_CONFIG)) };
        });""", SHORTCUT)
    for (markdown, skips), result in zip(SHORTCUT, results):
        assert (result["fast"] is not None) == skips, markdown
        if skips:
            assert result["fast"] == result["full"], markdown
