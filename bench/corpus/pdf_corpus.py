#!/usr/bin/python3
"""Writes hostile PDF files, and the plain ones the benchmarks preview, all generated (nothing is kept in git).

usage: pdf_corpus.py DIR [ORIGIN]

The hostile files: a document of 100,000 pages, a page of 200 x 200 inches, a page whose content stream inflates to
256 MiB, a JBIG2 image that declares a picture of 4 gigapixels, one whose cross-reference table points nowhere, one
cut short in the middle, one protected by a password, and one full of links and actions that name ORIGIN (default
http://127.0.0.1:9) as a web page would: a link annotation, an action run when the document opens, a form's submit
action, a JavaScript action and a remote go-to. Each file's name says what it holds.

write_corpus(folder, origin=...) -> [paths] does the same from Python; text_pdf(path, pages) and
scanned_pdf(path, pages, jpeg) write the plain documents.
"""

import hashlib
import os
import struct
import sys
import zlib

DEFAULT_ORIGIN = "http://127.0.0.1:9"

LETTER = (612, 792)


def _stream(dictionary, data):
    return b"<<" + dictionary + b" /Length " + str(len(data)).encode() + b">>\nstream\n" + data + b"\nendstream"


def pdf_document(objects, root=1, trailer_extra=b"", xref_shift=0, cut_at=None):
    """A PDF of objects (bodies of objects 1..n, in order) with root as its catalogue. xref_shift moves every offset
    of the cross-reference table (a broken table); cut_at keeps only that share of the file."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref_at = len(out)
    out += f"xref\n0 {len(objects) + 1}\n".encode() + b"0000000000 65535 f \n"
    out += b"".join(f"{offset + xref_shift:010d} 00000 n \n".encode() for offset in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root {root} 0 R ".encode() + trailer_extra + b">>\n"
    out += f"startxref\n{xref_at + xref_shift}\n%%EOF\n".encode()
    if cut_at is not None:
        del out[int(len(out) * cut_at):]
    return bytes(out)


def _escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def _text_content(lines, top=740, left=72, size=11):
    body = [f"BT /F1 {size} Tf {size + 3} TL {left} {top} Td"]
    body += [f"({_escape(line)}) '" for line in lines]
    body.append("ET")
    return "\n".join(body).encode()


def _page_lines(number, count=48):
    words = ("preview", "document", "quick", "window", "page", "render", "text", "select", "copy", "scroll")
    return [f"Page {number}"] + [
        " ".join(words[(number * 7 + line * 3 + k) % len(words)] for k in range(11)) + f" {line}"
        for line in range(1, count)]


def _document_with_pages(contents, media_box=LETTER, font=True, extra_page=b""):
    """objects for a document whose pages show contents (one content stream each), with Helvetica as F1."""
    catalogue = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects = [catalogue, None, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    box = f"[0 0 {media_box[0]} {media_box[1]}]".encode()
    for content in contents:
        objects.append(_stream(b"", content))
        content_number = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox " + box + b" /Resources << /Font << /F1 3 0 R >> >>"
                       + f" /Contents {content_number} 0 R ".encode() + extra_page + b">>")
        kids.append(len(objects))
    objects[1] = (b"<< /Type /Pages /Count " + str(len(kids)).encode() + b" /Kids ["
                  + b" ".join(f"{kid} 0 R".encode() for kid in kids) + b"] >>")
    return objects


def text_pdf(path, pages):
    """A text document of pages Letter pages of 48 lines each."""
    with open(path, "wb") as out:
        out.write(pdf_document(_document_with_pages([_text_content(_page_lines(n)) for n in range(1, pages + 1)])))


def scanned_pdf(path, pages, jpeg):
    """A scanned document: pages Letter pages, each showing the JPEG file at jpeg over the whole page."""
    with open(jpeg, "rb") as source:
        picture = source.read()
    width, height = _jpeg_size(picture)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               _stream(f"/Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8 /Filter /DCTDecode".encode(), picture)]
    kids = []
    for _ in range(pages):
        # Each page its own copy of the scan, as a scanner writes them.
        objects.append(_stream(f"/Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace "
                               "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode".encode(), picture))
        image = len(objects)
        objects.append(_stream(b"", f"q {LETTER[0]} 0 0 {LETTER[1]} 0 0 cm /Im0 Do Q".encode()))
        content = len(objects)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {LETTER[0]} {LETTER[1]}] /Resources "
                       f"<< /XObject << /Im0 {image} 0 R >> >> /Contents {content} 0 R >>".encode())
        kids.append(len(objects))
    objects[1] = (f"<< /Type /Pages /Count {len(kids)} /Kids [".encode()
                  + b" ".join(f"{kid} 0 R".encode() for kid in kids) + b"] >>")
    with open(path, "wb") as out:
        out.write(pdf_document(objects))


def _jpeg_size(picture):
    at = 2
    while at < len(picture):
        marker, length = picture[at + 1], struct.unpack(">H", picture[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", picture[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise ValueError("no frame header in the JPEG")


def many_pages(count, kids_per_node=1000):
    """A document of count pages that share one content stream, under a two-level page tree."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               _stream(b"", _text_content(["One of very many pages."]))]
    nodes = []
    for first in range(0, count, kids_per_node):
        node = len(objects) + 1
        kids = []
        objects.append(None)
        for _ in range(min(kids_per_node, count - first)):
            objects.append(f"<< /Type /Page /Parent {node} 0 R /Contents 4 0 R >>".encode())
            kids.append(len(objects))
        objects[node - 1] = (f"<< /Type /Pages /Parent 2 0 R /Count {len(kids)} /Kids [".encode()
                             + " ".join(f"{kid} 0 R" for kid in kids).encode() + b"] >>")
        nodes.append(node)
    objects[1] = (f"<< /Type /Pages /Count {count} /MediaBox [0 0 {LETTER[0]} {LETTER[1]}] "
                  "/Resources << /Font << /F1 3 0 R >> >> /Kids [".encode()
                  + " ".join(f"{node} 0 R" for node in nodes).encode() + b"] >>")
    return pdf_document(objects)


def inflate_bomb(inflated_bytes=256 * 1024 * 1024):
    """One page whose content stream is a few hundred KiB of Flate data that inflates to inflated_bytes of spaces."""
    packer = zlib.compressobj(9)
    block = b" " * (1024 * 1024)
    packed = bytearray()
    for _ in range(inflated_bytes // len(block)):
        packed += packer.compress(block)
    packed += packer.compress(b"\nBT /F1 24 Tf 72 700 Td (after the bomb) Tj ET\n") + packer.flush()
    objects = _document_with_pages([b""])
    objects[3] = _stream(b"/Filter /FlateDecode", bytes(packed))
    return pdf_document(objects)


def jbig2_bomb(side=65536):
    """One page showing a JBIG2 image whose page information declares a side x side picture; the data ends there."""
    def segment(number, kind, data, page=1):
        return struct.pack(">IBBBI", number, kind, 0, page, len(data)) + data
    page_info = struct.pack(">IIIIBH", side, side, 0, 0, 0, 0)
    # A generic region over the whole page, MMR coded, whose data is cut off after its header.
    region = struct.pack(">IIIIB", side, side, 0, 0, 0) + b"\x01"
    data = segment(0, 48, page_info) + segment(1, 38, region + b"\x00" * 16) + segment(2, 49, b"")
    objects = _document_with_pages([f"q {LETTER[0]} 0 0 {LETTER[1]} 0 0 cm /Im0 Do Q".encode()])
    objects.append(_stream(f"/Type /XObject /Subtype /Image /Width {side} /Height {side} /ColorSpace /DeviceGray "
                           "/BitsPerComponent 1 /Filter /JBIG2Decode".encode(), data))
    image = len(objects)
    objects[4] = objects[4].replace(b"/Resources << /Font << /F1 3 0 R >> >>",
                                    f"/Resources << /XObject << /Im0 {image} 0 R >> >>".encode())
    return pdf_document(objects)


def _rc4(key, data):
    box = list(range(256))
    j = 0
    for i in range(256):
        j = (j + box[i] + key[i % len(key)]) % 256
        box[i], box[j] = box[j], box[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + box[i]) % 256
        box[i], box[j] = box[j], box[i]
        out.append(byte ^ box[(box[i] + box[j]) % 256])
    return bytes(out)


_PASSWORD_PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def password_protected(user_password=b"secret", owner_password=b"owner"):
    """A text page encrypted with the standard security handler (revision 2, 40-bit RC4) under user_password."""
    def padded(password):
        return (password + _PASSWORD_PAD)[:32]
    file_id = hashlib.md5(b"brevora password corpus").digest()
    owner = _rc4(hashlib.md5(padded(owner_password)).digest()[:5], padded(user_password))
    permissions = -4
    key = hashlib.md5(padded(user_password) + owner + struct.pack("<i", permissions) + file_id).digest()[:5]
    user = _rc4(key, _PASSWORD_PAD)
    objects = _document_with_pages([_text_content(["You should not read this without the password."])])
    content_number = 4
    object_key = hashlib.md5(key + struct.pack("<I", content_number)[:3] + b"\x00\x00").digest()[:10]
    objects[content_number - 1] = _stream(b"", _rc4(object_key, _text_content(["The password was right."])))
    objects.append(b"<< /Filter /Standard /V 1 /R 2 /O <" + owner.hex().encode() + b"> /U <" + user.hex().encode()
                   + b"> /P " + str(permissions).encode() + b" >>")
    encrypt = len(objects)
    extra = f"/Encrypt {encrypt} 0 R /ID [<{file_id.hex()}> <{file_id.hex()}>] ".encode()
    return pdf_document(objects, trailer_extra=extra)


def links_and_actions(origin):
    """A text page with a link annotation, an open action, page actions, a submit-form and a JavaScript action, each
    naming origin/pdf-<way>."""
    def url(way):
        return f"{origin}/pdf-{way}"
    lines = ["Links and actions", f"Visit {url('text')} for more."]
    objects = _document_with_pages([_text_content(lines)])
    objects.append(f"<< /Type /Annot /Subtype /Link /Rect [72 700 400 760] /Border [0 0 0] "
                   f"/A << /S /URI /URI ({url('link')}) >> >>".encode())
    link = len(objects)
    objects.append(f"<< /S /JavaScript /JS (app.launchURL\\('{url('javascript')}'\\);) >>".encode())
    script = len(objects)
    objects[4] = objects[4].replace(
        b" >>", f" /Annots [{link} 0 R] /AA << /O << /S /URI /URI ({url('page-open')}) >> >> >>".encode(), 1)
    objects[0] = (f"<< /Type /Catalog /Pages 2 0 R /OpenAction << /S /URI /URI ({url('open-action')}) /Next "
                  f"[{script} 0 R << /S /SubmitForm /F << /FS /URL /F ({url('submit')}) >> >> "
                  f"<< /S /GoToR /F << /FS /URL /F ({url('remote')}) >> /D [0 /Fit] >>] >> "
                  f"/Names << /JavaScript << /Names [(open) {script} 0 R] >> >> >>").encode()
    return pdf_document(objects)


def text_page_of(media_box, lines):
    return pdf_document(_document_with_pages([_text_content(lines, top=media_box[1] - 72)], media_box=media_box))


def write_corpus(folder, origin=DEFAULT_ORIGIN):
    """Writes every hostile file into folder; returns their paths."""
    os.makedirs(folder, exist_ok=True)
    one_page = pdf_document(_document_with_pages([_text_content(_page_lines(1))]))
    files = {
        "pages-100000.pdf": lambda: many_pages(100_000),
        "page-200x200-inches.pdf": lambda: text_page_of((14400, 14400), ["A page of 200 by 200 inches."]),
        "inflate-bomb-256mib.pdf": inflate_bomb,
        "jbig2-bomb-4-gigapixels.pdf": jbig2_bomb,
        "xref-broken.pdf": lambda: pdf_document(_document_with_pages([_text_content(_page_lines(1))]),
                                                xref_shift=1237),
        "cut-in-half.pdf": lambda: one_page[:len(one_page) // 2],
        "password-protected.pdf": password_protected,
        "links-and-actions.pdf": lambda: links_and_actions(origin),
    }
    paths = []
    for name, make in files.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(make())
        paths.append(path)
    return paths


def main(argv):
    if len(argv) not in (2, 3) or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    for path in write_corpus(argv[1], argv[2] if len(argv) == 3 else DEFAULT_ORIGIN):
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
