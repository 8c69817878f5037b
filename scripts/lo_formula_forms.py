#!/usr/bin/python3
"""Unusual formula forms against LibreOffice (outside CI).

Sets every form of the list below through libkiv.so's ws_set_formula (each
must be accepted), saves the workbook and has LibreOffice open it: every
cell's formula as LibreOffice reads it and the error it shows, if any, are
printed, as opened and recalculated. A form LibreOffice cannot read shows a
syntax error (Err:501, Err:507 to Err:513); a function or name it lacks shows
#NAME?, which is no fault of the text.

Usage: scripts/lo_formula_forms.py [build-dir]   (default: build)
Exit status 0 when every form is accepted and no cell shows a syntax error.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_office import Office  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")

# Sheet1 holds the formulas from E21 down (no form reads another's cell); Sheet2, Sheet3, "S 2" and "S 3"
# hold numbers in A1:B5; Sheet1 has the table Sales over A10:B12 and the
# names Rate (Sheet1!$B$1) and Rg (Sheet1!$A$1:$A$5).
FORMS = [
    "FOOBAR(A1,2)",
    "_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)(A1)",
    "_xlfn.LET(_xlpm.x,A2,_xlpm.x*Rate)",
    "[1]Sheet1!A1+1",
    "SUM(Sheet2:Sheet3!A1:B2)",
    "SUM('S 2:S 3'!B1)",
    "SUM(Sheet3:Sheet2!$A:$A)",
    "SUM(A:B)+SUM(2:3)+SUM($B:$B)",
    "{1,2;3,4}",
    "{-1,\"a\";TRUE,#N/A}",
    "SUM(A1:B2 B1:B3)",
    "SUM(A1:B2\nB1:B3)",
    "SUM(Sales)+ROWS(Sales)",
    "Sales[[#This Row],[Qty]]",
    "IF(A1,,)+SUM()",
    "-+-A1%%",
    "\"a\"\"b\"&\"\"",
    "#REF!+Sheet2!#REF!",
    "A1\t+\r\nB1",
    "@A1:A3",
    "A1#",
    "Rg",
    "Sheet1!$A$1:$A$5*2",
]
SYNTAX = {501, 507, 508, 509, 510, 511, 512, 513}
FIRST = 21


def main():
    lib = kiv_c.load(BUILD)

    work = tempfile.mkdtemp(prefix="kiv_lo_forms_")
    failures = 0
    try:
        doc = lib.create_document()
        wb = lib.doc_get_workbook(doc)
        sheet1 = lib.wb_add_worksheet(wb, b"Sheet1")
        for name in (b"Sheet2", b"Sheet3", b"S 2", b"S 3"):
            ws = lib.wb_add_worksheet(wb, name)
            for row in range(1, 6):
                lib.ws_set_num(ws, row, 1, row)
                lib.ws_set_num(ws, row, 2, 10 * row)
        for row in range(1, 6):
            lib.ws_set_num(sheet1, row, 1, row)
            lib.ws_set_num(sheet1, row, 2, row * 2)
        lib.ws_set_text(sheet1, 10, 1, b"Qty")
        lib.ws_set_text(sheet1, 10, 2, b"Amt")
        for row in (11, 12):
            lib.ws_set_num(sheet1, row, 1, row)
            lib.ws_set_num(sheet1, row, 2, row * 3)
        if not lib.ws_add_tabledef(sheet1, b"Sales", 10, 1, 12, 2):
            raise RuntimeError(lib.run_msg().decode())
        lib.wb_set_defined_name(wb, b"Rate", b"Sheet1!$B$1", None)
        lib.wb_set_defined_name(wb, b"Rg", b"Sheet1!$A$1:$A$5", None)
        for i, form in enumerate(FORMS):
            if not lib.ws_set_formula(sheet1, FIRST + i, 5, form.encode()):
                print("REFUSED %r: %s" % (form, lib.run_msg().decode()))
                failures += 1
        path = os.path.join(work, "forms.xlsx")
        if not lib.doc_save(doc, path.encode()):
            raise RuntimeError(lib.run_msg().decode())
        stored = [lib.ws_get_formula_expr(sheet1, FIRST + i, 5).decode() for i in range(len(FORMS))]
        lib.doc_release(doc)

        office = Office(work)
        try:
            book = office.open(path)
            sheet = book.Sheets.getByName("Sheet1")
            cells = [sheet.getCellByPosition(4, FIRST - 1 + i) for i in range(len(FORMS))]
            opened = [(cell.Formula, cell.getError()) for cell in cells]
            book.calculateAll()
            recalculated = [cell.getError() for cell in cells]
            book.close(True)
        finally:
            office.close()
        for i, form in enumerate(FORMS):
            formula, error = opened[i]
            again = recalculated[i]
            bad = error in SYNTAX or again in SYNTAX
            failures += bad
            print("%s %r stored %r; LibreOffice reads %r, error %s, recalculated %s" %
                  ("SYNTAX" if bad else "ok", form, stored[i], formula, error or "none", again or "none"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
