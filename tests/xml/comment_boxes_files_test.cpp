// Note boxes as a file draws them (colours, shadow, size) come back after a
// save, with their place, cell and visibility written from the comment, so
// that they follow row edits; a note is shown only by its Visible element.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/table/utils/comment/cell_comment.h"
#include "part_test_util.h"

namespace {


const xml_test::element_t* boxes_child(const xml_test::element_t& e, std::string_view name) {
    for (const auto& child : e.children)
        if (child.name == name) return &child;
    return nullptr;
}

// The note shapes of a saved drawing by their cell ("B2", from their Row and
// Column).
std::map<std::string, xml_test::element_t> boxes_notes(const std::string& vml) {
    std::map<std::string, xml_test::element_t> notes;
    for (const auto& shape : xml_test::parse_tree(vml).children) {
        if (shape.name != "v:shape") continue;
        const auto* data = boxes_child(shape, "x:ClientData");
        if (!data || data->attributes.at("ObjectType") != "Note") continue;
        const int row = std::stoi(boxes_child(*data, "x:Row")->text);
        const int col = std::stoi(boxes_child(*data, "x:Column")->text);
        notes[kiv::to_a1(row + 1, col + 1)] = shape;
    }
    return notes;
}

// The names of a ClientData's children, in order.
std::vector<std::string> boxes_client_data(const xml_test::element_t& shape) {
    std::vector<std::string> names;
    for (const auto& child : boxes_child(shape, "x:ClientData")->children) names.push_back(child.name);
    return names;
}

// The note drawing of the first sheet of a saved package, found by the
// sheet's relationship to it.
std::string boxes_vml(const std::string& package) {
    const auto rels = xml_test::parse_tree(xml_test::zip_entry(package, "xl/worksheets/_rels/sheet1.xml.rels"));
    for (const auto& rel : rels.children) {
        if (!rel.attributes.at("Type").ends_with("/vmlDrawing")) continue;
        std::string target = rel.attributes.at("Target");
        if (target.starts_with("../")) target = "xl/" + target.substr(3);
        return xml_test::zip_entry(package, target);
    }
    ADD_FAILURE() << "no note drawing in " << package;
    return {};
}

bool boxes_has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string boxes_save(kiv::xml_document_t& doc, const std::string& name) {
    const std::string saved = xml_test::temp_path(name);
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    return saved;
}

TEST(CommentBoxFiles, BoxesKeepTheirColoursShadowsAndSizes) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    kiv::xml_document_t doc;
    doc.load(xml_test::fixture("hand_comment_boxes").c_str(), false);
    const kiv::mta::utils::cell_comment& comments =
        doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable()->get_comments();
    EXPECT_TRUE(comments.visible(2, 2));
    // The style of D5's shape says visible, but it has no Visible element.
    EXPECT_FALSE(comments.visible(5, 4));
    EXPECT_NE(comments.box(2, 2), nullptr);
    EXPECT_EQ(comments.box(8, 6), nullptr);  // no shape in the drawing

    const std::string saved = boxes_save(doc, "comment_boxes_saved.xlsx");
    const std::string vml = boxes_vml(saved);
    const auto notes = boxes_notes(vml);
    ASSERT_EQ(notes.size(), 3u) << vml;

    const xml_test::element_t& shown = notes.at("B2");
    EXPECT_EQ(shown.attributes.at("fillcolor"), "#ffc000");
    EXPECT_EQ(shown.attributes.at("o:insetmode"), "auto");
    const std::string& style = shown.attributes.at("style");
    EXPECT_TRUE(boxes_has(style, "width:180pt;height:90.75pt")) << style;
    EXPECT_TRUE(boxes_has(style, "margin-left:107.25pt")) << style;
    EXPECT_TRUE(style.ends_with("visibility:visible")) << style;
    EXPECT_EQ(boxes_child(shown, "v:fill")->attributes.at("color2"), "#ffc000");
    EXPECT_EQ(boxes_child(shown, "v:shadow")->attributes,
              (std::map<std::string, std::string>{{"on", "t"}, {"color", "#7f7f7f"}, {"obscured", "t"}}));
    EXPECT_EQ(boxes_client_data(shown), (std::vector<std::string>{"x:MoveWithCells", "x:SizeWithCells", "x:Anchor",
                                                                  "x:AutoFill", "x:Row", "x:Column", "x:Visible"}));
    EXPECT_EQ(boxes_child(*boxes_child(shown, "x:ClientData"), "x:Anchor")->text, "2, 15, 0, 2, 5, 15, 6, 1");

    const xml_test::element_t& hidden = notes.at("D5");
    EXPECT_EQ(hidden.attributes.at("fillcolor"), "#ffffe1");
    EXPECT_TRUE(boxes_has(hidden.attributes.at("style"), "width:108pt;height:59.25pt"));
    EXPECT_TRUE(hidden.attributes.at("style").ends_with("visibility:hidden")) << hidden.attributes.at("style");
    EXPECT_EQ(boxes_child(*boxes_child(hidden, "x:ClientData"), "x:Visible"), nullptr);

    // The comment without a shape gets the default box.
    EXPECT_EQ(notes.at("F8").attributes.at("fillcolor"), "infoBackground [80]");

    // Ids stay unique, and the saved file, loaded and saved again, gives the
    // same notes (the default box then keeps the form it was written in).
    std::vector<std::string> ids;
    for (const auto& [cell, shape] : notes) ids.push_back(shape.attributes.at("id"));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 3u);
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    const auto resaved = boxes_notes(boxes_vml(boxes_save(again, "comment_boxes_again.xlsx")));
    ASSERT_EQ(resaved.size(), 3u);
    for (const char* cell : {"B2", "D5"}) EXPECT_EQ(xml_test::compare_trees(notes.at(cell), resaved.at(cell)), "") << cell;
    EXPECT_EQ(resaved.at("F8").attributes.at("fillcolor"), "infoBackground [80]");
}

TEST(CommentBoxFiles, BoxesFollowInsertedRowsWithTheirOwnLook) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    kiv::xml_document_t doc;
    doc.load(xml_test::fixture("hand_comment_boxes").c_str(), false);
    kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    ASSERT_TRUE(table.insert_row(1, kiv::max_cols, 3, 2));  // two rows before row 3
    const auto notes = boxes_notes(boxes_vml(boxes_save(doc, "comment_boxes_rows.xlsx")));
    ASSERT_EQ(notes.size(), 3u);
    ASSERT_EQ(notes.count("D7"), 1u);
    const xml_test::element_t& moved = notes.at("D7");
    EXPECT_EQ(moved.attributes.at("fillcolor"), "#ffffe1");
    EXPECT_TRUE(boxes_has(moved.attributes.at("style"), "width:108pt;height:59.25pt"));
    // The box's top and bottom rows (0-based, third and seventh numbers) move with the cells.
    EXPECT_EQ(boxes_child(*boxes_child(moved, "x:ClientData"), "x:Anchor")->text, "4, 15, 5, 10, 6, 15, 9, 14");
    // B2 stays; its box reaches past the inserted rows and grows.
    EXPECT_EQ(boxes_child(*boxes_child(notes.at("B2"), "x:ClientData"), "x:Anchor")->text,
              "2, 15, 0, 2, 5, 15, 8, 1");
    EXPECT_EQ(notes.at("B2").attributes.at("fillcolor"), "#ffc000");
    EXPECT_EQ(notes.count("F10"), 1u);
}

}  // namespace
