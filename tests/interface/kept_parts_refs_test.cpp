// Parts kept as read that name sheets and tables (a chart's formulas, a
// pivot cache's source, a table's column formulas) following a sheet's
// rename or deletion, a table's rename or removal, and row and column edits
// of the sheets they read, as saved: only the texts naming what changed are
// rewritten, every other byte stays. They are measured as every formula:
// an edit that would make one longer than a file may hold is refused.
#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kept_parts_refs {

using interface_test::message;

// The fixture (scripts/fixtures/make_kept_refs_fixture.py): sheets Data
// (the table Sales), My Sheet and Charts (a chart over the other two), and
// two pivot caches, over 'My Sheet'!A1:B5 and over the table Sales.
class KeptPartsRefs : public interface_test::document_test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(document_test::SetUp());
        ASSERT_NO_FATAL_FAILURE(reload(interface_test::data_file("xlsx/pyxw_kept_refs.xlsx")));
        const std::string original = interface_test::data_file("xlsx/pyxw_kept_refs.xlsx");
        chart_before_ = interface_test::package_entry(original, "xl/charts/chart1.xml");
        by_sheet_before_ = interface_test::package_entry(original, "xl/pivotCache/pivotCacheDefinition1.xml");
        by_table_before_ = interface_test::package_entry(original, "xl/pivotCache/pivotCacheDefinition2.xml");
    }

    // Saves the document and reads the chart's formulas, the pivot caches'
    // sources and the table's calculated column formula from the file.
    void saved(const char* name) {
        const std::string path = save(name);
        chart_ = interface_test::package_entry(path, "", "chart1.xml");
        formulas_ = interface_test::regex_groups(chart_, "<c:f>([^<]*)</c:f>");
        by_sheet_ = source_of(interface_test::package_entry(path, "", "pivotCacheDefinition1.xml"));
        by_table_ = source_of(interface_test::package_entry(path, "", "pivotCacheDefinition2.xml"));
        column_ = "none";
        try {
            const auto column = interface_test::regex_groups(interface_test::package_entry(path, "", "table1.xml"),
                                                             "<calculatedColumnFormula>([^<]*)<");
            if (!column.empty()) column_ = replaced(column.front(), {{"&apos;", "'"}});
        } catch (const std::exception&) {
            // the table has gone
        }
    }
    // The part of the loaded document whose bytes hold `marker`.
    kiv::xml_part_t* part_holding(const std::string& marker) {
        kiv::xml_part_t* top = &static_cast<kiv::iWorksheet_impl*>(wb_->get_sheet(0))->get_worktable()->get_part();
        while (top->get_parent()) top = top->get_parent();
        std::vector<kiv::xml_part_t*> stack{top};
        while (!stack.empty()) {
            kiv::xml_part_t* part = stack.back();
            stack.pop_back();
            if (part->has_raw_data() &&
                std::string(part->get_raw_data(), part->get_raw_size()).find(marker) != std::string::npos)
                return part;
            for (const auto& child : *part->get_child_parts()) stack.push_back(child.get());
        }
        return nullptr;
    }
    static void set_bytes(kiv::xml_part_t& part, const std::string& xml) {
        kiv::xml_part_t::raw_buffer_t bytes(new char[xml.size() + 1]);
        std::copy(xml.c_str(), xml.c_str() + xml.size() + 1, bytes.get());
        part.set_raw_data(bytes, xml.size());
    }
    static std::string source_of(const std::string& cache) {
        const auto found = interface_test::regex_groups(cache, "(<worksheetSource[^>]*>)");
        return found.empty() ? "none" : found.front();
    }
    // The text with the replacements made, each once, in order.
    static std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& swaps) {
        for (const auto& [from, to] : swaps) {
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }
        return text;
    }

    std::string chart_before_, by_sheet_before_, by_table_before_;
    std::string chart_, by_sheet_, by_table_, column_;
    std::vector<std::string> formulas_;
};

TEST_F(KeptPartsRefs, ASheetRenamedIsNamedAnewByTheKeptParts) {
    wb_->rename_sheet(1, "It's new");
    ASSERT_STREQ(wb_->get_sheet(1)->name(), "It's new") << message();
    ASSERT_NO_FATAL_FAILURE(saved("renamed.xlsx"));
    // Only the texts naming the sheet changed, in the chart's series name
    // (c:tx/c:strRef), categories and values.
    EXPECT_EQ(chart_, replaced(chart_before_, {{"<c:f>'My Sheet'!", "<c:f>'It''s new'!"}}));
    EXPECT_EQ(formulas_, (std::vector<std::string>{"'It''s new'!$B$1", "Data!$A$2:$A$5", "'It''s new'!$B$2:$B$5",
                                                   "Data!$A$2:$A$5", "Data!$B$2:$B$5"}));
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"A1:B5\" sheet=\"It's new\"/>");
    EXPECT_EQ(by_table_, "<worksheetSource name=\"Sales\"/>");
    EXPECT_EQ(column_, "Sales[[#This Row],[Units]]/'It''s new'!$B$2");

    // The names read back; renamed again, they follow once more.
    ASSERT_NO_FATAL_FAILURE(reload(file("renamed.xlsx")));
    wb_->rename_sheet(0, "Facts");
    ASSERT_NO_FATAL_FAILURE(saved("again.xlsx"));
    EXPECT_EQ(formulas_, (std::vector<std::string>{"'It''s new'!$B$1", "Facts!$A$2:$A$5", "'It''s new'!$B$2:$B$5",
                                                   "Facts!$A$2:$A$5", "Facts!$B$2:$B$5"}));
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"A1:B5\" sheet=\"It's new\"/>");
}

TEST_F(KeptPartsRefs, ASheetDeletedLeavesRefErrorsInTheKeptParts) {
    wb_->delete_sheet(1);
    ASSERT_NO_FATAL_FAILURE(saved("deleted.xlsx"));
    EXPECT_EQ(formulas_, (std::vector<std::string>{"#REF!", "Data!$A$2:$A$5", "#REF!", "Data!$A$2:$A$5",
                                                   "Data!$B$2:$B$5"}));
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"#REF!\"/>");
    EXPECT_EQ(by_table_, "<worksheetSource name=\"Sales\"/>");
    EXPECT_EQ(column_, "Sales[[#This Row],[Units]]/#REF!");

    // The table's sheet takes the table's pivot cache source with it.
    wb_->delete_sheet(0);
    const std::string path = save("both.xlsx");
    EXPECT_EQ(source_of(interface_test::package_entry(path, "", "pivotCacheDefinition2.xml")),
              "<worksheetSource ref=\"#REF!\"/>");
    EXPECT_EQ(interface_test::regex_groups(interface_test::package_entry(path, "", "chart1.xml"), "<c:f>([^<]*)</c:f>"),
              std::vector<std::string>(5, "#REF!"));
}

TEST_F(KeptPartsRefs, ATableRenamedOrRemovedReachesThePivotCacheNamingIt) {
    kiv::iWorksheet* data = wb_->get_sheet(0);
    ASSERT_NE(data->set_tabledef_name(0, "Revenue"), nullptr) << message();
    ASSERT_NO_FATAL_FAILURE(saved("renamed.xlsx"));
    EXPECT_EQ(by_table_, "<worksheetSource name=\"Revenue\"/>");
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"A1:B5\" sheet=\"My Sheet\"/>");
    EXPECT_EQ(column_, "Revenue[[#This Row],[Units]]/'My Sheet'!$B$2");
    data->get_tabledef(0)->set_display_name("Income");
    ASSERT_NO_FATAL_FAILURE(saved("shown.xlsx"));
    EXPECT_EQ(by_table_, "<worksheetSource name=\"Income\"/>");

    ASSERT_TRUE(data->delete_tabledef("Revenue")) << message();
    ASSERT_NO_FATAL_FAILURE(saved("removed.xlsx"));
    EXPECT_EQ(by_table_, "<worksheetSource ref=\"#REF!\"/>");
    // The other parts keep their bytes.
    EXPECT_EQ(chart_, chart_before_);
}

// The references move as a formula's do, as LibreOffice's own edits move
// them (scripts/lo_kept_parts.py): rows inserted above, a column deleted
// before them; a range losing all its cells reads #REF!, and a pivot
// cache's source then reads ref="#REF!". Only the edited sheet's texts
// change.
TEST_F(KeptPartsRefs, RowAndColumnEditsMoveTheirReferences) {
    kiv::iWorksheet* mine = wb_->get_sheet(1);
    ASSERT_TRUE(mine->insert_row(1, 2)) << message();
    ASSERT_TRUE(mine->delete_col(1, 1)) << message();
    ASSERT_NO_FATAL_FAILURE(saved("edited.xlsx"));
    EXPECT_EQ(chart_, replaced(chart_before_, {{">'My Sheet'!$B$1<", ">'My Sheet'!$A$3<"},
                                               {">'My Sheet'!$B$2:$B$5<", ">'My Sheet'!$A$4:$A$7<"}}));
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"A3:A7\" sheet=\"My Sheet\"/>");
    EXPECT_EQ(by_table_, source_of(by_table_before_));

    // Rows inserted inside a range grow it; a band shifted down moves the
    // cells of its columns only.
    ASSERT_TRUE(mine->insert_row(5, 1)) << message();
    ASSERT_TRUE(mine->shift_range_down(1, 1, 1, 1)) << message();
    ASSERT_NO_FATAL_FAILURE(saved("grown.xlsx"));
    EXPECT_EQ(formulas_, (std::vector<std::string>{"'My Sheet'!$A$4", "Data!$A$2:$A$5", "'My Sheet'!$A$5:$A$9",
                                                   "Data!$A$2:$A$5", "Data!$B$2:$B$5"}));
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"A4:A9\" sheet=\"My Sheet\"/>");

    // Every cell of them deleted.
    ASSERT_TRUE(mine->delete_row(1, 9)) << message();
    ASSERT_NO_FATAL_FAILURE(saved("deleted.xlsx"));
    EXPECT_EQ(formulas_, (std::vector<std::string>{"#REF!", "Data!$A$2:$A$5", "#REF!",
                                                   "Data!$A$2:$A$5", "Data!$B$2:$B$5"}));
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"#REF!\"/>");
}

// A chart and a pivot cache naming a sheet the workbook lacks read the
// sheet added under that name, as a cell's formula does: a row inserted at
// its top moves all three, whether or not an edit read the parts before.
TEST_F(KeptPartsRefs, ASheetAddedUnderTheNameTheyReadIsFollowed) {
    for (const bool edited_before : {false, true}) {
        SCOPED_TRACE(edited_before ? "an edit before the sheet comes" : "no edit before");
        ASSERT_NO_FATAL_FAILURE(reload(interface_test::data_file("xlsx/pyxw_kept_refs.xlsx")));
        kiv::xml_part_t* chart = part_holding("<c:chartSpace");
        kiv::xml_part_t* cache = part_holding("sheet=\"My Sheet\"");
        ASSERT_NE(chart, nullptr);
        ASSERT_NE(cache, nullptr);
        set_bytes(*chart, replaced(chart_before_, {{">'My Sheet'!$B$2:$B$5<", ">Later!$B$2:$B$10<"}}));
        set_bytes(*cache, replaced(by_sheet_before_, {{"sheet=\"My Sheet\"", "sheet=\"Later\""}}));
        kiv::iWorksheet* data = wb_->get_sheet(0);
        ASSERT_TRUE(data->set_formula(8, 5, "SUM(Later!B2:B10)")) << message();
        if (edited_before) {
            ASSERT_TRUE(data->insert_row(10, 1)) << message();
        }

        kiv::iWorksheet* later = wb_->add_worksheet("Later");
        ASSERT_NE(later, nullptr) << message();
        ASSERT_TRUE(later->insert_row(1, 1)) << message();
        EXPECT_STREQ(data->get_formula_expr(8, 5), "SUM(Later!B3:B11)");
        ASSERT_NO_FATAL_FAILURE(saved("added.xlsx"));
        EXPECT_EQ(formulas_[2], "Later!$B$3:$B$11");
        EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"A2:B6\" sheet=\"Later\"/>");
        // The sheet's other texts are as they were.
        EXPECT_EQ(formulas_[0], "'My Sheet'!$B$1");
    }
}

// A sheet renamed to the name of a sheet the workbook lacked is not the
// sheet a text naming that name meant: in a chart's formula and a pivot
// cache's source, as in a cell's formula, the reference reads #REF!, the
// source then ref="#REF!" as when its sheet is deleted.
TEST_F(KeptPartsRefs, ASheetRenamedToTheNameTheyReadLeavesRefErrors) {
    for (const bool edited_before : {false, true}) {
        SCOPED_TRACE(edited_before ? "an edit before the rename" : "no edit before");
        ASSERT_NO_FATAL_FAILURE(reload(interface_test::data_file("xlsx/pyxw_kept_refs.xlsx")));
        kiv::xml_part_t* chart = part_holding("<c:chartSpace");
        kiv::xml_part_t* cache = part_holding("sheet=\"My Sheet\"");
        ASSERT_NE(chart, nullptr);
        ASSERT_NE(cache, nullptr);
        // The chart names the missing sheet and not the sheet renamed.
        set_bytes(*chart, replaced(chart_before_, {{">'My Sheet'!$B$1<", ">Sheet9!$A$1:$A$4<"},
                                                   {">'My Sheet'!$B$2:$B$5<", ">Data!$B$2:$B$5<"}}));
        set_bytes(*cache, replaced(by_sheet_before_, {{"sheet=\"My Sheet\"", "sheet=\"Sheet9\""}}));
        kiv::iWorksheet* data = wb_->get_sheet(0);
        ASSERT_TRUE(data->set_formula(8, 5, "SUM(Sheet9!A1:A4)")) << message();
        if (edited_before) {
            ASSERT_TRUE(data->insert_row(10, 1)) << message();
        }

        wb_->rename_sheet(1, "Sheet9");
        ASSERT_STREQ(wb_->get_sheet(1)->name(), "Sheet9") << message();
        EXPECT_STREQ(data->get_formula_expr(8, 5), "SUM(#REF!)");
        ASSERT_NO_FATAL_FAILURE(saved("renamed.xlsx"));
        EXPECT_EQ(formulas_, (std::vector<std::string>{"#REF!", "Data!$A$2:$A$5", "Data!$B$2:$B$5",
                                                       "Data!$A$2:$A$5", "Data!$B$2:$B$5"}));
        EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"#REF!\"/>");
    }
}

// A chart's formula that a column insertion would make longer than 8,192
// characters refuses it, naming the chart; the file stays as it was.
TEST_F(KeptPartsRefs, AChartFormulaPastTheLimitRefusesTheEdit) {
    kiv::iWorksheet* mine = wb_->get_sheet(1);
    kiv::xml_part_t* chart = part_holding("<c:chartSpace");
    ASSERT_NE(chart, nullptr);
    // 480 references of 16 characters in a union: 8,161 characters, 8,641
    // once their column is three letters long.
    std::string series = "('My Sheet'!$AZ$2";
    for (int i = 1; i < 480; ++i) series += ",'My Sheet'!$AZ$2";
    series += ")";
    set_bytes(*chart, replaced(chart_before_, {{">'My Sheet'!$B$2:$B$5<", ">" + series + "<"}}));
    ASSERT_NO_FATAL_FAILURE(saved("long.xlsx"));
    const std::string before = chart_;

    EXPECT_FALSE(mine->insert_col(1, 700));
    EXPECT_EQ(message(), "This operation would make a formula of the chart " + std::string(chart->get_target()) +
                             " 8641 characters long as stored; a formula may have at most 8,192.");
    ASSERT_NO_FATAL_FAILURE(saved("refused.xlsx"));
    EXPECT_EQ(chart_, before);
    // Within the limit the edit goes ahead and moves them.
    ASSERT_TRUE(mine->insert_col(1, 1)) << message();
    ASSERT_NO_FATAL_FAILURE(saved("moved.xlsx"));
    EXPECT_EQ(formulas_[2].size(), 8161u);
    EXPECT_EQ(formulas_[2].substr(0, 18), "('My Sheet'!$BA$2,");
}

// A pivot cache whose source lies in another workbook (r:id names it)
// names none of this workbook's sheets, though its sheet has the name of
// one: it stays as read through renames and edits.
TEST_F(KeptPartsRefs, APivotSourceInAnotherWorkbookStaysAsRead) {
    kiv::xml_part_t* cache = part_holding("sheet=\"My Sheet\"");
    ASSERT_NE(cache, nullptr);
    set_bytes(*cache, replaced(by_sheet_before_, {{"sheet=\"My Sheet\"", "sheet=\"My Sheet\" r:id=\"rId9\""}}));
    ASSERT_TRUE(wb_->get_sheet(1)->insert_row(1, 2)) << message();
    wb_->rename_sheet(1, "Weights");
    ASSERT_STREQ(wb_->get_sheet(1)->name(), "Weights") << message();
    ASSERT_NO_FATAL_FAILURE(saved("external.xlsx"));
    EXPECT_EQ(by_sheet_, "<worksheetSource ref=\"A1:B5\" sheet=\"My Sheet\" r:id=\"rId9\"/>");
    EXPECT_EQ(formulas_[0], "Weights!$B$3");
}

// The column formulas of a table follow a rename of the sheet they read,
// and read #REF! after its deletion, both the calculated column's and the
// totals row's.
TEST_F(KeptPartsRefs, TableColumnFormulasFollowSheets) {
    auto* data = static_cast<kiv::iWorksheet_impl*>(wb_->get_sheet(0))->get_worktable();
    kiv::mta::tabledef_t* sales = data->get_tabledef_manager().get_tabledef("Sales");
    ASSERT_NE(sales, nullptr);
    std::deque<kiv::mta::tabledef_column_t> columns;
    for (unsigned long i = 0; i < sales->get_column_num(); ++i) columns.push_back(sales->get_column(i));
    columns[1].totals_row_formula = "SUM('My Sheet'!B2:B5)";
    sales->set_columns(columns);
    wb_->rename_sheet(1, "Weights");
    EXPECT_EQ(sales->get_column(1).totals_row_formula, "SUM(Weights!B2:B5)");
    EXPECT_EQ(sales->get_column(2).calculated_column_formula, "Sales[[#This Row],[Units]]/Weights!$B$2");
    wb_->delete_sheet(1);
    EXPECT_EQ(sales->get_column(1).totals_row_formula, "SUM(#REF!)");
    EXPECT_EQ(sales->get_column(2).calculated_column_formula, "Sales[[#This Row],[Units]]/#REF!");
}

// Every kind of text that can name a sheet, each alone on a sheet of its
// own (a conditional format, a validation, a hyperlink's location, a
// formula kept as read) or held by the workbook (a defined name, a print
// area, the chart's series, the pivot cache's source, the table's column
// formula), follows a rename of the sheet it names and reads #REF! once
// the sheet is deleted, in memory and as saved and read back. Before the
// rename, a table added and removed changes the package's parts (not the
// parts kept as read): the kept parts naming the sheet are still found.
TEST_F(KeptPartsRefs, EveryKindOfTextFollowsARenameAndADeletion) {
    const auto records = [this](const char* sheet) -> kiv::worktable_data& {
        for (int i = 0; i < wb_->sheet_count(); ++i)
            if (std::string(wb_->sheet_name(i)) == sheet)
                return static_cast<kiv::iWorksheet_impl*>(wb_->get_sheet(i))->get_worktable()->get_data();
        throw std::runtime_error(std::string("no sheet ") + sheet);
    };
    const auto name_expr = [this](const std::string& name) -> std::string {
        for (int i = 0; i < wb_->defined_mame_num(); ++i) {
            const char* found = wb_->get_defined_mame(i, nullptr);
            if (found && name == found) return wb_->get_defined_mame_expr(i);
        }
        return "<none>";
    };
    const auto sheet = [this](const char* name) -> kiv::iWorksheet* {
        for (int i = 0; i < wb_->sheet_count(); ++i)
            if (std::string(wb_->sheet_name(i)) == name) return wb_->get_sheet(i);
        return nullptr;
    };
    // Each kind: where it stands and what it reads now.
    struct kind_t {
        const char* what;
        std::function<std::string()> read;
        std::string renamed;
        std::string deleted;
    };
    const std::vector<kind_t> kinds = {
        {"conditional format", [&] { return records("Cf").conditional_formats.at(0).rules.at(0).formulas.at(0).text; },
         "A1>Weights!$B$2", "A1>#REF!"},
        {"validation", [&] { return records("Dv").validations->list.at(0).formula1; }, "Weights!$B$2:$B$5", "#REF!"},
        {"hyperlink location",
         [&] { return std::string(sheet("Link")->hyperlink(0, nullptr, nullptr, nullptr, nullptr)); }, "Weights!B3",
         "#REF!"},
        {"formula kept as read",
         [&] {
             const std::string xml = records("Kept").kept_elements.at(0).second;
             const auto f = interface_test::regex_groups(xml, "<xm:f>([^<]*)</xm:f>");
             return f.empty() ? xml : f.front();
         },
         "Weights!$B$2&gt;0", "#REF!&gt;0"},
        {"defined name", [&] { return name_expr("Weight"); }, "Weights!$B$2", "#REF!"},
        {"print area", [&] { return name_expr("_xlnm.Print_Area"); }, "Weights!$A$1:$B$5", "<none>"},
        {"chart series", [&] { return formulas_.at(0); }, "Weights!$B$1", "#REF!"},
        {"pivot source", [&] { return by_sheet_; }, "<worksheetSource ref=\"A1:B5\" sheet=\"Weights\"/>",
         "<worksheetSource ref=\"#REF!\"/>"},
        {"table column formula", [&] { return column_; }, "Sales[[#This Row],[Units]]/Weights!$B$2",
         "Sales[[#This Row],[Units]]/#REF!"},
    };

    for (const char* name : {"Cf", "Dv", "Link", "Kept"}) ASSERT_NE(wb_->add_worksheet(name), nullptr) << message();
    kiv::conditional_formatting format;
    format.sqref.insert(kiv::range_t{{0, 1, 1}, {0, 3, 1}});
    kiv::cf_rule rule;
    rule.type = 1;
    rule.priority = 1;
    rule.formulas.push_back(kiv::formula_rule{"A1>'My Sheet'!$B$2", ""});
    format.rules.push_back(rule);
    records("Cf").conditional_formats.push_back(format);
    kiv::data_validation validation;
    validation.type = 3;
    validation.sqref.insert(kiv::range_t{{0, 1, 1}, {0, 3, 1}});
    validation.formula1 = "'My Sheet'!$B$2:$B$5";
    records("Dv").validations.emplace().list.push_back(validation);
    ASSERT_TRUE(sheet("Link")->add_hyperlink("'My Sheet'!B3", 1, 1, 1, 1)) << message();
    records("Kept").kept_elements.emplace_back(
        "extLst",
        "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:conditionalFormattings>"
        "<x14:conditionalFormatting xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
        "<x14:cfRule type=\"expression\" priority=\"2\" id=\"{A}\"><xm:f>'My Sheet'!$B$2&gt;0</xm:f></x14:cfRule>"
        "<xm:sqref>A2:A5</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst>");
    ASSERT_TRUE(wb_->set_defined_name("Weight", "'My Sheet'!$B$2", nullptr)) << message();
    ASSERT_TRUE(wb_->set_defined_name("_xlnm.Print_Area", "'My Sheet'!$A$1:$B$5", "My Sheet")) << message();

    // The kept parts are read at a first rename; a table's part then comes and goes.
    wb_->rename_sheet(2, "Plots");
    ASSERT_STREQ(wb_->sheet_name(2), "Plots") << message();
    ASSERT_NE(sheet("Cf")->add_tabledef("Passing", 10, 1, 12, 2), nullptr) << message();
    ASSERT_TRUE(sheet("Cf")->delete_tabledef("Passing")) << message();

    wb_->rename_sheet(1, "Weights");
    ASSERT_STREQ(wb_->sheet_name(1), "Weights") << message();
    ASSERT_NO_FATAL_FAILURE(saved("renamed.xlsx"));
    for (const kind_t& kind : kinds) EXPECT_EQ(kind.read(), kind.renamed) << kind.what;
    ASSERT_NO_FATAL_FAILURE(reload(file("renamed.xlsx")));
    for (const kind_t& kind : kinds) EXPECT_EQ(kind.read(), kind.renamed) << kind.what << ", read back";

    wb_->delete_sheet(1);
    ASSERT_EQ(sheet("Weights"), nullptr) << message();
    ASSERT_NO_FATAL_FAILURE(saved("deleted.xlsx"));
    for (const kind_t& kind : kinds) EXPECT_EQ(kind.read(), kind.deleted) << kind.what;
    ASSERT_NO_FATAL_FAILURE(reload(file("deleted.xlsx")));
    for (const kind_t& kind : kinds) EXPECT_EQ(kind.read(), kind.deleted) << kind.what << ", read back";
}

}  // namespace kept_parts_refs
