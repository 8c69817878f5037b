// Tables the library keeps as read (a query table, an XML-mapped table, a
// table part under a relationship type it does not read) under row and
// column edits of their sheet: lines inserted or deleted before one, and
// bands holding all its cells across, move it whole, its range and the
// ranges of its filter and sort state with it; an edit that would change
// part of it is refused, naming it, and nothing changes. Their names and ids
// stay theirs: a new table or defined name cannot take them.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "package/package_util.h"
#include "python_runner.h"

namespace kept_tables_edit {

using namespace package_test;
using interface_test::message;

constexpr const char* ns_main_text = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The three kinds of kept table, each named Q over A1:B3 of sheet Data
// ("k" and "v" over two rows), sorted and filtered, with =SUM(Q[v]) in D2.
enum class kind_t { query, xml, unread_type };

std::string table_part(kind_t kind, const std::string& ref = "A1:B3") {
    const std::string type = kind == kind_t::query ? " tableType=\"queryTable\""
                             : kind == kind_t::xml ? " tableType=\"xml\""
                                                   : "";
    const auto column = [&](int id, const char* name) {
        const std::string head = "<tableColumn id=\"" + std::to_string(id) + "\" uniqueName=\"" + name +
                                 "\" name=\"" + name + "\"";
        if (kind == kind_t::query) return head + " queryTableFieldId=\"" + std::to_string(id) + "\"/>";
        if (kind == kind_t::xml)
            return head + "><xmlColumnPr mapId=\"1\" xpath=\"/r/i/" + name + "\" xmlDataType=\"string\"/></tableColumn>";
        return head + "/>";
    };
    return std::string("<table xmlns=\"") + ns_main_text + "\" id=\"1\" name=\"Q\" displayName=\"Q\" ref=\"" + ref + "\"" +
           type +
           " totalsRowShown=\"0\"><autoFilter ref=\"A1:B3\"/><sortState ref=\"A2:B3\"><sortCondition "
           "ref=\"B2:B3\"/></sortState><tableColumns count=\"2\">" +
           column(1, "k") + column(2, "v") +
           "</tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showFirstColumn=\"0\" showLastColumn=\"0\" "
           "showRowStripes=\"1\" showColumnStripes=\"0\"/></table>";
}

void write_fixture(const std::string& path, kind_t kind, const std::string& ref = "A1:B3") {
    const std::string main(ns_main_text);
    std::vector<std::pair<std::string, std::string>> overrides{{"/xl/workbook.xml", CT("sheet.main+xml")},
                                                               {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                                               {"/xl/tables/table1.xml", CT("table+xml")}};
    std::vector<std::string> book_rels{rel("rId1", R("worksheet"), "worksheets/sheet1.xml")};
    entry_list extra;
    if (kind == kind_t::query) {
        overrides.emplace_back("/xl/queryTables/queryTable1.xml", CT("queryTable+xml"));
        overrides.emplace_back("/xl/connections.xml", CT("connections+xml"));
        book_rels.push_back(rel("rId2", R("connections"), "connections.xml"));
        extra.emplace_back("xl/tables/_rels/table1.xml.rels",
                           rels({rel("rId1", R("queryTable"), "../queryTables/queryTable1.xml")}));
        extra.emplace_back("xl/queryTables/queryTable1.xml",
                           "<queryTable xmlns=\"" + main +
                               "\" name=\"Q\" connectionId=\"1\" autoFormatId=\"16\" applyNumberFormats=\"0\" "
                               "applyBorderFormats=\"0\" applyFontFormats=\"0\" applyPatternFormats=\"0\" "
                               "applyAlignmentFormats=\"0\" applyWidthHeightFormats=\"0\"><queryTableRefresh "
                               "nextId=\"3\"><queryTableFields count=\"2\"><queryTableField id=\"1\" name=\"k\" "
                               "tableColumnId=\"1\"/><queryTableField id=\"2\" name=\"v\" tableColumnId=\"2\"/>"
                               "</queryTableFields></queryTableRefresh></queryTable>");
        extra.emplace_back("xl/connections.xml",
                           "<connections xmlns=\"" + main +
                               "\"><connection id=\"1\" name=\"Query - Q\" type=\"5\" refreshedVersion=\"6\" "
                               "background=\"1\"><dbPr connection=\"Provider=Microsoft.Mashup.OleDb.1\" "
                               "command=\"SELECT * FROM [Q]\"/></connection></connections>");
    } else if (kind == kind_t::xml) {
        overrides.emplace_back("/xl/xmlMaps.xml", "application/xml");
        book_rels.push_back(rel("rId2", R("xmlMaps"), "xmlMaps.xml"));
        extra.emplace_back("xl/xmlMaps.xml",
                           "<MapInfo xmlns=\"" + main +
                               "\" SelectionNamespaces=\"\"><Schema ID=\"Schema1\"><xsd:schema "
                               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><xsd:element name=\"r\"/></xsd:schema>"
                               "</Schema><Map ID=\"1\" Name=\"r_Map\" RootElement=\"r\" SchemaID=\"Schema1\" "
                               "ShowImportExportValidationErrors=\"false\" AutoFit=\"true\" Append=\"false\" "
                               "PreserveSortAFLayout=\"true\" PreserveFormat=\"true\"/></MapInfo>");
    }
    const std::string table_type = kind == kind_t::unread_type ? "abc" : R("table");
    entry_list entries{
        {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
        {"[Content_Types].xml", content_types({{"rels", rels_ct}, {"xml", "application/xml"}}, overrides)},
        {"xl/_rels/workbook.xml.rels", rels(book_rels)},
        {"xl/workbook.xml", workbook_xml({{"Data", "rId1"}})},
        {"xl/worksheets/sheet1.xml",
         sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>k</t></is></c>"
                   "<c r=\"B1\" t=\"inlineStr\"><is><t>v</t></is></c></row>"
                   "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B2\"><v>1</v></c>"
                   "<c r=\"D2\"><f>SUM(Q[v])</f><v>3</v></c></row>"
                   "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>b</t></is></c><c r=\"B3\"><v>2</v></c></row>"
                   "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>")},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", table_type, "../tables/table1.xml")})},
        {"xl/tables/table1.xml", table_part(kind, ref)},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    write_package(path, entries);
}

const char* kind_name(kind_t kind) {
    return kind == kind_t::query ? "query table" : kind == kind_t::xml ? "XML table" : "table";
}

struct area_t {
    int r1, c1, r2, c2;
    bool operator==(const area_t&) const = default;
};

std::string col_letters(int c) {
    std::string s;
    for (; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

std::string a1(const area_t& a) {
    return col_letters(a.c1) + std::to_string(a.r1) + ":" + col_letters(a.c2) + std::to_string(a.r2);
}

// The table part of a saved package holding the table of that name.
std::string table_entry(const std::string& path, const std::string& name) {
    kiv::zip_archive zip;
    zip.open_zip_file(path);
    std::string found;
    for (const auto& entry : zip.entries()) {
        if (entry.name.rfind("xl/tables/", 0) != 0 || entry.name.find("_rels") != std::string::npos) continue;
        std::string bytes = zip.read_entry(entry.name);
        if (bytes.find(" name=\"" + name + "\"") != std::string::npos) found = std::move(bytes);
    }
    zip.close_zip_file();
    return found;
}

// The ranges the saved table part states: the table's, its filter's, its
// sort state's and its sort condition's.
std::vector<std::string> part_ranges(const std::string& path) {
    const std::string part = table_entry(path, "Q");
    std::vector<std::string> out;
    for (const char* pattern : {"<table [^>]*ref=\"([^\"]*)\"", "<autoFilter ref=\"([^\"]*)\"",
                                "<sortState ref=\"([^\"]*)\"", "<sortCondition ref=\"([^\"]*)\""}) {
        const auto found = interface_test::regex_groups(part, pattern);
        out.push_back(found.empty() ? "(none)" : found.front());
    }
    return out;
}

std::vector<std::string> ranges_at(const area_t& a) {
    return {a1(a), a1(a), a1({a.r1 + 1, a.c1, a.r2, a.c2}), a1({a.r1 + 1, a.c2, a.r2, a.c2})};
}

struct edit_t {
    bool rows, insert, band;
    int at, count, band_first, band_last;

    std::string text() const {
        return std::string(insert ? "insert " : "delete ") + std::to_string(count) +
               (rows ? " rows at " : " columns at ") + std::to_string(at) +
               (band ? " in band " + std::to_string(band_first) + ".." + std::to_string(band_last) : "");
    }
    bool apply(kiv::iWorksheet& ws) const {
        if (!band) {
            if (rows) return insert ? ws.insert_row(at, count) : ws.delete_row(at, at + count - 1);
            return insert ? ws.insert_col(at, count) : ws.delete_col(at, at + count - 1);
        }
        if (rows)
            return insert ? ws.shift_range_down(band_first, band_last, at, count)
                          : ws.shift_range_up(band_first, band_last, at + count, count);
        return insert ? ws.shift_range_right(band_first, band_last, at, count)
                      : ws.shift_range_left(band_first, band_last, at + count, count);
    }
};

// Where the table stands after the edit; none when the edit would change
// part of it. It moves only whole: the edit's lines before it, the band
// holding all its cells across.
std::optional<area_t> expected(area_t a, const edit_t& e) {
    const int band_first = e.band ? e.band_first : 1;
    const int band_last = e.band ? e.band_last : (e.rows ? 16384 : 1048576);
    int& lo = e.rows ? a.r1 : a.c1;
    int& hi = e.rows ? a.r2 : a.c2;
    const int cross_lo = e.rows ? a.c1 : a.r1, cross_hi = e.rows ? a.c2 : a.r2;
    if (e.at > hi || band_last < cross_lo || band_first > cross_hi) return a;
    if (band_first > cross_lo || band_last < cross_hi) return std::nullopt;
    if (e.insert ? e.at > lo : e.at + e.count - 1 >= lo) return std::nullopt;
    lo += e.insert ? e.count : -e.count;
    hi += e.insert ? e.count : -e.count;
    return a;
}

class KeptTables : public interface_test::document_test {
protected:
    void open(kind_t kind, const std::string& ref = "A1:B3") {
        const std::string path = file("kept.xlsx");
        write_fixture(path, kind, ref);
        ASSERT_NO_FATAL_FAILURE(reload(path));
    }
};

// Random edits before, inside, across and after the table, whole lines and
// bands, on a fixed seed, one after another, for each kind: the table moves
// with its cells (its header where its range says), or the edit is refused
// with the table named and the saved copy as before.
TEST_F(KeptTables, EditsMoveAKeptTableWholeOrAreRefused) {
    for (const kind_t kind : {kind_t::query, kind_t::xml, kind_t::unread_type}) {
        SCOPED_TRACE(kind_name(kind));
        ASSERT_NO_FATAL_FAILURE(open(kind));
        std::mt19937 rng(20261218 + static_cast<unsigned>(kind));
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        kiv::iWorksheet* ws = wb_->get_sheet(0);
        area_t at{1, 1, 3, 2};
        int moved = 0, refused = 0, left = 0;
        for (int i = 0; i < 60; ++i) {
            edit_t e{pick(0, 1) == 1, pick(0, 1) == 1, pick(0, 2) == 0, 0, pick(1, 2), 0, 0};
            // Half the edits come at or before the table's first line, half anywhere up to past it.
            const int first = e.rows ? at.r1 : at.c1, last = e.rows ? at.r2 : at.c2;
            e.at = pick(0, 1) == 1 ? pick(1, first) : pick(1, last + 2);
            const int cross_first = e.rows ? at.c1 : at.r1;
            e.band_first = pick(std::max(1, cross_first - 2), cross_first + 1);
            e.band_last = e.band_first + pick(0, 4);
            SCOPED_TRACE(std::to_string(i) + ": " + e.text());
            const std::optional<area_t> want = expected(at, e);
            if (!want) {
                const std::string before = table_entry(save("before.xlsx"), "Q");
                EXPECT_FALSE(e.apply(*ws));
                EXPECT_EQ(message(), std::string("This operation would change part of the ") + kind_name(kind) +
                                         " Q in " + a1(at) + " of sheet Data, which is kept as read.");
                EXPECT_EQ(table_entry(save("after.xlsx"), "Q"), before);
                ++refused;
                continue;
            }
            ASSERT_TRUE(e.apply(*ws)) << message();
            (*want == at ? left : moved) += 1;
            at = *want;
            const char* header = ws->get_text(at.r1, at.c1);
            EXPECT_STREQ(header ? header : "(none)", "k");
        }
        EXPECT_GT(moved, 4);
        EXPECT_GT(refused, 4);
        EXPECT_GT(left, 4);
        const std::string path = save("moved.xlsx");
        EXPECT_EQ(part_ranges(path), ranges_at(at));
        // The copy loads, and its table still stands there.
        ASSERT_NO_FATAL_FAILURE(reload(path));
        EXPECT_FALSE(wb_->get_sheet(0)->insert_row(at.r1 + 1, 1));
    }
}

// A row and a column inserted at 1: the table, its filter and its sort state
// move to B2; the formula reading it moves to E3 and still reads it; and the
// saved copy reads so in python3-openpyxl (which reads no table under a
// relationship type it does not know).
TEST_F(KeptTables, ARowAndAColumnInsertedBeforeMoveTheTableAndWhatItHolds) {
    for (const kind_t kind : {kind_t::query, kind_t::xml, kind_t::unread_type}) {
        SCOPED_TRACE(kind_name(kind));
        ASSERT_NO_FATAL_FAILURE(open(kind));
        kiv::iWorksheet* ws = wb_->get_sheet(0);
        ASSERT_TRUE(ws->insert_row(1, 1)) << message();
        ASSERT_TRUE(ws->insert_col(1, 1)) << message();
        const std::string path = save("moved.xlsx");
        EXPECT_EQ(part_ranges(path), (std::vector<std::string>{"B2:C4", "B2:C4", "B3:C4", "C3:C4"}));
        const char* formula = ws->get_formula_expr(3, 5);
        EXPECT_STREQ(formula ? formula : "(none)", "SUM(Q[v])");
        if (kind == kind_t::unread_type || !have_openpyxl()) continue;
        const std::string script = write("read.py", "import sys, openpyxl\n"
                                                    "ws = openpyxl.load_workbook(sys.argv[1])['Data']\n"
                                                    "t = ws.tables['Q']\n"
                                                    "print(t.ref, t.autoFilter.ref, t.sortState.ref, ws['B2'].value)\n");
        EXPECT_EQ(test_python::capture("/usr/bin/python3 " + script + " " + path).second, "B2:C4 B2:C4 B3:C4 k\n");
    }
}

// The name, id and cells of a kept table are its own: a new table, a display
// name or a defined name cannot take the name (in any letter case), a new
// table gets another id and cannot lie over its cells.
TEST_F(KeptTables, AKeptTablesNameIdAndCellsStayItsOwn) {
    for (const kind_t kind : {kind_t::query, kind_t::xml, kind_t::unread_type}) {
        SCOPED_TRACE(kind_name(kind));
        ASSERT_NO_FATAL_FAILURE(open(kind));
        kiv::iWorksheet* ws = wb_->get_sheet(0);
        EXPECT_EQ(ws->add_tabledef("Q", 10, 1, 12, 2), nullptr);
        EXPECT_EQ(message(), "Table already exists.");
        EXPECT_EQ(ws->add_tabledef("q", 10, 1, 12, 2), nullptr);
        EXPECT_FALSE(wb_->set_defined_name("Q", "Data!$A$1", nullptr));
        // Nor its cells: tables never share one.
        EXPECT_EQ(ws->add_tabledef("T", 3, 2, 5, 3), nullptr);
        EXPECT_EQ(message(), "The range intersects with other ranges.");
        kiv::iTabledef* other = ws->add_tabledef("T", 10, 1, 12, 2);
        ASSERT_NE(other, nullptr) << message();
        other->set_display_name("Q");
        EXPECT_STREQ(other->display_name(), "T");
        const std::string path = save("named.xlsx");
        const auto ids = interface_test::regex_groups(table_entry(path, "T"), "<table [^>]* id=\"([0-9]+)\"");
        EXPECT_EQ(ids, (std::vector<std::string>{"2"}));
    }
    // A kept table whose ref does not read stands over no cells: edits leave
    // it, and its name stays its own.
    ASSERT_NO_FATAL_FAILURE(open(kind_t::query, "abc"));
    kiv::iWorksheet* ws = wb_->get_sheet(0);
    EXPECT_TRUE(ws->insert_row(2, 1)) << message();
    EXPECT_EQ(ws->add_tabledef("Q", 10, 1, 12, 2), nullptr);
    EXPECT_NE(table_entry(save("unplaced.xlsx"), "Q").find("ref=\"abc\""), std::string::npos);
}

}  // namespace kept_tables_edit
