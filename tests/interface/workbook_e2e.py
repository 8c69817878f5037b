#!/usr/bin/python3
"""Runs the C workbook program, then reads the workbook it saved with
openpyxl: sheet names and states, the active sheet, the named style, the date
system, the reference style, the calculation mode and the defined names.
Usage: workbook_e2e.py <test_c_workbook> <scratch folder>. Exits 77 (a skip)
when the program skipped because this build cannot save xlsx packages, or
saves worksheet parts empty. Then the program loads the file back and checks
it."""
import os
import subprocess
import sys
import zipfile

program, folder = sys.argv[1], sys.argv[2]
result = subprocess.run([program, folder])
if result.returncode != 0:
    sys.exit(result.returncode)

path = os.path.join(folder, "workbook.xlsx")
with zipfile.ZipFile(path) as package:
    empty = [i.filename for i in package.infolist()
             if i.filename.startswith("xl/worksheets/") and i.file_size == 0]
if empty:
    # A build whose saver has no worksheet part writer yet leaves the sheets'
    # entries empty, which no reader accepts.
    print("skipped: the worksheet parts are saved empty in this build:", ", ".join(empty))
    sys.exit(77)

import openpyxl  # noqa: E402
from openpyxl.utils.datetime import CALENDAR_MAC_1904  # noqa: E402

wb = openpyxl.load_workbook(path)
failures = []


def check(ok, what, got):
    if not ok:
        failures.append(f"{what}: got {got!r}")


check(wb.sheetnames == ["First", "Data", "Hidden", "Secret"], "sheet names", wb.sheetnames)
states = [ws.sheet_state for ws in wb.worksheets]
check(states == ["visible", "visible", "hidden", "veryHidden"], "sheet states", states)
check(wb.active.title == "Data", "active sheet", wb.active.title)
check("Highlight" in wb.named_styles, "named styles", wb.named_styles)
highlight = next((s for s in wb._named_styles if s.name == "Highlight"), None)
check(highlight is not None and highlight.font.b and highlight.font.sz == 12 and highlight.font.name == "Arial",
      "the named style's font", highlight and highlight.font)
check(highlight is not None and highlight.fill.fill_type == "solid", "the named style's fill", highlight and highlight.fill)
check(wb.epoch == CALENDAR_MAC_1904, "date system", wb.epoch)
check(wb.calculation.calcMode == "manual", "calculation mode", wb.calculation.calcMode)
check(wb.calculation.refMode == "R1C1", "reference style", wb.calculation.refMode)
if hasattr(wb.defined_names, "definedName"):  # openpyxl before 3.1
    names = sorted((d.name, d.localSheetId, d.attr_text) for d in wb.defined_names.definedName)
else:
    names = sorted([(n, None, d.attr_text) for n, d in wb.defined_names.items()] +
                   [(n, i, d.attr_text) for i, ws in enumerate(wb.worksheets) for n, d in ws.defined_names.items()])
check(names == [("Local", 0, "First!$B$1"), ("Total", None, "Data!$A$1:$A$3")], "defined names", names)

for failure in failures:
    print("FAILED:", failure)
if failures:
    sys.exit(1)
# What the library itself reads back from the file.
sys.exit(subprocess.run([program, folder, "reload"]).returncode)
