"""The hostile corpora of bench/corpus (one module a kind, each with write_corpus), imported by name."""

import importlib
import os
import sys

CORPUS_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "corpus"))


def corpus_module(name):
    """The corpus module bench/corpus/NAME.py."""
    if CORPUS_DIR not in sys.path:
        sys.path.insert(0, CORPUS_DIR)
    return importlib.import_module(name)
