#!/usr/bin/python3
"""Stored forms of formulas against LibreOffice (outside CI).

Sets each form below through libkiv.so's ws_set_formula, prints the text the
library stores (ws_get_formula_expr), saves the workbook and has LibreOffice
open it and recalculate: prints what it reads and computes for each cell.
With --typed, the same file is also written with each formula as typed (the
stored text replaced in the sheet XML), to show what other programs made of
the text before it was stored in the file's form.

Sheet1 holds the numbers 1 to 10 in A1:A10 (A2 is 2) and the table T over
G1:I5 (Qty 1..4, Amt 10..40, Total); the forms stand in column E, or in the
table's Total column for the this-row forms.

Usage: scripts/lo_stored_forms.py [build-dir] [--typed]   (default: build)
"""
import html
import os
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_office import Office  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
BUILD = ARGS[0] if ARGS else os.path.join(ROOT, "build")
TYPED = "--typed" in sys.argv

# (row, column, form as typed)
FORMS = [
    (2, 5, 'CONCAT("a",A2)'),
    (3, 5, 'IFS(A3>2,"big",TRUE,"small")'),
    (4, 5, 'textjoin("-",TRUE,A1:A3)'),
    (5, 5, "XLOOKUP(3,A1:A9,A1:A9)"),
    (6, 5, "SUM(FILTER(A1:A9,A1:A9>5))"),
    (7, 5, "LET(x,A7,x*2)"),
    (8, 5, "LAMBDA(v,v+1)(A8)"),
    (3, 6, "SUM(@A2:A4)"),
    (7, 6, "SUM(@A2:A4)"),
    (9, 6, "@A9*2"),
    (2, 9, "[@Qty]*[@Amt]"),
    (3, 9, "T[@Amt]+T[@[Qty]]"),
    (4, 9, "SUM(T[@[Qty]:[Amt]])"),
    (5, 9, "COUNTA(T[@])"),
]


def column_name(col):
    return chr(ord("A") + col - 1)


def with_typed_texts(path, out, typed_by_stored):
    """Copies the package, each stored formula text replaced by the typed one."""
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename.startswith("xl/worksheets/sheet"):
                text = data.decode()
                for stored, typed in typed_by_stored.items():
                    text = text.replace(">" + html.escape(stored).replace("&#x27;", "'") + "</f>",
                                        ">" + html.escape(typed).replace("&#x27;", "'") + "</f>")
                data = text.encode()
            dst.writestr(item, data)


def lo_results(office, path):
    book = office.open(path)
    sheet = book.Sheets.getByName("Sheet1")
    book.calculateAll()
    out = []
    for row, col, _ in FORMS:
        cell = sheet.getCellByPosition(col - 1, row - 1)
        error = cell.getError()
        out.append((cell.Formula, ("Err:%d" % error) if error and not cell.String.startswith("#") else cell.String))
    book.close(True)
    return out


def main():
    lib = kiv_c.load(BUILD)

    work = tempfile.mkdtemp(prefix="kiv_lo_stored_")
    try:
        doc = lib.create_document()
        wb = lib.doc_get_workbook(doc)
        sheet1 = lib.wb_add_worksheet(wb, b"Sheet1")
        for row in range(1, 11):
            lib.ws_set_num(sheet1, row, 1, row)
        td = lib.ws_add_tabledef(sheet1, b"T", 1, 7, 5, 9)
        if not td:
            raise RuntimeError(lib.run_msg().decode())
        for i, name in enumerate((b"Qty", b"Amt", b"Total")):
            lib.td_set_col_name(td, i, name)
        for row in range(2, 6):
            lib.ws_set_num(sheet1, row, 7, row - 1)
            lib.ws_set_num(sheet1, row, 8, 10 * (row - 1))
        stored = []
        for row, col, form in FORMS:
            if not lib.ws_set_formula(sheet1, row, col, form.encode()):
                raise RuntimeError("%r refused: %s" % (form, lib.run_msg().decode()))
            stored.append(lib.ws_get_formula_expr(sheet1, row, col).decode())
        path = os.path.join(work, "stored.xlsx")
        if not lib.doc_save(doc, path.encode()):
            raise RuntimeError(lib.run_msg().decode())
        lib.doc_release(doc)
        typed_path = os.path.join(work, "typed.xlsx")
        if TYPED:
            with_typed_texts(path, typed_path, {s: f for s, (_, _, f) in zip(stored, FORMS)})

        office = Office(work)
        try:
            now = lo_results(office, path)
            before = lo_results(office, typed_path) if TYPED else None
        finally:
            office.close()
        for i, (row, col, form) in enumerate(FORMS):
            cell = "%s%d" % (column_name(col), row)
            line = "%-4s typed %-32r stored %-48r LibreOffice: %s" % (cell, form, stored[i], now[i][1])
            if before:
                line += "   (as typed: %s)" % before[i][1]
            print(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
