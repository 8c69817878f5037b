/*
 * Builds small workbook packages in a temporary folder, loads them and checks what is thrown,
 * which message is left, what the document holds and what a save writes. An entry list goes
 * through write_package to disk, then through xml_document_t, or through excel_resolver where a
 * test needs the loaded parts or the read sizes. Tests of saving write the document to a second
 * file and look at its entries with read_package, or load it again. Faults the loader survives
 * throw nothing: their text lies in kiv::runtime_message, which is reached without a document and
 * outlives it. Several tests therefore put a blank message there before the load whose message
 * they compare.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/document/concrete_resolver/excel_resolver.h"
#include "dovan/document/document.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/table/cell/shared_strings.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "python_runner.h"

namespace {

using namespace package_test;
using kiv::xml_part_t;

// The content type that declares an entry as the workbook. Some tests give it to the sheet's entry
// on purpose, so that the declaration and the content disagree.
const std::string main_ct = std::string(ct_base) + "sheet.main+xml";
const std::string theme_ct = "application/vnd.openxmlformats-officedocument.theme+xml";

// The message of whatever the load throws ("<nothing thrown>" when it loads).
std::string load_error(const std::string& path, kiv::xml_document_t& doc) {
    // Only exceptions derived from std::exception become text; anything else leaves the function
    // and fails the test that called it. The document belongs to the caller, so it can still be
    // examined after a load that succeeds.
    try {
        doc.load(path.c_str(), false);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// For callers that need only the message: the document is destroyed on return, so nothing loaded
// can be looked at afterwards.
std::string load_error(const std::string& path) {
    kiv::xml_document_t doc;
    return load_error(path, doc);
}

// Every message the loader gives for a package it cannot read, each from a
// small package that has that one fault.
TEST(Loader, MessagesOfBrokenPackages) {
    temp_dir_t dir;
    // The target has no leading slash and _rels/.rels belongs to the package root, so it resolves
    // to the entry xl/workbook.xml.
    const std::string workbook_rel = rel("rId1", std::string(rel_base) + "officeDocument", "xl/workbook.xml");
    // `what` is printed only when a check fails; `entries` is the whole package, and `message`
    // must equal the exception's text exactly.
    struct Case {
        const char* what;
        entry_list entries;
        std::string message;
    };
    // The first five cases list their entries in full instead of starting from minimal_package, so
    // nothing but what is written here is in the package. Their content types declare no workbook
    // either, which matters for the fifth: with a declared workbook to fall back on, a root
    // relationship to a missing entry would not refuse the package. A relationship file without
    // items gives the same message as having no such file.
    const std::vector<Case> cases = {
        {"content types only in a folder",
         {{"pkg/[Content_Types].xml", content_types({}, {})}, {"_rels/.rels", rels({workbook_rel})}},
         "no content types in data file."},
        {"no package relationships",
         {{"[Content_Types].xml", content_types({}, {})}, {"xl/workbook.xml", workbook_xml({})}},
         "Missing main relationship file."},
        {"package relationships without items",
         {{"[Content_Types].xml", content_types({}, {})}, {"_rels/.rels", rels({})}},
         "Missing main relationship file."},
        {"no workbook relationship",
         {{"[Content_Types].xml", content_types({}, {})},
          {"_rels/.rels",
           rels({rel("rId1", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                     "docProps/core.xml")})}},
         "Missing main part in file."},
        {"a workbook relationship that names no entry",
         {{"[Content_Types].xml", content_types({}, {})}, {"_rels/.rels", rels({workbook_rel})}},
         "The corresponding file in the relationship file _rels/.rels cannot be found: xl/workbook.xml"},
        // Its one sheet is left out, so nothing of the workbook can be read.
        {"a sheet relationship that names no entry",
         minimal_package({{"xl/_rels/workbook.xml.rels",
                           rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/missing.xml")})}}),
         "The workbook xl/workbook.xml lists 1 sheet and none of them can be read; the workbook cannot be loaded. "
         "The part xl/worksheets/missing.xml, which xl/_rels/workbook.xml.rels names, is not in the package; the "
         "relationship is left out."},
        {"a content type other than the part's",
         minimal_package({{"[Content_Types].xml",
                           content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                         {{"/xl/workbook.xml", std::string(ct_base) + "worksheet+xml"}})}}),
         "The content type of xl/workbook.xml does not match: " + std::string(ct_base) + "worksheet+xml"},
    };
    // The same file name is written again for each case, so the load has to come right after the
    // write.
    for (const auto& c : cases) {
        const std::string path = dir.file("broken.xlsx");
        write_package(path, c.entries);
        EXPECT_EQ(load_error(path), c.message) << c.what;
    }

    // A relationship file that cannot be read to its end keeps the
    // relationships before the fault, with the parser's message naming the file.
    const std::string path = dir.file("bad_rels.xlsx");
    // The order of the two elements matters: the sheet's relationship comes before the element
    // that stops the parser, so rId1 is already known when reading ends. With the order turned
    // round, the workbook's one sheet would have no relationship to its part.
    write_package(path, minimal_package({{"xl/_rels/workbook.xml.rels",
                                          rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml"),
                                                "<Other Id=\"rId2\"/>"})}}));
    kiv::xml_document_t doc;
    // This has to be an ASSERT: the next check goes through get_workbook(), which makes sense only
    // after a load that succeeded.
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    EXPECT_EQ(doc.get_workbook()->get_sheets().size(), 1u);
    // The load succeeded, so there is no exception to take the text from. Two fragments are looked
    // for instead of the whole text, which leaves the rest of the parser's wording free.
    const std::string message = kiv::runtime_message::get().text();
    EXPECT_NE(message.find("The part xl/_rels/workbook.xml.rels is not well-formed XML"), std::string::npos) << message;
    EXPECT_NE(message.find("An error occurred while assigning node: Other"), std::string::npos) << message;
}

// The root's workbook relationship that cannot be read for its Type or
// Target does not refuse a package that declares its workbook: the
// relationship naming the declared entry under a type the library does not
// read (or none) is read as the workbook's, the workbook's relationship
// naming no entry names the declared one, and one without a Target gives
// way to it, each with a message. The workbook and its sheet are read.
TEST(Loader, RootRelationshipsReadTheDeclaredWorkbook) {
    temp_dir_t dir;
    // A relationship type the library knows, used after the loop to show that a known type is not
    // reinterpreted, even when its target is the declared workbook.
    const std::string core = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
    const std::string office = std::string(rel_base) + "officeDocument";
    struct Case {
        std::string relationship;
        std::string message;
    };
    const std::vector<Case> cases = {
        {rel("rId1", "abc", "xl/workbook.xml"),
         "The relationship rId1 of _rels/.rels has the type abc, which names no part the library reads; its part "
         "xl/workbook.xml is declared as a workbook and is read as the workbook."},
        {"<Relationship Id=\"rId1\" Target=\"xl/workbook.xml\"/>",
         "The relationship file _rels/.rels holds a relationship without Type (Id rId1, Target xl/workbook.xml); it "
         "is read as a relationship of the type " + office + "."},
        {rel("rId1", office, "xl/book.xml"),
         "The relationship rId1 of _rels/.rels names the workbook xl/book.xml, which is not in the package; "
         "xl/workbook.xml, declared as a workbook, is read as the workbook."},
        {"<Relationship Id=\"rId1\" Type=\"" + office + "\"/>",
         "The relationship file _rels/.rels names no workbook it can read; xl/workbook.xml, declared as a workbook, "
         "is read as the workbook."},
    };
    // Each case replaces only the root relationship file of the minimal package, so
    // [Content_Types].xml still declares xl/workbook.xml and gives the loader something to fall
    // back on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relationship);
        const std::string path = dir.file("root.xlsx");
        write_package(path, minimal_package({{"_rels/.rels", rels({c.relationship})}}));
        // The message store is not tied to a document, so the text of the case before would still
        // be there. Blanking it makes sure that the text compared below comes from this load.
        kiv::add_msg("");
        kiv::xml_document_t doc;
        ASSERT_EQ(load_error(path, doc), "<nothing thrown>");
        // A relationship without Target is told first as left out.
        const std::string message = kiv::runtime_message::get().text();
        // The end of the text is compared, not all of it, because the case without a Target
        // produces two messages and only the last one tells how the workbook was found.
        EXPECT_TRUE(message.ends_with(c.message)) << message;
        EXPECT_EQ(doc.get_workbook()->get_sheets().size(), 1u);
        // The saved package has to load again. This checks that the workbook's odd root
        // relationship does not end in a file that is refused, but not which messages the second
        // load gives.
        const std::string saved = dir.file("saved.xlsx");
        ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
        EXPECT_EQ(load_error(saved), "<nothing thrown>");
    }
    // A known part of another kind is not taken for the workbook.
    const std::string path = dir.file("core.xlsx");
    // The target is right and the entry is declared as a workbook, yet the type names another
    // known kind of part. The fallback covers types that name no part the library reads, so this
    // load ends as if there were no workbook relationship.
    write_package(path, minimal_package({{"_rels/.rels", rels({rel("rId1", core, "xl/workbook.xml")})}}));
    EXPECT_EQ(load_error(path), "Missing main part in file.");
}

// A part is taken for the workbook only when its root element is a
// workbook's: where [Content_Types].xml declares the sheet as the workbook,
// the fallbacks read xl/workbook.xml when it holds a workbook and refuse
// the file, as they refuse one without a workbook, when it does not (is
// missing or holds a sheet). Of two entries declared as workbooks, the one
// that holds a workbook is read.
TEST(Loader, RootFallbacksReadOnlyAWorkbook) {
    temp_dir_t dir;
    const std::string office = std::string(rel_base) + "officeDocument";
    const std::string sheet_ct = std::string(ct_base) + "worksheet+xml";
    // The state of the entry xl/workbook.xml: a true workbook, no entry at all, or an entry of
    // that name holding a sheet's XML. The last two must be refused alike.
    enum class book_t { real, missing, sheet };
    // A `message` starting with "error: " means that the load must fail even with a real workbook,
    // and the rest is the exception's text. Without that prefix the load must succeed and leave
    // the text as a message.
    struct Case {
        std::string relationship;
        std::string message;  // with a real xl/workbook.xml: the load's last words, or the refusal
        std::string refusal;  // without one
    };
    const std::string missing_main = "Missing main part in file.";
    // The refusals differ because the loader falls back from different points. An unknown type
    // leaves no main part. A workbook relationship to nothing.xml reports the entry it could not
    // find. A relationship without Target is dropped, which leaves the file with no relationships,
    // so the text is the one for a missing relationship file.
    const std::vector<Case> cases = {
        {rel("rId1", "abc", "xl/workbook.xml"),
         "The relationship rId1 of _rels/.rels has the type abc, which names no part the library reads; its part "
         "xl/workbook.xml holds a workbook and is read as the workbook.",
         missing_main},
        {rel("rId1", "abc", "xl/worksheets/sheet1.xml"), "error: " + missing_main, missing_main},
        {"<Relationship Id=\"rId1\" Target=\"xl/worksheets/sheet1.xml\"/>", "error: " + missing_main, missing_main},
        {rel("rId1", office, "nothing.xml"),
         "The relationship rId1 of _rels/.rels names the workbook nothing.xml, which is not in the package; "
         "xl/workbook.xml, which holds a workbook, is read as the workbook.",
         "The corresponding file in the relationship file _rels/.rels cannot be found: nothing.xml"},
        {"<Relationship Id=\"rId1\" Type=\"" + office + "\"/>",
         "The relationship file _rels/.rels names no workbook it can read; xl/workbook.xml, which holds a workbook, "
         "is read as the workbook.",
         "Missing main relationship file."},
    };
    // Five relationships times three states make fifteen loads. The trace prints the state as its
    // number, 0 for real, 1 for missing and 2 for sheet, because a scoped enum does not convert to
    // text by itself.
    for (const Case& c : cases) {
        for (const book_t book : {book_t::real, book_t::missing, book_t::sheet}) {
            SCOPED_TRACE(c.relationship + " " + std::to_string(static_cast<int>(book)));
            // The sheet's entry is the only one declared as the workbook, while xl/workbook.xml
            // has just the default type for xml, application/xml. Going by the declaration alone
            // would pick the sheet, so only the root element can tell the two apart.
            entry_list entries = minimal_package(
                {{"[Content_Types].xml",
                  content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                {{"/xl/worksheets/sheet1.xml", main_ct}})},
                 {"_rels/.rels", rels({c.relationship})}});
            // The entry keeps its name and gets a sheet's content, so the name alone must not be
            // enough to pass. The binding is a reference; with a copy the list would stay
            // unchanged.
            for (auto& [name, data] : entries)
                if (name == "xl/workbook.xml" && book == book_t::sheet) data = sheet_xml();
            // Here the entry is taken out of the list altogether, so the fallback finds nothing
            // under that name.
            if (book == book_t::missing)
                std::erase_if(entries, [](const auto& entry) { return entry.first == "xl/workbook.xml"; });
            const std::string path = dir.file("swapped.xlsx");
            write_package(path, entries);
            kiv::add_msg("");
            kiv::xml_document_t doc;
            const std::string error = load_error(path, doc);
            // Failure is expected in two situations: there is no real workbook, or the case is
            // marked as failing even with one. In the first the text is `refusal`; in the second
            // it is `message` without its seven-character "error: " prefix, hence substr(7). The
            // document is not used after a failed load, so the loop goes on to the next state.
            if (book != book_t::real || c.message.starts_with("error: ")) {
                EXPECT_EQ(error, book == book_t::real ? c.message.substr(7) : c.refusal);
                continue;
            }
            ASSERT_EQ(error, "<nothing thrown>");
            const std::string message = kiv::runtime_message::get().text();
            // The text is searched, not compared whole, so other messages of the same load may
            // stand around it.
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            ASSERT_EQ(doc.get_workbook()->get_sheets().size(), 1u);
            const std::string saved = dir.file("saved.xlsx");
            ASSERT_NO_THROW(doc.save(saved.c_str(), kiv::file_format_enum::xlsx));
            EXPECT_EQ(load_error(saved), "<nothing thrown>");
        }
    }

    // Two entries declared as workbooks: the sheet is not taken for one.
    const std::string path = dir.file("two.xlsx");
    // Both entries carry the workbook's content type and the sheet is listed first, so a loader
    // that took the first declared entry would pick the wrong one. The root relationship names an
    // entry that does not exist, which is what starts the search.
    write_package(path, minimal_package({{"[Content_Types].xml",
                                          content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                                        {{"/xl/worksheets/sheet1.xml", main_ct},
                                                         {"/xl/workbook.xml", main_ct}})},
                                         {"_rels/.rels", rels({rel("rId1", office, "nothing.xml")})}}));
    kiv::add_msg("");
    kiv::xml_document_t doc;
    ASSERT_EQ(load_error(path, doc), "<nothing thrown>");
    // The wording tells which way the workbook was found: "declared as a workbook" means its
    // content type was used, where the loop above expects "which holds a workbook" for an entry
    // found by its content.
    EXPECT_NE(kiv::runtime_message::get().text().find(
                  "xl/workbook.xml, declared as a workbook, is read as the workbook."),
              std::string::npos)
        << kiv::runtime_message::get().text();
    EXPECT_EQ(doc.get_workbook()->get_sheets().size(), 1u);
}

// An absolute and a relative target of one entry make two parts reading one
// entry: the second shares the bytes the first read.
TEST(Loader, AbsoluteAndRelativeTargetsResolveToOneEntry) {
    temp_dir_t dir;
    const std::string path = dir.file("themes.xlsx");
    const std::string theme = "<?xml version=\"1.0\"?><a:theme xmlns:a=\"urn:a\" name=\"T\"/>";
    // rId2 gives the theme from the package root, and rId3 gives it relative to xl/ with needless
    // steps: xl/./theme/../theme/theme1.xml comes down to xl/theme/theme1.xml. The sheet's target
    // is absolute too, so its name must also lose the leading slash to match the entry.
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                           {{"/xl/workbook.xml", main_ct},
                                            {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"},
                                            {"/xl/theme/theme1.xml", theme_ct}})},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "worksheet", "/xl/worksheets/sheet1.xml"),
                                   rel("rId2", std::string(rel_base) + "theme", "/xl/theme/theme1.xml"),
                                   rel("rId3", std::string(rel_base) + "theme", "./theme/../theme/theme1.xml")})},
                            {"xl/theme/theme1.xml", theme},
                        }));
    kiv::xml_document_t doc;
    // The resolver is used directly because the test needs its list of loaded parts. The document
    // is declared before it and so is destroyed after it, which keeps the reference valid for the
    // loader's whole life.
    kiv::excel_resolver loader(doc, 0x301);
    loader.load(path.c_str(), false);
    std::vector<xml_part_t*> themes;
    // The list is keyed by entry name but may hold one name more than once: two theme parts are
    // expected under the same entry. Each name must be in its resolved form, whatever the target
    // looked like.
    for (const auto& [entry, part] : loader.get_loaded_parts()) {
        if (part->get_type_id() == kiv::part_type::theme) {
            EXPECT_EQ(entry, "xl/theme/theme1.xml");
            themes.push_back(part);
        }
        if (part->get_type_id() == kiv::part_type::worksheet) {
            EXPECT_EQ(entry, "xl/worksheets/sheet1.xml");
        }
    }
    // Stops the test here if a theme is missing, since the lines below index both elements.
    ASSERT_EQ(themes.size(), 2u);
    // The bytes are read through the second part, with the size passed along, so this also shows
    // that a part sharing data has a correct size of its own.
    EXPECT_EQ(std::string(themes[1]->get_raw_data(), themes[1]->get_raw_size()), theme);
    // Both sides are pointers, so this compares addresses: equal content in two separate buffers
    // would fail.
    EXPECT_EQ(themes[0]->get_raw_data(), themes[1]->get_raw_data());
    EXPECT_TRUE(themes[1]->is_same_as(themes[0]));

    // Saved, both relationships name the one entry.
    const std::string out = dir.file("themes_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    // One copy of the theme is written under its old name. A theme2.xml would mean that the two
    // parts were saved as if they were different.
    EXPECT_EQ(entry_of(saved, "xl/theme/theme1.xml"), theme);
    EXPECT_FALSE(has_entry(saved, "xl/theme/theme2.xml"));
    const std::string workbook_rels = entry_of(saved, "xl/_rels/workbook.xml.rels");
    size_t count = 0;
    // Counts the relationships by their written target. Starting the next search at `at + 1` moves
    // past the match just found; without it the loop would find the same one forever. Both targets
    // must come out in the same short relative form, although neither was given that way.
    for (size_t at = workbook_rels.find("Target=\"theme/theme1.xml\""); at != std::string::npos;
         at = workbook_rels.find("Target=\"theme/theme1.xml\"", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << workbook_rels;
}

// External relationships and the calculation chain make no part, and the
// saved package has no calculation chain nor any mention of it.
TEST(Loader, ExternalRelationshipsAndCalcChainAreSkipped) {
    temp_dir_t dir;
    const std::string path = dir.file("skips.xlsx");
    // Two external relationships are used, one from the workbook and one from the sheet, so the
    // rule is tested at both levels. The calculation chain has a real entry in the package, so it
    // is not left out merely for being missing.
    write_package(path, minimal_package({
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml"),
                                   rel("rId2", std::string(rel_base) + "calcChain", "calcChain.xml"),
                                   rel("rId3", std::string(rel_base) + "externalLinkPath", "file:///other.xlsx", true)})},
                            {"xl/calcChain.xml", "<calcChain/>"},
                            {"xl/worksheets/_rels/sheet1.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "hyperlink", "https://example.com/", true)})},
                        }));
    kiv::xml_document_t doc;
    kiv::excel_resolver loader(doc, 0x301);
    loader.load(path.c_str(), false);
    // The chain is looked for by entry name and by type, so it would be noticed even if it were
    // listed under another name.
    for (const auto& [entry, part] : loader.get_loaded_parts()) {
        EXPECT_NE(entry, "xl/calcChain.xml");
        EXPECT_NE(part->get_type_id(), kiv::part_type::calculation_chain);
    }
    EXPECT_EQ(loader.get_loaded_parts().size(), 2u);  // the workbook and the sheet

    const std::string out = dir.file("skips_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    // Every saved entry is searched, names and contents, so a leftover in the content types or in
    // a relationship file is found as well as the part itself.
    for (const auto& [name, data] : read_package(out)) {
        EXPECT_EQ(name.find("calcChain"), std::string::npos);
        EXPECT_EQ(data.find("calcChain"), std::string::npos) << name;
    }
}

// A leading byte-order mark reads as blanks, before any XML of the package.
TEST(Loader, ByteOrderMarks) {
    temp_dir_t dir;
    const std::string sst = "<sst xmlns=\"" + std::string(ns_main) + "\"><si><t>marked</t></si></sst>";
    // Builds a package whose shared string part holds exactly `strings`, so a mark put in front of
    // the XML lands on the entry's first byte. The part needs both a content type and a workbook
    // relationship, or the loader would not read it as shared strings.
    auto with_strings = [&](const std::string& strings, const entry_list& more = {}) {
        entry_list extra = {
            {"[Content_Types].xml", content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                                  {{"/xl/workbook.xml", main_ct},
                                                   {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"},
                                                   {"/xl/sharedStrings.xml", sst_ct}})},
            {"xl/_rels/workbook.xml.rels",
             rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml"),
                   rel("rId2", std::string(rel_base) + "sharedStrings", "sharedStrings.xml")})},
            {"xl/sharedStrings.xml", strings}};
        for (const auto& e : more) extra.push_back(e);
        return minimal_package(extra);
    };
    // These are the marks of UTF-8, with three bytes, and of UTF-16 in both byte orders, with two.
    // The XML behind them is the same single-byte text each time, so a UTF-16 mark must be skipped
    // and must not switch the decoding.
    for (const std::string& mark : {std::string("\xEF\xBB\xBF"), std::string("\xFE\xFF"), std::string("\xFF\xFE")}) {
        const std::string path = dir.file("bom.xlsx");
        write_package(path, with_strings(mark + sst));
        kiv::xml_document_t doc;
        ASSERT_NO_THROW(doc.load(path.c_str(), false)) << mark.size();
        const kiv::shared_string_table_t* table = doc.get_workbook()->get_shared_string_table();
        ASSERT_NE(table, nullptr);
        // ask_imported_id takes the string's index in the file and gives the id to look up in the
        // store, so the test does not rely on the two numbers being equal.
        EXPECT_EQ(table->get_string_store().get_string(table->ask_imported_id(0), nullptr), "marked");
    }
    // The content types and the relationship files may begin with one too.
    const std::string marked_types = dir.file("bom_types.xlsx");
    entry_list entries = with_strings(sst);
    // The marks go into [Content_Types].xml, _rels/.rels and the workbook's relationship file,
    // which have to be understood before any other part can be found. The binding is a reference,
    // so the list itself is changed.
    for (auto& [name, text] : entries)
        if (name == "[Content_Types].xml" || name.ends_with(".rels")) text = "\xEF\xBB\xBF" + text;
    write_package(marked_types, entries);
    kiv::xml_document_t doc;
    ASSERT_NO_THROW(doc.load(marked_types.c_str(), false));
    EXPECT_EQ(doc.get_workbook()->get_sheets().size(), 1u);
}

// The shared strings of one part, read with `read_size` bytes per read.
std::vector<std::string> strings_read_in_pieces(const std::string& path, size_t count, size_t read_size,
                                                size_t max_window = 0) {
    kiv::xml_document_t doc;
    kiv::excel_resolver loader(doc, 0x301);
    // The sizes are set before load, which does all the reading. A max_window of 0 means that the
    // loader keeps its own bound.
    loader.set_read_size(read_size);
    if (max_window) loader.set_max_window(max_window);
    loader.load(path.c_str(), false);
    std::vector<std::string> out;
    const kiv::shared_string_table_t* table = doc.get_workbook()->get_shared_string_table();
    for (size_t i = 0; i < count; ++i)
        out.emplace_back(table->get_string_store().get_string(table->ask_imported_id(static_cast<int>(i)), nullptr));
    return out;
}

// XML cut at any byte, in 2 KB reads or others, parses as in one piece;
// constructs longer than the first window make it grow, and only one longer
// than its bound fails, with a loading error.
TEST(Loader, XmlSplitAcrossReadsParsesIdentically) {
    temp_dir_t dir;
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"" + std::string(ns_main) + "\">";
    std::vector<std::string> expected;
    // Each text is built twice: plain in `expected`, and with &, < and > escaped in `sst`, so
    // entities can be cut by a read as well. The filler length i * 7 % 97 changes from one item to
    // the next and moves the cuts around. Item 7, for example, has 49 x's, and as 7 % 50 is 7 it
    // also gets 5000 L's. That happens for six items: 7, 57, 107, 157, 207 and 257.
    for (int i = 0; i < 300; ++i) {
        std::string text = "item " + std::to_string(i) + std::string(static_cast<size_t>(i * 7 % 97), 'x');
        if (i % 50 == 7) text += std::string(5000, 'L');  // longer than one 2 KB read
        expected.push_back(text + " & <" + std::to_string(i) + ">");
        sst += "<si><t xml:space=\"preserve\">" + text + " &amp; &lt;" + std::to_string(i) + "&gt;</t></si>";
    }
    const std::string huge(100000, 'H');  // one text past the 64 KB first window
    expected.push_back(huge);
    sst += "<si><t>" + huge + "</t></si></sst>";
    const std::string path = dir.file("split.xlsx");
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                           {{"/xl/workbook.xml", main_ct},
                                            {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"},
                                            {"/xl/sharedStrings.xml", sst_ct}})},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml"),
                                   rel("rId2", std::string(rel_base) + "sharedStrings", "sharedStrings.xml")})},
                            {"xl/sharedStrings.xml", sst},
                        }));
    // The first size, 4 MB, is larger than the whole part, so nothing is split. 2047 and 4093 are
    // not multiples of 2048, so their cuts fall at other places. With 13 bytes even one opening
    // tag with its xml:space attribute takes more than one read.
    for (size_t read_size : {size_t{1} << 22, size_t{2048}, size_t{2047}, size_t{4093}, size_t{13}}) {
        EXPECT_EQ(strings_read_in_pieces(path, expected.size(), read_size), expected) << read_size;
    }

    // The bound of 65536 bytes lies between the two kinds of long text: the items with 5000 L's
    // still fit and the last one with 100000 H's does not. The load throws before any string is
    // collected, so the count passed here plays no part.
    EXPECT_EQ(thrown_text<kiv::loading_error>([&] { strings_read_in_pieces(path, expected.size(), 2048, 65536); }),
              "The XML of xl/sharedStrings.xml holds a construct longer than 65536 bytes.");
}

// Raw bytes are read in a loop and checked against the size the archive
// declares; a package whose entry holds fewer bytes fails to load.
TEST(Loader, RawPartsAreCheckedAgainstTheirDeclaredSize) {
    temp_dir_t dir;
    const std::string path = dir.file("short.xlsx");
    std::string printer(3000, '\0');
    // The pattern repeats only after 251 bytes and contains zero bytes, at 0, 251 and so on, so
    // the entry is plainly binary and its length cannot be taken from a terminator.
    for (size_t i = 0; i < printer.size(); ++i) printer[i] = static_cast<char>(i * 31 % 251);
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"},
                                            {"bin", std::string(ct_base) + "printerSettings"}},
                                           {{"/xl/workbook.xml", main_ct},
                                            {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"}})},
                            {"xl/worksheets/_rels/sheet1.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "printerSettings",
                                       "../printerSettings/printerSettings1.bin")})},
                            {"xl/printerSettings/printerSettings1.bin", printer},
                        }));
    // Declare 3100 bytes where 3000 are stored.
    const std::string name = "xl/printerSettings/printerSettings1.bin";
    // A ZIP archive states an entry's uncompressed size twice, at byte 24 of its central directory
    // header and at byte 22 of its local header, and both have to agree on 3100. The ASSERT
    // matters because an unpatched package would be sound and would fail the next check for an
    // unrelated reason.
    ASSERT_TRUE(package_test::patch_zip_entry(path, name, 24, 22, [](uint32_t) { return 3100u; }));
    EXPECT_EQ(load_error(path), "zip entry is damaged: " + name + " holds 3000 bytes where 3100 are declared.");
}

// A relationship file that reaches back to an entry above it ends the walk
// there instead of repeating it forever.
TEST(Loader, RelationshipCyclesEnd) {
    temp_dir_t dir;
    const std::string path = dir.file("cycle.xlsx");
    const std::string loop_type = "urn:example:loop";
    // The workbook leads to a.xml, a.xml to b.xml, and b.xml back to a.xml and also to itself, so
    // a long cycle and a cycle of one are both covered. The type is one the library has no part
    // for, and the default for xml gives both entries a content type, so they are kept.
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                           {{"/xl/workbook.xml", main_ct},
                                            {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"}})},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml"),
                                   rel("rId2", loop_type, "a.xml")})},
                            {"xl/a.xml", "<a/>"},
                            {"xl/_rels/a.xml.rels", rels({rel("rId1", loop_type, "b.xml")})},
                            {"xl/b.xml", "<b/>"},
                            {"xl/_rels/b.xml.rels", rels({rel("rId1", loop_type, "a.xml"), rel("rId2", loop_type, "b.xml")})},
                        }));
    kiv::xml_document_t doc;
    // A walk that did not stop would show up as a test that hangs, not as a failed check.
    ASSERT_NO_THROW(doc.load(path.c_str(), false));
    const std::string out = dir.file("cycle_out.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    // Ending the walk must not lose anything: both entries of the cycle are saved with their bytes
    // unchanged.
    EXPECT_EQ(entry_of(saved, "xl/a.xml"), "<a/>");
    EXPECT_EQ(entry_of(saved, "xl/b.xml"), "<b/>");
}

// Whether python3-openpyxl opens the package without an error.
bool openpyxl_opens(const std::string& path) {
    // With -c, the first argument after the program text is sys.argv[1], which is how the path
    // gets in. Python ends with a non-zero status on an uncaught exception, so the exit status is
    // the answer, and the traceback is thrown away. The single quotes keep a path with spaces in
    // one piece.
    const std::string command =
        "/usr/bin/python3 -c \"import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])\" '" + path + "' 2>/dev/null";
    return test_python::system(command) == 0;
}

// A part the package cannot hold (no content type, or a target that leaves
// the package) is left out with a message; the load goes on, and the saved
// package has neither the part nor a relationship to it.
TEST(Loader, APartThePackageCannotHoldIsLeftOut) {
    temp_dir_t dir;
    const std::string notes_rel = "http://example.com/relationships/notes";
    const std::string workbook_rel = rel("rId1", std::string(rel_base) + "officeDocument", "xl/workbook.xml");
    // `gone` is searched for as a plain piece of text, so it must be one that no other entry of
    // the saved package contains.
    struct Case {
        const char* what;
        entry_list extra;
        std::string gone;  // the target that must not be saved
        std::string message;
    };
    // The first two parts exist but have no content type; the last two targets resolve to an entry
    // that does not exist. In the last case the backslash counts as a separator: from xl/, the
    // target ..\../x.txt climbs two levels where only one exists, stops at the root and gives
    // x.txt.
    const std::vector<Case> cases = {
        {"a top-level part without a content type",
         {{"_rels/.rels", rels({workbook_rel, rel("rId2", notes_rel, "docProps/notes.txt")})},
          {"docProps/notes.txt", "notes"}},
         "notes.txt",
         "Cannot find the content type of docProps/notes.txt; the part is left out."},
        {"an image of a sheet without a content type",
         {{"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", std::string(rel_base) + "image", "../media/a.png")})},
          {"xl/media/a.png", "png"}},
         "a.png",
         "Cannot find the content type of xl/media/a.png; the part is left out."},
        // ".." above the root is removed, as a URI reference resolves: the
        // target names x.txt, which the package does not hold (the zip's
        // entry "../../x.txt" is not that part).
        {"a target above the package root",
         {{"_rels/.rels", rels({workbook_rel, rel("rId2", notes_rel, "../../x.txt")})},
          {"../../x.txt", "outside"}},
         "x.txt",
         "The part x.txt, which _rels/.rels names, is not in the package; the relationship is left out."},
        {"a relative target that climbs out of its folder",
         {{"xl/_rels/workbook.xml.rels",
           rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml"),
                 rel("rId2", notes_rel, "..\\../x.txt")})}},
         "x.txt",
         "The part x.txt, which xl/_rels/workbook.xml.rels names, is not in the package; the relationship is left "
         "out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("left_out.xlsx");
        write_package(path, minimal_package(c.extra));
        // The whole text is compared after the load, so the store has to be blank first. An exact
        // match also shows that leaving the part out gives this one message and no others.
        kiv::runtime_message::get().add_msg("");
        kiv::xml_document_t doc;
        ASSERT_EQ(load_error(path, doc), "<nothing thrown>");
        EXPECT_EQ(kiv::runtime_message::get().text(), c.message);
        ASSERT_NE(doc.get_workbook(), nullptr);
        EXPECT_EQ(doc.get_workbook()->get_worksheet_count(), 1);

        const std::string out = dir.file("left_out_saved.xlsx");
        doc.save(out.c_str(), kiv::file_format_enum::xlsx);
        // Looking through names and contents covers the part, the relationship and any content
        // type entry for it. A relationship left without its part would make the saved package
        // broken for other readers.
        for (const auto& [name, data] : read_package(out)) {
            EXPECT_EQ(name.find(c.gone), std::string::npos) << name;
            EXPECT_EQ(data.find(c.gone), std::string::npos) << name << ": " << data;
        }
        // The outside check runs only where openpyxl is installed, so the test does not depend on
        // it.
        if (have_openpyxl()) {
            EXPECT_TRUE(openpyxl_opens(out));
        }
    }
}

// A loaded sheet's table, comments and their VML drawing are written afresh
// from the sheet's tables and comments: never empty.
TEST(Loader, TablesCommentsAndTheirDrawingAreWrittenFromTheModel) {
    temp_dir_t dir;
    const std::string path = dir.file("features.xlsx");
    const std::string table =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><table xmlns=\"") + ns_main +
        "\" id=\"1\" name=\"T1\" displayName=\"T1\" ref=\"A1:B2\"><autoFilter ref=\"A1:B2\"/><tableColumns "
        "count=\"2\"><tableColumn id=\"1\" name=\"Name\"/><tableColumn id=\"2\" name=\"Val\"/></tableColumns>"
        "<tableStyleInfo name=\"TableStyleMedium9\" showRowStripes=\"1\"/></table>";
    const std::string comments =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><comments xmlns=\"") + ns_main +
        "\"><authors><author>me</author></authors><commentList><comment ref=\"D2\" authorId=\"0\"><text><t>hello</t>"
        "</text></comment></commentList></comments>";
    // VML counts rows and columns from zero, so Row 1 and Column 3 mean the cell D2, the one the
    // comment's ref names. The two have to describe the same cell for the drawing to belong to the
    // comment.
    const std::string vml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\"><x:Row>1</x:Row>"
        "<x:Column>3</x:Column></x:ClientData></v:shape></xml>";
    // The sheet reaches its table through tablePart rId1 and its drawing through legacyDrawing
    // rId3, while the comments are found by the relationship's type alone. The header cells A1 and
    // B1 hold Name and Val, the same texts as the table's column names, as the format requires.
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"},
                                            {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"}},
                                           {{"/xl/workbook.xml", CT("sheet.main+xml")},
                                            {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                            {"/xl/tables/table1.xml", CT("table+xml")},
                                            {"/xl/comments1.xml", CT("comments+xml")}})},
                            {"xl/worksheets/sheet1.xml",
                             sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c>"
                                       "<c r=\"B1\" t=\"inlineStr\"><is><t>Val</t></is></c></row></sheetData>"
                                       "<legacyDrawing r:id=\"rId3\"/><tableParts count=\"1\"><tablePart r:id=\"rId1\"/>"
                                       "</tableParts>")},
                            {"xl/worksheets/_rels/sheet1.xml.rels",
                             rels({rel("rId1", R("table"), "../tables/table1.xml"),
                                   rel("rId2", R("comments"), "../comments1.xml"),
                                   rel("rId3", R("vmlDrawing"), "../drawings/vmlDrawing1.vml")})},
                            {"xl/tables/table1.xml", table},
                            {"xl/comments1.xml", comments},
                            {"xl/drawings/vmlDrawing1.vml", vml},
                        }));
    kiv::xml_document_t doc;
    ASSERT_EQ(load_error(path, doc), "<nothing thrown>");
    const std::string out = dir.file("features_saved.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const entry_list saved = read_package(out);
    // An entry that is created but never filled would still be listed in the package, so the size
    // of every entry is checked, not only those looked at below.
    for (const auto& [name, data] : saved) EXPECT_FALSE(data.empty()) << name;
    const std::string saved_comments = entry_of(saved, "xl/comments1.xml");
    EXPECT_NE(saved_comments.find("<author>me</author>"), std::string::npos) << saved_comments;
    EXPECT_NE(saved_comments.find("<comment ref=\"D2\" authorId=\"0\""), std::string::npos) << saved_comments;
    // The drawing is found by its extension because the test does not fix the name it is saved
    // under. If none is written, the string stays empty and the check below fails.
    std::string saved_vml;
    for (const auto& [name, data] : saved)
        if (name.ends_with(".vml")) saved_vml = data;
    EXPECT_NE(saved_vml.find("<x:Row>1</x:Row><x:Column>3</x:Column>"), std::string::npos) << saved_vml;
    // The table is read into the sheet's table manager and written from it.
    const std::string written = entry_of(saved, "xl/tables/table1.xml");
    // A difference from the loaded text shows that the table was written anew and not copied. The
    // fragments below then make sure that name, range, filter, column and style survived that.
    EXPECT_NE(written, table);
    for (const char* kept : {"name=\"T1\"", "ref=\"A1:B2\"", "<autoFilter ref=\"A1:B2\"", "name=\"Val\"",
                             "name=\"TableStyleMedium9\""})
        EXPECT_NE(written.find(kept), std::string::npos) << kept << " in " << written;
    if (have_openpyxl()) {
        EXPECT_TRUE(openpyxl_opens(out));
    }
}

// A sheet whose part is left out leaves the sheet list: the names scoped to
// the sheets after it follow them to their new positions.
TEST(Loader, ASheetWhosePartIsLeftOutLeavesTheList) {
    temp_dir_t dir;
    const std::string path = dir.file("sheet_left_out.xlsx");
    // Sheets are referred to by position here, counted from zero: activeTab 1 and localSheetId 1
    // both mean Kept. Once Gone is removed, Kept stands at position 0, and both numbers have to
    // follow.
    const std::string workbook =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns=\"") + ns_main +
        "\" xmlns:r=\"" + ns_rel + "\"><bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
        "<sheet name=\"Gone\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Kept\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"
        "<definedNames><definedName name=\"There\" localSheetId=\"0\">Gone!$A$1</definedName>"
        "<definedName name=\"Here\" localSheetId=\"1\">Kept!$A$1</definedName></definedNames></workbook>";
    // The first sheet's target has no entry, but the second sheet can be read, so the load
    // succeeds. A workbook whose every sheet is unreadable is refused instead.
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}},
                                           {{"/xl/workbook.xml", main_ct},
                                            {"/xl/worksheets/sheet2.xml", std::string(ct_base) + "worksheet+xml"}})},
                            {"xl/workbook.xml", workbook},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/missing.xml"),
                                   rel("rId2", std::string(rel_base) + "worksheet", "worksheets/sheet2.xml")})},
                            {"xl/worksheets/sheet2.xml", sheet_xml()},
                        }));
    kiv::xml_document_t doc;
    ASSERT_EQ(load_error(path, doc), "<nothing thrown>");
    // A reference into the document, valid only as long as `doc` lives.
    kiv::workbook_t& book = *doc.get_workbook();
    ASSERT_EQ(book.get_worksheet_count(), 1);
    EXPECT_EQ(book.get_sheets()[0].name, "Kept");
    // The active sheet was at position 1. Left unchanged, it would point past the end of a list
    // with one sheet.
    EXPECT_EQ(book.get_active_sheet_id(), 0);

    const std::string out = dir.file("sheet_left_out_saved.xlsx");
    doc.save(out.c_str(), kiv::file_format_enum::xlsx);
    const std::string saved = entry_of(read_package(out), "xl/workbook.xml");
    // The text must be gone from the whole workbook part, both from the sheet list and from the
    // formula of the name that was scoped to the removed sheet.
    EXPECT_EQ(saved.find("Gone"), std::string::npos) << saved;
    // The name's scope went from 1 to 0 while its formula stayed the same, since a formula names
    // its sheet by title and not by position.
    EXPECT_NE(saved.find("<definedName name=\"Here\" localSheetId=\"0\">Kept!$A$1</definedName>"), std::string::npos)
        << saved;
    if (have_openpyxl()) {
        EXPECT_TRUE(openpyxl_opens(out));
    }
}

}  // namespace
