#!/usr/bin/python3
"""Band edits of conditional formats and validations as LibreOffice makes them.

For each case below a workbook with one conditional format and one validation
over the same area is written with python3-openpyxl, LibreOffice (soffice,
through UNO) shifts a band of cells down, up, right or left, saves the result
as xlsx, and the script prints the areas and formulas LibreOffice wrote. The
band-edit tests of tests/document/worktable_lines_test.cpp and
tests/interface/sheet_records_edit_test.cpp are based on this output (the
library gives a part that moved a record of its own whose formulas read
from its own first cell, where LibreOffice keeps one record and formula).
Needs /usr/bin/python3 with python3-uno and python3-openpyxl, and soffice;
never run by CI.

    /usr/bin/python3 scripts/lo_band_shift.py [work-dir]
"""
import os
import re
import sys
import tempfile
import zipfile

import openpyxl
import uno
from com.sun.star.table import CellRangeAddress
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill
from openpyxl.worksheet.datavalidation import DataValidation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lo_office import Office, save_xlsx  # noqa: E402

# name, area of the format and the validation, its formula, LibreOffice's
# edit (CellInsertMode DOWN/RIGHT, CellDeleteMode UP/LEFT) and the cells it
# inserts or deletes, and the library's call that makes the same edit.
CASES = [
    ("left_across_top", "C7:E12", "C7>A1", "LEFT", "A10:C14", "ws_shift_range_left(ws, 10, 14, 4, 3)"),
    ("left_inside_cut", "C7:E12", "C7>A1", "LEFT", "D10:D14", "ws_shift_range_left(ws, 10, 14, 5, 1)"),
    ("down_across_left", "C7:E12", "C7>A1", "DOWN", "D10:E12", "ws_shift_range_down(ws, 4, 5, 10, 3)"),
    ("up_across_left", "C7:E12", "C7>A1", "UP", "D8:E9", "ws_shift_range_up(ws, 4, 5, 10, 2)"),
    ("right_across_both", "C7:E12", "$A$1>0", "RIGHT", "A9:B10", "ws_shift_range_right(ws, 9, 10, 1, 2)"),
    ("up_area_deleted", "C7:E12", "C7>A1", "UP", "C1:E20", "ws_shift_range_up(ws, 3, 5, 21, 20)"),
    ("down_whole_inside", "D8:E9", "D8>A1", "DOWN", "C5:F6", "ws_shift_range_down(ws, 3, 6, 5, 2)"),
    ("down_across_above", "C7:E8", "C7>A1", "DOWN", "D10:E12", "ws_shift_range_down(ws, 4, 5, 10, 3)"),
]


def make_input(path, area, formula):
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(1, 21):
        for c in range(1, 10):
            ws.cell(r, c, r * 10 + c)
    ws.conditional_formatting.add(area, FormulaRule(formula=[formula], fill=PatternFill("solid", bgColor="FF0000")))
    dv = DataValidation(type="custom", formula1=formula)
    dv.add(area)
    ws.add_data_validation(dv)
    wb.save(path)


def address(text):
    m = re.fullmatch(r"([A-Z]+)(\d+):([A-Z]+)(\d+)", text)
    col = lambda s: sum((ord(ch) - 64) * 26 ** i for i, ch in enumerate(reversed(s)))
    a = CellRangeAddress()
    a.Sheet = 0
    a.StartColumn, a.StartRow = col(m.group(1)) - 1, int(m.group(2)) - 1
    a.EndColumn, a.EndRow = col(m.group(3)) - 1, int(m.group(4)) - 1
    return a


def records(path):
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/worksheets/sheet1.xml").decode()
    out = []
    for m in re.finditer(r'<conditionalFormatting sqref="([^"]*)">.*?<formula>(.*?)</formula>', xml, re.S):
        out.append("cf " + m.group(1) + " : " + m.group(2).replace("&gt;", ">"))
    for m in re.finditer(r'<dataValidation [^>]*sqref="([^"]*)"[^>]*>\s*<formula1>(.*?)</formula1>', xml, re.S):
        out.append("dv " + m.group(1) + " : " + m.group(2).replace("&gt;", ">"))
    return out


def main():
    work = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="lo_band_")
    os.makedirs(work, exist_ok=True)
    office = Office(work)
    try:
        for name, area, formula, mode, cells, call in CASES:
            src = os.path.join(work, name + "_in.xlsx")
            dst = os.path.join(work, name + "_lo.xlsx")
            make_input(src, area, formula)
            doc = office.open(src)
            sheet = doc.Sheets.getByIndex(0)
            if mode in ("UP", "LEFT"):
                sheet.removeRange(address(cells), uno.Enum("com.sun.star.sheet.CellDeleteMode", mode))
            else:
                sheet.insertCells(address(cells), uno.Enum("com.sun.star.sheet.CellInsertMode", mode))
            save_xlsx(doc, dst)
            doc.close(True)
            print("%s: %s %s over %s (%s), %s" % (name, area, formula, cells, mode, call))
            for line in records(dst):
                print("    " + line)
    finally:
        office.close()


if __name__ == "__main__":
    main()
