// The table part: read into the sheet's table manager and written back from
// it; refused tables, prefixed element names and custom table styles.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/part_types.h"
#include "grid_book.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace {

using grid_test::grid_book;

constexpr std::string_view ns_main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The root element's namespace attributes as the writer writes them.
const std::string written_namespaces =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"xr xr3\" "
    "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
    "xmlns:xr3=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3\"";

// A sheet with the header texts Name, Qty, Price, Total in A1:D1 and numbers below.
struct table_sheet {
    grid_book g;

    table_sheet() {
        std::string rows = "<sheetData><row r=\"1\">";
        const char* heads[] = {"Name", "Qty", "Price", "Total"};
        for (int c = 0; c < 4; ++c)
            rows += std::string("<c r=\"") + char('A' + c) + "1\" t=\"inlineStr\"><is><t>" + heads[c] + "</t></is></c>";
        rows += "</row>";
        for (int r = 2; r <= 6; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c></row>";
        g.read_grid(rows + "</sheetData>");
    }
    kiv::worktable_t& table() { return g.table(); }
    // A table part of the sheet read from the text, as the loader reads it.
    kiv::table_definition_part_t& read(std::string_view xml) {
        const std::string id = "rId" + std::to_string(++parts_);
        auto* part = static_cast<kiv::table_definition_part_t*>(
            table().get_part().create_child_part(kiv::relationship_type::table, id.c_str()));
        xml_test::feed_to(xml, *part, "xl/tables/table1.xml");
        return *part;
    }
    // The part as the saver writes it.
    static std::string write(kiv::table_definition_part_t& part) { return xml_test::written_text(part); }
    int parts_ = 0;
};

std::string table_xml(std::string_view attributes, std::string_view children) {
    return "<table xmlns=\"" + std::string(ns_main) + "\" " + std::string(attributes) + ">" + std::string(children) +
           "</table>";
}

const std::string four_columns =
    "<tableColumns count=\"4\"><tableColumn id=\"1\" name=\"Name\"/><tableColumn id=\"2\" name=\"Qty\"/>"
    "<tableColumn id=\"3\" name=\"Price\"/><tableColumn id=\"4\" name=\"Total\"/></tableColumns>";

// Every attribute and child the part can hold comes back: the dxf ids 0, the
// style flags, a column's totalsRowDxfId, the formula texts with their flags
// and xml:space, xmlColumnPr, the autoFilter and the sortState.
TEST(TablePart, EverythingReadIsWrittenBack) {
    table_sheet s;
    const std::string children =
        "<autoFilter ref=\"A1:D5\"><filterColumn colId=\"1\"><filters><filter val=\"3\"/></filters></filterColumn>"
        "</autoFilter>"
        "<sortState ref=\"A2:D5\"><sortCondition descending=\"1\" ref=\"B2:B5\"/></sortState>"
        "<tableColumns count=\"4\">"
        "<tableColumn id=\"1\" name=\"Name\" totalsRowLabel=\"Sum &amp; more\" totalsRowDxfId=\"0\" dataDxfId=\"4\"/>"
        "<tableColumn id=\"2\" name=\"Qty\" totalsRowFunction=\"sum\" totalsRowDxfId=\"5\" headerRowDxfId=\"6\">"
        "<calculatedColumnFormula array=\"1\">Sales[[#This Row],[Price]]*2</calculatedColumnFormula></tableColumn>"
        "<tableColumn id=\"3\" name=\"Price\" totalsRowFunction=\"custom\" uniqueName=\"P\" queryTableFieldId=\"2\">"
        "<totalsRowFormula array=\"1\">SUBTOTAL(109,[Price])</totalsRowFormula></tableColumn>"
        "<tableColumn id=\"4\" name=\"Total\"><calculatedColumnFormula xml:space=\"preserve\"> [@Qty]*[@Price]"
        "</calculatedColumnFormula><xmlColumnPr mapId=\"1\" xpath=\"/r/t\" xmlDataType=\"double\" denormalized=\"1\"/>"
        "</tableColumn></tableColumns>"
        "<tableStyleInfo name=\"TableStyleLight9\" showFirstColumn=\"1\" showLastColumn=\"1\" showRowStripes=\"0\" "
        "showColumnStripes=\"1\"/>";
    const std::string attributes =
        "id=\"7\" name=\"Sales\" displayName=\"Sales_View\" ref=\"A1:D6\" comment=\"a &lt;note&gt;\" "
        "dataDxfId=\"0\" totalsRowDxfId=\"0\" tableBorderDxfId=\"0\" headerRowDxfId=\"1\" headerRowBorderDxfId=\"2\" "
        "totalsRowBorderDxfId=\"3\" insertRow=\"1\" insertRowShift=\"1\" published=\"1\" totalsRowCount=\"1\" "
        "totalsRowShown=\"0\"";
    kiv::table_definition_part_t& part = s.read(table_xml(attributes, children));
    EXPECT_FALSE(part.keeps_read_bytes());
    EXPECT_FALSE(part.empty());
    const kiv::mta::tabledef_t* table = s.table().get_tabledef_manager().get_tabledef("Sales");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_column(3).calculated_column_formula, " [@Qty]*[@Price]");
    const std::string expected = "<table " + written_namespaces + " " + attributes + ">" + children + "</table>";
    EXPECT_EQ(xml_test::compare_xml(expected, table_sheet::write(part)), "");
}

// What a part leaves out is not written: no tableStyleInfo gives no style
// and none is written, a tableStyleInfo writes only the flags it gave (the
// later of two elements adding to the earlier), no id is the id the manager
// gave the table, and headerRowCount="0" stays (one header row is the default).
TEST(TablePart, DefaultsAndWhatThePartLeavesOut) {
    struct case_t {
        const char* what;
        std::string attributes;
        std::string style;     // the tableStyleInfo read, if any
        std::string expected;  // attributes and tableStyleInfo written
    };
    const std::string ref = "name=\"T\" displayName=\"T\" ref=\"A1:D6\"";
    const case_t cases[] = {
        {"no tableStyleInfo", "id=\"2\" " + ref, "", "id=\"2\" " + ref + "|"},
        {"a style without a name", "id=\"2\" " + ref, "<tableStyleInfo showRowStripes=\"1\"/>",
         "id=\"2\" " + ref + "|<tableStyleInfo showRowStripes=\"1\"/>"},
        {"two tableStyleInfo elements", "id=\"2\" " + ref,
         "<tableStyleInfo name=\"TableStyleLight1\" showLastColumn=\"1\"/><tableStyleInfo showRowStripes=\"1\"/>",
         "id=\"2\" " + ref + "|<tableStyleInfo name=\"TableStyleLight1\" showLastColumn=\"1\" showRowStripes=\"1\"/>"},
        {"no id", ref, "", "id=\"1\" " + ref + "|"},
        {"id -1", "id=\"-1\" " + ref, "", "id=\"1\" " + ref + "|"},
        {"no header row", "id=\"2\" name=\"T\" displayName=\"T\" ref=\"A2:D6\" headerRowCount=\"0\"", "",
         "id=\"2\" name=\"T\" displayName=\"T\" ref=\"A2:D6\" headerRowCount=\"0\"|"},
        {"totals row shown by default", "id=\"2\" " + ref + " totalsRowShown=\"1\"", "", "id=\"2\" " + ref + "|"},
    };
    for (const auto& c : cases) {
        table_sheet s;
        kiv::table_definition_part_t& part = s.read(table_xml(c.attributes, four_columns + c.style));
        const size_t bar = c.expected.find('|');
        const std::string expected = "<table " + written_namespaces + " " + c.expected.substr(0, bar) + ">" +
                                     four_columns + c.expected.substr(bar + 1) + "</table>";
        EXPECT_EQ(xml_test::compare_xml(expected, table_sheet::write(part)), "") << c.what;
    }
    // Without tableStyleInfo the table has no style; one given through the
    // table is written whole.
    table_sheet s;
    kiv::table_definition_part_t& part = s.read(table_xml("id=\"2\" " + ref, four_columns));
    kiv::mta::tabledef_t* table = s.table().get_tabledef_manager().get_tabledef("T");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_style_name(), "");
    EXPECT_FALSE(table->row_strips());
    table->set_style_name("TableStyleLight3");
    EXPECT_NE(table_sheet::write(part).find("<tableStyleInfo name=\"TableStyleLight3\" showFirstColumn=\"0\" "
                                            "showLastColumn=\"0\" showRowStripes=\"0\" showColumnStripes=\"0\"/>"),
              std::string::npos);
}

// Other programs write the part with a prefix bound to the main namespace.
TEST(TablePart, ElementNamesAreMatchedWithoutTheirPrefix) {
    table_sheet s;
    const std::string xml =
        "<x:table xmlns:x=\"" + std::string(ns_main) +
        "\" id=\"3\" name=\"P\" displayName=\"P\" ref=\"A1:D6\"><x:autoFilter ref=\"A1:D6\"><x:filterColumn colId=\"0\">"
        "<x:filters><x:filter val=\"a\"/></x:filters></x:filterColumn></x:autoFilter><x:tableColumns count=\"4\">"
        "<x:tableColumn id=\"1\" name=\"Name\"/><x:tableColumn id=\"2\" name=\"Qty\"/><x:tableColumn id=\"3\" "
        "name=\"Price\"/><x:tableColumn id=\"4\" name=\"Total\"><x:calculatedColumnFormula>[@Qty]</x:calculatedColumnFormula>"
        "</x:tableColumn></x:tableColumns><x:tableStyleInfo name=\"TableStyleDark1\" showRowStripes=\"0\"/></x:table>";
    kiv::table_definition_part_t& part = s.read(xml);
    const kiv::mta::tabledef_t* table = s.table().get_tabledef_manager().get_tabledef("P");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_style_name(), "TableStyleDark1");
    EXPECT_FALSE(table->row_strips());
    ASSERT_NE(table->get_auto_filter(), nullptr);
    ASSERT_EQ(table->get_auto_filter()->columns.size(), 1u);
    ASSERT_NE(table->get_auto_filter()->columns[0].filters, nullptr);
    EXPECT_EQ(table->get_auto_filter()->columns[0].filters->val, "a");
    EXPECT_EQ(table->get_column(3).calculated_column_formula, "[@Qty]");
    EXPECT_NE(table_sheet::write(part).find("<calculatedColumnFormula>[@Qty]</calculatedColumnFormula>"),
              std::string::npos);
}

// A loaded table keeps the style its part names with its flags, whether the
// style sheet defines it (as a table style or a pivot style only) or nothing
// does, and leaves no message.
TEST(TablePart, TableStyleNamesAreKeptAsRead) {
    struct case_t {
        const char* name;
        const char* kept;
    };
    const case_t cases[] = {{"MyTableStyle", "MyTableStyle"}, {"PivotOnly", "PivotOnly"}, {"Nowhere", "Nowhere"}};
    for (const auto& c : cases) {
        table_sheet s;
        s.g.read_styles("<styleSheet xmlns=\"" + std::string(ns_main) +
                        "\"><tableStyles count=\"2\"><tableStyle name=\"MyTableStyle\" pivot=\"0\" count=\"0\"/>"
                        "<tableStyle name=\"PivotOnly\" table=\"0\" count=\"0\"/></tableStyles></styleSheet>");
        // The style sheet reaches the sheet's style manager when the sheet is read.
        s.g.read_grid("<sheetData/>");
        kiv::add_msg("");
        kiv::table_definition_part_t& part = s.read(table_xml(
            "id=\"1\" name=\"T\" ref=\"A1:D6\"",
            four_columns + "<tableStyleInfo name=\"" + c.name + "\" showRowStripes=\"1\" showFirstColumn=\"1\"/>"));
        const kiv::mta::tabledef_t* table = s.table().get_tabledef_manager().get_tabledef("T");
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->get_style_name(), c.kept) << c.name;
        EXPECT_TRUE(table->get_style_info().show_first_column) << c.name;
        EXPECT_EQ(xml_test::last_message(), "");
        EXPECT_NE(table_sheet::write(part).find(std::string("name=\"") + c.kept + "\""), std::string::npos);
    }
}

// The table's cell style names are cell styles of the workbook; a name the
// style sheet does not define is left out, and so is the model's default.
TEST(TablePart, CellStyleNamesOfTheWorkbookAreKept) {
    table_sheet s;
    s.g.read_styles("<styleSheet xmlns=\"" + std::string(ns_main) +
                    "\"><cellStyleXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellStyles "
                    "count=\"2\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/><cellStyle name=\"Good\" "
                    "xfId=\"1\" builtinId=\"26\"/></cellStyles></styleSheet>");
    s.g.read_grid("<sheetData/>");
    kiv::table_definition_part_t& part =
        s.read(table_xml("id=\"1\" name=\"T\" ref=\"A1:D6\" dataCellStyle=\"Good\" headerRowCellStyle=\"Good\" "
                         "totalsRowCellStyle=\"Nope\"",
                         four_columns));
    const std::string written = table_sheet::write(part);
    EXPECT_NE(written.find("dataCellStyle=\"Good\""), std::string::npos) << written;
    EXPECT_NE(written.find("headerRowCellStyle=\"Good\""), std::string::npos) << written;
    EXPECT_EQ(written.find("totalsRowCellStyle"), std::string::npos) << written;

    table_sheet plain;
    const std::string none = table_sheet::write(plain.read(table_xml("id=\"1\" name=\"T\" ref=\"A1:D6\"", four_columns)));
    EXPECT_EQ(none.find("CellStyle"), std::string::npos) << none;
}

// A table the manager refuses is left out with the manager's message and its
// part keeps the bytes it was read from; the sheet's other tables stay. (A
// name in use is no refusal: the end of the load gives the table a new one.)
TEST(TablePart, RefusedTablesAreKeptAsRead) {
    struct case_t {
        const char* what;
        std::string attributes;
        const char* message;
    };
    const case_t cases[] = {
        {"query table", "id=\"5\" name=\"Q\" ref=\"A1:D6\" tableType=\"queryTable\"",
         "Table \"Q\" is a query table: it is kept as read."},
        {"xml table", "id=\"5\" name=\"X\" ref=\"A1:D6\" tableType=\"xml\"",
         "Table \"X\" is an XML table: it is kept as read."},
        {"overlapping", "id=\"5\" name=\"Over\" ref=\"B5:E7\"", "The range intersects with other ranges."},
        {"no name", "id=\"5\" ref=\"A8:D9\"", "Table name cannot be empty."},
        {"no range", "id=\"5\" name=\"Nowhere\"", "Table range is out of scope."},
        {"a range that does not read", "id=\"5\" name=\"Bad\" ref=\"A1:\"",
         "A part, element table: the ref \"A1:\" names no range of the sheet; the table is kept as read."},
    };
    for (const auto& c : cases) {
        table_sheet s;
        kiv::table_definition_part_t& first = s.read(table_xml("id=\"1\" name=\"First\" ref=\"A1:B6\"",
                                                              "<tableColumns count=\"2\"><tableColumn id=\"1\" "
                                                              "name=\"Name\"/><tableColumn id=\"2\" name=\"Qty\"/>"
                                                              "</tableColumns>"));
        kiv::add_msg("");
        kiv::table_definition_part_t& refused = s.read(table_xml(c.attributes, four_columns));
        EXPECT_EQ(xml_test::last_message(), c.message) << c.what;
        EXPECT_TRUE(refused.keeps_read_bytes()) << c.what;
        EXPECT_EQ(refused.get_table_definition()->get_tabledef_name(), "") << c.what;
        EXPECT_FALSE(first.keeps_read_bytes()) << c.what;
        EXPECT_EQ(s.table().get_tabledef_manager().size(), 1u) << c.what;
    }
}

// A part whose columns do not span its range keeps its ref and its cells:
// a missing column is named by its header cell (an empty one, or a name
// taken, gets a fresh name), one past the ref is left out, with a message.
TEST(TablePart, ColumnsThatDoNotSpanTheRefAreFittedToIt) {
    const struct {
        const char* ref;
        const char* columns;
        const char* names;
        const char* message;  // after the part's name
    } cases[] = {
        {"A1:D6", "<tableColumn id=\"1\" name=\"Name\"/>", "Name Qty Price Total",
         ": the table \"T\" has 1 column where its ref A1:D6 spans 4; each missing column is named by its header "
         "cell."},
        {"B1:E6", "<tableColumn id=\"4\" name=\"Price\"/><tableColumn id=\"7\" name=\"Total\"/>",
         "Price Total Total2 Column3",
         ": the table \"T\" has 2 columns where its ref B1:E6 spans 4; each missing column is named by its header "
         "cell."},
        {"A1:B6",
         "<tableColumn id=\"1\" name=\"Name\"/><tableColumn id=\"2\" name=\"Qty\"/><tableColumn id=\"3\" "
         "name=\"Qty\"/>",
         "Name Qty",
         ": the table \"T\" has 3 columns where its ref A1:B6 spans 2; the columns past the ref are left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        table_sheet s;
        kiv::add_msg("");
        kiv::table_definition_part_t& part = s.read(table_xml(
            "id=\"1\" name=\"T\" ref=\"" + std::string(c.ref) + "\"", "<tableColumns>" + std::string(c.columns) + "</tableColumns>"));
        EXPECT_EQ(xml_test::last_message(), "A part" + std::string(c.message));
        const kiv::mta::tabledef_t* def = s.table().get_tabledef_manager().get_tabledef("T");
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(kiv::to_range_string(def->get_range()), c.ref);
        std::string names;
        for (unsigned long i = 0; i < def->get_column_num(); ++i)
            names += (i ? " " : "") + std::string(def->get_column_name(i));
        EXPECT_EQ(names, c.names);
        // Every column written has an id of its own.
        const std::string written = table_sheet::write(part);
        EXPECT_EQ(xml_test::count_of(written, "<tableColumn "), def->get_column_num()) << written;
        EXPECT_EQ(xml_test::count_of(written, "id=\"8\""), c.ref[0] == 'B' ? 1u : 0u) << written;
    }
}

// A number that cannot be used is left out with a message: the table loads
// with the manager's id.
TEST(TablePart, ABadNumberIsLeftOut) {
    table_sheet s;
    kiv::add_msg("");
    kiv::table_definition_part_t& part = s.read(table_xml("id=\"x1\" name=\"T\" ref=\"A1:D6\"", four_columns));
    EXPECT_EQ(xml_test::last_message(), "A part, element table: the id \"x1\" is no number; it is left out.");
    EXPECT_EQ(part.get_table_definition()->get_tabledef_name(), "T");
    EXPECT_EQ(s.table().get_tabledef_manager().size(), 1u);
}

// A table that an edit removes leaves a part with nothing to say; a new
// table under the same name gets one part of its own.
TEST(TablePart, APartWhoseTableWasRemovedIsEmpty) {
    table_sheet s;
    kiv::table_definition_part_t& part = s.read(table_xml("id=\"1\" name=\"T\" ref=\"A1:D6\"", four_columns));
    ASSERT_FALSE(part.empty());
    ASSERT_TRUE(s.table().delete_row(1, kiv::max_cols, 1, 6));
    EXPECT_EQ(s.table().get_tabledef_manager().get_tabledef("T"), nullptr);
    EXPECT_TRUE(part.empty());
    EXPECT_EQ(table_sheet::write(part), "");

    ASSERT_NE(s.table().add_tabledef("T", xml_test::cell_range(1, 1, 3, 2), nullptr), nullptr);
    int parts = 0;
    for (const auto& child : *s.table().get_part().get_child_parts())
        if (child->get_type_id() == kiv::part_type::table_definition) ++parts;
    EXPECT_EQ(parts, 1);
    EXPECT_EQ(s.table().get_tabledef_parts().size(), 1u);
}

}  // namespace
