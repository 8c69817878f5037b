#!/usr/bin/python3
"""Charts, pivot caches and pivot tables after edits of this library, as
LibreOffice reads them (outside CI).

Each case loads a fixture (tests/data/xlsx/pyxw_kept_refs.xlsx, a chart over
'My Sheet' and Data; tests/data/xlsx/mix_lo_pivot.xlsx, the pivot table
"Sums" at A3:B7 of sheet Pivot over Data!A1:C7), some with a chart or pivot
cache changed to name a sheet the workbook lacks, makes the edits through
libkiv.so's C functions and saves. LibreOffice then opens the saved file:
its pivot tables (name, output range, source range) are read through UNO,
and the chart series' formulas and pivot sources it writes when it saves
the file as xlsx are printed beside ours.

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
from lo_kept_parts import kept_texts  # noqa: E402
from lo_office import Office, save_xlsx  # noqa: E402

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
]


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


def col(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def area(a):
    return "%s%d:%s%d" % (col(a.StartColumn), a.StartRow + 1, col(a.EndColumn), a.EndRow + 1)


def lo_reading(office, path, resaved):
    doc = office.open(path)
    pivots = []
    for i in range(doc.Sheets.Count):
        sheet = doc.Sheets.getByIndex(i)
        tables = sheet.DataPilotTables
        for name in tables.ElementNames:
            t = tables.getByName(name)
            pivots.append("%s on %s at %s over %s" % (name, sheet.Name, area(t.OutputRange),
                                                       "%s!%s" % (doc.Sheets.getByIndex(t.SourceRange.Sheet).Name,
                                                                  area(t.SourceRange))))
    save_xlsx(doc, resaved)
    doc.close(True)
    return pivots


def main():
    lib = kiv_c.load(BUILD)
    work = tempfile.mkdtemp(prefix="kiv_lo_pivot_follow_")
    office = Office(work)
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
    finally:
        office.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
