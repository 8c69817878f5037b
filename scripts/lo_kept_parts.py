#!/usr/bin/python3
"""Charts' formulas and pivot caches' sources under row and column edits,
against LibreOffice (outside CI).

Makes each edit twice on two fixtures: tests/data/xlsx/pyxw_kept_refs.xlsx (a
chart over 'My Sheet' and Data) and tests/data/xlsx/mix_lo_pivot.xlsx (a
pivot table whose cache reads Data!A1:C7); once through libkiv.so's C
functions (load, the edit, save) and once in LibreOffice itself (saved as
xlsx). The chart series' formulas (c:f) and the pivot caches' sources
(worksheetSource sheet and ref) of both saved files are compared, and the
file this library saved is loaded with python3-openpyxl.

Usage: scripts/lo_kept_parts.py [build-dir]   (default: build)
Exit status 0 when every edit gives what LibreOffice's own edit gives, but
for the known differences listed with the cases.
"""
import html
import os
import re
import sys
import tempfile
import zipfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_office import Office, save_xlsx  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
DATA = os.path.join(ROOT, "tests", "data", "xlsx")

# (fixture, sheet position, label, edit, at, count); a band edit's at is
# (first column, last column, row). Two cases differ from LibreOffice by
# design or by its own doing (KNOWN): LibreOffice leaves a chart's range
# whose cells are all deleted as it was, where this library writes #REF!, as
# a formula's reference becomes; and after a row inserted on Data it writes
# the second series' literal name ("Units") as a reference, Data!$A$2, where
# this library keeps the literal as read.
CASES = [
    ("pyxw_kept_refs.xlsx", 1, "two rows inserted at 1 on 'My Sheet'", "insert_rows", 1, 2),
    ("pyxw_kept_refs.xlsx", 1, "a row inserted at 3, inside B2:B5", "insert_rows", 3, 1),
    ("pyxw_kept_refs.xlsx", 1, "rows 2..3 deleted", "delete_rows", 2, 2),
    ("pyxw_kept_refs.xlsx", 1, "column A deleted", "delete_cols", 1, 1),
    ("pyxw_kept_refs.xlsx", 1, "two columns inserted at 2", "insert_cols", 2, 2),
    ("pyxw_kept_refs.xlsx", 1, "rows 1..5 deleted (every cell of the series)", "delete_rows", 1, 5),  # known
    ("pyxw_kept_refs.xlsx", 1, "column B shifted down one row from row 1", "shift_down", (2, 2, 1), 1),
    ("pyxw_kept_refs.xlsx", 0, "a row inserted at 1 on Data", "insert_rows", 1, 1),  # known
    ("mix_lo_pivot.xlsx", 0, "a row inserted at 1 on Data", "insert_rows", 1, 1),
    ("mix_lo_pivot.xlsx", 0, "a row inserted at 4 on Data, inside the source", "insert_rows", 4, 1),
    ("mix_lo_pivot.xlsx", 0, "row 3 deleted on Data", "delete_rows", 3, 1),
    ("mix_lo_pivot.xlsx", 0, "a column inserted at 1 on Data", "insert_cols", 1, 1),
]
KNOWN = {"rows 1..5 deleted (every cell of the series)", "a row inserted at 1 on Data"}


def one_cell(formula):
    """A range of one cell written as that cell ($B$3:$B$3 as $B$3)."""
    return re.sub(r"(\$?[A-Z]+\$?\d+):\1$", r"\1", formula)


def kept_texts(path):
    """The charts' series formulas (names read from cells, categories,
    values) and the pivot caches' sources of a saved file."""
    charts, pivots = [], []
    with zipfile.ZipFile(path) as z:
        for name in sorted(z.namelist()):
            text = z.read(name).decode("utf-8", "replace")
            if re.search(r"charts/chart\d+\.xml$", name):
                for series in re.findall(r"<c:ser>(.*?)</c:ser>", text, re.S):
                    for part in ("tx", "cat", "val"):
                        found = re.search(r"<c:%s>(?:(?!</c:%s>).)*?<c:(?:str|num)Ref><c:f>([^<]*)</c:f>" % (part, part),
                                          series, re.S)
                        if found and not found.group(1).startswith("&quot;") and not found.group(1).startswith('"'):
                            charts.append(one_cell(html.unescape(found.group(1))))
            elif re.match(r"xl/pivotCache/pivotCacheDefinition\d+\.xml$", name):
                for attrs in re.findall(r"<worksheetSource([^>]*?)/?>", text):
                    found = dict(re.findall(r'(\w+)="([^"]*)"', attrs))
                    pivots.append("pivot %s!%s" % (html.unescape(found.get("sheet", "")), found.get("ref", found.get("name"))))
    return charts, pivots


def kiv_edit(lib, fixture, position, kind, at, count, path):
    doc = lib.load_document(os.path.join(DATA, fixture).encode())
    ws = lib.wb_get_sheet(lib.doc_get_workbook(doc), position)
    if kind == "insert_rows":
        done = lib.ws_insert_row(ws, at, count)
    elif kind == "delete_rows":
        done = lib.ws_delete_row(ws, at, at + count - 1)
    elif kind == "insert_cols":
        done = lib.ws_insert_col(ws, at, count)
    elif kind == "delete_cols":
        done = lib.ws_delete_col(ws, at, at + count - 1)
    else:
        done = lib.ws_shift_range_down(ws, at[0], at[1], at[2], count)
    message = "" if done else lib.run_msg().decode()
    lib.doc_save(doc, path.encode())
    lib.doc_release(doc)
    return message


def lo_edit(office, fixture, position, kind, at, count, path):
    from com.sun.star.table import CellRangeAddress
    from com.sun.star.sheet.CellInsertMode import DOWN
    doc = office.open(os.path.join(DATA, fixture))
    sheet = doc.Sheets.getByIndex(position)
    if kind == "shift_down":
        area = CellRangeAddress()
        area.Sheet = position
        area.StartColumn, area.EndColumn = at[0] - 1, at[1] - 1
        area.StartRow, area.EndRow = at[2] - 1, at[2] + count - 2
        sheet.insertCells(area, DOWN)
    else:
        lines = sheet.Rows if kind.endswith("rows") else sheet.Columns
        if kind.startswith("delete"):
            lines.removeByIndex(at - 1, count)
        else:
            lines.insertByIndex(at - 1, count)
    save_xlsx(doc, path)
    doc.close(True)


def main():
    lib = kiv_c.load(BUILD)
    work = tempfile.mkdtemp(prefix="kiv_lo_kept_parts_")
    office = Office(work)
    failures = 0
    try:
        for n, (fixture, position, label, kind, at, count) in enumerate(CASES):
            ours = os.path.join(work, "ours%d.xlsx" % n)
            theirs = os.path.join(work, "lo%d.xlsx" % n)
            refused = kiv_edit(lib, fixture, position, kind, at, count, ours)
            openpyxl.load_workbook(ours)
            lo_edit(office, fixture, position, kind, at, count, theirs)
            (our_charts, our_pivots), (lo_charts, lo_pivots) = kept_texts(ours), kept_texts(theirs)
            # LibreOffice keeps a pivot cache only beside its pivot table.
            a = our_charts + (our_pivots if lo_pivots else [])
            b = lo_charts + lo_pivots
            same = a == b and not refused
            known = not same and label in KNOWN and fixture == "pyxw_kept_refs.xlsx"
            failures += 0 if same or known else 1
            verdict = "same" if same else "known difference" if known else "DIFFERENT"
            print("%s (%s): %s\n  ours: %s" % (label, fixture, verdict, " | ".join(our_charts + our_pivots)))
            if refused:
                print("  refused here: " + refused)
            if not same:
                print("  LibreOffice: " + " | ".join(b))
    finally:
        office.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
