#!/usr/bin/python3
"""The desktop entry, the rendered icon set and the installed layout.

usage: desktop_entry_test.py --entry page/brevora.desktop --icons <build>/icons --validate desktop-file-validate
                             --build-dir <build> [unittest argument ...]

--build-dir: the build tree that `cmake --install` stages into a temporary prefix for the layout check.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import unittest

ARGS = None

EXPECTED_KEYS = [
    ("Name", "Brevora"),
    ("GenericName", "Universal File Previewer"),
    ("Comment", "Lightning-fast file previewer for code, markdown, and images"),
    ("Exec", "brevora %f"),
    ("Icon", "brevora"),
    ("Type", "Application"),
    ("Categories", "Utility;Viewer;Graphics;Development;"),
    ("Terminal", "false"),
    ("StartupNotify", "true"),
    ("StartupWMClass", "Brevora"),
]

EXPECTED_MIME_TYPES = """
    text/plain text/markdown text/x-markdown
    image/png image/jpeg image/gif image/bmp image/webp image/svg+xml image/tiff image/avif
    text/x-rust text/x-python text/x-shellscript text/x-yaml text/x-toml text/html text/css application/json
    application/xml text/x-dockerfile text/x-sql text/x-go text/x-java text/x-c text/x-c++ text/x-csharp
    text/x-swift text/x-kotlin text/x-lua text/x-ruby text/x-perl text/x-scala text/x-haskell text/x-elixir
    text/x-nix text/x-dart text/x-php text/x-graphql text/x-sass text/x-less text/x-ini text/x-nim text/x-zig
    text/x-fish
    text/csv
    inode/directory
    application/zip application/x-java-archive application/vnd.android.package-archive application/x-tar
    application/x-compressed-tar application/x-bzip-compressed-tar application/x-xz-compressed-tar
    application/x-zstd-compressed-tar application/x-lz4-compressed-tar application/gzip application/x-bzip
    application/x-bzip2 application/x-xz application/zstd application/x-lz4 application/x-7z-compressed
    application/vnd.rar application/x-rar application/x-cd-image application/x-cpio
    application/vnd.debian.binary-package application/x-rpm
    text/tab-separated-values
    application/vnd.openxmlformats-officedocument.wordprocessingml.document
    application/vnd.openxmlformats-officedocument.spreadsheetml.sheet
    application/vnd.openxmlformats-officedocument.presentationml.presentation
    application/vnd.oasis.opendocument.text application/vnd.oasis.opendocument.spreadsheet
    application/vnd.oasis.opendocument.presentation
    application/pdf
    video/mp4 video/webm video/x-matroska video/quicktime video/x-msvideo video/ogg video/mpeg video/3gpp
    audio/mpeg audio/flac audio/ogg audio/x-vorbis+ogg audio/opus audio/mp4 audio/x-m4a audio/aac audio/wav
    audio/x-wav audio/x-aiff
    font/ttf font/otf font/collection font/woff font/woff2 application/x-font-ttf application/x-font-otf
    application/vnd.ms-opentype application/x-font-type1 application/x-font-pcf application/x-font-bdf
""".split()

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size_and_format(path):
    """(width, height, bit depth, colour type) from a PNG's IHDR chunk, which must come first."""
    with open(path, "rb") as png:
        header = png.read(26)
    if len(header) < 26 or header[:8] != PNG_SIGNATURE or header[12:16] != b"IHDR":
        raise AssertionError(f"{path}: not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", header[16:26])
    return width, height, depth, colour


def ico_sizes(path):
    """The (width, height) of every image in an ICO file; 0 in the directory stands for 256."""
    with open(path, "rb") as ico:
        data = ico.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise AssertionError(f"{path}: not an icon file")
    sizes = []
    for index in range(count):
        width, height = data[6 + 16 * index], data[7 + 16 * index]
        sizes.append((width or 256, height or 256))
    return sizes


class DesktopEntry(unittest.TestCase):
    def setUp(self):
        with open(ARGS.entry, "rb") as entry:
            self.raw = entry.read()
        self.text = self.raw.decode("utf-8")

    def test_desktop_file_validate_reports_no_error_or_warning(self):
        done = subprocess.run([ARGS.validate, ARGS.entry], capture_output=True, text=True, check=False)
        output = done.stdout + done.stderr
        # Hints (such as more than one main category) are advice; errors and warnings are not.
        self.assertEqual(done.returncode, 0, output)
        self.assertNotRegex(output, r"(error|warning): ")

    def test_lines_end_with_a_line_feed_only(self):
        self.assertNotIn(b"\r", self.raw)
        self.assertTrue(self.raw.endswith(b"\n"))

    def test_holds_one_group_and_the_keys_in_order_without_comments_or_blank_lines(self):
        lines = self.text[:-1].split("\n")
        self.assertEqual(lines[0], "[Desktop Entry]")
        pairs = []
        for number, line in enumerate(lines[1:], start=2):
            key, equals, value = line.partition("=")
            self.assertTrue(equals and key.replace("-", "").isalnum(), f"line {number} is not key=value: {line!r}")
            pairs.append((key, value))
        self.assertEqual([key for key, _ in pairs], [key for key, _ in EXPECTED_KEYS] + ["MimeType"])
        values = dict(pairs)
        for key, expected in EXPECTED_KEYS:
            with self.subTest(key=key):
                self.assertEqual(values[key], expected)

        mime_value = values["MimeType"]
        self.assertTrue(mime_value.endswith(";"), "the MimeType value ends with a semicolon")
        self.assertEqual(mime_value[:-1].split(";"), EXPECTED_MIME_TYPES)
        self.assertEqual(len(EXPECTED_MIME_TYPES), 107)
        self.assertEqual(len(set(EXPECTED_MIME_TYPES)), 107)


class IconSet(unittest.TestCase):
    def test_pngs_are_square_8_bit_rgba_of_their_size(self):
        for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
            with self.subTest(name=name):
                # bit depth 8, colour type 6: RGBA
                self.assertEqual(png_size_and_format(os.path.join(ARGS.icons, name)), (size, size, 8, 6))

    def test_ico_holds_16_32_48_and_256(self):
        self.assertEqual(ico_sizes(os.path.join(ARGS.icons, "icon.ico")), [(16, 16), (32, 32), (48, 48), (256, 256)])


class InstallLayout(unittest.TestCase):
    def test_install_puts_programs_entry_and_icons_where_the_desktop_looks(self):
        with tempfile.TemporaryDirectory(prefix="brevora-install-") as stage:
            done = subprocess.run(["cmake", "--install", ARGS.build_dir, "--prefix", stage], capture_output=True,
                                  text=True, check=False)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

            for program in ("brevora", "brevora-inspect"):
                with self.subTest(program=program):
                    with open(os.path.join(stage, "bin", program), "rb") as binary:
                        self.assertEqual(binary.read(4), b"\x7fELF")
            # The viewer and the helpers it runs share one folder out of the PATH.
            helpers = os.path.join(stage, "libexec", "brevora")
            for program in ("brevora-view", "brevora-decode", "brevora-document", "brevora-audio", "brevora-font"):
                with self.subTest(program=program):
                    self.assertTrue(os.access(os.path.join(helpers, program), os.X_OK), program)
            share = os.path.join(stage, "share")
            self.assertTrue(os.path.isfile(os.path.join(share, "applications", "brevora.desktop")))
            hicolor = os.path.join(share, "icons", "hicolor")
            for size in (32, 128, 256):
                with self.subTest(size=size):
                    png = os.path.join(hicolor, f"{size}x{size}", "apps", "brevora.png")
                    self.assertEqual(png_size_and_format(png)[:2], (size, size))
            self.assertTrue(os.path.isfile(os.path.join(hicolor, "scalable", "apps", "brevora.svg")))


def main(argv):
    global ARGS
    parser = argparse.ArgumentParser(prog="desktop_entry_test", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--entry", required=True)
    parser.add_argument("--icons", required=True)
    parser.add_argument("--validate", required=True)
    parser.add_argument("--build-dir", required=True)
    ARGS, rest = parser.parse_known_args(argv)
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
