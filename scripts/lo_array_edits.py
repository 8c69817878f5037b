#!/usr/bin/python3
"""Array formulas cut or widened by row and column edits, against LibreOffice
(outside CI).

Writes a workbook whose array formulas cover several cells, as the reference
application writes them ({=B1+C1} over K1:K3 with 99 in K4, {=TRANSPOSE(B1:B3)}
over E1:G1 with 7 in H1, {=B1:B3*C1:C3} over M1:M3, and a random array on a
fixed seed), then makes each edit twice: once through libkiv.so's C functions
(load, ws_delete_row / ws_insert_row / ws_delete_col / ws_insert_col, save)
and once in LibreOffice itself (saved as xlsx). Both saved files are read with
python3-openpyxl: each array's first cell, range and text, and where the
plain values stand, are compared. LibreOffice refuses every edit that would
change part of an array (as the reference application does), where this
library grows or shrinks the array: such an edit is reported with what this
library made of it, not compared.

Usage: scripts/lo_array_edits.py [build-dir]   (default: build)
Exit status 0 when every edit LibreOffice makes gives the same arrays.
"""
import os
import random
import sys
import tempfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_office import Office, one_sheet_xlsx, save_xlsx  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")



def col_name(col):
    name = ""
    while col:
        col, rest = divmod(col - 1, 26)
        name = chr(65 + rest) + name
    return name


def a1(row, col):
    return "%s%d" % (col_name(col), row)


def make_base(path, rng):
    cells = {}  # (row, col) -> xml of the cell
    for row in range(1, 4):
        cells[(row, 2)] = "<v>%d</v>" % row
        cells[(row, 3)] = "<v>%d</v>" % (10 * row)
    cells[(1, 5)] = '<f t="array" ref="E1:G1">TRANSPOSE(B1:B3)</f><v>1</v>'
    cells[(1, 6)] = "<v>2</v>"
    cells[(1, 7)] = "<v>3</v>"
    cells[(1, 8)] = "<v>7</v>"
    cells[(1, 11)] = '<f t="array" ref="K1:K3">B1+C1</f><v>11</v>'
    cells[(2, 11)] = "<v>11</v>"
    cells[(3, 11)] = "<v>11</v>"
    cells[(4, 11)] = "<v>99</v>"
    cells[(1, 13)] = '<f t="array" ref="M1:M3">B1:B3*C1:C3</f><v>10</v>'
    cells[(2, 13)] = "<v>40</v>"
    cells[(3, 13)] = "<v>90</v>"
    # A random array of constants below, two to four lines each way.
    r1, c1 = rng.randint(6, 9), rng.randint(2, 6)
    r2, c2 = r1 + rng.randint(1, 3), c1 + rng.randint(1, 3)
    for row in range(r1, r2 + 1):
        for col in range(c1, c2 + 1):
            cells[(row, col)] = "<v>3</v>"
    cells[(r1, c1)] = '<f t="array" ref="%s:%s">$B$1+2</f><v>3</v>' % (a1(r1, c1), a1(r2, c2))
    cells[(r2 + 1, c1)] = "<v>99</v>"
    cells[(r1, c2 + 1)] = "<v>7</v>"
    rows = {}
    for (row, col), inner in sorted(cells.items()):
        rows.setdefault(row, []).append('<c r="%s">%s</c>' % (a1(row, col), inner))
    data = "".join('<row r="%d">%s</row>' % (row, "".join(items)) for row, items in sorted(rows.items()))
    one_sheet_xlsx(path, data)
    return (r1, c1, r2, c2)


def arrays(path):
    """Each array's first cell, range and text, and where 7 and 99 stand."""
    ws = openpyxl.load_workbook(path).worksheets[0]
    found = {k: v for k, v in ws.formula_attributes.items() if v.get("t") == "array"}
    out = []
    for row in ws.iter_rows():
        for c in row:
            if c.coordinate in found:
                ref = found[c.coordinate].get("ref", c.coordinate)
                if ":" not in ref:
                    ref = ref + ":" + ref
                out.append("%s %s %s" % (c.coordinate, ref, str(c.value).replace(" ", "")))
            elif c.value in (7, 99):
                out.append("%s=%s" % (c.coordinate, c.value))
    return out


def edits_for(random_array, rng):
    """(label, kind, first line, count): the edits of the issue, then edits
    among the random array's lines."""
    out = [("delete row 3 (the last row of K1:K3, M1:M3)", "delete_rows", 3, 1),
           ("delete column G (the last column of E1:G1)", "delete_cols", 7, 1),
           ("insert a row at 2, inside K1:K3", "insert_rows", 2, 1),
           ("insert two columns at F, inside E1:G1", "insert_cols", 6, 2),
           ("insert a row at 1, above every array", "insert_rows", 1, 1),
           ("delete row 5, between the arrays", "delete_rows", 5, 1),
           ("delete column A, left of every array", "delete_cols", 1, 1),
           ("insert a column at D, between B1:C3 and E1:G1", "insert_cols", 4, 1)]
    r1, c1, r2, c2 = random_array
    for _ in range(6):
        kind = rng.choice(["delete_rows", "insert_rows", "delete_cols", "insert_cols"])
        first, last = (r1, r2) if kind.endswith("rows") else (c1, c2)
        at = rng.randint(first + 1, last + (1 if kind.startswith("insert") else 0))
        count = rng.randint(1, max(1, last - at + 1)) if kind.startswith("delete") else rng.randint(1, 2)
        out.append(("%s %d+%d (random array %s:%s)" % (kind, at, count, a1(r1, c1), a1(r2, c2)), kind, at, count))
    return out


def main():
    lib = kiv_c.load(BUILD)

    rng = random.Random(20261216)
    work = tempfile.mkdtemp(prefix="kiv_lo_arrays_")
    office = Office(work)
    failures = 0
    try:
        base = os.path.join(work, "base.xlsx")
        random_array = make_base(base, rng)
        print("before: " + " | ".join(arrays(base)))
        for n, (label, kind, at, count) in enumerate(edits_for(random_array, rng)):
            ours = os.path.join(work, "ours%d.xlsx" % n)
            doc = lib.load_document(base.encode())
            ws = lib.wb_get_sheet(lib.doc_get_workbook(doc), 0)
            if kind == "delete_rows":
                done = lib.ws_delete_row(ws, at, at + count - 1)
            elif kind == "insert_rows":
                done = lib.ws_insert_row(ws, at, count)
            elif kind == "delete_cols":
                done = lib.ws_delete_col(ws, at, at + count - 1)
            else:
                done = lib.ws_insert_col(ws, at, count)
            if not done:
                print("%s: refused here: %s" % (label, lib.run_msg().decode()))
            lib.doc_save(doc, ours.encode())
            lib.doc_release(doc)

            theirs = os.path.join(work, "lo%d.xlsx" % n)
            lo = office.open(base)
            sheet = lo.Sheets.getByIndex(0)
            try:
                lines = sheet.Rows if kind.endswith("rows") else sheet.Columns
                if kind.startswith("delete"):
                    lines.removeByIndex(at - 1, count)
                else:
                    lines.insertByIndex(at - 1, count)
            except Exception as error:
                print("%s: LibreOffice refuses (%s)\n  ours: %s" % (label, type(error).__name__, " | ".join(arrays(ours))))
                lo.close(True)
                continue
            save_xlsx(lo, theirs)
            lo.close(True)
            a, b = arrays(ours), arrays(theirs)
            same = a == b
            failures += 0 if same else 1
            print("%s: %s\n  ours: %s" % (label, "same" if same else "DIFFERENT", " | ".join(a)))
            if not same:
                print("  LibreOffice: " + " | ".join(b))
    finally:
        office.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
