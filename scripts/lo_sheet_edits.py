#!/usr/bin/python3
"""Sheet renames and deletions against LibreOffice (outside CI).

Builds a workbook whose formulas and defined names read other sheets (with
python3-openpyxl), has LibreOffice calculate and save it so that every
formula carries a cached result, then makes each edit twice: once through
libkiv.so's C functions (load, wb_rename_sheet / wb_delete_sheet, save) and
once in LibreOffice itself. Our saved file is opened in LibreOffice as a
user would open it (no explicit recalculation: a result the edit made out
of date must not survive), and every cell of every sheet is compared with
the values LibreOffice computes after its own edit.

The workbook also holds a chart on "Calc" whose series read "Src" and "B"
(its name from a cell, categories and values): the ranges LibreOffice reads
from our saved chart after a rename must be those of its own rename. After
a deletion our series read #REF! where the deleted sheet was, and
LibreOffice leaves such a series out when it opens the file; its own
deletion instead rebuilds the chart's ranges from the cells left, so the
chart is printed, not compared, after deletions.

Usage: scripts/lo_sheet_edits.py [build-dir]   (default: build)
Exit status 0 when every edit gives the same cells and renamed charts.
"""
import ctypes
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import openpyxl
import uno
from openpyxl.chart import BarChart, Reference, Series
from openpyxl.chart.data_source import StrRef
from openpyxl.chart.series import SeriesLabel
from com.sun.star.beans import PropertyValue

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


class Office:
    def __init__(self, work):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        profile = "file://" + os.path.join(work, "profile")
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--norestore", "--nologo", "-env:UserInstallation=" + profile,
             "--accept=socket,host=127.0.0.1,port=%d;urp;" % self.port],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(360):
            try:
                ctx = resolver.resolve(
                    "uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % self.port)
                break
            except Exception:
                time.sleep(0.5)
        else:
            raise RuntimeError("LibreOffice did not answer")
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

    def open(self, path):
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        return self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (hidden,))

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def save_xlsx(doc, path):
    f = PropertyValue()
    f.Name, f.Value = "FilterName", "Calc MS Excel 2007 XML"
    doc.storeToURL(uno.systemPathToFileUrl(path), (f,))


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
    kind, position, name = edit
    doc = lib.load_document(base.encode())
    if not doc:
        raise RuntimeError("load failed: %s" % lib.run_msg().decode())
    wb = lib.doc_get_workbook(doc)
    if kind == "rename":
        lib.wb_rename_sheet(wb, position, name.encode())
    else:
        lib.wb_delete_sheet(wb, position)
    if not lib.doc_save(doc, out.encode()):
        raise RuntimeError("save failed: %s" % lib.run_msg().decode())
    lib.doc_release(doc)


def lo_edit(office, base, edit):
    kind, position, name = edit
    doc = office.open(base)
    sheet = doc.Sheets.getByIndex(position)
    if kind == "rename":
        sheet.Name = name
    else:
        doc.Sheets.removeByName(sheet.Name)
    doc.calculateAll()
    found = cells(doc)
    charts = chart_ranges(doc)
    doc.close(True)
    return found, charts


def main():
    libpath = os.path.join(BUILD, "libkiv.so")
    lib = ctypes.CDLL(libpath)
    for fn, res in (("load_document", ctypes.c_void_p), ("doc_get_workbook", ctypes.c_void_p),
                    ("run_msg", ctypes.c_char_p), ("doc_save", ctypes.c_bool)):
        getattr(lib, fn).restype = res
    lib.doc_get_workbook.argtypes = [ctypes.c_void_p]
    lib.wb_rename_sheet.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]
    lib.wb_delete_sheet.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.doc_save.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.doc_release.argtypes = [ctypes.c_void_p]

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
        for label, edit in EDITS:
            ours = os.path.join(work, "ours_%d.xlsx" % EDITS.index((label, edit)))
            our_edit(lib, base, ours, edit)
            # Opened as a user opens it (no recalculation asked for: a result
            # the edit made out of date must not show), then recalculated
            # (the texts must read what LibreOffice's own edit reads).
            doc = office.open(ours)
            opened = cells(doc)
            our_charts = chart_ranges(doc)
            doc.calculateAll()
            recalculated = cells(doc)
            doc.close(True)
            want, their_charts = lo_edit(office, base, edit)
            differences = []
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
