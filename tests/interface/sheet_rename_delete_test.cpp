// Sheet renames and deletions through the workbook and worksheet objects:
// formulas (cells, shared and array formulas), defined names, conditional
// format and validation formulas and hyperlink locations follow a rename;
// a deletion turns references to the sheet into #REF! and drops the results
// that held them; the saved file names no sheet it does not hold and reads
// back here and in python3-openpyxl.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "package/package_util.h"

namespace sheet_refs {

using interface_test::package_entry;
using interface_test::regex_groups;

// has_result looks for these words in the run message, so they must match the ones get_num leaves
// for a formula without a number. If the two drift apart, every cell seems to have a result: the
// EXPECT_FALSE checks then fail, while the EXPECT_TRUE ones pass without proving anything.
constexpr const char* uncalculated =
    "The cell does not contain a numerical value or is a formula cell that has not been calculated";

// Returns a reference into the live sheet, so what a test adds through it is what later edits and
// saves work on. The static_cast is unchecked: ws has to be an iWorksheet_impl.
kiv::worktable_data& records_of(kiv::iWorksheet* ws) {
    return static_cast<kiv::iWorksheet_impl*>(ws)->get_worktable()->get_data();
}

// A conditional format over `area` with one expression rule, and a
// validation over the same area with a list formula.
void add_format_and_validation(kiv::iWorksheet* ws, const kiv::range_t& area, const std::string& cf,
                               const std::string& dv) {
    // The record goes straight into the sheet's data, not through an interface call, and both
    // formulas are stored as the texts given. They should be written as read from the first cell
    // of `area`, such as D1 for D1:D3.
    kiv::worktable_data& data = records_of(ws);
    kiv::conditional_formatting format;
    format.sqref.insert(area);
    kiv::cf_rule rule;
    rule.type = 1;
    rule.priority = 1;
    rule.formulas.push_back(kiv::formula_rule{cf, ""});
    format.rules.push_back(rule);
    data.conditional_formats.push_back(format);
    // The validations are made only when the sheet has none yet; emplacing again would replace the
    // list and lose the records already in it.
    if (!data.validations) data.validations.emplace();
    kiv::data_validation validation;
    validation.type = 3;
    validation.sqref.insert(area);
    validation.formula1 = dv;
    data.validations->list.push_back(validation);
}

// Reads the first formula of the first rule of the first format. at() throws when an edit has
// dropped the record, so the test fails instead of reading past the end.
std::string format_formula(kiv::iWorksheet* ws) {
    return records_of(ws).conditional_formats.at(0).rules.at(0).formulas.at(0).text;
}

// Needs a sheet that already has validations, as after add_format_and_validation: the arrow does
// not check for that, while at(0) throws on an empty list.
std::string validation_formula(kiv::iWorksheet* ws) { return records_of(ws).validations->list.at(0).formula1; }

std::string formula(kiv::iWorksheet* ws, int row, int col) {
    const char* text = ws->get_formula_expr(row, col);
    return text ? text : "<none>";
}

// The expression of the defined name `name`; "<none>" when there is none.
std::string name_expr(kiv::iWorkbook* wb, const std::string& name) {
    // Names are compared by text alone, whatever sheet they are scoped to, and the first match
    // wins. Tests therefore need names that differ even across scopes.
    for (int i = 0; i < wb->defined_mame_num(); ++i) {
        const char* found = wb->get_defined_mame(i, nullptr);
        if (found && name == found) return wb->get_defined_mame_expr(i);
    }
    return "<none>";
}

// Tells a missing result from a real 0, which the number returned by get_num could not. The
// message is overwritten first, so that an "uncalculated" text left by an earlier call is not
// taken for this cell's; any other message afterwards counts as having a result.
bool has_result(kiv::iWorksheet* ws, int row, int col) {
    kiv::add_msg("untouched");
    ws->get_num(row, col);
    return std::string(run_msg()).find(uncalculated) == std::string::npos;
}

// Works on the document the base fixture holds in doc_ and wb_. A reload or a newly loaded
// document makes earlier sheet pointers stale, so tests fetch their sheets again from wb_
// afterwards.
class SheetRefs : public interface_test::document_test {
protected:
    // A formula with its cached number.
    void put(kiv::iWorksheet* ws, int row, int col, const char* text, double cached) {
        // The formula goes in first, since the number is the cached result of the formula in that
        // cell. A failed ASSERT here leaves put alone, and the calling test goes on.
        ASSERT_TRUE(ws->set_formula(row, col, text)) << run_msg();
        ASSERT_TRUE(ws->set_formula_num(row, col, cached)) << run_msg();
    }
};

// Gets the saved file's path as its first argument. A failed assert ends Python with a nonzero
// status, and the value after the comma lands in the output that the test prints. The destinations
// check shows that the quoted prefix parses back to the bare sheet name.
const char* openpyxl_renamed_check = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ['My Data', 'Calc'], wb.sheetnames
ws = wb['Calc']
assert ws['B1'].value == "='My Data'!A1*2", ws['B1'].value
assert ws['B4'].hyperlink.location == "'My Data'!A5", ws['B4'].hyperlink.location
assert wb.defined_names['Total'].attr_text == "'My Data'!$A$1:$A$9", wb.defined_names['Total'].attr_text
assert list(wb.defined_names['Total'].destinations) == [('My Data', '$A$1:$A$9')]
)";

TEST_F(SheetRefs, RenameRewritesFormulasNamesFormatsValidationsAndLinksKeepingResults) {
    kiv::iWorksheet* source = wb_->add_worksheet("Sheet1");
    kiv::iWorksheet* calc = wb_->add_worksheet("Calc");
    // A1:A9 hold 1 to 9, which the cached numbers below agree with: A1*2 is 2, SUM(A1:A3) is 6 and
    // B1+1 is 3.
    for (int row = 1; row <= 9; ++row) source->set_num(row, 1, row);
    put(calc, 1, 2, "Sheet1!A1*2", 2);
    put(calc, 2, 2, "SUM(Sheet1!A1:A3)", 6);
    put(calc, 3, 2, "B1+1", 3);
    put(source, 1, 3, "A1+1", 2);          // its own sheet, without the name
    put(source, 2, 3, "Sheet1!A2+1", 3);   // its own sheet, with the name: read alike without it
    ASSERT_TRUE(wb_->set_defined_name("Total", "Sheet1!$A$1:$A$9", nullptr)) << run_msg();
    ASSERT_TRUE(calc->add_hyperlink("Sheet1!A5", 4, 2, 4, 2)) << run_msg();
    // The area is given as row and column after the leading 0: 1,4 to 3,4 is D1:D3, so the rule's
    // D1 is the area's first cell.
    add_format_and_validation(calc, kiv::range_t{{0, 1, 4}, {0, 3, 4}}, "D1>Sheet1!$A$1", "Sheet1!$A$1:$A$3");

    // The names each rename gives, and the texts then: a name that must be
    // quoted gets quotes, with a quote inside doubled.
    struct step_t {
        // Chooses between the worksheet's set_name and the workbook's rename_sheet, so that both
        // ways in are held to the same texts.
        bool through_sheet;
        const char* name;
        const char* prefix;
    };
    // The steps run on one document, each starting from the texts the one before left. The third
    // therefore has to find references written as 'It''s'!A1, where the doubled quote stands for a
    // single one in the name.
    const step_t steps[] = {{false, "Data", "Data"}, {true, "It's", "'It''s'"}, {false, "My Data", "'My Data'"}};
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.through_sheet) {
            ASSERT_TRUE(source->set_name(step.name)) << run_msg();
        } else {
            // The name read back shows whether the rename was taken; if it was not, the ASSERT
            // stops before the texts are compared.
            wb_->rename_sheet(0, step.name);
            ASSERT_STREQ(wb_->sheet_name(0), step.name) << run_msg();
        }
        const std::string p = step.prefix;
        EXPECT_EQ(formula(calc, 1, 2), p + "!A1*2");
        EXPECT_EQ(formula(calc, 2, 2), "SUM(" + p + "!A1:A3)");
        EXPECT_EQ(formula(calc, 3, 2), "B1+1");
        EXPECT_EQ(formula(source, 1, 3), "A1+1");
        EXPECT_EQ(formula(source, 2, 3), "A2+1");
        EXPECT_EQ(name_expr(wb_, "Total"), p + "!$A$1:$A$9");
        EXPECT_STREQ(calc->hyperlink(0, nullptr, nullptr, nullptr, nullptr), (p + "!A5").c_str());
        EXPECT_EQ(format_formula(calc), "D1>" + p + "!$A$1");
        EXPECT_EQ(validation_formula(calc), p + "!$A$1:$A$3");
        // A rename changes no value.
        for (int row = 1; row <= 3; ++row) EXPECT_TRUE(has_result(calc, row, 2)) << row;
        EXPECT_EQ(calc->get_num(1, 2), 2);
        EXPECT_TRUE(has_result(source, 2, 3));
    }

    // Saved and loaded again, every text names the sheet as it is called.
    const std::string path = save("renamed.xlsx");
    // ASSERT_NO_FATAL_FAILURE is needed because an ASSERT that fails inside reload ends only
    // reload. calc still points into the former document, so it is fetched again below.
    ASSERT_NO_FATAL_FAILURE(reload(path));
    calc = wb_->get_sheet(1);
    EXPECT_EQ(formula(calc, 1, 2), "'My Data'!A1*2");
    EXPECT_EQ(calc->get_num(1, 2), 2);
    EXPECT_EQ(name_expr(wb_, "Total"), "'My Data'!$A$1:$A$9");
    const std::string sheet = package_entry(path, "xl/worksheets/sheet2.xml");
    // The search covers the sheet's whole XML, so an old name left in a formula, a link location,
    // a format or a validation fails here alike.
    EXPECT_EQ(sheet.find("Sheet1"), std::string::npos) << sheet;
    EXPECT_EQ(package_entry(path, "xl/workbook.xml").find("Sheet1"), std::string::npos);
    // The skip comes last, so that the checks above have run even where Python's module is absent.
    if (!package_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = package_test::run_python(file("check.py"), openpyxl_renamed_check, path);
    EXPECT_EQ(status, 0) << output;
}

TEST_F(SheetRefs, RenameToANameAFormulaAlreadyGaveDropsItsResultAndItsDependents) {
    kiv::iWorksheet* first = wb_->add_worksheet("Sheet1");
    kiv::iWorksheet* calc = wb_->add_worksheet("Calc");
    first->set_num(1, 1, 20);
    // Written for a sheet the workbook did not have: the results came from
    // elsewhere.
    put(calc, 1, 1, "Later!A1+1", 7);
    // Reads A1 and so must lose its 14 together with A1's 7, though its own text does not change.
    // The formula in A3 reads no cell and serves as the control that keeps its result.
    put(calc, 2, 1, "A1*2", 14);
    put(calc, 3, 1, "5*2", 10);
    ASSERT_TRUE(wb_->set_defined_name("Pick", "Sheet1!$A$1", nullptr)) << run_msg();

    wb_->rename_sheet(0, "Later");
    ASSERT_STREQ(wb_->sheet_name(0), "Later") << run_msg();
    // The renamed sheet is not the one it meant.
    EXPECT_EQ(formula(calc, 1, 1), "#REF!+1");
    // Had the reference been bound to the renamed sheet, it would read the 20 in A1 and give 21,
    // not the 7 that was cached.
    EXPECT_FALSE(has_result(calc, 1, 1));
    EXPECT_FALSE(has_result(calc, 2, 1));
    EXPECT_TRUE(has_result(calc, 3, 1));
    // The same word comes out of the rename in two ways: Pick pointed at the sheet itself and
    // follows it to its new name, while the formula that already said Later meant a sheet that was
    // not there.
    EXPECT_EQ(name_expr(wb_, "Pick"), "Later!$A$1");
    const std::string path = save("later.xlsx");
    const std::string sheet = package_entry(path, "xl/worksheets/sheet2.xml");
    // The pattern wants a <v> right after the formula, so it lists the formula cells saved with a
    // value. A1 and A2 are written without one, and fullCalcOnLoad asks the program that opens the
    // file to calculate them.
    EXPECT_EQ(regex_groups(sheet, "<c r=\"(A\\d)\"[^>]*><f>[^<]*</f><v>"), (std::vector<std::string>{"A3"}));
    EXPECT_NE(package_entry(path, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
}

// A reference kept to a sheet the workbook lacks reads no sheet that a
// rename gives that name, as in LibreOffice's own rename: in every kind of
// text it becomes #REF!, so that the saved text computes what it did (96;
// reading the renamed sheet would give 100). Other missing sheets stay.
TEST_F(SheetRefs, RenameToTheNameOfAMissingSheetLeavesItMissing) {
    // Both sheets hold 4 in A1 and 96 in C7. The 4 is what gives a wrongly bound reference away:
    // 0+96 is 96, but 4+96 is 100.
    kiv::iWorksheet* first = wb_->add_worksheet("S1");
    kiv::iWorksheet* second = wb_->add_worksheet("S2");
    kiv::iWorksheet* calc = wb_->add_worksheet("Calc");
    for (kiv::iWorksheet* ws : {first, second}) {
        ws->set_num(1, 1, 4);
        ws->set_num(7, 3, 96);
    }
    put(calc, 1, 1, "IFERROR(Sheet9!A1,0)+S1!$C7", 96);
    // Two harder spellings of the missing sheet: as the first end of a span of sheets, in lower
    // case, and in quotes it does not need. Sheet names match regardless of case, so both have to
    // be found.
    put(calc, 2, 1, "IFERROR(SUM('sheet9:S2'!A1,'Sheet9'!B1:B2),0)+S2!$C7", 96);
    // None of these may change when a sheet becomes Sheet9: Sheet8 is a different missing sheet,
    // Sheet99 merely begins with the same letters, and [1]Sheet9 belongs to another workbook.
    // Replacing plain text would damage the last two.
    put(calc, 3, 1, "IFERROR(Sheet8!A1,0)+IFERROR(Sheet99!A1,0)+[1]Sheet9!A1", 96);
    put(calc, 4, 1, "IFERROR(Sheet9!A1,0)", 0);
    put(first, 1, 2, "IFERROR(Sheet9!A1,0)+$C7", 96);
    ASSERT_TRUE(wb_->set_defined_name("Nm", "IFERROR(Sheet9!$A$1,0)+S1!$C$7", nullptr)) << run_msg();
    ASSERT_TRUE(wb_->set_defined_name("Far", "IFERROR(Sheet99!$A$1,0)+S1!$C$7", nullptr)) << run_msg();
    add_format_and_validation(calc, kiv::range_t{{0, 1, 6}, {0, 3, 6}}, "IFERROR(Sheet9!$A$1,0)+S1!$C$7=96",
                              "Sheet9!$A$1:$A$3");
    calc->set_text(1, 8, "N");
    ASSERT_NE(calc->add_tabledef("T", 1, 8, 3, 8), nullptr) << run_msg();
    // The pointer is kept across the rename and read again afterwards, to see the formula change
    // in the same table.
    kiv::mta::tabledef_t* table =
        static_cast<kiv::iWorksheet_impl*>(calc)->get_worktable()->get_tabledef_manager().get_tabledef("T");
    ASSERT_NE(table, nullptr);
    // The column is copied, changed and handed back through set_columns, which puts the calculated
    // column formula into the table as a further kind of text to rewrite.
    std::deque<kiv::mta::tabledef_column_t> columns{table->get_column(0)};
    columns[0].calculated_column_formula = "IFERROR(Sheet9!$A$1,0)+S1!$C$7";
    table->set_columns(columns);

    wb_->rename_sheet(0, "Sheet9");
    ASSERT_STREQ(wb_->sheet_name(0), "Sheet9") << run_msg();
    // The Sheet9 left in this text is the renamed S1. The kept reference has to be turned into
    // #REF! without touching the one that has just received the same name.
    EXPECT_EQ(formula(calc, 1, 1), "IFERROR(#REF!,0)+Sheet9!$C7");
    // Printed anew: S2 is quoted, as it reads as a cell.
    EXPECT_EQ(formula(calc, 2, 1), "IFERROR(SUM(#REF!,#REF!),0)+'S2'!$C7");
    EXPECT_EQ(formula(calc, 3, 1), "IFERROR(Sheet8!A1,0)+IFERROR(Sheet99!A1,0)+[1]Sheet9!A1");
    EXPECT_EQ(formula(calc, 4, 1), "IFERROR(#REF!,0)");
    EXPECT_EQ(formula(first, 1, 2), "IFERROR(#REF!,0)+$C7");
    EXPECT_EQ(name_expr(wb_, "Nm"), "IFERROR(#REF!,0)+Sheet9!$C$7");
    EXPECT_EQ(name_expr(wb_, "Far"), "IFERROR(Sheet99!$A$1,0)+Sheet9!$C$7");
    EXPECT_EQ(format_formula(calc), "IFERROR(#REF!,0)+Sheet9!$C$7=96");
    EXPECT_EQ(validation_formula(calc), "#REF!");
    EXPECT_EQ(table->get_column(0).calculated_column_formula, "IFERROR(#REF!,0)+Sheet9!$C$7");
    // The results that read the kept references go; the other stays.
    EXPECT_FALSE(has_result(calc, 1, 1));
    // The result goes even though IFERROR would give the same 0 again: holding a kept reference is
    // enough to drop it.
    EXPECT_FALSE(has_result(calc, 4, 1));
    EXPECT_TRUE(has_result(calc, 3, 1));
    // The worksheet's own rename does the same.
    ASSERT_TRUE(second->set_name("Sheet8")) << run_msg();
    // Sheet8 was one of the missing names left alone by the first rename. Now that S2 takes it,
    // that reference becomes #REF! as well, while Sheet99 and the other workbook's sheet still
    // stay.
    EXPECT_EQ(formula(calc, 3, 1), "IFERROR(#REF!,0)+IFERROR(Sheet99!A1,0)+[1]Sheet9!A1");
    EXPECT_EQ(formula(calc, 2, 1), "IFERROR(SUM(#REF!,#REF!),0)+Sheet8!$C7");

    const std::string path = save("renamed.xlsx");
    ASSERT_NO_FATAL_FAILURE(reload(path));
    // Calc is the third sheet, at index 2. Reading the file back shows that #REF! is parsed as a
    // formula again and is not tied to the sheet now called Sheet9.
    EXPECT_EQ(formula(wb_->get_sheet(2), 1, 1), "IFERROR(#REF!,0)+Sheet9!$C7");
    EXPECT_EQ(formula(wb_->get_sheet(0), 1, 2), "IFERROR(#REF!,0)+$C7");
}

// The texts are those of C1:C6, with the equals sign openpyxl puts before a formula. The last
// assert checks that the active tab still points at C after the sheet before it has gone.
const char* openpyxl_deleted_check = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ['A', 'C'], wb.sheetnames
ws = wb['A']
texts = [ws.cell(row, 3).value for row in range(1, 7)]
assert texts == ['=#REF!*2', '=C1+1', '=SUM(#REF!)+A1', '=Half*2', '=A1*2', '=SUM(#REF!)'], texts
assert wb.defined_names['Half'].attr_text == '#REF!', wb.defined_names['Half'].attr_text
assert ws['E1'].hyperlink.location == '#REF!', ws['E1'].hyperlink.location
assert wb.active.title == 'C', wb.active.title
)";

TEST_F(SheetRefs, DeleteTurnsReferencesIntoRefErrorsAndDropsTheirResults) {
    kiv::iWorksheet* a = wb_->add_worksheet("A");
    kiv::iWorksheet* b = wb_->add_worksheet("B");
    kiv::iWorksheet* c = wb_->add_worksheet("C");
    a->set_num(1, 1, 4);
    // Column A of B holds 3, 6, 9, 12, 15 and column B holds 1 to 5. The results put below follow
    // from these: B!A1*2 is 6, and SUM(B!A1:A3)+A1 is 18+4, so 22.
    for (int row = 1; row <= 5; ++row) {
        b->set_num(row, 1, row * 3);
        b->set_num(row, 2, row);
    }
    b->set_text(1, 4, "Amt");
    b->set_text(1, 5, "Qty");
    for (int row = 2; row <= 4; ++row) {
        // The table's Amt column gets 10, 15 and 20, which gives the 45 cached for SUM(T[Amt]).
        b->set_num(row, 4, row * 5);
        b->set_num(row, 5, row);
    }
    ASSERT_NE(b->add_tabledef("T", 1, 4, 4, 5), nullptr) << run_msg();
    // The four names cover the different fates. Half belongs to the workbook and stays, with its
    // reference lost; Local and the print area are scoped to B and go with it; Keep is scoped to C
    // and has to survive C's change of position.
    ASSERT_TRUE(wb_->set_defined_name("Half", "B!$A$1", nullptr)) << run_msg();
    ASSERT_TRUE(wb_->set_defined_name("Local", "B!$B$2", "B")) << run_msg();
    ASSERT_TRUE(wb_->set_defined_name("_xlnm.Print_Area", "B!$A$1:$B$5", "B")) << run_msg();
    ASSERT_TRUE(wb_->set_defined_name("Keep", "C!$A$1", "C")) << run_msg();
    put(a, 1, 3, "B!A1*2", 6);
    put(a, 2, 3, "C1+1", 7);
    put(a, 3, 3, "SUM(B!A1:A3)+A1", 22);
    put(a, 4, 3, "Half*2", 6);
    put(a, 5, 3, "A1*2", 8);
    put(a, 6, 3, "SUM(T[Amt])", 45);
    put(c, 1, 1, "A!C5+B!B2", 10);
    ASSERT_TRUE(a->add_hyperlink("B!A2", 1, 5, 1, 5)) << run_msg();
    add_format_and_validation(a, kiv::range_t{{0, 1, 4}, {0, 3, 4}}, "D1>B!$A$1", "B!$A$1:$A$3");
    // C is at index 2 here and at index 1 once B has gone, so the active index has to move with
    // the sheet.
    ASSERT_TRUE(wb_->set_active_sheet(2));

    // From here on b points at a deleted sheet and must not be used; a and c are still read below.
    wb_->delete_sheet(1);
    ASSERT_EQ(wb_->sheet_count(), 2);
    EXPECT_EQ(formula(a, 1, 3), "#REF!*2");
    EXPECT_EQ(formula(a, 2, 3), "C1+1");
    EXPECT_EQ(formula(a, 3, 3), "SUM(#REF!)+A1");
    EXPECT_EQ(formula(a, 4, 3), "Half*2");
    EXPECT_EQ(formula(a, 5, 3), "A1*2");
    // The formula named B only through its table: T goes with the sheet, so the structured
    // reference becomes #REF! too.
    EXPECT_EQ(formula(a, 6, 3), "SUM(#REF!)");
    EXPECT_EQ(formula(c, 1, 1), "A!C5+#REF!");
    // Those that held a reference to B, or read a name that did, and their
    // dependents, have no result; the others keep theirs.
    for (int row : {1, 2, 3, 4, 6}) EXPECT_FALSE(has_result(a, row, 3)) << row;
    EXPECT_TRUE(has_result(a, 5, 3));
    EXPECT_EQ(a->get_num(5, 3), 8);
    EXPECT_FALSE(has_result(c, 1, 1));
    EXPECT_EQ(name_expr(wb_, "Half"), "#REF!");
    EXPECT_EQ(name_expr(wb_, "Local"), "<none>");
    EXPECT_EQ(name_expr(wb_, "_xlnm.Print_Area"), "<none>");
    EXPECT_EQ(name_expr(wb_, "Keep"), "'C'!$A$1");  // C alone reads as a column in R1C1: quoted when set
    EXPECT_STREQ(a->hyperlink(0, nullptr, nullptr, nullptr, nullptr), "#REF!");
    EXPECT_EQ(format_formula(a), "D1>#REF!");
    EXPECT_EQ(validation_formula(a), "#REF!");
    EXPECT_EQ(wb_->get_active_sheet(), 1);  // C stays the active sheet

    const std::string path = save("deleted.xlsx");
    const std::string workbook = package_entry(path, "xl/workbook.xml");
    EXPECT_NE(workbook.find("fullCalcOnLoad=\"1\""), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("activeTab=\"1\""), std::string::npos) << workbook;
    // localSheetId is a sheet's position, so Keep has to be saved with 1, not the 2 that C had
    // before. The names scoped to B must be absent, or their ids would point at another sheet.
    EXPECT_EQ(regex_groups(workbook, "<definedName ([^>]*)>"),
              (std::vector<std::string>{"name=\"Half\"", "name=\"Keep\" localSheetId=\"1\""}));
    const std::string sheet = package_entry(path, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.find("B!"), std::string::npos) << sheet;
    // A <v> after the formula marks a saved result. C5, which is A1*2, is the one formula here
    // that depends on nothing from B.
    EXPECT_EQ(regex_groups(sheet, "<c r=\"(C\\d)\"[^>]*><f>[^<]*</f><v>"), (std::vector<std::string>{"C5"}));

    // The texts read back here as formulas, and in python3-openpyxl.
    ASSERT_NO_FATAL_FAILURE(reload(path));
    a = wb_->get_sheet(0);
    EXPECT_EQ(formula(a, 1, 3), "#REF!*2");
    EXPECT_EQ(formula(a, 3, 3), "SUM(#REF!)+A1");
    EXPECT_EQ(name_expr(wb_, "Half"), "#REF!");
    EXPECT_EQ(format_formula(a), "D1>#REF!");
    if (!package_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto [status, output] = package_test::run_python(file("check.py"), openpyxl_deleted_check, path);
    EXPECT_EQ(status, 0) << output;
}

// Sheet1 holding 1, 2, 3 in A1:A3; Calc holding a shared formula over
// C1:C3 and an array formula in D1 that read them, with their results, and
// a sparkline of them in E1 (kept as read).
package_test::entry_list shared_and_array_package() {
    using namespace package_test;
    // C1 alone carries the shared text; C2 and C3 name the group by si="0" and read it moved down
    // to their own row, so C3 means Sheet1!A3*2, which is 6. The array formula sums 2, 4 and 6 to
    // 12.
    const std::string calc = sheet_xml(
        "<sheetData><row r=\"1\"><c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" si=\"0\">Sheet1!A1*2</f><v>2</v></c>"
        "<c r=\"D1\"><f t=\"array\" ref=\"D1\">SUM(Sheet1!A1:A3*2)</f><v>12</v></c></row>"
        "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
        "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row></sheetData>"
        "<extLst><ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:sparklineGroups "
        "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:sparklineGroup><x14:sparklines>"
        "<x14:sparkline><xm:f>Sheet1!A1:A3</xm:f><xm:sqref>E1</xm:sqref></x14:sparkline></x14:sparklines>"
        "</x14:sparklineGroup></x14:sparklineGroups></ext></extLst>");
    // The relationship ids tie the sheet names to the parts: Calc is rId2 and so sheet2.xml. A
    // part added here needs its entry, its content type and its relationship together.
    return {
        {"[Content_Types].xml",
         content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                       {{"/xl/workbook.xml", CT("sheet.main+xml")},
                        {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                        {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")}})},
        {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
        {"xl/workbook.xml", workbook_xml({{"Sheet1", "rId1"}, {"Calc", "rId2"}})},
        {"xl/_rels/workbook.xml.rels", rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                                            rel("rId2", R("worksheet"), "worksheets/sheet2.xml")})},
        {"xl/worksheets/sheet1.xml",
         sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
                   "</row><row r=\"3\"><c r=\"A3\"><v>3</v></c></row></sheetData>")},
        {"xl/worksheets/sheet2.xml", calc},
    };
}

TEST_F(SheetRefs, SharedAndArrayFormulasFollowARenameAndADeletion) {
    const std::string input = file("shared.xlsx");
    package_test::write_package(input, shared_and_array_package());
    // The fixture's own document is released before doc_ is overwritten, or it would be lost. wb_
    // belonged to it and has to be taken anew from the loaded one.
    doc_->release();
    doc_ = load_document(input.c_str());
    if (!doc_) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc_, nullptr) << run_msg();
    wb_ = doc_->get_workbook();
    kiv::iWorksheet* calc = wb_->get_sheet(1);

    wb_->rename_sheet(0, "Data 2");
    EXPECT_EQ(formula(calc, 1, 3), "'Data 2'!A1*2");
    // C3 has no text of its own in the file, so this checks the group's text after the rename,
    // moved two rows down from A1.
    EXPECT_EQ(formula(calc, 3, 3), "'Data 2'!A3*2");
    EXPECT_EQ(formula(calc, 1, 4), "SUM('Data 2'!A1:A3*2)");
    EXPECT_EQ(calc->get_num(3, 3), 6);
    EXPECT_EQ(calc->get_num(1, 4), 12);
    const std::string renamed = save("renamed.xlsx");
    const std::string sheet = package_entry(renamed, "xl/worksheets/sheet2.xml");
    // The pattern captures what stands between "<f" and "</f>", attributes included. C2 and C3
    // must still point at group 0 with no text, which shows that the rename changed the shared
    // text in place and did not break the group into single formulas.
    EXPECT_EQ(regex_groups(sheet, "<f([^<]*)</f>"),
              (std::vector<std::string>{" t=\"shared\" ref=\"C1:C3\" si=\"0\">&apos;Data 2&apos;!A1*2",
                                        " t=\"array\" ref=\"D1:D1\">SUM(&apos;Data 2&apos;!A1:A3*2)",
                                        " t=\"shared\" si=\"0\">", " t=\"shared\" si=\"0\">"}));
    EXPECT_EQ(regex_groups(sheet, "<xm:f>([^<]*)</xm:f>"), (std::vector<std::string>{"'Data 2'!A1:A3"}));

    // Calc moves to index 0 and is saved as sheet1.xml, which is why the sheet and its part are
    // looked up under other numbers below.
    wb_->delete_sheet(0);
    EXPECT_EQ(formula(calc, 2, 3), "#REF!*2");
    EXPECT_EQ(formula(calc, 1, 4), "SUM(#REF!*2)");
    EXPECT_FALSE(has_result(calc, 2, 3));
    EXPECT_FALSE(has_result(calc, 1, 4));
    const std::string deleted = save("deleted.xlsx");
    ASSERT_NO_FATAL_FAILURE(reload(deleted));
    calc = wb_->get_sheet(0);
    EXPECT_EQ(formula(calc, 3, 3), "#REF!*2");
    EXPECT_EQ(formula(calc, 1, 4), "SUM(#REF!*2)");
    const std::string left = package_entry(deleted, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(left.find("Data 2"), std::string::npos) << left;
    EXPECT_EQ(regex_groups(left, "<xm:f>([^<]*)</xm:f>"), (std::vector<std::string>{"#REF!"}));
}

TEST_F(SheetRefs, LoadedNameOfASheetTheFileLacksReadsNoSheetARenameMakes) {
    package_test::entry_list entries = shared_and_array_package();
    for (auto& [name, bytes] : entries) {
        // 11 is the length of "</workbook>", which the new text ends with again. If the marker
        // were not found, replace would throw out_of_range, so a change to the package cannot go
        // unnoticed here.
        if (name == "xl/workbook.xml")
            bytes.replace(bytes.find("</workbook>"), 11,
                          "<definedNames><definedName name=\"Ahead\">Later!$A$1</definedName></definedNames>"
                          "</workbook>");
        // 6 is the length of the "</row>" that closes row 2, found by the row 3 that follows it.
        // E2 and F2 go in before it, making a chain: the name Ahead, then E2 reading it, then F2
        // reading E2.
        if (name == "xl/worksheets/sheet2.xml")
            bytes.replace(bytes.find("</row><row r=\"3\">"), 6,
                          "<c r=\"E2\"><f>Ahead*2</f><v>5</v></c><c r=\"F2\"><f>E2+1</f><v>6</v></c></row>");
    }
    const std::string input = file("ahead.xlsx");
    package_test::write_package(input, entries);
    ASSERT_NO_FATAL_FAILURE(reload(input));
    kiv::iWorksheet* calc = wb_->get_sheet(1);
    // The result has to be there after the load; otherwise its absence after the rename would
    // prove nothing.
    ASSERT_TRUE(has_result(calc, 2, 5));

    wb_->rename_sheet(0, "Later");
    EXPECT_EQ(name_expr(wb_, "Ahead"), "#REF!");
    // The cached 5 goes although the text of E2 does not change, because the name it reads became
    // #REF!; F2 falls with it. C2 reads the renamed sheet by a real reference and keeps its 4.
    EXPECT_FALSE(has_result(calc, 2, 5));
    EXPECT_FALSE(has_result(calc, 2, 6));
    EXPECT_TRUE(has_result(calc, 2, 3));
}

// A sheet-scoped name the sheet lacks (Sheet1!Nm kept as written) names the
// sheet all the same: its texts follow a rename and go with a deletion,
// whether a formula or a defined name holds them.
TEST_F(SheetRefs, ScopedNameTheSheetLacksFollowsItsSheet) {
    // Nm is not defined anywhere, so these texts cannot be found by way of a defined name; they
    // have to be found by the sheet they mention.
    kiv::iWorksheet* first = wb_->add_worksheet("Sheet1");
    kiv::iWorksheet* calc = wb_->add_worksheet("Calc");
    first->set_num(1, 1, 2);
    put(calc, 1, 1, "Sheet1!Nm+1", 0);
    put(calc, 2, 1, "SUM(Sheet1!Nm)", 0);
    // An ordinary cell reference to the same sheet, to be compared with the scoped names through
    // both renames and the deletion.
    put(calc, 3, 1, "Sheet1!A1*2", 4);
    ASSERT_TRUE(wb_->set_defined_name("Via", "Sheet1!Nm*2", nullptr)) << run_msg();
    // Reaches the sheet only by way of Via, so its own text must stay as it is throughout while
    // Via's expression changes.
    put(calc, 4, 1, "IFERROR(Via,0)", 0);

    wb_->rename_sheet(0, "Data");
    ASSERT_STREQ(wb_->sheet_name(0), "Data") << run_msg();
    EXPECT_EQ(formula(calc, 1, 1), "Data!Nm+1");
    EXPECT_EQ(formula(calc, 2, 1), "SUM(Data!Nm)");
    EXPECT_EQ(formula(calc, 3, 1), "Data!A1*2");
    EXPECT_EQ(name_expr(wb_, "Via"), "Data!Nm*2");
    EXPECT_EQ(formula(calc, 4, 1), "IFERROR(Via,0)");
    // A second rename finds them under the sheet as it is named now.
    ASSERT_TRUE(first->set_name("Input")) << run_msg();
    EXPECT_EQ(formula(calc, 1, 1), "Input!Nm+1");
    EXPECT_EQ(formula(calc, 2, 1), "SUM(Input!Nm)");
    EXPECT_EQ(name_expr(wb_, "Via"), "Input!Nm*2");

    wb_->delete_sheet(0);
    // The first sheet is now Calc, so the deletion took place; calc stays valid, as its own sheet
    // was not the one removed.
    ASSERT_EQ(std::string(wb_->sheet_name(0)), "Calc") << run_msg();
    EXPECT_EQ(formula(calc, 1, 1), "#REF!+1");
    EXPECT_EQ(formula(calc, 2, 1), "SUM(#REF!)");
    EXPECT_EQ(formula(calc, 3, 1), "#REF!*2");
    // Only the reference within the name is lost: the rest of the expression, *2, is kept, just as
    // in the cell formulas above.
    EXPECT_EQ(name_expr(wb_, "Via"), "#REF!*2");
    EXPECT_EQ(formula(calc, 4, 1), "IFERROR(Via,0)");
    EXPECT_FALSE(has_result(calc, 1, 1));
}

}  // namespace sheet_refs
