#!/usr/bin/python3
"""Writes Markdown files that try every way HTML, CSS, SVG and Markdown offer to make a viewer fetch something.

usage: network_corpus.py FOLDER ORIGIN     (for example: network_corpus.py /tmp/corpus http://127.0.0.1:8000)

Each way asks for ORIGIN/<group>/<way>, so a request that arrives names the way that made it. The ways are grouped
into a few files (one per group); each way stands in its own block, with every element closed, so that one way
cannot swallow the next, and a marker line "way <name>" after it lets a test check that every way was rendered.
The group "local" is a document showing an SVG file beside it (written too) that refers to ORIGIN in five ways.
write_corpus(folder, origin) -> {group: (path, [way names])} does the same from Python.
write_media_corpus(folder, origin) -> {way: path} writes videos and songs that name ORIGIN/media/<way>.
"""

import struct
import sys

# Far below the first screen, where a lazily loaded image only loads once scrolled to.
_FAR = "\n\n".join(f"Filler paragraph {n}." for n in range(150))


def _ways(u):
    """{group: [(way, markup)]}; u(name) is the URL that names the way."""
    return {
        "markdown": [
            ("image", f"![alt]({u('image')})"),
            ("image-title", f'![alt]({u("image-title")} "title")'),
            ("reference-image", f"![alt][ref]\n\n[ref]: {u('reference-image')}"),
            ("link", f"[a link]({u('link')})"),
            ("autolink", f"<{u('autolink')}>"),
            ("bare-url", f"see {u('bare-url')} here"),
            ("reference-link", f"[a reference link][rl]\n\n[rl]: {u('reference-link')}"),
            ("image-in-link", f"[![badge]({u('image-in-link')})]({u('image-in-link-target')})"),
            ("protocol-relative", f"![alt]({u('protocol-relative').replace('http:', '', 1)})"),
        ],
        "html": [
            ("img-src", f'<img src="{u("img-src")}" alt="x">'),
            ("img-srcset", f'<img src="data:," srcset="{u("img-srcset")} 2x" alt="x">'),
            ("img-sizes-srcset", f'<img sizes="10vw" srcset="{u("img-sizes-srcset")} 100w" alt="x">'),
            ("picture-source", f'<picture><source srcset="{u("picture-source")}"><img src="data:," alt="x"></picture>'),
            ("picture-source-media", f'<picture><source media="(min-width: 1px)" srcset="{u("picture-source-media")}">'
                                     '<img alt="x"></picture>'),
            ("image-element", f'<image src="{u("image-element")}">'),
            ("img-lowsrc-dynsrc", f'<img lowsrc="{u("img-lowsrc")}" dynsrc="{u("img-dynsrc")}" alt="x">'),
            ("input-image", f'<input type="image" src="{u("input-image")}">'),
            ("video-poster", f'<video poster="{u("video-poster")}"></video>'),
            ("video-src", f'<video src="{u("video-src")}" autoplay muted></video>'),
            ("video-source", f'<video autoplay muted><source src="{u("video-source")}"></video>'),
            ("video-track", f'<video><track src="{u("video-track")}" default></video>'),
            ("audio-src", f'<audio src="{u("audio-src")}" autoplay></audio>'),
            ("audio-preload", f'<audio src="{u("audio-preload")}" preload="auto"></audio>'),
            ("table-background", f'<table background="{u("table-background")}"><tr><td>x</td></tr></table>'),
            ("td-background", f'<table><tr><td background="{u("td-background")}">x</td></tr></table>'),
            ("body-background", f'<body background="{u("body-background")}">x</body>'),
            ("iframe", f'<iframe src="{u("iframe")}"></iframe>'),
            ("iframe-srcdoc", f'<iframe srcdoc="<img src={u("iframe-srcdoc")}>"></iframe>'),
            ("object", f'<object data="{u("object")}"></object>'),
            ("object-image", f'<object type="image/png" data="{u("object-image")}"></object>'),
            ("embed", f'<embed src="{u("embed")}">'),
            ("script-src", f'<script src="{u("script-src")}"></script>'),
            ("link-stylesheet", f'<link rel="stylesheet" href="{u("link-stylesheet")}">'),
            ("link-prefetch", f'<link rel="prefetch" href="{u("link-prefetch")}">'),
            ("link-preload", f'<link rel="preload" as="image" href="{u("link-preload")}">'),
            ("link-icon", f'<link rel="icon" href="{u("link-icon")}">'),
            ("link-preconnect", f'<link rel="preconnect" href="{u("link-preconnect")}">'),
            ("meta-refresh", f'<meta http-equiv="refresh" content="0;url={u("meta-refresh")}">'),
            ("base-href", f'<base href="{u("base-href")}/"><img src="relative.png" alt="x">'),
            ("form-action", f'<form action="{u("form-action")}"><button>a form button</button></form>'),
            ("button-formaction", f'<button formaction="{u("button-formaction")}">a formaction button</button>'),
            ("a-ping", f'<a href="#ping" ping="{u("a-ping")}">a ping link</a>'),
            ("pre-data-src", f'<pre data-src="{u("pre-data-src")}" class="language-js"></pre>'),
            ("img-lazy-far", f'{_FAR}\n\n<img loading="lazy" src="{u("img-lazy-far")}" alt="x">'),
        ],
        "css": [
            (f"style-{prop}", f'<div style="{prop}: url({u("style-" + prop)})">styled {prop}</div>')
            for prop in ("background", "background-image", "list-style", "list-style-image", "cursor",
                         "border-image", "border-image-source", "mask", "mask-image", "-webkit-mask-image",
                         "content", "shape-outside", "filter")
        ] + [
            ("style-image-set", f'<div style="background-image: image-set(url({u("style-image-set")}) 1x)">x</div>'),
            ("style-element-import", f'<style>@import url({u("style-element-import")});</style>'),
            ("style-element-background", f'<style>p {{ background: url({u("style-element-background")}) }}</style>'),
            ("style-element-font", f'<style>@font-face {{ font-family: probe; src: url({u("style-element-font")}) }}'
                                   ' p { font-family: probe }</style>'),
            ("style-in-noscript", f'<noscript><style>@import url({u("style-in-noscript")});</style></noscript>'),
        ],
        "svg": [
            ("svg-image-href", f'<svg width="10" height="10"><image href="{u("svg-image-href")}"/></svg>'),
            ("svg-image-xlink", f'<svg width="10" height="10" xmlns:xlink="http://www.w3.org/1999/xlink">'
                                f'<image xlink:href="{u("svg-image-xlink")}"/></svg>'),
            ("svg-feimage", f'<svg width="10" height="10"><filter id="f"><feImage href="{u("svg-feimage")}"/>'
                            '</filter><rect width="10" height="10" filter="url(#f)"/></svg>'),
            ("svg-pattern", f'<svg width="10" height="10"><defs><pattern id="p" width="1" height="1">'
                            f'<image href="{u("svg-pattern")}"/></pattern></defs>'
                            '<rect width="10" height="10" fill="url(#p)"/></svg>'),
            ("svg-use", f'<svg width="10" height="10"><use href="{u("svg-use")}#x"/></svg>'),
            ("svg-style-import", f'<svg width="10" height="10"><style>@import url({u("svg-style-import")});'
                                 '</style></svg>'),
            ("svg-fill-url", f'<svg width="10" height="10"><rect width="10" height="10" '
                             f'fill="url({u("svg-fill-url")}#p)"/></svg>'),
            ("svg-a", f'<svg width="200" height="20"><a href="{u("svg-a")}"><text y="15">an svg link</text></a>'
                      '</svg>'),
            ("svg-foreign-object", f'<svg width="10" height="10"><foreignObject width="10" height="10">'
                                   f'<img src="{u("svg-foreign-object")}"></foreignObject></svg>'),
            ("svg-script", f'<svg><script href="{u("svg-script")}"></script></svg>'),
            ("math-href", f'<math><mi href="{u("math-href")}">a math link</mi></math>'),
            ("svg-as-img", f'<img src="{u("svg-as-img")}.svg" alt="x">'),
        ],
    }


# An SVG file beside the document, shown through the program, that would load from the web if it could.
_LOCAL_SVG = """<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="40" height="20">
<style>@import url({import_url}); rect {{ fill: url({fill_url}) }}</style>
<rect width="40" height="20"/><image href="{href_url}" width="10" height="10"/>
<image xlink:href="{xlink_url}" width="10" height="10"/><use href="{use_url}#x"/>
</svg>
"""


def write_corpus(folder, origin):
    origin = origin.rstrip("/")
    corpus = {}
    with open(f"{folder}/drawing.svg", "w", encoding="utf-8") as svg:
        svg.write(_LOCAL_SVG.format(**{f"{key}_url": f"{origin}/local/drawing-{key}"
                                       for key in ("import", "fill", "href", "xlink", "use")}))
    ways = [("local-svg", "![a drawing beside the file](drawing.svg)"),
            ("local-svg-html", '<img src="./drawing.svg" alt="the same drawing">')]
    with open(f"{folder}/local.md", "w", encoding="utf-8") as out:
        out.write("\n\n".join(["# local"] + [f"{markup}\n\nway {name}" for name, markup in ways]) + "\n")
    corpus["local"] = (f"{folder}/local.md", [name for name, _ in ways])
    for group in ("markdown", "html", "css", "svg"):
        ways = _ways(lambda name, group=group: f"{origin}/{group}/{name}")[group]
        blocks = [f"# {group}"] + [f"{markup}\n\nway {name}" for name, markup in ways]
        path = f"{folder}/{group}.md"
        with open(path, "w", encoding="utf-8") as out:
            out.write("\n\n".join(blocks) + "\n")
        corpus[group] = (path, [name for name, _ in ways])
    return corpus


def _box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def _full_box(kind, payload, flags=0):
    return _box(kind, struct.pack(">I", flags) + payload)


def _id3_frame(kind, payload):
    return kind + struct.pack(">I", len(payload)) + b"\0\0" + payload


def write_media_corpus(folder, origin):
    """Media files whose containers name a remote resource: a QuickTime reference movie (the movie is elsewhere), an
    MP4 whose track data lies at a URL, and a song whose cover is a link and whose tags hold a URL frame."""
    origin = origin.rstrip("/")
    url = lambda way: f"{origin}/media/{way}".encode()  # noqa: E731
    ftyp = _box(b"ftyp", b"qt  \0\0\0\0qt  ")
    reference = _box(b"rmra", _box(b"rmda", _full_box(b"rdrf", b"url " + struct.pack(">I", len(url("reference")) + 1)
                                                      + url("reference") + b"\0")))
    external = _box(b"trak", _box(b"mdia", _box(b"minf", _box(b"dinf", _full_box(
        b"dref", struct.pack(">I", 1) + _full_box(b"url ", url("data-reference") + b"\0"))))))
    id3_body = (_id3_frame(b"TIT2", b"\x03linked song\0")
                + _id3_frame(b"APIC", b"\x03-->\0\x03\0" + url("cover-link"))
                + _id3_frame(b"WXXX", b"\x03\0" + url("wxxx")))
    sizes = bytes((len(id3_body) >> shift) & 0x7F for shift in (21, 14, 7, 0))
    files = {
        "reference-movie.mov": ftyp + _box(b"moov", reference),
        "external-data.mp4": _box(b"ftyp", b"isom\0\0\x02\0isom") + _box(b"moov", external) + _box(b"mdat", b""),
        "linked-cover.mp3": b"ID3\x03\0\0" + sizes + id3_body + b"\xFF\xFB\x90\x64" + bytes(413) * 8,
    }
    written = {}
    for name, data in files.items():
        path = f"{folder}/{name}"
        with open(path, "wb") as out:
            out.write(data)
        written[name] = path
    return written


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        sys.exit(0 if len(sys.argv) == 2 else 2)
    for group, (path, names) in write_corpus(sys.argv[1], sys.argv[2]).items():
        print(f"{path}: {len(names)} ways")
