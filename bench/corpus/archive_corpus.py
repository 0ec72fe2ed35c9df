#!/usr/bin/python3
"""Writes a corpus of hostile archives: bombs, archives of very many entries, and entry names that would mislead or
harm anything that used them as paths or showed them as they are. Everything is generated; nothing is kept in git.

usage: archive_corpus.py DIR

Each file's name says what it holds. write_corpus(folder) writes them and returns their paths.
"""

import bz2
import gzip
import io
import os
import struct
import sys
import tarfile
import zipfile
import zlib

MIB = 1048576


def crc_of(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def deflated(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


class RawZip:
    """Writes a zip entry by entry from bytes already compressed, so that one deflate stream of a bomb serves any
    number of entries, and names go in as the bytes given. Zip64 records are written when there are too many
    entries for the classic end record."""

    def __init__(self, path):
        self.out = open(path, "wb")
        self.central = []
        self.count = 0

    def add(self, name, packed, size, crc, method=8, flags=0):
        offset = self.out.tell()
        self.out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x5821, crc, len(packed),
                                   size, len(name), 0) + name)
        self.out.write(packed)
        self.alias(name, len(packed), size, crc, method, flags, offset)

    def alias(self, name, packed_size, size, crc, method, flags, offset):
        """A central record for data already written at offset: many entries, one copy of their data."""
        self.central.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x5821, crc,
                                        packed_size, size, len(name), 0, 0, 0, 0, 0, offset) + name)
        self.count += 1

    def close(self, comment=b""):
        start = self.out.tell()
        self.out.write(b"".join(self.central))
        end = self.out.tell()
        count = self.count
        if count > 0xFFFF:
            self.out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, end - start,
                                       start))
            self.out.write(struct.pack("<IIQI", 0x07064B50, 0, end, 1))
            count = 0xFFFF
        self.out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, end - start, min(start, 0xFFFFFFFF),
                                   len(comment)) + comment)
        self.out.close()


def nested_bomb(path, levels=4, width=16, leaf_mib=64):
    """42.zip's shape: zips of deflated zips, each leaf a large run of zeros; the whole unpacks to width**levels
    leaves (64 GiB here, 4 PiB with 42.zip's own sizes)."""
    zeros = bytes(leaf_mib * MIB)
    leaf_packed, leaf_crc = deflated(zeros), crc_of(zeros)
    del zeros
    inner = None
    for level in range(levels):
        layer = path + f".level{level}"
        writer = RawZip(layer)
        for i in range(width):
            if inner is None:
                writer.add(f"{i}.bin".encode(), leaf_packed, leaf_mib * MIB, leaf_crc)
            else:
                writer.add(f"{i}.zip".encode(), deflated(inner), len(inner), crc_of(inner))
        writer.close()
        with open(layer, "rb") as made:
            inner = made.read()
        os.remove(layer)
    with open(path, "wb") as out:
        out.write(inner)


def flat_bomb(path, entries=100_000, leaf_mib=64):
    """One level: 100,000 entries whose central records all point at one deflate stream of zeros, 6 TiB declared
    in a few megabytes."""
    zeros = bytes(leaf_mib * MIB)
    packed, crc = deflated(zeros), crc_of(zeros)
    del zeros
    writer = RawZip(path)
    writer.add(b"zeros-000000.bin", packed, leaf_mib * MIB, crc)
    for i in range(1, entries):
        writer.alias(f"zeros-{i:06}.bin".encode(), len(packed), leaf_mib * MIB, crc, 8, 0, 0)
    writer.close()


def many_empty_zip(path, entries):
    writer = RawZip(path)
    empty_crc = crc_of(b"")
    for i in range(entries):
        writer.add(f"e/{i:07}".encode(), b"", 0, empty_crc, method=0)
    writer.close()


def tar_header(name, size, kind=b"0"):
    header = struct.pack("100s8s8s8s12s12s8s1s100s6s2s32s32s8s8s155s12s", name[:100], b"0000644\0", b"0001750\0",
                         b"0001750\0", b"%011o\0" % min(size, 8 ** 11 - 1), b"14530000000\0", b" " * 8, kind, b"", b"ustar\0", b"00",
                         b"user", b"user", b"", b"", b"", b"")
    checksum = b"%06o\0 " % sum(header)
    return header[:148] + checksum + header[156:]


def many_empty_tar_gz(path, entries):
    """A million empty files in a .tar.gz: each is counted only by reading through the stream."""
    with open(path, "wb") as raw:
        packer = zlib.compressobj(1, zlib.DEFLATED, 31)
        block = []
        for i in range(entries):
            block.append(tar_header(b"e/%07d" % i, 0))
            if len(block) == 4096:
                raw.write(packer.compress(b"".join(block)))
                block = []
        raw.write(packer.compress(b"".join(block) + bytes(1024)))
        raw.write(packer.flush())


def tar_bz2_bomb(path, gib=8):
    """One entry of 8 GiB of zeros (the most a plain tar header says), in bzip2 streams of 1 GiB: listing past it
    means decompressing it all, which the time limits do not allow."""
    stream = bz2.compress(bytes(1024 * MIB), compresslevel=9)
    with open(path, "wb") as out:
        out.write(bz2.compress(tar_header(b"zeros.bin", gib * 1024 * MIB)))
        for _ in range(gib):
            out.write(stream)


def hostile_names_zip(path):
    names = [
        b"../../etc/passwd",
        b"/etc/shadow",
        b"dir/../../../outside.txt",
        b"line\nbreak.txt",
        b"carriage\rreturn.txt",
        b"tab\tand\x1b[31mescape.txt",
        "invoice\u202Egpj.exe".encode(),
        "\u2066isolated\u2069.txt".encode(),
        "zero\u200Bwidth.txt".encode(),
        b"invalid-\xff\xfe-utf8.txt",
        b"nul\x01byte.txt",
        b"a" * 5000,
        b"C:\\Windows\\System32\\evil.dll",
        b"",
        b"./././dot.txt",
        b"deep/" * 200 + b"leaf.txt",
    ]
    writer = RawZip(path)
    for name in names:
        writer.add(name, b"x", 1, crc_of(b"x"), method=0)
    writer.close(comment=b"comment with \x1b[2J an escape\nand \xe2\x80\xae a mark")


def hostile_names_tar(path):
    with tarfile.open(path, "w", format=tarfile.PAX_FORMAT) as archive:
        for name in ("../../etc/passwd", "/abs/path", "new\nline", "rtl\u202Etxt.exe"):
            info = tarfile.TarInfo(name)
            info.size = 1
            archive.addfile(info, io.BytesIO(b"x"))
        link = tarfile.TarInfo("link-to-root")
        link.type = tarfile.SYMTYPE
        link.linkname = "/"
        archive.addfile(link)


def encrypted_zip(path):
    """Entries marked encrypted (general purpose bit 0); the bytes are not a real cipher text, nothing reads them."""
    writer = RawZip(path)
    for name in (b"secret.txt", b"plans/secret.pdf"):
        writer.add(name, bytes(24), 100, 0, method=8, flags=1)
    writer.close()


def truncated_zip(path):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for i in range(50):
            archive.writestr(f"file-{i}.txt", "content " * 100)
    data = buffer.getvalue()
    with open(path, "wb") as out:
        out.write(data[: len(data) // 2])


def garbage_with_zip_name(path):
    with open(path, "wb") as out:
        out.write(b"PK\x03\x04" + os.urandom(4096))


def text_gz_over_limit(path):
    with gzip.open(path, "wb") as out:
        out.write(b"a line of text\n" * (3 * MIB // 15))


def gz_of_zeros(path):
    with open(path, "wb") as out:
        out.write(gzip.compress(bytes(256 * MIB), compresslevel=1))


WRITERS = [
    ("bomb-nested-42.zip", nested_bomb),
    ("bomb-flat-100000-overlapping.zip", flat_bomb),
    ("bomb-8GiB-entry.tar.bz2", tar_bz2_bomb),
    ("million-empty-entries.zip", lambda path: many_empty_zip(path, 1_000_000)),
    ("million-empty-entries.tar.gz", lambda path: many_empty_tar_gz(path, 1_000_000)),
    ("hostile-names.zip", hostile_names_zip),
    ("hostile-names.tar", hostile_names_tar),
    ("encrypted-entries.zip", encrypted_zip),
    ("truncated-half.zip", truncated_zip),
    ("garbage-after-zip-magic.zip", garbage_with_zip_name),
    ("text-3MiB.txt.gz", text_gz_over_limit),
    ("zeros-256MiB.bin.gz", gz_of_zeros),
]


def write_corpus(folder):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, write in WRITERS:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            write(path)
        paths.append(path)
    return paths


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for written in write_corpus(sys.argv[1]):
        print(written)
