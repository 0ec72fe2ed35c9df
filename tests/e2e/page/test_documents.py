"""Office documents in the real program: text with its headings, lists, emphasis, tables and pictures, a workbook's
sheets to choose from, slides, and the cards of files that cannot be read."""

import subprocess
import zipfile

import pytest

from harness import office_files

BLOCKS = [("h1", "Quarterly report"), ("p", "Sales rose by 12% (see *notes*)."), ("b", "Bold words"),
          ("i", "Italic words"), ("li", "first item"), ("ol", "counted item"),
          ("table", [["Region", "Units"], ["North", 12]]), ("picture", "chart.png")]

TEXT = """const body = document.querySelector('.markdown-body');
          const picture = body.querySelector('img');
          return { h1: body.querySelector('h1').textContent, p: body.querySelector('p').textContent,
                   strong: body.querySelector('strong').textContent, em: body.querySelector('em').textContent,
                   ul: body.querySelector('ul li').textContent, ol: body.querySelector('ol li').textContent,
                   cells: [...body.querySelectorAll('td')].map((cell) => cell.textContent),
                   picture: picture && picture.complete && picture.naturalWidth };"""


def png(width, height):
    return subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#4080c0", "png:-"], capture_output=True,
                          check=True).stdout


@pytest.mark.parametrize("name,write", [("report.docx", office_files.write_docx),
                                        ("report.odt", office_files.write_odt)])
def test_text_documents_show_their_structure_and_pictures(open_preview, tmp_path, name, write):
    write(tmp_path / name, BLOCKS, {"chart.png": png(40, 30)})
    page = open_preview(tmp_path / name)
    assert page.wait_rendered() == "done"
    page.wait_for("document.querySelector('.markdown-body img') && document.querySelector('.markdown-body img')"
                  ".naturalWidth > 0")
    assert page.js(TEXT) == {"h1": "Quarterly report", "p": "Sales rose by 12% (see *notes*).",
                             "strong": "Bold words", "em": "Italic words", "ul": "first item", "ol": "counted item",
                             "cells": ["North", "12"], "picture": 40}


@pytest.mark.parametrize("name,write", [("book.xlsx", office_files.write_xlsx), ("book.ods", office_files.write_ods)])
def test_a_workbook_shows_its_first_sheet_and_the_others_on_a_click(open_preview, tmp_path, name, write):
    write(tmp_path / name, [("Sales", [["Region", "Units"], ["North", 12], ["South", 7.5]]),
                            ("Costs", [["Item", "EUR"], ["Rent", 900]])])
    page = open_preview(tmp_path / name)
    page.wait_for("document.querySelector('.table-scroll tbody tr')")
    sheet = """return { tabs: [...document.querySelectorAll('.sheet-tab')].map((tab) => [tab.textContent,
                                                                               tab.classList.contains('current')]),
                        info: document.querySelector('.table-info').textContent,
                        head: [...document.querySelectorAll('thead th')].map((cell) => cell.textContent),
                        body: [...document.querySelectorAll('tbody td')].map((cell) => cell.textContent) };"""
    assert page.js(sheet) == {"tabs": [["Sales", True], ["Costs", False]], "info": "2 rows × 2 columns",
                              "head": ["Region", "Units"], "body": ["North", "12", "South", "7.5"]}
    page.js("document.querySelectorAll('.sheet-tab')[1].click()")
    page.wait_for("document.querySelector('.sheet-tab.current').textContent === 'Costs'")
    assert page.js(sheet)["body"] == ["Rent", "900"]


XLSX_STYLES = ('<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/'
               'spreadsheetml/2006/main"><numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/>'
               '<numFmt numFmtId="165" formatCode="0.0 &quot;days&quot;"/></numFmts><cellStyleXfs count="1">'
               '<xf numFmtId="14"/></cellStyleXfs><cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/>'
               '<xf numFmtId="164"/><xf numFmtId="21"/><xf numFmtId="165"/></cellXfs></styleSheet>')


def dated_xlsx(first_day):
    def write(path):
        office_files.write_xlsx(path, [("Log", [["Day", "Start", "Time", "Took"],
                                                [(first_day, 1), (first_day + 0.572916666666667, 2),
                                                 (0.572916666666667, 3), (3, 4)]])],
                                styles_xml=XLSX_STYLES, date1904=first_day != 45292)
    return write


def dated_ods(path):
    office_files.write_ods(path, [("Log", [["Day", "Start", "Time", "Took"],
                                           [("date", "2024-01-01", "01/01/24"),
                                            ("date", "2024-01-01T13:45:00", "01/01/24 13:45"),
                                            ("time", "PT13H45M00S", "01:45:00 PM"), 3]])])


@pytest.mark.parametrize("name,write", [("dates.xlsx", dated_xlsx(45292)), ("dates1904.xlsx", dated_xlsx(43830)),
                                        ("dates.ods", dated_ods)])
def test_sheet_dates_and_times_show_as_iso_text(open_preview, tmp_path, name, write):
    write(tmp_path / name)
    page = open_preview(tmp_path / name)
    page.wait_for("document.querySelector('.table-scroll tbody tr')")
    assert page.js("return [...document.querySelectorAll('tbody td')].map((cell) => cell.textContent);") == [
        "2024-01-01", "2024-01-01 13:45", "13:45:00", "3"]


@pytest.mark.parametrize("name,write", [("talk.pptx", office_files.write_pptx), ("talk.odp", office_files.write_odp)])
def test_slides_are_one_block_each_with_title_text_and_pictures(open_preview, tmp_path, name, write):
    write(tmp_path / name, [("Welcome", ["one", "two"], []), ("Chart", ["see below"], ["chart.png"])],
          {"chart.png": png(20, 10)})
    page = open_preview(tmp_path / name)
    assert page.wait_rendered() == "done"
    page.wait_for("document.querySelector('.markdown-body img') && document.querySelector('.markdown-body img')"
                  ".naturalWidth === 20")
    assert page.js("""return [...document.querySelectorAll('.markdown-body.slides h2, .markdown-body.slides li')]
                          .map((e) => e.textContent);""") == ["1. Welcome", "one", "two", "2. Chart", "see below"]


def broken(path):
    path.write_bytes(b"PK\x03\x04" + bytes(range(256)) * 4)


def encrypted(path):
    # An encrypted OOXML file is a compound file whose directory names its EncryptedPackage stream.
    path.write_bytes(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 1000 + "EncryptedPackage".encode("utf-16-le"))


def entity_bomb(path):
    laughs = "".join(f'<!ENTITY l{n} "{("&l%d;" % (n - 1)) * 10 if n else "lol"}">' for n in range(10))
    office_files.write_docx(path, [], document_xml=f'<?xml version="1.0"?><!DOCTYPE w [{laughs}]>'
                            f'<w:document {office_files.W}><w:body><w:p><w:r><w:t>&l9;</w:t></w:r></w:p>'
                            '</w:body></w:document>')


@pytest.mark.parametrize("make,reason", [
    (broken, "Cannot read document: the file is not a readable zip file"),
    (encrypted, "Cannot read document: the document is protected by a password"),
    (entity_bomb, "Cannot read document: the document's text: the XML declares a document type, which office "
                  "documents never do"),
], ids=["broken", "encrypted", "entity-bomb"])
def test_a_document_that_cannot_be_read_shows_a_card_that_says_why(open_preview, tmp_path, make, reason):
    path = tmp_path / "letter.docx"
    make(path)
    page = open_preview(path)
    page.wait_for("document.querySelector('.unsupported .file-meta')")
    lines = page.js("return [...document.querySelectorAll('.file-meta div')].map((line) => line.textContent)")
    assert lines[-1] == reason


def test_a_docx_without_its_extension_is_found_by_its_content(open_preview, tmp_path):
    office_files.write_docx(tmp_path / "letter", [("p", "Dear reader")])
    assert zipfile.is_zipfile(tmp_path / "letter")
    page = open_preview(tmp_path / "letter")
    assert page.wait_rendered() == "done"
    assert page.js("return document.querySelector('.markdown-body p').textContent") == "Dear reader"
