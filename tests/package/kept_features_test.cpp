// What a cell, a cell format, a table, a protected range or a picture carries
// that the model does not hold comes back whole from a load and a save: the
// metadata of pictures in cells and of dynamic arrays (with the parts they
// name), cell checkboxes, a table's alternative text, a range's legacy
// password, pictures in EMF, WMF and SVG; text results keep their blanks;
// a record naming a place outside the sheet is dropped alone, with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/style/settings/style_settings.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// The reference points into the document, so it must not be used after the document is gone.
// Nothing here checks for null: a document without a first worksheet would be dereferenced all the
// same. The index counts from zero, unlike the rows and columns that the tests pass to the sheet,
// which count from one.
kiv::worktable_t& kf_sheet(kiv::xml_document_t& doc) {
    return *doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
}

// Loads a fixture, and saves it when asked: the entries of the saved package.
struct kf_loaded {
    kiv::xml_document_t doc;
    // Read from the file itself and not from the model, so a comparison with a saved entry shows
    // what load and save did together.
    entry_list original;
    temp_dir_t dir;

    // A load that throws ends the test here, since the constructor catches nothing. The fixture is
    // opened twice, once as a plain list of entries and once as a document.
    explicit kf_loaded(const std::string& fixture) {
        original = read_package(xlsx_fixture(fixture));
        doc.load(xlsx_fixture(fixture).c_str(), false);
    }
    // Goes through a real file on disk, so the tests see what a reader of the package would see.
    // The name is fixed: a second call writes over the first file, and saved_path() names an
    // existing file only after a call.
    entry_list save() {
        const std::string path = dir.file("saved.xlsx");
        doc.save(path.c_str(), kiv::file_format_enum::xlsx);
        return read_package(path);
    }
    std::string saved_path() const { return dir.file("saved.xlsx"); }
};

// The text between the first `open` at or after `from` and the next `close`
// after it; empty when either is missing.
std::string kf_between(const std::string& text, const std::string& open, const std::string& close, size_t from = 0) {
    // The result includes both markers: for "a<b>c" with "<" and ">" it is "<b>", which is why
    // callers cut the ends off or search for attributes in it. A start of npos finds nothing and
    // gives the empty string, so the result of a failed find may be passed as `from`.
    const size_t a = text.find(open, from);
    if (a == std::string::npos) return {};
    // The search starts behind the opening marker, so a closing marker that is part of the opening
    // one is not taken. With ` s="` and a quote, the quote that opens the value is passed over.
    const size_t b = text.find(close, a + open.size());
    return b == std::string::npos ? std::string() : text.substr(a, b + close.size() - a);
}

// The attribute's value in a piece of XML (its first occurrence); empty when none.
std::string kf_attr(const std::string& xml, const std::string& name) {
    // The leading blank and the `="` make the name match whole: asking for "name" does not find it
    // at the end of a longer attribute name.
    const std::string piece = kf_between(xml, " " + name + "=\"", "\"");
    // The piece is a blank, the name, `="`, the value and a quote, so name.size() + 3 characters
    // go in front and one behind. For ` s="12"`, 7 characters long, this is substr(4, 2), or "12".
    // An attribute that is present but empty gives the same result as a missing one, and entities
    // such as &quot; are not decoded.
    return piece.empty() ? std::string() : piece.substr(name.size() + 3, piece.size() - name.size() - 4);
}

TEST(KeptCellMetadata, PictureInCellAndDynamicArrayComeBackWithTheirParts) {
    kf_loaded file("hand_cell_metadata");
    kiv::worktable_t& t = kf_sheet(file.doc);
    // Arguments are row, then column, both from 1, so (1, 1) is A1 and (3, 1) is A3. An index of
    // -1 means the cell has no such metadata; the two kinds are kept apart, so A1 has a vm and no
    // cm.
    EXPECT_EQ(t.get_vm_idx__(1, 1), 1);
    EXPECT_EQ(t.get_cm_idx__(1, 1), -1);
    EXPECT_EQ(t.get_cm_idx__(3, 1), 1);
    ASSERT_TRUE(t.has_formula(3, 1));
    // The function prefixes stay in the expression the model returns, and the saved f element
    // below must have them too.
    EXPECT_EQ(t.get_formula_expr(3, 1), "_xlfn._xlws.SORT(B3:B5)");

    const entry_list saved = file.save();
    const std::string sheet = entry_of(saved, "xl/worksheets/sheet1.xml");
    // The whole element is compared, so the order of its attributes and the error text are fixed
    // as well. The vm only means something together with the parts checked further down, which it
    // points into by index.
    EXPECT_NE(sheet.find("<c r=\"A1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"A3\" cm=\"1\"><f t=\"array\" ref=\"A3:A5\">_xlfn._xlws.SORT(B3:B5)</f>"),
              std::string::npos)
        << sheet;
    // The search starts at A3, behind the vm that A1 rightly has, and runs to the end of the
    // sheet. It relies on the check before it that A3 was written: from a failed find it would
    // find nothing.
    EXPECT_EQ(sheet.find(" vm=", sheet.find("<c r=\"A3\"")), std::string::npos) << "only A1 has a vm: " << sheet;

    // The metadata and rich-value parts, as read, with their relationships
    // and content types; the picture the rich value names.
    const std::string types = entry_of(saved, "[Content_Types].xml");
    const std::string rels = entry_of(saved, "xl/_rels/workbook.xml.rels");
    for (const char* part : {"xl/metadata.xml", "xl/richData/rdrichvalue.xml", "xl/richData/rdrichvaluestructure.xml",
                             "xl/richData/rdRichValueTypes.xml", "xl/richData/richValueRel.xml"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(entry_of(saved, part), entry_of(file.original, part));
        // Each of these parts must have its own Override; the general content type of the xml
        // extension would not tell a reader what the part is.
        EXPECT_NE(types.find(std::string("PartName=\"/") + part + "\""), std::string::npos) << types;
        // Targets in the workbook's relationships are relative to xl/, so the first three
        // characters are cut: "xl/metadata.xml" is looked for as "metadata.xml".
        EXPECT_NE(rels.find(std::string(part).substr(3)), std::string::npos) << rels;
    }
    // The closing quote belongs to the pattern: without it, rdRichValue would also be found inside
    // rdRichValueStructure, and a lost relationship would go unseen.
    for (const char* type : {"/relationships/sheetMetadata\"", "/relationships/richValueRel\"",
                             "/relationships/rdRichValue\"", "/relationships/rdRichValueStructure\"",
                             "/relationships/rdRichValueTypes\""})
        EXPECT_NE(rels.find(type), std::string::npos) << type << " in " << rels;
    const std::string value_rels = entry_of(saved, "xl/richData/_rels/richValueRel.xml.rels");
    const std::string image = kf_between(value_rels, "Target=\"", "\"");
    ASSERT_FALSE(image.empty()) << value_rels;
    // The target still ends in the quote that kf_between includes. For
    // `Target="../media/image1.png"`, 28 characters with the last slash at 16, the length is 28 -
    // 16 - 2 = 10, which leaves "image1.png".
    const std::string image_entry = "xl/media/" + image.substr(image.rfind('/') + 1, image.size() - image.rfind('/') - 2);
    // The saved picture is found through its relationship and may have another name than in the
    // fixture; only its bytes have to match.
    EXPECT_EQ(entry_of(saved, image_entry), entry_of(file.original, "xl/media/image1.png")) << value_rels;
}

// The steps build on one another: each works on the cells where the step before left them, so
// changing one edit shifts the positions in all the checks after it.
TEST(KeptCellMetadata, GoesWithANewValueOrFormulaAndMovesWithItsCell) {
    kf_loaded file("hand_cell_metadata");
    kiv::worktable_t& t = kf_sheet(file.doc);
    // Rows inserted above: both move down.
    ASSERT_TRUE(t.insert_row(1, kiv::max_cols, 1, 2));
    // Two rows at row 1 take A1 to A3 and A3 to A5; each index stays with its cell and keeps its
    // value, as the parts it points into do not change.
    EXPECT_EQ(t.get_vm_idx__(3, 1), 1);
    EXPECT_EQ(t.get_cm_idx__(5, 1), 1);
    // A column inserted across rows 1 to 3 only: the picture moves, the array stays.
    ASSERT_TRUE(t.insert_col(1, 3, 1, 1));
    // The old place must be empty, or the picture would show twice: A3 went to B3, while A5 lies
    // below the rows of the edit and stays.
    EXPECT_EQ(t.get_vm_idx__(3, 1), -1);
    EXPECT_EQ(t.get_vm_idx__(3, 2), 1);
    EXPECT_EQ(t.get_cm_idx__(5, 1), 1);
    // A cached result set alone drops the value's metadata, not the formula's.
    ASSERT_TRUE(t.manually_set_formula_value(5, 1, kiv::mta::cell_value_t(4.0)));
    EXPECT_EQ(t.get_cm_idx__(5, 1), 1);
    // A new value drops the picture; a new formula the dynamic array.
    ASSERT_TRUE(t.set_value(3, 2, 2.5));
    EXPECT_EQ(t.get_vm_idx__(3, 2), -1);
    // A dynamic array's cells only show what its first cell spills: they
    // take values, as its first cell takes a new formula.
    ASSERT_TRUE(t.set_value(6, 1, 2.5));
    ASSERT_TRUE(t.set_formula(5, 1, "B5*2"));
    EXPECT_EQ(t.get_cm_idx__(5, 1), -1);
    const std::string sheet = entry_of(file.save(), "xl/worksheets/sheet1.xml");
    // The vm and the cm were both dropped in the model; the saved sheet must not bring either back
    // from what was read.
    EXPECT_EQ(sheet.find(" vm="), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find(" cm="), std::string::npos) << sheet;
}

TEST(KeptCellMetadata, AValueThatIsNoIndexIsLeftOutWithAMessage) {
    temp_dir_t dir;
    const std::string path = dir.file("bad_vm.xlsx");
    // One cell with a good cm, a vm that is no number and a plain value, to tell whether the bad
    // attribute alone is dropped or takes its neighbours along.
    write_package(path, minimal_package({{"xl/worksheets/sheet1.xml",
                                          sheet_xml("<sheetData><row r=\"1\"><c r=\"B1\" cm=\"1\" vm=\"x\"><v>4</v>"
                                                    "</c></row></sheetData>")}}));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    // The message is compared whole, with the sheet, the cell and the text as read, so any change
    // of wording has to be made here too. The message holder is reached through a global accessor
    // and not through the document.
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "Sheet \"Sheet1\", cell B1: the vm \"x\" is no metadata index; it is left out.");
    kiv::worktable_t& t = kf_sheet(doc);
    // B1 is row 1, column 2. The good index and the number stay; the unreadable index reads as -1,
    // the same as if it had been absent.
    EXPECT_EQ(t.get_cm_idx__(1, 2), 1);
    EXPECT_EQ(t.get_vm_idx__(1, 2), -1);
    EXPECT_EQ(t.get_cell(1, 2).kind(), 1);
}

TEST(KeptCellMetadata, ADeletedCellTakesItsMetadataAlong) {
    kf_loaded file("hand_cell_metadata");
    kiv::worktable_t& t = kf_sheet(file.doc);
    // Deletes row 1 over all columns. A1 goes with its picture, and the array formula moves from
    // A3 to A2 with its index, so row 1 must not inherit anything.
    ASSERT_TRUE(t.delete_row(1, kiv::max_cols, 1, 1));
    EXPECT_EQ(t.get_vm_idx__(1, 1), -1);
    EXPECT_EQ(t.get_cm_idx__(2, 1), 1);
    // Clearing a range drops what lies in it.
    t.delete_range_value(kiv::range_t{{0, 1, 1, true, false, false}, {0, 4, 1, true, false, false}});
    // The range covers rows 1 to 4 of column A and so the formula now in A2; its index must not
    // outlive the content.
    EXPECT_EQ(t.get_cm_idx__(2, 1), -1);
}

// The cell format of a cell, as the saved styles part writes it.
std::string kf_saved_xf(const entry_list& saved, const std::string& cell) {
    const std::string sheet = entry_of(saved, "xl/worksheets/sheet1.xml");
    // The quote behind the cell name keeps A1 from matching A10. The piece ends at the first ">",
    // so attributes of the next cell are not picked up.
    const std::string c = kf_between(sheet, "<c r=\"" + cell + "\"", ">");
    const std::string s = kf_attr(c, "s");
    // A cell written without an s attribute has format 0, as the file format defines it.
    const int id = s.empty() ? 0 : std::stoi(s);
    const std::string styles = entry_of(saved, "xl/styles.xml");
    // The styles part has xf elements in cellStyleXfs too; starting at cellXfs keeps those out of
    // the count.
    size_t at = styles.find("<cellXfs");
    // Steps from one xf to the next, id + 1 times: for id 1, k = 0 finds the first and k = 1 the
    // second, which is the one with index 1. Too few elements end the loop at npos, and the result
    // is empty.
    for (int k = 0; k <= id && at != std::string::npos; ++k) at = styles.find("<xf ", at + 1);
    if (at == std::string::npos) return {};
    const size_t end = styles.find('>', at);
    // An xf without children closes itself at its first ">", and looking for "</xf>" would run on
    // into a later format. One with children, such as an extLst, ends at its closing tag.
    if (styles[end - 1] == '/') return styles.substr(at, end + 1 - at);
    return kf_between(styles, "<xf ", "</xf>", at);
}

TEST(KeptFormatExtension, CheckboxesStayCheckboxesAndMergeWithNoPlainFormat) {
    kf_loaded file("hand_checkbox_format");
    kiv::worktable_t& t = kf_sheet(file.doc);
    kiv::mta::style_manager_t& styles = t.get_style_manager();
    const auto checkbox = t.get_cell(1, 1).style_id();
    // Format 0 is what a cell without a format has. Were the checkbox format merged with it on
    // load, the id would be 0 and the rest of the test would compare a format with itself.
    ASSERT_NE(checkbox, 0);
    EXPECT_NE(styles.get_style_by_id(checkbox).get_ext_lst().find("xfpb:xfComplement"), std::string_view::npos);
    // Settings in the default state make a format equal to format 0, which
    // the checkbox format equals but for its extLst: they do not meet.
    EXPECT_NE(styles.apply_style(kiv::mta::style_settings_t{}), checkbox);
    // A checkbox made bold is still a checkbox; a plain cell made bold is not.
    kiv::mta::style_settings_t bold;
    // Starts from the font that A1 already has, so the bold flag is the one font setting that
    // changes.
    kiv::mta::font_t font = t.get_cell_style(1, 1).get_font();
    font.b = true;
    bold.set_font(font);
    // The settings are laid over the format the cell has, and they say nothing about the extLst:
    // A2 must keep its own, and B1 must not gain one from another format with the same font.
    ASSERT_TRUE(t.set_cell_style(2, 1, bold));
    ASSERT_TRUE(t.set_cell_style(1, 2, bold));

    const entry_list saved = file.save();
    for (const char* cell : {"A1", "A2"}) {
        const std::string xf = kf_saved_xf(saved, cell);
        // The ext must directly follow the opening of extLst and have this exact uri, since
        // readers choose the meaning of an ext by its uri.
        EXPECT_NE(xf.find("<extLst><ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\""), std::string::npos)
            << cell << ": " << xf;
        EXPECT_NE(xf.find("<xfpb:xfComplement i=\"0\"/>"), std::string::npos) << cell << ": " << xf;
    }
    EXPECT_EQ(kf_saved_xf(saved, "B1").find("extLst"), std::string::npos) << kf_saved_xf(saved, "B1");
    // Bold must give A2 an xf of its own; if formats were matched by their extLst alone, both
    // cells would share one.
    EXPECT_NE(kf_saved_xf(saved, "A2"), kf_saved_xf(saved, "A1"));
    // The feature property bag that the checkboxes name stays as read.
    EXPECT_EQ(entry_of(saved, "xl/featurePropertyBag/featurePropertyBag.xml"),
              entry_of(file.original, "xl/featurePropertyBag/featurePropertyBag.xml"));
}

TEST(KeptTableExtension, AlternativeTextComesBack) {
    kf_loaded file("hand_table_alt_text");
    const std::string table = entry_of(file.save(), "xl/tables/table1.xml");
    EXPECT_NE(table.find("<tableStyleInfo"), std::string::npos) << table;
    // After the style information, with the declaration of its prefix.
    const std::string ext = kf_between(table, "<extLst>", "</extLst>", table.find("<tableStyleInfo"));
    EXPECT_NE(ext.find("<ext uri=\"{504A1905-F514-4f6f-8877-14C23A59335A}\""), std::string::npos) << table;
    // The x14 prefix is used inside the ext, and without a declaration in scope the saved part
    // would not be readable XML with namespaces.
    EXPECT_NE(ext.find("xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\""),
              std::string::npos)
        << table;
    EXPECT_NE(ext.find("<x14:table altText=\"Stock list\" altTextSummary=\"Items and quantities on hand\"/>"),
              std::string::npos)
        << table;
}

TEST(KeptProtectedRanges, LegacyPasswordAndHashesComeBack) {
    kf_loaded file("hand_protected_ranges");
    const std::string sheet = entry_of(file.save(), "xl/worksheets/sheet1.xml");
    // Finds the word "Legacy" first, then goes back to the start of the element it is in, then
    // forward to its end. This picks the right range whatever the order of ranges and attributes.
    const std::string legacy = kf_between(sheet, "<protectedRange", "/>", sheet.rfind("<protectedRange", sheet.find("Legacy")));
    const std::string original = entry_of(file.original, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(kf_attr(legacy, "password"), "CA99") << sheet;
    EXPECT_EQ(kf_attr(legacy, "sqref"), "B2:B5") << sheet;
    // Here the range is found by its first attribute, so algorithmName has to come first in the
    // saved element too.
    const std::string hashed_read = kf_between(original, "<protectedRange algorithmName", "/>");
    const std::string hashed = kf_between(sheet, "<protectedRange algorithmName", "/>");
    // Compared with the fixture attribute by attribute and not as one string, so the other
    // attributes may be written in another order. Hash, salt and spin count only work together:
    // one changed value would make the password fail.
    for (const char* name : {"algorithmName", "hashValue", "saltValue", "spinCount", "sqref", "name"})
        EXPECT_EQ(kf_attr(hashed, name), kf_attr(hashed_read, name)) << name << " in " << sheet;
    EXPECT_EQ(kf_attr(hashed, "password"), "");

}

TEST(KeptTextResults, BlanksAtTheEndsOfTextsAreWrittenPreserved) {
    kf_loaded file("hand_formula_text_results");
    kiv::worktable_t& t = kf_sheet(file.doc);
    // The inlineStr formula cell: its formula with the v text as result.
    ASSERT_TRUE(t.has_formula(2, 1));
    EXPECT_EQ(t.get_formula_expr(2, 1), "\" \"&TRIM(A1)");
    const kiv::mta::formula::formula_cell* f = t.get_cell(2, 1).formula();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->get_formula_value().has_value());
    // The cached result follows from the formula: A1 holds "World ", TRIM makes it "World", and
    // the joined blank gives " World". std::get throws if the result is of another type than text,
    // so a number here fails the test too.
    EXPECT_EQ(std::get<std::string>(*f->get_formula_value()), " World");

    const entry_list saved = file.save();
    const std::string sheet = entry_of(saved, "xl/worksheets/sheet1.xml");
    // The result of a formula is written in its own v element and not in the shared strings, so it
    // needs xml:space there; without it a reader may drop the blank behind "World".
    EXPECT_NE(sheet.find("<c r=\"A1\" t=\"str\"><f>&quot;World &quot;</f><v xml:space=\"preserve\">World </v></c>"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("<v xml:space=\"preserve\"> World</v>"), std::string::npos) << sheet;
    const std::string strings = entry_of(saved, "xl/sharedStrings.xml");
    // Plain texts go to the shared strings, where the t element has to have the attribute. One
    // text has blanks at both ends and one only at the end, so a check of the first character
    // alone would miss the second.
    EXPECT_NE(strings.find("<t xml:space=\"preserve\"> padded </t>"), std::string::npos) << strings;
    EXPECT_NE(strings.find("<t xml:space=\"preserve\">trailing </t>"), std::string::npos) << strings;
}

TEST(KeptTextResults, TextsGivenThroughTheModelKeepTheirBlanksToo) {
    kiv::xml_document_t doc;
    temp_dir_t dir;
    ASSERT_NO_THROW(doc.load(xlsx_fixture("hand_formula_text_results").c_str(), false));
    kiv::worktable_t& t = kf_sheet(doc);
    // A tab counts as a blank as well: a test for the space character only would write this text
    // without the attribute.
    ASSERT_TRUE(t.set_string(6, 1, "tab\t"));
    kiv::mta::rich_text rich;
    kiv::mta::rich_text_run run;
    // A rich text keeps its text in runs, each written with a t element of its own, so the
    // attribute must be decided for each run.
    run.text = "run ";
    rich.append(run);
    ASSERT_TRUE(t.set_rich_text(7, 1, rich, nullptr));
    const std::string path = dir.file("saved.xlsx");
    doc.save(path.c_str(), kiv::file_format_enum::xlsx);
    const std::string strings = entry_of(read_package(path), "xl/sharedStrings.xml");
    EXPECT_NE(strings.find("<t xml:space=\"preserve\">tab\t</t>"), std::string::npos) << strings;
    EXPECT_NE(strings.find("<t xml:space=\"preserve\">run </t>"), std::string::npos) << strings;
}

// The saved drawing of the first sheet and the entry each relationship id of
// its relationships names.
struct kf_drawing {
    std::string xml;
    std::vector<std::pair<std::string, std::string>> targets;  // id, entry

    // Takes the first entry whose name begins with the drawing prefix and stops there. Without a
    // drawing both members stay empty, and entry() then answers with its marker text for any id.
    explicit kf_drawing(const entry_list& saved) {
        for (const auto& [name, data] : saved)
            if (name.rfind("xl/drawings/drawing", 0) == 0) {
                xml = data;
                // "xl/drawings/" has 12 characters, so "xl/drawings/drawing1.xml" gives
                // "drawing1.xml" and the path xl/drawings/_rels/drawing1.xml.rels.
                const std::string rels = entry_of(saved, "xl/drawings/_rels/" + name.substr(12) + ".rels");
                for (size_t at = rels.find("<Relationship "); at != std::string::npos;
                     at = rels.find("<Relationship ", at + 1)) {
                    const std::string element = rels.substr(at, rels.find("/>", at) - at);
                    std::string target = kf_attr(element, "Target");
                    // Targets are relative to xl/drawings/, so one step up is xl/:
                    // "../media/image1.emf" becomes "xl/media/image1.emf", the form entry_of
                    // takes. Other targets are kept as written.
                    if (target.rfind("../", 0) == 0) target = "xl/" + target.substr(3);
                    targets.emplace_back(kf_attr(element, "Id"), target);
                }
                return;
            }
    }
    std::string entry(const std::string& id) const {
        for (const auto& [rid, target] : targets)
            if (rid == id) return target;
        // A text that is no entry name, so a failed check shows which id had no relationship.
        return "<no relationship " + id + ">";
    }
};

// The content type the package gives an entry: its Override, else the
// Default of its extension.
std::string kf_content_type(const entry_list& package, const std::string& entry) {
    const std::string types = entry_of(package, "[Content_Types].xml");
    // An Override wins over a Default, so it is looked up first. The piece starts at PartName,
    // hence ContentType has to follow it in the element.
    const std::string over = kf_between(types, "PartName=\"/" + entry + "\"", "/>");
    if (!over.empty()) return kf_attr(over, "ContentType");
    // Takes what follows the last dot: "xl/media/image2.wmf" gives "wmf", to be matched against a
    // Default.
    const std::string extension = entry.substr(entry.rfind('.') + 1);
    return kf_attr(kf_between(types, "Extension=\"" + extension + "\"", "/>"), "ContentType");
}

TEST(KeptPictures, MetafilesComeBackWithTheirBytesContentTypesAndAnchors) {
    kf_loaded file("hand_metafile_pictures");
    kiv::worktable_t& t = kf_sheet(file.doc);
    EXPECT_EQ(t.get_image_manager().image_count(t.get_table_id()), 2);
    const entry_list saved = file.save();
    const kf_drawing drawing(saved);
    const std::string emf = kf_between(drawing.xml, "<xdr:twoCellAnchor", "</xdr:twoCellAnchor>");
    EXPECT_NE(emf.find("editAs=\"oneCell\""), std::string::npos) << drawing.xml;
    // Anchors count columns and rows from zero, so 1 and 1 mean cell B2. Offsets are in EMU, of
    // which 9525 make one pixel at 96 dpi: the picture starts one pixel to the right and two
    // pixels down.
    EXPECT_NE(emf.find("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>9525</xdr:colOff><xdr:row>1</xdr:row>"
                       "<xdr:rowOff>19050</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col>"),
              std::string::npos)
        << drawing.xml;
    const std::string wmf = kf_between(drawing.xml, "<xdr:oneCellAnchor", "</xdr:oneCellAnchor>");
    // A one-cell anchor has no end cell; its size is here alone, 914400 by 457200 EMU, or 1 by 0.5
    // inch.
    EXPECT_NE(wmf.find("<xdr:ext cx=\"914400\" cy=\"457200\"/>"), std::string::npos) << drawing.xml;
    const struct {
        // A reference to the strings emf and wmf above, which have to live as long as the array.
        const std::string& anchor;
        const char* original;
        const char* content_type;
    } pictures[] = {{emf, "xl/media/image1.emf", "image/x-emf"}, {wmf, "xl/media/image2.wmf", "image/x-wmf"}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.original);
        // Goes from the anchor to the blip, to its relationship id, to the entry. The media files
        // may be renumbered on save, but each anchor must still lead to its own bytes and not to
        // those of the other picture.
        const std::string entry = drawing.entry(kf_attr(kf_between(p.anchor, "<a:blip", ">"), "r:embed"));
        EXPECT_EQ(entry_of(saved, entry), entry_of(file.original, p.original));
        EXPECT_EQ(kf_content_type(saved, entry), p.content_type);
    }
}

TEST(KeptPictures, AnSvgComesBackWithItsPngFallback) {
    kf_loaded file("hand_svg_picture");
    const entry_list saved = file.save();
    const kf_drawing drawing(saved);
    // Ends at the closing tag and not at the first ">", because the reference to the SVG is nested
    // inside the blip.
    const std::string blip = kf_between(drawing.xml, "<a:blip", "</a:blip>");
    ASSERT_FALSE(blip.empty()) << drawing.xml;
    // kf_attr takes the first r:embed, which is the one on the blip itself: the PNG that readers
    // without SVG support show.
    const std::string png = drawing.entry(kf_attr(blip, "r:embed"));
    EXPECT_EQ(entry_of(saved, png), entry_of(file.original, "xl/media/image1.png"));
    EXPECT_EQ(kf_content_type(saved, png), "image/png");
    // Narrowed to the one ext, so the r:embed found in it is that of the SVG and not the outer one
    // of the PNG.
    const std::string svg_blip = kf_between(blip, "<a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">", "</a:ext>");
    ASSERT_NE(svg_blip.find("<asvg:svgBlip"), std::string::npos) << blip;
    const std::string svg = drawing.entry(kf_attr(svg_blip, "r:embed"));
    EXPECT_EQ(entry_of(saved, svg), entry_of(file.original, "xl/media/image2.svg"));
    EXPECT_EQ(kf_content_type(saved, svg), "image/svg+xml");
    // The end of the anchor is in column D, as columns count from zero, 352425 EMU or 37 pixels
    // in. It has to come from the file, not from a size worked out from the picture.
    EXPECT_NE(drawing.xml.find("<xdr:to><xdr:col>3</xdr:col><xdr:colOff>352425</xdr:colOff>"), std::string::npos)
        << drawing.xml;
}

TEST(KeptPictures, BytesOfAFormatNoDetectionKnowsAreKeptAsReadFromAPackageOnly) {
    // The metafiles' entries holding a big-endian TIFF and an SVG instead.
    temp_dir_t dir;
    entry_list entries = read_package(xlsx_fixture("hand_metafile_pictures"));
    const std::string svg = entry_of(read_package(xlsx_fixture("hand_svg_picture")), "xl/media/image2.svg");
    std::string big_endian;
    {
        std::ifstream in(data_path("images/big_endian.tif"), std::ios::binary);
        big_endian.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A file that could not be opened would give an empty string without an error, and the byte
    // comparison below would then prove nothing.
    ASSERT_FALSE(big_endian.empty());
    // Only the bytes change. Names, relationships and content types still say EMF and WMF, so what
    // the package declares and what the bytes are differ.
    for (auto& [name, data] : entries) {
        if (name == "xl/media/image1.emf") data = big_endian;
        if (name == "xl/media/image2.wmf") data = svg;
    }
    const std::string path = dir.file("other_formats.xlsx");
    write_package(path, entries);
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    kiv::worktable_t& t = kf_sheet(doc);
    EXPECT_EQ(t.get_image_manager().image_count(t.get_table_id()), 2);
    const std::string saved_path = dir.file("saved.xlsx");
    doc.save(saved_path.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(saved_path);
    const kf_drawing drawing(saved);
    const std::string first = kf_attr(kf_between(drawing.xml, "<a:blip", ">"), "r:embed");
    EXPECT_EQ(entry_of(saved, drawing.entry(first)), big_endian);
    // The content type is the one the package declared, even though the bytes are a TIFF: it is
    // carried along and not worked out from the data.
    EXPECT_EQ(kf_content_type(saved, drawing.entry(first)), "image/x-emf");

    // Given by a caller, such bytes are no picture.
    EXPECT_EQ(t.add_mem_image_with_one_cell(big_endian.data(), big_endian.size(), 9, 1, 0, 0, 1.0, 0, 0, nullptr), -1);
    EXPECT_EQ(kiv::runtime_message::get().text(), "Failed to load memory image.");
}

TEST(KeptTextResults, AnInlineStringCellWithAValueHoldsThatText) {
    temp_dir_t dir;
    const std::string path = dir.file("inline_v.xlsx");
    write_package(path, minimal_package({{"xl/worksheets/sheet1.xml",
                                          sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><v>abc</v></c>"
                                                    "<c r=\"B1\" t=\"inlineStr\" s=\"0\"/></row></sheetData>")}}));
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    kiv::worktable_t& t = kf_sheet(doc);
    // Kind 4 is a text cell. The text is in a v element and not in the is element usual for this
    // type; B1 has neither, and its kind is 0, an empty cell.
    EXPECT_EQ(t.get_cell(1, 1).kind(), 4);
    EXPECT_EQ(t.get_cell(1, 1).get_text(), "abc");
    EXPECT_EQ(t.get_cell(1, 2).kind(), 0);
}

// A sheet whose one record names row 0 (or another place outside the
// sheet): the load goes on without the record, and the message names it.
struct kf_outside_case {
    const char* what;
    // Each body has only records with a place outside the sheet, so the lists checked after the
    // load must be empty.
    const char* body;       // the worksheet's content after sheetData
    // Compared whole. It quotes the sqref as read and, for a protected range, its name, so a user
    // can find the record.
    const char* message;    // the last message of the load
};

TEST(RecordsOutsideTheSheet, AreDroppedAloneWithAMessage) {
    // One bad area drops the whole record, not just that area: "F1:F0 H1" is left out although H1
    // exists, and "A1 XFE2" although A1 does. XFE lies one past XFD, the last column, and rows
    // start at 1. "B2:3" cannot be read as a range, and a missing sqref is treated as an empty
    // one.
    const kf_outside_case cases[] = {
        {"validation",
         "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"F1:F0 H1\"><formula1>\"a,b\"</formula1>"
         "</dataValidation></dataValidations>",
         "Sheet \"Sheet1\": the data validation of sqref \"F1:F0 H1\" names no place of the sheet; it is left "
         "out."},
        {"conditional format",
         "<conditionalFormatting sqref=\"A1 XFE2\"><cfRule type=\"expression\" priority=\"1\"><formula>TRUE</formula>"
         "</cfRule></conditionalFormatting>",
         "Sheet \"Sheet1\": the conditional format of sqref \"A1 XFE2\" names no place of the sheet; it is left "
         "out."},
        {"protected range", "<protectedRanges><protectedRange sqref=\"B0\" name=\"Zero\"/></protectedRanges>",
         "Sheet \"Sheet1\": the protected range \"Zero\" of sqref \"B0\" names no place of the sheet; it is left "
         "out."},
        {"protected range without sqref",
         "<protectedRanges><protectedRange name=\"None\"><securityDescriptor>O:WD</securityDescriptor>"
         "</protectedRange></protectedRanges>",
         "Sheet \"Sheet1\": the protected range \"None\" of sqref \"\" names no place of the sheet; it is left "
         "out."},
        {"unreadable range",
         "<conditionalFormatting sqref=\"A1 B2:3\"><cfRule type=\"cellIs\" priority=\"1\"/></conditionalFormatting>",
         "Sheet \"Sheet1\": the conditional format of sqref \"A1 B2:3\" names no place of the sheet; it is left "
         "out."},
        {"ignored error", "<ignoredErrors><ignoredError sqref=\"C1:C0\" formula=\"1\"/></ignoredErrors>",
         "Sheet \"Sheet1\": the ignored error of sqref \"C1:C0\" names no place of the sheet; it is left out."},
    };
    temp_dir_t dir;
    for (const kf_outside_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("outside.xlsx");
        write_package(path, minimal_package({{"xl/worksheets/sheet1.xml",
                                              sheet_xml(std::string("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>"
                                                                    "</row></sheetData>") +
                                                        c.body)}}));
        // Clears the message of the case before, so a load that says nothing cannot pass on an old
        // text.
        kiv::runtime_message::get().add_msg("");
        kiv::xml_document_t doc;
        ASSERT_NO_THROW(doc.load(path.c_str(), false));
        EXPECT_EQ(kiv::runtime_message::get().text(), c.message);
        const kiv::worktable_data& data = kf_sheet(doc).get_data();
        // The pointer may be null or lead to an empty list; both mean that no validation was kept.
        // Ignored errors are treated in the same way.
        EXPECT_TRUE(!data.validations || data.validations->list.empty());
        EXPECT_TRUE(data.conditional_formats.empty());
        EXPECT_EQ(data.protected_ranges.size(), 0u);
        EXPECT_TRUE(!data.ignored_errors || data.ignored_errors->errors.empty());
        // The cells were read as usual: a dropped record must not stop the load of the sheet.
        EXPECT_EQ(kf_sheet(doc).get_cell(1, 1).kind(), 1);
    }
}

TEST(RecordsOutsideTheSheet, TheSoundOnesStayAndTheSavedFileLoadsAgain) {
    kf_loaded file("hand_zero_row_sqref");
    const kiv::worktable_data& data = kf_sheet(file.doc).get_data();
    ASSERT_TRUE(data.validations);
    ASSERT_EQ(data.validations->list.size(), 1u);
    // The count alone would not tell which record stayed; this formula, like the name "Kept"
    // below, identifies the sound one.
    EXPECT_EQ(data.validations->list[0].formula2, "9");
    ASSERT_EQ(data.conditional_formats.size(), 1u);
    EXPECT_EQ(data.conditional_formats[0].rules.size(), 1u);
    ASSERT_EQ(data.protected_ranges.size(), 1u);
    EXPECT_EQ(data.protected_ranges.begin()->first, "Kept");
    ASSERT_TRUE(data.ignored_errors);
    EXPECT_EQ(data.ignored_errors->errors.size(), 1u);

    const std::string sheet = entry_of(file.save(), "xl/worksheets/sheet1.xml");
    // No trace of the dropped place may be written, nor, in the next check, a range cut off behind
    // its colon, such as "B2:", which could not be read back.
    EXPECT_EQ(sheet.find("F1"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find(":\""), std::string::npos) << sheet;
    kiv::xml_document_t again;
    EXPECT_NO_THROW(again.load(file.saved_path().c_str(), false));
}

}  // namespace
