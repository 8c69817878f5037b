// Records whose places, sizes or shapes are written in a way the library
// cannot use, or in another legal way: the file loads, the value (or the one
// record) is left out with a message naming the part, the element and the
// value, the rest stays, the saved copy loads again without a message of its
// own, and python3-openpyxl reads it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/table/cell/cell_view.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

constexpr const char* rp_sheet_entry = "xl/worksheets/sheet1.xml";

const std::string rp_margins =
    "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";

// A sheet as the spreadsheet application writes it: its settings, the
// cells, then what follows them.
std::string rp_sheet(const std::string& before, const std::string& rows, const std::string& after = rp_margins) {
    return sheet_xml(before + "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                              "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>" +
                     rows + "</sheetData>" + after);
}

kiv::worktable_t& rp_table(kiv::xml_document_t& doc) {
    return *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
}

// The package of `entries` written, loaded with the message `message` (a
// part of the last message; empty: no message), saved, and the copy loaded
// again without a message. Answers the saved package's entries.
entry_list rp_load_save(const temp_dir_t& dir, const std::string& name, const entry_list& entries,
                        const std::string& message, kiv::xml_document_t& doc, std::vector<std::string>& saved_paths) {
    const std::string path = dir.file(name + ".xlsx");
    write_package(path, entries);
    kiv::runtime_message::get().add_msg("before");
    EXPECT_NO_THROW(doc.load(path.c_str(), false));
    const std::string told = kiv::runtime_message::get().text();
    if (message.empty())
        EXPECT_EQ(told, "before");
    else
        EXPECT_NE(told.find(message), std::string::npos) << told;
    const std::string saved = dir.file(name + "_saved.xlsx");
    EXPECT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
    saved_paths.push_back(saved);
    kiv::runtime_message::get().add_msg("again");
    kiv::xml_document_t again;
    EXPECT_NO_THROW(again.load(saved.c_str(), false));
    EXPECT_EQ(kiv::runtime_message::get().text(), "again");
    return read_package(saved);
}

// Runs the python3 script (written to `name` in the folder) on the files;
// answers the lines it printed.
std::vector<std::string> rp_script_lines(const temp_dir_t& dir, const std::string& name, const std::string& text,
                                         const std::vector<std::string>& paths) {
    const std::string script = dir.file(name);
    std::ofstream(script) << text;
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const std::string& p : paths) command += " '" + p + "'";
    const auto [status, output] = run_command(command);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end - at));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

// Every file opens in openpyxl; answers what it reads of the first sheet's
// cells, one line per file ("A1=1 B1=x ...").
std::vector<std::string> rp_openpyxl(const temp_dir_t& dir, const std::vector<std::string>& paths) {
    return rp_script_lines(dir, "cells.py",
                           "import sys, warnings, openpyxl\n"
                           "warnings.simplefilter('ignore')\n"
                           "def show(v):\n"
                           "    return getattr(v, 'text', v)\n"
                           "for path in sys.argv[1:]:\n"
                           "    ws = openpyxl.load_workbook(path).worksheets[0]\n"
                           "    print(' '.join('%s=%s' % (c.coordinate, show(c.value)) for row in ws.iter_rows()\n"
                           "                   for c in row if c.value is not None))\n",
                           paths);
}

const std::string rp_part = std::string(rp_sheet_entry) + ", element ";

// A sheet setting naming a cell or a range that is none, and a paper size
// that is no measure, leave that value out; the rest of the sheet loads.
TEST(RecordPlacesFiles, SettingsOfNoPlaceOrSizeLeaveTheValueOut) {
    const std::string cell = "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>";
    struct rp_case {
        const char* name;
        std::string sheet;
        std::string message;
        const char* gone;  // what the saved sheet no longer holds
        const char* kept;  // ... and what it still holds
    };
    const rp_case cases[] = {
        {"sync_ref", rp_sheet("<sheetPr syncHorizontal=\"1\" syncRef=\"abc\"><tabColor rgb=\"FFFF0000\"/></sheetPr>", cell),
         rp_part + "sheetPr: the syncRef \"abc\" names no cell of the sheet; it is left out.", "syncRef",
         "tabColor"},
        {"custom_view_top_left",
         rp_sheet("", cell,
                  "<customSheetViews><customSheetView guid=\"{6F3C1D2A-0000-4000-8000-000000000001}\" "
                  "showGridLines=\"0\" topLeftCell=\"abc\">" + rp_margins +
                      "</customSheetView></customSheetViews>" + rp_margins),
         rp_part + "customSheetView: the topLeftCell \"abc\" names no cell of the sheet; it is left out.",
         "topLeftCell", "showGridLines=\"0\""},
        {"paper_height_text",
         rp_sheet("", cell, rp_margins + "<pageSetup paperHeight=\"abc\" paperWidth=\"210mm\" orientation=\"landscape\"/>"),
         rp_part + "pageSetup: the paperHeight \"abc\" is no measure; it is left out.", "paperHeight",
         "paperWidth=\"210mm\""},
        {"paper_width_unit",
         rp_sheet("", cell, rp_margins + "<pageSetup paperHeight=\"297mm\" paperWidth=\"297xx\" orientation=\"landscape\"/>"),
         rp_part + "pageSetup: the paperWidth \"297xx\" is no measure (its unit is none of pt, pc, pi, mm, cm and "
                   "in); it is left out.",
         "paperWidth", "paperHeight=\"297mm\""},
        {"published_source",
         rp_sheet("", cell,
                  rp_margins + "<webPublishItems count=\"1\"><webPublishItem id=\"3\" divId=\"d\" sourceType=\"range\" "
                               "sourceRef=\"A1:\" destinationFile=\"C:\\page.htm\"/></webPublishItems>"),
         rp_part + "webPublishItem: the sourceRef \"A1:\" names no range of the sheet; it is left out.", "sourceRef",
         "divId=\"d\""},
    };
    temp_dir_t dir;
    std::vector<std::string> saved;
    for (const rp_case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::xml_document_t doc;
        const entry_list after = rp_load_save(dir, c.name, minimal_package({{rp_sheet_entry, c.sheet}}), c.message, doc, saved);
        EXPECT_EQ(std::get<int>(*rp_table(doc).get_cell(1, 1).value()), 7);
        const std::string sheet = entry_of(after, rp_sheet_entry);
        EXPECT_EQ(sheet.find(c.gone), std::string::npos) << sheet;
        EXPECT_NE(sheet.find(c.kept), std::string::npos) << sheet;
    }
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    for (const std::string& line : rp_openpyxl(dir, saved)) EXPECT_EQ(line, "A1=7");
}

// Formula ranges and cells written with "$" marks or a sheet prefix are the
// range and cells they name; a value the formula's type does not use (the si
// of a formula that is not shared, the r2 of a one-variable data table) is
// ignored when it cannot be read. A shared formula's cell read without r
// outside its group's range widens the range, so that it names the cell.
TEST(RecordPlacesFiles, FormulaRangesWrittenAnotherLegalWayKeepTheirFormulas) {
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"$A$1:$A$2\">B1:B2*2</f><v>2</v></c>"
        "<c r=\"B1\"><v>1</v></c><c r=\"C1\"><f t=\"shared\" ref=\"Sheet1!C1:C2\" si=\"0\">B1+1</f><v>2</v></c>"
        "<c><f t=\"shared\" si=\"0\"/><v>8</v></c>"
        "<c r=\"E1\"><f si=\"\">B1*3</f><v>3</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>4</v></c><c r=\"B2\"><v>2</v></c><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"G4\"><v>5</v></c></row>"
        "<row r=\"5\"><c r=\"F5\"><v>1</v></c><c r=\"G5\"><f t=\"dataTable\" ref=\"G5:G6\" dt2D=\"0\" dtr=\"0\" "
        "r1=\"$F$5\" r2=\"\"/><v>5</v></c></row>"
        "<row r=\"6\"><c r=\"F6\"><v>2</v></c><c r=\"G6\"><v>5</v></c></row>";
    temp_dir_t dir;
    std::vector<std::string> saved;
    kiv::xml_document_t doc;
    const entry_list after =
        rp_load_save(dir, "formula_refs", minimal_package({{rp_sheet_entry, rp_sheet("", rows)}}), "", doc, saved);
    kiv::worktable_t& t = rp_table(doc);
    EXPECT_EQ(t.get_cell(1, 1).get_formula_expr(), "B1:B2*2");
    EXPECT_EQ(t.get_cell(1, 3).get_formula_expr(), "B1+1");
    EXPECT_EQ(t.get_cell(1, 5).get_formula_expr(), "B1*3");
    EXPECT_EQ(t.get_cell(5, 7).kind(), 8);
    const std::string sheet = entry_of(after, rp_sheet_entry);
    EXPECT_NE(sheet.find("<f t=\"array\" ref=\"A1:A2\">B1:B2*2</f>"), std::string::npos) << sheet;
    // The follower placed at D1 lies in its group's range.
    EXPECT_NE(sheet.find("<f t=\"shared\" ref=\"C1:D2\" si=\"0\">B1+1</f>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"D1\"><f t=\"shared\" si=\"0\">"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<f>B1*3</f>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("r1=\"F5\""), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("r2="), std::string::npos) << sheet;
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    EXPECT_EQ(rp_openpyxl(dir, saved),
              std::vector<std::string>{"A1==B1:B2*2 B1=1 C1==B1+1 D1==C1+1 E1==B1*3 A2=4 B2=2 C2==B2+1 G4=5 F5=1 "
                                       "G5== F6=2 G6=5"});
}

// The cells of a row: an array formula's member keeps its cached empty
// text; cells without r past the last column are left out with a message,
// as a cell whose r names a column past it is; a cell that comes again in
// its row replaces the one read before it.
TEST(RecordPlacesFiles, CellsOfARowKeepWhatTheSheetCanHold) {
    std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"str\"><f t=\"array\" ref=\"A1:A2\">IF(B1:B2&gt;0,\"\",\"x\")</f><v></v></c>"
        "<c r=\"B1\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"str\"><v></v></c><c r=\"B2\"><v>2</v></c><c r=\"C2\" t=\"str\"><v></v></c></row>"
        "<row r=\"3\">";
    for (int col = 1; col <= kiv::max_cols + 2; ++col) rows += "<c><v>" + std::to_string(col) + "</v></c>";
    rows += "</row><row r=\"4\"><c r=\"A4\"><v>1</v></c><c r=\"A4\" t=\"str\"><f>\"a\"</f><v>a</v></c>"
            "<c r=\"B4\"><v>3</v></c><c r=\"A4\"><v>4</v></c><c><v>5</v></c></row>";
    temp_dir_t dir;
    std::vector<std::string> saved;
    kiv::xml_document_t doc;
    rp_load_save(dir, "row_cells", minimal_package({{rp_sheet_entry, rp_sheet("", rows)}}),
                 rp_part + "c (row 3): the r \"\" is missing, and the cell would follow the last column of the sheet; "
                           "the cell is left out. It is the first of 2 values",
                 doc, saved);
    kiv::worktable_t& t = rp_table(doc);
    // The member's empty text stays; a text result without a formula that is empty is no value.
    EXPECT_EQ(t.get_cell(2, 1).kind(), 4);
    EXPECT_EQ(t.get_cell(2, 1).get_text(), "");
    EXPECT_EQ(t.get_cell(2, 3).kind(), 0);
    EXPECT_EQ(std::get<int>(*t.get_cell(3, kiv::max_cols).value()), kiv::max_cols);
    EXPECT_EQ(std::get<int>(*t.get_cell(4, 1).value()), 4);
    EXPECT_EQ(std::get<int>(*t.get_cell(4, 2).value()), 5);
    kiv::xml_document_t again;
    again.load(saved.back().c_str(), false);
    EXPECT_EQ(rp_table(again).get_cell(2, 1).kind(), 4);
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    const std::vector<std::string> read = rp_openpyxl(dir, saved);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].substr(0, 32), "A1==IF(B1:B2>0,\"\",\"x\") B1=1 A2= ") << read[0].substr(0, 80);
    EXPECT_NE(read[0].find(" XFD3=16384 A4=4 B4=5"), std::string::npos) << read[0].substr(read[0].size() - 80);
}

// Tables whose columns do not fit their ref keep the ref and the cells:
// a missing column is named by its header cell, a column past the ref is
// left out.
TEST(RecordPlacesFiles, TableColumnsAreFittedToTheRef) {
    const auto table = [](int id, const std::string& ref, const std::vector<std::string>& columns) {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><table xmlns=\"" +
                          std::string(ns_main) + "\" id=\"" + std::to_string(id) + "\" name=\"Table" +
                          std::to_string(id) + "\" displayName=\"Table" + std::to_string(id) + "\" ref=\"" + ref +
                          "\" totalsRowShown=\"0\"><autoFilter ref=\"" + ref + "\"/><tableColumns count=\"" +
                          std::to_string(columns.size()) + "\">";
        int n = 0;
        for (const std::string& c : columns)
            out += "<tableColumn id=\"" + std::to_string(++n) + "\" name=\"" + c + "\"/>";
        return out + "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" "
                     "showLastColumn=\"0\" showRowStripes=\"1\" showColumnStripes=\"0\"/></table>";
    };
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Qty</t>"
        "</is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Price</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>Day</t></is>"
        "</c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>pen</t></is></c><c r=\"B2\"><v>2</v></c>"
        "<c r=\"C2\"><v>1.5</v></c><c r=\"E2\"><v>3</v></c></row>";
    const entry_list entries = minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/tables/table1.xml", CT("table+xml")},
                        {"/xl/tables/table2.xml", CT("table+xml")}})},
        {rp_sheet_entry,
         rp_sheet("", rows, rp_margins + "<tableParts count=\"2\"><tablePart r:id=\"rId1\"/><tablePart r:id=\"rId2\"/></tableParts>")},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels({rel("rId1", R("table"), "../tables/table1.xml"), rel("rId2", R("table"), "../tables/table2.xml")})},
        {"xl/tables/table1.xml", table(1, "A1:C2", {"Name", "Qty"})},
        {"xl/tables/table2.xml", table(2, "E1:E2", {"Day", "Extra", "Day2"})},
    });
    temp_dir_t dir;
    std::vector<std::string> saved;
    kiv::xml_document_t doc;
    rp_load_save(dir, "table_columns", entries,
                 "xl/tables/table2.xml: the table \"Table2\" has 3 columns where its ref E1:E2 spans 1; the columns "
                 "past the ref are left out.",
                 doc, saved);
    std::string columns;
    for (const char* name : {"Table1", "Table2"}) {
        const kiv::mta::tabledef_t* def = rp_table(doc).get_tabledef_manager().get_tabledef(name);
        ASSERT_NE(def, nullptr) << name;
        columns += std::string(name) + " " + kiv::to_range_string(def->get_range()) + ":";
        for (unsigned long i = 0; i < def->get_column_num(); ++i) columns += " " + std::string(def->get_column_name(i));
        columns += "\n";
    }
    EXPECT_EQ(columns, "Table1 A1:C2: Name Qty Price\nTable2 E1:E2: Day\n");
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    const std::string script = dir.file("tables.py");
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                             "for t in sorted(ws.tables.values(), key=lambda t: t.name):\n"
                             "    print(t.name, t.ref, [c.name for c in t.tableColumns], [c.id for c in t.tableColumns])\n";
    const auto [status, output] = run_command("/usr/bin/python3 '" + script + "' '" + saved.back() + "'");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Table1 A1:C2 ['Name', 'Qty', 'Price'] [1, 2, 3]\nTable2 E1:E2 ['Day'] [1]\n");
}

// A pivot table whose location cannot be read is kept as read, with a
// message: its location is saved as it came, and never as ":".
TEST(RecordPlacesFiles, PivotTableOfNoLocationIsKeptAsRead) {
    const std::string fixture = xlsx_fixture("mix_lo_pivot");
    const std::string entry = "xl/pivotTables/pivotTable1.xml";
    const std::string original = entry_of(read_package(fixture), entry);
    const std::string location = "<location ref=\"A3:B7\"";
    ASSERT_NE(original.find(location), std::string::npos);
    struct rp_pivot {
        const char* name;
        const char* attribute;  // in place of ref="A3:B7"
        const char* told;       // what the message says of it
    };
    const rp_pivot cases[] = {
        {"minus", " ref=\"-1\"", "the ref \"-1\" names no range of the sheet"},
        {"half", " ref=\"0.5\"", "the ref \"0.5\" names no range of the sheet"},
        {"missing", "", "the ref is missing"},
        {"letters", " ref=\"abc\"", "the ref \"abc\" names no range of the sheet"},
        {"empty", " ref=\"\"", "the ref \"\" names no range of the sheet"},
        {"row_zero", " ref=\"A0\"", "the ref \"A0\" names no range of the sheet"},
    };
    temp_dir_t dir;
    std::vector<std::string> files;  // each file and its saved copy
    for (const rp_pivot& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = original;
        changed.replace(changed.find(location), location.size(), std::string("<location") + c.attribute);
        const std::string path = dir.file(std::string(c.name) + ".xlsx");
        entry_list entries = read_package(fixture);
        for (auto& [name, data] : entries)
            if (name == entry) data = changed;
        write_package(path, entries);
        const std::string message = entry + ", element location: " + c.told +
                                    "; the pivot table is kept as read, and does not move with edits of the sheet.";
        kiv::xml_document_t doc;
        kiv::runtime_message::get().add_msg("before");
        ASSERT_NO_THROW(doc.load(path.c_str(), false));
        EXPECT_EQ(kiv::runtime_message::get().text(), message);
        const std::string saved = dir.file(std::string(c.name) + "_saved.xlsx");
        ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
        std::string written;
        for (const auto& [name, data] : read_package(saved))
            if (data.find("<pivotTableDefinition") != std::string::npos) written = data;
        EXPECT_NE(written.find(std::string("firstHeaderRow=\"1\"") + c.attribute + ">"), std::string::npos) << written;
        EXPECT_EQ(written.find("ref=\":\""), std::string::npos);
        // The copy loads again, as the file did.
        kiv::xml_document_t again;
        kiv::runtime_message::get().add_msg("again");
        ASSERT_NO_THROW(again.load(saved.c_str(), false));
        EXPECT_NE(kiv::runtime_message::get().text().find(std::string("element location: ") + c.told +
                                                          "; the pivot table is kept as read"),
                  std::string::npos);
        files.push_back(path);
        files.push_back(saved);
    }
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed for /usr/bin/python3";
    // openpyxl reads each copy as it reads the file.
    const std::vector<std::string> lines =
        rp_script_lines(dir, "open.py",
                        "import sys, warnings, openpyxl\n"
                        "warnings.simplefilter('ignore')\n"
                        "for path in sys.argv[1:]:\n"
                        "    try:\n"
                        "        ws = openpyxl.load_workbook(path).worksheets[1]\n"
                        "        print('read', [p.location.ref for p in ws._pivots])\n"
                        "    except Exception as e:\n"
                        "        print('refused', type(e).__name__)\n",
                        files);
    ASSERT_EQ(lines.size(), files.size());
    for (size_t k = 0; k + 1 < lines.size(); k += 2) EXPECT_EQ(lines[k + 1], lines[k]) << files[k];
}

}  // namespace
