// The loader's faster roads give what the plain road gives: rows' plain cells
// read straight from the text, and large entries inflated on a thread of
// their own, at every cut of the XML into reads, with the same cells and the
// same messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/concrete_resolver/excel_resolver.h"
#include "dovan/document/document.h"
#include "mta/table/cell/cell_view.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;


// A package of one sheet with the given sheetData and two shared strings
// (the second with characters of two and three bytes), then `more_strings`.
std::string write_sheet(temp_dir_t& dir, const std::string& name, const std::string& sheet_data,
                        const std::string& more_strings = "") {
    const std::string path = dir.file(name);
    const std::string sst = "<sst xmlns=\"" + std::string(ns_main) + "\"><si><t>first</t></si><si><t>s\xC3\xA9" "cond \xE2\x9C\x93</t></si>" +
                            more_strings + "</sst>";
    write_package(path, minimal_package({
                            {"[Content_Types].xml",
                             content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                           {{"/xl/workbook.xml", std::string(ct_base) + "sheet.main+xml"},
                                            {"/xl/worksheets/sheet1.xml", std::string(ct_base) + "worksheet+xml"},
                                            {"/xl/sharedStrings.xml", sst_ct}})},
                            {"xl/_rels/workbook.xml.rels",
                             rels({rel("rId1", std::string(rel_base) + "worksheet", "worksheets/sheet1.xml"),
                                   rel("rId2", std::string(rel_base) + "sharedStrings", "sharedStrings.xml")})},
                            {"xl/sharedStrings.xml", sst},
                            {"xl/worksheets/sheet1.xml", sheet_xml(sheet_data)},
                        }));
    return path;
}

struct road {
    bool read_content;
    bool prefetch;
    size_t read_size;
};

// Every cell of the first sheet's first 12 rows and 8 columns as text, or
// the message of what the load throws.
std::string load_cells(const std::string& path, const road& r) {
    kiv::xml_document_t doc;
    kiv::excel_resolver loader(doc, 0x301);
    loader.set_read_content(r.read_content);
    loader.set_prefetch_size(r.prefetch ? 0 : SIZE_MAX);
    loader.set_read_size(r.read_size);
    try {
        loader.load(path.c_str(), false);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
    const kiv::worktable_t* table = doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
    if (!table) return "no table";
    std::ostringstream out;
    out.precision(17);
    for (int row = 1; row <= 12; ++row) {
        for (int col = 1; col <= 8; ++col) {
            const kiv::mta::cell_t cell = table->get_cell(row, col);
            if (cell.kind() == 0 && cell.style_id() == 0) continue;
            out << row << ',' << col << " k" << int(cell.kind()) << " s" << cell.style_id();
            double number = 0;
            if (cell.get_num_value(&number)) out << " n" << number;
            if (cell.value() && std::holds_alternative<bool>(*cell.value())) out << " b" << std::get<bool>(*cell.value());
            if (auto error = cell.get_error()) out << " e" << int(*error);
            out << " t[" << cell.get_text() << "] f[" << cell.get_formula_expr() << "]";
            // A formula's cached number or text.
            if (const auto* formula = cell.formula(); formula && formula->get_formula_value()) {
                const auto& result = *formula->get_formula_value();
                if (const double* n = std::get_if<double>(&result)) out << " r" << *n;
                if (const std::string* t = std::get_if<std::string>(&result)) out << " r[" << *t << "]";
            }
            out << '\n';
        }
        const auto height = table->get_custom_row_height(row, row, kiv::mta::height_unit_enum::point);
        out << "row " << row << " h" << (height ? *height : -1) << '\n';
    }
    return out.str();
}

// The loads of every road at reads that cut the text everywhere (a parser
// message quotes the text up to the read's end, so each read size has its own).
void expect_same_on_every_road(const std::string& path) {
    for (size_t read_size : {size_t{64} << 10, size_t{97}, size_t{13}, size_t{7}, size_t{1}}) {
        const std::string plain = load_cells(path, {false, false, read_size});
        for (bool read_content : {true, false})
            for (bool prefetch : {true, false})
                EXPECT_EQ(load_cells(path, {read_content, prefetch, read_size}), plain)
                    << "read_content " << read_content << " prefetch " << prefetch << " read_size " << read_size;
    }
}

TEST(LoaderRoads, CellsOfEveryFormReadAlike) {
    temp_dir_t dir;
    // Plain cells among cells the parser reads itself: formulas, inline
    // strings, references, comments, a t="str" text, odd spacing and quotes.
    const std::string data =
        "<sheetData>\n"
        "<row r=\"1\" spans=\"1:7\"><c r=\"A1\" s=\"1\"><v>12</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#N/A</v></c><c r=\"E1\"><v>-1.5e3</v></c>"
        "<c r=\"F1\" s=\"2\"/><c r=\"G1\" t=\"n\"><v>0.1</v></c></row>\n"
        "<row r=\"2\">\n  <c r='A2' t=\"n\" s='3'>\n    <v> 7 </v>\n  </c>\n  <c r=\"B2\"><v></v></c>"
        "<c r=\"C2\" s=\"1\"><v/></c><c r=\"D2\" t=\"str\"><v>text</v></c><c r=\"E2\"><f>1+1</f><v>2</v></c>"
        "<c r=\"F2\" t=\"inlineStr\"><is><t>\xE2\x9C\x93 inline \xC3\xA9</t></is></c><c r=\"G2\"><v>4</v></c></row>\n"
        "<row r=\"3\"><c r=\"A3\"><v>1&#48;</v></c><c r=\"B3\" cm=\"1\"><v>5</v></c><c><v>6</v></c>"
        "<c r=\"D3\" t=\"s\"><v>0</v></c><c r=\"E3\"><v>123456789012345678</v></c>"
        "<c  r = \"F3\"  t=\"d\" ><v>2020-01-02T03:04:05</v></c><c r=\"G3\"s=\"2\"t=\"n\"><v>8</v></c></row>\n"
        "<row r=\"5\" ht=\"20\" customHeight=\"1\"><c r=\"A5\" s=\"1\"><v>0.25</v></c><!-- note -->"
        "<c r=\"B5\"><v>3</v></c><c r=\"C5\"><v>3000000000</v></c></row>\n"
        "<row><c r=\"A6\"><v>9</v></c><c><v>10</v></c><c r=\"D6\" t=\"e\"><v>#DIV/0!</v></c></row>\n"
        "<row r=\"8\"><c r=\"A8\" t=\"s\"><v>1</v></c><c r=\"B8\"><v>1</v><v>2</v></c><c r=\"C8\"><v>11</v></c><c r=\"E8\" r=\"F8\"><v>4</v></c></row>\n"
        "<row r=\"9\"><c r=\"A9\"><v>1</v></c ><c r=\"B9\" ><v >2</v></c><c r=\"C9\"><v>3</v></c>"
        "<c r=\"B7\"><v>7</v></c><c r=\"D9\"><v>4</v></c></row>\n"
        "</sheetData>";
    const std::string path = write_sheet(dir, "forms.xlsx", data);
    const std::string plain = load_cells(path, {false, false, size_t{64} << 10});
    ASSERT_EQ(plain.find("error"), std::string::npos) << plain;
    EXPECT_NE(plain.find("1,2 k4 s0 t[s\xC3\xA9" "cond \xE2\x9C\x93]"), std::string::npos) << plain;
    EXPECT_NE(plain.find("2,6 k4 s0 t[\xE2\x9C\x93 inline \xC3\xA9]"), std::string::npos) << plain;
    EXPECT_NE(plain.find("3,5 k2"), std::string::npos) << plain;
    // A cell naming another row than its row element stands where it names.
    EXPECT_NE(plain.find("7,2 k1"), std::string::npos) << plain;
    EXPECT_NE(plain.find("9,4 k1"), std::string::npos) << plain;
    expect_same_on_every_road(path);
}

// A value that cannot be read leaves its cell out, or the cell without its
// style, with the same message and the same cells after it whichever road
// reaches it.
TEST(LoaderRoads, ValuesLeftOutReadAlike) {
    temp_dir_t dir;
    const std::string sheet = "xl/worksheets/sheet1.xml, element ";
    const struct {
        const char* cell;
        std::string message;
    } cases[] = {
        {"<c r=\"A1\" t=\"s\"><v>99</v></c>", sheet + "v (cell A1): the text \"99\" names no shared string; the cell is left out."},
        {"<c r=\"XFE1\"><v>1</v></c>", sheet + "c (row 1): the r \"XFE1\" names no cell of the sheet; the cell is left out."},
        {"<c r=\"A1\"><v>12abc</v></c>", sheet + "v (cell A1): the text \"12abc\" is no number; the cell is left out."},
        {"<c r=\"C1\" s=\"x\"><v>7</v></c>",
         sheet + "c (cell C1): the s \"x\" is no style id; the cell is read without a style."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string data = "<sheetData>\n<row r=\"1\">\n<c r=\"A1\"><v>0</v></c>\n" + std::string(c.cell) +
                                 "<c r=\"D1\"><v>4</v></c><c r=\"E1\" s=\"1\"><v>5</v></c>\n</row>\n</sheetData>";
        const std::string path = write_sheet(dir, "left_out" + std::to_string(n++) + ".xlsx", data);
        const std::string plain = load_cells(path, {false, false, size_t{64} << 10});
        EXPECT_EQ(plain.find("error"), std::string::npos) << plain;
        for (const char* kept : {"1,1 k1 s0 n0", "1,4 k1 s0 n4", "1,5 k1 s1 n5"})
            EXPECT_NE(plain.find(kept), std::string::npos) << kept << "\n" << plain;
        expect_same_on_every_road(path);
        for (bool read_content : {true, false}) {
            kiv::add_msg("");
            load_cells(path, {read_content, false, 7});
            EXPECT_EQ(kiv::runtime_message::get().text(), c.message) << read_content;
        }
    }
}

// A sheet that is not well-formed keeps what was read before the fault, with
// the message and position the parser gives, whichever road reaches it.
TEST(LoaderRoads, FailuresReadAlike) {
    temp_dir_t dir;
    const std::vector<std::string> rows = {
        "<c r=\"A1\"><v>1</v></x></c>",             // an end tag that does not match
        "<c r=\"A1\"><v>1</v></c><c r=\"B1\"",      // a cell cut short
    };
    int n = 0;
    for (const std::string& cells : rows) {
        const std::string data = "<sheetData>\n<row r=\"1\">\n<c r=\"A1\"><v>0</v></c>\n" + cells + "\n</row>\n</sheetData>";
        const std::string path = write_sheet(dir, "fail" + std::to_string(n++) + ".xlsx", data);
        kiv::add_msg("");
        const std::string plain = load_cells(path, {false, false, size_t{64} << 10});
        EXPECT_EQ(plain.rfind("error: ", 0), std::string::npos) << cells << "\n" << plain;
        EXPECT_NE(kiv::runtime_message::get().text().find("is not well-formed XML (XML parsing error(line:"),
                  std::string::npos)
            << kiv::runtime_message::get().text();
        expect_same_on_every_road(path);
    }
}

// Numbers past the largest double, error cells whose text is no error value
// and line ends written as CR LF load alike on every road, with the same
// message for the error cells.
TEST(LoaderRoads, OverflowsErrorTextsAndLineEndsReadAlike) {
    temp_dir_t dir;
    const std::string data =
        "<sheetData>\r\n<row r=\"1\">\r\n<c r=\"A1\"><v>1.797693134862316E+308</v></c>"
        "<c r=\"B1\"><v>-1.797693134862316E+308</v></c><c r=\"C1\"><f>A1</f><v>1.797693134862316E+308</v></c>"
        "<c r=\"D1\" t=\"e\"><f>'O''Brien'!B2+1</f><v>#\"'O''Brien'!B2+1\"</v></c>"
        "<c r=\"E1\" t=\"e\"><v>#bad</v></c><c r=\"F1\"\r\n t=\"n\"><v>7\r\n</v></c>"
        "<c r=\"G1\" t=\"inlineStr\"><is><t>crlf1\r\ncrlf2</t></is></c>"
        "<c r=\"H1\" t=\"str\"><f>\"a\"</f><v>a\r\nb\r</v></c></row>\r\n"
        "<row r=\"2\"><c r=\"A2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"B2\"><v>2</v></c></row>\r\n</sheetData>";
    const std::string path = write_sheet(dir, "odd.xlsx", data);
    kiv::add_msg("");
    const std::string plain = load_cells(path, {false, false, size_t{64} << 10});
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "Sheet \"Sheet1\", cell E1: the error cell holds \"#bad\", which is no error value; it is kept as a text.");
    ASSERT_EQ(plain.find("error"), std::string::npos) << plain;
    for (const char* expected : {"1,1 k3 s0 n1.7976931348623157e+308", "1,2 k3 s0 n-1.7976931348623157e+308",
                                 "1,3 k8 s0 t[] f[A1] r1.7976931348623157e+308",
                                 "1,4 k8 s0 t[] f['O''Brien'!B2+1] r[#\"'O''Brien'!B2+1\"]", "1,5 k4 s0 t[#bad]",
                                 "1,6 k1 s0 n7", "1,7 k4 s0 t[crlf1\ncrlf2]", "1,8 k8 s0 t[] f[\"a\"] r[a\nb\n]",
                                 "2,1 k9 s0 e1", "2,2 k1 s0 n2"})
        EXPECT_NE(plain.find(expected), std::string::npos) << expected << "\n" << plain;
    expect_same_on_every_road(path);
    for (bool read_content : {true, false}) {
        kiv::add_msg("");
        load_cells(path, {read_content, false, 7});
        EXPECT_NE(kiv::runtime_message::get().text().find("cell E1: the error cell holds \"#bad\""), std::string::npos);
    }
}

// Bytes that are not UTF-8 in a text (an inline string, a shared string, a
// formula, its text result, a text with escapes) are each read as U+FFFD on
// every road; the load goes on, its message names the first such cell, and a
// save writes the same texts again.
TEST(LoaderRoads, TextsThatAreNotUtf8ReadAsReplacementCharacters) {
    temp_dir_t dir;
    const std::string cells =
        "<c r=\"A1\" t=\"inlineStr\"><is><t>in\xFFline</t></is></c><c r=\"B1\" t=\"s\"><v>2</v></c>"
        "<c r=\"C1\" t=\"str\"><f>\"x\xC0\"</f><v>x\xC0</v></c><c r=\"D1\" t=\"str\"><v>a_x0041_\xE2\x82</v></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><r><t>r\xF8</t></r><r><rPr><b/></rPr><t>un</t></r></is></c>";
    const std::string strings = "<si><t>sh\xC3\x28" "ared</t></si>";
    const std::string ufffd = "\xEF\xBF\xBD";
    const std::vector<std::string> expected = {
        "1,1 k4 s0 t[in" + ufffd + "line]", "1,2 k4 s0 t[sh" + ufffd + "(ared]",
        "1,3 k8 s0 t[] f[\"x" + ufffd + "\"] r[x" + ufffd + "]", "1,4 k4 s0 t[aA" + ufffd + ufffd + "]",
        "1,5 k5 s0 t[r" + ufffd + "un]"};
    const std::string path = write_sheet(dir, "utf8.xlsx", "<sheetData><row r=\"1\">" + cells + "</row></sheetData>", strings);
    kiv::add_msg("");
    const std::string plain = load_cells(path, {false, false, size_t{64} << 10});
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "Sheet \"Sheet1\", cell A1: the text holds bytes that are not UTF-8; each was read as U+FFFD.");
    for (const std::string& cell : expected) EXPECT_NE(plain.find(cell), std::string::npos) << cell << "\n" << plain;
    expect_same_on_every_road(path);

    // A shared string alone: the message names the part and the item.
    const std::string strings_path = write_sheet(dir, "utf8_strings.xlsx",
                                                 "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row></sheetData>", strings);
    kiv::add_msg("");
    EXPECT_NE(load_cells(strings_path, {true, true, size_t{64} << 10}).find(expected[1].substr(3)), std::string::npos);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "xl/sharedStrings.xml, item 3: the text holds bytes that are not UTF-8; each was read as U+FFFD.");

    // An error cell whose text is no error value, read straight from the text
    // or by the parser, keeps the replaced text too.
    const std::string error_path = write_sheet(dir, "utf8_error.xlsx",
                                               "<sheetData><row r=\"1\"><c r=\"A1\" t=\"e\"><v>#\xFF</v></c></row></sheetData>");
    EXPECT_NE(load_cells(error_path, {false, false, size_t{64} << 10}).find("1,1 k4 s0 t[#" + ufffd + "]"),
              std::string::npos);
    expect_same_on_every_road(error_path);

    // Saved and loaded again: the same texts, now without a message.
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    const std::string saved = dir.file("utf8_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    kiv::add_msg("");
    const std::string again = load_cells(saved, {true, true, size_t{64} << 10});
    EXPECT_EQ(kiv::runtime_message::get().text(), "");
    for (const std::string& cell : expected) EXPECT_NE(again.find(cell), std::string::npos) << cell << "\n" << again;
}

// An entry read ahead on its own thread that fails its check fails the load
// as it does when read in turn.
TEST(LoaderRoads, DamagedEntryReadAheadFailsAlike) {
    temp_dir_t dir;
    std::string data = "<sheetData>";
    for (int row = 1; row <= 300; ++row)
        data += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
                std::to_string(row * 3) + "</v></c></row>";
    data += "</sheetData>";
    const std::string path = write_sheet(dir, "damaged.xlsx", data);
    // Another CRC for the sheet, in its central and its local header.
    ASSERT_TRUE(package_test::patch_zip_entry(path, "xl/worksheets/sheet1.xml", 16, 14,
                                              [](uint32_t crc) { return crc ^ 0x5a5a5a5au; }));
    const std::string plain = load_cells(path, {false, false, size_t{64} << 10});
    EXPECT_NE(plain.find("fails its CRC check"), std::string::npos) << plain;
    expect_same_on_every_road(path);
}

}  // namespace
