// The workbook as python3-openpyxl reads it, for the tests that compare a
// file with the copy the document saves of it (or with the document's own
// dump of its values). One script serves them all: it gathers what openpyxl
// reads of a file under keys whose first item names the section ("F" and "C"
// the formula and cached views of the values, "style", "link", "comment",
// "table", "image", "columns", "row", "page setup", ...), compares two such
// views and prints each key that differs with both values.
#pragma once

#include <fstream>
#include <string>
#include <utility>

#include "package/package_util.h"
#include "package/test_util.h"

namespace package_test {

// Turns an xlsx file into a flat Python dictionary and compares it with a second file or with a
// tab-separated dump, so that a test needs only the printed report. Each run loads the workbook
// twice, once for formulas and once for cached results, and walks both in step, sheet by sheet.
// What a save may change without changing the meaning is levelled out before the comparison:
// default attributes, numbering, the order of ranges and the splitting of column runs. The C++
// function below writes the script into the test's folder and starts it; the script's arguments
// choose the sections and the mode.
inline constexpr const char* openpyxl_view_script = R"PY(
import hashlib, re, sys, datetime, warnings
import openpyxl
from openpyxl.utils.datetime import to_excel
from openpyxl.utils import get_column_letter, column_index_from_string
from openpyxl.xml.functions import tostring
from openpyxl.cell.cell import Cell, MergedCell
from openpyxl.styles.cell_style import StyleArray

# openpyxl warns of parts it does not read (extensions, slicers, ...).
warnings.simplefilter('ignore')

# openpyxl leaves _xHHHH_ escapes of texts as written; the format reads
# them as the character they name, as other spreadsheet programs show them.
def unescape(s):
    return re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), s)

def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t').replace('\r', '\\r')

# A cell's value in the canonical form: numbers and dates as numbers (dates
# as serials of the workbook's date system), rich texts as their plain text.
def canon(cell, epoch):
    v = cell.value
    if v is None:
        return None
    if isinstance(v, bool):
        return ('b', '1' if v else '0')
    if isinstance(v, (int, float)):
        return ('n', float(v))
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return ('n', float(to_excel(v, epoch)))
    s = str(v)
    if cell.data_type == 'e':
        return ('e', s)
    if cell.data_type == 'f':
        return ('f', esc(s))
    if s == '':
        return None
    return ('s', esc(s))

# The schema's default values of attributes: openpyxl reads an attribute
# the file leaves out as None and one written with its default as that
# value, though both mean the same, so attributes of these values are left
# out of the comparison.
DEFAULTS = {
    'sheetFormatPr': dict(baseColWidth='8', customHeight='0', zeroHeight='0', thickTop='0', thickBottom='0',
                          outlineLevelRow='0', outlineLevelCol='0'),
    'headerFooter': dict(differentOddEven='0', differentFirst='0', scaleWithDoc='1', alignWithMargins='1'),
    'definedName': dict(hidden='0', function='0', vbProcedure='0', xlm='0', publishToServer='0',
                        workbookParameter='0'),
    'pageSetup': dict(paperSize='1', scale='100', firstPageNumber='1', fitToWidth='1', fitToHeight='1',
                      pageOrder='downThenOver', orientation='default', usePrinterDefaults='1', blackAndWhite='0',
                      draft='0', cellComments='none', useFirstPageNumber='0', errors='displayed',
                      horizontalDpi='600', verticalDpi='600', copies='1'),
    'printOptions': dict(horizontalCentered='0', verticalCentered='0', headings='0', gridLines='0',
                         gridLinesSet='1'),
    'sheetPr': dict(syncHorizontal='0', syncVertical='0', transitionEvaluation='0', transitionEntry='0',
                    published='1', filterMode='0', enableFormatConditionsCalculation='1'),
    'pageSetUpPr': dict(autoPageBreaks='1', fitToPage='0'),
    'outlinePr': dict(applyStyles='0', summaryBelow='1', summaryRight='1', showOutlineSymbols='1'),
    'sheetView': dict(windowProtection='0', showFormulas='0', showGridLines='1', showRowColHeaders='1',
                      showZeros='1', rightToLeft='0', tabSelected='0', showRuler='1', showOutlineSymbols='1',
                      defaultGridColor='1', showWhiteSpace='1', view='normal', colorId='64', zoomScale='100',
                      zoomScaleNormal='0', zoomScaleSheetLayoutView='0', zoomScalePageLayoutView='0'),
    'selection': dict(pane='topLeft', activeCellId='0', activeCell='A1', sqref='A1'),
    'pane': dict(xSplit='0', ySplit='0', activePane='topLeft', state='split'),
    'workbookView': dict(visibility='visible', minimized='0', showHorizontalScroll='1', showVerticalScroll='1',
                         showSheetTabs='1', tabRatio='600', firstSheet='0', activeTab='0',
                         autoFilterDateGrouping='1'),
    'sheetProtection': dict(sheet='0', objects='0', scenarios='0', formatCells='1', formatColumns='1',
                            formatRows='1', insertColumns='1', insertRows='1', insertHyperlinks='1',
                            deleteColumns='1', deleteRows='1', selectLockedCells='0', sort='1', autoFilter='1',
                            pivotTables='1', selectUnlockedCells='0'),
    'alignment': dict(horizontal='general', vertical='bottom', textRotation='0', wrapText='0', indent='0',
                      relativeIndent='0', justifyLastLine='0', shrinkToFit='0', readingOrder='0'),
    'protection': dict(locked='1', hidden='0'),
    'border': dict(diagonalUp='0', diagonalDown='0', outline='1'),
    'dataValidation': dict(type='none', errorStyle='stop', imeMode='noControl', operator='between',
                           allowBlank='0', showDropDown='0', showInputMessage='0', showErrorMessage='0'),
    'table': dict(headerRowCount='1', totalsRowCount='0', insertRow='0', insertRowShift='0', published='0',
                  totalsRowShown='1'),
    # rank and text say nothing in rules of other types than top10 and text.
    'cfRule': dict(stopIfTrue='0', aboveAverage='1', percent='0', bottom='0', equalAverage='0', rank='0',
                   text=''),
    'filters': dict(blank='0', calendarType='none'),
    'filterColumn': dict(hiddenButton='0', showButton='1'),
    'sortState': dict(columnSort='0', caseSensitive='0', sortMethod='none'),
    'sortCondition': dict(descending='0', sortBy='value', iconId='0'),
    # Left out, the stripes and first and last column are not shown.
    'tableStyleInfo': dict(showFirstColumn='0', showLastColumn='0', showRowStripes='0', showColumnStripes='0'),
    'dataBar': dict(minLength='10', maxLength='90', showValue='1'),
    'iconSet': dict(iconSet='3TrafficLights1', showValue='1', percent='1', reverse='0'),
    'cfvo': dict(gte='1'),
}

def local(tag):
    return tag.rsplit('}', 1)[-1]

# A selection as its meaning: cells without "$" marks, its ranges in order
# and activeCellId counting to the same range in that order.
def same_selection(sel):
    if sel.activeCell:
        sel.activeCell = sel.activeCell.replace('$', '')
    if sel.sqref:
        ranges = str(sel.sqref).replace('$', '').split()
        active = int(sel.activeCellId or 0)
        named = ranges[active] if active < len(ranges) else None
        ranges = sorted(set(ranges))
        sel.sqref = ' '.join(ranges)
        sel.activeCellId = ranges.index(named) if named in ranges else sel.activeCellId

# An openpyxl object as the XML openpyxl would write of it, without the
# attributes named in drop (numbering that a save may change) and those of
# their default values.
def xml(obj, drop=(), tagname=None):
    if obj is None:
        return None
    tree = obj.to_tree(tagname) if tagname else obj.to_tree()
    if tree is None:
        return None
    for el in tree.iter():
        for a in drop:
            el.attrib.pop(a, None)
        defaults = DEFAULTS.get(local(el.tag), {})
        for a in [a for a, v in el.attrib.items() if defaults.get(a) == v]:
            del el.attrib[a]
        tag = local(el.tag)
        if tag == 'border':
            # An empty edge is no edge; start and end are the newer names of
            # left and right.
            for edge in [c for c in el if not len(c) and not c.attrib]:
                el.remove(edge)
            names = [local(c.tag) for c in el]
            for c in el:
                if local(c.tag) in FLIPPED and FLIPPED[local(c.tag)] not in names:
                    c.tag = c.tag[:-len(local(c.tag))] + FLIPPED[local(c.tag)]
        elif tag == 'font':
            for c in [c for c in el if local(c.tag) in FONT_DEFAULTS and FONT_DEFAULTS[local(c.tag)] == c.get('val')]:
                el.remove(c)
    return tostring(tree).decode('utf-8')

FLIPPED = {'start': 'left', 'end': 'right'}
# Font properties written with the value their absence means.
FONT_DEFAULTS = dict(b='0', i='0', strike='0', outline='0', shadow='0', condense='0', extend='0',
                     vertAlign='baseline', u='none', family='0')

def anchor_text(a):
    kind = type(a).__name__
    if isinstance(a, str):
        return 'cell ' + a
    def marker(m):
        return '%d,%d+%d,%d' % (m.col, m.row, m.colOff, m.rowOff)
    text = kind
    # A two-cell anchor moves and sizes with its cells unless it says otherwise.
    if getattr(a, 'editAs', None) not in (None, 'twoCell'):
        text += ' ' + a.editAs
    if getattr(a, '_from', None) is not None:
        text += ' from ' + marker(a._from)
    if getattr(a, 'to', None) is not None:
        text += ' to ' + marker(a.to)
    if getattr(a, 'ext', None) is not None and kind != 'TwoCellAnchor':
        text += ' ext %dx%d' % (a.ext.width, a.ext.height)
    if getattr(a, 'pos', None) is not None:
        text += ' pos %d,%d' % (a.pos.x, a.pos.y)
    return text

def named_style(cell):
    # openpyxl fails to name the style of a cell whose file lists more cell
    # style formats than named styles (LibreOffice writes such files).
    try:
        return cell.style
    except IndexError:
        return '?'

def style_text(cell, cache):
    # openpyxl makes up the styles of the cells a merge covers from the
    # borders of its first cell; they are not compared.
    if cell._style is None or isinstance(cell, MergedCell):
        return None
    key = tuple(cell._style)
    text = cache.get(key)
    if text is None:
        text = '|'.join(x or '' for x in (
            xml(cell.font), xml(cell.fill), xml(cell.border), xml(cell.alignment, tagname='alignment'),
            xml(cell.protection, tagname='protection'))) + '|' + cell.number_format + '|' + named_style(cell)
        cache[key] = text
    return text

def column_runs(ws, style_of):
    # openpyxl keeps a <col> element per key, so a run written as one element
    # or as several reads differently: each column's properties are compared,
    # gathered again into runs of equal properties.
    cols = {}
    for cd in ws.column_dimensions.values():
        lo = cd.min or column_index_from_string(cd.index)
        hi = cd.max or lo
        text = 'width %r hidden %r level %r collapsed %r style %s' % (
            cd.width, bool(cd.hidden), cd.outlineLevel or 0, bool(cd.collapsed), style_of(cd))
        for c in range(lo, min(hi, 16384) + 1):
            cols[c] = text
    runs = {}
    start = None
    for c in sorted(cols):
        if start is None or c != prev + 1 or cols[c] != cols[start]:
            start = c
        runs.setdefault(start, [c, cols[c]])[0] = c
        prev = c
    return {'%s:%s' % (get_column_letter(s), get_column_letter(e)): t for s, (e, t) in runs.items()}

def view(path):
    out = {}
    wb = openpyxl.load_workbook(path)
    cached = openpyxl.load_workbook(path, data_only=True)
    out[('sheets',)] = [(ws.title, ws.sheet_state) for ws in wb.worksheets]
    for i, dn in enumerate(wb.defined_names.definedName):
        out[('name', i)] = xml(dn)
    for i, v in enumerate(wb.views):
        out[('workbook view', i)] = xml(v)
    out[('workbook protection',)] = xml(wb.security)
    cache = {}
    # The style of a cell of the first cell format.
    default_style = None
    if wb.worksheets:
        probe = wb.worksheets[0].cell(row=1048576, column=16384)
        probe._style = StyleArray()
        default_style = style_text(probe, cache)
        del wb.worksheets[0]._cells[(1048576, 16384)]
    out[('default style',)] = default_style

    # The style of a row or column: "-" for none or the default one.
    def style_of(dim):
        if dim._style is None:
            return '-'
        text = style_text(Cell(dim.parent, row=1, column=1, style_array=dim._style), cache)
        return '-' if text == default_style else text
    for ws, wsc in zip(wb.worksheets, cached.worksheets):
        t = ws.title
        for view_name, sheet in (('F', ws), ('C', wsc)):
            for row in sheet.iter_rows():
                for c in row:
                    value = canon(c, wb.epoch)
                    if value is not None:
                        out[(view_name, t, c.coordinate)] = value
                    elif c.data_type == 'inlineStr':
                        # openpyxl reads no v of an inlineStr cell (the text
                        # result of a formula, as some writers give it): a
                        # value it could not read matches any.
                        out[(view_name, t, c.coordinate)] = UNREAD
        for row in ws.iter_rows():
            for c in row:
                # A cell of the first cell format has the workbook's default
                # style, whether or not its file names that format.
                style = style_text(c, cache)
                if style is not None and style != default_style:
                    out[('style', t, c.coordinate)] = style
                if c.hyperlink is not None:
                    h = c.hyperlink
                    out[('link', t, c.coordinate)] = 'target %r location %r tooltip %r display %r' % (
                        h.target, h.location, h.tooltip, h.display)
                if c.comment is not None:
                    out[('comment', t, c.coordinate)] = '%r by %r' % (c.comment.text, c.comment.author)
        out[('properties', t)] = xml(ws.sheet_properties)
        out[('format', t)] = xml(ws.sheet_format)
        for i, v in enumerate(ws.views.sheetView):
            for sel in v.selection:
                same_selection(sel)
            out[('view', t, i)] = xml(v)
        out[('merges', t)] = sorted(str(r) for r in ws.merged_cells.ranges)
        for dv in ws.data_validations.dataValidation:
            out[('validation', t, ' '.join(sorted(str(dv.sqref).split())))] = xml(dv, drop=('sqref',))
        for cf in ws.conditional_formatting:
            for i, rule in enumerate(cf.rules):
                # Priorities are numbered anew on saving; the order of the
                # rules of a range is compared.
                out[('conditional format', t, ' '.join(sorted(str(cf.sqref).split())), i)] = (
                    xml(rule, drop=('priority', 'dxfId')) + ' ' + (xml(rule.dxf) or 'no dxf'))
        for table in ws.tables.values():
            out[('table', t, table.name)] = xml(table, drop=('id',))
        for i, text in enumerate(sorted('%s %s %d bytes md5 %s' % (anchor_text(im.anchor), im.format, len(im._data()),
                                                                   hashlib.md5(im._data()).hexdigest())
                                        for im in ws._images)):
            out[('image', t, i)] = text
        for i, text in enumerate(sorted('%s %s' % (type(ch).__name__, anchor_text(ch.anchor)) for ch in ws._charts)):
            out[('chart', t, i)] = text
        for p in ws._pivots:
            out[('pivot', t, p.name)] = 'at %s cache fields %d' % (p.location.ref, len(p.cache.cacheFields))
        # The options of a sheet that is not protected are not in force.
        out[('protection', t)] = xml(ws.protection) if ws.protection.sheet else 'not protected'

        for run, text in column_runs(ws, style_of).items():
            out[('columns', t, run)] = text
        for r, rd in ws.row_dimensions.items():
            # openpyxl reads customHeight from the presence of ht.
            text = 'ht %r hidden %r level %r collapsed %r style %s' % (
                rd.ht, bool(rd.hidden), rd.outlineLevel or 0, bool(rd.collapsed), style_of(rd))
            if text != 'ht None hidden False level 0 collapsed False style -':
                out[('row', t, r)] = text
        # The r:id of the printer settings is renumbered on saving.
        out[('page setup', t)] = xml(ws.page_setup, drop=('{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id',))
        out[('margins', t)] = xml(ws.page_margins)
        out[('print options', t)] = xml(ws.print_options)
        out[('header footer', t)] = xml(ws.HeaderFooter)
        out[('print titles', t)] = '%r %r %r' % (ws.print_title_rows, ws.print_title_cols, ws.print_area)
        out[('breaks', t)] = '%s %s' % (xml(ws.row_breaks), xml(ws.col_breaks))
        out[('autofilter', t)] = xml(ws.auto_filter)
    return out

UNREAD = ('unread',)

def same(a, b):
    if a == UNREAD or b == UNREAD:
        return True
    if a is None or b is None:
        return a is b
    if isinstance(a, tuple) and len(a) == 2 and a[0] in 'nsbef':
        if not isinstance(b, tuple) or a[0] != b[0]:
            return False
        if a[0] == 'n':
            return a[1] == b[1] or abs(a[1] - b[1]) <= 1e-9 * max(1.0, abs(a[1]))
        if a[0] == 's':
            return a[1] == b[1] or unescape(a[1]) == b[1] or a[1] == unescape(b[1])
    return a == b

def compare(first, second):
    lines = []
    for key in sorted(set(first) | set(second), key=str):
        if not same(first.get(key), second.get(key)):
            lines.append('%r\n    original: %r\n    saved:    %r' % (key, first.get(key), second.get(key)))
    return lines

def from_dump(path):
    # The lines a test writes of a loaded document: "sheet", name, state, or
    # view, sheet, cell, kind, value.
    out = {('sheets',): []}
    with open(path, encoding='utf-8') as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if parts[0] == 'sheet':
                out[('sheets',)].append((parts[1], parts[2]))
                continue
            view_name, sheet, coord, kind, value = parts
            out[(view_name, sheet, coord)] = (kind, float(value) if kind == 'n' else value)
    return out

def report(first, second):
    diffs = compare(first, second)
    for d in diffs:
        print(d)
    cells = len([k for k in first if k[0] == 'F'])
    return 'cells %d differences %d' % (cells, len(diffs))

# view.py SECTIONS ours|pair LEFT RIGHT: one file against our dump of it
# (ours) or against another file (pair); view.py SECTIONS pairs LIST: the
# pairs of LIST's lines (name, original, saved; tab-separated), each
# reported after "== name" and closed by "result NAME cells N differences M"
# (or "result NAME skipped" when openpyxl cannot read the original).
# SECTIONS is "all" or a comma-separated list of the keys' first items.
sections, mode = sys.argv[1], sys.argv[2]
def chosen(v):
    return v if sections == 'all' else {k: x for k, x in v.items() if k[0] in sections.split(',')}
if mode in ('ours', 'pair'):
    first = chosen(view(sys.argv[3]))
    second = chosen(from_dump(sys.argv[4]) if mode == 'ours' else view(sys.argv[4]))
    print(report(first, second))
else:
    for line in open(sys.argv[3], encoding='utf-8'):
        name, left, right = line.rstrip('\n').split('\t')
        print('== ' + name)
        views = []
        for which, path in (('original', left), ('saved file', right)):
            try:
                views.append(chosen(view(path)))
            except Exception as e:
                print('%s unreadable: %s: %s' % (which, type(e).__name__, e))
                break
        outcome = 'skipped' if not views else 'differences 1' if len(views) == 1 else report(*views)
        print('result %s %s' % (name, outcome))
)PY";

// Runs the script in the folder with the arguments (already quoted); answers
// its exit status and what it printed.
inline std::pair<int, std::string> run_openpyxl_view(const temp_dir_t& dir, const std::string& arguments) {
    // The file name is fixed, so each call with the same folder writes to the same path and
    // replaces the script of the call before. Calls that share a folder must therefore run one
    // after the other.
    const std::string script = dir.file("openpyxl_view.py");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before Python is started on it. A named stream still open at the next line
    // could leave the end of the script in its buffer, and Python would read a cut-off file.
    std::ofstream(script) << openpyxl_view_script;
    // The script path is put in single quotes here, so it may hold spaces but no single quote; the
    // arguments are appended as they are, so the caller quotes its own paths, as in: all pair
    // 'a.xlsx' 'b.xlsx'. Differences do not change the exit status: the script ends with 0 however
    // many it prints, so a caller must also read the "differences N" text. An unreadable file
    // raises and gives a non-zero status in the ours and pair modes, while pairs catches it,
    // reporting "skipped" for an original and "differences 1" for a saved copy. A dump holds only
    // sheets and cell values, so ours needs sections such as sheets,F,C.
    return run_command("/usr/bin/python3 '" + script + "' " + arguments);
}

}  // namespace package_test
