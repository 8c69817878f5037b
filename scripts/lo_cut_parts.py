#!/usr/bin/python3
"""Cut relationship files and unreadable relationship types, against
LibreOffice (outside CI).

A package of three sheets (S1 with a hyperlink and a picture, A1 = 11, 22,
33) has one of its relationship files or [Content_Types].xml cut at every
STEP bytes, or the Type of a sheet's relationship replaced by a bad value.
Each copy is opened in LibreOffice and loaded through libkiv.so; the script
prints, for each run of cut points that give the same result, which sheets
each reads with their cells ("S2:-" for a sheet listed without its cells),
and whether the copy the library saves loads again.

What LibreOffice does (the links and pictures checked by hand): a cut _rels/.rels is refused, and so is a cut
[Content_Types].xml that lost the workbook's Override; a cut workbook
relationship file keeps the sheets whose relationships precede the cut, the
others listed without their cells (by neither the content types nor the
usual part names); a cut sheet relationship file loses the links and
drawings past the cut; a sheet relationship whose Type is no sheet type
(empty, no URI, a misspelt or unknown one) gives the sheet without cells.

Usage: scripts/lo_cut_parts.py [build-dir] [step]   (default: build, 9)
Exit status 0 when every sheet LibreOffice reads with its cells the library
reads with the same cells, and every copy the library saves loads again.
"""
import ctypes
import os
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_office import MAIN, PKG, RELS, Office  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
STEP = int(sys.argv[2]) if len(sys.argv) > 2 else 9
CT = "application/vnd.openxmlformats-officedocument."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def rel(rid, kind, target, external=False):
    return '<Relationship Id="%s" Type="%s" Target="%s"%s/>' % (
        rid, kind, target, ' TargetMode="External"' if external else "")


def rels(items):
    return DECL + '<Relationships xmlns="%s">%s</Relationships>' % (PKG, "".join(items))


def package(sheets=3):
    with open(os.path.join(ROOT, "tests", "data", "images", "real.png"), "rb") as f:
        png = f.read()
    overrides = [("/xl/workbook.xml", CT + "spreadsheetml.sheet.main+xml"),
                 ("/xl/styles.xml", CT + "spreadsheetml.styles+xml"),
                 ("/xl/drawings/drawing1.xml", CT + "drawing+xml")]
    overrides += [("/xl/worksheets/sheet%d.xml" % n, CT + "spreadsheetml.worksheet+xml") for n in range(1, sheets + 1)]
    e = {"[Content_Types].xml": DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>' +
         "".join('<Override PartName="%s" ContentType="%s"/>' % o for o in overrides) + "</Types>",
         "_rels/.rels": rels([rel("rId1", RELS + "/officeDocument", "xl/workbook.xml")]),
         "xl/workbook.xml": DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>' % (
             MAIN, RELS, "".join('<sheet name="S%d" sheetId="%d" r:id="rId%d"/>' % (n, n, n)
                                 for n in range(1, sheets + 1))),
         "xl/_rels/workbook.xml.rels": rels([rel("rId%d" % n, RELS + "/worksheet", "worksheets/sheet%d.xml" % n)
                                             for n in range(1, sheets + 1)] +
                                            [rel("rId9", RELS + "/styles", "styles.xml")]),
         "xl/styles.xml": '<styleSheet xmlns="%s"><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="1">'
                          '<xf xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" '
                          'builtinId="0"/></cellStyles></styleSheet>' % MAIN,
         "xl/worksheets/_rels/sheet1.xml.rels": rels([rel("rId1", RELS + "/drawing", "../drawings/drawing1.xml"),
                                                      rel("rId2", RELS + "/hyperlink", "https://example.com/", True)]),
         "xl/drawings/drawing1.xml":
             '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
             'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><xdr:oneCellAnchor>'
             '<xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>'
             '</xdr:from><xdr:ext cx="95250" cy="95250"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/>'
             '<xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill><xdr:spPr>'
             '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>'
             '</xdr:oneCellAnchor></xdr:wsDr>' % RELS,
         "xl/drawings/_rels/drawing1.xml.rels": rels([rel("rId1", RELS + "/image", "../media/image1.png")]),
         "xl/media/image1.png": png}
    for n in range(1, sheets + 1):
        more = '<hyperlinks><hyperlink ref="B1" r:id="rId2"/></hyperlinks><drawing r:id="rId1"/>' if n == 1 else ""
        e["xl/worksheets/sheet%d.xml" % n] = (
            '<worksheet xmlns="%s" xmlns:r="%s"><sheetData><row r="1"><c r="A1"><v>%d</v></c><c r="B1" '
            't="inlineStr"><is><t>link</t></is></c></row></sheetData>%s</worksheet>' % (MAIN, RELS, 11 * n, more))
    return e


def cases():
    sound = package()
    for name in ["_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/worksheets/_rels/sheet1.xml.rels",
                 "xl/drawings/_rels/drawing1.xml.rels", "[Content_Types].xml"]:
        text = sound[name]
        for at in list(range(0, len(text), STEP)) + [len(text) - 1]:
            yield name, "cut at %d" % at, dict(sound, **{name: text[:at]})
    one = package(1)
    worksheet = 'Type="%s/worksheet"' % RELS
    for value in ["", "abc", "-1", "0.5", RELS + "/worksheeet", "http://example.com/relationships/sheet",
                  RELS + "/chartsheet"]:
        name = "xl/_rels/workbook.xml.rels"
        yield name, "Type=%r" % value, dict(one, **{name: one[name].replace(worksheet, 'Type="%s"' % value)})


def lo_view(office, path):
    doc = office.open(path)
    if doc is None:
        return "refused"
    try:
        out = []
        for i in range(doc.Sheets.Count):
            sheet = doc.Sheets.getByIndex(i)
            value = sheet.getCellByPosition(0, 0).getString()
            out.append("%s:%s" % (sheet.Name, value or "-"))
        return " ".join(out)
    finally:
        doc.close(True)


def kiv_view(lib, path, saved):
    doc = lib.load_document(path.encode())
    if not doc:
        return "refused", ""
    try:
        book = lib.doc_get_workbook(doc)
        out = []
        for i in range(lib.wb_sheet_count(book)):
            sheet = lib.wb_get_sheet(book, i)
            value = lib.ws_get_num(sheet, 1, 1) if lib.ws_cell_type(sheet, 1, 1) else None
            out.append("%s:%s" % (lib.ws_name(sheet).decode(), "%g" % value if value is not None else "-"))
        if not lib.doc_save(doc, saved.encode()):
            return " ".join(out), "save failed: " + (lib.run_msg() or b"").decode()
    finally:
        lib.doc_release(doc)
    again = lib.load_document(saved.encode())
    if not again:
        return " ".join(out), "saved copy refused: " + (lib.run_msg() or b"").decode()
    lib.doc_release(again)
    return " ".join(out), ""


def main():
    lib = kiv_c.load(BUILD)
    lib.wb_sheet_count.argtypes = [ctypes.c_void_p]
    lib.ws_cell_type.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    lib.ws_get_num.restype = ctypes.c_double
    lib.ws_get_num.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        office = Office(work)
        try:
            last = None
            for name, what, entries in cases():
                path = os.path.join(work, "case.xlsx")
                with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                    for entry, data in entries.items():
                        z.writestr(entry, data)
                lo = lo_view(office, path)
                kiv, fault = kiv_view(lib, path, os.path.join(work, "saved.xlsx"))
                ours = dict(s.split(":") for s in kiv.split()) if kiv != "refused" else {}
                lost = [s for s in lo.split() if lo != "refused" and not s.endswith(":-")
                        and ours.get(s.split(":")[0]) != s.split(":")[1]]
                bad = bool(lost or fault)
                failures += bad
                if (name, lo, kiv) != last or bad or what.startswith("Type"):
                    print("%-38s %-14s LibreOffice: %-22s library: %-20s%s" % (
                        name, what, lo, kiv, ("  NOT READ: " + " ".join(lost) if lost else "") +
                        ("  " + fault if fault else "")))
                last = (name, lo, kiv)
        finally:
            office.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
