"""The cascade of the page's style sheet and the highlighting theme, read from computed styles."""

import os
import re
import subprocess

STYLES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "page", "css", "styles.css")
THEME_CODE_FONTS = "Consolas, Monaco, 'Andale Mono', 'Ubuntu Mono', monospace"
CODE_BG = "rgb(40, 42, 46)"
THEME_PANEL = "rgb(45, 45, 45)"


def computed(page, selector, *properties):
    return page.js("""const style = getComputedStyle(document.querySelector(arguments[0]));
                      return arguments[1].map((p) => style.getPropertyValue(p));""", selector, list(properties))


def test_code_view_is_a_theme_panel_inside_the_page_frame(open_preview, tmp_path):
    path = tmp_path / "main.rs"
    path.write_text("fn main() {}\n")
    page = open_preview(path)
    page.wait_for("document.querySelector('.code-block pre.language-rust')")
    assert computed(page, ".code-block", "background-color", "padding", "border-radius", "font-size") == [
        CODE_BG, "16px 20px", "6px", "13px"]
    # the theme's 0.5em margin and 1em padding win over the page's margin 0, at the frame's 13px
    assert computed(page, ".code-block pre", "background-color", "margin", "padding") == [
        THEME_PANEL, "6.5px 0px", "13px"]
    assert computed(page, ".code-block code", "color", "font-size", "tab-size", "white-space") == [
        "rgb(204, 204, 204)", "13px", "4", "pre"]


def test_markdown_blocks_with_and_without_a_language(open_preview, tmp_path):
    path = tmp_path / "notes.md"
    path.write_text("```lua\nlocal x = 1\n```\n\n```\nplain\n```\n\nsome `inline` code\n")
    page = open_preview(path)
    page.wait_for("document.querySelector('.markdown-body pre.language-lua')")
    assert computed(page, "pre.language-lua", "background-color", "padding", "margin", "border-radius") == [
        THEME_PANEL, "14px", "7px 0px", "6px"]
    assert computed(page, "code.language-lua", "font-size", "padding", "border-radius") == ["14px", "2px 6px", "3px"]
    assert computed(page, "pre:not([class])", "background-color", "padding", "margin") == [
        CODE_BG, "12px 16px", "0px 0px 14px"]
    assert computed(page, "p code", "background-color", "font-size") == [CODE_BG, "12.6px"]


def test_only_the_container_scrolls(open_preview, tmp_path):
    path = tmp_path / "long.md"
    path.write_text("".join(f"paragraph {n}\n\n" for n in range(400)) + "`" + "x" * 3000 + "`\n")
    page = open_preview(path)
    page.wait_rendered()
    sizes = page.js("""const root = document.scrollingElement;
                       const container = document.getElementById('preview-container');
                       return { root: [root.scrollHeight, root.clientHeight, root.scrollWidth, root.clientWidth,
                                       getComputedStyle(document.body).overflow],
                                container: [container.scrollHeight > container.clientHeight,
                                            getComputedStyle(container).overflow,
                                            container.offsetWidth - container.clientWidth] };""")
    height, client_height, width, client_width, overflow = sizes["root"]
    assert (height, width) == (client_height, client_width)
    assert overflow == "hidden"
    assert sizes["container"] == [True, "auto", 6]


def test_list_markers_show_beside_their_items(open_preview, tmp_path):
    # The markers stand outside each item, in the list's indent; the groups that the view is laid out in must not
    # clip them.
    path = tmp_path / "lists.md"
    path.write_text("- first\n- second\n\n1. one\n2. two\n\n10. ten\n")
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    items = page.js("""return [...document.querySelectorAll('.markdown-body li')].map((item) => {
                           const box = item.getBoundingClientRect();
                           return [Math.round(box.left), Math.round(box.top), Math.round(box.bottom)]; });""")
    width = page.js("return window.innerWidth")
    pixels = subprocess.run(["import", "-window", page.run.window_id, "-depth", "8", "rgb:-"], capture_output=True,
                            timeout=30, check=True).stdout

    def light(x, y):
        at = 3 * (y * width + x)
        return 0.299 * pixels[at] + 0.587 * pixels[at + 1] + 0.114 * pixels[at + 2] > 100

    assert len(items) == 5
    for left, top, bottom in items:
        assert any(light(x, y) for x in range(max(0, left - 30), left - 1) for y in range(top, bottom)), (left, top)


def test_markdown_tables_and_task_lists_read_as_on_the_web(open_preview, tmp_path):
    path = tmp_path / "readme.md"
    path.write_text("# Title\n\n| Kind | View |\n|---|--:|\n| Source code | highlighted code view |\n| Text | 12 |\n\n"
                    "- [x] done\n- [ ] open\n- plain\n\nText\n\n1. one\n")
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    shown = page.js("""const words = (cell) => { const range = document.createRange(); range.selectNodeContents(cell);
                                                  return range.getBoundingClientRect(); };
                       const cells = document.querySelectorAll('tbody tr:first-child td');
                       const style = (element, property) => getComputedStyle(element).getPropertyValue(property);
                       const items = [...document.querySelectorAll('ul li')];
                       const column = document.querySelector('.markdown-body').getBoundingClientRect().left;
                       return { gap: words(cells[1]).left - words(cells[0]).right,
                                border: style(cells[0], 'border-left-width') + ' ' + style(cells[0], 'border-left-style'),
                                right: style(document.querySelector('tbody tr:last-child td:last-child'), 'text-align'),
                                markers: items.map((item) => style(item, 'list-style-type')),
                                boxes: [...document.querySelectorAll('ul input')].map((box) =>
                                           box.getBoundingClientRect().left >= column),
                                indented: [...document.querySelectorAll('li')].every((item) =>
                                           item.getBoundingClientRect().left - column >= 20),
                                rule: style(document.querySelector('h1'), 'border-bottom-style') };""")
    # "Source code" and "highlighted code view" no longer run together: padding and a border stand between them
    assert shown["gap"] >= 20
    assert shown["border"] == "1px solid"
    assert shown["right"] == "right"
    assert shown["markers"] == ["none", "none", "disc"]
    assert shown["boxes"] == [True, True]
    assert shown["indented"]
    assert shown["rule"] == "solid"


def test_a_table_wider_than_the_view_scrolls_into_view_sideways(open_preview, tmp_path):
    path = tmp_path / "wide.md"
    # Far down the text: a piece that the view lays out only once it comes near the screen.
    head = " | ".join(f"column_{n}_with_a_long_unbreakable_name" for n in range(12))
    path.write_text("".join(f"Paragraph {n}.\n\n" for n in range(400))
                    + f"| {head} |\n|" + "---|" * 12 + "\n| " + " | ".join(str(n) for n in range(12)) + " |\n")
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    page.js("document.querySelector('table').scrollIntoView()")
    page.wait_for("document.getElementById('preview-container').scrollWidth > window.innerWidth")
    shown = page.js("""const container = document.getElementById('preview-container');
                       container.scrollLeft = container.scrollWidth;
                       const cell = document.querySelector('th:last-child').getBoundingClientRect();
                       const found = document.elementFromPoint(cell.left + cell.width / 2, cell.top + cell.height / 2);
                       return [container.scrollLeft > 0, found && found.textContent];""")
    assert shown == [True, "column_11_with_a_long_unbreakable_name"]


def test_image_mode_layout(open_preview, tmp_path, make_image):
    make_image(tmp_path / "wide.png", 3000, 1000)
    page = open_preview(tmp_path / "wide.png")
    page.wait_for("const viewer = document.getElementById('image-viewer'); return viewer && viewer.naturalWidth > 0;")
    layout = page.js("""const box = (id) => { const r = document.querySelector(id).getBoundingClientRect();
                                               return [r.left, r.top, r.width, r.height]; };
                        const container = document.getElementById('preview-container');
                        return { window: [innerWidth, innerHeight], toolbar: box('.image-controls'),
                                 viewport: box('#image-viewport'), image: box('#image-viewer'),
                                 padding: getComputedStyle(container).padding,
                                 overflow: getComputedStyle(container).overflow };""")
    width, height = layout["window"]
    toolbar, viewport, image = layout["toolbar"], layout["viewport"], layout["image"]
    assert (layout["padding"], layout["overflow"]) == ("0px", "hidden")
    assert toolbar[:3] == [0, 0, width]
    assert viewport == [0, toolbar[3], width, height - toolbar[3]]
    # scaled down to the viewport's width, its 3:1 shape kept, centred
    assert image[2] == width
    assert abs(image[3] - width / 3) < 1
    assert abs((image[1] - viewport[1]) - (viewport[3] - image[3]) / 2) < 1


def families(stack):
    return [item.strip().strip("'\"") for item in stack.split(",")]


def fonts_of(family):
    return subprocess.run(["fc-list", f":family={family}"], capture_output=True, text=True, check=True).stdout


def test_the_font_stacks_lose_only_families_the_machine_lacks_and_lay_out_the_same(open_preview, tmp_path):
    with open(STYLES, encoding="utf-8") as sheet:
        source = sheet.read()
    written = {name: re.search(rf"--font-{name}:\s*([^;]+);", source).group(1) for name in ("mono", "sans")}
    written["theme"] = THEME_CODE_FONTS
    path = tmp_path / "notes.md"
    path.write_text("# Notes\n\nSome `code`.\n\n```cpp\nint x;\n```\n")
    page = open_preview(path)
    page.wait_for("document.querySelector('code.language-cpp')")
    served = page.js("""const root = getComputedStyle(document.documentElement);
                        return { mono: root.getPropertyValue('--font-mono'), sans: root.getPropertyValue('--font-sans'),
                                 theme: getComputedStyle(document.querySelector('code.language-cpp')).fontFamily };""")
    for name, stack in served.items():
        kept = families(stack)
        assert kept == [family for family in families(written[name]) if family in kept], name
        for family in set(families(written[name])) - set(kept):
            assert fonts_of(family) == "", family
    if fonts_of("Menlo") == "":
        assert "Menlo" not in served["mono"]

    # Each face of each stack, as served and as written, takes the same width.
    widths = page.js("""const pairs = [];
        for (const [served, written] of arguments[0]) {
            for (const face of ['normal 400', 'normal 700', 'italic 400', 'italic 700']) {
                const width = (stack) => {
                    const span = document.createElement('span');
                    span.style.font = `${face} 20px ${stack}`;
                    span.textContent = 'The quick brown fox jumps over the lazy dog, 0123456789 {}[] ‘’ …';
                    document.body.appendChild(span);
                    const result = span.getBoundingClientRect().width;
                    span.remove();
                    return result;
                };
                pairs.push([`${face} ${served}`, width(served), width(written)]);
            }
        }
        return pairs;""", [[served[name], written[name]] for name in served])
    for face, served_width, written_width in widths:
        assert served_width == written_width, face
