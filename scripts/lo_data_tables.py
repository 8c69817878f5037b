#!/usr/bin/python3
"""Data tables and array formulas under row and column edits, against
LibreOffice (outside CI).

Writes a workbook with a data table as the reference application writes it
(=A1*10 in C3, the inputs 1..5 in B4:B8 put into A1, the results in C4:C8,
whose first cell holds <f t="dataTable" ref="C4:C8" r1="A1"/>) and an array
formula {=B4:B8*2} over E4:E8, then makes each edit through libkiv.so's C
functions and saves. LibreOffice opens our saved file and calculates it
anew: the data table's first cell must read as a multiple operation over
the moved cells, with the results LibreOffice computes from the original
file after making the same edit itself. Edits that cut either block are
refused here (the message is printed), as LibreOffice refuses them.

Deleting the input cell's column is reported DIFFERENT: our file marks the
deleted input (del1="1"), as the reference application's files do, and
LibreOffice 7.4 reading such a table leaves its first cell empty, where its
own edit keeps TABLE() over #REF! (results 0).

Usage: scripts/lo_data_tables.py [build-dir]   (default: build)
Exit status 0 when every edit made here gives LibreOffice's cells.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_office import Office, one_sheet_xlsx  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")



def make_base(path):
    rows = '<row r="1"><c r="A1"><v>2</v></c></row><row r="3"><c r="C3"><f>A1*10</f><v>20</v></c></row>'
    for row in range(4, 9):
        x = row - 3
        table = '<f t="dataTable" ref="C4:C8" dt2D="0" dtr="0" r1="A1"/>' if row == 4 else ""
        array = '<f t="array" ref="E4:E8">B4:B8*2</f>' if row == 4 else ""
        rows += ('<row r="%d"><c r="B%d"><v>%d</v></c><c r="C%d">%s<v>%d</v></c><c r="E%d">%s<v>%d</v></c></row>'
                 % (row, row, x, row, table, 10 * x, row, array, 2 * x))
    one_sheet_xlsx(path, rows)


def cells(doc):
    """Every non-empty cell of A1:H12 as LibreOffice reads and calculates it:
    "A1 formula=value"."""
    doc.calculateAll()
    sheet = doc.Sheets.getByIndex(0)
    out = []
    for row in range(12):
        for col in range(8):
            cell = sheet.getCellByPosition(col, row)
            formula = cell.getFormula()
            if formula == "":
                continue
            name = "%s%d" % (chr(65 + col), row + 1)
            value = cell.getValue() if cell.getType().value == "FORMULA" else None
            out.append("%s %s%s" % (name, formula, "" if value is None else " = %g" % value))
    return out


EDITS = [
    # label, kiv call, arguments, LibreOffice's own edit (rows?, insert?, at, count) or None
    ("a column inserted before the table", "ws_insert_col", (1, 1), (False, True, 1, 1)),
    ("two rows inserted above the table", "ws_insert_row", (2, 2), (True, True, 2, 2)),
    ("the input cell's column deleted", "ws_delete_col", (1, 1), (False, False, 1, 1)),
    ("a row inserted inside the table", "ws_insert_row", (6, 1), None),
    ("a row deleted inside the table", "ws_delete_row", (8, 8), None),
    ("cells of column C shifted down inside it", "ws_shift_range_down", (3, 3, 6, 1), None),
    ("cells of rows 6..9 shifted right across the array", "ws_shift_range_right", (6, 9, 5, 1), None),
    ("a row inserted above the formula row", "ws_insert_row", (3, 1), (True, True, 3, 1)),
    ("a row inserted between the formula row and the results", "ws_insert_row", (4, 1), None),
    ("the formula row deleted", "ws_delete_row", (3, 3), None),
    ("the inputs' column deleted", "ws_delete_col", (2, 2), None),
    ("a column inserted between the inputs and the results", "ws_insert_col", (3, 1), None),
]


def main():
    lib = kiv_c.load(BUILD)
    work = tempfile.mkdtemp(prefix="kiv_lo_data_tables_")
    base = os.path.join(work, "base.xlsx")
    make_base(base)
    office = Office(work)
    failures = 0
    try:
        lo = office.open(base)
        print("before: " + " | ".join(cells(lo)))
        lo.close(True)
        for n, (label, call, args, theirs) in enumerate(EDITS):
            ours = os.path.join(work, "ours%d.xlsx" % n)
            doc = lib.load_document(base.encode())
            ws = lib.wb_get_sheet(lib.doc_get_workbook(doc), 0)
            getattr(lib, call)(ws, *args)
            message = lib.run_msg().decode()
            lib.doc_save(doc, ours.encode())
            lib.doc_release(doc)
            if theirs is None:
                print("%s: refused here: %s" % (label, message))
                continue
            lo = office.open(ours)
            a = cells(lo)
            lo.close(True)
            rows, insert, at, count = theirs
            lo = office.open(base)
            sheet = lo.Sheets.getByIndex(0)
            lines = sheet.Rows if rows else sheet.Columns
            (lines.insertByIndex if insert else lines.removeByIndex)(at - 1, count)
            b = cells(lo)
            lo.close(True)
            same = a == b
            failures += 0 if same else 1
            print("%s: %s\n  ours, read by LibreOffice: %s" % (label, "same" if same else "DIFFERENT", " | ".join(a)))
            if not same:
                print("  LibreOffice's own edit:    " + " | ".join(b))
    finally:
        office.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
