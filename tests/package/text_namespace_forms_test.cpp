// Packages whose XML takes forms that other writers use: texts written as
// CDATA sections, roots that declare the spreadsheet, package-relationship
// and content-type namespaces side by side (one writer puts the same
// declarations on every part), and workbooks in a namespace the library does
// not read, which are refused by that namespace.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "cell_dump.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "interface/kiv.h"
#include "package/openpyxl_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

// A named namespace: the test sources are compiled in batches, whose
// unnamed namespaces are one.
namespace text_namespace_forms {

using namespace package_test;

// Builds small xlsx packages from XML strings, writes them into a temporary directory and loads
// them through the library, then compares cells, comments, headers, sheet names and styles with
// literal values. Packages that load are saved again, and the copy is read back by the library, by
// python3-openpyxl, or by both, so a text lost on either the way in or the way out shows up. The
// openpyxl steps depend on an installation and come last, after the library's own checks. Packages
// that must be refused are put through both the throwing load and the load that returns null, and
// the two must give the same message.
constexpr const char* ns_mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr const char* ns_x14ac = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac";
constexpr const char* ns_xr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
constexpr const char* ns_drawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
// Ends in a line break and is joined directly to a root tag. It has to stay the first thing in a
// part, since XML allows its declaration nowhere but at the very start.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Returns a reference into the document, so `doc` has to outlive its use. `index` counts from 0,
// and the chain of pointers is followed without a check, so the sheet must exist.
kiv::worktable_t& sheet_of(kiv::xml_document_t& doc, size_t index = 0) {
    return *doc.get_workbook()->get_worksheet(index)->get_active_worktable();
}

// Rows and columns count from 1 while sheets count from 0: D1 of the first sheet is (1, 4), and C3
// of the second is (3, 3, 1). The result pairs a kind with a text: "s" for a text, "n" for a
// number, "f" for a formula, which is given as its expression and not as its result.
cell_dump::kind_value cell_of(kiv::xml_document_t& doc, int row, int col, size_t sheet = 0) {
    return cell_dump::cell_value(sheet_of(doc, sheet).get_cell(row, col));
}

// What python3-openpyxl reads differently in the two files, in the sections
// named (the report ends with the number of differences).
std::string openpyxl_differences(const temp_dir_t& dir, const std::string& sections, const std::string& left,
                                 const std::string& right) {
    // Every argument is wrapped in single quotes because a section list may hold blanks, as in
    // `header footer`. None of them may therefore contain a single quote itself.
    const auto [status, output] = run_openpyxl_view(dir, "'" + sections + "' pair '" + left + "' '" + right + "'");
    // An ASSERT would not compile here, since it returns without a value from a function that has
    // to return a string. A failed run is recorded and its output still goes to the caller, whose
    // own checks then print it.
    EXPECT_EQ(status, 0) << output;
    return output;
}

// A workbook of one sheet with shared strings and cell comments: the
// children of `sst`, the worksheet's children (sheetData and what follows)
// and the children of `comments`, as given.
entry_list texts_package(const std::string& strings, const std::string& sheet, const std::string& comments) {
    // The leading blank lets this follow an element name directly. `strings` is placed inside the
    // still open `sst` tag, so it must begin with any further attributes and then supply the
    // closing bracket itself. `sheet` and `comments` are children alone, because their root tags
    // are closed below.
    const std::string main = std::string(" xmlns=\"") + ns_main + "\"";
    // The list holds neither the workbook part nor the root relationships, so these come from
    // minimal_package. Names have to agree across the entries: the comments target
    // `../comments1.xml` is resolved from xl/worksheets, which gives xl/comments1.xml, the name
    // that both the content type and the entry use.
    return minimal_package({
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/sharedStrings.xml", sst_ct},
                        {"/xl/comments1.xml", CT("comments+xml")}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("sharedStrings"), "sharedStrings.xml")})},
        {"xl/sharedStrings.xml", declaration + "<sst" + main + strings + "</sst>"},
        {"xl/worksheets/sheet1.xml",
         declaration + "<worksheet" + main + " xmlns:r=\"" + ns_rel + "\">" + sheet + "</worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels({rel("rId1", R("comments"), "../comments1.xml")})},
        {"xl/comments1.xml", declaration + "<comments" + main + ">" + comments + "</comments>"},
    });
}

// A workbook whose texts come as CDATA sections, alone or among other text,
// in shared strings (plain and rich), an inline string, a formula and its
// text result, a number, a comment and its author, and a page header.
entry_list cdata_package() {
    // Inside CDATA `&` and `<` stand for themselves, so `a<![CDATA[ & <b> ]]>c` reads as `a & <b>
    // c`; the same characters outside would have to be escaped. Where a text has blanks at the
    // edge of a section, xml:space="preserve" keeps them from being trimmed. The stored result of
    // C1 fits its formula: A1 holds `Text`, and appending `<x>` gives `Text<x>`.
    return texts_package(
        " count=\"3\" uniqueCount=\"3\"><si><t><![CDATA[Text]]></t></si>"
        "<si><t xml:space=\"preserve\">a<![CDATA[ & <b> ]]>c</t></si>"
        "<si><r><t xml:space=\"preserve\"><![CDATA[rich ]]></t></r><r><rPr><b/></rPr><t><![CDATA[bold]]></t></r></si>",
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is>"
        "<t>x<![CDATA[y]]>z</t></is></c><c r=\"C1\" t=\"str\"><f><![CDATA[A1&\"<x>\"]]></f>"
        "<v><![CDATA[Text<x>]]></v></c><c r=\"D1\"><v><![CDATA[42]]></v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
        "</sheetData><headerFooter><oddHeader><![CDATA[&CPage &P]]></oddHeader></headerFooter>",
        "<authors><author><![CDATA[Ann]]></author></authors><commentList><comment ref=\"A1\" authorId=\"0\">"
        "<text><t><![CDATA[note <1>]]></t></text></comment></commentList>");
}

TEST(TextNamespaceForms, CdataSectionsAreReadAsText) {
    temp_dir_t dir;
    const std::string path = dir.file("cdata.xlsx");
    write_package(path, cdata_package());
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    using kv = cell_dump::kind_value;
    EXPECT_EQ(cell_of(doc, 1, 1), (kv{"s", "Text"}));
    EXPECT_EQ(cell_of(doc, 2, 1), (kv{"s", "a & <b> c"}));
    // The two runs join into one value; the bold of the second is formatting and does not appear
    // in it.
    EXPECT_EQ(cell_of(doc, 3, 1), (kv{"s", "rich bold"}));
    EXPECT_EQ(cell_of(doc, 1, 2), (kv{"s", "xyz"}));
    // The file stores the expression without an equals sign; the dumped value has one in front.
    EXPECT_EQ(cell_of(doc, 1, 3), (kv{"f", "=A1&\"<x>\""}));
    // Stops the test here when C1 was not read as a formula, because the next line dereferences
    // the pointer.
    ASSERT_NE(sheet_of(doc).get_cell(1, 3).formula(), nullptr);
    EXPECT_EQ(cell_dump::cached_value(*sheet_of(doc).get_cell(1, 3).formula()), (kv{"s", "Text<x>"}));
    // The kind matters as much as the digits: a number wrapped in CDATA must not turn into a text.
    EXPECT_EQ(cell_of(doc, 1, 4), (kv{"n", "42"}));
    EXPECT_EQ(sheet_of(doc).get_comments().get_text(1, 1), "note <1>");
    EXPECT_EQ(std::string(sheet_of(doc).get_comments().get_author(1, 1)), "Ann");
    // A bare 0 would also convert to a null pointer, so the typed zero makes it plain that an
    // index is meant.
    EXPECT_EQ(doc.get_workbook()->get_worksheet(size_t{0})->page_header(), "&CPage &P");

    // Saved under a second name so that the source file stays as written for the comparison below.
    // The texts reloaded from the copy are ones with `&` or `<`, which a writer has to escape and
    // a reader has to restore.
    const std::string saved = dir.file("saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    kiv::xml_document_t again;
    again.load(saved.c_str(), false);
    EXPECT_EQ(cell_of(again, 2, 1), (kv{"s", "a & <b> c"}));
    EXPECT_EQ(again.get_workbook()->get_worksheet(size_t{0})->page_header(), "&CPage &P");
    // The skip returns from the test at once, so it stands after the checks that need the library
    // alone; those run on every machine.
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string report = openpyxl_differences(dir, "sheets,F,C,comment,header footer", path, saved);
    // The blank before the 0 and the line break after it pin the whole number: a report ending in
    // `differences 10` does not match.
    EXPECT_NE(report.find(" differences 0\n"), std::string::npos) << report;
    // Two files in which no cells were found would also show no differences, so an empty
    // comparison must not pass.
    EXPECT_EQ(report.find("cells 0 "), std::string::npos) << report;
}

// A workbook whose texts have comments and processing instructions inside
// them: a shared string (plain and rich), a number, a formula, an inline
// string and a cell comment.
entry_list commented_texts_package() {
    // Each comment or instruction sits where it cuts a text into pieces, or comes before its first
    // character. A reader that kept one piece would give a wrong but plausible value: `1<!--c-->2`
    // would be 1 or 2 instead of 12. The pieces must therefore be joined before the number is
    // converted.
    return texts_package(
        " count=\"2\" uniqueCount=\"2\"><si><t>a<!--x-->b</t></si>"
        "<si><r><t xml:space=\"preserve\">ri<?pi ?>ch </t></r><r><rPr><b/></rPr><t><!-- b -->bold</t></r></si>",
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1<!--c-->2</v></c>"
        "<c r=\"C1\"><f>SUM(<?pi x?>B1)</f><v>12</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>x<!--y-->z</t></is></c>"
        "</row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row></sheetData>",
        "<authors><author>A<!--x-->nn</author></authors><commentList><comment ref=\"A1\" authorId=\"0\">"
        "<text><t>no<?pi?>te</t></text></comment></commentList>");
}

// The texts around a comment or processing instruction join: each reads
// whole in the model and in the saved copy as python3-openpyxl reads it.
TEST(TextNamespaceForms, CommentsAndInstructionsInsideTextsAreSkipped) {
    temp_dir_t dir;
    const std::string path = dir.file("commented.xlsx");
    write_package(path, commented_texts_package());
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    using kv = cell_dump::kind_value;
    EXPECT_EQ(cell_of(doc, 1, 1), (kv{"s", "ab"}));
    EXPECT_EQ(cell_of(doc, 2, 1), (kv{"s", "rich bold"}));
    EXPECT_EQ(cell_of(doc, 1, 2), (kv{"n", "12"}));
    EXPECT_EQ(cell_of(doc, 1, 3), (kv{"f", "=SUM(B1)"}));
    EXPECT_EQ(cell_of(doc, 1, 4), (kv{"s", "xz"}));
    EXPECT_EQ(sheet_of(doc).get_comments().get_text(1, 1), "note");
    EXPECT_EQ(std::string(sheet_of(doc).get_comments().get_author(1, 1)), "Ann");

    const std::string saved = dir.file("saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    if (!have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // The script gets the saved path as its first argument. It prints the five cell values joined
    // by `|`, then the comment's text and author, which print separates by blanks. The workbook is
    // opened without data_only, so C1 comes out as its formula and not as the stored 12.
    const auto [status, output] = run_python(dir.file("view.py"), R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print('|'.join(str(ws[a].value) for a in ('A1', 'A2', 'B1', 'C1', 'D1')), ws['A1'].comment.text, ws['A1'].comment.author)
)PY", saved);
    EXPECT_EQ(status, 0) << output;
    // The closing line break is the one print adds; the comparison covers the entire output, so
    // any stray line from the script fails it as well.
    EXPECT_EQ(output, "ab|rich bold|12|=SUM(B1)|xz note Ann\n");
}

// The same eight declarations on the root of every part, in the two forms
// such writers use: the spreadsheet namespace as the default one with the
// package namespaces under prefixes, or the package-relationship namespace
// as the default one with the spreadsheet namespace under x.
entry_list declared_everywhere_package(bool spreadsheet_default) {
    // Both forms bind the same eight namespaces and differ in which one is the default. Attributes
    // without a prefix belong to no namespace in either form, which is why `r`, `Id` or `Type` are
    // written bare throughout, while element names take a prefix.
    const std::string decls =
        spreadsheet_default
            ? std::string(" xmlns=\"") + ns_main + "\" xmlns:r=\"" + ns_rel + "\" xmlns:mc=\"" + ns_mc +
                  "\" xmlns:x14ac=\"" + ns_x14ac + "\" xmlns:xr=\"" + ns_xr + "\" xmlns:a=\"" + ns_drawing +
                  "\" xmlns:ns3=\"" + ns_pkg_rels + "\" xmlns:ns4=\"" + ns_types + "\""
            : std::string(" xmlns=\"") + ns_pkg_rels + "\" xmlns:x=\"" + ns_main + "\" xmlns:r=\"" + ns_rel +
                  "\" xmlns:mc=\"" + ns_mc + "\" xmlns:x14ac=\"" + ns_x14ac + "\" xmlns:xr=\"" + ns_xr +
                  "\" xmlns:a=\"" + ns_drawing + "\" xmlns:ct=\"" + ns_types + "\"";
    // The prefixes include their colon, so `"<" + x + "row"` gives `<row` or `<x:row` without a
    // further case. They have to match the declarations above: a wrong one would move an element
    // into another namespace or use a prefix that is not bound.
    const std::string x = spreadsheet_default ? "" : "x:";    // spreadsheet names
    const std::string p = spreadsheet_default ? "ns3:" : "";  // relationship names
    const std::string t = spreadsheet_default ? "ns4:" : "ct:";
    // Ids are numbered from rId1 in the order of the items, so that order is part of the contract.
    // The workbook below refers to its sheets as rId1 and rId2, and the two worksheets must stay
    // first in its list.
    auto relationships = [&](const std::vector<std::pair<std::string, std::string>>& items) {
        std::string out = declaration + "<" + p + "Relationships" + decls + ">";
        int id = 0;
        for (const auto& [type, target] : items)
            out += "<" + p + "Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + type + "\" Target=\"" +
                   target + "\"/>";
        return out + "</" + p + "Relationships>";
    };
    // The `xml` default would give the parts a generic type, so an Override names the specific
    // type of each workbook, sheet, style and string part.
    std::string types = declaration + "<" + t + "Types" + decls + ">";
    types += "<" + t + "Default Extension=\"rels\" ContentType=\"" + rels_ct + "\"/>";
    types += "<" + t + "Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"/xl/workbook.xml", CT("sheet.main+xml")},
             {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
             {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")},
             {"/xl/styles.xml", CT("styles+xml")},
             {"/xl/sharedStrings.xml", sst_ct}})
        types += "<" + t + "Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>";
    types += "</" + t + "Types>";
    // The value lists prefixes, not namespace addresses, so both must be declared on the root that
    // carries it, as `decls` does.
    const std::string ignorable = " mc:Ignorable=\"x14ac xr\"";
    auto sheet = [&](const std::string& rows) {
        return declaration + "<" + x + "worksheet" + decls + ignorable + "><" + x + "sheetFormatPr defaultRowHeight=\"15\" "
               "x14ac:dyDescent=\"0.25\"/><" + x + "sheetData>" + rows + "</" + x + "sheetData></" + x + "worksheet>";
    };
    // `attrs` follows the reference directly and has to bring its own leading blank: cell("A1", "
    // t=\"s\"", v("0")) gives `<c r="A1" t="s"><v>0</v></c>` in the form without prefix.
    auto cell = [&](const std::string& ref, const std::string& attrs, const std::string& inner) {
        return "<" + x + "c r=\"" + ref + "\"" + attrs + ">" + inner + "</" + x + "c>";
    };
    auto v = [&](const std::string& text) { return "<" + x + "v>" + text + "</" + x + "v>"; };
    // The entries refer to one another by position. `s="1"` on B1 picks the second entry of
    // cellXfs, whose fontId 1 picks the second font, the bold one. The string cells A1 and A2 hold
    // 0 and 1, the plain and the rich entry of the shared strings. The stored 5 of B2 is B1*2 with
    // B1 at 2.5. Inserting an entry ahead of another shifts these numbers.
    return {
        {"[Content_Types].xml", types},
        {"_rels/.rels", relationships({{R("officeDocument"), "xl/workbook.xml"}})},
        {"xl/workbook.xml",
         declaration + "<" + x + "workbook" + decls + ignorable + " xr:revisionId=\"{00000000-0000-0000-0000-000000000000}\"><" +
             x + "sheets><" + x + "sheet name=\"First\" sheetId=\"1\" r:id=\"rId1\"/><" + x +
             "sheet name=\"Second\" sheetId=\"2\" r:id=\"rId2\"/></" + x + "sheets><" + x + "definedNames><" + x +
             "definedName name=\"Total\">First!$B$1</" + x + "definedName></" + x + "definedNames></" + x + "workbook>"},
        {"xl/_rels/workbook.xml.rels",
         relationships({{R("worksheet"), "worksheets/sheet1.xml"},
                        {R("worksheet"), "worksheets/sheet2.xml"},
                        {R("styles"), "styles.xml"},
                        {R("sharedStrings"), "sharedStrings.xml"}})},
        {"xl/worksheets/sheet1.xml",
         sheet("<" + x + "row r=\"1\" x14ac:dyDescent=\"0.25\">" + cell("A1", " t=\"s\"", v("0")) +
               cell("B1", " s=\"1\"", v("2.5")) + "</" + x + "row><" + x + "row r=\"2\" ht=\"30\" customHeight=\"1\">" +
               cell("A2", " t=\"s\"", v("1")) + cell("B2", "", "<" + x + "f>B1*2</" + x + "f>" + v("5")) + "</" + x +
               "row>")},
        {"xl/worksheets/sheet2.xml", sheet("<" + x + "row r=\"3\">" + cell("C3", "", v("7")) + "</" + x + "row>")},
        {"xl/styles.xml",
         declaration + "<" + x + "styleSheet" + decls + ignorable + "><" + x + "fonts count=\"2\"><" + x + "font><" + x +
             "sz val=\"11\"/><" + x + "name val=\"Calibri\"/></" + x + "font><" + x + "font><" + x + "b/><" + x +
             "sz val=\"11\"/><" + x + "name val=\"Calibri\"/></" + x + "font></" + x + "fonts><" + x +
             "fills count=\"1\"><" + x + "fill><" + x + "patternFill patternType=\"none\"/></" + x + "fill></" + x +
             "fills><" + x + "borders count=\"1\"><" + x + "border/></" + x + "borders><" + x +
             "cellStyleXfs count=\"1\"><" + x + "xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></" + x +
             "cellStyleXfs><" + x + "cellXfs count=\"2\"><" + x +
             "xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/><" + x +
             "xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></" + x +
             "cellXfs></" + x + "styleSheet>"},
        {"xl/sharedStrings.xml",
         declaration + "<" + x + "sst" + decls + " count=\"2\" uniqueCount=\"2\"><" + x + "si><" + x + "t>hello</" + x +
             "t></" + x + "si><" + x + "si><" + x + "r><" + x + "rPr><" + x + "i/></" + x + "rPr><" + x +
             "t>rich</" + x + "t></" + x + "r></" + x + "si></" + x + "sst>"},
    };
}

TEST(TextNamespaceForms, RootsDeclaringEveryNamespaceLoadWhole) {
    for (const bool spreadsheet_default : {true, false}) {
        // Both passes run the same assertions, so a failure could not be told apart without the
        // form's name in its message.
        SCOPED_TRACE(spreadsheet_default ? "spreadsheet namespace as the default" : "x: for the spreadsheet namespace");
        temp_dir_t dir;
        const std::string path = dir.file("declared.xlsx");
        write_package(path, declared_everywhere_package(spreadsheet_default));
        kiv::xml_document_t doc;
        doc.load(path.c_str(), false);
        const auto& sheets = doc.get_workbook()->get_sheets();
        // Must stop the test on a mismatch, since the two lines after it index the list.
        ASSERT_EQ(sheets.size(), 2u);
        EXPECT_EQ(sheets[0].name, "First");
        EXPECT_EQ(sheets[1].name, "Second");
        using kv = cell_dump::kind_value;
        EXPECT_EQ(cell_of(doc, 1, 1), (kv{"s", "hello"}));
        EXPECT_EQ(cell_of(doc, 1, 2), (kv{"n", "2.5"}));
        // Bold is reached by way of the cell's style index, the cell format and the font, so this
        // fails if the style part was not understood in this form, even when the values are right.
        EXPECT_TRUE(sheet_of(doc).get_cell_style(1, 2).get_font().b);
        EXPECT_EQ(cell_of(doc, 2, 1), (kv{"s", "rich"}));
        EXPECT_EQ(cell_of(doc, 2, 2), (kv{"f", "=B1*2"}));
        EXPECT_EQ(cell_of(doc, 3, 3, 1), (kv{"n", "7"}));
        // The name is declared without a sheet of its own, and it is looked up with -1 in place of
        // a sheet index.
        EXPECT_EQ(sheet_of(doc).get_defined_name_expr({"Total", -1}), "First!$B$1");

        const std::string saved = dir.file("saved.xlsx");
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
        kiv::xml_document_t again;
        again.load(saved.c_str(), false);
        EXPECT_EQ(cell_of(again, 2, 1), (kv{"s", "rich"}));
        // A GTEST_SKIP would return from the whole test and leave the second form untried, so the
        // pass is merely cut short.
        if (!have_openpyxl()) continue;
        const std::string report = openpyxl_differences(dir, "sheets,F,C,row,style", path, saved);
        EXPECT_NE(report.find(" differences 0\n"), std::string::npos) << report;
        EXPECT_EQ(report.find("cells 0 "), std::string::npos) << report;
    }
}

// A workbook part in another namespace than the spreadsheet one (an early
// draft's, an unknown one, none at all) is refused with a message naming
// it; the path is not taken as loaded, so the next load says the same.
TEST(TextNamespaceForms, WorkbooksOfAnotherNamespaceAreRefusedByIt) {
    // The messages are compared as a whole, so a change of the library's wording has to be made
    // here and in the cases below.
    const std::string tail = ", which the library does not read as a workbook: it reads workbooks in " +
                             std::string(ns_main) + ".";
    // `root` is the complete opening tag of the workbook, including its closing bracket; `message`
    // is the complete text expected.
    struct Case { std::string root; std::string message; };
    // The foreign namespace comes once as the default, once under a prefix and once not at all.
    // Every root still binds `r`, because the sheet element inside uses `r:id`; without it the
    // part would fail for another reason than its namespace.
    const Case cases[] = {
        {"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/5/main\" xmlns:r=\"" +
             std::string(ns_rel) + "\">",
         "The part xl/workbook.xml is written in the namespace http://schemas.openxmlformats.org/spreadsheetml/2006/5/main" +
             tail},
        {"<x:workbook xmlns:x=\"urn:example:workbook\" xmlns:r=\"" + std::string(ns_rel) + "\">",
         "The part xl/workbook.xml is written in the namespace urn:example:workbook" + tail},
        {"<workbook xmlns:r=\"" + std::string(ns_rel) + "\">", "The part xl/workbook.xml is written without a namespace" + tail},
    };
    temp_dir_t dir;
    int n = 0;
    for (const Case& c : cases) {
        // The end tags are derived from how the root begins, so a new case must use either the
        // prefix `x:` or none; another prefix would leave the tags unmatched.
        const bool prefixed = c.root.starts_with("<x:");
        const std::string x = prefixed ? "x:" : "";
        const std::string book = declaration + c.root + "<" + x + "sheets><" + x +
                                 "sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></" + x + "sheets></" + x +
                                 "workbook>";
        // The directory is shared by the cases, and the running number gives each its own path, so
        // an earlier load cannot affect a later one through the same file name.
        const std::string path = dir.file("foreign" + std::to_string(++n) + ".xlsx");
        write_package(path, minimal_package({{"xl/workbook.xml", book}}));
        kiv::xml_document_t doc;
        // If nothing is thrown, this text remains and the comparison fails with a readable reason.
        std::string thrown = "<nothing thrown>";
        try {
            doc.load(path.c_str(), false);
        } catch (const std::exception& e) {
            // Copied into a string because the pointer from what() is not valid beyond the life of
            // the exception.
            thrown = e.what();
        }
        EXPECT_EQ(thrown, c.message);
        // This way of loading reports the refusal by a null result and leaves the text in run_msg,
        // where the call above throws. The message is read right after the call it belongs to. Had
        // the first attempt registered the path, the second could return a document or say
        // something else.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(load_document(path.c_str()), nullptr);
            EXPECT_EQ(std::string(run_msg()), c.message) << "attempt " << attempt;
        }
    }
}

}  // namespace text_namespace_forms
