"""Every kind of preview drawn by the real program: the exact markup, texts and classes of each view."""

import pytest

NOTICE = "⚠ File is large — showing first 1 MB"
LIMIT = 1048576


def test_no_argument_shows_the_error_card(open_preview):
    page = open_preview(None)
    page.wait_for("document.querySelector('#preview-container .unsupported')")
    assert page.container_html() == (
        '<div class="unsupported"><div class="file-icon">⛔</div><div class="file-name">Error</div>'
        '<div class="file-meta">No file loaded</div></div>')


CODE_VIEWS = [
    # (file name, content, class Prism leaves on code and pre, highlighted)
    ("main.rs", "fn main() { let x = 1; }\n", "language-rust", True),
    ("app.py", "def f():\n    return 1\n", "language-python", True),
    ("script.lua", "local x = 1\n", "language-lua", False),
    ("Dockerfile", "FROM debian:12\n", "language-none", False),
    ("notes.txt", "fn main() { let x = 1; }\n", "language-none", False),
    ("lib.cc", "int main() { return 0; }\n", "language-none", False),
    ("empty.rs", "", "language-rust", False),
]


# The files of the table that are text, not code.
PLAIN_TEXT_VIEWS = {"notes.txt", "lib.cc"}


@pytest.mark.parametrize("name,content,language_class,highlighted", CODE_VIEWS, ids=[c[0] for c in CODE_VIEWS])
def test_code_and_text_views(open_preview, tmp_path, name, content, language_class, highlighted):
    path = tmp_path / name
    path.write_text(content)
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    view = page.js(CODE_VIEW)
    # Code shows its line numbers from the start; plain text on l.
    gutter = "" if name in PLAIN_TEXT_VIEWS else " line-numbers"
    assert view["children"] == ["code-block" + gutter]
    assert view["preParent"] == "code-block" + gutter
    assert view["codeClass"] == language_class
    assert view["preClass"] == language_class
    assert view["preTabindex"] == "0"
    assert view["text"] == content
    assert (view["tokens"] > 0) == highlighted
    assert view["groups"] == (1 if content else 0)
    assert view["strays"] == 0


# The code view's structure: what Prism's classes, the groups of lines and the text look like, whatever the
# highlighting spans inside the groups are.
CODE_VIEW = """
    const container = document.getElementById('preview-container');
    const pre = container.querySelector('pre');
    const code = container.querySelector('code');
    return {
      children: [...container.children].map((e) => e.className),
      preClass: pre.className, preTabindex: pre.getAttribute('tabindex'), preParent: pre.parentElement.className,
      codeClass: code.className, text: code.textContent, tokens: code.querySelectorAll('.token').length,
      groups: code.querySelectorAll(':scope > span.code-group').length,
      strays: [...code.childNodes].filter((n) => !(n instanceof Element && n.classList.contains('code-group'))).length
        + code.querySelectorAll('.code-group *:not(span.token)').length,
    };"""


def test_text_is_set_as_text_never_as_markup(open_preview, tmp_path):
    path = tmp_path / "page.txt"
    text = "<b>not bold</b> & <img src=x onerror=alert(1)>"
    path.write_text(text)
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    view = page.js(CODE_VIEW)
    assert view["text"] == text
    assert (view["groups"], view["strays"], view["tokens"]) == (1, 0, 0)


@pytest.mark.parametrize("name,body_class", [("big.md", "markdown-body"), ("big.txt", "code-block")])
def test_truncated_previews_carry_the_notice_above_the_view(open_preview, tmp_path, name, body_class):
    path = tmp_path / name
    line = "word " * 15 + "\n\n"
    path.write_text(line * (LIMIT // len(line) + 10))
    page = open_preview(path)
    page.wait_for(f"document.querySelector('#preview-container > .{body_class}')")
    children = page.js("""return [...document.getElementById('preview-container').children]
                                  .map((e) => [e.className, e.tagName, e.textContent.slice(0, 60)]);""")
    assert [c[0] for c in children] == ["truncation-notice", body_class]
    assert children[0][1] == "DIV"
    assert children[0][2] == NOTICE


def test_markdown_view(open_preview, tmp_path):
    path = tmp_path / "notes.md"
    path.write_text(
        "# Title\n\nSome *text* with `inline` code.\n\n"
        "```py\ndef answer():\n    return 42\n```\n\n"
        "```lua\nlocal x = 1\n```\n\n"
        "```\nplain block\n```\n")
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    view = page.js("""
        const container = document.getElementById('preview-container');
        const blocks = [...container.querySelectorAll('pre')].map((pre) => {
          const code = pre.querySelector('code');
          return { pre: pre.getAttribute('class'), code: code.getAttribute('class'),
                   tokens: code.querySelectorAll('.token').length, text: code.textContent };
        });
        const inline = container.querySelector('p code');
        return { children: [...container.children].map((e) => e.className), blocks,
                 heading: container.querySelector('.markdown-body h1').textContent,
                 inline: [inline.getAttribute('class'), inline.textContent] };""")
    assert view["children"] == ["markdown-body"]
    assert view["heading"] == "Title"
    python, lua, plain = view["blocks"]
    assert python["pre"] == "language-py" and python["code"] == "language-py" and python["tokens"] > 0
    assert lua == {"pre": "language-lua", "code": "language-lua", "tokens": 0, "text": "local x = 1\n"}
    assert plain == {"pre": None, "code": None, "tokens": 0, "text": "plain block\n"}
    assert view["inline"] == [None, "inline"]


def test_empty_markdown_gives_an_empty_body(open_preview, tmp_path):
    path = tmp_path / "empty.md"
    path.write_text("")
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .markdown-body')")
    assert page.container_html() == '<div class="markdown-body"></div>'


def test_unsupported_card_shows_name_type_and_size_literally(open_preview, tmp_path):
    path = tmp_path / "a<b&c.dart"
    path.write_bytes(b"x" * 1536)
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .unsupported')")
    assert page.container_html() == (
        '<div class="unsupported"><div class="file-icon">📄</div><div class="file-name">a&lt;b&amp;c.dart</div>'
        '<div class="file-meta"><div>application/vnd.dart</div><div>1.5 KB</div></div></div>')


TRUTHFUL_CARDS = [
    # (entry made in the folder, the card's texts: icon, title, lines; None for a size that the file system picks)
    ("missing", None, ["⛔", "File not found", "{path}"]),
    # a card's own type and size show
    ("notes.dart", "file", ["📄", "notes.dart", "application/vnd.dart", "1 B"]),
]


@pytest.mark.parametrize("name,kind,expected", TRUTHFUL_CARDS, ids=[c[0] for c in TRUTHFUL_CARDS])
def test_card_says_when_a_path_is_missing_or_what_it_is(open_preview, tmp_path, name, kind, expected):
    path = tmp_path / name
    if kind == "file":
        path.write_bytes(b"x")
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container .unsupported')")
    texts = page.js("""return [...document.querySelectorAll('.unsupported > div:not(.file-meta), .file-meta > div')]
                                 .map((e) => e.textContent);""")
    expected = [None if t is None else t.format(path=path) for t in expected]
    assert [None if e is None else t for t, e in zip(texts, expected)] == expected
    assert len(texts) == len(expected)


DISPATCH = [
    # (record fields that differ from a plain one, what the container then holds)
    ({"file_type": "hologram", "content": "<b>shown?</b>", "mime_type": "application/zip", "file_size": 2048},
     '<div class="unsupported"><div class="file-icon">📄</div><div class="file-name">name&lt;1&gt;</div>'
     '<div class="file-meta"><div>application/zip</div><div>2.0 KB</div></div></div>'),
    ({"file_type": "unsupported", "mime_type": "application/zip", "file_size": None},
     '<div class="unsupported"><div class="file-icon">📄</div><div class="file-name">name&lt;1&gt;</div>'
     '<div class="file-meta"><div>application/zip</div><div>Unknown</div></div></div>'),
    # start-up's records: no type; content empty for a missing path, else "Error: " and the reason
    ({"file_type": "unsupported", "mime_type": "", "file_size": 0, "content": ""},
     '<div class="unsupported"><div class="file-icon">⛔</div><div class="file-name">File not found</div>'
     '<div class="file-meta"><div>name&lt;1&gt;</div></div></div>'),
    ({"file_type": "unsupported", "mime_type": None, "file_size": 0, "content": "Error: Cannot read <x>"},
     '<div class="unsupported"><div class="file-icon">⛔</div><div class="file-name">name&lt;1&gt;</div>'
     '<div class="file-meta"><div>Cannot read &lt;x&gt;</div></div></div>'),
    ({"file_type": "unsupported", "mime_type": "application/zip", "file_size": 2,
      "content": "Error: Cannot read file: Permission denied (os error 13)"},
     '<div class="unsupported"><div class="file-icon">📄</div><div class="file-name">name&lt;1&gt;</div>'
     '<div class="file-meta"><div>application/zip</div><div>2 B</div>'
     '<div>Cannot read file: Permission denied (os error 13)</div></div></div>'),
    ({"file_type": "unsupported", "mime_type": "inode/directory", "file_size": 4096},
     '<div class="unsupported"><div class="file-icon">📁</div><div class="file-name">name&lt;1&gt;</div>'
     '<div class="file-meta"><div>Folder</div></div></div>'),
    ({"file_type": "code", "language": None}, "language-none"),
    ({"file_type": "text", "language": "rust"}, "language-none"),
    ({"file_type": "code", "language": "rust"}, "language-rust"),
]


def test_dispatch_renderer_picks_the_view_by_file_type(open_preview, tmp_path):
    path = tmp_path / "any.txt"
    path.write_text("x")
    page = open_preview(path)
    page.wait_for("document.querySelector('#preview-container code')")
    plain = {"file_type": "text", "content": "x < y", "mime_type": "text/plain", "file_name": "name<1>",
             "file_size": 5, "language": "", "truncated": False}
    for fields, expected in DISPATCH:
        record = {**plain, **fields}
        page.js("document.getElementById('preview-container').dataset.render = ''; dispatchRenderer(arguments[0]);",
                record)
        if expected.startswith("<"):
            assert page.container_html() == expected, fields
            continue
        assert page.wait_rendered() == "done"
        view = page.js(CODE_VIEW)
        assert (view["codeClass"], view["preClass"], view["text"]) == (expected, expected, "x < y"), fields
        assert (view["tokens"] > 0) == (expected != "language-none"), fields
