#!/usr/bin/env python3
"""Writes packages of one sheet holding one long shared formula.

    python3 shared_formula_fixtures.py FOLDER [NAME ...]

Packages:
  shared_refs_1500.xlsx   B1 holds A1+C2+A3+C4+... over 2,667 relative
                          references (8,000 characters), shared by B1:B1500
  shared_refs_6000.xlsx   the same formula shared by B1:B6000
  shared_text_6000.xlsx   LEN("xxx...") of 40,000 characters shared by B1:B6000
  shared_text_refs_6000.xlsx
                          A1+LEN("xxx...") of 40,001 characters, whose
                          relative reference gives each follower a text of
                          its own, shared by B1:B6000
Without NAMEs every package is written. Each follower is an f element of the
group's si alone, with a cached value, as spreadsheet programs save them.
"""
import os
import sys
import zipfile

DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml."


def references_text(count):
    """A1+C2+A3+C4+...: `count` relative references down two columns."""
    return "+".join(("A" if k % 2 == 0 else "C") + str(k + 1) for k in range(count))


def sheet(text, cells):
    rows = ['<row r="1"><c r="B1"><f t="shared" ref="B1:B%d" si="0">%s</f><v>0</v></c></row>' % (cells, text)]
    for r in range(2, cells + 1):
        rows.append('<row r="%d"><c r="B%d"><f t="shared" si="0"/><v>0</v></c></row>' % (r, r))
    return DECL + '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, "".join(rows))


def write(path, sheet_xml):
    ct = (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
          '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/></Types>' % (CT, CT))
    rels = (DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
    workbook = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>'
                '</sheets></workbook>' % (MAIN, REL))
    workbook_rels = (DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
                     'Target="worksheets/sheet1.xml"/></Relationships>' % (PKG, REL))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", ct)
        z.writestr("_rels/.rels", rels)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", workbook_rels)
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)


PACKAGES = {
    "shared_refs_1500.xlsx": lambda: sheet(references_text(2667), 1500),
    "shared_refs_6000.xlsx": lambda: sheet(references_text(2667), 6000),
    "shared_text_6000.xlsx": lambda: sheet('LEN("' + "x" * 39990 + '")', 6000),
    "shared_text_refs_6000.xlsx": lambda: sheet('A1+LEN("' + "x" * 39991 + '")', 6000),
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in sys.argv[2:] or PACKAGES:
        write(os.path.join(folder, name), PACKAGES[name]())


if __name__ == "__main__":
    main()
