// Formulas and defined names set through the C functions are stored in the
// form other programs read (newer functions with their prefixes, LET and
// LAMBDA parameters with theirs, this-row references with [#This Row] and
// the table's name, "@" inside a formula as _xlfn.SINGLE): ws_get_formula_expr
// gives that form back, the saved file holds it as python3-openpyxl reads
// it, and it survives row and column edits, sheet renames and a reload.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "interface_fixture.h"
#include "package/package_util.h"

namespace stored_forms {

// Prints "cell<TAB>formula" for every formula of the sheet named by the
// second argument and "name:<name><TAB>text" for every defined name.
const char* openpyxl_formulas = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb[sys.argv[2]]
for row in ws.iter_rows():
    for c in row:
        if c.data_type == 'f':
            v = c.value if isinstance(c.value, str) else c.value.text
            print(c.coordinate + '\t' + v.lstrip('='))
for dn in wb.defined_names.definedName:
    print('name:' + dn.name + '\t' + dn.attr_text)
)";

// Data is added before Calc, and later code counts on that order: the random edits rename sheet 0,
// and the reloaded workbook finds Calc again as sheet 1. Keep the order when adding sheets here.
class StoredForms : public interface_test::c_document_test {
protected:
    void SetUp() override {
        c_document_test::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // lines below would run on a workbook that was not set up.
        if (HasFatalFailure()) return;
        data_ = wb_add_worksheet(wb_, "Data");
        calc_ = wb_add_worksheet(wb_, "Calc");
        ASSERT_TRUE(data_ && calc_) << run_msg();
        // The table T over A1:B21 of Calc, columns Qty and Amt.
        kiv_tabledef* td = ws_add_tabledef(calc_, "T", 1, 1, 21, 2);
        ASSERT_NE(td, nullptr) << run_msg();
        // Column indexes of the table count from 0, while the rows and columns of cells count from
        // 1.
        ASSERT_TRUE(td_set_col_name(td, 0, "Qty") && td_set_col_name(td, 1, "Amt")) << run_msg();
        for (int r = 1; r <= 30; ++r) ws_set_num(data_, r, 1, r);
    }
    // What openpyxl reads of the saved file: cell (or "name:" and a name) -> text.
    std::map<std::string, std::string> openpyxl_view(const std::string& path, const char* sheet) {
        std::map<std::string, std::string> out;
        // The single quotes keep a path or a sheet name with spaces as one shell argument.
        const auto [status, output] = package_test::run_command("/usr/bin/python3 '" + write("view.py", openpyxl_formulas) +
                                                                "' '" + path + "' '" + sheet + "'");
        // This is EXPECT because gtest's ASSERT macros need a function returning void. After a
        // failed run the caller still gets whatever lines could be split.
        EXPECT_EQ(status, 0) << output;
        std::size_t at = 0;
        while (at < output.size()) {
            std::size_t end = output.find('\n', at);
            // The last line may lack its newline. It then runs to the end of the output, and the
            // step past it ends the loop.
            if (end == std::string::npos) end = output.size();
            const std::string line = output.substr(at, end - at);
            const std::size_t tab = line.find('\t');
            // The split is at the first tab, so a formula holding a tab stays whole:
            // "D8<TAB>Data!A2:A4" becomes key D8 with the text Data!A2:A4. Lines without a tab are
            // passed over.
            if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
            at = end + 1;
        }
        return out;
    }

    kiv_worksheet* data_ = nullptr;
    kiv_worksheet* calc_ = nullptr;
};

TEST_F(StoredForms, EachFormIsStoredAndSavedAsFilesHoldIt) {
    struct form_t {
        // The same place as row and col in A1 form (row 2, col 4 is D2), as openpyxl prints it. It
        // is the key into the saved file's view, so the two must agree.
        const char* cell;
        int row, col;
        const char* typed;
        const char* stored;
    };
    // The leading "=" is optional and function names may be typed in lower case. An "@" that opens
    // the whole formula is dropped (D8), while one inside a call becomes SINGLE (D7). The bare
    // [@Qty] names no table, so B9 stands inside T, whose name is filled in. D11 shows that text
    // in string literals is left alone.
    const form_t forms[] = {
        {"D2", 2, 4, "=CONCAT(\"a\",Data!A2)", "_xlfn.CONCAT(\"a\",Data!A2)"},
        {"D3", 3, 4, "ifs(Data!A3>2,1,TRUE,0)+textjoin(\",\",TRUE,Data!A1:A3)",
         "_xlfn.IFS(Data!A3>2,1,TRUE,0)+_xlfn.TEXTJOIN(\",\",TRUE,Data!A1:A3)"},
        {"D4", 4, 4, "XLOOKUP(3,Data!A:A,Data!A:A)+SUM(FILTER(Data!A1:A9,Data!A1:A9>5))",
         "_xlfn.XLOOKUP(3,Data!A:A,Data!A:A)+SUM(_xlfn._xlws.FILTER(Data!A1:A9,Data!A1:A9>5))"},
        {"D5", 5, 4, "LET(x,Data!A5,y,x*2,x+y)", "_xlfn.LET(_xlpm.x,Data!A5,_xlpm.y,_xlpm.x*2,_xlpm.x+_xlpm.y)"},
        {"D6", 6, 4, "LAMBDA(v,v+1)(Data!A6)", "_xlfn.LAMBDA(_xlpm.v,_xlpm.v+1)(Data!A6)"},
        {"D7", 7, 4, "SUM(@Data!A2:A4)", "SUM(_xlfn.SINGLE(Data!A2:A4))"},
        {"D8", 8, 4, "@Data!A2:A4", "Data!A2:A4"},
        {"B9", 9, 2, "[@Qty]*2", "T[[#This Row],[Qty]]*2"},
        {"B10", 10, 2, "T[@Qty]+T[@[Qty]:[Amt]]", "T[[#This Row],[Qty]]+T[[#This Row],[Qty]:[Amt]]"},
        {"D11", 11, 4, "\"CONCAT(x)\"&\"[@Qty]\"", "\"CONCAT(x)\"&\"[@Qty]\""},
    };
    for (const form_t& f : forms) {
        ASSERT_TRUE(ws_set_formula(calc_, f.row, f.col, f.typed)) << f.typed << ": " << run_msg();
        EXPECT_EQ(text(calc_, f.row, f.col), f.stored) << f.typed;
    }
    ASSERT_TRUE(wb_set_defined_name(wb_, "Twice", "LAMBDA(n,n*2)", nullptr)) << run_msg();
    ASSERT_TRUE(wb_set_defined_name(wb_, "Joined", "CONCAT(Data!$A$1,Data!$A$2)", nullptr)) << run_msg();
    std::map<std::string, std::string> names;
    for (int i = 0; i < wb_defined_name_num(wb_); ++i)
        names[wb_get_defined_name(wb_, i, nullptr)] = wb_get_defined_name_expr(wb_, i);
    EXPECT_EQ(names["Twice"], "_xlfn.LAMBDA(_xlpm.n,_xlpm.n*2)");
    EXPECT_EQ(names["Joined"], "_xlfn.CONCAT(Data!$A$1,Data!$A$2)");

    const std::string path = file("forms.xlsx");
    ASSERT_TRUE(doc_save(doc_, path.c_str())) << run_msg();
    // The skip leaves the test here, so it comes after the checks on the C functions and the save,
    // which run with or without openpyxl.
    if (!package_test::have_openpyxl()) GTEST_SKIP() << "python3-openpyxl is not installed";
    const auto view = openpyxl_view(path, "Calc");
    // A cell missing from the file compares as "(none)" and fails with its name, where at() alone
    // would throw.
    for (const form_t& f : forms) EXPECT_EQ(view.count(f.cell) ? view.at(f.cell) : "(none)", f.stored) << f.cell;
    EXPECT_EQ(view.count("name:Twice") ? view.at("name:Twice") : "", "_xlfn.LAMBDA(_xlpm.n,_xlpm.n*2)");
}

TEST_F(StoredForms, RefusalsNameTheFaultAndChangeNothing) {
    // A valid formula goes in first, so that each refusal below can be seen to leave it in place.
    ASSERT_TRUE(ws_set_formula(calc_, 2, 4, "Data!A1")) << run_msg();
    // Positions in the messages count characters from 1: in {1,2;3} the second row starts with the
    // 3, the sixth character.
    const std::pair<const char*, const char*> refused[] = {
        {"R[1]C[1]", "Invalid formula: 'R[1]C[1]' at position 1 is a reference in R1C1 notation, which a formula "
                     "in A1 notation cannot hold."},
        {"{1,2;3}", "Invalid formula: the array constant at position 1 has rows of different lengths: 2 values in "
                    "its first row, 1 in the row at position 6."},
        {"'Data'!'A1'", "Invalid formula: the quote at position 8 has no place after the sheet name's '!'."},
        {"A1 (TRUE)", "Invalid formula: the space (an intersection) at position 3 joins a constant: only references "
                      "intersect."},
    };
    for (const auto& [typed, message] : refused) {
        EXPECT_EQ(ws_set_formula(calc_, 2, 4, typed), 0) << typed;
        EXPECT_EQ(std::string(run_msg()), message);
        EXPECT_EQ(text(calc_, 2, 4), "Data!A1");
        EXPECT_EQ(wb_set_defined_name(wb_, "Bad", typed, nullptr), 0) << typed;
    }
    EXPECT_EQ(wb_defined_name_num(wb_), 0);
    // The typed text is 8,200 characters long: 8 before the run of x, 8,190 in it and 2 after, so
    // it exceeds the limit even before a prefix is added.
    const std::string long_text = "CONCAT(\"" + std::string(8190, 'x') + "\")";
    EXPECT_EQ(ws_set_formula(calc_, 2, 4, long_text.c_str()), 0);
    EXPECT_NE(std::string(run_msg()).find("8,192"), std::string::npos) << run_msg();
    EXPECT_EQ(text(calc_, 2, 4), "Data!A1");
}

// The stored text with its references, sheet names and #REF! made "R":
// what row and column edits and renames may change, the rest must stay.
std::string skeleton(std::string text) {
    static const std::regex sheet(R"(('[^']*'|[A-Za-z_][A-Za-z0-9_ ]*)!)");
    // The lookahead keeps a whole-column range such as A:A from matching the start of a longer
    // word or a function name.
    static const std::regex cells(R"(\$?[A-Z]{1,3}\$?[0-9]+|#REF!|\$?[A-Z]{1,3}:\$?[A-Z]{1,3}(?![A-Za-z(]))");
    static const std::regex joined(R"(R(:R)+)");
    text = std::regex_replace(text, sheet, "");
    text = std::regex_replace(text, cells, "R");
    return std::regex_replace(text, joined, "R");
}

TEST_F(StoredForms, StoredFormsSurviveRandomEditsRenamesAndAReload) {
    const char* templates[] = {
        "CONCAT(\"a\",Data!A{r})&TEXTJOIN(\",\",TRUE,C{r}:C{s})",
        "LET(x,Data!A{r},y,x*2,x+y+C{r})",
        "SUM(@Data!A{r}:A{s})+XLOOKUP(1,Data!A:A,C:C)",
        "LAMBDA(v,v+1)(Data!A{r})*IFNA(C{r},0)",
    };
    std::map<std::string, int> expected;  // skeleton -> formulas of that form
    for (int r = 2; r <= 21; ++r) {
        for (int k = 0; k < 4; ++k) {
            std::string typed = templates[k];
            // Both marks are three characters long, which the replace below relies on. For r = 5,
            // C{r}:C{s} becomes C5:C7.
            for (auto [mark, value] : {std::pair{"{r}", r}, std::pair{"{s}", r + 2}})
                for (std::size_t at; (at = typed.find(mark)) != std::string::npos;)
                    typed.replace(at, 3, std::to_string(value));
            ASSERT_TRUE(ws_set_formula(calc_, r, 4 + k, typed.c_str())) << typed << ": " << run_msg();
        }
        ASSERT_TRUE(ws_set_formula(calc_, r, 2, "[@Qty]*2")) << run_msg();
    }
    std::map<std::string, int> forms;
    // The window is larger than rows 2 to 21 and columns 2 to 7 filled above, leaving room for
    // inserted rows and columns.
    auto scan = [&] {
        std::map<std::string, int> found;
        for (int r = 1; r <= 80; ++r)
            for (int c = 1; c <= 30; ++c)
                if (ws_contains_formula(calc_, r, c)) ++found[skeleton(text(calc_, r, c))];
        return found;
    };
    forms = scan();
    // Four templates and the this-row formula make five forms, provided that rows differ only in
    // what the skeleton hides.
    ASSERT_EQ(forms.size(), 5u);
    // The fixed seed repeats the generator's numbers. How they map to a range, and which of two
    // picks in one argument list runs first, depends on the library and compiler.
    std::mt19937 rng(63);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 40; ++step) {
        // Two of the three values are nonzero, so Calc is edited about twice as often as Data.
        kiv_worksheet* ws = pick(0, 2) ? calc_ : data_;
        switch (pick(0, 4)) {
            case 0: ws_insert_row(ws, pick(1, 30), pick(1, 3)); break;
            case 1: {
                const int first = pick(1, 30);
                ws_delete_row(ws, first, first + pick(0, 1));
                break;
            }
            // Column edits start at column 3, which keeps the table's columns A and B on Calc, and
            // the numbers in column A of Data, out of their reach.
            case 2: ws_insert_col(ws, pick(3, 12), pick(1, 2)); break;
            case 3: ws_delete_col(ws, pick(3, 12), pick(3, 12)); break;
            case 4: {
                // The space in the new name means references to the sheet must be quoted, as in
                // 'Data 7'!A5, and the step number makes each name new.
                const std::string name = "Data " + std::to_string(step);
                wb_rename_sheet(wb_, 0, name.c_str());
                break;
            }
        }
        // Formulas may go with deleted cells; the forms of those left stay.
        const std::map<std::string, int> now = scan();
        for (const auto& [form, count] : now) {
            EXPECT_TRUE(forms.count(form)) << "step " << step << ": " << form;
            EXPECT_LE(count, forms.count(form) ? forms.at(form) : 0) << form;
        }
        // Each step is compared with the one before, so a form that has vanished may not come back
        // and a count may not grow again.
        forms = now;
    }
    // With no formulas left, the comparison after the reload would pass without checking anything.
    ASSERT_FALSE(forms.empty());
    // Files keep the texts they hold.
    std::map<std::pair<int, int>, std::string> before;
    for (int r = 1; r <= 80; ++r)
        for (int c = 1; c <= 30; ++c)
            if (ws_contains_formula(calc_, r, c)) before[{r, c}] = text(calc_, r, c);
    const std::string path = file("edited.xlsx");
    ASSERT_TRUE(doc_save(doc_, path.c_str())) << run_msg();
    // Releasing the document ends the use of the sheet pointers taken from it. wb_ and calc_ are
    // fetched again below, and data_ is not used after this.
    doc_release(doc_);
    doc_ = load_document(path.c_str());
    ASSERT_NE(doc_, nullptr) << run_msg();
    wb_ = doc_get_workbook(doc_);
    calc_ = wb_get_sheet(wb_, 1);
    for (const auto& [cell, stored] : before) EXPECT_EQ(text(calc_, cell.first, cell.second), stored);
}

}  // namespace stored_forms
