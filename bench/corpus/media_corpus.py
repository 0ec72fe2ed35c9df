#!/usr/bin/python3
"""Writes hostile videos and songs: what the player and the tag helper must survive with a clear card, or with what
could be shown, and with Escape still closing the window.

usage: media_corpus.py FOLDER

write_corpus(folder) -> [paths], each file's name saying what it holds. The videos are made with ffmpeg (Debian's,
as the tests use it) and then damaged here; without ffmpeg only the hand-made files are written.
"""

import os
import shutil
import struct
import subprocess
import sys
import zlib

FFMPEG = shutil.which("ffmpeg")


def _ffmpeg(*arguments):
    subprocess.run([FFMPEG, "-loglevel", "error", "-y", *map(str, arguments)], check=True, timeout=120)


def _png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def _id3(frames):
    body = b"".join(kind + struct.pack(">I", len(data)) + b"\0\0" + data for kind, data in frames)
    sizes = bytes((len(body) >> shift) & 0x7F for shift in (21, 14, 7, 0))
    return b"ID3\x03\0\0" + sizes + body


# One MPEG-1 layer III frame header and a frame's worth of silence, repeated: enough for a reader to call it a song.
_MP3_FRAMES = (b"\xFF\xFB\x90\x64" + bytes(413)) * 40


def _hand_made():
    huge_png = (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", struct.pack(">IIBBBBB", 16000, 16000, 8, 2, 0, 0, 0))
                + _png_chunk(b"IDAT", zlib.compress(bytes(16000 * 3 + 1) * 64, 9)) + _png_chunk(b"IEND", b""))
    jpeg_header_65000 = (b"\xFF\xD8\xFF\xC0\x00\x11\x08" + struct.pack(">HH", 65000, 65000)
                         + b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01" + b"\xFF\xD9")
    apic = lambda picture, mime: b"\0" + mime + b"\0\x03\0" + picture  # noqa: E731
    return {
        "song-cover-declares-16000-pixels-square.mp3": _id3([(b"APIC", apic(huge_png, b"image/png"))]) + _MP3_FRAMES,
        "song-cover-declares-65000-pixels-square.mp3":
            _id3([(b"APIC", apic(jpeg_header_65000, b"image/jpeg"))]) + _MP3_FRAMES,
        # The tag claims 256 MiB; the file holds a few bytes of it.
        "song-tag-claims-256-mib.mp3": b"ID3\x04\0\0\x7F\x7F\x7F\x7F" + b"TIT2" + bytes(60),
        "song-garbage-after-header.flac": b"fLaC" + os.urandom(4096),
        "video-ebml-header-then-garbage.webm": b"\x1A\x45\xDF\xA3" + os.urandom(8192),
        "video-ftyp-only.mp4": b"\0\0\0\x18ftypisom\0\0\x02\0isomiso2",
        "video-moov-box-claims-4-gib.mp4": b"\0\0\0\x18ftypisom\0\0\x02\0isomiso2" + b"\xFF\xFF\xFF\xF0moov" + bytes(64),
    }


def _made_with_ffmpeg(folder):
    files = {}
    work = os.path.join(folder, ".source")
    os.makedirs(work, exist_ok=True)
    clip = os.path.join(work, "clip.mp4")
    _ffmpeg("-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            clip)
    with open(clip, "rb") as source:
        whole = source.read()
    files["video-truncated-to-a-third.mp4"] = whole[:len(whole) // 3]
    faststart = os.path.join(work, "faststart.mp4")
    _ffmpeg("-i", clip, "-c", "copy", "-movflags", "+faststart", faststart)
    with open(faststart, "rb") as source:
        front = source.read()
    files["video-index-first-data-truncated.mp4"] = front[:len(front) // 4]
    # PNG frames in Matroska whose pictures then declare 100000 x 100000 pixels: a decoder that believed them would
    # need 40 GB a frame.
    pngs = os.path.join(work, "png.mkv")
    _ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x64:rate=5:duration=2", "-c:v", "png", pngs)
    with open(pngs, "rb") as source:
        data = bytearray(source.read())
    at = data.find(b"IHDR")
    while at >= 0:
        data[at + 4:at + 12] = struct.pack(">II", 100000, 100000)
        at = data.find(b"IHDR", at + 4)
    files["video-frames-declare-100000-pixels-square.mkv"] = bytes(data)
    # An H.264 stream at the encoder's largest frame, 16384 pixels wide.
    wide = os.path.join(work, "wide.mp4")
    _ffmpeg("-f", "lavfi", "-i", "color=size=16384x16:rate=5:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            wide)
    with open(wide, "rb") as source:
        files["video-16384-pixels-wide.mp4"] = source.read()
    shutil.rmtree(work)
    return files


def write_corpus(folder):
    files = _hand_made()
    if FFMPEG:
        files.update(_made_with_ffmpeg(folder))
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
