// Cell comments through whole packages: files of other programs load, save and
// load again with the same comments, python3-openpyxl reads what we save, and
// a sheet gets (or loses) its comments part and note drawing as its comments do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// Every comment of the document, one line each in row order per sheet:
// "sheet!cell|author|visible|text" (visible "shown" or "hidden").
std::vector<std::string> comment_lines(kiv::xml_document_t& doc, bool with_visibility = true) {
    std::vector<std::string> lines;
    kiv::workbook_t& book = *doc.get_workbook();
    for (size_t i = 0; i < static_cast<size_t>(book.get_worksheet_count()); ++i) {
        const kiv::worktable_t* table = book.get_worksheet(i)->get_active_worktable();
        if (!table) continue;
        const auto& comments = table->get_comments();
        std::vector<kiv::coord_t> cells = comments.get_comment_coords();
        std::sort(cells.begin(), cells.end(),
                  [](const kiv::coord_t& a, const kiv::coord_t& b) {
                      return a.row != b.row ? a.row < b.row : a.col < b.col;
                  });
        for (const kiv::coord_t& c : cells) {
            std::string line = book.get_sheets()[i].name + "!" + kiv::to_a1(c.row, c.col) + "|" +
                               std::string(comments.get_author(c.row, c.col)) + "|";
            if (with_visibility) line += comments.visible(c.row, c.col) ? "shown|" : "hidden|";
            lines.push_back(line + comments.get_text(c.row, c.col));
        }
    }
    return lines;
}

// The comments python3-openpyxl reads in a package, as comment_lines gives
// them without visibility (line breaks of texts as "\n").
std::vector<std::string> openpyxl_comment_lines(const std::string& path) {
    const std::string command =
        "/usr/bin/python3 -c \"import openpyxl, sys\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "for ws in wb:\n"
        "    found = [(c.row, c.column, c) for row in ws.iter_rows() for c in row if c.comment]\n"
        "    for _, _, c in sorted(found, key=lambda f: (f[0], f[1])):\n"
        "        print(ws.title + '!' + c.coordinate + '|' + (c.comment.author or '') + '|' + "
        "c.comment.text.replace(chr(10), chr(92) + 'n'))\n"
        "\" '" + path + "'";
    std::vector<std::string> lines;
    const std::string out = run_command(command).second;
    for (size_t start = 0, end; start < out.size(); start = end + 1) {
        end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> without_visibility(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        for (const char* flag : {"|shown|", "|hidden|"})
            if (const size_t at = line.find(flag); at != std::string::npos)
                line.replace(at, std::string(flag).size(), "|");
        for (size_t at; (at = line.find('\n')) != std::string::npos;) line.replace(at, 1, "\\n");
        out.push_back(line);
    }
    return out;
}

// Comments of python3-openpyxl (two authors, a text of several lines, a
// drawing with ns0: prefixes) and of libxlsxwriter (no shapeId, a shown
// note, an unused empty author) load, save and load again as they were, and
// openpyxl reads them in our copy.
TEST(CommentsPackage, FilesOfOtherProgramsKeepTheirComments) {
    struct Case {
        const char* fixture;
        std::vector<std::string> comments;
    };
    const Case cases[] = {
        {"openpyxl_comments",
         {"Notes!A1|Ann|hidden|Checked by Ann", "Notes!E2|Ann|hidden|On an empty cell",
          "Notes!C5|Bob|hidden|First line\nSecond line\nThird: <&>"}},
        {"lxw_comments",
         {"Sheet1!A1|Ann|hidden|Line one\nLine two", "Sheet1!B2|Ann|shown|Shown note",
          "Sheet1!D4|Bob|hidden|Hidden note"}},
    };
    temp_dir_t dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        kiv::xml_document_t doc;
        ASSERT_NO_THROW(doc.load(xlsx_fixture(c.fixture).c_str(), false));
        EXPECT_EQ(comment_lines(doc), c.comments);
        const std::string saved = dir.file(std::string(c.fixture) + ".xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        kiv::xml_document_t again;
        ASSERT_NO_THROW(again.load(saved.c_str(), false));
        EXPECT_EQ(comment_lines(again), c.comments);
        if (have_openpyxl()) {
            EXPECT_EQ(openpyxl_comment_lines(saved), without_visibility(c.comments));
        }
    }
}

// Comments added in memory, and comments read from a file that had no note
// drawing, get a comments part and a VML drawing on saving, referred to by
// the sheet's legacyDrawing; the sheet without comments gets neither.
TEST(CommentsPackage, CommentsWithoutTheirPartsGetThemOnSaving) {
    temp_dir_t dir;
    kiv::xml_document_t doc;
    doc.set_current_file_format(kiv::file_format_enum::grid);
    doc.create_blank_document();
    for (int i = 0; i < 2; ++i)
        doc.get_workbook()->add_worksheet("", std::numeric_limits<size_t>::max())->add_worktable({});
    kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    table.get_comments().add(5, 3, "in memory", "Me");
    table.get_comments().add(1, 1, "shown", "You");
    table.get_comments().show(1, 1, true);
    const std::string saved = dir.file("made.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);

    const entry_list entries = read_package(saved);
    std::vector<std::string> vml_entries;
    for (const auto& [name, data] : entries)
        if (name.ends_with(".vml")) vml_entries.push_back(name);
    ASSERT_EQ(vml_entries.size(), 1u) << ::testing::PrintToString(names_of(entries));
    const std::string sheet1 = entry_of(entries, "xl/worksheets/sheet1.xml");
    const std::string sheet2 = entry_of(entries, "xl/worksheets/sheet2.xml");
    EXPECT_NE(sheet1.find("<legacyDrawing r:id=\"rId"), std::string::npos) << sheet1;
    EXPECT_EQ(sheet2.find("legacyDrawing"), std::string::npos) << sheet2;
    const std::string rels = entry_of(entries, "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_NE(rels.find("relationships/comments\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("relationships/vmlDrawing\""), std::string::npos) << rels;
    EXPECT_FALSE(has_entry(entries, "xl/worksheets/_rels/sheet2.xml.rels"));

    kiv::xml_document_t again;
    ASSERT_NO_THROW(again.load(saved.c_str(), false));
    const std::vector<std::string> expected = {"Sheet1!A1|You|shown|shown", "Sheet1!C5|Me|hidden|in memory"};
    EXPECT_EQ(comment_lines(again), expected);
    if (have_openpyxl()) {
        EXPECT_EQ(openpyxl_comment_lines(saved), without_visibility(expected));
    }

    // A file with a comments part and no drawing.
    const std::string no_drawing = dir.file("no_drawing.xlsx");
    entry_list copy;
    for (auto [name, data] : read_package(saved)) {
        if (name.ends_with(".vml")) continue;
        if (name == "xl/worksheets/sheet1.xml") {
            const size_t at = data.find("<legacyDrawing");
            data.erase(at, data.find("/>", at) + 2 - at);
        }
        if (name == "xl/worksheets/_rels/sheet1.xml.rels") {
            const size_t type = data.find("relationships/vmlDrawing\"");
            const size_t begin = data.rfind("<Relationship ", type);
            data.erase(begin, data.find("/>", type) + 2 - begin);
        }
        copy.emplace_back(name, data);
    }
    write_package(no_drawing, copy);
    kiv::xml_document_t read;
    ASSERT_NO_THROW(read.load(no_drawing.c_str(), false));
    const std::string resaved = dir.file("resaved.xlsx");
    read.save(resaved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list after = read_package(resaved);
    EXPECT_NE(entry_of(after, "xl/worksheets/sheet1.xml").find("<legacyDrawing"), std::string::npos);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const auto& e) { return e.first.ends_with(".vml"); }));
    kiv::xml_document_t third;
    ASSERT_NO_THROW(third.load(resaved.c_str(), false));
    // Without the drawing the shown note comes back hidden.
    EXPECT_EQ(comment_lines(third),
              (std::vector<std::string>{"Sheet1!A1|You|hidden|shown", "Sheet1!C5|Me|hidden|in memory"}));
}

// A sheet whose comments are all gone writes neither a comments part nor a
// note drawing, nor a reference to them.
TEST(CommentsPackage, ASheetWhoseCommentsWentWritesNoCommentParts) {
    temp_dir_t dir;
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(xlsx_fixture("lxw_comments").c_str(), false));
    kiv::worktable_t& table = *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    kiv::range_t everything;
    everything.first.row = everything.first.col = 1;
    everything.last.row = everything.last.col = 100;
    table.get_comments().erase(everything);
    ASSERT_EQ(table.get_comments().size(), 0u);
    const std::string saved = dir.file("none.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const entry_list entries = read_package(saved);
    for (const auto& [name, data] : entries) {
        EXPECT_FALSE(name.ends_with(".vml")) << name;
        EXPECT_EQ(name.find("comments"), std::string::npos) << name;
        EXPECT_EQ(data.find("relationships/comments"), std::string::npos) << name;
        EXPECT_EQ(data.find("vmlDrawing"), std::string::npos) << name;
    }
    EXPECT_EQ(entry_of(entries, "xl/worksheets/sheet1.xml").find("legacyDrawing"), std::string::npos);
    if (have_openpyxl()) {
        EXPECT_EQ(openpyxl_comment_lines(saved), std::vector<std::string>{});
    }
}

}  // namespace
