// Tables of whole packages: files with tables that other programs wrote load,
// save and load again with the same tables, and python3-openpyxl reads the
// same tables in what we save; a refused table part is saved as read, and a
// table an edit removed leaves the package with its part and relationship.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// The tables openpyxl reads in a file, one line each, sorted by sheet and name.
constexpr const char* tables_script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for name in sorted(ws.tables):
        t = ws.tables[name]
        s = t.tableStyleInfo
        style = (s.name, s.showFirstColumn, s.showLastColumn, s.showRowStripes,
                 s.showColumnStripes) if s is not None else None
        columns = [(c.id, c.name, c.totalsRowFunction, c.totalsRowLabel,
                    c.calculatedColumnFormula.attr_text if c.calculatedColumnFormula is not None else None)
                   for c in t.tableColumns]
        print(ws.title, name, t.displayName, t.ref, t.headerRowCount or 1 if t.headerRowCount != 0 else 0,
              t.totalsRowCount or 0, t.autoFilter.ref if t.autoFilter is not None else None, style, columns)
)PY";

std::string openpyxl_tables(const temp_dir_t& dir, const std::string& path) {
    const auto [status, output] = run_python(dir.file("tables.py"), tables_script, path);
    EXPECT_EQ(status, 0) << output;
    return output;
}

// Every table of a loaded document as the model holds it, one line each,
// sorted by sheet and name.
std::string our_tables(const kiv::xml_document_t& doc) {
    std::string out;
    for (const kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) {
        const kiv::worktable_t* table = sheet.worksheet ? sheet.worksheet->get_active_worktable() : nullptr;
        if (!table) continue;
        auto tables = table->get_tabledef_manager().tabledef();
        std::sort(tables.begin(), tables.end());
        for (const auto& [name, def] : tables) {
            const kiv::mta::tabledef_style_info_t style = def->get_style_info();
            const kiv::mta::tabledef_attr_t a = def->get_attr();
            out += sheet.name + " " + std::string(name) + " " + std::string(def->get_display_name()) + " " +
                   kiv::to_a1_range_string(def->get_range()) + " id " + std::to_string(a.id) + " rows " +
                   std::to_string(a.header_row_count) + "/" + std::to_string(a.totals_row_count) + " shown " +
                   std::to_string(a.totals_row_shown) + " filter " +
                   (def->get_auto_filter() ? kiv::to_a1_range_string(def->get_auto_filter()->ref) : "-") + " style " +
                   style.name + " " + std::to_string(style.show_first_column) + std::to_string(style.show_last_column) +
                   std::to_string(style.show_row_stripes) + std::to_string(style.show_column_stripes) + " columns";
            for (unsigned long i = 0; i < def->get_column_num(); ++i) {
                const kiv::mta::tabledef_column_t c = def->get_column(i);
                out += " [" + std::to_string(c.id) + " " + c.name + " " + std::to_string(int(c.totals_row_function)) +
                       " " + c.totals_row_label + " " + c.calculated_column_formula + "]";
            }
            out += "\n";
        }
    }
    return out;
}

class TableFiles : public ::testing::TestWithParam<std::pair<const char*, size_t>> {
protected:
    temp_dir_t dir;
};

// The file loads with its tables, saves, and loads again with the same
// tables; openpyxl reads the same tables in the saved file as in the original.
TEST_P(TableFiles, LoadSaveAndLoadAgainWithTheSameTables) {
    const std::string original = xlsx_fixture(GetParam().first);
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    const std::string loaded = our_tables(doc);
    EXPECT_EQ(static_cast<size_t>(std::count(loaded.begin(), loaded.end(), '\n')), GetParam().second) << loaded;

    const std::string saved = dir.file("saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    EXPECT_EQ(our_tables(again), loaded);

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string expected = openpyxl_tables(dir, original);
    EXPECT_EQ(static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n')), GetParam().second) << expected;
    EXPECT_EQ(openpyxl_tables(dir, saved), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TableFiles,
                         ::testing::Values(std::pair<const char*, size_t>{"openpyxl_tables", 3},
                                           std::pair<const char*, size_t>{"lxw_tables", 2}));

// The totals row, the calculated column and the style flags that the writer
// library wrote are loaded as written.
TEST(TableFileContent, TotalsRowAndCalculatedColumnLoad) {
    kiv::xml_document_t doc;
    doc.load(xlsx_fixture("lxw_tables").c_str(), false);
    const std::string tables = our_tables(doc);
    EXPECT_NE(tables.find("Sales Sales Sales A1:D6 id 1 rows 1/1 shown 1 filter A1:D5 style TableStyleLight11 1011 "
                          "columns [1 Item 0 Sum ] [2 Qty 8  ] [3 Price 1  ] "
                          "[4 Total 8  [[#This Row],Qty]*[[#This Row],Price]]"),
              std::string::npos)
        << tables;
    EXPECT_NE(tables.find("Plain Plain Plain B2:C4 id 2 rows 1/0 shown 0 filter - style TableStyleMedium9 0000"),
              std::string::npos)
        << tables;
}

// A package with one table on its sheet and a second table part; the sheet's
// header cells are A1 "Name" and B1 "Val".
entry_list two_table_package(const std::string& second) {
    const std::string first = std::string("<table xmlns=\"") + ns_main +
                              "\" id=\"1\" name=\"T1\" displayName=\"T1\" ref=\"A1:B2\"><autoFilter ref=\"A1:B2\"/>"
                              "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Name\"/><tableColumn id=\"2\" "
                              "name=\"Val\"/></tableColumns></table>";
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/tables/table1.xml", CT("table+xml")},
                        {"/xl/tables/table2.xml", CT("table+xml")}})},
        {"xl/worksheets/sheet1.xml",
         sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
                   "<c r=\"B1\" t=\"inlineStr\"><is><t>Val</t></is></c></row></sheetData>"
                   "<tableParts count=\"2\"><tablePart r:id=\"rId1\"/><tablePart r:id=\"rId2\"/></tableParts>")},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels({rel("rId1", R("table"), "../tables/table1.xml"), rel("rId2", R("table"), "../tables/table2.xml")})},
        {"xl/tables/table1.xml", first},
        {"xl/tables/table2.xml", second},
    });
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A table part with the given attributes of "table" and the columns A and B.
std::string ab_table_part(const std::string& attributes) {
    return std::string("<table xmlns=\"") + ns_main + "\" " + attributes +
           "><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" name=\"B\"/>"
           "</tableColumns></table>";
}

// A table over cells of another table: the load goes on with the
// manager's message, and its part is saved as it was read.
TEST(TableFileContent, ARefusedTablePartIsSavedAsRead) {
    temp_dir_t dir;
    const std::string clash = ab_table_part("id=\"2\" name=\"T9\" displayName=\"T9\" ref=\"B2:C3\"");
    const std::string path = dir.file("clash.xlsx");
    write_package(path, two_table_package(clash));
    kiv::xml_document_t doc;
    kiv::add_msg("");
    doc.load(path.c_str(), false);
    EXPECT_EQ(kiv::runtime_message::get().text(), "The range intersects with other ranges.");
    const kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    EXPECT_EQ(table.get_tabledef_manager().size(), 1u);

    const std::string saved = dir.file("clash_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list entries = read_package(saved);
    size_t as_read = 0, written = 0;
    for (const auto& [name, data] : entries) {
        if (data == clash) ++as_read;
        if (name.find("tables/") != std::string::npos && data.find("ref=\"A1:B2\"") != std::string::npos) ++written;
    }
    EXPECT_EQ(as_read, 1u) << ::testing::PrintToString(names_of(entries));
    EXPECT_EQ(written, 1u);
    // Both parts stay listed (openpyxl refuses this file as it refuses the original).
    EXPECT_EQ(count_of(entry_of(entries, "xl/worksheets/sheet1.xml"), "<tablePart "), 2u);
}

// A query table (a table that a connection fills) is no table the model
// holds: the load says it is kept, naming it and its part, and the save
// keeps its part, its query table and the connection, which openpyxl reads.
TEST(TableFileContent, AQueryTableIsKeptAsReadWithItsQueryAndConnection) {
    temp_dir_t dir;
    const std::string table = std::string("<table xmlns=\"") + ns_main +
                              "\" id=\"1\" name=\"Table_Query1\" displayName=\"Query1\" ref=\"A1:B2\" "
                              "tableType=\"queryTable\"><autoFilter ref=\"A1:B2\"/><tableColumns count=\"2\">"
                              "<tableColumn id=\"1\" uniqueName=\"1\" name=\"Name\" queryTableFieldId=\"1\"/>"
                              "<tableColumn id=\"2\" uniqueName=\"2\" name=\"Val\" queryTableFieldId=\"2\"/>"
                              "</tableColumns></table>";
    const std::string query = std::string("<queryTable xmlns=\"") + ns_main +
                              "\" name=\"Query1\" connectionId=\"1\" autoFormatId=\"16\" applyNumberFormats=\"0\" "
                              "applyBorderFormats=\"0\" applyFontFormats=\"0\" applyPatternFormats=\"0\" "
                              "applyAlignmentFormats=\"0\" applyWidthHeightFormats=\"0\"><queryTableRefresh "
                              "nextId=\"3\"><queryTableFields count=\"2\"><queryTableField id=\"1\" name=\"Name\" "
                              "tableColumnId=\"1\"/><queryTableField id=\"2\" name=\"Val\" tableColumnId=\"2\"/>"
                              "</queryTableFields></queryTableRefresh></queryTable>";
    const std::string connections = std::string("<connections xmlns=\"") + ns_main +
                                    "\"><connection id=\"1\" name=\"Query - Query1\" type=\"5\" refreshedVersion=\"6\" "
                                    "background=\"1\"><dbPr connection=\"Provider=Microsoft.Mashup.OleDb.1\" "
                                    "command=\"SELECT * FROM [Query1]\"/></connection></connections>";
    const std::string path = dir.file("query.xlsx");
    write_package(path, minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/tables/table1.xml", CT("table+xml")},
                        {"/xl/queryTables/queryTable1.xml", CT("queryTable+xml")},
                        {"/xl/connections.xml", CT("connections+xml")}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("connections"), "connections.xml")})},
        {"xl/worksheets/sheet1.xml",
         sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
                   "<c r=\"B1\" t=\"inlineStr\"><is><t>Val</t></is></c></row><row r=\"2\"><c r=\"A2\" "
                   "t=\"inlineStr\"><is><t>x</t></is></c><c r=\"B2\"><v>4</v></c></row></sheetData>"
                   "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>")},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("table"), "../tables/table1.xml")})},
        {"xl/tables/table1.xml", table},
        {"xl/tables/_rels/table1.xml.rels", rels({rel("rId1", R("queryTable"), "../queryTables/queryTable1.xml")})},
        {"xl/queryTables/queryTable1.xml", query},
        {"xl/connections.xml", connections},
    }));
    kiv::xml_document_t doc;
    kiv::add_msg("");
    doc.load(path.c_str(), false);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "Table \"Query1\" (xl/tables/table1.xml) is a query table: it is kept as read.");

    const std::string saved = dir.file("query_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list entries = read_package(saved);
    std::string table_part, query_part, connections_part;
    for (const auto& [name, data] : entries) {
        if (data == table) table_part = name;
        if (data == query) query_part = name;
        if (data == connections) connections_part = name;
    }
    ASSERT_FALSE(table_part.empty()) << ::testing::PrintToString(names_of(entries));
    ASSERT_FALSE(query_part.empty()) << ::testing::PrintToString(names_of(entries));
    ASSERT_FALSE(connections_part.empty()) << ::testing::PrintToString(names_of(entries));
    // The table's part names its query table, the workbook the connection.
    const auto slash = table_part.rfind('/');
    const std::string table_rels =
        entry_of(entries, table_part.substr(0, slash) + "/_rels/" + table_part.substr(slash + 1) + ".rels");
    EXPECT_NE(table_rels.find(query_part.substr(query_part.rfind('/') + 1)), std::string::npos) << table_rels;
    EXPECT_NE(table_rels.find(R("queryTable")), std::string::npos) << table_rels;
    const std::string workbook_rels = entry_of(entries, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(workbook_rels.find(R("connections")), std::string::npos) << workbook_rels;

    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = run_python(dir.file("query.py"), R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
t = wb.active.tables["Table_Query1"]
print(t.displayName, t.ref, t.tableType, [c.queryTableFieldId for c in t.tableColumns])
print(wb.active["A2"].value, wb.active["B2"].value)
)PY", saved);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Query1 A1:B2 queryTable [1, 2]\nx 4\n");
}

// Loaded tables of one name in some letter case, or of one id, which other
// programs take for a damaged file: the first keeps its name and id, a later
// one gets a new name (with a message naming the change) or a new id, and the
// saved file reads in python3-openpyxl with distinct names and ids.
TEST(TableFileContent, DuplicateTableNamesAndIdsOfALoadedFileAreMadeDistinct) {
    struct case_t {
        const char* second;  // name, id
        const char* names;   // the tables' names, display names and ids after the load
        const char* message;
    };
    const case_t cases[] = {
        {"name=\"t1\" displayName=\"t1\" id=\"1\"", "T1 T1 1, t1_1 t1_1 2",
         "Table name t1 is already used; renamed to t1_1. Table id 1 of table t1_1 is already used; the table gets "
         "id 2."},
        {"name=\"T1\" displayName=\"T1\" id=\"7\"", "T1 T1 1, T1_1 T1_1 7",
         "Table name T1 is already used; renamed to T1_1."},
        {"name=\"T2\" displayName=\"T2\" id=\"1\"", "T1 T1 1, T2 T2 2",
         "Table id 1 of table T2 is already used; the table gets id 2."},
        {"name=\"T2\" displayName=\"t1\" id=\"2\"", "T1 T1 1, T2 t1_1 2",
         "Table display name t1 is already used; renamed to t1_1."},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.second);
        temp_dir_t dir;
        const std::string second = ab_table_part(std::string(c.second) + " ref=\"D1:E2\"");
        const std::string path = dir.file("duplicate.xlsx");
        write_package(path, two_table_package(second));
        kiv::xml_document_t doc;
        kiv::add_msg("");
        doc.load(path.c_str(), false);
        EXPECT_EQ(kiv::runtime_message::get().text(), c.message);
        const kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
        auto tables = table.get_tabledef_manager().tabledef();
        std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
            return a.second->get_range().first.col < b.second->get_range().first.col;
        });
        std::string names;
        for (const auto& [name, def] : tables)
            names += (names.empty() ? "" : ", ") + std::string(name) + " " + std::string(def->get_display_name()) +
                     " " + std::to_string(def->get_id());
        EXPECT_EQ(names, c.names);

        const std::string saved = dir.file("saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        kiv::xml_document_t again;
        kiv::add_msg("");
        again.load(saved.c_str(), false);
        EXPECT_EQ(kiv::runtime_message::get().text(), "") << "the saved file has no duplicates left";
        if (!have_openpyxl()) continue;
        const auto [status, output] = run_command(
            "/usr/bin/python3 -c \"import openpyxl,sys; ws = openpyxl.load_workbook(sys.argv[1]).active; "
            "print(', '.join(sorted(t.name + ' ' + t.displayName + ' ' + str(t.id) for t in ws.tables.values())))\" '" +
            saved + "'");
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output, std::string(c.names) + "\n");
    }
}

// The structured references of a renamed duplicate: where the first table
// is known by the same name, a reference keeps naming the first table; where
// only the renamed table was known by it, the reference follows the rename.
TEST(TableFileContent, StructuredReferencesFollowARenamedDuplicateTableOnlyWhereItAloneHadTheName) {
    struct case_t {
        const char* first_display;
        const char* formula_after;  // C3's formula, which read =SUM(t1[B]) in the file
    };
    for (const case_t& c : {case_t{"T1", "SUM(t1[B])"}, case_t{"Main", "SUM(t1_1[B])"}}) {
        SCOPED_TRACE(c.first_display);
        temp_dir_t dir;
        entry_list entries =
            two_table_package(ab_table_part("id=\"2\" name=\"t1\" displayName=\"t1\" ref=\"D1:E2\""));
        for (auto& [name, data] : entries) {
            if (name == "xl/tables/table1.xml") {
                const std::string from = "displayName=\"T1\"";
                data.replace(data.find(from), from.size(), std::string("displayName=\"") + c.first_display + "\"");
            }
            if (name == "xl/worksheets/sheet1.xml") {
                const std::string from = "</row></sheetData>";
                data.replace(data.find(from), from.size(),
                             "</row><row r=\"3\"><c r=\"C3\"><f>SUM(t1[B])</f></c></row></sheetData>");
            }
        }
        const std::string path = dir.file("references.xlsx");
        write_package(path, entries);
        kiv::xml_document_t doc;
        doc.load(path.c_str(), false);
        kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
        ASSERT_NE(table.get_tabledef_manager().get_tabledef("t1_1"), nullptr);
        EXPECT_EQ(table.get_formula_expr(3, 3), c.formula_after);
    }
}

// Each sheet's tables as "sheet name display-name id", sheet by sheet.
std::string table_names_of(const kiv::xml_document_t& doc) {
    std::string out;
    for (const kiv::Sheet& sheet : doc.get_workbook()->get_sheets()) {
        const kiv::worktable_t* table = sheet.worksheet ? sheet.worksheet->get_active_worktable() : nullptr;
        if (!table) continue;
        for (const auto& [name, def] : table->get_tabledef_manager().tabledef())
            out += (out.empty() ? "" : ", ") + sheet.name + " " + std::string(name) + " " +
                   std::string(def->get_display_name()) + " " + std::to_string(def->get_id());
    }
    return out;
}

// Sheet1 and Sheet2 with a table each over A1:B2 (columns A and B), of the
// given attributes of "table"; Sheet1!C3 holds the formula, the workbook
// the definedNames element given.
entry_list two_sheet_package(const std::string& first, const std::string& second, const std::string& formula,
                             const std::string& defined_names) {
    std::string workbook = workbook_xml({{"Sheet1", "rId1"}, {"Sheet2", "rId2"}});
    workbook.replace(workbook.find("</sheets>"), 9, "</sheets>" + defined_names);
    const std::string header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A</t></is></c><c r=\"B1\" "
                               "t=\"inlineStr\"><is><t>B</t></is></c></row>";
    const std::string part = "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>";
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")},
                        {"/xl/tables/table1.xml", CT("table+xml")},
                        {"/xl/tables/table2.xml", CT("table+xml")}})},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("worksheet"), "worksheets/sheet2.xml")})},
        {"xl/worksheets/sheet1.xml",
         sheet_xml("<sheetData>" + header + "<row r=\"3\"><c r=\"C3\"><f>" + formula + "</f></c></row></sheetData>" +
                   part)},
        {"xl/worksheets/sheet2.xml", sheet_xml("<sheetData>" + header + "</sheetData>" + part)},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("table"), "../tables/table1.xml")})},
        {"xl/worksheets/_rels/sheet2.xml.rels", rels({rel("rId1", R("table"), "../tables/table2.xml")})},
        {"xl/tables/table1.xml", ab_table_part(first + " ref=\"A1:B2\"")},
        {"xl/tables/table2.xml", ab_table_part(second + " ref=\"A1:B2\"")},
    });
}

// Tables of two sheets: a name needs to differ only from the names of its
// sheet, while the name formulas know a table by (its display name, or its
// name when it has none) differs from every other table's and every defined
// name, letter case aside. A load keeps what meets that, gives a later table
// a new display name where it does not (its structured references following
// where it alone had the name), and the saved file reads back as loaded.
TEST(TableFileContent, TablesOfTwoSheetsKeepTheirNamesAndGetANewDisplayNameOnlyWhereFormulasWouldMeetTwo) {
    struct case_t {
        const char* first;   // attributes of Sheet1's table
        const char* second;  // of Sheet2's
        const char* formula;
        const char* names;  // the tables after the load
        const char* message;
        const char* formula_after;
        const char* defined_names = "";
    };
    const case_t cases[] = {
        {"id=\"1\" name=\"T\" displayName=\"T_1\"", "id=\"2\" name=\"T\" displayName=\"T\"", "SUM(T[B])+SUM(T_1[B])",
         "Sheet1 T T_1 1, Sheet2 T T 2", "", "SUM(T[B])+SUM(T_1[B])"},
        {"id=\"1\" name=\"T\" displayName=\"T_1\"", "id=\"2\" name=\"U\" displayName=\"T\"", "SUM(T[B])",
         "Sheet1 T T_1 1, Sheet2 U T 2", "", "SUM(T[B])"},
        {"id=\"1\" name=\"T\" displayName=\"T\"", "id=\"2\" name=\"T\" displayName=\"T\"", "SUM(T[B])",
         "Sheet1 T T 1, Sheet2 T T_1 2", "Table display name T is already used; renamed to T_1.", "SUM(T[B])"},
        {"id=\"1\" name=\"A\" displayName=\"X\"", "id=\"2\" name=\"B\" displayName=\"x\"", "SUM(X[B])",
         "Sheet1 A X 1, Sheet2 B x_1 2", "Table display name x is already used; renamed to x_1.", "SUM(X[B])"},
        {"id=\"1\" name=\"T\" displayName=\"T\"", "id=\"2\" name=\"t\"", "SUM(T[B])",
         "Sheet1 T T 1, Sheet2 t t_1 2", "Table display name t is already used; renamed to t_1.", "SUM(T[B])"},
        {"id=\"1\" name=\"A\" displayName=\"A\"", "id=\"2\" name=\"B\" displayName=\"Rate\"", "SUM(Rate[B])",
         "Sheet1 A A 1, Sheet2 B Rate_1 2", "Table display name Rate is already used; renamed to Rate_1.",
         "SUM(Rate_1[B])", "<definedNames><definedName name=\"rate\">Sheet1!$A$2</definedName></definedNames>"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        temp_dir_t dir;
        const std::string path = dir.file("two_sheets.xlsx");
        write_package(path, two_sheet_package(c.first, c.second, c.formula, c.defined_names));
        kiv::xml_document_t doc;
        kiv::add_msg("");
        doc.load(path.c_str(), false);
        EXPECT_EQ(kiv::runtime_message::get().text(), c.message);
        EXPECT_EQ(table_names_of(doc), c.names);
        EXPECT_EQ(doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable()->get_formula_expr(3, 3),
                  c.formula_after);

        const std::string saved = dir.file("saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        kiv::xml_document_t again;
        kiv::add_msg("");
        again.load(saved.c_str(), false);
        EXPECT_EQ(kiv::runtime_message::get().text(), "");
        EXPECT_EQ(table_names_of(again), c.names);
    }
}

// hand_table_names.xlsx, as the reference application wrote it: a table
// named T on each of two sheets, with the display names T_1 and T that the
// formulas use. The load keeps both as read, and the save writes both
// attributes and the formulas as read.
TEST(TableFileContent, TablesOfOneNameOnTwoSheetsAreSavedAsRead) {
    temp_dir_t dir;
    kiv::xml_document_t doc;
    kiv::add_msg("");
    doc.load(xlsx_fixture("hand_table_names").c_str(), false);
    EXPECT_EQ(kiv::runtime_message::get().text(), "");
    EXPECT_EQ(table_names_of(doc), "First T T_1 1, Second T T 2");

    const std::string saved = dir.file("saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list entries = read_package(saved);
    // An attribute of the table element, as written.
    const auto attr = [](const std::string& data, const std::string& name) {
        const auto at = data.find(" " + name + "=\"") + name.size() + 3;
        return name + "=" + data.substr(at, data.find('"', at) - at);
    };
    std::vector<std::string> names;
    std::string formulas;
    for (const auto& [name, data] : entries) {
        if (name.find("tables/") != std::string::npos && name.find("_rels") == std::string::npos)
            names.push_back(attr(data, "name") + " " + attr(data, "displayName"));
        for (auto at = data.find("<f>"); at != std::string::npos; at = data.find("<f>", at + 1))
            formulas += data.substr(at, data.find("</f>", at) + 4 - at);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"name=T displayName=T", "name=T displayName=T_1"}));
    EXPECT_EQ(formulas, "<f>SUM(T[x])</f><f>SUM(T_1[x])</f><f>SUM(T[y])</f>");
    kiv::xml_document_t again;
    kiv::add_msg("");
    again.load(saved.c_str(), false);
    EXPECT_EQ(kiv::runtime_message::get().text(), "");
    EXPECT_EQ(table_names_of(again), "First T T_1 1, Second T T 2");
}

// A table whose style neither is a preset nor is defined in the style sheet
// keeps that name through a load and a save, as python3-openpyxl reads it.
TEST(TableFileContent, AnUndefinedTableStyleNameIsSavedAsRead) {
    temp_dir_t dir;
    const std::string styled = std::string("<table xmlns=\"") + ns_main +
                               "\" id=\"2\" name=\"T2\" displayName=\"T2\" ref=\"D1:E2\"><tableColumns count=\"2\">"
                               "<tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" name=\"B\"/></tableColumns>"
                               "<tableStyleInfo name=\"CorporateBlue\" showFirstColumn=\"1\" showRowStripes=\"0\"/></table>";
    const std::string path = dir.file("styled.xlsx");
    write_package(path, two_table_package(styled));
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    const kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    const kiv::mta::tabledef_t* t2 = table.get_tabledef_manager().get_tabledef("T2");
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->get_style_name(), "CorporateBlue");

    const std::string saved = dir.file("styled_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string read = openpyxl_tables(dir, saved);
    EXPECT_NE(read.find("Sheet1 T2 T2 D1:E2 1 0 None ('CorporateBlue', True, None, False, None)"), std::string::npos)
        << read;
    EXPECT_EQ(read, openpyxl_tables(dir, path));
}

// A table that a row deletion or a range clear removed is saved with neither
// its part nor its relationship nor its tablePart.
TEST(TableFileContent, ARemovedTableLeavesThePackage) {
    struct case_t {
        const char* what;
        void (*edit)(kiv::worktable_t&);
    };
    const case_t cases[] = {
        {"rows deleted", [](kiv::worktable_t& t) { ASSERT_TRUE(t.delete_row(1, kiv::max_cols, 1, 2)); }},
        {"range cleared",
         [](kiv::worktable_t& t) {
             kiv::range_t all;
             all.first.row = 1;
             all.first.col = 1;
             all.last.row = 5;
             all.last.col = 5;
             t.delete_range_value(all);
         }},
    };
    for (const auto& c : cases) {
        temp_dir_t dir;
        const std::string path = dir.file("removed.xlsx");
        const std::string second = std::string("<table xmlns=\"") + ns_main +
                                   "\" id=\"2\" name=\"T2\" displayName=\"T2\" ref=\"D1:E2\"><tableColumns count=\"2\">"
                                   "<tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" name=\"B\"/></tableColumns>"
                                   "</table>";
        write_package(path, two_table_package(second));
        kiv::xml_document_t doc;
        doc.load(path.c_str(), false);
        kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
        ASSERT_EQ(table.get_tabledef_manager().size(), 2u) << c.what;
        c.edit(table);
        EXPECT_EQ(table.get_tabledef_manager().size(), 0u) << c.what;
        const std::string saved = dir.file("removed_saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        const entry_list entries = read_package(saved);
        for (const auto& [name, data] : entries) {
            EXPECT_EQ(name.find("tables/"), std::string::npos) << c.what << ": " << name;
            EXPECT_EQ(data.find("relationships/table\""), std::string::npos) << c.what << ": " << name;
            EXPECT_EQ(data.find("tablePart"), std::string::npos) << c.what << ": " << name;
            EXPECT_EQ(data.find("/xl/tables/"), std::string::npos) << c.what << ": " << name;
        }
        if (have_openpyxl()) {
            const auto [status, output] = run_command(
                "/usr/bin/python3 -c \"import openpyxl,sys; print(len(openpyxl.load_workbook(sys.argv[1]).active.tables))\" '" +
                saved + "'");
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(output, "0\n") << c.what;
        }
    }
}

}  // namespace
