#!/usr/bin/env python3
"""Writes the packages that measure parts kept as read into a folder.

    python3 kept_parts_fixtures.py FOLDER [NAME ...]

Packages (all but the first few MB deflated to little):
  bmp_picture.xlsx      a 4000x1500 BMP picture (18 MB) in a drawing
  png_zeros.xlsx        a PNG of a header and 10^9 zero bytes (a 1 MB file)
  png_40mb.xlsx         a 3650x3650 PNG of noise (40 MB, deflating to no less)
  png_few.xlsx          four small PNG pictures, two showing one image
  pivot_records.xlsx    pivot cache records of 17.6 MB, rows in runs of 60
  custom_xml.xlsx       a custom XML item of 18 MB
  kept_150.xlsx         150 parts of a type no table lists, 16 MiB each
  kept_3g.xlsx          3 such parts of 10^9 bytes each
  external_links.xlsx   a sheet of 30,000 numbers and ten external links
                        holding 2.5 MB of cached values
  external_empty.xlsx   the same with the cached values emptied
Without NAMEs every package is written.
"""
import os
import random
import sys
import zipfile
import zlib

DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument."
BLOB_REL = "http://example.com/relationships/blob"


def rels(items):
    out = DECL + '<Relationships xmlns="%s">' % PKG
    for rid, kind, target, external in items:
        out += '<Relationship Id="%s" Type="%s" Target="%s"%s/>' % (
            rid, kind, target, ' TargetMode="External"' if external else "")
    return out + "</Relationships>"


def content_types(defaults, overrides):
    out = DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    out += '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    out += '<Default Extension="xml" ContentType="application/xml"/>'
    for ext, kind in defaults:
        out += '<Default Extension="%s" ContentType="%s"/>' % (ext, kind)
    for name, kind in overrides:
        out += '<Override PartName="/%s" ContentType="%s"/>' % (name, kind)
    return out + "</Types>"


def sheet(inner="", rows=1):
    data = "".join('<row r="%d">%s</row>' % (r, "".join('<c r="%s%d"><v>%d</v></c>' % (c, r, r * 10 + k)
                                                         for k, c in enumerate("ABCDEFGHIJ"[:10 if rows > 1 else 1])))
                   for r in range(1, rows + 1))
    return (DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetData>%s</sheetData>%s</worksheet>' %
            (MAIN, REL, data, inner))


def workbook(after_sheets=""):
    return (DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/>'
            '</sheets>%s</workbook>' % (MAIN, REL, after_sheets))


class package:
    """A package written entry by entry; large entries stream in chunks."""

    def __init__(self, path):
        self.zip = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)

    def add(self, name, data):
        self.zip.writestr(name, data)

    def stream(self, name, chunks):
        with self.zip.open(name, "w") as out:
            for chunk in chunks:
                out.write(chunk)

    def close(self):
        self.zip.close()


def base(p, overrides, root_extra=(), book_rels=(), book_extra="", sheet_inner="", sheet_rels=None, rows=1):
    p.add("[Content_Types].xml", content_types(overrides[0], [
        ("xl/workbook.xml", CT + "spreadsheetml.sheet.main+xml"),
        ("xl/worksheets/sheet1.xml", CT + "spreadsheetml.worksheet+xml")] + overrides[1]))
    p.add("_rels/.rels", rels([("rId1", REL + "/officeDocument", "xl/workbook.xml", False)] + list(root_extra)))
    p.add("xl/workbook.xml", workbook(book_extra))
    p.add("xl/_rels/workbook.xml.rels",
          rels([("rId1", REL + "/worksheet", "worksheets/sheet1.xml", False)] + list(book_rels)))
    p.add("xl/worksheets/sheet1.xml", sheet(sheet_inner, rows))
    if sheet_rels:
        p.add("xl/worksheets/_rels/sheet1.xml.rels", rels(sheet_rels))


def bmp_picture(path):
    width, height = 4000, 1500
    row = (width * 3 + 3) // 4 * 4
    pixels = row * height
    header = (b"BM" + (54 + pixels).to_bytes(4, "little") + b"\0\0\0\0" + (54).to_bytes(4, "little") +
              (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little") +
              (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + b"\0\0\0\0" +
              pixels.to_bytes(4, "little") + b"\0" * 16)
    p = package(path)
    base(p, ([("bmp", "image/bmp")], [("xl/drawings/drawing1.xml", CT + "drawing+xml")]),
         sheet_inner='<drawing r:id="rId1"/>',
         sheet_rels=[("rId1", REL + "/drawing", "../drawings/drawing1.xml", False)])
    p.add("xl/drawings/drawing1.xml", DECL +
          '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
          'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><xdr:oneCellAnchor>'
          '<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>'
          '</xdr:from><xdr:ext cx="38100000" cy="14287500"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Wide"/>'
          '<xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill><xdr:spPr/></xdr:pic>'
          '<xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>' % REL)
    p.add("xl/drawings/_rels/drawing1.xml.rels", rels([("rId1", REL + "/image", "../media/image1.bmp", False)]))
    band = bytearray(row)
    for x in range(0, width * 3, 3):
        band[x:x + 3] = bytes(((x // 3) % 256, 80, 200))

    def rows():
        for y in range(height):
            yield header if y == 0 else b""
            yield bytes(band) if y % 100 == 0 else b"\xff" * row
    p.stream("xl/media/image1.bmp", rows())
    p.close()


def png_chunk(kind, data):
    return (len(data).to_bytes(4, "big") + kind + data +
            (zlib.crc32(kind + data) & 0xFFFFFFFF).to_bytes(4, "big"))


def png_header(width, height):
    return (b"\x89PNG\r\n\x1a\n" +
            png_chunk(b"IHDR", width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes((8, 2, 0, 0, 0))))


def png_image(width, height, rows):
    """A PNG of RGB rows (each without its filter byte)."""
    raw = b"".join(b"\0" + row for row in rows)
    return png_header(width, height) + png_chunk(b"IDAT", zlib.compress(raw, 1)) + png_chunk(b"IEND", b"")


def picture_anchor(row, embed, name, cx=952500, cy=952500):
    return ('<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
            '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="%d" cy="%d"/><xdr:pic><xdr:nvPicPr>'
            '<xdr:cNvPr id="%d" name="%s"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="%s"/>'
            '</xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>' %
            (row, cx, cy, row + 2, name, embed))


def png_pictures(path, images, anchors):
    """A sheet whose drawing shows PNG images (name, chunks) by the anchors
    (row, index of the image)."""
    p = package(path)
    base(p, ([("png", "image/png")], [("xl/drawings/drawing1.xml", CT + "drawing+xml")]),
         sheet_inner='<drawing r:id="rId1"/>',
         sheet_rels=[("rId1", REL + "/drawing", "../drawings/drawing1.xml", False)])
    p.add("xl/drawings/drawing1.xml", DECL +
          '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
          'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s">%s</xdr:wsDr>' %
          (REL, "".join(picture_anchor(row, "rId%d" % (k + 1), "Picture %d" % row) for row, k in anchors)))
    p.add("xl/drawings/_rels/drawing1.xml.rels",
          rels([("rId%d" % (k + 1), REL + "/image", "../media/%s" % name, False)
                for k, (name, chunks) in enumerate(images)]))
    for name, chunks in images:
        p.stream("xl/media/" + name, chunks)
    p.close()


def png_zeros(path):
    png_pictures(path, [("image1.png", [png_header(1000, 1000)] + list(zeros(10 ** 9)))], [(1, 0)])


def png_40mb(path):
    side = 3650
    noise = random.Random(40).randbytes(side * 3 * side)
    image = png_image(side, side, (noise[y * side * 3:(y + 1) * side * 3] for y in range(side)))
    png_pictures(path, [("image1.png", [image])], [(1, 0)])


def png_few(path):
    images = []
    for k in range(3):
        rows = [bytes(v for x in range(64) for v in ((x + k * 40) % 256, (y * 3) % 256, 90)) for y in range(48)]
        images.append(("image%d.png" % (k + 1), [png_image(64, 48, rows)]))
    png_pictures(path, images, [(1, 0), (8, 1), (15, 2), (22, 0)])


def pivot_records(path):
    p = package(path)
    base(p, ([], [("xl/pivotCache/pivotCacheDefinition1.xml", CT + "spreadsheetml.pivotCacheDefinition+xml"),
                  ("xl/pivotCache/pivotCacheRecords1.xml", CT + "spreadsheetml.pivotCacheRecords+xml")]),
         book_rels=[("rId2", REL + "/pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml", False)],
         book_extra='<pivotCaches><pivotCache cacheId="1" r:id="rId2"/></pivotCaches>')
    count = 240000
    run_length = 60
    p.add("xl/pivotCache/pivotCacheDefinition1.xml", DECL +
          '<pivotCacheDefinition xmlns="%s" xmlns:r="%s" r:id="rId1" recordCount="%d"><cacheSource '
          'type="worksheet"><worksheetSource ref="A1:C2" sheet="Sheet1"/></cacheSource><cacheFields count="3">'
          '<cacheField name="a" numFmtId="0"><sharedItems containsNumber="1"/></cacheField><cacheField name="b" '
          'numFmtId="0"><sharedItems/></cacheField><cacheField name="c" numFmtId="0"><sharedItems '
          'containsNumber="1"/></cacheField></cacheFields></pivotCacheDefinition>' % (MAIN, REL, count))
    p.add("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
          rels([("rId1", REL + "/pivotCacheRecords", "pivotCacheRecords1.xml", False)]))

    def records():
        yield (DECL + '<pivotCacheRecords xmlns="%s" count="%d">' % (MAIN, count)).encode()
        for run in range(count // run_length):
            row = '<r><n v="%d"/><s v="region %d with a longer name"/><n v="%d.25"/></r>' % (
                run, run % 37, run * 3)
            yield (row * run_length).encode()
        yield b"</pivotCacheRecords>"
    p.stream("xl/pivotCache/pivotCacheRecords1.xml", records())
    p.close()


def custom_xml(path):
    p = package(path)
    base(p, ([], []), root_extra=[("rId2", REL + "/customXml", "customXml/item1.xml", False)])

    def item():
        yield (DECL + '<data xmlns="urn:example:data">').encode()
        for k in range(400000):
            yield b"<value>repeated text of a custom item</value>"
        yield b"</data>"
    p.stream("customXml/item1.xml", item())
    p.close()


def zeros(size):
    chunk = b"\0" * (1 << 20)
    left = size
    while left:
        n = min(left, len(chunk))
        yield chunk[:n]
        left -= n


def kept_blobs(path, count, size):
    p = package(path)
    base(p, ([("bin", "application/x-blob")], []),
         book_rels=[("rId%d" % (k + 2), BLOB_REL, "blobs/blob%d.bin" % k, False) for k in range(count)])
    for k in range(count):
        p.stream("xl/blobs/blob%d.bin" % k, zeros(size))
    p.close()


def external_links(path, cached):
    links = 10
    p = package(path)
    base(p, ([], [("xl/externalLinks/externalLink%d.xml" % k, CT + "spreadsheetml.externalLink+xml")
                  for k in range(1, links + 1)]),
         book_rels=[("rId%d" % (k + 1), REL + "/externalLink", "externalLinks/externalLink%d.xml" % k, False)
                    for k in range(1, links + 1)],
         book_extra="<externalReferences>%s</externalReferences>" % "".join(
             '<externalReference r:id="rId%d"/>' % (k + 1) for k in range(1, links + 1)),
         rows=3000)
    for k in range(1, links + 1):
        data = ""
        if cached:
            for r in range(1, 1301):
                data += '<row r="%d">' % r
                for c in "ABCDE":
                    data += '<cell r="%s%d"><v>%d.5</v></cell>' % (c, r, r * 7 + k)
                data += "</row>"
        p.add("xl/externalLinks/externalLink%d.xml" % k, DECL +
              '<externalLink xmlns="%s" xmlns:r="%s"><externalBook r:id="rId1"><sheetNames><sheetName val="Data"/>'
              '</sheetNames><sheetDataSet><sheetData sheetId="0">%s</sheetData></sheetDataSet></externalBook>'
              '</externalLink>' % (MAIN, REL, data))
        p.add("xl/externalLinks/_rels/externalLink%d.xml.rels" % k,
              rels([("rId1", REL + "/externalLinkPath", "other%d.xlsx" % k, True)]))
    p.close()


MAKERS = {
    "bmp_picture.xlsx": bmp_picture,
    "png_zeros.xlsx": png_zeros,
    "png_40mb.xlsx": png_40mb,
    "png_few.xlsx": png_few,
    "pivot_records.xlsx": pivot_records,
    "custom_xml.xlsx": custom_xml,
    "kept_150.xlsx": lambda path: kept_blobs(path, 150, 16 << 20),
    "kept_3g.xlsx": lambda path: kept_blobs(path, 3, 10 ** 9),
    "external_links.xlsx": lambda path: external_links(path, True),
    "external_empty.xlsx": lambda path: external_links(path, False),
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in sys.argv[2:] or MAKERS:
        path = os.path.join(folder, name)
        MAKERS[name](path)
        with zipfile.ZipFile(path) as z:
            inflated = sum(i.file_size for i in z.infolist())
        print("%s: %d bytes, %d inflated" % (name, os.path.getsize(path), inflated))


if __name__ == "__main__":
    main()
