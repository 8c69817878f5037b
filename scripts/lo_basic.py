"""LibreOffice driven through Basic macros of our own, for the checks and
fixture scripts that need no more than soffice: no Python UNO bridge
(outside CI).

BasicOffice(work) makes a LibreOffice profile in work/profile whose
Standard library holds the macros below; run(macro, *args) runs one in a
headless soffice of its own (the arguments handed as texts). The functions
named with each macro run it, and raise when it reports an error:

- MakePivot(out, pages, regions, error): a workbook of sheet "Data" (Region,
  Product, Year, Kind, Amount over 2 * regions rows, regions named R01 and
  on) and sheet "Pivot" holding the pivot table "Sums" placed at A1: Amount
  summed by Region, the first `pages` of Product, Year and Kind as page
  fields (report filters), no filter button; saved as xlsx at out (a
  failure written to error). make_pivot(office, path, ...) runs it.
- ReadPivots(in, out, resaved): opens the file and writes to out what
  LibreOffice makes of its pivot tables: for each, its name, sheet, whole
  output range (page fields included) and table range, and the texts of
  rows 1 to 20, columns A to H, of its sheet; when resaved is not empty,
  saves the file there as xlsx. read_pivots(office, path) runs it and
  parses the result.
- LoEdit(in, sheet, edit, at, count, out): makes a row or column edit in
  LibreOffice itself, which refuses one that would change part of a pivot
  table, and writes whether it took it and then what ReadPivots writes.
  lo_edit(office, path, ...) runs it.
"""
import os
import subprocess

MODULE = r"""
Function Prop(sName As String, vValue) As com.sun.star.beans.PropertyValue
  Dim p As New com.sun.star.beans.PropertyValue
  p.Name = sName
  p.Value = vValue
  Prop = p
End Function

Sub Report(sOut As String, sText As String)
  n = FreeFile
  Open sOut For Append As #n
  Print #n, sText
  Close #n
End Sub

Function ColName(ByVal c As Long) As String
  s = ""
  c = c + 1
  Do While c > 0
    s = Chr(65 + (c - 1) Mod 26) & s
    c = (c - 1) \ 26
  Loop
  ColName = s
End Function

Function Area(a) As String
  Area = ColName(a.StartColumn) & (a.StartRow + 1) & ":" & ColName(a.EndColumn) & (a.EndRow + 1)
End Function

Sub MakePivot(sOut As String, sPages As String, sRegions As String, sError As String)
  On Error Goto Failed
  nPages = CInt(sPages)
  nRegions = CInt(sRegions)
  oDoc = StarDesktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, Array(Prop("Hidden", True)))
  oSheets = oDoc.Sheets
  oData = oSheets.getByIndex(0)
  oData.Name = "Data"
  oSheets.insertNewByName("Pivot", 1)
  heads = Array("Region", "Product", "Year", "Kind", "Amount")
  For c = 0 To 4
    oData.getCellByPosition(c, 0).String = heads(c)
  Next
  nRows = 2 * nRegions
  For r = 1 To nRows
    oData.getCellByPosition(0, r).String = "R" & Format((r - 1) Mod nRegions + 1, "00")
    oData.getCellByPosition(1, r).String = IIf(r Mod 2 = 0, "Pen", "Ink")
    oData.getCellByPosition(2, r).Value = 2020 + (r Mod 3)
    oData.getCellByPosition(3, r).String = IIf(r Mod 4 < 2, "A", "B")
    oData.getCellByPosition(4, r).Value = r * 5
  Next
  oTables = oSheets.getByName("Pivot").DataPilotTables
  oDesc = oTables.createDataPilotDescriptor()
  Dim src As New com.sun.star.table.CellRangeAddress
  src.Sheet = 0 : src.StartColumn = 0 : src.StartRow = 0 : src.EndColumn = 4 : src.EndRow = nRows
  oDesc.SourceRange = src
  oDesc.ShowFilterButton = False
  f = oDesc.DataPilotFields.getByName(heads(0))
  f.Orientation = com.sun.star.sheet.DataPilotFieldOrientation.ROW
  For i = 1 To nPages
    f = oDesc.DataPilotFields.getByName(heads(i))
    f.Orientation = com.sun.star.sheet.DataPilotFieldOrientation.PAGE
  Next
  f = oDesc.DataPilotFields.getByName(heads(4))
  f.Orientation = com.sun.star.sheet.DataPilotFieldOrientation.DATA
  f.Function = com.sun.star.sheet.GeneralFunction.SUM
  Dim dest As New com.sun.star.table.CellAddress
  dest.Sheet = 1 : dest.Column = 0 : dest.Row = 0
  oTables.insertNewByName("Sums", dest, oDesc)
  oDoc.storeToURL(ConvertToURL(sOut), Array(Prop("FilterName", "Calc MS Excel 2007 XML")))
  oDoc.close(True)
  Exit Sub
Failed:
  Report(sError, "error " & Err & " at line " & Erl & ": " & Error$)
End Sub

Sub DumpPivots(oDoc, sOut As String)
  For i = 0 To oDoc.Sheets.Count - 1
    oSheet = oDoc.Sheets.getByIndex(i)
    names = oSheet.DataPilotTables.ElementNames
    For k = 0 To UBound(names)
      t = oSheet.DataPilotTables.getByName(names(k))
      Report(sOut, "pivot" & Chr(9) & names(k) & Chr(9) & oSheet.Name & Chr(9) & _
             Area(t.getOutputRangeByType(0)) & Chr(9) & Area(t.getOutputRangeByType(1)))
    Next
    If UBound(names) >= 0 Then
      For r = 0 To 19
        For c = 0 To 7
          s = oSheet.getCellByPosition(c, r).String
          If s <> "" Then Report(sOut, "cell" & Chr(9) & oSheet.Name & Chr(9) & ColName(c) & (r + 1) & Chr(9) & s)
        Next
      Next
    End If
  Next
End Sub

Function Opened(sIn As String)
  Opened = StarDesktop.loadComponentFromURL(ConvertToURL(sIn), "_blank", 0, Array(Prop("Hidden", True)))
End Function

Sub Finish(oDoc, sOut As String, sResaved As String)
  DumpPivots(oDoc, sOut)
  If sResaved <> "" Then oDoc.storeToURL(ConvertToURL(sResaved), Array(Prop("FilterName", "Calc MS Excel 2007 XML")))
  oDoc.close(True)
  Report(sOut, "done")
End Sub

Sub ReadPivots(sIn As String, sOut As String, sResaved As String)
  On Error Goto Failed
  Finish(Opened(sIn), sOut, sResaved)
  Exit Sub
Failed:
  Report(sOut, "error " & Err & " at line " & Erl & ": " & Error$)
End Sub

Sub LoEdit(sIn As String, sSheet As String, sEdit As String, sAt As String, sCount As String, sOut As String)
  On Error Goto Failed
  oDoc = Opened(sIn)
  oSheet = oDoc.Sheets.getByName(sSheet)
  nAt = CLng(sAt) - 1
  nCount = CLng(sCount)
  On Error Goto Refused
  Select Case sEdit
    Case "insert_row" : oSheet.Rows.insertByIndex(nAt, nCount)
    Case "delete_row" : oSheet.Rows.removeByIndex(nAt, nCount)
    Case "insert_col" : oSheet.Columns.insertByIndex(nAt, nCount)
    Case "delete_col" : oSheet.Columns.removeByIndex(nAt, nCount)
  End Select
  Report(sOut, "edit" & Chr(9) & "accepted")
  Goto Done
Refused:
  Report(sOut, "edit" & Chr(9) & "refused")
  Resume Done
Done:
  On Error Goto Failed
  Finish(oDoc, sOut, "")
  Exit Sub
Failed:
  Report(sOut, "error " & Err & " at line " & Erl & ": " & Error$)
End Sub
"""


def _xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


class BasicOffice:
    """A LibreOffice profile of our own holding the macros."""

    def __init__(self, work):
        self.work = os.path.abspath(work)
        self.profile = os.path.join(self.work, "profile")
        self._soffice(["--terminate_after_init"])
        library = os.path.join(self.profile, "user", "basic", "Standard")
        with open(os.path.join(library, "Module1.xba"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">\n'
                    '<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" '
                    'script:language="StarBasic">' + _xml_text(MODULE) + "</script:module>\n")

    def _soffice(self, args):
        subprocess.run(["soffice", "-env:UserInstallation=file://" + self.profile, "--headless", "--norestore",
                        "--nologo", "--nodefault"] + args,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

    def run(self, macro, *args):
        for a in args:
            if '"' in str(a):
                raise ValueError("a macro argument holds a double quote: %s" % a)
        self._soffice(["macro:///Standard.Module1.%s(%s)" % (macro, ",".join('"%s"' % a for a in args))])


def read_pivots(office, path, resaved=""):
    """What LibreOffice reads of the pivot tables of the file at path:
    (pivots, cells), pivots a list of (name, sheet, whole, table) and cells
    a dict of (sheet, cell) to text; saved as xlsx at resaved when given."""
    out = os.path.join(office.work, "read_pivots.txt")
    if os.path.exists(out):
        os.remove(out)
    office.run("ReadPivots", os.path.abspath(path), out, os.path.abspath(resaved) if resaved else "")
    result = _parse(out, path)
    return result["pivots"], result["cells"]


def _parse(out, path):
    with open(out) as f:
        lines = f.read().splitlines()
    os.remove(out)
    if not lines or lines[-1] != "done":
        raise RuntimeError("LibreOffice did not read %s: %s" % (path, lines[-1] if lines else "no answer"))
    result = {"pivots": [], "cells": {}, "edit": None}
    for line in lines[:-1]:
        fields = line.split("\t")
        if fields[0] == "pivot":
            result["pivots"].append(tuple(fields[1:5]))
        elif fields[0] == "cell":
            result["cells"][(fields[1], fields[2])] = fields[3]
        elif fields[0] == "edit":
            result["edit"] = fields[1]
    return result


def lo_edit(office, path, sheet, edit, at, count):
    """LibreOffice's own row or column edit of the file at path (edit one of
    insert_row, delete_row, insert_col, delete_col): whether it took it
    ("accepted" or "refused"), then what read_pivots gives after it."""
    out = os.path.join(office.work, "lo_edit.txt")
    if os.path.exists(out):
        os.remove(out)
    office.run("LoEdit", os.path.abspath(path), sheet, edit, at, count, out)
    result = _parse(out, path)
    return result["edit"], result["pivots"], result["cells"]


def make_pivot(office, path, pages, regions):
    """LibreOffice's workbook of MakePivot, saved at path."""
    error = os.path.join(office.work, "make_pivot.error")
    office.run("MakePivot", os.path.abspath(path), pages, regions, error)
    if os.path.exists(error):
        with open(error) as f:
            message = f.read().strip()
        os.remove(error)
        raise RuntimeError(message)
    if not os.path.exists(path):
        raise RuntimeError("LibreOffice made no %s" % path)
