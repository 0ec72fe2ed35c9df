#!/usr/bin/python3
"""Writes a hostile corpus of office documents: entity bombs, compression bombs, huge sheets, broken and
password-protected files, links out of the document. Generated each time, so that nothing of it is kept in git.

usage: document_corpus.py DIR

write_corpus(folder) -> the paths it wrote; each file's name says what it holds.
"""

import os
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from harness import office_files  # noqa: E402


def entity_bomb(path):
    laughs = "".join(f'<!ENTITY l{n} "{("&l%d;" % (n - 1)) * 10 if n else "lol"}">' for n in range(10))
    office_files.write_docx(path, [], document_xml=f'<?xml version="1.0"?><!DOCTYPE w [{laughs}]>'
                            f'<w:document {office_files.W}><w:body><w:p><w:r><w:t>&l9;</w:t></w:r></w:p>'
                            '</w:body></w:document>')


def external_entity(path):
    office_files.write_docx(path, [], document_xml='<?xml version="1.0"?><!DOCTYPE w [<!ENTITY x SYSTEM '
                            '"file:///etc/passwd">]>'
                            f'<w:document {office_files.W}><w:body><w:p><w:r><w:t>&x;</w:t></w:r></w:p>'
                            '</w:body></w:document>')


def zip_bomb(path):
    # One part that expands to 1 GiB of zeros from about a megabyte.
    office_files.write_docx(path, [("p", "before the bomb")])
    # A second word/styles.xml: the reader takes both, and the bomb is one of the parts it reads.
    warnings.filterwarnings("ignore", "Duplicate name", UserWarning)
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        with z.open("word/styles.xml", "w", force_zip64=True) as entry:
            block = b"\0" * (1 << 20)
            for _ in range(1024):
                entry.write(block)


def million_rows(path):
    def rows(entry):
        entry.write(b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
                    b'2006/main"><dimension ref="A1:C1048576"/><sheetData>')
        chunk = []
        for r in range(1, 1048577):
            chunk.append(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c><c r="B{r}" t="inlineStr"><is><t>row {r}</t>'
                         f'</is></c><c r="C{r}"><v>{r * 0.5}</v></c></row>')
            if len(chunk) == 10000:
                entry.write("".join(chunk).encode())
                chunk = []
        entry.write("".join(chunk).encode() + b"</sheetData></worksheet>")
    office_files.write_xlsx(path, [("Rows", [])], sheet_xml={0: rows})


def broken_zip(path):
    office_files.write_docx(path, [("p", "a paragraph that the cut leaves out")])
    with open(path, "r+b") as damaged:
        damaged.truncate(os.path.getsize(path) // 2)


def not_a_zip(path):
    with open(path, "wb") as output:
        output.write(b"PK\x03\x04" + os.urandom(4096))


def encrypted(path):
    with open(path, "wb") as output:
        output.write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 1016 + "EncryptedPackage".encode("utf-16-le")
                     + b"\0" * 4096)


def external_links(path):
    document = (f'<?xml version="1.0"?><w:document {office_files.W}><w:body><w:p><w:r><w:drawing><a:blip '
                'r:link="rIdX" r:embed="rIdX"/></w:drawing></w:r><w:r><w:t>text beside a picture from the web</w:t>'
                '</w:r></w:p></w:body></w:document>')
    office_files.write_docx(path, [], document_xml=document)


def deep_nesting(path):
    depth = 100000
    document = (f'<?xml version="1.0"?><w:document {office_files.W}><w:body>' + "<w:tbl><w:tr><w:tc>" * depth
                + "<w:p><w:r><w:t>deep</w:t></w:r></w:p>" + "</w:tc></w:tr></w:tbl>" * depth
                + "</w:body></w:document>")
    office_files.write_docx(path, [], document_xml=document)


def many_sheets(path):
    office_files.write_xlsx(path, [(f"Sheet {n}", [["a", "b"], [n, n * 2]]) for n in range(5000)])


def repeated_ods_cells(path):
    office_files.write_ods(path, [("Big", [["x"] * 3])])


def bad_picture(path):
    office_files.write_docx(path, [("p", "a picture that is no picture"), ("picture", "fake.png")],
                            {"fake.png": b"<svg xmlns='http://www.w3.org/2000/svg'><script>alert(1)</script></svg>"})


CORPUS = {
    "billion-laughs.docx": entity_bomb,
    "external-entity.docx": external_entity,
    "zip-bomb-1gib.docx": zip_bomb,
    "1048576-rows.xlsx": million_rows,
    "broken-zip.docx": broken_zip,
    "not-a-zip.xlsx": not_a_zip,
    "password-protected.docx": encrypted,
    "external-picture.docx": external_links,
    "100000-nested-tables.docx": deep_nesting,
    "5000-sheets.xlsx": many_sheets,
    "repeated-cells.ods": repeated_ods_cells,
    "script-as-picture.docx": bad_picture,
}


def write_corpus(folder):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, make in CORPUS.items():
        path = os.path.join(folder, name)
        make(path)
        paths.append(path)
    return paths


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for written in write_corpus(sys.argv[1]):
        print(written)
