// Sheets that other programs saved load with their values, and the sheets we
// write read back in python3-openpyxl with the same values.
#include <gtest/gtest.h>

#include <string>

#include "common/include/datetime.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/document/document.h"
#include "grid_book.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"

namespace {

using grid_test::grid_book;
using kiv::mta::cell_t;

using xml_test::fixture;

// Reads the styles, the shared strings (when the package has them) and the
// first sheet of a fixture package.
void load_first_sheet(grid_book& b, const std::string& package) {
    // The styles and strings go in before the sheet because its cells refer to them by number. A
    // missing styles or sheet entry is not caught here, so its exception ends the test.
    b.read_styles(xml_test::zip_entry(package, "xl/styles.xml"));
    std::string strings;
    try {
        // A package may come without shared strings. The exception for the missing entry is
        // swallowed, the text stays empty and the reading step below is skipped.
        strings = xml_test::zip_entry(package, "xl/sharedStrings.xml");
    } catch (const std::exception&) {
    }
    if (!strings.empty()) b.read_strings(strings);
    b.read_sheet(xml_test::zip_entry(package, "xl/worksheets/sheet1.xml"));
}

// Rows and columns count from 1 and the row comes first, so (2, 1) is A2. The text is copied into
// a string of its own.
std::string text_of(const kiv::worktable_t& t, int row, int col) { return std::string(t.get_cell(row, col).get_text()); }

// Packs a date into one integer that is easy to compare: serial 45351 is 29 February 2024 and
// gives 2024 * 10000 + 2 * 100 + 29 = 20240229. It decodes by the 1900 system, so serials of a
// 1904 workbook do not belong here.
int ymd(double serial) {
    int y = 0, m = 0, d = 0;
    kiv::datetime_base_t<1900, true>::decode_date(serial, &y, &m, &d);
    return y * 10000 + m * 100 + d;
}

TEST(GridFiles, OpenpyxlSheetLoads) {
    grid_book b;
    load_first_sheet(b, fixture("openpyxl_mixed"));
    const kiv::worktable_t& t = b.table();
    // In this test std::get checks the stored type along with the value, because it throws when
    // the variant holds another alternative. So 42 must be an int, -7.25 a double and
    // 12345678901234, which is too large for 32 bits, a long long.
    EXPECT_EQ(std::get<int>(*t.get_cell(1, 1).value()), 42);
    EXPECT_EQ(text_of(t, 1, 2), "plain text");
    EXPECT_TRUE(std::get<bool>(*t.get_cell(1, 3).value()));
    EXPECT_EQ(t.get_cell_role(1, 4), 5);
    // The date is held as a double, so the stored value alone does not mark it as a date; that is
    // why the role is checked beside it.
    EXPECT_EQ(ymd(std::get<double>(*t.get_cell(1, 4).value())), 20240229);
    // The formula text is kept without a leading equals sign.
    EXPECT_EQ(t.get_cell(1, 5).get_formula_expr(), "A1*2");
    EXPECT_FALSE(t.get_cell(1, 5).formula()->has_value());  // written as an empty v
    EXPECT_EQ(t.get_cell(1, 6).get_error(), kiv::mta::error_value_enum(6));
    EXPECT_EQ(std::get<double>(*t.get_cell(2, 1).value()), -7.25);
    EXPECT_EQ(text_of(t, 2, 2), "  padded  ");
    EXPECT_EQ(t.get_cell(2, 5).get_formula_expr(), "B1&\" more\"");
    EXPECT_EQ(t.get_cell(2, 6).get_error(), kiv::mta::error_value_enum(1));
    EXPECT_EQ(std::get<long long>(*t.get_cell(3, 1).value()), 12345678901234LL);
    // The text is spelled as UTF-8 bytes. The plain letters c and d are escaped too, since both
    // are hex digits and would otherwise be read as part of the escape before them.
    EXPECT_EQ(text_of(t, 3, 2), "\xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(std::get<double>(*t.get_cell(4, 1).value()), 1e-9);
    EXPECT_EQ(text_of(t, 4, 2), "a literal A stays");
    EXPECT_EQ(text_of(t, 5, 2), "line one\nline two");
}

TEST(GridFiles, LibreOfficeSheetLoads) {
    grid_book b;
    load_first_sheet(b, fixture("lo_mixed"));
    const kiv::worktable_t& t = b.table();
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 1).value()), 1.5);
    EXPECT_EQ(t.get_cell(1, 3).get_formula_expr(), "A1+B1");
    // LibreOffice stores the result next to the formula, so there is a value to read here, unlike
    // in the openpyxl file above.
    EXPECT_EQ(std::get<double>(*t.get_cell(1, 3).formula()->get_formula_value()), 4.0);
    EXPECT_EQ(t.get_cell(1, 4).formula()->get_formula_role(), 6);
    EXPECT_EQ(std::get<std::string>(*t.get_cell(2, 5).formula()->get_formula_value()), "x1.5");
    EXPECT_EQ(t.get_cell_role(2, 2), 5);
    // The cell keeps its formatted runs, and get_text still returns them joined into one plain
    // string, as the next check shows.
    EXPECT_NE(t.get_cell(2, 1).get_rich_text(), nullptr);
    EXPECT_EQ(text_of(t, 2, 1), "plain and bold and red italic");
    EXPECT_EQ(text_of(t, 2, 4), "custom style");
    EXPECT_EQ(t.get_cell(3, 2).kind(), 0);  // a styled empty cell
    // The cell has no value but keeps its style number, so an empty cell is not dropped when it
    // carries a style.
    EXPECT_EQ(t.get_cell(3, 2).style_id(), 4);
    EXPECT_EQ(text_of(t, 3, 3).front(), ' ');
}

TEST(GridFiles, DatesOfThe1904SystemReadAsDateTimes) {
    using date = kiv::datetime_base_t<1900, true>;
    for (const char* name : {"openpyxl_1904", "lo_1904"}) {
        SCOPED_TRACE(name);
        // The date system is set by hand. load_first_sheet reads only the styles, the strings and
        // one sheet, not the workbook part, which is where the format keeps the date1904 flag.
        grid_book b(true);
        load_first_sheet(b, fixture(name));
        const kiv::worktable_t& t = b.table();
        EXPECT_EQ(t.get_cell_role(1, 1), 5);
        // This has to be an ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(t.get_cell(1, 1).get_datetime());
        EXPECT_EQ(t.get_cell(1, 1).get_datetime()->to_utc_string(), "2024-02-29");
        EXPECT_EQ(t.get_cell(1, 2).get_cell_role(), 2);  // a plain number stays one
    }
    grid_book b(true);
    load_first_sheet(b, fixture("openpyxl_1904"));
    // Day 0 of the 1904 system is 1 January 1904, so this moment is serial 1.25. The time is
    // printed here because the day has a fraction; the date above, at midnight, prints without
    // one.
    EXPECT_EQ(b.table().get_cell(2, 1).get_datetime()->to_utc_string(), "1904-01-02 06:00:00");
    // A date written as text reads as the same date-time in either system.
    for (const bool date1904 : {false, true}) {
        grid_book d(date1904);
        load_first_sheet(d, fixture("openpyxl_1904"));
        // The fixture is loaded first because the style number 1 of this cell refers to its
        // styles. The cell then takes the place of the A1 read before.
        d.read_grid("<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\" t=\"d\"><v>2024-02-29T06:00:00</v></c></row></sheetData>");
        EXPECT_EQ(*d.table().get_cell(1, 1).get_datetime(), date(45351.25)) << date1904;
        // The raw value is a serial of the workbook's own system, and the two systems lie 1462
        // days apart: 45351.25 becomes 43889.25 under 1904. get_datetime evens this out, which is
        // why the line above expects the same date for both.
        EXPECT_EQ(std::get<double>(*d.table().get_cell(1, 1).value()), date1904 ? 45351.25 - 1462 : 45351.25);
    }
}

// The values of the first sheet as python3-openpyxl reads them, formulas as
// text (`cached` false) or as their cached values.
std::string openpyxl_values(const std::string& package, bool cached) {
    // One line is printed for each cell that has a value, such as "A5 float 1e-07". The type name
    // and repr keep the number 1 apart from the text "1". The path is pasted into a raw Python
    // string in single quotes, so it must not contain one.
    const auto [status, output] = xml_test::run_python(
        "import openpyxl\n"
        "wb = openpyxl.load_workbook(r'" + package + "', data_only=" + (cached ? "True" : "False") + ")\n"
        "ws = wb.worksheets[0]\n"
        "for row in ws.iter_rows():\n"
        "    for c in row:\n"
        "        if c.value is not None:\n"
        "            print(c.coordinate, type(c.value).__name__, repr(c.value))\n");
    // EXPECT is used because ASSERT needs a function that returns void. The output is shown on
    // failure, as it may hold the Python error.
    EXPECT_EQ(status, 0) << output;
    return output;
}

// Puts our sheet (and our strings) in place of the package's first sheet.
std::string saved_with_our_sheet(grid_book& b, const std::string& package, const std::string& name) {
    // The order matters: write_grid numbers the strings afresh as the cells use them, and
    // write_strings then writes the table in that numbering. Strings taken first could leave cells
    // pointing at the wrong entries.
    const std::string sheet = grid_test::worksheet(b.write_grid());
    const std::string strings = b.write_strings();
    const std::string target = xml_test::temp_path(name);
    // Everything but these two entries comes from the given package, its styles included. The
    // style numbers in our sheet therefore fit only when the book was loaded with the same styles.
    xml_test::copy_zip_replacing(package, target,
                                 {{"xl/worksheets/sheet1.xml", sheet}, {"xl/sharedStrings.xml", strings}});
    return target;
}

TEST(GridFiles, OpenpyxlReadsTheSheetWeWriteWithTheSameValues) {
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string original = fixture("lo_mixed");
    grid_book b;
    load_first_sheet(b, original);
    const std::string ours = saved_with_our_sheet(b, original, "lo_mixed_grid.xlsx");
    for (const bool cached : {false, true}) {
        const std::string expected = openpyxl_values(original, cached);
        // Two empty outputs would compare equal, so the original must first be shown to hold some
        // values.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(openpyxl_values(ours, cached), expected) << (cached ? "cached values" : "formulas");
    }
}

TEST(GridFiles, OpenpyxlReadsEveryValueKindWeWrite) {
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    grid_book b;
    load_first_sheet(b, fixture("lo_mixed"));
    // Row 5 is read on top of the loaded fixture, whose styles give I5 its date format. The values
    // sit at the edges of the kinds: -3000000000 is below the 32-bit range, 0.0000001 is printed
    // with an exponent, and the .25 in I5 is six hours.
    b.read_grid("<sheetData><row r=\"5\"><c r=\"A5\"><v>0.0000001</v></c><c r=\"B5\"><v>1.23456789</v></c>"
                "<c r=\"C5\"><v>-3000000000</v></c><c r=\"D5\" t=\"b\"><v>0</v></c><c r=\"E5\" t=\"e\"><v>#REF!</v></c>"
                "<c r=\"F5\" t=\"inlineStr\"><is><t>inline &amp; &lt;escaped&gt;</t></is></c>"
                "<c r=\"G5\" t=\"b\"><f>A5&gt;0</f><v>1</v></c><c r=\"H5\" t=\"str\"><f>F5</f><v>x</v></c>"
                "<c r=\"I5\" s=\"1\"><v>45351.25</v></c></row></sheetData>");
    const std::string ours = saved_with_our_sheet(b, fixture("lo_mixed"), "kinds.xlsx");
    // Without cached values a formula cell prints as its text with an equals sign, whatever its
    // result type is. The types of the results show only in the second pass below, where G5 is the
    // bool True.
    const std::string values = openpyxl_values(ours, false);
    for (const char* line : {"A5 float 1e-07", "B5 float 1.23456789", "C5 int -3000000000", "D5 bool False",
                             "E5 str '#REF!'", "F5 str 'inline & <escaped>'", "G5 str '=A5>0'", "H5 str '=F5'",
                             "I5 datetime datetime.datetime(2024, 2, 29, 6, 0)"})
        EXPECT_NE(values.find(line), std::string::npos) << line << "\n" << values;
    const std::string cached = openpyxl_values(ours, true);
    for (const char* line : {"G5 bool True", "H5 str 'x'"})
        EXPECT_NE(cached.find(line), std::string::npos) << line << "\n" << cached;
}

// The row and column marks of a sheet as python3-openpyxl reads them.
std::string openpyxl_marks(const std::string& package) {
    // The ranges cover the six rows and five columns of the grid in the test below. openpyxl works
    // out customHeight and customWidth from the size itself: row 1 prints True for its height of
    // 12.8 although the file says false, and column A prints False for its width of 0.
    const auto [status, output] = xml_test::run_python(
        "import openpyxl\n"
        "ws = openpyxl.load_workbook(r'" + package + "').worksheets[0]\n"
        "for r in range(1, 7):\n"
        "    d = ws.row_dimensions[r]\n"
        "    print(r, d.ht, d.customHeight, d.hidden, d.outlineLevel, d.collapsed)\n"
        "for c in 'ABCDE':\n"
        "    d = ws.column_dimensions[c]\n"
        "    print(c, d.width, d.customWidth, d.hidden, d.outlineLevel, d.collapsed)\n");
    EXPECT_EQ(status, 0) << output;
    return output;
}

// Heights without customHeight, collapsed marks, hidden columns of width 0
// or without a width read the same in the sheet we write as in the file.
TEST(GridFiles, OpenpyxlReadsRowAndColumnMarksAsTheFileGaveThem) {
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // Each row and column holds one case of its own: row 2 has a height without the custom mark,
    // row 4 is hidden and has no cells, column B is hidden without a width, and column C says
    // collapsed="false" in words.
    const std::string grid =
        "<cols><col min=\"1\" max=\"1\" width=\"0\" customWidth=\"1\" hidden=\"1\"/>"
        "<col min=\"2\" max=\"2\" hidden=\"1\"/><col min=\"3\" max=\"3\" width=\"12\" collapsed=\"false\"/>"
        "<col min=\"4\" max=\"4\" width=\"10\" hidden=\"1\" outlineLevel=\"1\"/>"
        "<col min=\"5\" max=\"5\" width=\"10\" collapsed=\"1\"/></cols>"
        "<sheetData><row r=\"1\" ht=\"12.8\" customHeight=\"false\" collapsed=\"false\"><c r=\"A1\"><v>1</v></c></row>"
        "<row r=\"2\" ht=\"20\"/><row r=\"3\" outlineLevel=\"1\" hidden=\"1\"><c r=\"A3\"><v>3</v></c></row>"
        "<row r=\"4\" outlineLevel=\"1\" hidden=\"1\"/><row r=\"5\" collapsed=\"1\"><c r=\"A5\"><v>5</v></c></row>"
        "<row r=\"6\" ht=\"30\" customHeight=\"1\"/></sheetData>";
    const std::string base = fixture("lo_mixed");
    const std::string original = xml_test::temp_path("marks_original.xlsx");
    // The hand-written sheet goes into a real package first, so that openpyxl and our reader start
    // from the same file.
    xml_test::copy_zip_replacing(base, original, {{"xl/worksheets/sheet1.xml", grid_test::worksheet(grid)}});
    grid_book b;
    load_first_sheet(b, original);
    // Our sheet goes into the untouched fixture, not into the file just made, so marks that our
    // writer lost cannot be supplied by the original sheet.
    const std::string ours = saved_with_our_sheet(b, base, "marks_ours.xlsx");
    const std::string expected = openpyxl_marks(original);
    // These lines show that openpyxl really saw the marks in the original. Without them, marks
    // that were missing on both sides would go unnoticed in the comparison below.
    for (const char* line : {"1 12.8 True False 0 False", "5 None False False 0 True", "A 0.0 False True 0 False",
                             "E 10.0 True False 0 True"})
        EXPECT_NE(expected.find(line), std::string::npos) << line << "\n" << expected;
    EXPECT_EQ(openpyxl_marks(ours), expected);
}

TEST(GridFiles, SharedFormulasOfOtherProgramsLoadAndSaveAsTheyRead) {
    // Both fixtures hold the same formulas: openpyxl writes shared groups,
    // LibreOffice every formula with its own text.
    grid_book shared(false, {"Grid", "Other"});
    load_first_sheet(shared, fixture("openpyxl_shared"));
    grid_book plain(false, {"Grid", "Other"});
    load_first_sheet(plain, fixture("lo_shared"));
    // Called by hand, after both sheets are read and before a formula is looked at, because
    // load_first_sheet does no more than feed the parts. The loop below expects every formula to
    // be parsed and to have tokens.
    shared.book.wb->after_loading__();
    plain.book.wb->after_loading__();
    const kiv::worktable_t& s = shared.table();
    const kiv::worktable_t& p = plain.table();
    int formulas = 0;
    for (int r = 1; r <= 20; ++r) {
        for (int c = 1; c <= 10; ++c) {
            // The LibreOffice sheet leads the loop, since it spells out each formula. The shared
            // groups of the other sheet must have been expanded to the same text at the same
            // place.
            if (!p.has_formula(r, c)) continue;
            ++formulas;
            // ASSERT stops the test here because the formula cell is dereferenced a few lines on.
            ASSERT_TRUE(s.has_formula(r, c)) << r << "," << c;
            EXPECT_EQ(s.get_formula_expr(r, c), p.get_formula_expr(r, c)) << r << "," << c;
            EXPECT_TRUE(s.get_formula_cell__(r, c)->is_parsed());
            EXPECT_FALSE(s.get_formula_cell__(r, c)->get_tokens().empty()) << r << "," << c;
        }
    }
    // Guards the loop: had no formulas been loaded, it would have passed without comparing a
    // single one.
    EXPECT_EQ(formulas, 14);
    // The skip stands this late so that the checks on the model run even without Python; only the
    // comparison of the saved file is left out.
    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const std::string original = fixture("openpyxl_shared");
    const std::string ours = saved_with_our_sheet(shared, original, "shared_grid.xlsx");
    EXPECT_EQ(openpyxl_values(ours, false), openpyxl_values(original, false));
}

}  // namespace

namespace {

// An error cell whose cached value is no error value (Gnumeric's formula it
// could not translate) reads as its formula's text result and is saved as
// the error cell it was; a result set later is saved with its own type.
TEST(GridFiles, ErrorCellWithATextThatIsNoErrorValueIsSavedAsAnErrorCell) {
    if (!xml_test::loads_xlsx_packages()) GTEST_SKIP() << "this build does not load xlsx packages";
    const std::string original = fixture("gn_error_crlf");
    // A whole document is loaded here, not a grid_book, because the test goes through the real
    // save and then loads nothing by hand.
    kiv::xml_document_t doc;
    doc.load(original.c_str(), false);
    kiv::worktable_t& t = *doc.get_workbook()->get_worksheet(0)->get_active_worktable();
    const kiv::mta::formula::formula_cell* a2 = t.get_formula_cell__(2, 1);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(a2->get_formula_role(), 3);
    // The value is the text itself, with its number sign, its double quotes and the doubled
    // apostrophe.
    EXPECT_EQ(std::get<std::string>(*a2->get_formula_value()), "#\"'O''Brien'!B2+1\"");
    const std::string saved = xml_test::temp_path("gn_error_saved.xlsx");
    doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    const std::string sheet = xml_test::zip_entry(saved, "xl/worksheets/sheet1.xml");
    // The cell is still of type e although its value is only text. In the file an apostrophe
    // becomes &apos; and a double quote &quot;, in the formula as well as in the value.
    EXPECT_NE(sheet.find("<c r=\"A2\" t=\"e\"><f>&apos;O&apos;&apos;Brien&apos;!B2+1</f>"
                         "<v>#&quot;&apos;O&apos;&apos;Brien&apos;!B2+1&quot;</v></c>"),
              std::string::npos)
        << sheet;

    // A result set through the model replaces the text and its mark.
    ASSERT_TRUE(t.manually_set_formula_value(2, 1, kiv::mta::cell_value_t(std::string_view("plain"))));
    // A second name keeps the first saved file as it was, since the Python check at the end still
    // reads it.
    const std::string resaved = xml_test::temp_path("gn_error_resaved.xlsx");
    doc.save(resaved.c_str(), kiv::file_format_enum::xlsx);
    // The new result is a text, so the type changes from e to str; the error mark must not outlive
    // the value it came with.
    EXPECT_NE(xml_test::zip_entry(resaved, "xl/worksheets/sheet1.xml").find("<c r=\"A2\" t=\"str\">"), std::string::npos);

    if (!xml_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // The original and the first saved file must look the same to openpyxl: still an error cell,
    // with the same text as its cached value. The line break in the expected output comes from
    // print.
    for (const std::string& path : {original, saved}) {
        const auto [status, output] = xml_test::run_python(
            "import openpyxl\n"
            "c = openpyxl.load_workbook(r'" + path + "', data_only=True).worksheets[0]['A2']\n"
            "print(c.data_type, c.value)\n");
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output, "e #\"'O''Brien'!B2+1\"\n") << path;
    }
}

}  // namespace
