#!/usr/bin/python3
"""Differential formats that switch settings off, against LibreOffice (outside CI).

Writes a workbook whose conditional formats apply three differential formats
that take settings away from the cells they cover (bold, italic, strike and
underline given as off; patternType "none" with colours; border lines of
style "none"), and whose cell format's alignment carries an attribute the
library does not read (mergeCell). libkiv.so loads and saves it; LibreOffice
converts the original and the saved copy to flat ODS, and the conditional
styles it makes of the two are printed side by side. The saved copy's must
say what the original's say (font weight normal, no background, no border);
a border written with its empty diagonal reads there as "no diagonal" too.

Usage: scripts/lo_dxf_forms.py [build-dir]   (default: build)
Exit status 0 when the conditional styles' settings agree.
"""
import zipfile, ctypes, subprocess, re, sys, os, tempfile
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
os.chdir(tempfile.mkdtemp())
M='http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R='http://schemas.openxmlformats.org/officeDocument/2006/relationships'
CT='application/vnd.openxmlformats-officedocument.spreadsheetml.'
styles=('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet xmlns="%s">'
 '<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>'
 '<font><b/><i/><u/><strike/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>'
 '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
 '<fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/><bgColor indexed="64"/></patternFill></fill></fills>'
 '<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>'
 '<border><left style="thick"><color indexed="64"/></left><right style="thick"><color indexed="64"/></right><top style="thick"><color indexed="64"/></top><bottom style="thick"><color indexed="64"/></bottom><diagonal/></border></borders>'
 '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
 '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
 '<xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1"><alignment horizontal="center" mergeCell="0"/></xf></cellXfs>'
 '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
 '<dxfs count="3"><dxf><font><b val="0"/><i val="0"/><strike val="0"/><u val="none"/></font></dxf>'
 '<dxf><fill><patternFill patternType="none"><fgColor indexed="64"/><bgColor auto="1"/></patternFill></fill></dxf>'
 '<dxf><border><left style="none"/><right style="none"/><top style="none"/><bottom style="none"/><vertical/><horizontal/></border></dxf></dxfs>'
 '<tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>') % M
cells=''.join('<c r="%s1" s="1"><v>%d</v></c>' % (c, i+1) for i, c in enumerate('ABC'))
rules=''.join('<conditionalFormatting sqref="%s1"><cfRule type="cellIs" dxfId="%d" priority="%d" operator="greaterThan"><formula>0</formula></cfRule></conditionalFormatting>' % (c, i, i+1) for i, c in enumerate('ABC'))
sheet='<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="%s" xmlns:r="%s"><sheetData><row r="1">%s</row></sheetData>%s</worksheet>' % (M, R, cells, rules)
with zipfile.ZipFile('orig.xlsx','w') as z:
    z.writestr('[Content_Types].xml','<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/></Types>' % (CT,CT,CT))
    z.writestr('_rels/.rels','<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % R)
    z.writestr('xl/workbook.xml','<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % (M,R))
    z.writestr('xl/_rels/workbook.xml.rels','<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/></Relationships>' % (R,R))
    z.writestr('xl/worksheets/sheet1.xml', sheet)
    z.writestr('xl/styles.xml', styles)
lib=ctypes.CDLL(os.path.join(BUILD, 'libkiv.so'))
lib.doc_load.restype=ctypes.c_void_p; lib.doc_load.argtypes=[ctypes.c_char_p]
lib.doc_save.argtypes=[ctypes.c_void_p, ctypes.c_char_p]
lib.run_msg.restype=ctypes.c_char_p
d=lib.doc_load(b'orig.xlsx'); print('load', bool(d), lib.run_msg())
if not d:
    sys.exit(1)
print('save', lib.doc_save(d, os.path.abspath('saved.xlsx').encode()), lib.run_msg())

subprocess.run(['soffice', '--headless', '-env:UserInstallation=file://' + os.path.abspath('profile'),
                '--convert-to', 'fods', 'orig.xlsx', 'saved.xlsx'], check=True, capture_output=True, timeout=300)
def conditional_styles(path):
    s = open(path, encoding='utf-8').read()
    found = {}
    for m in re.finditer(r'<style:style style:name="(ConditionalStyle[^"]*)"[^>]*>(.*?)</style:style>', s, re.S):
        found[m.group(1)] = set(re.findall(r'([\w:-]+)="([^"]*)"', m.group(2)))
    return found
orig, saved = conditional_styles('orig.fods'), conditional_styles('saved.fods')
ok = bool(orig) and orig.keys() == saved.keys()
for name in sorted(orig):
    extra = saved.get(name, set()) - orig[name]
    missing = orig[name] - saved.get(name, set())
    print(name, 'original:', sorted(orig[name]))
    print(name, 'saved:   ', sorted(saved.get(name, set())))
    # An empty diagonal line written beside the others reads as no diagonal.
    ok = ok and not missing and all(k.startswith('style:diagonal') and v == 'none' for k, v in extra)
print('agree' if ok else 'differ')
sys.exit(0 if ok else 1)
