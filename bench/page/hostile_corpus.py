#!/usr/bin/python3
"""Writes a corpus of hostile text files: inputs on which Markdown and highlighting libraries go super-linear in
time or memory, each at most 1 MiB (the preview's text limit), so that nothing of them is kept in git.

usage: hostile_corpus.py DIR [--list]

Each file's name says what it holds; --list prints the names without writing.
"""

import os
import sys

MIB = 1048576


def repeat_to(unit, size, head="", tail=""):
    count = max(1, (size - len(head) - len(tail)) // len(unit))
    return head + unit * count + tail


def deep_quotes(size):
    # Every line one level deeper than the last, as far as the size allows.
    lines = []
    total = 0
    depth = 1
    while True:
        line = "> " * depth + f"level {depth}\n"
        if total + len(line) > size:
            break
        lines.append(line)
        total += len(line)
        depth += 1
    return "".join(lines)


def table(size):
    head = "| a | b | c | d |\n|---|---|---|---|\n"
    row = "| cell | *x* | `y` | [z](u) |\n"
    return repeat_to(row, size, head)


def nested_templates(size):
    depth = (size - 16) // 8
    return "const x = " + "`${" * depth + "1" + "}`" * depth + ";\n"


CORPUS = {
    # Markdown (marked)
    "links-open-1000.md": lambda: "[a](" * 1000,
    "links-open-100000.md": lambda: "[a](" * 100000,
    "emphasis-run.md": lambda: "a" + "***" * 70000 + "a\n",
    "dash-list-line.md": lambda: "- " * 100000 + "x\n",
    "deep-quotes.md": lambda: deep_quotes(MIB),
    "table-1mib.md": lambda: table(MIB),
    "brackets-nested.md": lambda: "[" * 50000 + "a" + "]" * 50000 + "\n",
    "html-unclosed.md": lambda: "<div>\n" * 100000,
    "backticks-run.md": lambda: repeat_to("`a ``b ```c ", MIB),
    "list-items-1mib.md": lambda: repeat_to("- item with **bold** and a [link](http://x.org)\n", MIB),
    # Code (Prism)
    "template-nesting.js": lambda: nested_templates(MIB),
    "slashes.js": lambda: "/ " * (MIB // 2),
    "string-unterminated.js": lambda: repeat_to("x = 'abc\\' + \"def\\\" + ", MIB),
    "comment-unterminated.c": lambda: "int a;\n/*" + repeat_to(" * still a comment\n", MIB - 16),
    "regex-unterminated.js": lambda: repeat_to("a = /[x/ + b / c /", MIB),
    "string-unterminated.py": lambda: '"""' + repeat_to("'''\"\" x \\\"\"\n", MIB - 8),
    "string-unterminated.rb": lambda: repeat_to('%q(#{"a(#{', MIB),
    "heredoc-unterminated.sh": lambda: "cat <<EOF\n" + repeat_to('$(echo "${x:-`a`}") \\\n', MIB - 16),
    "tags-unclosed.html": lambda: repeat_to('<a href="x <b title=\'', MIB),
    "strings-many.cpp": lambda: repeat_to('R"x(abc)x" "\\"" \'\\\'\' ', MIB),
    "one-line-1mib.json": lambda: "[" + ",".join(["{\"k\":[1,2,{\"s\":\"v\"}]}"] * (MIB // 24)) + "]",
}


def write_corpus(folder):
    """Writes every file of the corpus into folder and returns their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for name, make in CORPUS.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as output:
            output.write(make().encode("utf-8")[:MIB])
        paths.append(path)
    return paths


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0 if argv else 2
    if "--list" in argv:
        print("\n".join(CORPUS))
        return 0
    write_corpus(argv[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
