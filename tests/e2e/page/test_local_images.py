"""Images of a Markdown file: those beside it and below it are shown from the disk, through the program and only if
they are image files; those from the web are held back as a small note with their alt text and host, inside their
link."""

import os

from test_decoded_images import BOMB

# (source as written in the document, width of the image it must show, or None when it must not be shown)
LOCAL = [
    ("docs/shot.png", 40),
    ("./drawing.svg", 20),
    ("../logo.png", None),  # outside the document's folder tree
    ("<my shot.png>", 12),
    ("%FF%FE.png", 14),  # a file name that is not UTF-8
    ("file://{folder}/docs/shot.png", 40),
    ("outside-link.png", None),  # a symbolic link out of the folder tree
    ("inside-link.png", 40),  # a relative symbolic link within it
    ("scan.tiff", 16),  # drawn by the decoder helper, not by the web view
    ("bomb.svg", None),  # an entity-expansion bomb, refused by the helper's check
    ("notes.txt", None),
    ("id_ed25519.png", None),  # a key file under an image name
    ("folder.png", None),
    ("pipe.png", None),
    ("missing.png", None),
]


def test_images_beside_the_file_are_shown_and_nothing_else_is(open_preview, tmp_path, make_image):
    folder = tmp_path / "project"
    (folder / "docs").mkdir(parents=True)
    make_image(folder / "docs" / "shot.png", 40, 30)
    make_image(folder / "drawing.svg", 20, 10)
    make_image(tmp_path / "logo.png", 30, 30)
    make_image(folder / "my shot.png", 12, 12)
    make_image(folder / "renamed.png", 14, 14)
    os.rename(folder / "renamed.png", os.path.join(os.fsencode(folder), b"\xff\xfe.png"))
    (folder / "outside-link.png").symlink_to(tmp_path / "logo.png")
    (folder / "inside-link.png").symlink_to("docs/shot.png")
    make_image(folder / "scan.tiff", 16, 16)
    (folder / "bomb.svg").write_text(BOMB)
    (folder / "notes.txt").write_text("not an image\n")
    (folder / "id_ed25519.png").write_text("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n")
    (folder / "folder.png").mkdir()
    os.mkfifo(folder / "pipe.png")
    document = folder / "README.md"
    document.write_text("# Shots\n\n" + "\n\n".join(
        f"![alt {n}]({source.format(folder=folder)})" for n, (source, _) in enumerate(LOCAL)) + "\n")

    page = open_preview(document)
    # Each image ends up drawn, or replaced by its note once it has failed.
    page.wait_for(f"""document.querySelectorAll('.markdown-body .image-placeholder').length
                      + [...document.querySelectorAll('.markdown-body img')]
                          .filter((img) => img.complete && img.naturalWidth > 0).length === {len(LOCAL)}""")
    shown = page.js("""
        return [...document.querySelector('.markdown-body').querySelectorAll('img, .image-placeholder')].map((e) =>
          e.tagName === 'IMG' ? [e.alt, e.naturalWidth] : [e.querySelector('.image-placeholder-alt').textContent,
                                                           e.querySelector('.image-placeholder-note').textContent]);""")
    expected = []
    for n, (source, width) in enumerate(LOCAL):
        written = source.format(folder=folder).strip("<>").replace(" ", "%20")
        expected.append([f"alt {n}", width if width else f"image {written} not shown"])
    assert shown == expected


def test_a_web_image_is_a_note_inside_its_link(open_preview, tmp_path):
    document = tmp_path / "README.md"
    document.write_text(
        "[![build status](https://img.shields.io/badge/build-passing-green.svg)](https://example.org/ci)\n\n"
        '<img src="//cdn.example.net/logo.png">\n')
    page = open_preview(document)
    page.wait_for("document.querySelectorAll('.markdown-body .image-placeholder').length === 2")
    found = page.js("""
        const notes = [...document.querySelectorAll('.markdown-body .image-placeholder')];
        return { texts: notes.map((e) => e.textContent),
                 link: notes[0].parentElement.getAttribute('href'),
                 images: document.querySelectorAll('.markdown-body img').length };""")
    assert found == {
        "texts": ["build status image from img.shields.io not loaded", "image from cdn.example.net not loaded"],
        "link": "https://example.org/ci",
        "images": 0,
    }


def test_a_picture_named_ten_thousand_times_loads_a_bounded_number_of_times(open_preview, tmp_path, make_image):
    make_image(tmp_path / "big.png", 20, 20)
    document = tmp_path / "README.md"
    document.write_text("".join(f"![n{i}](big.png?{i})\n" for i in range(10000)))
    page = open_preview(document)
    page.wait_for("""document.querySelectorAll('.markdown-body .image-placeholder').length === 10000 - 64
                     && [...document.querySelectorAll('.markdown-body img')]
                          .filter((img) => img.complete && img.naturalWidth > 0).length === 64""")
    found = page.js("""
        const notes = document.querySelectorAll('.markdown-body .image-placeholder-note');
        return { images: document.querySelectorAll('.markdown-body img').length, notes: notes.length,
                 addresses: new Set([...document.querySelectorAll('.markdown-body img')].map((e) => e.src)).size,
                 last: notes[notes.length - 1].textContent };""")
    assert found == {"images": 64, "notes": 10000 - 64, "addresses": 1,
                     "last": "image big.png?9999 not shown: over 64 images"}
