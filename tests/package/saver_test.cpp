/*
 * Checks that saving a workbook yields the right zip package, by writing it to a temporary folder
 * and reading it back as a list of entry names and bytes. Most tests build a document in memory
 * with book_t, hang child parts on its worktables or workbook part, then save and compare names,
 * order, relationships and content types. Parts of some kinds are dropped when they hold nothing,
 * so a test that counts entries must fill them before the save. One test loads a package with an
 * unusual workbook name, and another plants a part whose writer throws, to see what a failed save
 * leaves behind. The last test skips the document and drives entry_deflater_t straight into a zip
 * archive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/concrete_resolver/entry_deflater.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/output/output_handler.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;
using kiv::xml_part_t;
namespace rt = kiv::relationship_type;

// Compared byte for byte, so the quotes, the attribute order and the missing line break after it
// all count: the content types test expects the root element right behind it.
constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// A blank document with sheets, each with its worktable.
struct book_t {
    kiv::xml_document_t doc;
    explicit book_t(int sheets = 1) {
        doc.set_current_file_format(kiv::file_format_enum::grid);
        doc.create_blank_document();
        // The loop gives each sheet a worktable because worktable() below follows the active
        // worktable without a null check.
        for (int i = 0; i < sheets; ++i)
            doc.get_workbook()->add_worksheet("", std::numeric_limits<size_t>::max())->add_worktable({});
    }
    // The reference points into doc, so it is good only while this book_t lives and keeps that
    // sheet.
    xml_part_t& worktable(size_t i) { return doc.get_workbook()->get_worksheet(i)->get_active_worktable()->get_part(); }
    // Returns what was really written, not what the document holds in memory. The document stays
    // usable, so a test may call this again with another path.
    entry_list save(const std::string& path) {
        doc.save(path.c_str(), kiv::file_format_enum::xlsx);
        return read_package(path);
    }
};

// A new workbook with one empty sheet saves exactly these entries, in this
// order, with no shared strings, and a second save gives the same package.
TEST(Saver, OneEmptySheetEntries) {
    temp_dir_t dir;
    book_t book;
    const entry_list first = book.save(dir.file("one.xlsx"));
    const std::vector<std::string> expected = {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml",
                                               "xl/_rels/workbook.xml.rels", "_rels/.rels", "[Content_Types].xml"};
    // Compares the whole vector, so an extra entry or a changed order fails as much as a missing
    // one.
    EXPECT_EQ(names_of(first), expected);
    // A finished save leaves the current format at none, not at the xlsx it was given nor the grid
    // the constructor set. The failed save further down must end in the same state.
    EXPECT_EQ(book.doc.get_current_file_format(), kiv::file_format_enum::none);

    const std::string root_rels = entry_of(first, "_rels/.rels");
    EXPECT_NE(root_rels.find(R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"),
              std::string::npos)
        << root_rels;
    // Targets here are relative to the xl folder of the workbook, hence "worksheets/sheet1.xml",
    // while the root relationships above need the full "xl/workbook.xml".
    const std::string workbook_rels = entry_of(first, "xl/_rels/workbook.xml.rels");
    EXPECT_NE(workbook_rels.find(R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml")"),
              std::string::npos)
        << workbook_rels;
    EXPECT_NE(workbook_rels.find(R"(Target="styles.xml")"), std::string::npos);
    EXPECT_EQ(workbook_rels.find("sharedStrings"), std::string::npos);
    // The full text is pinned, so order matters: Defaults come first, then Overrides sorted by
    // part name. Styles thus stands before workbook here, although its entry is written after the
    // sheet. The two .rels entries need no Override, as the rels Default covers them.
    EXPECT_EQ(entry_of(first, "[Content_Types].xml"),
              std::string(declaration) +
                  R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                  R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                  R"(<Default Extension="xml" ContentType="application/xml"/>)"
                  R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
                  R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
                  R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
                  R"(</Types>)");
    // Every XML entry opens with the declaration, whether its writer writes one or not.
    for (const auto& [name, data] : first)
        if (!data.empty()) {
            // Taking substr from position 0 cannot throw: an entry shorter than the declaration
            // gives a shorter view, which then fails the comparison under its name.
            EXPECT_EQ(std::string_view(data).substr(0, declaration.size()), declaration) << name;
        }

    // Names, order and bytes must all match, so a save may not leave counters, relationship ids or
    // extra parts in the document that would shift the next one.
    const entry_list second = book.save(dir.file("two.xlsx"));
    EXPECT_EQ(second, first);
}

// The root relationships name the entry the workbook is written under, also
// when the package it was loaded from named it otherwise.
TEST(Saver, LoadedWorkbookOfAnotherNameIsNamedBeforeTheRootRelationships) {
    temp_dir_t dir;
    const std::string path = dir.file("book.xlsx");
    entry_list entries = minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", "application/vnd.openxmlformats-package.relationships+xml"}, {"xml", "application/xml"}},
                       {{"/xl/book.xml", std::string(ct_base) + "sheet.main+xml"},
                        {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"}})},
        {"_rels/.rels", rels({rel("rId1", std::string(rel_base) + "officeDocument", "xl/book.xml")})},
        {"xl/_rels/book.xml.rels", rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml")})},
    });
    // Renaming keeps the bytes and the place of the entry. The content types and root
    // relationships given above already say xl/book.xml, so the three have to agree for the load
    // to find the workbook.
    for (auto& e : entries)
        if (e.first == "xl/workbook.xml") e.first = "xl/book.xml";
    // The relationships of a part live under a name derived from its own, so xl/book.xml uses
    // xl/_rels/book.xml.rels. The old entry would belong to a part that is no longer there.
    std::erase_if(entries, [](const auto& e) { return e.first == "xl/_rels/workbook.xml.rels"; });
    write_package(path, entries);

    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    const std::string out = dir.file("out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    EXPECT_TRUE(has_entry(saved, "xl/workbook.xml"));
    EXPECT_FALSE(has_entry(saved, "xl/book.xml"));
    EXPECT_NE(entry_of(saved, "_rels/.rels").find(R"(Target="xl/workbook.xml")"), std::string::npos);
    // Loading the result in a fresh document follows the chain from the root relationships to the
    // workbook, which the text search alone does not prove.
    kiv::xml_document_t again;
    EXPECT_NO_THROW(again.load(out.c_str(), false));
}

// A drawing, VML drawing, pivot table or printer-settings part with nothing
// in it is not written: no entry, no relationship, no element of the sheet
// names it.
TEST(Saver, PartsWithNothingToSayAreLeftOutWithTheirRelationships) {
    temp_dir_t dir;
    book_t book;
    // The four parts are created but get no data. The assertions on the pointers matter, since a
    // part that was never made would also be missing from the package and the test would pass for
    // nothing.
    ASSERT_NE(book.worktable(0).create_child_part(rt::vml_drawing, nullptr), nullptr);
    ASSERT_NE(book.worktable(0).create_child_part(rt::drawing, nullptr), nullptr);
    ASSERT_NE(book.worktable(0).create_child_part(rt::pivot_table, nullptr), nullptr);
    ASSERT_NE(book.worktable(0).create_child_part(rt::printer_settings, nullptr), nullptr);
    const entry_list saved = book.save(dir.file("bare.xlsx"));
    for (const auto& name : names_of(saved)) EXPECT_FALSE(name.starts_with("xl/drawings/")) << name;
    for (const auto& name : names_of(saved)) EXPECT_FALSE(name.starts_with("xl/pivotTables/")) << name;
    for (const auto& name : names_of(saved)) EXPECT_FALSE(name.starts_with("xl/printerSettings/")) << name;
    // The sheet may have no relationships entry at all, which is fine too. The search text lacks
    // its first letter so that it matches both "drawing" and "Drawing", as in "vmlDrawing" or
    // "legacyDrawing".
    if (has_entry(saved, "xl/worksheets/_rels/sheet1.xml.rels")) {
        EXPECT_EQ(entry_of(saved, "xl/worksheets/_rels/sheet1.xml.rels").find("rawing"), std::string::npos);
    }
    const std::string sheet = entry_of(saved, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("rawing"), std::string::npos) << sheet;
    // A dangling reference to a dropped part could also show up as a load error, so the package is
    // opened once more.
    kiv::xml_document_t again;
    EXPECT_NO_THROW(again.load(dir.file("bare.xlsx").c_str(), false));
}

// Several pivot tables or VML drawings of one sheet get one entry each.
TEST(Saver, NumberedChildrenOfOneWorktableGetEntriesOfTheirOwn) {
    temp_dir_t dir;
    book_t book(2);
    for (size_t sheet = 0; sheet < 2; ++sheet) {
        xml_part_t& table = book.worktable(sheet);
        // The first sheet gets two of each kind and the second gets one, three of each in all.
        // This covers a clash within a sheet as well as one between sheets, where numbering that
        // restarts per sheet would repeat a name.
        for (int i = 0; i < (sheet == 0 ? 2 : 1); ++i) {
            xml_part_t* pivot = table.create_child_part(rt::pivot_table, nullptr);
            ASSERT_NE(pivot, nullptr);
            // One byte is enough to make the part count as filled; left empty it would be dropped,
            // as the previous test shows, and the counts below would fall short.
            pivot->alloc_data_buffer(1)[0] = 'p';
            xml_part_t* vml = table.create_child_part(rt::vml_drawing, nullptr);
            ASSERT_NE(vml, nullptr);
            vml->alloc_data_buffer(1)[0] = 'v';
        }
    }
    const entry_list saved = book.save(dir.file("numbered.xlsx"));
    std::vector<std::string> pivots, vmls;
    for (const auto& name : names_of(saved)) {
        if (name.starts_with("xl/pivotTables/")) pivots.push_back(name);
        if (name.starts_with("xl/drawings/")) vmls.push_back(name);
    }
    // std::unique only sees equal neighbours, so the names must be sorted first. It returns the
    // end iterator exactly when nothing was repeated.
    std::sort(pivots.begin(), pivots.end());
    std::sort(vmls.begin(), vmls.end());
    EXPECT_EQ(pivots.size(), 3u);
    EXPECT_EQ(std::unique(pivots.begin(), pivots.end()), pivots.end());
    EXPECT_EQ(vmls.size(), 3u);
    EXPECT_EQ(std::unique(vmls.begin(), vmls.end()), vmls.end());
    // No test code set a file extension on these parts, so the .vml has to come from the kind of
    // part.
    for (const auto& name : vmls) EXPECT_TRUE(name.ends_with(".vml")) << name;
    // No two entries of a package share a name.
    std::vector<std::string> names = names_of(saved);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

// [Content_Types].xml repeats no Default and declares a VML drawing made in
// memory under its ".vml" extension.
TEST(Saver, ContentTypesWithoutRepeatsOrEmptyExtensions) {
    temp_dir_t dir;
    book_t book;
    xml_part_t* vml = book.worktable(0).create_child_part(rt::vml_drawing, nullptr);
    ASSERT_NE(vml, nullptr);
    vml->alloc_data_buffer(1)[0] = 'v';
    // A part whose content type is "application/xml" under the xml extension.
    ASSERT_NE(book.doc.get_workbook_part()->create_child_part(
                  "http://schemas.openxmlformats.org/officeDocument/2006/relationships/xmlMaps", nullptr),
              nullptr);
    const entry_list saved = book.save(dir.file("types.xlsx"));
    const std::string types = entry_of(saved, "[Content_Types].xml");
    // Counts occurrences by searching again one character past each hit, until find returns npos.
    // The texts passed in include the attribute name, so "xml" inside a content type is not
    // counted.
    auto count = [&types](const std::string& text) {
        size_t n = 0;
        for (size_t at = types.find(text); at != std::string::npos; at = types.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(R"(Extension="xml")"), 1u) << types;
    EXPECT_EQ(count(R"(Extension="")"), 0u) << types;
    EXPECT_EQ(count(R"(<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)"), 1u)
        << types;
    EXPECT_TRUE(has_entry(saved, "xl/drawings/vmldrawing1.vml"));
    // This part was given no data and is still written, so being left out when empty is not a rule
    // for every kind of part.
    EXPECT_TRUE(has_entry(saved, "xl/xmlMaps.xml"));
}

// The content type [Content_Types].xml declares for an entry: its Override,
// else the Default of its extension.
std::string declared_type(const std::string& types, const std::string& entry) {
    // Reads the first ContentType value at or after the given position, where 13 is the length of
    // the attribute name with its equals sign and opening quote. It relies on ContentType coming
    // after PartName or Extension in the same element; otherwise it would pick up the value of the
    // next one.
    auto type_after = [&types](size_t at) {
        const size_t start = types.find("ContentType=\"", at) + 13;
        return types.substr(start, types.find('"', start) - start);
    };
    // The Override is looked up first because it wins over the Default of the extension.
    const size_t over = types.find("<Override PartName=\"/" + entry + "\"");
    if (over != std::string::npos) return type_after(over);
    // For "xl/vbaProject.bin" the extension is "bin". When neither element exists the result is an
    // empty string, which fails the comparison in the caller.
    const size_t def = types.find("<Default Extension=\"" + entry.substr(entry.rfind('.') + 1) + "\"");
    return def == std::string::npos ? "" : type_after(def);
}

// Two entries of one extension and different content types: the second is
// declared by its name, so that each keeps its own.
TEST(Saver, ExtensionOfTwoContentTypesIsDeclaredByName) {
    temp_dir_t dir;
    book_t book;
    xml_part_t* printer = book.worktable(0).create_child_part(rt::printer_settings, nullptr);
    printer->alloc_data_buffer(3)[0] = 'p';
    // Both parts get the extension "bin" on purpose: one Default can carry only one of their two
    // content types.
    printer->set_file_extension("bin");
    xml_part_t* project = book.doc.get_workbook_part()->create_child_part(
        "http://schemas.microsoft.com/office/2006/relationships/vbaProject", nullptr);
    project->alloc_data_buffer(3)[0] = 'v';
    project->set_file_extension("bin");
    const entry_list saved = book.save(dir.file("bins.xlsx"));
    const std::string types = entry_of(saved, "[Content_Types].xml");
    // Going through declared_type leaves open which of the two gets the Default and which the
    // Override; only the type a reader would end up with is checked.
    EXPECT_EQ(declared_type(types, "xl/printerSettings/printerSettings1.bin"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings")
        << types;
    EXPECT_EQ(declared_type(types, "xl/vbaProject.bin"), "application/vnd.ms-office.vbaProject") << types;
}

// Tables and images are numbered across the workbook in the order of the
// part tree; a picture of an image its sheet shows already adds no entry.
TEST(Saver, TableAndImageEntriesAreNumberedAcrossTheWorkbook) {
    temp_dir_t dir;
    book_t book(2);
    const auto table = [&book](size_t sheet) {
        return book.doc.get_workbook()->get_worksheet(sheet)->get_active_worktable();
    };
    // A PNG header of a 1 by 1 image, told apart by the number after it.
    const auto png = [](int n) {
        // The lengths are passed because the literals contain zero bytes, at which a plain
        // conversion would stop. 12 bytes of signature and chunk length, 4 of "IHDR" and 8 of
        // width and height make 24, so the telling number starts at offset 24.
        return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12) + "IHDR" + std::string("\0\0\0\1\0\0\0\1", 8) +
               std::to_string(n);
    };
    const auto picture = [&table](size_t sheet, const std::string& bytes, int row) {
        return table(sheet)->add_mem_image_with_one_cell(bytes.data(), bytes.size(), row, 1, 10, 10, 1.0, 0, 0,
                                                         nullptr);
    };
    // The calls jump between the sheets and start with the second, so the order of creation
    // differs from the order of the part tree. Numbers handed out at creation would give B1 the
    // name table1, while the test expects table3.
    ASSERT_TRUE(table(1)->add_tabledef("B1", {{0, 1, 1}, {0, 3, 2}}, nullptr));
    ASSERT_GT(picture(1, png(1), 10), 0);
    ASSERT_TRUE(table(0)->add_tabledef("A1", {{0, 1, 1}, {0, 3, 2}}, nullptr));
    ASSERT_GT(picture(0, png(2), 10), 0);
    ASSERT_GT(picture(1, png(3), 20), 0);
    ASSERT_GT(picture(1, png(1), 30), 0);  // shown already on this sheet
    ASSERT_TRUE(table(0)->add_tabledef("A2", {{0, 1, 5}, {0, 3, 6}}, nullptr));
    ASSERT_TRUE(table(1)->add_tabledef("B2", {{0, 1, 5}, {0, 3, 6}}, nullptr));
    ASSERT_GT(picture(0, png(4), 20), 0);

    const entry_list saved = book.save(dir.file("numbers.xlsx"));
    std::vector<std::string> numbered;
    // The letter after the last slash of the tables and drawings prefixes keeps out the _rels
    // entries of those folders. For media, the bytes from offset 24 are appended, so
    // "xl/media/image1.png 2" says that picture 2 became image1.
    for (const auto& [name, data] : saved)
        if (name.starts_with("xl/tables/t") || name.starts_with("xl/media/") || name.starts_with("xl/drawings/d"))
            numbered.push_back(name + (name.starts_with("xl/media/") ? " " + data.substr(24) : ""));
    // Entries in the order of the tree: each sheet's parts as they were made.
    EXPECT_EQ(numbered, (std::vector<std::string>{"xl/tables/table1.xml", "xl/drawings/drawing1.xml",
                                                  "xl/media/image1.png 2", "xl/media/image2.png 4",
                                                  "xl/tables/table2.xml", "xl/tables/table3.xml",
                                                  "xl/drawings/drawing2.xml", "xl/media/image3.png 1",
                                                  "xl/media/image4.png 3", "xl/tables/table4.xml"}));
}

// Two image parts holding one buffer are one entry; both relationships name it.
TEST(Saver, ImagePartsOfTheSameBytesShareOneMediaEntry) {
    temp_dir_t dir;
    book_t book(2);
    const std::string png = "\x89PNG\r\n\x1a\n same picture";
    std::vector<kiv::image_part_t*> images;
    for (size_t sheet = 0; sheet < 2; ++sheet) {
        xml_part_t* drawing = book.worktable(sheet).create_child_part(rt::drawing, nullptr);
        // The cast is unchecked and holds only as long as the image relationship type creates an
        // image_part_t.
        images.push_back(static_cast<kiv::image_part_t*>(drawing->create_child_part(rt::image, nullptr)));
        images.back()->add_image_id(static_cast<int>(3 + 2 * sheet));  // a drawing without pictures is not saved
    }
    images[0]->set_image_data(png.data(), png.size());
    images[0]->set_content_type("image/png");
    images[0]->set_file_extension("png");
    // Only the first part is given bytes, type and extension directly; the second takes its
    // picture from it. Sameness is then asked in both directions, as either part may be the one
    // met first.
    images[1]->set_from(images[0]);
    EXPECT_TRUE(images[1]->is_same_as(images[0]));
    EXPECT_TRUE(images[0]->is_same_as(images[1]));

    const entry_list saved = book.save(dir.file("images.xlsx"));
    std::vector<std::string> media;
    for (const auto& [name, data] : saved)
        if (name.starts_with("xl/media/")) {
            media.push_back(name);
            EXPECT_EQ(data, png);
        }

    // Has to stop the test on failure, because media[0] is read below.
    ASSERT_EQ(media.size(), 1u);
    EXPECT_STREQ(images[0]->get_target(), images[1]->get_target());
    // "xl/media/" is 9 characters long, so substr(9) leaves the bare file name. Seen from
    // xl/drawings, "xl/media/image1.png" is then "../media/image1.png", and both drawings must
    // name that same target.
    for (const char* rels_name : {"xl/drawings/_rels/drawing1.xml.rels", "xl/drawings/_rels/drawing2.xml.rels"})
        EXPECT_NE(entry_of(saved, rels_name).find("Target=\"../media/" + media[0].substr(9) + "\""), std::string::npos)
            << entry_of(saved, rels_name);
    EXPECT_NE(entry_of(saved, "[Content_Types].xml").find(R"(<Default Extension="png" ContentType="image/png"/>)"),
              std::string::npos);
}

// A part whose writer fails.
class failing_writer_t : public kiv::output_handler {
public:
    void output() const override { throw std::runtime_error("the writer failed here"); }
};

class failing_part_t : public xml_part_t {
public:
    explicit failing_part_t(xml_part_t* parent)
        : xml_part_t(parent, "", "urn:example:failing", "application/x-failing+xml", ".", "failing", nullptr) {}
    ~failing_part_t() override = default;
    // Installs the failing writer for whatever format is asked. Nothing is thrown here: the error
    // comes only when output() runs, in the middle of a save.
    void create_output_resolver(kiv::file_format_enum) override {
        set_output_handler(std::make_unique<failing_writer_t>());
    }
};

// A failed save reports its own message and leaves the file it would have
// replaced as it was, and no other file behind.
TEST(Saver, FailedSaveKeepsTheTargetAndItsMessage) {
    temp_dir_t dir;
    const std::string path = dir.file("precious.xlsx");
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the save looks at the file.
        std::ofstream(path) << "the previous version";
    }
    book_t book;
    xml_part_t* workbook = book.doc.get_workbook_part();
    // The workbook takes ownership of the part, so it is found again below through the list of
    // children instead of a kept pointer.
    workbook->add_sub_part(std::make_unique<failing_part_t>(workbook), false);
    // Both the type and the text must come through: an exception wrapped or replaced on the way
    // out of save would not match.
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.doc.save(path.c_str(), kiv::file_format_enum::xlsx); }),
              "the writer failed here");
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the previous version");
    // The folder was made for this test and holds just the target, so a temporary file left by the
    // failed save would raise the count to 2.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(book.doc.get_current_file_format(), kiv::file_format_enum::none);

    // The failing part gone, the document saves again.
    for (const auto& child : *workbook->get_child_parts())
        if (dynamic_cast<failing_part_t*>(child.get())) {
            // Erasing changes the list being walked, so the loop must end right after it rather
            // than step on from a removed element.
            workbook->erase_subpart(child.get());
            break;
        }
    // This save goes to the same path, so it also shows that an existing regular file is replaced
    // once the writing succeeds.
    EXPECT_NO_THROW(book.doc.save(path.c_str(), kiv::file_format_enum::xlsx));
    EXPECT_TRUE(has_entry(read_package(path), "xl/workbook.xml"));

    // A target that is a folder, or has no file name, is refused by name.
    const std::string folder = dir.file("folder.xlsx");
    // The name ends in .xlsx like a proper target, so the refusal has to come from what is on disk
    // and not from the spelling of the path.
    std::filesystem::create_directories(folder);
    EXPECT_EQ(thrown_text<kiv::archive_error>([&] { book.doc.save(folder.c_str(), kiv::file_format_enum::xlsx); }),
              "Cannot save over " + folder + ": it is not a regular file.");
    EXPECT_EQ(thrown_text<kiv::archive_error>([&] { book.doc.save("", kiv::file_format_enum::xlsx); }),
              "The saved file name cannot be empty.");
}

}  // namespace

namespace {

// Entries deflated in blocks on several threads read back whole, with their
// sizes and checksums, whatever the block boundaries cut.
TEST(Saver, EntriesDeflatedInBlocksOnThreadsReadBack) {
    temp_dir_t dir;
    std::string text;
    // A fixed seed with unsigned 32-bit arithmetic, which wraps by definition, gives the same text
    // on each run. The changing numbers make blocks differ, so blocks joined in the wrong order
    // would not compare equal.
    uint32_t seed = 7;
    while (text.size() < 3 * kiv::entry_deflater_t::block_size + 12345) {
        seed = seed * 1103515245u + 12345u;
        text += "<c r=\"A" + std::to_string(seed % 100000) + "\"><v>" + std::to_string(seed >> 7) + "</v></c>";
    }
    const std::string empty;
    // Covers a single thread, fewer threads than the big entry has blocks, and more threads than
    // it can use.
    for (unsigned threads : {1u, 3u, 8u}) {
        const std::string path = dir.file("blocks" + std::to_string(threads) + ".zip");
        kiv::zip_archive zip;
        zip.create_zip_file(path);
        {
            kiv::entry_deflater_t deflater(zip, 6, threads);
            deflater.open("big.xml");
            // The pieces are not cut at element ends, and the minimum keeps the last write inside
            // the text.
            for (size_t at = 0; at < text.size(); at += 4093)
                deflater.write(text.data() + at, std::min<size_t>(4093, text.size() - at));
            deflater.close();
            // Opened and closed without a write: it must still appear in the archive, with no
            // bytes.
            deflater.open("empty.xml");
            deflater.close();
            deflater.open("small.xml");
            deflater.write("<x/>", 4);
            deflater.close();
            // Workers start as blocks wait for one: no more than the blocks.
            EXPECT_LE(deflater.thread_count(), 4u) << threads;
        }
        // Comes after the inner scope because the deflater was given a reference to the archive
        // and must be gone before it is closed; the package is read back only after that.
        zip.close_zip_file();
        const entry_list read = read_package(path);
        ASSERT_EQ(names_of(read), (std::vector<std::string>{"big.xml", "empty.xml", "small.xml"}));
        // Compared inside EXPECT_TRUE so that a mismatch prints the thread count and not two very
        // long texts.
        EXPECT_TRUE(read[0].second == text) << threads;
        EXPECT_EQ(read[1].second, empty);
        EXPECT_EQ(read[2].second, "<x/>");
    }
}

}  // namespace
