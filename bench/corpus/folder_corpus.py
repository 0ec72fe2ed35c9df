#!/usr/bin/python3
"""Writes a corpus of hostile folders: entries that must be shown but never opened (a FIFO, a socket, a dangling
link, a loop of links, a sub-folder that may not be read), names that would mislead if shown as they are, and a
folder of very many entries. Everything is generated; nothing is kept in git.

usage: folder_corpus.py DIR

Each folder's name says what it holds. write_corpus(folder) writes them and returns their paths.
"""

import os
import socket
import sys


def special_entries(path):
    os.makedirs(path)
    os.mkfifo(os.path.join(path, "fifo-without-writer"))
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(os.path.join(path, "listening.sock"))
    server.close()  # the socket file stays, with nobody behind it
    os.symlink("does-not-exist", os.path.join(path, "dangling-link"))
    os.symlink("loop-b", os.path.join(path, "loop-a"))
    os.symlink("loop-a", os.path.join(path, "loop-b"))
    os.symlink("/proc/self/root", os.path.join(path, "link-to-root"))
    locked = os.path.join(path, "unreadable-folder")
    os.makedirs(os.path.join(locked, "inside"))
    os.chmod(locked, 0)
    with open(os.path.join(path, ".hidden-file"), "w", encoding="utf-8") as out:
        out.write("hidden\n")
    with open(os.path.join(path, "readme.txt"), "w", encoding="utf-8") as out:
        out.write("a plain file\n")


def hostile_names(path):
    os.makedirs(path)
    for name in (b"line\nbreak", b"escape\x1b[2J", "invoice\u202Egpj.exe".encode(), b"invalid-\xff-utf8",
                 "zero\u200Bwidth".encode(), b"back\\slash", b"a" * 255):
        with open(os.path.join(os.fsencode(path), name), "wb") as out:
            out.write(b"x")


def many_entries(path, count):
    os.makedirs(path)
    for i in range(count):
        open(os.path.join(path, f"entry-{i:06}.txt"), "wb").close()
    for i in range(20):
        os.makedirs(os.path.join(path, f"folder-{i:02}"))


def full_subfolder(path):
    """A folder whose one sub-folder holds 50,000 entries: its item count stops at its limit."""
    many_entries(os.path.join(path, "crowded"), 50_000)


WRITERS = [
    ("special-entries", special_entries),
    ("hostile-names", hostile_names),
    ("subfolder-of-50000", full_subfolder),
    ("folder-of-200000", lambda path: many_entries(path, 200_000)),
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
