// The active sheet and the selected tabs: inserting or deleting a sheet
// before the active one keeps that sheet active; deleting the active sheet
// hands over to its next visible neighbour; making a sheet active leaves its
// tab the only selected one, so that other programs open one sheet, not a
// group. Saved files are checked as python3-openpyxl reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface_fixture.h"
#include "package/package_util.h"

namespace active_sheet_test {

using interface_test::package_entry;

class ActiveSheet : public interface_test::document_test {
protected:
    std::string active_name() const {
        const char* name = wb_->sheet_name(wb_->get_active_sheet());
        return name ? name : "<none>";
    }
};

// Whether each of the first `count` sheet entries of a saved package has a
// selected tab.
std::vector<bool> selected_tabs(const std::string& path, int count) {
    std::vector<bool> out;
    for (int i = 1; i <= count; ++i) {
        const std::string sheet = package_entry(path, "xl/worksheets/sheet" + std::to_string(i) + ".xml");
        out.push_back(sheet.find("tabSelected=\"1\"") != std::string::npos);
    }
    return out;
}

// python3-openpyxl's active sheet and the titles of the sheets whose tab it
// reads as selected, printed as "Active|A,B".
std::string openpyxl_view(const std::string& script_path, const std::string& path) {
    const char* script = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.active.title + '|' + ','.join(ws.title for ws in wb.worksheets if ws.sheet_view.tabSelected), end='')
)";
    const auto [status, output] = package_test::run_python(script_path, script, path);
    return status == 0 ? output : "failed: " + output;
}

TEST_F(ActiveSheet, InsertAndDeleteKeepTheActiveSheetOrHandItToAVisibleNeighbour) {
    struct case_t {
        const char* what;
        std::vector<const char*> hidden;  // sheet names made hidden first
        const char* active;               // of A, B, C, D
        bool insert;                      // insert "X" at `at`, else delete the sheet at `at`
        int at;
        const char* now_active;
    };
    const case_t cases[] = {
        {"insert before the active sheet", {}, "C", true, 0, "C"},
        {"insert at the active sheet's place", {}, "C", true, 2, "C"},
        {"insert after the active sheet", {}, "C", true, 3, "C"},
        {"delete before the active sheet", {}, "C", false, 0, "C"},
        {"delete after the active sheet", {}, "B", false, 3, "B"},
        {"delete the active sheet", {}, "B", false, 1, "C"},
        {"delete the active last sheet", {}, "D", false, 3, "C"},
        {"delete the active sheet, the next one hidden", {"C"}, "B", false, 1, "D"},
        {"delete the active sheet, those after it hidden", {"C", "D"}, "B", false, 1, "A"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        doc_->release();
        doc_ = create_document();
        wb_ = doc_->get_workbook();
        for (const char* name : {"A", "B", "C", "D"}) ASSERT_NE(wb_->add_worksheet(name), nullptr) << run_msg();
        for (const char* name : c.hidden)
            for (int i = 0; i < 4; ++i)
                if (std::string(wb_->sheet_name(i)) == name) wb_->set_sheet_state(i, SHEET_HIDDEN);
        for (int i = 0; i < 4; ++i) {
            if (std::string(wb_->sheet_name(i)) == c.active) {
                ASSERT_TRUE(wb_->set_active_sheet(i));
            }
        }
        if (c.insert) {
            ASSERT_NE(wb_->insert_worksheet(c.at, "X"), nullptr) << run_msg();
        } else {
            wb_->delete_sheet(c.at);
        }
        EXPECT_EQ(active_name(), c.now_active);

        // The saved file has the same active sheet, and its tab alone selected.
        const std::string path = save("active.xlsx");
        const int count = wb_->sheet_count();
        std::vector<bool> expected(static_cast<size_t>(count), false);
        expected[static_cast<size_t>(wb_->get_active_sheet())] = true;
        EXPECT_EQ(selected_tabs(path, count), expected);
        if (package_test::have_openpyxl()) {
            EXPECT_EQ(openpyxl_view(file("view.py"), path), std::string(c.now_active) + "|" + c.now_active);
        }
    }
}

// Three sheets read with the first two tabs selected (a group) and the first active.
package_test::entry_list grouped_package() {
    using namespace package_test;
    const std::string ws_ct = CT("worksheet+xml");
    std::string workbook = workbook_xml({{"A", "rId1"}, {"B", "rId2"}, {"C", "rId3"}});
    workbook.insert(workbook.find("<sheets>"), "<bookViews><workbookView activeTab=\"0\"/></bookViews>");
    const auto view = [](bool selected) {
        return sheet_xml(std::string("<sheetViews><sheetView ") + (selected ? "tabSelected=\"1\" " : "") +
                         "workbookViewId=\"0\"/></sheetViews><sheetData/>");
    };
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", ws_ct},
                        {"/xl/worksheets/sheet2.xml", ws_ct},
                        {"/xl/worksheets/sheet3.xml", ws_ct}})},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                             rel("rId2", R("worksheet"), "worksheets/sheet2.xml"),
                                             rel("rId3", R("worksheet"), "worksheets/sheet3.xml")})},
        {"xl/worksheets/sheet1.xml", view(true)},
        {"xl/worksheets/sheet2.xml", view(true)},
        {"xl/worksheets/sheet3.xml", view(false)},
    });
}

TEST_F(ActiveSheet, MakingASheetActiveEndsAGroupOfSelectedTabs) {
    const std::string grouped = file("grouped.xlsx");
    package_test::write_package(grouped, grouped_package());
    ASSERT_NO_FATAL_FAILURE(reload(grouped));
    ASSERT_EQ(wb_->sheet_count(), 3);
    // A group read from a file is kept as long as nothing changes the active sheet.
    EXPECT_EQ(selected_tabs(save("kept.xlsx"), 3), (std::vector<bool>{true, true, false}));

    ASSERT_TRUE(wb_->set_active_sheet(2));
    const std::string path = save("one.xlsx");
    EXPECT_EQ(selected_tabs(path, 3), (std::vector<bool>{false, false, true}));
    EXPECT_NE(package_entry(path, "xl/workbook.xml").find("activeTab=\"2\""), std::string::npos);
    if (package_test::have_openpyxl()) {
        EXPECT_EQ(openpyxl_view(file("view.py"), path), "C|C");
    }

    // Back to the first sheet: again one tab, now the first.
    ASSERT_TRUE(wb_->set_active_sheet(0));
    EXPECT_EQ(selected_tabs(save("first.xlsx"), 3), (std::vector<bool>{true, false, false}));
}

}  // namespace active_sheet_test
