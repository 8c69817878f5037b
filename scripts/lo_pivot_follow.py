#!/usr/bin/python3
"""Charts, pivot caches and pivot tables after edits of this library, as
LibreOffice reads them (outside CI).

Each case loads a fixture (tests/data/xlsx/pyxw_kept_refs.xlsx, a chart over
'My Sheet' and Data; tests/data/xlsx/mix_lo_pivot.xlsx, the pivot table
"Sums" at A3:B7 of sheet Pivot over Data!A1:C7; lo_pivot_page.xlsx, "Sums"
at A3:B15 with its page field in A1:B1; lo_pivot_pages_across.xlsx, "Sums"
at A3:B7 with two page fields side by side in A1:B1 and D1:E1), some with a
chart or pivot cache changed to name a sheet the workbook lacks, makes the
edits through libkiv.so's C functions and saves. LibreOffice then opens the
saved file: its pivot tables (name, whole output range with the page
fields, table range) and the texts of the pivot sheet's first rows are read
through Basic macros (scripts/lo_basic.py, no Python UNO bridge), and the
chart series' formulas and pivot sources it writes when it saves the file
as xlsx are printed beside ours. The page-field cases also make the edit in
LibreOffice itself, which refuses one that would change part of a pivot
table, and print whether it took it.

Usage: scripts/lo_pivot_follow.py [build-dir]   (default: build)
Prints what each side reads; exit status 0 unless a step fails.
"""
import os
import re
import shutil
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_basic import BasicOffice, lo_edit, read_pivots  # noqa: E402
from lo_kept_parts import kept_texts  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
DATA = os.path.join(ROOT, "tests", "data", "xlsx")


def variant(fixture, swaps, path):
    """The fixture with the texts replaced in its charts and pivot caches."""
    with zipfile.ZipFile(os.path.join(DATA, fixture)) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for item in src.infolist():
            data = src.read(item.filename)
            if "charts/chart" in item.filename or "pivotCacheDefinition" in item.filename:
                text = data.decode("utf-8")
                for old, new in swaps:
                    text = text.replace(old, new)
                data = text.encode("utf-8")
            out.writestr(item, data)


def sheet_of(lib, wb, name):
    for i in range(64):
        ws = lib.wb_get_sheet(wb, i)
        if not ws:
            break
        if lib.ws_name(ws) == name.encode():
            return ws
    raise KeyError(name)


# (label, fixture, swaps, steps); a step is (call, sheet name, arguments).
CASES = [
    ("a sheet added under the name a chart reads, a row inserted at its top after an earlier edit",
     "pyxw_kept_refs.xlsx", [(">'My Sheet'!$B$2:$B$5<", ">Later!$B$2:$B$10<")],
     [("ws_insert_row", "Data", (10, 1)), ("wb_add_worksheet", None, ("Later",)), ("ws_insert_row", "Later", (1, 1))]),
    ("a sheet added under the name a pivot cache reads, a row inserted at its top after an earlier edit",
     "mix_lo_pivot.xlsx", [('sheet="Data"', 'sheet="Later"')],
     [("ws_insert_row", "Data", (10, 1)), ("wb_add_worksheet", None, ("Later",)), ("ws_insert_row", "Later", (1, 1))]),
    ("a sheet renamed to the missing sheet a chart's series name reads (Sheet9)",
     "pyxw_kept_refs.xlsx", [(">'My Sheet'!$B$1<", ">Sheet9!$A$1:$A$4<"),
                             (">'My Sheet'!$B$2:$B$5<", ">Data!$B$2:$B$5<")],
     [("wb_rename_sheet", None, (1, "Sheet9"))]),
    ("a sheet renamed to the missing sheet a pivot cache reads (Sheet9)",
     "mix_lo_pivot.xlsx", [('sheet="Data"', 'sheet="Sheet9"')],
     [("wb_rename_sheet", None, (0, "Sheet9"))]),
    ("two rows inserted at 1 and a column at 1 on the pivot table's sheet",
     "mix_lo_pivot.xlsx", [], [("ws_insert_row", "Pivot", (1, 2)), ("ws_insert_col", "Pivot", (1, 1))]),
    ("a row inserted at 1 on the pivot table's sheet and deleted again, then rows 5..6 (inside the report)",
     "mix_lo_pivot.xlsx", [], [("ws_insert_row", "Pivot", (1, 1)), ("ws_delete_row", "Pivot", (1, 1)),
                               ("ws_delete_row", "Pivot", (5, 6))]),
    ("a row inserted at 5, inside the report, and a band of column A shifted down from row 1",
     "mix_lo_pivot.xlsx", [], [("ws_insert_row", "Pivot", (5, 1)), ("ws_shift_range_down", "Pivot", (1, 1, 1, 1))]),
    ("a number set into the report (A5) and beside it (C5), and a merge over its header row",
     "mix_lo_pivot.xlsx", [], [("ws_set_num", "Pivot", (5, 1, 99.0)), ("ws_set_num", "Pivot", (5, 3, 99.0)),
                               ("ws_merge", "Pivot", (3, 1, 3, 2))]),
    # The page field in A1:B1 and the blank row 2 are the report's.
    ("row 1 (the page field) deleted", "lo_pivot_page.xlsx", [], [("ws_delete_row", "Pivot", (1, 1))]),
    ("row 2 (the blank row) deleted", "lo_pivot_page.xlsx", [], [("ws_delete_row", "Pivot", (2, 2))]),
    ("a row opened at 2, below the page field", "lo_pivot_page.xlsx", [], [("ws_insert_row", "Pivot", (2, 1))]),
    ("a row opened at 3, above the report", "lo_pivot_page.xlsx", [], [("ws_insert_row", "Pivot", (3, 1))]),
    ("a row opened at 1, above the page field", "lo_pivot_page.xlsx", [], [("ws_insert_row", "Pivot", (1, 1))]),
    # Two page fields side by side, A1:B1 and D1:E1, beside a report two columns wide.
    ("a column opened at C, between the page fields", "lo_pivot_pages_across.xlsx", [],
     [("ws_insert_col", "Pivot", (3, 1))]),
    ("a column opened at F, beside the page fields", "lo_pivot_pages_across.xlsx", [],
     [("ws_insert_col", "Pivot", (6, 1))]),
    ("a column opened at A, before them all", "lo_pivot_pages_across.xlsx", [],
     [("ws_insert_col", "Pivot", (1, 1))]),
]

# The C function of a step and LibreOffice's own edit (insert_row and the
# rest, with the first line and the count).
LO_EDITS = {"ws_insert_row": lambda a: ("insert_row", a[0], a[1]),
            "ws_delete_row": lambda a: ("delete_row", a[0], a[1] - a[0] + 1),
            "ws_insert_col": lambda a: ("insert_col", a[0], a[1]),
            "ws_delete_col": lambda a: ("delete_col", a[0], a[1] - a[0] + 1)}


def run_steps(lib, path_in, steps, path_out):
    doc = lib.load_document(path_in.encode())
    wb = lib.doc_get_workbook(doc)
    notes = []
    for call, sheet, args in steps:
        args = [a.encode() if isinstance(a, str) else a for a in args]
        if call == "wb_add_worksheet":
            done = bool(lib.wb_add_worksheet(wb, *args))
        elif call == "wb_rename_sheet":
            lib.run_msg()
            lib.wb_rename_sheet(wb, *args)
            done = True
        else:
            done = getattr(lib, call)(sheet_of(lib, wb, sheet), *args)
        if not done:
            notes.append("%s%s on %s refused: %s" % (call, tuple(args), sheet, lib.run_msg().decode()))
    lib.doc_save(doc, path_out.encode())
    lib.doc_release(doc)
    return notes


def our_locations(path):
    out = []
    with zipfile.ZipFile(path) as z:
        for name in sorted(z.namelist()):
            if re.match(r"xl/pivotTables/pivotTable\d+\.xml$", name):
                text = z.read(name).decode()
                out.append(re.search(r'<location [^>]*ref="([^"]*)"', text).group(1))
    return out


def shown(pivots, cells):
    """LibreOffice's pivot tables and the texts of the first rows of their sheet."""
    tables = ["%s on %s: whole %s, table %s" % p for p in pivots]
    texts = " ".join("%s=%s" % (ref, text) for (sheet, ref), text in sorted(cells.items(), key=lambda c: (
        c[0][0], int(re.sub(r"[A-Z]+", "", c[0][1])), c[0][1])) if int(re.sub(r"[A-Z]+", "", ref)) <= 4)
    return "%s; cells of rows 1-4: %s" % (tables, texts)


def lo_reading(office, path, resaved):
    pivots, cells = read_pivots(office, path, resaved)
    return shown(pivots, cells)


def main():
    lib = kiv_c.load(BUILD)
    work = tempfile.mkdtemp(prefix="kiv_lo_pivot_follow_")
    office = BasicOffice(work)
    try:
        for n, (label, fixture, swaps, steps) in enumerate(CASES):
            source = os.path.join(work, "in%d.xlsx" % n)
            variant(fixture, swaps, source)
            ours = os.path.join(work, "ours%d.xlsx" % n)
            notes = run_steps(lib, source, steps, ours)
            charts, sources = kept_texts(ours)
            print("%s (%s)" % (label, fixture))
            for note in notes:
                print("  " + note)
            print("  saved here: charts %s; pivot sources %s; pivot locations %s"
                  % (charts, sources, our_locations(ours)))
            resaved = os.path.join(work, "lo%d.xlsx" % n)
            pivots = lo_reading(office, ours, resaved)
            lo_charts, lo_sources = kept_texts(resaved)
            print("  LibreOffice reads: pivot tables %s; charts %s; pivot sources %s"
                  % (pivots, lo_charts, lo_sources))
            if fixture.startswith("lo_pivot_page") and len(steps) == 1 and steps[0][0] in LO_EDITS:
                edit, at, count = LO_EDITS[steps[0][0]](steps[0][2])
                took, lo_pivots, lo_cells = lo_edit(office, source, steps[0][1], edit, at, count)
                print("  LibreOffice's own %s at %d: %s; then %s" % (edit, at, took, shown(lo_pivots, lo_cells)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
