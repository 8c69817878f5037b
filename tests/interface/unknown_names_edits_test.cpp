// Formulas, defined names, conditional formats and validations that name
// what the workbook lacks (names not defined, sheets it does not have,
// another workbook's names) beside ordinary references, under random row
// and column inserts and deletes and sheet renames on fixed seeds: every
// ordinary reference follows its cell, compared with a plain model of where
// the cell went (#REF! once it is deleted), and the unknown parts keep their
// text. The texts are read from a saved file, so that they are the ones the
// loader parses (R1C1 and rc, which a caller cannot set, among them); some
// formulas are set after the load. The edited workbook
// is saved, loaded again and read by python3-openpyxl, which must find the
// same texts.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "package/package_util.h"

namespace unknown_names_edits {

std::string col_letters(int col) {
    std::string s;
    for (; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
    return s;
}

// One operand of a text: a cell reference that edits move, or a text that
// no edit of this workbook changes.
struct term_t {
    std::string fixed;  // empty for a cell reference
    int sheet = 0;      // 0 Data, 1 Calc
    int row = 0, col = 0;
    bool row_abs = false, col_abs = false;
    bool gone = false;  // its cell was deleted
};

// A text of terms joined with "+", with `suffix` after them (">0" for the
// rules), at a cell of Calc (row 0: a defined name's, read on no cell).
struct text_t {
    std::vector<term_t> terms;
    std::string suffix;
    int row = 0, col = 0;
    bool gone = false;
};

// The parts that name what the workbook lacks, in the forms files hold.
const char* const unknown_parts[] = {
    "Foo", "IFERROR(Foo,0)", "Tax.Rate", "Gr\xc3\xb6\xc3\x9f" "e", "Sheet9!A1", "Sheet9!$B$2:C3",
    "'No Such'!A1", "[0]!Nm", "Book1.xlsx!Nm", "Known",
    // Stored forms beside them.
    "_xlfn.CONCAT(Foo,Sheet9!A1)", "_xlfn.LET(_xlpm.v,Tax.Rate,_xlpm.v+1)",
};

class UnknownNamesEdits : public interface_test::scratch_test {
protected:
    std::mt19937 rng_;
    std::string names_[2] = {"Data", "Calc"};
    int renames_ = 0;
    std::vector<text_t> cells_, names_texts_;
    std::vector<std::string> name_keys_;
    text_t rule_, validation_;  // over one cell of Calc

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // A term of a cell formula (`in_cell`: relative references too), or of
    // a rule (`own_sheet`: Calc's cells too, written without a sheet) or a
    // name (Data's cells alone).
    term_t random_term(bool in_cell, bool own_sheet) {
        term_t t;
        if (pick(0, 2) == 0) {
            t.fixed = unknown_parts[pick(0, std::size(unknown_parts) - 1)];
            return t;
        }
        t.sheet = own_sheet ? pick(0, 1) : 0;
        t.row = pick(1, 30);
        t.col = pick(1, 12);
        t.row_abs = !in_cell || pick(0, 1);
        t.col_abs = !in_cell || pick(0, 1);
        return t;
    }

    text_t random_text(bool in_cell, bool own_sheet) {
        text_t text;
        const int n = pick(2, 4);
        for (int i = 0; i < n; ++i) text.terms.push_back(random_term(in_cell, own_sheet));
        return text;
    }

    std::string print(const term_t& t) const {
        if (!t.fixed.empty()) return t.fixed;
        if (t.gone) return "#REF!";
        std::string out = t.sheet == 0 ? names_[0] + "!" : "";
        out += (t.col_abs ? "$" : "") + col_letters(t.col) + (t.row_abs ? "$" : "") + std::to_string(t.row);
        return out;
    }

    std::string print(const text_t& text) const {
        std::string out;
        for (const term_t& t : text.terms) out += (out.empty() ? "" : "+") + print(t);
        return out + text.suffix;
    }

    // Every model position on `sheet` follows an insert (count > 0) or a
    // delete (count < 0) of lines from `first` on, rows or columns.
    static void move(int& line, bool& gone, int first, int count) {
        if (line < first) return;
        if (count < 0 && line < first - count) {
            gone = true;
            return;
        }
        line += count;
    }

    void edit_model(int sheet, bool rows, int first, int count) {
        auto move_term = [&](term_t& t) {
            if (!t.fixed.empty() || t.gone || t.sheet != sheet) return;
            move(rows ? t.row : t.col, t.gone, first, count);
        };
        auto move_text = [&](text_t& text, bool on_calc) {
            for (term_t& t : text.terms) move_term(t);
            if (on_calc && sheet == 1) move(rows ? text.row : text.col, text.gone, first, count);
        };
        for (text_t& text : cells_) move_text(text, true);
        for (text_t& text : names_texts_) move_text(text, false);
        move_text(rule_, true);
        move_text(validation_, true);
    }

    kiv::worktable_data& records(kiv_worksheet* ws) {
        return static_cast<kiv::iWorksheet_impl*>(ws)->get_worktable()->get_data();
    }

    // The texts of the workbook against the model.
    void check(kiv_workbook* wb, const std::string& step) {
        kiv_worksheet* calc = wb_get_sheet(wb, 1);
        for (const text_t& text : cells_) {
            if (text.gone) continue;
            const char* got = ws_get_formula_expr(calc, text.row, text.col);
            ASSERT_NE(got, nullptr) << step << " at " << col_letters(text.col) << text.row;
            ASSERT_EQ(got, print(text)) << step << " at " << col_letters(text.col) << text.row;
        }
        std::map<std::string, std::string> names;
        for (int i = 0; i < wb_defined_name_num(wb); ++i)
            names[wb_get_defined_name(wb, i, nullptr)] = wb_get_defined_name_expr(wb, i);
        for (std::size_t i = 0; i < names_texts_.size(); ++i)
            ASSERT_EQ(names[name_keys_[i]], print(names_texts_[i])) << step << " name " << name_keys_[i];
        kiv::worktable_data& data = records(calc);
        ASSERT_EQ(data.conditional_formats.size(), 1u) << step;
        ASSERT_EQ(data.conditional_formats[0].rules.at(0).formulas.at(0).text, print(rule_)) << step;
        ASSERT_EQ(data.validations->list.at(0).formula1, print(validation_)) << step;
    }

    // A workbook of the model's texts, saved and loaded again; half the
    // cell formulas are set after the load.
    kiv_document* build(int seed) {
        rng_.seed(seed);
        kiv_document* doc = create_document();
        kiv_workbook* wb = doc_get_workbook(doc);
        kiv_worksheet* data = wb_add_worksheet(wb, "Data");
        kiv_worksheet* calc = wb_add_worksheet(wb, "Calc");
        for (int r = 1; r <= 30; ++r)
            for (int c = 1; c <= 12; ++c) ws_set_num(data, r, c, r * 100 + c);
        for (int i = 0; i < 5; ++i) {
            // Known reads one cell; the others may read it.
            text_t text;
            if (i == 0) {
                term_t a1;
                a1.row = a1.col = 1;
                a1.row_abs = a1.col_abs = true;
                text.terms.push_back(a1);
            } else {
                text = random_text(false, false);
            }
            name_keys_.push_back(i == 0 ? "Known" : "Name_" + std::to_string(i));
            EXPECT_TRUE(wb_set_defined_name(wb, name_keys_.back().c_str(), print(text).c_str(), nullptr)) << run_msg();
            names_texts_.push_back(text);
        }
        for (int i = 0; i < 24; ++i) {
            text_t text = random_text(true, true);
            text.row = 31 + i;  // below the cells the references start on
            text.col = pick(1, 12);
            cells_.push_back(text);
        }
        rule_ = random_text(false, true);
        rule_.suffix = ">0";
        validation_ = random_text(false, true);
        validation_.suffix = ">0";
        // Texts a caller cannot set, read from a file: names the workbook lacks.
        rule_.terms.push_back(term_t{"R1C1"});
        validation_.terms.push_back(term_t{"rc"});
        rule_.row = validation_.row = 60;
        rule_.col = validation_.col = 6;
        for (std::size_t i = 0; i < cells_.size(); i += 2)
            EXPECT_TRUE(ws_set_formula(calc, cells_[i].row, cells_[i].col, print(cells_[i]).c_str())) << run_msg();
        kiv::worktable_data& records = this->records(calc);
        const kiv::range_t area{{0, rule_.row, rule_.col}, {0, rule_.row, rule_.col}};
        kiv::conditional_formatting format;
        format.sqref.insert(area);
        kiv::cf_rule rule;
        rule.type = 1;
        rule.priority = 1;
        rule.formulas.push_back(kiv::formula_rule{print(rule_), ""});
        format.rules.push_back(rule);
        records.conditional_formats.push_back(format);
        records.validations.emplace();
        kiv::data_validation validation;
        validation.type = 7;  // custom
        validation.sqref.insert(area);
        validation.formula1 = print(validation_);
        records.validations->list.push_back(validation);
        const std::string path = file(("built" + std::to_string(seed) + ".xlsx").c_str());
        EXPECT_TRUE(doc_save(doc, path.c_str())) << run_msg();
        doc_release(doc);
        doc = load_document(path.c_str());
        if (!doc) return nullptr;
        calc = wb_get_sheet(doc_get_workbook(doc), 1);
        for (std::size_t i = 1; i < cells_.size(); i += 2)
            EXPECT_TRUE(ws_set_formula(calc, cells_[i].row, cells_[i].col, print(cells_[i]).c_str())) << run_msg();
        return doc;
    }

    // One random edit, made on the workbook and the model; false when the
    // library refused it.
    bool random_edit(kiv_workbook* wb, std::string& step) {
        const int kind = pick(0, 4);
        if (kind == 4) {
            const int sheet = pick(0, 1);
            names_[sheet] = (sheet == 0 ? "Data_" : "Calc_") + std::to_string(++renames_);
            wb_rename_sheet(wb, sheet, names_[sheet].c_str());
            step = "rename to " + names_[sheet];
            return true;
        }
        const int sheet = pick(0, 1);
        const bool rows = kind < 2;
        const bool insert = kind % 2 == 0;
        int first = rows ? pick(1, 40) : pick(1, 12);
        const int count = pick(1, 3);
        // The rule's and the validation's cell stays.
        const int kept = rows ? rule_.row : rule_.col;
        if (!insert && sheet == 1 && first <= kept && kept < first + count) first = kept + 1;
        kiv_worksheet* ws = wb_get_sheet(wb, sheet);
        const bool done = rows ? (insert ? ws_insert_row(ws, first, count) : ws_delete_row(ws, first, first + count - 1))
                               : (insert ? ws_insert_col(ws, first, count) : ws_delete_col(ws, first, first + count - 1));
        step = std::string(insert ? "insert " : "delete ") + (rows ? "rows " : "columns ") + std::to_string(first) + "+" +
               std::to_string(count) + " on " + names_[sheet];
        if (!done) return false;
        edit_model(sheet, rows, first, insert ? count : -count);
        return true;
    }
};

const char* openpyxl_texts = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
names = wb.defined_names
items = names.items() if hasattr(names, "items") else [(d.name, d) for d in names.definedName]
for name, dn in sorted(items):
    out.append(name + "=" + dn.attr_text)
ws = wb.worksheets[1]
for row in ws.iter_rows():
    for cell in row:
        if cell.data_type == "f":
            out.append(cell.coordinate + cell.value)
ws_rules = [r.formula[0] for cf in ws.conditional_formatting for r in cf.rules]
out += ["rule=" + f for f in ws_rules]
out += ["validation=" + dv.formula1 for dv in ws.data_validations.dataValidation]
sys.stdout.buffer.write("\n".join(out).encode("utf-8"))
)";

TEST_F(UnknownNamesEdits, EveryReferenceFollowsItsCellAndTheUnknownPartsKeepTheirText) {
    for (int seed : {11, 12, 13}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        cells_.clear();
        names_texts_.clear();
        name_keys_.clear();
        names_[0] = "Data";
        names_[1] = "Calc";
        kiv_document* doc = build(seed);
        if (!doc) SKIP_WHILE_XLSX_MISSING();
        ASSERT_NE(doc, nullptr) << run_msg();
        kiv_workbook* wb = doc_get_workbook(doc);
        check(wb, "loaded");
        for (int i = 0; i < 40 && !HasFatalFailure(); ++i) {
            std::string step;
            if (random_edit(wb, step)) check(wb, step);
        }
        const std::string path = file(("edited" + std::to_string(seed) + ".xlsx").c_str());
        ASSERT_TRUE(doc_save(doc, path.c_str())) << run_msg();
        doc_release(doc);
        doc = load_document(path.c_str());
        ASSERT_NE(doc, nullptr) << run_msg();
        check(doc_get_workbook(doc), "reloaded");
        doc_release(doc);

        if (!package_test::have_openpyxl()) continue;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < names_texts_.size(); ++i) expected.push_back(name_keys_[i] + "=" + print(names_texts_[i]));
        std::map<std::pair<int, int>, std::string> by_cell;
        for (const text_t& text : cells_)
            if (!text.gone) by_cell[{text.row, text.col}] = col_letters(text.col) + std::to_string(text.row) + "=" + print(text);
        for (const auto& [at, line] : by_cell) expected.push_back(line);
        expected.push_back("rule=" + print(rule_));
        expected.push_back("validation=" + print(validation_));
        std::string joined;
        for (const std::string& line : expected) joined += (joined.empty() ? "" : "\n") + line;
        const auto [status, output] = package_test::run_python(file("texts.py"), openpyxl_texts, path);
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output, joined);
    }
}

}  // namespace unknown_names_edits

class UnknownNames : public interface_test::c_document_test {};

// A sheet added under a name that formulas and names kept as written give
// is read by them from then on, as the saved text is once loaded; a sheet
// renamed to such a name is not the sheet they meant: they read #REF!.
TEST_F(UnknownNames, ASheetAddedLaterIsReadFromThenARenamedOneIsNot) {
    kiv_worksheet* data = wb_add_worksheet(wb_, "Data");
    ASSERT_TRUE(ws_set_formula(data, 5, 2, "Data!A1+Sheet9!A1+SUM('Later On'!B1:B2)")) << run_msg();
    ASSERT_TRUE(wb_set_defined_name(wb_, "Far", "Sheet9!$A$1*Rate", nullptr)) << run_msg();
    ASSERT_TRUE(wb_set_defined_name(wb_, "Rate", "Data!$C$1", nullptr)) << run_msg();
    kiv_worksheet* nine = wb_add_worksheet(wb_, "sheet9");
    ASSERT_NE(nine, nullptr);
    kiv_worksheet* other = wb_add_worksheet(wb_, "Other");
    ASSERT_TRUE(ws_insert_row(nine, 1, 2));
    EXPECT_EQ(text(data, 5, 2), "A1+sheet9!A3+SUM('Later On'!B1:B2)");
    EXPECT_EQ(std::string(wb_get_defined_name_expr(wb_, 0)), "sheet9!$A$3*Rate");
    wb_rename_sheet(wb_, 2, "Later On");
    ASSERT_TRUE(ws_insert_row(other, 1, 1));
    EXPECT_EQ(text(data, 5, 2), "A1+sheet9!A3+SUM(#REF!)");
}

TEST_F(UnknownNames, TextsNoProgramCanReadAreRefusedWithTheirPlace) {
    kiv_worksheet* ws = wb_add_worksheet(wb_, "Data");
    const char* r1c1 = " is a reference in R1C1 notation, which a formula in A1 notation cannot hold.";
    const char* parameter = " cannot name a parameter of LET or LAMBDA: it reads as a cell reference.";
    const std::pair<const char*, std::string> refused[] = {
        {"R+1", std::string("Invalid formula: 'R' at position 1") + r1c1},
        {"1+c", std::string("Invalid formula: 'c' at position 3") + r1c1},
        {"SUM(rc,1)", std::string("Invalid formula: 'rc' at position 5") + r1c1},
        {"R1C*2", std::string("Invalid formula: 'R1C' at position 1") + r1c1},
        {"Data!R2C3", std::string("Invalid formula: 'R2C3' at position 6") + r1c1},
        {"LET(r,1,r+1)", std::string("Invalid formula: 'r' at position 5") + parameter},
        {"LET(x,1,A1,2,x)", std::string("Invalid formula: 'A1' at position 9") + parameter},
        {"LAMBDA(x1,x1*2)(3)", std::string("Invalid formula: 'x1' at position 8") + parameter},
        {"_xlfn.LET(_xlpm.C,1,_xlpm.C)", std::string("Invalid formula: 'C' at position 11") + parameter},
    };
    for (const auto& [formula, message] : refused) {
        EXPECT_FALSE(ws_set_formula(ws, 1, 1, formula)) << formula;
        EXPECT_EQ(run_msg(), message) << formula;
        EXPECT_EQ(text(ws, 1, 1), "(none)") << formula;
        EXPECT_FALSE(wb_set_defined_name(wb_, "Bad", (std::string("Data!$A$1+") + formula).c_str(), nullptr)) << formula;
    }
    // Whole columns R and C to D, and R2, C3 and RC1 as cells, stay.
    for (const char* kept : {"SUM(R:R)+SUM(C:D)+SUM(RC:RC)", "R2+C3+RC1", "LET(rate,1,rate+1)"}) {
        EXPECT_TRUE(ws_set_formula(ws, 2, 1, kept)) << kept << ": " << run_msg();
    }
}

// A formula reading a name before it is defined reads it once it is: its
// result goes when the name comes, and when a cell the name reads changes.
TEST_F(UnknownNames, ANameDefinedLaterIsReadByTheFormulasNamingIt) {
    kiv_worksheet* ws = wb_add_worksheet(wb_, "Data");
    ASSERT_TRUE(ws_set_num(ws, 1, 1, 4));
    ASSERT_TRUE(ws_set_formula(ws, 3, 3, "Twice+1")) << run_msg();
    ASSERT_TRUE(ws_set_formula(ws, 4, 3, "Other+1")) << run_msg();
    auto calculated = [&](int row, double value) {
        ASSERT_TRUE(ws_set_formula_num(ws, row, 3, value));
        ASSERT_NE(ws_cell_type(ws, row, 3), -1);
    };
    calculated(3, 1);
    calculated(4, 1);
    ASSERT_TRUE(wb_set_defined_name(wb_, "Twice", "Rate*2", nullptr)) << run_msg();
    EXPECT_EQ(ws_cell_type(ws, 3, 3), -1);  // not yet calculated
    EXPECT_NE(ws_cell_type(ws, 4, 3), -1);  // another name's reader keeps its result
    calculated(3, 2);
    ASSERT_TRUE(wb_set_defined_name(wb_, "Rate", "Data!$A$1", nullptr)) << run_msg();
    EXPECT_EQ(ws_cell_type(ws, 3, 3), -1);
    calculated(3, 9);
    ASSERT_TRUE(ws_set_num(ws, 1, 1, 5));  // the cell Rate reads
    EXPECT_EQ(ws_cell_type(ws, 3, 3), -1);
    EXPECT_NE(ws_cell_type(ws, 4, 3), -1);
}

// A table made after a formula named it alone is what the formula reads, as
// the saved text reads once loaded.
TEST_F(UnknownNames, ATableMadeLaterIsReadByTheFormulasNamingIt) {
    kiv_worksheet* ws = wb_add_worksheet(wb_, "Data");
    ASSERT_TRUE(ws_set_formula(ws, 9, 1, "SUM(Sales)+ROWS(sales)")) << run_msg();
    ASSERT_TRUE(ws_set_formula_num(ws, 9, 1, 1));
    ASSERT_NE(ws_add_tabledef(ws, "Sales", 1, 1, 4, 2), nullptr) << run_msg();
    EXPECT_EQ(ws_cell_type(ws, 9, 1), -1);  // its result went
    kiv_tabledef* td = ws_get_tabledef_by_name(ws, "Sales");
    td_set_display_name(td, "Revenue");
    EXPECT_EQ(text(ws, 9, 1), "SUM(Revenue)+ROWS(Revenue)");
}
