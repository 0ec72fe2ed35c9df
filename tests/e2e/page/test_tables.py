"""The table view of comma- and tab-separated files in the real program: its header, alignment, cut cells, counts,
rows that follow the scroll, and the text view for a file that is not well-formed."""

import pytest

TABLE = """const frame = document.querySelector('.table-scroll');
           const table = frame.querySelector('table.data-table');
           return { info: document.querySelector('.table-info').textContent,
                    head: [...table.querySelectorAll('thead th')].map((cell) => cell.textContent),
                    rows: table.querySelectorAll('tbody tr').length,
                    first: [...table.querySelectorAll('tbody tr:first-child td')].map((cell) =>
                        [cell.textContent, getComputedStyle(cell).textAlign, cell.title]),
                    focused: document.activeElement === frame };"""


def test_a_csv_file_is_a_table_with_a_header_counts_and_numbers_right_aligned(open_preview, tmp_path):
    path = tmp_path / "export.csv"
    note = "a note long enough to be cut at the width of its column, " * 3
    path.write_text("id,name,amount,note\r\n" + "".join(f'{n},"Doe, J{n}",{n * 1.5},"{note}"\r\n' for n in range(5000)))
    page = open_preview(path)
    page.wait_for("document.querySelector('.table-scroll tbody tr')")
    table = page.js(TABLE)
    assert table["info"] == "5,000 rows × 4 columns · comma-separated · first row as header"
    assert table["head"] == ["id", "name", "amount", "note"]
    assert table["first"][:3] == [["0", "right", ""], ["Doe, J0", "left", ""], ["0.0", "right", ""]]
    assert table["first"][3][2] == note
    assert table["focused"]
    # the first screen, not the whole file, is in place at once; the rest follows the scroll
    assert table["rows"] < 5000
    page.js("document.querySelector('.table-scroll').scrollTop = 1e9")
    page.wait_for(f"document.querySelectorAll('.table-scroll tbody tr').length > {table['rows']}")
    # the header row stays at the top of the frame
    stuck = page.js("""const frame = document.querySelector('.table-scroll').getBoundingClientRect();
                       const head = document.querySelector('thead th').getBoundingClientRect();
                       return [document.querySelector('.table-scroll').scrollTop > 0, head.top - frame.top];""")
    assert stuck == [True, 0]


@pytest.mark.parametrize("name,text,info", [
    ("cells.tsv", "a\tb, c\n1\t2\n", "1 row × 2 columns · tab-separated · first row as header"),
    ("numbers.csv", "1;2;3\n4;5;6\n", "2 rows × 3 columns · semicolon-separated"),
    # a name that says nothing: the content decides
    ("export", "id,city\n1,Oslo\n2,Rome\n", "2 rows × 2 columns · comma-separated · first row as header"),
    ("data.dat", "x\ty\n1\t2\n3\t4\n", "2 rows × 2 columns · tab-separated · first row as header"),
])
def test_the_delimiter_and_header_are_guessed(open_preview, tmp_path, name, text, info):
    path = tmp_path / name
    path.write_text(text)
    page = open_preview(path)
    page.wait_for("document.querySelector('.table-info')")
    assert page.js(TABLE)["info"] == info


def test_a_file_that_is_not_well_formed_shows_as_text_under_a_notice(open_preview, tmp_path):
    path = tmp_path / "broken.csv"
    path.write_text('a,b\n1,"never closed\n2,3\n')
    page = open_preview(path)
    assert page.wait_rendered() == "done"
    shown = page.js("""const container = document.getElementById('preview-container');
                       return [[...container.children].map((child) => child.className),
                               container.querySelector('.render-notice').textContent,
                               container.querySelector('code').textContent];""")
    assert shown == [["render-notice", "code-block"],
                     "⚠ Not shown as a table: a quoted field that starts on line 2 is never closed — showing the text",
                     'a,b\n1,"never closed\n2,3\n']


def test_a_hundred_thousand_columns_show_their_first_columns(open_preview, tmp_path):
    path = tmp_path / "wide.csv"
    path.write_text(",".join(f"c{n}" for n in range(100_000)) + "\n" + ",".join("1" for _ in range(100_000)) + "\n")
    page = open_preview(path)
    page.wait_for("document.querySelector('.table-scroll tbody tr')")
    table = page.js(TABLE)
    assert table["info"] == "1 row × 100,000 columns · comma-separated · first row as header · showing the first 500 columns"
    assert len(table["head"]) == 500
