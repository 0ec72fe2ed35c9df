#!/usr/bin/python3
"""Writes a corpus of hostile pictures: files whose headers promise more than any decoder should try, or whose data
is cut off or inflates without end, each small on disk.

usage: image_corpus.py DIR

Each file's name says what it holds. write_corpus(folder) writes them and returns their paths.
"""

import os
import struct
import subprocess
import sys
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, idat, colour_type=2):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


def png_bomb():
    # 20000 x 20000 RGB of zeros: 1.2 GB of pixels from about a megabyte of file.
    width = height = 20000
    row = b"\0" * (1 + width * 3)
    packer = zlib.compressobj(9)
    parts = [packer.compress(row) for _ in range(height)]
    parts.append(packer.flush())
    return png(width, height, b"".join(parts))


def png_huge_header():
    return png(65535, 65535, zlib.compress(b"\0" * 64))


def jpeg_header_only(width, height):
    # Start of image, a baseline frame header of three components, end of image: no tables, no scan.
    frame = struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    return b"\xff\xd8" + b"\xff\xc0" + struct.pack(">H", len(frame) + 2) + frame + b"\xff\xd9"


def tiff_huge_strip():
    # One strip of 60000 x 60000 grey pixels, its bytes said to lie far past the end of the file.
    entries = [
        (256, 4, 1, 60000),  # ImageWidth
        (257, 4, 1, 60000),  # ImageLength
        (258, 3, 1, 8),  # BitsPerSample
        (259, 3, 1, 1),  # Compression: none
        (262, 3, 1, 1),  # Photometric: black is zero
        (273, 4, 1, 4096),  # StripOffsets
        (277, 3, 1, 1),  # SamplesPerPixel
        (278, 4, 1, 60000),  # RowsPerStrip
        (279, 4, 1, 3600000000),  # StripByteCounts
    ]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack("<HHI", tag, kind, count)
        packed += struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value)
        ifd += packed
    ifd += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8) + ifd + b"\0" * 64


def gif_huge_screen():
    # A 65535 x 65535 logical screen around a one-pixel image.
    header = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    return header + image + b"\x3b"


def svg_entities():
    lines = ['<?xml version="1.0"?>', "<!DOCTYPE svg [", '<!ENTITY a "lollollollollollollollollollol">']
    for level in range(1, 10):
        previous = chr(ord("a") + level - 1)
        lines.append(f'<!ENTITY {chr(ord("a") + level)} "' + f"&{previous};" * 10 + '">')
    lines += ["]>", '<svg xmlns="http://www.w3.org/2000/svg"><text>&j;</text></svg>']
    return "\n".join(lines).encode()


def svg_deep_nesting():
    depth = 100000
    return (b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">' + b"<g>" * depth +
            b'<rect width="5" height="5"/>' + b"</g>" * depth + b"</svg>")


def xpm_huge():
    return b'/* XPM */\nstatic char *x[] = {\n"65535 65535 1 1",\n"a c #000000",\n"a"\n};\n'


def truncated_jpeg(folder):
    path = os.path.join(folder, "truncated-half.jpg")
    subprocess.run(["convert", "-size", "2000x1500", "plasma:fractal", "-quality", "90", path], check=True,
                   capture_output=True)
    with open(path, "rb") as whole:
        data = whole.read()
    return data[: len(data) // 2]


CORPUS = {
    "bomb-20000x20000-zeros.png": png_bomb,
    "header-65535x65535.png": png_huge_header,
    "header-only-65500x65500.jpg": lambda: jpeg_header_only(65500, 65500),
    "huge-strip-60000x60000.tif": tiff_huge_strip,
    "screen-65535x65535.gif": gif_huge_screen,
    "entities-billion.svg": svg_entities,
    "nesting-100000.svg": svg_deep_nesting,
    "header-65535x65535.xpm": xpm_huge,
    "empty.png": lambda: b"",
    "png-named.tif": lambda: png(8, 8, zlib.compress(b"\0" * (8 * 25))),
}


def write_corpus(folder):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, make in CORPUS.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as output:
            output.write(make())
        paths.append(path)
    path = os.path.join(folder, "truncated-half.jpg")
    data = truncated_jpeg(folder)
    with open(path, "wb") as output:
        output.write(data)
    paths.append(path)
    return paths


def main(argv):
    if len(argv) != 1 or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0 if argv else 2
    for path in write_corpus(argv[0]):
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
