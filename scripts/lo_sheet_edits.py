#!/usr/bin/python3
"""Sheet renames, deletions and moves against LibreOffice (outside CI).

Builds a workbook whose formulas and defined names read other sheets (with
python3-openpyxl), has LibreOffice calculate and save it so that every
formula carries a cached result, then makes each edit twice: once through
libkiv.so's C functions (load, wb_rename_sheet / wb_delete_sheet /
wb_shift_sheet / ws_delete_row / ws_insert_row, save) and once in
LibreOffice itself. The sheets S1, S2 and S3 are named like cells, and
formulas read them as a span written unquoted (SUM(S1:S3!A1)). Our saved file is opened in LibreOffice as a
user would open it (no explicit recalculation: a result the edit made out
of date must not survive), and every cell of every sheet is compared with
the values LibreOffice computes after its own edit, and so is the order of
the sheets.

The workbook also holds a chart on "Calc" whose series read "Src" and "B"
(its name from a cell, categories and values): the ranges LibreOffice reads
from our saved chart after a rename must be those of its own rename. After
a deletion our series read #REF! where the deleted sheet was, and
LibreOffice leaves such a series out when it opens the file; its own
deletion instead rebuilds the chart's ranges from the cells left, so the
chart is printed, not compared, after deletions; a move of its own rewrites
the series (a label read from a cell becomes another cell), so the chart
is printed, not compared, after moves either. The span cells' formulas as
our saved file holds them are printed after each edit. Our 3-D references
of names that read as cells are quoted ('S1:S3'!A1), as the reference
application writes them, which LibreOffice reads as #NAME? (it writes and
reads S1:S3!A1): LibreOffice opens a copy of our file with those written
its way, every other byte unchanged.

Usage: scripts/lo_sheet_edits.py [build-dir]   (default: build)
Exit status 0 when every edit gives the same cells and renamed charts.
"""
import os
import re
import shutil
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference, Series
from openpyxl.chart.data_source import StrRef
from openpyxl.chart.series import SeriesLabel

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiv_c  # noqa: E402
from lo_office import Office, save_xlsx  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")

# (label, the edit as (kind, position, new name))
EDITS = [
    ("rename Src to It's data", ("rename", 0, "It's data")),
    ("rename B to Later", ("rename", 1, "Later")),
    ("delete B", ("delete", 1, None)),
    ("delete Src", ("delete", 0, None)),
    # The sheets Mon, Tue and Wed that 3-D references span.
    ("delete Mon, the span's first", ("delete", 3, None)),
    ("delete Tue, inside the span", ("delete", 4, None)),
    ("delete Wed, the span's last", ("delete", 5, None)),
    ("rename Wed to Thu", ("rename", 5, "Thu")),
    # The sheets S1, S2 and S3, named like cells, that SUM(S1:S3!A1) spans.
    ("rename S3 to Q", ("rename", 8, "Q")),
    ("rename S1 to A1", ("rename", 6, "A1")),
    ("delete S3, the span's last", ("delete", 8, None)),
    ("delete S1, the span's first", ("delete", 6, None)),
    ("delete row 1 of S2, inside the span", ("delete_rows", 7, (1, 1))),
    ("delete rows 2 to 3 of S2", ("delete_rows", 7, (2, 3))),
    ("insert a row above S2's first", ("insert_rows", 7, (1, 1))),
    # Moves: the 1-based place the sheet takes (wb_shift_sheet).
    ("move S3 to the first place", ("move", 8, 1)),
    ("move Src to the last place", ("move", 0, 9)),
    ("move S1 to the last place, out of the span", ("move", 6, 9)),
    ("move Calc between S1 and S2", ("move", 2, 7)),
    ("move B to the first place", ("move", 1, 1)),
    ("move Tue to its own place", ("move", 4, 5)),
]

# Cells where the two differ by design: LibreOffice resolves a reference to
# a sheet the workbook lacks once, when it loads the file, and keeps #NAME?
# after a rename creates that sheet; here the formula then reads the sheet
# it names (its result is dropped and calculated on open).
KNOWN = {("rename B to Later", "Calc", (8, 1))}


def make_base(path):
    wb = openpyxl.Workbook()
    src = wb.active
    src.title = "Src"
    for row in range(1, 6):
        src.cell(row, 1, row)
    b = wb.create_sheet("B")
    for row in range(1, 4):
        b.cell(row, 1, row * 10)
    calc = wb.create_sheet("Calc")
    formulas = [
        "=Src!A1*2",
        "=SUM(Src!A1:A5)",
        "=B!A1*2",
        "=A3+1",
        "=SUM(B!A1:A3)+A1",
        "=SUM(Tot)",
        "=Bn*2",
        "=Later!A1+1",
        "=A2+A7",
        "=Src!A2+B!A2",
    ]
    for row, text in enumerate(formulas, start=1):
        calc.cell(row, 1, text)
    for day, name in enumerate(("Mon", "Tue", "Wed"), start=1):
        sheet = wb.create_sheet(name)
        for row in range(1, 4):
            sheet.cell(row, 1, 100 * day + row)
    for row, text in enumerate(["=SUM(Mon:Wed!A1)", "=SUM(Mon:Wed!$A$1:$A$2)*2", "=SUM(Tue:Wed!A3)",
                                "=SUM(Mon:Tue!A1)", "=Calc!A11+1"], start=11):
        calc.cell(row, 1, text)
    for index, name in enumerate(("S1", "S2", "S3"), start=1):
        sheet = wb.create_sheet(name)
        for row in range(1, 4):
            sheet.cell(row, 1, 1000 * index + row)
    # Written unquoted, as users and LibreOffice write such spans.
    wb["S1"].cell(1, 2, "=SUM(S1:S3!A1)")
    wb["S3"].cell(1, 2, "=SUM(S1:S3!A2)")
    for row, text in enumerate(["=SUM(S1:S3!A1)", "=SUM(S1:S3!$A$1:$A$3)", "=S2!A1*2", "=SUM(S2:S3!A3)"],
                               start=16):
        calc.cell(row, 1, text)
    src.cell(1, 3, "=Src!A5*3")
    src.cell(2, 3, "=A4+B!A3")
    wb.create_named_range("Tot", value="Src!$A$1:$A$5")
    wb.create_named_range("Bn", value="B!$A$2")
    chart = BarChart()
    first = Series(Reference(src, min_col=1, min_row=2, max_row=5), title_from_data=False)
    first.tx = SeriesLabel(strRef=StrRef("'B'!$A$1"))
    chart.series.append(first)
    chart.series.append(Series(Reference(b, min_col=1, min_row=1, max_row=3), title="Tens"))
    chart.set_categories(Reference(src, min_col=1, min_row=1, max_row=4))
    calc.add_chart(chart, "D2")
    wb.save(path)


def chart_ranges(doc):
    """The ranges of every chart's series: (sheet, label range, values range)."""
    out = []
    for i in range(doc.Sheets.Count):
        sheet = doc.Sheets.getByIndex(i)
        for j in range(sheet.Charts.Count):
            chart = sheet.Charts.getByIndex(j).getEmbeddedObject()
            for system in chart.getFirstDiagram().getCoordinateSystems():
                for kind in system.getChartTypes():
                    for series in kind.getDataSeries():
                        for seq in series.getDataSequences():
                            label, values = seq.getLabel(), seq.getValues()
                            out.append((sheet.Name, label.getSourceRangeRepresentation() if label else None,
                                        values.getSourceRangeRepresentation() if values else None))
    return out


def cells(doc):
    """Every sheet's name and its used cells as text (errors as LibreOffice shows them)."""
    out = {}
    sheets = doc.Sheets
    for i in range(sheets.Count):
        sheet = sheets.getByIndex(i)
        cursor = sheet.createCursor()
        cursor.gotoEndOfUsedArea(False)
        end = cursor.RangeAddress
        values = {}
        for row in range(end.EndRow + 1):
            for col in range(end.EndColumn + 1):
                cell = sheet.getCellByPosition(col, row)
                if cell.Type.value == "EMPTY":
                    continue
                values[(row + 1, col + 1)] = cell.String
        out[sheet.Name] = values
    return out


def our_edit(lib, base, out, edit):
    kind, position, arg = edit
    doc = lib.load_document(base.encode())
    if not doc:
        raise RuntimeError("load failed: %s" % lib.run_msg().decode())
    wb = lib.doc_get_workbook(doc)
    if kind == "rename":
        lib.wb_rename_sheet(wb, position, arg.encode())
    elif kind == "delete":
        lib.wb_delete_sheet(wb, position)
    elif kind == "delete_rows":
        if not lib.ws_delete_row(lib.wb_get_sheet(wb, position), arg[0], arg[1]):
            raise RuntimeError("delete rows failed: %s" % lib.run_msg().decode())
    elif kind == "insert_rows":
        if not lib.ws_insert_row(lib.wb_get_sheet(wb, position), arg[0], arg[1]):
            raise RuntimeError("insert rows failed: %s" % lib.run_msg().decode())
    elif kind == "move":
        lib.wb_shift_sheet(wb, position, arg)
    if not lib.doc_save(doc, out.encode()):
        raise RuntimeError("save failed: %s" % lib.run_msg().decode())
    lib.doc_release(doc)


def lo_edit(office, base, edit):
    kind, position, arg = edit
    doc = office.open(base)
    sheet = doc.Sheets.getByIndex(position)
    if kind == "rename":
        sheet.Name = arg
    elif kind == "delete":
        doc.Sheets.removeByName(sheet.Name)
    elif kind == "delete_rows":
        sheet.Rows.removeByIndex(arg[0] - 1, arg[1] - arg[0] + 1)
    elif kind == "insert_rows":
        sheet.Rows.insertByIndex(arg[0] - 1, arg[1])
    elif kind == "move":
        final = arg - 1  # the sheet's 0-based position after the move
        doc.Sheets.moveByName(sheet.Name, final + 1 if final > position else final)
    doc.calculateAll()
    found = cells(doc)
    charts = chart_ranges(doc)
    doc.close(True)
    return found, charts


def lo_readable(path, out):
    """A copy of our saved file whose quoted 3-D references of plain names
    ('S1:Q'!A1, as the reference application writes them) are written as
    LibreOffice writes them (S1:Q!A1): LibreOffice reads the quoted form as
    #NAME?. Every other byte stays."""
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename.startswith("xl/worksheets/") and item.filename.endswith(".xml"):
                text = data.decode("utf-8")
                text = re.sub(r"(?:'|&apos;)([A-Za-z0-9_.]+):([A-Za-z0-9_.]+)(?:'|&apos;)!", r"\1:\2!", text)
                data = text.encode("utf-8")
            dst.writestr(item, data)


SPAN_CELLS = [("S1", "B1"), ("S3", "B1"), ("Calc", "A16"), ("Calc", "A17"), ("Calc", "A18"), ("Calc", "A19")]


def span_texts(path):
    """The formulas of the span cells as our saved file holds them."""
    wb = openpyxl.load_workbook(path)
    out = []
    for sheet, cell in SPAN_CELLS:
        for ws in wb.worksheets:
            if ws.title == sheet or (sheet == "S1" and ws.title == "A1") or (sheet == "S3" and ws.title == "Q"):
                out.append("%s!%s %s" % (ws.title, cell, ws[cell].value))
    return out


def main():
    lib = kiv_c.load(BUILD)

    work = tempfile.mkdtemp(prefix="kiv_lo_sheets_")
    office = Office(work)
    failures = 0
    try:
        plain = os.path.join(work, "plain.xlsx")
        make_base(plain)
        base = os.path.join(work, "base.xlsx")
        doc = office.open(plain)
        doc.calculateAll()
        save_xlsx(doc, base)
        doc.close(True)
        print("LibreOffice wrote: " + "; ".join(span_texts(base)))
        for label, edit in EDITS:
            ours = os.path.join(work, "ours_%d.xlsx" % EDITS.index((label, edit)))
            our_edit(lib, base, ours, edit)
            # Opened as a user opens it (no recalculation asked for: a result
            # the edit made out of date must not show), then recalculated
            # (the texts must read what LibreOffice's own edit reads).
            readable = ours.replace(".xlsx", "_lo.xlsx")
            lo_readable(ours, readable)
            doc = office.open(readable)
            opened = cells(doc)
            our_charts = chart_ranges(doc)
            doc.calculateAll()
            recalculated = cells(doc)
            doc.close(True)
            want, their_charts = lo_edit(office, base, edit)
            differences = []
            if list(opened) != list(want):
                differences.append((False, "  sheets ours %r, LibreOffice %r" % (list(opened), list(want))))
            for stage, got in (("opened", opened), ("recalculated", recalculated)):
                for sheet in sorted(set(got) | set(want)):
                    a, b = got.get(sheet, {}), want.get(sheet, {})
                    for key in sorted(set(a) | set(b)):
                        if a.get(key) == b.get(key):
                            continue
                        known = (label, sheet, key) in KNOWN
                        differences.append((known, "  %s %s!R%dC%d ours %r, LibreOffice %r%s" % (
                            stage, sheet, key[0], key[1], a.get(key), b.get(key), " (by design)" if known else "")))
            if edit[0] == "rename" and our_charts != their_charts:
                differences.append((False, "  chart ours %r, LibreOffice %r" % (our_charts, their_charts)))
            elif edit[0] != "rename":
                differences.append((True, "  chart ours %r, LibreOffice %r (not compared)" % (our_charts, their_charts)))
            unexpected = [d for d in differences if not d[0]]
            print(("DIFFERENT: " if unexpected else "same: ") + label)
            print("  ours: " + "; ".join(span_texts(ours)))
            for _, line in differences:
                print(line)
            if unexpected:
                failures += 1
    finally:
        office.close()
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
