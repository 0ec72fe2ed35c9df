"""Small office documents written as their own XML in zip files (python3's zipfile), for tests, benchmarks and the
hostile corpus: Word, Excel and PowerPoint files (OOXML) and their OpenDocument counterparts.

write_docx(path, blocks, pictures=None)  blocks: ("h1".."h6", text) | ("p", text) | ("b", text) | ("i", text)
                                         | ("li", text) | ("ol", text) | ("table", rows) | ("picture", name)
write_xlsx(path, sheets, styles_xml=None, date1904=False)
                                         sheets: [(name, rows)], rows: lists of str, numbers or (number, style)
                                         where style counts the cellXfs of styles_xml (xl/styles.xml's XML)
write_pptx(path, slides, pictures=None)  slides: [(title, [lines], [picture names])]
write_odt(path, blocks, pictures=None), write_ods(path, sheets), write_odp(path, slides, pictures=None)
                                         write_ods's cells may also be ("date" | "time", ISO value, shown text)
pictures: {name: bytes}, stored under the format's media folder.
"""

import zipfile
from xml.sax.saxutils import escape, quoteattr

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' \
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def _rels(rows):
    body = "".join(f'<Relationship Id="{rid}" Type="{REL}/{kind}" Target={quoteattr(target)}{extra}/>'
                   for rid, kind, target, extra in rows)
    return f'{DECL}<Relationships xmlns="{PKG_REL}">{body}</Relationships>'


def _content_types(overrides):
    body = "".join(f'<Override PartName="{name}" ContentType="{kind}"/>' for name, kind in overrides)
    return (f'{DECL}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Default Extension="png" ContentType="image/png"/>' + body + '</Types>')


def _run(text, bold=False, italic=False):
    props = ("<w:b/>" if bold else "") + ("<w:i/>" if italic else "")
    return f'<w:r>{"<w:rPr>" + props + "</w:rPr>" if props else ""}<w:t xml:space="preserve">{escape(text)}</w:t></w:r>'


def docx_body(blocks, picture_ids):
    out = []
    for kind, value in blocks:
        if kind.startswith("h"):
            out.append(f'<w:p><w:pPr><w:pStyle w:val="Heading{kind[1]}"/></w:pPr>{_run(value)}</w:p>')
        elif kind in ("p", "b", "i"):
            out.append(f"<w:p>{_run(value, kind == 'b', kind == 'i')}</w:p>")
        elif kind in ("li", "ol"):
            num = 1 if kind == "li" else 2
            out.append(f'<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="{num}"/></w:numPr></w:pPr>'
                       f'{_run(value)}</w:p>')
        elif kind == "table":
            rows = "".join("<w:tr>" + "".join(f"<w:tc><w:p>{_run(str(cell))}</w:p></w:tc>" for cell in row)
                           + "</w:tr>" for row in value)
            out.append(f"<w:tbl>{rows}</w:tbl>")
        elif kind == "picture":
            out.append(f'<w:p><w:r><w:drawing><wp:inline><wp:docPr id="1" name="{value}" descr="{value}"/>'
                       f'<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed="{picture_ids[value]}"/>'
                       '</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>')
    return "".join(out)


def write_docx(path, blocks, pictures=None, document_xml=None):
    pictures = pictures or {}
    ids = {name: f"rIdP{n}" for n, name in enumerate(pictures)}
    styles = "".join(f'<w:style w:type="paragraph" w:styleId="Heading{n}"><w:name w:val="heading {n}"/></w:style>'
                     for n in range(1, 7))
    numbering = ('<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl>'
                 '</w:abstractNum><w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/>'
                 '</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
                 '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", _content_types([
            ("/word/document.xml",
             "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")]))
        z.writestr("_rels/.rels", _rels([("rId1", "officeDocument", "word/document.xml", "")]))
        z.writestr("word/document.xml", document_xml if document_xml is not None else
                   f"{DECL}<w:document {W}><w:body>{docx_body(blocks, ids)}</w:body></w:document>")
        z.writestr("word/styles.xml", f"{DECL}<w:styles {W}>{styles}</w:styles>")
        z.writestr("word/numbering.xml", f"{DECL}<w:numbering {W}>{numbering}</w:numbering>")
        z.writestr("word/_rels/document.xml.rels", _rels(
            [(ids[name], "image", f"media/{name}", "") for name in pictures]
            + [("rIdX", "hyperlink", "http://example.invalid/", ' TargetMode="External"')]))
        for name, data in pictures.items():
            z.writestr(f"word/media/{name}", data)


def _column_name(n):
    name = ""
    n += 1
    while n:
        n, rest = divmod(n - 1, 26)
        name = chr(65 + rest) + name
    return name


def xlsx_sheet_xml(rows, dimension=None):
    out = [f'{DECL}<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">']
    if dimension:
        out.append(f'<dimension ref="{dimension}"/>')
    out.append("<sheetData>")
    for r, row in enumerate(rows, 1):
        cells = []
        for c, value in enumerate(row):
            ref = f"{_column_name(c)}{r}"
            if isinstance(value, tuple):
                cells.append(f'<c r="{ref}" s="{value[1]}"><v>{value[0]}</v></c>')
            elif isinstance(value, (int, float)):
                cells.append(f'<c r="{ref}"><v>{value}</v></c>')
            else:
                cells.append(f'<c r="{ref}" t="inlineStr"><is><t>{escape(value)}</t></is></c>')
        out.append(f'<row r="{r}">{"".join(cells)}</row>')
    out.append("</sheetData></worksheet>")
    return "".join(out)


def write_xlsx(path, sheets, sheet_xml=None, styles_xml=None, date1904=False):
    """sheet_xml: {index: XML text or a callable writing to a zip entry file} in place of the rows' own XML."""
    sheet_xml = sheet_xml or {}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", _content_types([
            ("/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")]))
        z.writestr("_rels/.rels", _rels([("rId1", "officeDocument", "xl/workbook.xml", "")]))
        listed = "".join(f'<sheet name={quoteattr(name)} sheetId="{n + 1}" r:id="rId{n + 1}"/>'
                         for n, (name, _) in enumerate(sheets))
        system = '<workbookPr date1904="1"/>' if date1904 else ""
        z.writestr("xl/workbook.xml", f'{DECL}<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/'
                   f'2006/main" xmlns:r="{REL}">{system}<sheets>{listed}</sheets></workbook>')
        if styles_xml is not None:
            z.writestr("xl/styles.xml", styles_xml)
        z.writestr("xl/_rels/workbook.xml.rels", _rels(
            [(f"rId{n + 1}", "worksheet", f"worksheets/sheet{n + 1}.xml", "") for n in range(len(sheets))]))
        for n, (_, rows) in enumerate(sheets):
            name = f"xl/worksheets/sheet{n + 1}.xml"
            custom = sheet_xml.get(n)
            if callable(custom):
                with z.open(name, "w", force_zip64=True) as entry:
                    custom(entry)
            else:
                z.writestr(name, custom if custom is not None else xlsx_sheet_xml(rows))


P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'


def write_pptx(path, slides, pictures=None):
    pictures = pictures or {}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", _content_types([
            ("/ppt/presentation.xml",
             "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml")]))
        z.writestr("_rels/.rels", _rels([("rId1", "officeDocument", "ppt/presentation.xml", "")]))
        z.writestr("ppt/presentation.xml", f"{DECL}<p:presentation {P}/>")
        for n, (title, lines, shown) in enumerate(slides, 1):
            body = "".join(f"<a:p><a:r><a:t>{escape(line)}</a:t></a:r></a:p>" for line in lines)
            pics = "".join(f'<p:pic><p:nvPicPr><p:cNvPr id="9" name="{name}" descr="{name}"/></p:nvPicPr>'
                           f'<p:blipFill><a:blip r:embed="rIdP{k}"/></p:blipFill></p:pic>'
                           for k, name in enumerate(shown))
            z.writestr(f"ppt/slides/slide{n}.xml", f'{DECL}<p:sld {P}><p:cSld><p:spTree>'
                       '<p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:txBody>'
                       f'<a:p><a:r><a:t>{escape(title)}</a:t></a:r></a:p></p:txBody></p:sp>'
                       '<p:sp><p:nvSpPr><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr>'
                       f'<p:txBody>{body}</p:txBody></p:sp>{pics}</p:spTree></p:cSld></p:sld>')
            z.writestr(f"ppt/slides/_rels/slide{n}.xml.rels", _rels(
                [(f"rIdP{k}", "image", f"../media/{name}", "") for k, name in enumerate(shown)]))
        for name, data in pictures.items():
            z.writestr(f"ppt/media/{name}", data)


ODF = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
       'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
       'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
       'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
       'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
       'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
       'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
       'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3"')


def _odf(path, mimetype, body, pictures=None, styles=""):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), mimetype, compress_type=zipfile.ZIP_STORED)
        z.writestr("content.xml", f"{DECL}<office:document-content {ODF}><office:automatic-styles>{styles}"
                   f"</office:automatic-styles><office:body>{body}</office:body></office:document-content>")
        z.writestr("META-INF/manifest.xml", f'{DECL}<manifest:manifest xmlns:manifest="urn:oasis:names:tc:'
                   'opendocument:xmlns:manifest:1.0"/>')
        for name, data in (pictures or {}).items():
            z.writestr(f"Pictures/{name}", data)


def write_odt(path, blocks, pictures=None):
    styles = ('<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/>'
              '</style:style><style:style style:name="I" style:family="text"><style:text-properties '
              'fo:font-style="italic"/></style:style><text:list-style style:name="N">'
              '<text:list-level-style-number text:level="1"/></text:list-style>')
    out = []
    for kind, value in blocks:
        if kind.startswith("h"):
            out.append(f'<text:h text:outline-level="{kind[1]}">{escape(value)}</text:h>')
        elif kind == "p":
            out.append(f"<text:p>{escape(value)}</text:p>")
        elif kind in ("b", "i"):
            out.append(f'<text:p><text:span text:style-name="{kind.upper()}">{escape(value)}</text:span></text:p>')
        elif kind in ("li", "ol"):
            style = ' text:style-name="N"' if kind == "ol" else ""
            out.append(f"<text:list{style}><text:list-item><text:p>{escape(value)}</text:p></text:list-item>"
                       "</text:list>")
        elif kind == "table":
            rows = "".join("<table:table-row>" + "".join(
                f"<table:table-cell><text:p>{escape(str(cell))}</text:p></table:table-cell>" for cell in row)
                + "</table:table-row>" for row in value)
            out.append(f'<table:table table:name="T">{rows}</table:table>')
        elif kind == "picture":
            out.append(f'<text:p><draw:frame draw:name="{value}"><draw:image xlink:href="Pictures/{value}"/>'
                       '</draw:frame></text:p>')
    _odf(path, "application/vnd.oasis.opendocument.text",
         f"<office:text>{''.join(out)}</office:text>", pictures, styles)


def write_ods(path, sheets):
    tables = []
    for name, rows in sheets:
        body = []
        for row in rows:
            cells = []
            for value in row:
                if isinstance(value, tuple):
                    kind, iso, shown = value
                    cells.append(f'<table:table-cell office:value-type="{kind}" office:{kind}-value="{iso}">'
                                 f'<text:p>{escape(shown)}</text:p></table:table-cell>')
                elif isinstance(value, (int, float)):
                    cells.append(f'<table:table-cell office:value-type="float" office:value="{value}">'
                                 f'<text:p>{value}</text:p></table:table-cell>')
                else:
                    cells.append(f'<table:table-cell office:value-type="string"><text:p>{escape(value)}</text:p>'
                                 '</table:table-cell>')
            body.append(f"<table:table-row>{''.join(cells)}</table:table-row>")
        # A sheet's unused rows, as office suites write them: one empty row repeated to the sheet's end.
        body.append('<table:table-row table:number-rows-repeated="1048000"><table:table-cell '
                    'table:number-columns-repeated="1024"/></table:table-row>')
        tables.append(f'<table:table table:name={quoteattr(name)}>{"".join(body)}</table:table>')
    _odf(path, "application/vnd.oasis.opendocument.spreadsheet",
         f"<office:spreadsheet>{''.join(tables)}</office:spreadsheet>")


def write_odp(path, slides, pictures=None):
    pages = []
    for n, (title, lines, shown) in enumerate(slides, 1):
        items = "".join(f"<text:list-item><text:p>{escape(line)}</text:p></text:list-item>" for line in lines)
        pics = "".join(f'<draw:frame><draw:image xlink:href="Pictures/{name}"/></draw:frame>' for name in shown)
        pages.append(f'<draw:page draw:name="page{n}"><draw:frame presentation:class="title"><draw:text-box>'
                     f'<text:p>{escape(title)}</text:p></draw:text-box></draw:frame>'
                     f'<draw:frame presentation:class="outline"><draw:text-box><text:list>{items}</text:list>'
                     f'</draw:text-box></draw:frame>{pics}</draw:page>')
    _odf(path, "application/vnd.oasis.opendocument.presentation",
         f"<office:presentation>{''.join(pages)}</office:presentation>", pictures)
