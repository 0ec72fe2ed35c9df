#!/usr/bin/python3
"""Writes hostile fonts: what the font helper must survive, ended by its limits at worst, with a card that says why
or with what could be read, and with Escape still closing the window.

usage: font_corpus.py FOLDER

write_corpus(folder) -> [paths], each file's name saying what it holds. The damaged fonts start from DejaVu Sans
(fonts-dejavu-core); without it only the hand-made files are written.
"""

import os
import struct
import sys

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def _sfnt(tables):
    """An sfnt file of tables {tag: (claimed offset or None, claimed length or None, bytes)} in tag order."""
    count = len(tables)
    header = struct.pack(">IHHHH", 0x00010000, count, 16, 0, 0)
    offset = 12 + 16 * count
    directory = b""
    body = b""
    for tag, (claimed_offset, claimed_length, data) in sorted(tables.items()):
        at = offset + len(body)
        directory += tag + struct.pack(">III", 0, claimed_offset if claimed_offset is not None else at,
                                       claimed_length if claimed_length is not None else len(data))
        body += data + bytes(-len(data) % 4)
    return header + directory + body


def _head():
    return struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0, 0, 0, 1000, 1000,
                       0, 8, 0, 0, 0)


def _maxp(glyphs):
    return struct.pack(">IH", 0x00005000, glyphs)


def _cmap_format12(groups):
    """A cmap whose one format 12 subtable claims `groups` groups (4 GB of them at most) and holds one."""
    subtable = struct.pack(">HHIII", 12, 0, 16 + 12, 0, groups) + struct.pack(">III", 0x20, 0x7E, 1)
    return struct.pack(">HHHHI", 0, 1, 3, 10, 12) + subtable


def _hand_made():
    return {
        "font-header-only.ttf": struct.pack(">IHHHH", 0x00010000, 0, 0, 0, 0),
        "font-table-claims-4-gib.ttf": _sfnt({b"head": (None, None, _head()), b"maxp": (None, None, _maxp(10)),
                                              b"glyf": (None, 0xFFFFFFF0, b"\0" * 16)}),
        "font-table-points-past-the-end.ttf": _sfnt({b"head": (None, None, _head()),
                                                     b"maxp": (0x7FFFFFF0, 6, _maxp(10))}),
        "font-cmap-claims-4-billion-groups.ttf": _sfnt({b"head": (None, None, _head()),
                                                        b"maxp": (None, None, _maxp(65535)),
                                                        b"cmap": (None, None, _cmap_format12(0xFFFFFFFF))}),
        # A collection claiming 65536 faces, each offset pointing back at the collection's own header.
        "font-collection-of-65536-faces-that-loop.ttc": b"ttcf" + struct.pack(">IIH", 0x00010000, 0xFFFF, 0)[:8]
        + struct.pack(">I", 0xFFFF) + struct.pack(">I", 0) * 0xFFFF,
        "font-woff-header-then-garbage.woff": b"wOFF" + struct.pack(">IIHH", 0x00010000, 0x7FFFFFFF, 0xFFFF, 0)
        + os.urandom(4096),
        "font-woff2-header-then-garbage.woff2": b"wOF2" + struct.pack(">IIHH", 0x00010000, 0x7FFFFFFF, 0xFFFF, 0)
        + os.urandom(4096),
        "font-bdf-claims-a-million-glyphs.bdf": b"STARTFONT 2.1\nFONT -x-\nSIZE 16 75 75\n"
        b"FONTBOUNDINGBOX 65535 65535 0 0\nCHARS 1000000\nSTARTCHAR a\nENCODING 97\nBBX 65535 65535 0 0\nBITMAP\n",
    }


def _from_dejavu():
    try:
        with open(DEJAVU, "rb") as source:
            font = source.read()
    except OSError:
        return {}
    count = struct.unpack(">H", font[4:6])[0]
    directory = {font[12 + 16 * i:16 + 16 * i]: 12 + 16 * i for i in range(count)}
    # Every glyph's outline offset in loca made the same: each glyph is the first one, a composite that the
    # rewritten first glyph makes of itself.
    looping = bytearray(font)
    glyf_at = struct.unpack(">I", font[directory[b"glyf"] + 8:directory[b"glyf"] + 12])[0]
    looping[glyf_at:glyf_at + 10] = struct.pack(">hhhhh", -1, 0, 0, 100, 100)
    looping[glyf_at + 10:glyf_at + 16] = struct.pack(">HHH", 0x0020 | 0x0002, 0, 0)  # MORE_COMPONENTS, glyph 0
    return {
        "font-truncated-to-a-tenth.ttf": font[:len(font) // 10],
        "font-truncated-to-half.ttf": font[:len(font) // 2],
        "font-first-glyph-made-of-itself.ttf": bytes(looping),
    }


def write_corpus(folder):
    files = _hand_made()
    files.update(_from_dejavu())
    paths = []
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        paths.append(path)
    return paths


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        sys.exit(0 if len(sys.argv) == 2 else 2)
    os.makedirs(sys.argv[1], exist_ok=True)
    for written in write_corpus(sys.argv[1]):
        print(written)
