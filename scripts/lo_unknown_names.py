#!/usr/bin/python3
"""Formulas naming what the workbook lacks, through edits, against
LibreOffice (outside CI).

Each form below is set through libkiv.so's ws_set_formula on the sheet Calc
(Data holds A1 = 5 and B2 = 7; the name Data!$A$1+Foo is defined as Plus_Foo).
The library then inserts two rows at the top of Data and renames Data to
Info, and saves. For every form the script prints the text as stored, after
the insert and after the rename, and the value LibreOffice computes from the
saved file; then the value and text LibreOffice's own edits (the same insert
and rename, made by LibreOffice on the file saved before the edits) give.
The forms the library refuses are printed with their messages.

Usage: scripts/lo_unknown_names.py [build-dir]   (default: build)
Exit status 0 when every form is accepted (or refused, for the refused list)
and LibreOffice computes the same value from our edited file as from its own
edit.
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

FORMS = [
    "Foo+Data!B2",
    "IFERROR(Foo,0)+Data!A1",
    "Gr\u00f6\u00dfe",
    "IFERROR(Tax.Rate,0)+Data!B2",
    "Data!A1+Sheet9!A1",
    "IFERROR(Sheet9!A1,0)+Data!A1",
    "SUM(Sheet9!A1:B2)+Data!A1",
    "IFERROR(Book1.xlsx!Nm,0)+Data!A1",
    "IFERROR([0]!Nm,0)+Data!B2",
    "IFERROR(Plus_Foo,0)+Data!A1",
]
REFUSED = ["R", "C", "RC", "R1C", "R1C1", "r2c3", "LET(r,1,r)", "LET(c,1,c)", "LET(A1,1,A1)",
           "LAMBDA(x1,x1+1)(2)"]
ERRORS = {502: "Err:502", 503: "#NUM!", 504: "Err:504", 507: "Err:507", 511: "Err:511", 522: "Err:522",
          523: "Err:523", 524: "#REF!", 525: "#NAME?", 532: "#DIV/0!"}


def shown(cell):
    error = cell.getError()
    if error:
        return ERRORS.get(error, "Err:%d" % error)
    return cell.getString() or repr(cell.getValue())


def main():
    lib = kiv_c.load(BUILD)
    work = tempfile.mkdtemp(prefix="kiv_lo_unknown_")
    failures = 0
    try:
        doc = lib.create_document()
        wb = lib.doc_get_workbook(doc)
        data = lib.wb_add_worksheet(wb, b"Data")
        calc = lib.wb_add_worksheet(wb, b"Calc")
        lib.ws_set_num(data, 1, 1, 5.0)
        lib.ws_set_num(data, 2, 2, 7.0)
        if not lib.wb_set_defined_name(wb, b"Plus_Foo", b"Data!$A$1+Foo", None):
            raise RuntimeError(lib.run_msg().decode())
        texts = []
        for i, form in enumerate(FORMS):
            if not lib.ws_set_formula(calc, i + 1, 1, form.encode()):
                print("REFUSED %r: %s" % (form, lib.run_msg().decode()))
                failures += 1
            got = lib.ws_get_formula_expr(calc, i + 1, 1)
            texts.append([got.decode() if got else ""])
        for form in REFUSED:
            if lib.ws_set_formula(calc, 40, 1, form.encode()):
                print("ACCEPTED %r" % form)
                failures += 1
            else:
                print("refused %r: %s" % (form, lib.run_msg().decode()))
        before = os.path.join(work, "before.xlsx")
        lib.doc_save(doc, before.encode())
        lib.ws_insert_row(data, 1, 2)
        for i in range(len(FORMS)):
            texts[i].append(lib.ws_get_formula_expr(calc, i + 1, 1).decode())
        lib.wb_rename_sheet(wb, 0, b"Info")
        for i in range(len(FORMS)):
            texts[i].append(lib.ws_get_formula_expr(calc, i + 1, 1).decode())
        names = {lib.wb_get_defined_name(wb, i, None).decode(): lib.wb_get_defined_name_expr(wb, i).decode()
                 for i in range(lib.wb_defined_name_num(wb))}
        after = os.path.join(work, "after.xlsx")
        lib.doc_save(doc, after.encode())
        lib.doc_release(doc)
        print("name Plus_Foo after the insert and rename: %s" % names.get("Plus_Foo"))

        office = Office(work)
        try:
            ours = office.open(after)
            ours.calculateAll()
            sheet = ours.Sheets.getByName("Calc")
            our_values = [shown(sheet.getCellByPosition(0, i)) for i in range(len(FORMS))]
            ours.close(True)
            theirs = office.open(before)
            theirs.Sheets.getByName("Data").getRows().insertByIndex(0, 2)
            theirs.Sheets.getByName("Data").setName("Info")
            theirs.calculateAll()
            sheet = theirs.Sheets.getByName("Calc")
            their = [(sheet.getCellByPosition(0, i).Formula, shown(sheet.getCellByPosition(0, i)))
                     for i in range(len(FORMS))]
            # A sheet of the missing name added afterwards, A1 = 3.
            theirs.Sheets.insertNewByName("Sheet9", 2)
            theirs.Sheets.getByName("Sheet9").getCellByPosition(0, 0).setValue(3)
            theirs.calculateAll()
            added = [(sheet.getCellByPosition(0, i).Formula, shown(sheet.getCellByPosition(0, i)))
                     for i in range(len(FORMS)) if "Sheet9" in FORMS[i]]
            theirs.close(True)
        finally:
            office.close()
        for i, form in enumerate(FORMS):
            stored, inserted, renamed = texts[i]
            same = our_values[i] == their[i][1]
            failures += not same
            print("%s %r: stored %r; after the insert %r; after the rename %r; LibreOffice computes %s "
                  "from our file; its own edit gives %r = %s" %
                  ("ok" if same else "DIFFERS", form, stored, inserted, renamed, our_values[i], their[i][0],
                   their[i][1]))
        for formula, value in added:
            print("LibreOffice, Sheet9 (A1 = 3) added after its own edit: %r = %s" % (formula, value))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
