#!/usr/bin/python3
"""Writes a hostile corpus of comma-separated files: inputs that a table view might choke on, each within the 1 MiB
text limit or meant to be cut by it, so that nothing of them is kept in git.

usage: table_corpus.py DIR

write_corpus(folder) -> the paths it wrote; each file's name says what it holds.
"""

import os
import sys

MIB = 1048576


def one_huge_cell():
    # The cell alone is 1 MiB less its row's other bytes, so that the file fits the text limit.
    return "name,value\nbig,\"" + "x" * (MIB - 20) + "\"\n"


def columns(count):
    return ",".join(f"c{n}" for n in range(count)) + "\n" + ",".join(str(n % 10) for n in range(count)) + "\n"


def never_closed_quote():
    return "a,b\n1,\"" + "unterminated " * 50000 + "\n"


def quotes_everywhere():
    return "".join(f'"{n}","""quoted"" ""{n}""",\n' for n in range(40000))


def ragged():
    return "".join(",".join("r" * (n % 7) for _ in range(n % 50)) + "\n" for n in range(30000))


def tiny_rows():
    return "x\n" * (MIB // 2)


def separators_in_cells():
    # The characters that the page's table text joins cells and rows with, and the ASCII ones meant for that.
    return "a\tb\n" + "\ue000\ue001\x1f\t\x1e\ue001\n" * 50000


def invalid_utf8():
    return b"name,city\n" + b"\xff\xfe,\xc3(\n" * 50000


def cut_inside_a_quote():
    return "a,b\n" + "1,\"long\n" * (MIB // 8) + "\n"


CORPUS = {
    "one-1mib-cell.csv": one_huge_cell,
    "100000-columns.csv": lambda: columns(100_000),
    "never-closed-quote.csv": never_closed_quote,
    "doubled-quotes.csv": quotes_everywhere,
    "ragged-rows.csv": ragged,
    "half-a-million-rows.csv": tiny_rows,
    "separators-in-cells.tsv": separators_in_cells,
    "invalid-utf8.csv": invalid_utf8,
    "cut-inside-a-quote-2mib.csv": cut_inside_a_quote,
}


def write_corpus(folder):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, make in CORPUS.items():
        path = os.path.join(folder, name)
        content = make()
        with open(path, "wb") as output:
            output.write(content if isinstance(content, bytes) else content.encode("utf-8"))
        paths.append(path)
    return paths


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for written in write_corpus(sys.argv[1]):
        print(written)
