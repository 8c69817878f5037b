#!/usr/bin/python3
"""Runs the C workbook program, then reads the workbook it saved with
openpyxl: sheet names and states, the active sheet, the named style, the date
system, the reference style, the calculation mode and the defined names.
Usage: workbook_e2e.py <test_c_workbook> <scratch folder>. Exits 77 (a skip)
when the program skipped because this build cannot save xlsx packages."""
import os
import subprocess
import sys

program, folder = sys.argv[1], sys.argv[2]
result = subprocess.run([program, folder])
if result.returncode != 0:
    sys.exit(result.returncode)

import openpyxl  # noqa: E402
from openpyxl.utils.datetime import CALENDAR_MAC_1904  # noqa: E402

wb = openpyxl.load_workbook(os.path.join(folder, "workbook.xlsx"))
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
names = sorted(wb.defined_names.keys()) if hasattr(wb.defined_names, "keys") else []
check("Total" in names, "workbook names", names)
check("Local" in wb["First"].defined_names, "sheet names of First", list(wb["First"].defined_names))

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
