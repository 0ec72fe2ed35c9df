"""Large and hostile text in the real program: the view is right while it is still being built, keys scroll it
and close it at any moment, and a file the libraries choke on falls back to its plain text with a notice."""

import pytest
from selenium.webdriver.common.keys import Keys

MIB = 1048576


def cpp_source(size):
    unit = ("/* block comment\n   spanning lines */\nint f{n}(int x) {{\n"
            "    const char* s = \"text {n}\"; // note\n    return x * {n} + 0x{n:x};\n}}\n")
    parts = []
    total = 0
    n = 0
    while total < size:
        part = unit.format(n=n)
        parts.append(part)
        total += len(part)
        n += 1
    return "".join(parts)[:size]


def markdown_source(sections):
    return "".join(
        f"## Section {n}\n\nText with *emphasis*, a [link][ref{n % 7}] and `code`.\n\n"
        f"- point {n}\n- another\n\n```python\ndef f_{n}():\n    return {n}\n```\n\n> quoted {n}\n\n"
        for n in range(sections)) + "".join(f"[ref{n}]: https://example.org/{n}\n" for n in range(7))


def scroll_through(page):
    """Scrolls the text view from top to bottom a screenful at a time, a frame apart, as a reader paging through it
    would, and back to the top."""
    page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const view = document.querySelector('.code-block') || document.getElementById('preview-container');
        const step = () => {
          if (view.scrollTop + view.clientHeight >= view.scrollHeight - 1) {
            view.scrollTop = 0;
            requestAnimationFrame(() => done());
            return;
          }
          view.scrollTop += view.clientHeight;
          requestAnimationFrame(() => requestAnimationFrame(step));
        };
        step();""")


def copy_all(page, timeout=5):
    """What select-all and copy put on the clipboard, as plain text."""
    page.js("""window.copied = null;
               if (!window.copyWatched) {
                 window.copyWatched = true;
                 document.addEventListener('copy', (event) => {
                   window.copied = event.clipboardData.getData('text/plain');
                 });
               }""")
    page.press(Keys.CONTROL, "a")
    page.press(Keys.CONTROL, "c")
    page.wait_for("window.copied !== null", timeout=timeout)
    return page.js("return window.copied")


SCROLL_KEYS = [
    # (key, the scroll position it leaves: 'down' below the top, 'top' back at it, 'end' at the bottom)
    (Keys.PAGE_DOWN, "down"), (Keys.SPACE, "down"), (Keys.ARROW_DOWN, "down"), (Keys.END, "end"),
]


@pytest.mark.parametrize("name", ["notes.md", "source.cpp", "notes.txt"])
def test_keys_scroll_every_text_view_without_a_click(open_preview, tmp_path, name):
    path = tmp_path / name
    path.write_text(markdown_source(60) if name.endswith(".md") else cpp_source(60_000))
    page = open_preview(path)
    page.wait_rendered()
    scroller = "(document.querySelector('.code-block') || document.getElementById('preview-container'))"
    position = f"return {scroller}.scrollTop"
    end = f"""const c = {scroller};
             return c.scrollHeight > c.clientHeight && Math.abs(c.scrollTop + c.clientHeight - c.scrollHeight) < 2;"""
    for key, where in SCROLL_KEYS:
        page.js(f"{scroller}.scrollTop = 0")
        page.press(key)
        page.wait_for(end if where == "end" else f"({position.removeprefix('return ')}) > 0", timeout=5)
    page.press(Keys.HOME)
    page.wait_for(f"({position.removeprefix('return ')}) === 0", timeout=5)
    page.press(Keys.SHIFT, Keys.SPACE)
    assert page.js(position) == 0


def test_left_and_right_scroll_long_code_lines(open_preview, tmp_path):
    path = tmp_path / "wide.cpp"
    path.write_text("int x = 1;" * 60 + "\n" + "int y;\n" * 50)
    page = open_preview(path)
    page.wait_rendered()
    left = "return document.querySelector('.code-block pre').scrollLeft"
    page.press(Keys.ARROW_RIGHT)
    page.wait_for(f"({left.removeprefix('return ')}) > 0", timeout=5)
    page.press(Keys.ARROW_LEFT)
    page.wait_for(f"({left.removeprefix('return ')}) === 0", timeout=5)


def test_large_code_is_whole_and_in_place_before_highlighting_ends(open_preview, tmp_path):
    text = cpp_source(MIB - 1)
    path = tmp_path / "big.cpp"
    path.write_text(text)
    page = open_preview(path)
    page.wait_for("document.querySelector('.code-block .code-group')")
    page.press(Keys.END)
    # whatever the highlighting has reached: the text is all there, and End shows its last line
    early = page.js("""const c = document.getElementById('preview-container');
                       return { text: c.querySelector('.code-block code').textContent, state: c.dataset.render };""")
    assert early["text"] == text
    page.wait_for("""const c = document.querySelector('.code-block');
                     return Math.abs(c.scrollTop + c.clientHeight - c.scrollHeight) < 2;""", timeout=5)
    last_line = text.rstrip("\n").rsplit("\n", 1)[1]
    assert page.js("""const last = [...document.querySelectorAll('.code-group')].pop().getBoundingClientRect();
                      return last.bottom <= window.innerHeight && last.top < window.innerHeight;""")
    if early["state"] == "done":
        print("the highlighting was done before End was pressed: the test showed less than it could")
    assert page.wait_rendered(timeout=120) == "done"
    # the groups on screen are highlighted, and so is any group once it is scrolled to
    page.wait_for("document.querySelector('.code-block code').lastElementChild.querySelector('.token')", timeout=5)
    page.js("""const view = document.querySelector('.code-block');
               view.scrollTop = view.scrollHeight / 2;""")
    middle = """const view = document.querySelector('.code-block').getBoundingClientRect();
                const shown = [...document.querySelectorAll('.code-group')].filter((group) => {
                  const box = group.getBoundingClientRect();
                  return box.bottom > view.top && box.top < view.bottom;
                });
                return shown.length > 0 && shown.every((group) => group.querySelector('.token'));"""
    page.wait_for(middle, timeout=5)
    final = page.js("""const code = document.querySelector('.code-block code');
                       return { text: code.textContent, notice: document.querySelectorAll('.render-notice').length };""")
    assert final["text"] == text
    assert final["notice"] == 0
    assert last_line


def test_code_goes_in_a_screenful_first_and_a_key_puts_in_the_rest_at_once(open_preview, tmp_path):
    path = tmp_path / "small.txt"
    path.write_text("x")
    page = open_preview(path)
    page.wait_rendered()
    text = cpp_source(MIB - 1)
    lengths = page.js("""
        dispatchRenderer({ file_type: 'code', language: 'cpp', content: arguments[0], mime_type: 'text/x-c++src',
                           file_name: 'big.cpp', file_size: arguments[0].length, truncated: false });
        const code = document.querySelector('.code-block code');
        const first = code.textContent.length;
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown' }));
        return { first, afterKey: code.textContent.length };""", text)
    assert 0 < lengths["first"] < len(text) // 4
    assert lengths["afterKey"] == len(text)
    assert page.wait_rendered(timeout=120) == "done"
    assert page.js("return document.querySelector('.code-block code').textContent") == text


def test_select_all_and_copy_give_the_file_text(open_preview, tmp_path):
    text = cpp_source(30_000) + "\ttab\u00a0and no-break\n"
    path = tmp_path / "copy.c"
    path.write_text(text)
    page = open_preview(path)
    page.wait_rendered()
    # exactly the file, highlighted or not: the no-break space stays one
    assert copy_all(page) == text
    scroll_through(page)
    page.wait_for("[...document.querySelectorAll('.code-group')].every((group) => group.querySelector('.token'))",
                  timeout=5)
    assert copy_all(page) == text


def test_markdown_in_pieces_is_the_whole_render(open_preview, tmp_path):
    text = markdown_source(400)
    path = tmp_path / "long.md"
    path.write_text(text)
    page = open_preview(path)
    assert page.wait_rendered(timeout=60) == "done", page.js("return document.body.textContent.slice(0, 200)")
    # code is highlighted as it comes near the screen
    scroll_through(page)
    page.wait_for("[...document.querySelectorAll('.markdown-body code.language-python')].every("
                  "(code) => code.querySelector('.token'))", timeout=10)
    page.load_render_libraries()
    result = page.js("""
        const body = document.querySelector('.markdown-body');
        const reference = document.createElement('div');
        reference.appendChild(sanitizer.sanitizeMarkdown(marked.parse(arguments[0])));
        Prism.highlightAllUnder(reference);
        const shown = document.createElement('div');
        for (const group of body.children) {
          shown.append(...[...group.childNodes].map((node) => node.cloneNode(true)));
        }
        return { groups: [...body.children].every((e) => e.classList.contains('markdown-group')),
                 count: body.children.length, same: shown.innerHTML === reference.innerHTML,
                 shown: shown.innerHTML.length, reference: reference.innerHTML.length };""", text)
    assert result["groups"] and result["count"] > 3
    assert result["same"], result


def test_pieces_are_spaced_as_one_render_spaces_its_blocks(open_preview, tmp_path):
    # Between two blocks, the larger of their margins, as adjoining margins collapse: where one piece ends and the
    # next begins too, whichever blocks meet there (headings and highlighted code have margins above them).
    path = tmp_path / "notes.md"
    path.write_text("".join(f"## Section {n}\n\nShort text {n}.\n\n```python\nx = {n}\n```\n\n" for n in range(400)))
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    meetings = page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        const margin = (element, side) => parseFloat(getComputedStyle(element)[side]);
        (async () => {
          const meetings = [];
          for (const piece of [...document.querySelectorAll('.markdown-group')].slice(1)) {
            // Laid out where it is: a piece far from the screen is not.
            piece.scrollIntoView({ block: 'center' });
            await frame();
            await frame();
            const [above, below] = [piece.previousElementSibling.lastElementChild, piece.firstElementChild];
            meetings.push([above.tagName, below.tagName,
                           below.getBoundingClientRect().top - above.getBoundingClientRect().bottom,
                           Math.max(margin(above, 'marginBottom'), margin(below, 'marginTop'))]);
          }
          done(meetings);
        })();""")
    assert {(above, below) for above, below, _, _ in meetings} >= {("PRE", "H2"), ("P", "PRE")}
    assert [meeting for meeting in meetings if abs(meeting[2] - meeting[3]) > 0.5] == []


def test_a_long_paragraph_is_laid_out_in_cuts_that_run_on(open_preview, tmp_path):
    words = [f"w{n}" for n in range(12000)]
    path = tmp_path / "paragraph.md"
    path.write_text("Start *here* " + " ".join(words) + " `end`\n")
    page = open_preview(path)
    assert page.wait_rendered(timeout=60) == "done"
    view = page.js("""const ps = [...document.querySelectorAll('.markdown-body p')];
                      return { cuts: ps.map((p) => p.className),
                               gaps: ps.slice(0, -1).map((p) => getComputedStyle(p).marginBottom),
                               words: ps.map((p) => p.textContent).join(' ').split(/\\s+/) };""")
    assert len(view["cuts"]) >= 4
    assert view["cuts"] == ["continues"] * (len(view["cuts"]) - 1) + [""]
    assert set(view["gaps"]) == {"0px"}
    assert view["words"] == ["Start", "here"] + words + ["end"]


HOSTILE = [
    # (file name, content): each keeps a library busy for far longer than its budget
    ("links.md", "[a](" * 1000),
    ("templates.js", "const x = " + "`${" * 120000 + "1" + "}`" * 120000 + ";\n"),
    # and this one a gigabyte: every level of quotes is parsed again
    ("quotes.md", "".join("> " * depth + f"level {depth}\n" for depth in range(1, 300))),
    # and this one a list in a list, 20,000 deep
    ("list-markers.md", "- " * 20000 + "x\n"),
    # the same, 100 deep, after a first screenful that renders
    ("list-markers-later.md", "A paragraph of text.\n\n" * 2000 + "- " * 100 + "x\n"),
    # and this one's highlighting, a token every char and a half, more elements than the web process should hold
    ("tokens.json", "[" + ",".join(['{"k":[1,2,{"s":"v"}]}'] * 40000) + "]"),
    ("slashes.js", "/ " * 200000),
]


@pytest.mark.parametrize("name,content", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_text_falls_back_to_plain_text_with_a_notice(open_preview, tmp_path, name, content):
    path = tmp_path / name
    path.write_text(content)
    page = open_preview(path)
    assert page.wait_rendered(timeout=60) == "skipped"
    view = page.js("""const c = document.getElementById('preview-container');
                      return { children: [...c.children].map((e) => e.className),
                               notice: c.querySelector('.render-notice').textContent,
                               text: c.querySelector('.code-block code').textContent };""")
    # Code keeps its gutter of line numbers in the plain fallback; Markdown's plain text has none.
    gutter = "" if name.endswith(".md") else " line-numbers"
    assert view["children"] == ["render-notice", "code-block" + gutter]
    assert view["notice"].startswith("⚠ ") and "skipped" in view["notice"] and "plain text" in view["notice"]
    assert view["text"] == content


def test_a_long_block_of_raw_html_is_shown_as_its_text(open_preview, tmp_path):
    block = "<div>\n" * 8000
    path = tmp_path / "unclosed.md"
    path.write_text("# Title\n\n" + block + "\n*after*\n")
    page = open_preview(path)
    assert page.wait_rendered(timeout=60) == "done"
    view = page.js("""const body = document.querySelector('.markdown-body');
                      return { notice: body.querySelector('.render-notice').textContent,
                               text: [...body.querySelectorAll('pre.table-text')].map((p) => p.textContent).join(''),
                               divs: body.querySelectorAll('div:not(.markdown-group)').length,
                               after: body.querySelector('em').textContent };""")
    assert view["notice"] == "⚠ HTML block of 47 KB: shown as text"
    assert view["text"].rstrip("\n") == block.rstrip("\n")
    assert view["divs"] == 0 and view["after"] == "after"


@pytest.mark.parametrize("key", [Keys.ESCAPE, "q"])
def test_close_keys_work_while_a_hostile_file_renders(open_preview, tmp_path, key):
    path = tmp_path / "links.md"
    path.write_text("[a](" * 1000)
    page = open_preview(path)
    page.wait_for("document.getElementById('preview-container').dataset.render === undefined")
    page.press(key)
    assert page.wait_closed(timeout=5)


def test_an_overlong_line_is_wrapped_in_chunks_scrolls_and_copies_exactly(open_preview, tmp_path):
    line = "a = b / c / d; " * ((MIB - 100) // 15)
    text = "let first = 1;\n" + line + "\nlet last = 2;\n"
    path = tmp_path / "minified.js"
    path.write_text(text)
    page = open_preview(path)
    page.wait_for("document.querySelector('.code-wrapped')")
    page.press(Keys.END)
    page.wait_for("""const last = [...document.querySelectorAll('.code-group')].pop().getBoundingClientRect();
                     return last.bottom <= window.innerHeight && last.top < window.innerHeight;""", timeout=5)
    state = page.wait_rendered(timeout=120)
    view = page.js("""const groups = [...document.querySelectorAll('.code-group')];
                      const wrapped = groups.filter((g) => g.classList.contains('code-wrapped'));
                      return { texts: groups.map((g) => g.textContent),
                               wrapped: wrapped.map((g) => g.textContent).join(''), count: wrapped.length,
                               longest: Math.max(...wrapped.map((g) => g.textContent.length)),
                               rows: wrapped.every((g) => g.getBoundingClientRect().height > 0),
                               narrow: wrapped.every((g) => g.getBoundingClientRect().width
                                 <= document.querySelector('.code-block pre').getBoundingClientRect().width),
                               tokens: document.querySelectorAll('.code-wrapped .token').length,
                               // a chunk highlighted in blocks of rows wraps as its plain text does
                               reflowed: wrapped.filter((g) => g.querySelector('.code-part')).filter((g) => {
                                 g.style.contentVisibility = 'visible';
                                 const plain = g.cloneNode(false);
                                 plain.textContent = g.textContent;
                                 g.after(plain);
                                 const moved = plain.getBoundingClientRect().height
                                   !== g.getBoundingClientRect().height;
                                 plain.remove();
                                 g.style.contentVisibility = '';
                                 return moved;
                               }).length,
                               parts: document.querySelectorAll('.code-wrapped .code-part').length };""")
    # the short lines stay as they are; the long one is cut into many groups that together are exactly it
    assert view["texts"][0] == "let first = 1;\n" and view["texts"][-1] == "let last = 2;\n"
    assert view["wrapped"] == line + "\n"
    assert view["count"] > 100 and view["longest"] <= 4096
    # laid out as rows of the view's width, not as wide as the chunks' text
    assert view["rows"] and view["narrow"]
    if state == "done":
        # the groups on screen (the end of the line) are highlighted, a block of rows at a time
        assert view["tokens"] > 100
        assert view["parts"] > 1 and view["reflowed"] == 0
    assert copy_all(page, timeout=10) == text
