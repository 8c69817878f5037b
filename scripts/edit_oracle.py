#!/usr/bin/python3
"""Random edits checked against LibreOffice (outside CI).

The randomized edit test (test_interface, RandomEdits.*) writes, for its
first cases, the workbook before its edits, the workbook this library saved
after them, and the edits, one a line. For each case LibreOffice opens the
workbook before the edits, makes the same edits itself and recalculates;
then it opens the library's saved file twice: as it opens it (cached values
where the file holds them: what a user sees) and recalculated from the
formula texts. Every cell of every sheet is compared with LibreOffice's own
edit. A difference "as opened" is a result kept stale (or a text moved
wrongly); a difference after recalculation is a text or cell moved wrongly.

Usage: scripts/edit_oracle.py [build-dir or test program] [cases]   (defaults: build, 40)
Needs LibreOffice (soffice) and its Python UNO bridge (python3-uno).
Exit status 0 when every case agrees, 1 when some differ, 2 on set-up errors.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import uno  # noqa: E402  (python3-uno)
from com.sun.star.table import CellRangeAddress

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lo_office import Office  # noqa: E402

INSERT_DOWN = uno.Enum("com.sun.star.sheet.CellInsertMode", "DOWN")
INSERT_RIGHT = uno.Enum("com.sun.star.sheet.CellInsertMode", "RIGHT")
DELETE_UP = uno.Enum("com.sun.star.sheet.CellDeleteMode", "UP")
DELETE_LEFT = uno.Enum("com.sun.star.sheet.CellDeleteMode", "LEFT")
EMPTY = uno.Enum("com.sun.star.table.CellContentType", "EMPTY")
VALUE = uno.Enum("com.sun.star.table.CellContentType", "VALUE")
TEXT = uno.Enum("com.sun.star.table.CellContentType", "TEXT")
FORMULA = uno.Enum("com.sun.star.table.CellContentType", "FORMULA")
RESULT_VALUE = 1  # com.sun.star.sheet.FormulaResult.VALUE


def cell_value(cell):
    kind = cell.getType()
    if kind == EMPTY:
        return None
    if kind == VALUE:
        return round(cell.getValue(), 9)
    if kind == TEXT:
        return cell.getString()
    if cell.getError() != 0:
        text = cell.getString()
        return text if text.startswith("#") else "#Err:%d" % cell.getError()
    # A formula: its result as a number or as text.
    text = cell.getString()
    try:
        return round(cell.getValue(), 9) if text != "" and cell.FormulaResultType2 == RESULT_VALUE else text
    except Exception:
        return text


def grid(doc):
    """{sheet name: {(row, col): (value, formula)}} of every used cell."""
    out = {}
    sheets = doc.getSheets()
    for i in range(sheets.getCount()):
        sheet = sheets.getByIndex(i)
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        last = cursor.getRangeAddress()
        cells = {}
        for r in range(last.EndRow + 1):
            for c in range(last.EndColumn + 1):
                cell = sheet.getCellByPosition(c, r)
                v = cell_value(cell)
                if v is not None:
                    cells[(r + 1, c + 1)] = (v, cell.getFormula() if cell.getType() == FORMULA else "")
        out[sheet.getName()] = cells
    return out


def area(sheet_index, c1, r1, c2, r2):
    a = CellRangeAddress()
    a.Sheet, a.StartColumn, a.StartRow, a.EndColumn, a.EndRow = sheet_index, c1 - 1, r1 - 1, c2 - 1, r2 - 1
    return a


def apply_edit(doc, fields):
    """Makes one edit of the test's log in LibreOffice; a reason to skip, or None."""
    op, name = fields[0], fields[1]
    if fields[-1] == "refused":
        return None  # the library refused it: nothing happened there either
    sheets = doc.getSheets()
    if op == "none":
        return None
    if not sheets.hasByName(name):
        return "no sheet " + name
    sheet = sheets.getByName(name)
    index = [sheets.getByIndex(i).getName() for i in range(sheets.getCount())].index(name)
    n = [int(x) for x in fields[2:] if x.lstrip("-").isdigit()]
    if op == "insert_row":
        sheet.getRows().insertByIndex(n[0] - 1, n[1])
    elif op == "delete_row":
        sheet.getRows().removeByIndex(n[0] - 1, n[1] - n[0] + 1)
    elif op == "insert_col":
        sheet.getColumns().insertByIndex(n[0] - 1, n[1])
    elif op == "delete_col":
        sheet.getColumns().removeByIndex(n[0] - 1, n[1] - n[0] + 1)
    elif op == "shift_range_down":  # columns n0..n1 from row n2 down by n3
        sheet.insertCells(area(index, n[0], n[2], n[1], n[2] + n[3] - 1), INSERT_DOWN)
    elif op == "shift_range_up":  # columns n0..n1 from row n2 up by n3
        sheet.removeRange(area(index, n[0], n[2] - n[3], n[1], n[2] - 1), DELETE_UP)
    elif op == "shift_range_right":  # rows n0..n1 from column n2 right by n3
        sheet.insertCells(area(index, n[2], n[0], n[2] + n[3] - 1, n[1]), INSERT_RIGHT)
    elif op == "shift_range_left":  # rows n0..n1 from column n2 left by n3
        sheet.removeRange(area(index, n[2] - n[3], n[0], n[2] - 1, n[1]), DELETE_LEFT)
    elif op in ("wb_rename_sheet", "ws_set_name"):
        sheet.setName(fields[2])
    elif op == "delete_sheet":
        sheets.removeByName(name)
    elif op == "insert_sheet":  # a new sheet named fields[3] at position n0, filled as the test fills it
        sheets.insertNewByName(fields[3], n[0])
        added = sheets.getByName(fields[3])
        for r in range(1, 13):
            for c in range(1, 5):
                added.getCellByPosition(c - 1, r - 1).setValue((r * 7 + c * 3) % 23 - 5)
    elif op == "move_sheet":  # to the 1-based place n0, which the test picks apart from the sheet's own
        final = n[0] - 1
        sheets.moveByName(name, final + 1 if final > index else final)
    elif op == "rename_table":
        return "table renames are not made here"
    elif op == "rename_column":
        return "table column renames are not made here"
    elif op == "set_num":
        sheet.getCellByPosition(n[1] - 1, n[0] - 1).setValue(n[2])
    else:
        return "unknown edit " + op
    return None


def compare(ours, theirs, label, limit=4):
    lines = []
    if list(ours) != list(theirs):
        lines.append("%s: sheets %s, LibreOffice %s" % (label, list(ours), list(theirs)))
    for name in ours:
        if name not in theirs:
            continue
        a, b = ours[name], theirs[name]
        for key in sorted(set(a) | set(b)):
            va, vb = a.get(key, (None, "")), b.get(key, (None, ""))
            same = va[0] == vb[0] or (isinstance(va[0], float) and isinstance(vb[0], float)
                                      and abs(va[0] - vb[0]) <= 1e-9 * max(1.0, abs(vb[0])))
            # LibreOffice's own evaluation failures (it reads the table
            # references of xlsx files as broken formulas: #Err:507, #Err:508),
            # and a column inserted inside a table, which gets a header name
            # here and none there, are not compared.
            lo_failed = isinstance(vb[0], str) and vb[0].startswith("#Err:")
            header = vb[0] is None and isinstance(va[0], str) and va[0].lower().startswith("column") and not va[1]
            if not same and not lo_failed and not header:
                lines.append("%s: %s!R%dC%d ours %r %s, LibreOffice %r %s" %
                             (label, name, key[0], key[1], va[0], va[1], vb[0], vb[1]))
    return lines[:limit] + (["%s: ... %d more" % (label, len(lines) - limit)] if len(lines) > limit else [])


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
    count = sys.argv[2] if len(sys.argv) > 2 else "40"
    if not shutil.which("soffice"):
        print("edit_oracle: soffice not found", file=sys.stderr)
        return 2
    programs = [build] if os.path.isfile(build) else glob.glob(os.path.join(build, "**", "test_interface"),
                                                               recursive=True)
    if not programs:
        print("edit_oracle: no test_interface under " + build, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="kiv_edit_oracle_")
    cases_dir = os.path.join(work, "cases")
    os.makedirs(cases_dir)
    env = dict(os.environ, KIV_EDIT_ORACLE_OUT=cases_dir, KIV_EDIT_ORACLE_CASES=count)
    # The test's own verdict does not matter here: it writes the cases first.
    subprocess.run([programs[0], "--gtest_also_run_disabled_tests", "--gtest_filter=RandomEdits.*"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    office = Office(work)
    agree = differ = skipped = 0
    try:
        for i in range(int(count)):
            stem = os.path.join(cases_dir, "case_%d" % i)
            if not os.path.exists(stem + "_after.xlsx"):
                continue
            with open(stem + "_edits.txt") as f:
                edits = [line.rstrip("\n").split("\t") for line in f if line.strip()]
            doc = office.open(stem + "_before.xlsx")
            # The results the test gave before the edits, as LibreOffice
            # computes them: checks the test's own evaluator.
            given = grid(doc)
            doc.calculateAll()
            before = compare(given, grid(doc), "before the edits")
            why = None
            try:
                for fields in edits:
                    why = apply_edit(doc, fields)
                    if why:
                        break
            except Exception as e:  # LibreOffice refused an edit the library made
                why = "LibreOffice refused %s: %s" % ("\t".join(fields), type(e).__name__)
            shown = "; ".join(",".join(f) for f in edits)
            if why:
                doc.close(True)
                skipped += 1
                print("case %d [%s] skipped: %s" % (i, shown, why))
                continue
            doc.calculateAll()
            theirs = grid(doc)
            doc.close(True)
            saved = office.open(stem + "_after.xlsx")
            opened = grid(saved)
            saved.calculateAll()
            recalculated = grid(saved)
            saved.close(True)
            lines = before + compare(opened, theirs, "as opened") + compare(recalculated, theirs, "recalculated")
            if lines:
                differ += 1
                print("case %d [%s]\n  %s" % (i, shown, "\n  ".join(lines)))
            else:
                agree += 1
    finally:
        office.close()
        shutil.rmtree(work, ignore_errors=True)
    print("edit_oracle: %d cases agree, %d differ, %d skipped" % (agree, differ, skipped))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
