// Random workbooks under random edits: sheets of numbers, formulas of
// operators, references (relative, absolute, other sheets, 3-D spans of
// sheets), ranges, SUM and its kin, ROW and COLUMN, ROWS and COUNTA, defined
// names (some read for one value: the cell on the formula's row), table
// references and tables named alone, given their
// results through the C functions (and, in some cases, through a saved and
// reloaded file); then row and column inserts and deletes, band shifts,
// sheet, table and table column renames, sheet deletions, insertions and
// moves and cell writes. Some workbooks also hold a chart (added to their
// saved file) whose series read their sheets: its formulas must follow the
// sheets' renames and read #REF! for those deleted. After every
// edit each formula that still holds a result must hold what its text, as
// the library now prints it, gives over the cells as they now are. The
// value is recomputed here by a small evaluator of the formulas the
// generator writes (and of the #REF! forms edits leave), reading cells,
// names and tables back through the C functions; a formula reading another
// formula is evaluated through that one's text, whether it holds a result
// or not. Every function the generator uses is evaluated here, so a kept
// result is right only when it is the recomputed value. Texts must also
// name only sheets, names, tables and columns that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "common/source/ziputil.h"
#include "interface/kiv.h"

namespace {

// ---- values ----

struct rnd_value {
    // The default is empty, a cell that holds nothing, which arith() later turns into 0. unknown
    // stands for a value the evaluator cannot give, such as a formula in a cycle; it passes
    // through operators like an error, and rnd_check() then compares nothing for that cell.
    enum kind_t { empty, num, text, err, unknown } kind = empty;
    double n = 0;
    int code = 0;  // ErrorCodeEnum for err
    std::string s;

    // These fill the aggregate by position (kind, n, code, s), so the order of the fields above
    // must stay as it is or every factory has to change with it.
    static rnd_value number(double v) { return rnd_value{num, v, 0, {}}; }
    static rnd_value error(int c) { return rnd_value{err, 0, c, {}}; }
    static rnd_value none() { return rnd_value{unknown, 0, 0, {}}; }
};

// Writes a value for a fault line. Ten significant digits are enough to make a difference visible
// at about the tolerance of rnd_same(), which is 1e-9 of the wanted value.
std::string rnd_show(const rnd_value& v) {
    static const char* codes[] = {"?", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    switch (v.kind) {
        case rnd_value::empty: return "empty";
        case rnd_value::num: {
            char b[40];
            std::snprintf(b, sizeof b, "%.10g", v.n);
            return b;
        }
        case rnd_value::text: return "\"" + v.s + "\"";
        // Codes index the table directly, so its entries must keep the order of the error codes; a
        // code outside 1 to 7 is printed as its number instead of reading past the table.
        case rnd_value::err: return v.code >= 1 && v.code <= 7 ? codes[v.code] : "#" + std::to_string(v.code);
        case rnd_value::unknown: return "unknown";
    }
    return "?";
}

// A text that names what does not exist, or that the evaluator cannot read.
struct rnd_bad_text {
    // Filled by rnd_eval::bad() with the reason and the position in the text. give_results() and
    // rnd_check() catch it and turn it into a fault that names the cell.
    std::string why;
};

// Names are compared without regard to case by upper-casing both the map keys and the names looked
// up. The cast to unsigned char matters because toupper() is undefined for negative values, which
// bytes above 127 may be.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

std::string col_letters(int col) {
    std::string s;
    // Column letters have no zero digit, hence the col - 1 in both places. For 28, 27 % 26 = 1
    // gives B and 27 / 26 = 1 leaves A in front, so AB; for 26, 25 gives Z and 25 / 26 = 0 ends
    // the loop. A column of 0 gives an empty string.
    for (; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
    return s;
}

std::string a1(int row, int col) { return col_letters(col) + std::to_string(row); }

// ---- the workbook as read back ----

struct rnd_area {
    // Rows and columns count from 1 and both corners are included, so a single cell has r1 == r2
    // and c1 == c2.
    kiv_worksheet* ws = nullptr;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

struct rnd_table {
    kiv_worksheet* ws = nullptr;
    // The data rows are therefore r1 + 1 to r2, and the entry i of cols is the sheet column c1 +
    // i.
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;  // header row included, no totals row
    std::vector<std::string> cols;       // upper case
};

// A picture of the workbook taken once, in the constructor: sheets, tables and names are not read
// again, and computed values are cached. After an edit a new rnd_book is needed, which is why
// rnd_check() builds its own on each call.
class rnd_book {
public:
    explicit rnd_book(kiv_workbook* wb) : wb_(wb) {
        for (int i = 0; i < wb_sheet_count(wb); ++i) {
            kiv_worksheet* ws = wb_get_sheet(wb, i);
            sheets_[upper(wb_sheet_name(wb, i))] = ws;
            // The map answers lookups by name but sorts its keys; tab order, which decides what a
            // 3-D reference spans, is kept apart here.
            order_.push_back(ws);
            for (int t = 0; t < ws_tabledef_count(ws); ++t) {
                kiv_tabledef* td = ws_get_tabledef(ws, t);
                rnd_table tab;
                tab.ws = ws;
                td_range(td, &tab.r1, &tab.c1, &tab.r2, &tab.c2);
                // One entry is pushed for each column of the range, an empty one when the library
                // gives no name, so that positions in cols stay equal to offsets from c1.
                for (int c = 0; c <= tab.c2 - tab.c1; ++c) {
                    const char* n = td_col_name(td, c);
                    tab.cols.push_back(upper(n ? n : ""));
                }
                tables_[upper(ws_get_tabledef_name(ws, t))] = tab;
            }
        }
        for (int i = 0; i < wb_defined_name_num(wb); ++i) {
            const char* n = wb_get_defined_name(wb, i, nullptr);
            const char* e = wb_get_defined_name_expr(wb, i);
            // The key holds no scope. The generator defines its names with a null sheet argument,
            // so one entry for each name is enough here.
            names_[upper(n ? n : "")] = e ? e : "";
        }
    }

    // The formula's value at the cell, recomputed from its text.
    rnd_value formula_value(kiv_worksheet* ws, int row, int col);
    // The value a reference reads. A cell with a formula goes through formula_value(), so the
    // result the library holds for it is not consulted and a wrong one cannot hide a second wrong
    // one that depends on it.
    rnd_value cell_value(kiv_worksheet* ws, int row, int col);

    kiv_worksheet* sheet(const std::string& name) const {
        auto it = sheets_.find(upper(name));
        return it == sheets_.end() ? nullptr : it->second;
    }
    // The pointer leads into the map and stays good while the book lives, since the map is filled
    // in the constructor and not changed afterwards; name() works the same way.
    const rnd_table* table(const std::string& name) const {
        auto it = tables_.find(upper(name));
        return it == tables_.end() ? nullptr : &it->second;
    }
    const std::string* name(const std::string& n) const {
        auto it = names_.find(upper(n));
        return it == names_.end() ? nullptr : &it->second;
    }
    // The sheets from `a` to `b` in tab order, both included.
    std::vector<kiv_worksheet*> span(kiv_worksheet* a, kiv_worksheet* b) const {
        // Both sheets must be in order_, which holds for those sheet() returns. A sheet move can
        // leave the first named one after the last, so the ends are swapped when needed; j + 1 is
        // there because the vector's range leaves its end out.
        auto i = std::find(order_.begin(), order_.end(), a);
        auto j = std::find(order_.begin(), order_.end(), b);
        if (i > j) std::swap(i, j);
        return std::vector<kiv_worksheet*>(i, j + 1);
    }

private:
    kiv_workbook* wb_;
    std::map<std::string, kiv_worksheet*> sheets_;
    std::vector<kiv_worksheet*> order_;  // in tab order
    std::map<std::string, rnd_table> tables_;
    std::map<std::string, std::string> names_;
    // An entry without a value marks a formula whose evaluation has begun and not ended. Meeting
    // it again means the formula reads itself, directly or through others.
    std::map<std::tuple<kiv_worksheet*, int, int>, std::optional<rnd_value>> memo_;  // nullopt: under way
    std::map<std::tuple<kiv_worksheet*, int, int>, rnd_value> plain_;               // cells without formula
    int name_depth_ = 0;
};

// An operand: a value, or an area of cells (of each sheet of a 3-D span).
struct rnd_operand {
    // Areas are carried unread, because what they give depends on the reader: ROW and ROWS use the
    // position alone, SUM goes over the cells, and an operator takes one cell through scalar().
    bool is_area = false;
    rnd_area area;
    rnd_value v;
    // When this is filled, the rectangle in area applies to each of these sheets, and area.ws is
    // just the sheet named first.
    std::vector<kiv_worksheet*> sheets;  // a 3-D reference's, else empty
};

// A column name as a structured reference writes it, its escapes ("'"
// before ' # [ ]) removed.
std::string rnd_unescaped_column(const std::string& written) {
    std::string name;
    for (std::size_t i = 0; i < written.size(); ++i) {
        // A quote makes the next character literal, whatever it is: Q''ty becomes Q'ty and Cost'#2
        // becomes Cost#2. A quote at the very end has nothing to escape and is kept.
        if (written[i] == '\'' && i + 1 < written.size()) ++i;
        name += written[i];
    }
    return name;
}

// Recursive descent over one formula text, evaluating as it reads.
class rnd_eval {
public:
    // The text is held as a view and not copied, so the caller's string must outlive the
    // evaluator. Row and column are those of the formula's cell; ROW(), This Row references and
    // one-value reads depend on them.
    rnd_eval(rnd_book& book, kiv_worksheet* ws, int row, int col, std::string_view text)
        : book_(book), ws_(ws), row_(row), col_(col), t_(text) {}

    // Reads the whole text or fails: whatever is left after a complete expression is a fault in
    // the printed formula, not something to ignore. An area left at the end is reduced to one
    // value for the formula's cell.
    rnd_value run() {
        rnd_operand o = expr();
        skip();
        if (p_ != t_.size()) bad("text after the expression");
        return scalar(o);
    }

private:
    // The position is the offset in the text being read. For a fault inside a defined name this is
    // the name's own text, not the formula's, as defined_name() runs a separate evaluator.
    [[noreturn]] void bad(const std::string& why) const {
        throw rnd_bad_text{why + " at " + std::to_string(p_)};
    }
    void skip() {
        while (p_ < t_.size() && t_[p_] == ' ') ++p_;
    }
    bool eat(char c) {
        skip();
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    char peek() {
        skip();
        return p_ < t_.size() ? t_[p_] : '\0';
    }

    // An area read for one value: its cell, or the cell of a column on the
    // formula's own row (of a row on its own column); else #VALUE!.
    rnd_value scalar(const rnd_operand& o) {
        // The order of the tests matters: a 3-D reference has no single cell to give, so it is
        // #VALUE! even when its rectangle is one cell. That test has to come before the one for a
        // single cell.
        if (!o.is_area) return o.v;
        const rnd_area& a = o.area;
        if (!o.sheets.empty()) return rnd_value::error(ERROR_VALUE);
        if (a.r1 == a.r2 && a.c1 == a.c2) return book_.cell_value(a.ws, a.r1, a.c1);
        // Reads on the formula's row, in the area's own sheet. A name for Data!$B$3:$B$9 gives B5
        // to a formula in row 5, and falls through to #VALUE! for a formula in row 12.
        if (a.c1 == a.c2 && row_ >= a.r1 && row_ <= a.r2) return book_.cell_value(a.ws, row_, a.c1);
        if (a.r1 == a.r2 && col_ >= a.c1 && col_ <= a.c2) return book_.cell_value(a.ws, a.r1, col_);
        return rnd_value::error(ERROR_VALUE);
    }
    // A number for an operator: empty is 0, text is #VALUE!.
    static rnd_value arith(const rnd_value& v) {
        // Errors and unknown pass through unchanged, so callers test for num and hand on whatever
        // else they get.
        if (v.kind == rnd_value::empty) return rnd_value::number(0);
        if (v.kind == rnd_value::text) return rnd_value::error(ERROR_VALUE);
        return v;
    }

    // The lowest precedence level. Operands are folded into left as they come, which makes equal
    // operators group from the left: 10-4-3 is (10-4)-3 = 3. Multiplication binds tighter because
    // term() has consumed it before a sign is looked at here.
    rnd_operand expr() {
        rnd_operand left = term();
        for (;;) {
            const char op = peek();
            if (op != '+' && op != '-') return left;
            ++p_;
            rnd_operand right = term();
            left = binary(op, left, right);
        }
    }
    rnd_operand term() {
        rnd_operand left = unary();
        for (;;) {
            const char op = peek();
            if (op != '*' && op != '/') return left;
            ++p_;
            rnd_operand right = unary();
            left = binary(op, left, right);
        }
    }
    // Both sides are reduced to one value before the operator is looked at. When both fail the
    // left one's error is the result, so #REF!+1/0 gives #REF! and not #DIV/0!.
    rnd_operand binary(char op, const rnd_operand& l, const rnd_operand& r) {
        const rnd_value a = arith(scalar(l));
        const rnd_value b = arith(scalar(r));
        rnd_operand out;
        if (a.kind != rnd_value::num) {
            out.v = a;
        } else if (b.kind != rnd_value::num) {
            out.v = b;
        } else if (op == '+') {
            out.v = rnd_value::number(a.n + b.n);
        } else if (op == '-') {
            out.v = rnd_value::number(a.n - b.n);
        } else if (op == '*') {
            out.v = rnd_value::number(a.n * b.n);
        } else {
            // Division by zero is caught here, since a double division would give infinity or NaN,
            // which no cell error could be compared with.
            out.v = b.n == 0 ? rnd_value::error(ERROR_DIV0) : rnd_value::number(a.n / b.n);
        }
        return out;
    }
    // Recursion lets signs repeat, as in --A1. A minus reduces its operand to a number, while a
    // plus hands its operand on untouched, so an area after it is still an area.
    rnd_operand unary() {
        if (eat('-')) {
            rnd_operand o = unary();
            rnd_value v = arith(scalar(o));
            rnd_operand out;
            out.v = v.kind == rnd_value::num ? rnd_value::number(-v.n) : v;
            return out;
        }
        if (eat('+')) return unary();
        return primary();
    }

    // A cell address at the position ("$A$1", "B7"); false when none.
    bool cell_ref(int& row, int& col) {
        // The scan runs on a copy of the position, and p_ moves on success alone. primary()
        // depends on this: after a failed try it reads the same characters again as an identifier.
        std::size_t q = p_;
        if (q < t_.size() && t_[q] == '$') ++q;
        int c = 0, letters = 0;
        // Up to four letters are taken so that a fourth can be seen and refused on the next test;
        // stopping at three would split a longer word into an address and a rest.
        while (q < t_.size() && std::isalpha(static_cast<unsigned char>(t_[q])) && letters < 4) {
            c = c * 26 + (std::toupper(static_cast<unsigned char>(t_[q])) - 'A' + 1);
            ++q;
            ++letters;
        }
        if (letters == 0 || letters > 3) return false;
        if (q < t_.size() && t_[q] == '$') ++q;
        long r = 0;
        int digits = 0;
        while (q < t_.size() && std::isdigit(static_cast<unsigned char>(t_[q])) && digits < 8) {
            r = r * 10 + (t_[q] - '0');
            ++q;
            ++digits;
        }
        // The limits are those of an xlsx sheet, 1048576 rows and 16384 columns (XFD). At most
        // eight digits were read, so r cannot overflow before this test.
        if (digits == 0 || r < 1 || r > 1048576 || c > 16384) return false;
        // What follows decides whether this was a whole address: a letter, digit, underscore, dot
        // or an opening bracket means the characters begin a longer name, a function or a table
        // reference.
        if (q < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[q])) || t_[q] == '_' || t_[q] == '.' ||
                              t_[q] == '(' || t_[q] == '['))
            return false;
        row = static_cast<int>(r);
        col = c;
        p_ = q;
        return true;
    }
    // A1 or A1:B2 on the sheet.
    rnd_operand area_ref(kiv_worksheet* ws) {
        // Called with the position on the address itself; spaces are not skipped, neither here nor
        // around the colon. Without a colon both corners are the one cell.
        rnd_operand o;
        o.is_area = true;
        o.area.ws = ws;
        if (!cell_ref(o.area.r1, o.area.c1)) bad("no cell address");
        o.area.r2 = o.area.r1;
        o.area.c2 = o.area.c1;
        if (p_ < t_.size() && t_[p_] == ':') {
            ++p_;
            int r = 0, c = 0;
            if (!cell_ref(r, c)) bad("no cell address after ':'");
            // The corners are put in order, so B7:A1 gives rows 1 to 7 and columns 1 to 2. The
            // loops over areas and the row count of ROWS need r1 <= r2 and c1 <= c2.
            o.area.r1 = std::min(o.area.r1, r);
            o.area.r2 = std::max(o.area.r2, r);
            o.area.c1 = std::min(o.area.c1, c);
            o.area.c2 = std::max(o.area.c2, c);
        }
        return o;
    }
    // An error literal, and a reference that may follow #REF! ("#REF!A1").
    rnd_operand error_literal() {
        static const std::pair<const char*, int> errs[] = {
            {"#NULL!", ERROR_NULL}, {"#DIV/0!", ERROR_DIV0}, {"#VALUE!", ERROR_VALUE}, {"#REF!", ERROR_REF},
            {"#NAME?", ERROR_NAME}, {"#NUM!", ERROR_NUM},    {"#N/A", ERROR_NA}};
        for (const auto& [lit, code] : errs) {
            const std::string_view l(lit);
            if (t_.substr(p_, l.size()) == l) {
                p_ += l.size();
                if (code == ERROR_REF) {
                    // The address after #REF! is read and thrown away. It has no bearing on the
                    // value, but left in the text it would be reported as text after the
                    // expression.
                    int r = 0, c = 0;
                    if (cell_ref(r, c) && p_ < t_.size() && t_[p_] == ':') {
                        ++p_;
                        cell_ref(r, c);
                    }
                }
                rnd_operand o;
                o.v = rnd_value::error(code);
                return o;
            }
        }
        bad("unknown error literal");
    }

    std::string identifier() {
        // The dollar sign and dot are taken along with letters, digits and underscores. The result
        // is empty when none of these stands at the position, which primary() reports as an
        // unexpected character.
        const std::size_t q = p_;
        while (p_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[p_])) || t_[p_] == '_' ||
                                  t_[p_] == '.' || t_[p_] == '$'))
            ++p_;
        return std::string(t_.substr(q, p_ - q));
    }

    // After "Sheet!" or "First:Last!": a cell, a range or a #REF! form.
    rnd_operand after_sheet(const std::string& sheet) {
        // With #REF! in place of the address the sheet's name is not looked up, and the whole
        // operand is the error.
        if (p_ < t_.size() && t_[p_] == '#') return error_literal();
        // A colon marks a 3-D reference: a sheet's name cannot contain one, so the quoted form
        // 'Data:My Sheet' can arrive here as one string and be split. Without a colon substr(0,
        // npos) is the whole name.
        const auto colon = sheet.find(':');
        kiv_worksheet* ws = book_.sheet(sheet.substr(0, colon));
        if (!ws) bad("names missing sheet '" + sheet.substr(0, colon) + "'");
        rnd_operand o = area_ref(ws);
        if (colon != std::string::npos) {
            kiv_worksheet* last = book_.sheet(sheet.substr(colon + 1));
            if (!last) bad("names missing sheet '" + sheet.substr(colon + 1) + "'");
            // When both ends are the same sheet the reference stays an ordinary area, with sheets
            // empty, and can then be read for one value as well.
            if (last != ws) o.sheets = book_.span(ws, last);
        }
        return o;
    }

    rnd_operand primary() {
        skip();
        if (p_ >= t_.size()) bad("end of text");
        const char c = t_[p_];
        if (c == '(') {
            ++p_;
            rnd_operand o = expr();
            if (!eat(')')) bad("no ')'");
            return o;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::size_t used = 0;
            // stod() takes the longest number at the front and reports its length, so in 3*A1 it
            // uses one character and leaves the operator for term().
            const double v = std::stod(std::string(t_.substr(p_)), &used);
            p_ += used;
            rnd_operand o;
            o.v = rnd_value::number(v);
            return o;
        }
        if (c == '#') return error_literal();
        if (c == '\'') {
            std::string sheet;
            for (++p_;; ++p_) {
                if (p_ >= t_.size()) bad("unclosed quote");
                if (t_[p_] == '\'') {
                    // Two quotes in a row are one quote of the name. The inner step and the loop's
                    // own step together pass both; a single quote ends the name and must be
                    // followed by the exclamation mark.
                    if (p_ + 1 < t_.size() && t_[p_ + 1] == '\'') {
                        sheet += '\'';
                        ++p_;
                        continue;
                    }
                    ++p_;
                    break;
                }
                sheet += t_[p_];
            }
            if (p_ >= t_.size() || t_[p_] != '!') bad("no '!' after a quoted sheet");
            ++p_;
            return after_sheet(sheet);
        }
        const std::size_t start = p_;
        int row = 0, col = 0;
        // The address is tried first and read again by area_ref(), which also takes a range. A
        // sheet whose name looks like a cell, such as X1, must therefore come quoted: bare, X1 is
        // taken as a cell and the exclamation mark after it ends in bad().
        if (cell_ref(row, col)) {
            p_ = start;
            return area_ref(ws_);
        }
        const std::string id = identifier();
        if (id.empty()) bad(std::string("unexpected '") + c + "'");
        if (p_ < t_.size() && t_[p_] == '!') {
            ++p_;
            return after_sheet(id);
        }
        // The colon is followed only when a letter comes next, and given back when no exclamation
        // mark ends the second name. Addresses have been ruled out above, so A1:B2 does not reach
        // this point.
        if (p_ + 1 < t_.size() && t_[p_] == ':' && std::isalpha(static_cast<unsigned char>(t_[p_ + 1]))) {
            // First:Last! of a 3-D reference.
            const std::size_t back = p_;
            ++p_;
            const std::string last = identifier();
            if (p_ < t_.size() && t_[p_] == '!') {
                ++p_;
                return after_sheet(id + ":" + last);
            }
            p_ = back;
        }
        if (p_ < t_.size() && t_[p_] == '(') {
            ++p_;
            return call(upper(id));
        }
        if (p_ < t_.size() && t_[p_] == '[') return structured(id);
        // A table's name alone is its data rows; a name of a table wins.
        if (book_.table(id)) return table_rows(id);
        return defined_name(id);
    }

    // The table must exist, which primary() has checked. The header row is left out: a table over
    // rows 14 to 20 gives rows 15 to 20.
    rnd_operand table_rows(const std::string& tname) {
        const rnd_table* t = book_.table(tname);
        rnd_operand o;
        o.is_area = true;
        o.area = rnd_area{t->ws, t->r1 + 1, t->c1, t->r2, t->c2};
        return o;
    }

    rnd_operand defined_name(const std::string& id) {
        const std::string* text = book_.name(id);
        if (!text) bad("names missing name '" + id + "'");
        // The name's text is evaluated as if it stood in the formula's cell, and by expr(), not
        // run(), so an area comes back as an area. SUM(Col_1) thus reads all of its rows, while
        // Col_1 alone is reduced later to the cell on the formula's row.
        rnd_eval inner(book_, ws_, row_, col_, *text);
        rnd_operand o = inner.expr();
        inner.skip();
        if (inner.p_ != inner.t_.size()) bad("name '" + id + "' has text after its expression");
        return o;
    }

    // T[Col], T[[#This Row],[Col]], T[@Col], T[[C1]:[C2]], T[#All], T[#Data], T[#Headers].
    rnd_operand structured(const std::string& tname) {
        const rnd_table* t = book_.table(tname);
        if (!t) bad("names missing table '" + tname + "'");
        const std::size_t open = p_;
        int depth = 0;
        for (; p_ < t_.size(); ++p_) {
            if (t_[p_] == '[') ++depth;
            // Stops on the bracket that closes the first one. In T_1[[#This Row],[Qty]] the depth
            // goes 1, 2, 1, 2, 1, 0, so the inner brackets do not end the search.
            if (t_[p_] == ']' && --depth == 0) break;
        }
        if (p_ >= t_.size()) bad("unclosed '['");
        const std::string inside(t_.substr(open + 1, p_ - open - 1));
        ++p_;
        // The bracketed items, outer brackets gone.
        std::vector<std::string> items;
        bool range_sep = false;
        // Without inner brackets the content is one item, as in T_1[Qty] or T_1[@Qty]. Otherwise
        // each inner pair gives one item, and of the characters between pairs the colon alone is
        // remembered, as it tells a span of columns from a list.
        if (inside.empty() || inside[0] != '[') {
            items.push_back(inside);
        } else {
            std::size_t q = 0;
            while (q < inside.size()) {
                if (inside[q] == '[') {
                    const std::size_t e = inside.find(']', q);
                    if (e == std::string::npos) bad("bad structured reference");
                    items.push_back(inside.substr(q + 1, e - q - 1));
                    q = e + 1;
                } else {
                    if (inside[q] == ':') range_sep = true;
                    ++q;
                }
            }
        }
        bool this_row = false, all = false, headers = false;
        std::vector<int> cols;
        for (std::string item : items) {
            item = rnd_unescaped_column(item);
            // An @ is the short form of #This Row. The rest of the item is still a column name,
            // unless nothing follows, in which case all columns of the row are meant.
            if (!item.empty() && item[0] == '@') {
                this_row = true;
                item.erase(0, 1);
                if (item.empty()) continue;
            }
            const std::string u = upper(item);
            if (u == "#THIS ROW") {
                this_row = true;
            } else if (u == "#ALL") {
                all = true;
            } else if (u == "#HEADERS") {
                headers = true;
            } else if (u == "#DATA") {
            } else {
                int found = -1;
                for (std::size_t i = 0; i < t->cols.size(); ++i)
                    if (t->cols[i] == u) found = static_cast<int>(i);
                // A formula that kept a column's old name after a rename ends here, which is how
                // the test notices it. Offsets are counted from the table's first column.
                if (found < 0) bad("names missing column '" + item + "' of " + tname);
                cols.push_back(found);
            }
        }
        // Two columns are accepted with a colon between them and not with a comma; more than two
        // are not accepted at all.
        if (cols.size() > 2 || (cols.size() == 2 && !range_sep)) bad("bad structured reference");
        rnd_operand o;
        o.is_area = true;
        o.area.ws = t->ws;
        o.area.c1 = cols.empty() ? t->c1 : t->c1 + cols.front();
        o.area.c2 = cols.empty() ? t->c2 : t->c1 + cols.back();
        if (o.area.c1 > o.area.c2) std::swap(o.area.c1, o.area.c2);
        // For a table over rows 14 to 20, a plain column gives rows 15 to 20, #All gives 14 to 20
        // and #Headers gives 14 alone.
        o.area.r1 = all || headers ? t->r1 : t->r1 + 1;
        o.area.r2 = headers ? t->r1 : t->r2;
        if (this_row) {
            // This Row needs the formula to be on the table's sheet and in one of its data rows;
            // the header row does not count. An edit can carry a formula out of that reach, and
            // the value is then #VALUE!.
            if (t->ws != ws_ || row_ <= t->r1 || row_ > t->r2) {
                rnd_operand e;
                e.v = rnd_value::error(ERROR_VALUE);
                return e;
            }
            o.area.r1 = o.area.r2 = row_;
        }
        return o;
    }

    // The name comes in upper case. Arguments are kept as operands, with areas unread, so that
    // each function below can decide what to take from them. The position stands just after the
    // opening bracket.
    rnd_operand call(const std::string& fn) {
        std::vector<rnd_operand> args;
        if (!eat(')')) {
            do {
                args.push_back(expr());
            } while (eat(','));
            if (!eat(')')) bad("no ')' after arguments");
        }
        rnd_operand out;
        if (fn == "ROW" || fn == "COLUMN") {
            const bool rows = fn == "ROW";
            if (args.empty()) {
                out.v = rnd_value::number(rows ? row_ : col_);
            } else if (args[0].is_area) {
                // The area's cells are not read: ROW and COLUMN give its top row or first column,
                // so a reference to a cell with an error still gives a number.
                out.v = rnd_value::number(rows ? args[0].area.r1 : args[0].area.c1);
            } else {
                out.v = args[0].v.kind == rnd_value::err ? args[0].v : rnd_value::error(ERROR_VALUE);
            }
            return out;
        }
        // A deleted table's #REF! argument gives itself.
        if ((fn == "ROWS" || fn == "COUNTA") && args.size() == 1 && !args[0].is_area &&
            args[0].v.kind == rnd_value::err) {
            out.v = args[0].v;
            return out;
        }
        if (fn == "ROWS") {
            if (args.size() != 1 || !args[0].is_area || !args[0].sheets.empty()) bad("ROWS takes one area");
            out.v = rnd_value::number(args[0].area.r2 - args[0].area.r1 + 1);
            return out;
        }
        if (fn == "COUNTA") {
            double n = 0;
            for (const rnd_operand& a : args) {
                if (!a.is_area) {
                    // A value given directly counts unless it is empty. In areas below, text and
                    // errors count as well, since COUNTA asks whether a cell holds something.
                    n += a.v.kind == rnd_value::empty ? 0 : 1;
                    continue;
                }
                for (int r = a.area.r1; r <= a.area.r2; ++r)
                    for (int c = a.area.c1; c <= a.area.c2; ++c) {
                        const rnd_value v = book_.cell_value(a.area.ws, r, c);
                        // An unknown cell makes the whole count unknown, so that rnd_check()
                        // leaves the cell out rather than compare it with a guess.
                        if (v.kind == rnd_value::unknown) {
                            out.v = v;
                            return out;
                        }
                        if (v.kind != rnd_value::empty) ++n;
                    }
            }
            out.v = rnd_value::number(n);
            return out;
        }
        if (fn == "ABS") {
            if (args.size() != 1) bad("ABS takes one argument");
            const rnd_value v = arith(scalar(args[0]));
            out.v = v.kind == rnd_value::num ? rnd_value::number(std::fabs(v.n)) : v;
            return out;
        }
        // SUM, MIN, MAX, COUNT: numbers of areas (text and empty cells
        // skipped), and the arguments given as values.
        std::vector<double> nums;
        // The first error met wins, going through arguments in order and through each area row by
        // row; nothing stops early, as COUNT still needs the numbers that follow.
        std::optional<rnd_value> first_error;
        for (const rnd_operand& a : args) {
            if (a.is_area) {
                const std::vector<kiv_worksheet*> sheets =
                    a.sheets.empty() ? std::vector<kiv_worksheet*>{a.area.ws} : a.sheets;
                for (kiv_worksheet* ws : sheets)
                    for (int r = a.area.r1; r <= a.area.r2; ++r)
                        for (int c = a.area.c1; c <= a.area.c2; ++c) {
                            const rnd_value v = book_.cell_value(ws, r, c);
                            if (v.kind == rnd_value::num) nums.push_back(v.n);
                            if ((v.kind == rnd_value::err || v.kind == rnd_value::unknown) && !first_error)
                                first_error = v;
                        }
            } else {
                // A value given directly is held to the operator's rules: empty is 0 and text is
                // #VALUE!, whereas the same text in an area is skipped.
                const rnd_value v = arith(a.v);
                if (v.kind == rnd_value::num) nums.push_back(v.n);
                if (v.kind != rnd_value::num && !first_error) first_error = v;
            }
        }
        // COUNT must be handled before first_error is returned: an error among its arguments is
        // passed over and does not become the result, unlike for SUM, MIN and MAX.
        if (fn == "COUNT") {
            if (first_error && first_error->kind == rnd_value::unknown) {
                out.v = *first_error;
            } else {
                out.v = rnd_value::number(static_cast<double>(nums.size()));
            }
            return out;
        }
        if (first_error) {
            out.v = *first_error;
            return out;
        }
        // With no numbers at all each of the three gives 0. MIN and MAX take the first number
        // whatever it is, because comparing with the initial 0 would make MAX of -5 and -2 come
        // out as 0.
        double r = 0;
        if (fn == "SUM") {
            for (double x : nums) r += x;
        } else if (fn == "MIN" || fn == "MAX") {
            for (std::size_t i = 0; i < nums.size(); ++i)
                if (i == 0 || (fn == "MIN" ? nums[i] < r : nums[i] > r)) r = nums[i];
        } else {
            bad("function " + fn + " is not one the generator writes");
        }
        out.v = rnd_value::number(r);
        return out;
    }

    // Shared by the nested evaluators of names and of the formulas read on the way, so all of them
    // use one cache and one set of marks for cycles.
    rnd_book& book_;
    kiv_worksheet* ws_;
    int row_, col_;
    std::string_view t_;
    std::size_t p_ = 0;
};

rnd_value rnd_book::cell_value(kiv_worksheet* ws, int row, int col) {
    // This test must come first. A formula cell also has a type and a stored result, and taking
    // those would check the library's results against themselves.
    if (ws_contains_formula(ws, row, col)) return formula_value(ws, row, col);
    const auto key = std::make_tuple(ws, row, col);
    if (auto it = plain_.find(key); it != plain_.end()) return it->second;
    rnd_value v;
    switch (ws_cell_type(ws, row, col)) {
        case 0: break;
        case 1: v = rnd_value::number(ws_get_num(ws, row, col)); break;
        case 2: {
            const char* t = ws_get_text(ws, row, col);
            v = rnd_value{rnd_value::text, 0, 0, t ? t : ""};
            break;
        }
        case 5: v = rnd_value::error(ws_get_error(ws, row, col)); break;
        // A cell type not listed here becomes unknown, which keeps formulas reading such a cell
        // out of the comparison.
        default: v = rnd_value::none(); break;
    }
    plain_[key] = v;
    return v;
}

rnd_value rnd_book::formula_value(kiv_worksheet* ws, int row, int col) {
    const auto key = std::make_tuple(ws, row, col);
    auto it = memo_.find(key);
    // Either the finished value or, for a formula still being evaluated, unknown. Without the mark
    // two formulas that read each other would recurse without end.
    if (it != memo_.end()) return it->second ? *it->second : rnd_value::none();  // a cycle
    memo_[key] = std::nullopt;
    const char* text = ws_get_formula_expr(ws, row, col);
    // If the text cannot be read the exception leaves the mark in memo_, and a later read of this
    // cell would see a cycle. Both callers return their fault at once and drop the book, so that
    // does not arise.
    rnd_value v = rnd_eval(*this, ws, row, col, text ? text : "").run();
    if (v.kind == rnd_value::empty) v = rnd_value::number(0);  // a formula reading an empty cell gives 0
    memo_[key] = v;
    return v;
}

// ---- the generator ----

const char* const rnd_sheet_names[] = {"Data", "Calc", "My Sheet"};
// Chosen to need different spelling in formulas: names with a space need quotes, X1 needs them
// because it reads as a cell, and Info, Tab and Q_3 stand bare.
const char* const rnd_rename_pool[] = {"Info", "New Data", "X1", "Q_3", "Sales 2", "Tab"};
const char* const rnd_table_cols[] = {"Qty", "Amt", "Cost"};
const char* const rnd_name_pool[] = {"Rate", "Span", "Base"};

// The layout keeps the parts apart when a workbook is built: numbers in rows 1 to 12, tables from
// row 14, formulas from column E on. Formulas there do not overwrite their inputs.
constexpr int rnd_input_rows = 12;  // numbers in A1:D12
constexpr int rnd_input_cols = 4;
constexpr int rnd_table_top = 14;  // tables over A14:C20 (header row 14)
constexpr int rnd_table_bottom = 20;

// Writes a name as a formula needs it. Data stays bare, My Sheet gets quotes, and Ins1 gets them
// too, since three letters and digits read as a cell. The chart check compares with this text
// exactly, so the rule must agree with what the library saves.
std::string rnd_quoted(const std::string& sheet) {
    bool plain = !sheet.empty() && (std::isalpha(static_cast<unsigned char>(sheet[0])) || sheet[0] == '_');
    for (char c : sheet)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') plain = false;
    // A name that reads as a cell address is quoted too.
    if (plain && sheet.size() <= 8) {
        std::size_t i = 0;
        while (i < sheet.size() && std::isalpha(static_cast<unsigned char>(sheet[i]))) ++i;
        if (i > 0 && i <= 3 && i < sheet.size()) {
            bool digits = true;
            for (std::size_t j = i; j < sheet.size(); ++j)
                if (!std::isdigit(static_cast<unsigned char>(sheet[j]))) digits = false;
            if (digits) plain = false;
        }
    }
    if (plain) return sheet;
    std::string q = "'";
    for (char c : sheet) {
        if (c == '\'') q += '\'';
        q += c;
    }
    return q + "'";
}

// The numbers of a sheet an edit inserts, in A1:D12 (the oracle script
// fills its sheet alike).
void rnd_fill_sheet(kiv_worksheet* ws) {
    // The values run from -5 to 17: the first cell is (7 + 3) % 23 - 5 = 5, and the last, row 12
    // and column 4, is 96 % 23 - 5 = -1. A change here has to be made in the oracle script as
    // well.
    for (int r = 1; r <= rnd_input_rows; ++r)
        for (int c = 1; c <= rnd_input_cols; ++c) ws_set_num(ws, r, c, (r * 7 + c * 3) % 23 - 5);
}

// Makes one workbook and its edits from one seed. What it remembers of sheets, names and tables is
// the state as built and is used for writing formulas; the edits do not update it and ask the
// workbook itself instead.
class rnd_case {
public:
    // `for_oracle`: the case is replayed in LibreOffice, which reads neither
    // quoted 3-D references nor tables named alone as this library does.
    rnd_case(unsigned seed, bool for_oracle = false) : rng_(seed), for_oracle_(for_oracle) {}

    // Each draw advances the one generator, so adding, dropping or reordering a draw changes all
    // that follows in every case. The same seed gives the same case only with the same standard
    // library, as the distributions' algorithms are left to it.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    // Each part is made absolute on its own with a chance of 0.3, so all four forms occur, from B7
    // to $B$7.
    std::string ref_text(int row, int col) {
        std::string s;
        if (chance(0.3)) s += '$';
        s += col_letters(col);
        if (chance(0.3)) s += '$';
        return s + std::to_string(row);
    }
    std::string input_ref() { return ref_text(pick(1, rnd_input_rows), pick(1, rnd_input_cols)); }
    std::string input_range() {
        const int r1 = pick(1, rnd_input_rows - 1), c1 = pick(1, rnd_input_cols);
        // The second corner is drawn from the first one on, so the range is in order; it may also
        // be a single cell, as in B3:B3.
        const int r2 = pick(r1, rnd_input_rows), c2 = pick(c1, rnd_input_cols);
        return ref_text(r1, c1) + ":" + ref_text(r2, c2);
    }
    std::string prefix(int sheet) { return rnd_quoted(sheets_[sheet]) + "!"; }

    // One operand of a formula on sheet `s` at (row, col).
    std::string atom(int s, int row) {
        const int other = pick(0, static_cast<int>(sheets_.size()) - 1);
        // Repeated labels give a form more weight: three of the seventeen draws go to form_atom().
        // The draw 13 has no label and takes the default, as any unlisted number does.
        switch (pick(0, 16)) {
            case 0: return std::to_string(pick(1, 9));
            case 1:
            case 2: return input_ref();
            case 3: return prefix(other) + input_ref();
            case 4: {
                // An earlier formula of this sheet.
                if (formulas_[s].empty()) return input_ref();
                // A cell enters this list after its formula has been set, so the reference points
                // backwards and the workbook starts without cycles through these cells.
                const auto [r, c] = formulas_[s][pick(0, static_cast<int>(formulas_[s].size()) - 1)];
                return ref_text(r, c);
            }
            case 5: return "SUM(" + input_range() + ")";
            case 6: return "SUM(" + prefix(other) + input_range() + ")";
            case 7: {
                static const char* fns[] = {"MIN", "MAX", "COUNT"};
                return std::string(fns[pick(0, 2)]) + "(" + input_range() + "," + input_ref() + ")";
            }
            case 8:
                if (names_.empty()) return input_ref();
                {
                    const auto& [n, single] = names_[pick(0, static_cast<int>(names_.size()) - 1)];
                    // A name of one cell can stand as an operand; a wider one is put in SUM, as
                    // read for one value it would mostly be #VALUE!.
                    return single ? n : "SUM(" + n + ")";
                }
            case 9:
                if (tables_.empty()) return input_ref();
                {
                    const auto& [tname, tsheet] = tables_[pick(0, static_cast<int>(tables_.size()) - 1)];
                    // This Row has a value just for a formula beside the table's data rows, 15 to
                    // 20, on the table's own sheet; elsewhere a sum over a column is written
                    // instead.
                    if (tsheet == s && row > rnd_table_top && row <= rnd_table_bottom && chance(0.7))
                        return tname + "[[#This Row],[" + rnd_table_cols[pick(0, 2)] + "]]";
                    if (chance(0.3)) return "SUM(" + tname + "[[Qty]:[Amt]])";
                    return "SUM(" + tname + "[" + rnd_table_cols[pick(0, 2)] + "])";
                }
            case 10: return pick(0, 1) ? "ROW(" + input_ref() + ")" : "COLUMN(" + input_ref() + ")";
            case 11: return pick(0, 1) ? "ROW()" : "COLUMN()";
            case 12: return "ABS(" + input_ref() + "-" + std::to_string(pick(1, 20)) + ")";
            case 14:
            case 15:
            case 16: return form_atom();
            default: return "(" + input_ref() + "+" + input_ref() + ")";
        }
    }

    // ---- 3-D references, tables named alone, names read for one value ----

    // Two sheets of the workbook as a 3-D reference's prefix, with its "!".
    std::string span_prefix() {
        const int last = static_cast<int>(sheets_.size()) - 1;
        const int a = pick(0, last);
        // The step from 1 to last, taken round the end, gives a second sheet that differs from the
        // first: with three sheets, 2 + 1 wraps to 0. This needs at least two sheets, which
        // build() makes. The pair may be against tab order.
        const int b = (a + pick(1, last)) % (last + 1);
        const std::string& x = sheets_[static_cast<std::size_t>(a)];
        const std::string& y = sheets_[static_cast<std::size_t>(b)];
        // When either name needs quotes, one pair goes round both, as in 'Data:My Sheet'!. For the
        // oracle that form is avoided: the empty prefix turns the operand into a reference to the
        // formula's own sheet.
        const bool plain = rnd_quoted(x) == x && rnd_quoted(y) == y;
        if (!plain && for_oracle_) return "";
        return (plain ? x + ":" + y : "'" + x + ":" + y + "'") + "!";
    }
    // An operand of the forms above.
    std::string form_atom() {
        switch (pick(0, 4)) {
            case 0:
            case 1: return "SUM(" + span_prefix() + (chance(0.5) ? input_range() : input_ref()) + ")";
            case 2: {
                if (tables_.empty() || for_oracle_) return input_ref();
                const std::string& tname = tables_[pick(0, static_cast<int>(tables_.size()) - 1)].first;
                static const char* forms[] = {"ROWS(%)", "SUM(%)", "COUNTA(%[#All])+ROWS(%)"};
                std::string f = forms[pick(0, 2)];
                // Each % stands for the table's name. The loop ends because the name itself
                // contains none.
                for (auto at = f.find('%'); at != std::string::npos; at = f.find('%')) f.replace(at, 1, tname);
                return f;
            }
            default: {
                if (column_names_.empty()) return input_ref();
                const std::string& nm = column_names_[pick(0, static_cast<int>(column_names_.size()) - 1)];
                return chance(0.5) ? nm : "(" + nm + "*2)";
            }
        }
    }
    // Names over one column of several rows, which a formula reading them
    // alone reads on its own row.
    void add_column_names(kiv_workbook* wb) {
        for (int k = pick(0, 2); k > 0; --k) {
            const std::string nm = "Col_" + std::to_string(k);
            const int s = pick(0, static_cast<int>(sheets_.size()) - 1);
            const int r1 = pick(1, rnd_input_rows - 1);
            const std::string col = col_letters(pick(1, rnd_input_cols));
            // The last row is drawn from r1 + 1 on, so the name covers at least two rows and
            // reading it alone really depends on the formula's row.
            const std::string expr = prefix(s) + "$" + col + "$" + std::to_string(r1) + ":$" + col + "$" +
                                     std::to_string(pick(r1 + 1, rnd_input_rows));
            // A failed ASSERT leaves this function alone, not its caller; build() therefore asks
            // for a fatal failure right after the call.
            ASSERT_TRUE(wb_set_defined_name(wb, nm.c_str(), expr.c_str(), nullptr)) << expr << ": " << run_msg();
            column_names_.push_back(nm);
        }
    }
    // A sheet inserted (filled as rnd_fill_sheet does) or moved; the
    // operation's name, sets `args` and `to`, and whether it was made.
    int sheet_order_edit(kiv_workbook* wb, int si, std::string& op, std::vector<int>& args, std::string& to) {
        const int n = wb_sheet_count(wb);
        if (chance(0.5) || n < 3) {
            op = "insert_sheet";
            // The counter makes each inserted sheet's name new within the case. A name like Ins1
            // also reads as a cell, so references to it need quotes.
            to = "Ins" + std::to_string(++inserted_);
            args = {pick(0, n)};
            kiv_worksheet* added = wb_insert_worksheet(wb, args[0], to.c_str());
            if (added) rnd_fill_sheet(added);
            return added != nullptr;
        }
        // The 1-based place it goes to, the last one included: not its own.
        op = "move_sheet";
        std::vector<int> places;
        // Places count from 1 while si counts from 0, hence si + 1 for the sheet's own place. With
        // three sheets and si = 1 the choice is between 1 and 3.
        for (int place = 1; place <= n; ++place)
            if (place != si + 1) places.push_back(place);
        if (places.empty()) {
            op = "none";
            return 1;
        }
        args = {places[static_cast<std::size_t>(pick(0, static_cast<int>(places.size()) - 1))]};
        wb_shift_sheet(wb, si, args[0]);
        return 1;
    }
    // One to three operands joined by random operators without brackets, so precedence between
    // them matters to the result.
    std::string formula(int s, int row) {
        static const char ops[] = {'+', '-', '*', '/'};
        std::string f = atom(s, row);
        for (int n = pick(0, 2); n > 0; --n) f += std::string(1, ops[pick(0, 3)]) + atom(s, row);
        return f;
    }

    // Builds the workbook (a refusal fails the test).
    void build(kiv_workbook* wb) {
        // The steps depend on each other: sheets, then tables and names, then formulas, which
        // mention all of them and would be refused or wrong if they came first.
        const int n = pick(2, 3);
        for (int i = 0; i < n; ++i) {
            sheets_.push_back(rnd_sheet_names[i]);
            ws_.push_back(wb_add_worksheet(wb, rnd_sheet_names[i]));
            ASSERT_NE(ws_.back(), nullptr) << run_msg();
        }
        formulas_.resize(n);
        for (int i = 0; i < n; ++i) {
            for (int r = 1; r <= rnd_input_rows; ++r)
                for (int c = 1; c <= rnd_input_cols; ++c)
                    if (chance(0.85)) ws_set_num(ws_[i], r, c, pick(-9, 30));
            if (i == 0 || chance(0.4)) {
                // Not T1: a table's name alone must not read as a cell.
                const std::string tname = "T_" + std::to_string(i + 1);
                for (int c = 1; c <= 3; ++c) ws_set_text(ws_[i], rnd_table_top, c, rnd_table_cols[c - 1]);
                for (int r = rnd_table_top + 1; r <= rnd_table_bottom; ++r)
                    for (int c = 1; c <= 3; ++c) ws_set_num(ws_[i], r, c, pick(0, 40));
                ASSERT_NE(ws_add_tabledef(ws_[i], tname.c_str(), rnd_table_top, 1, rnd_table_bottom, 3), nullptr)
                    << run_msg();
                tables_.emplace_back(tname, i);
            }
        }
        add_column_names(wb);
        if (::testing::Test::HasFatalFailure()) return;
        for (int k = pick(1, 3); k > 0; --k) {
            // Goes down from k, so the names used are the first k of the pool and no name is
            // defined twice.
            const std::string nm = rnd_name_pool[k - 1];
            const int s = pick(0, n - 1);
            const bool single = chance(0.4);
            const int r1 = pick(1, rnd_input_rows - 1), c1 = pick(1, rnd_input_cols);
            std::string expr = prefix(s) + "$" + col_letters(c1) + "$" + std::to_string(r1);
            if (!single)
                expr += ":$" + col_letters(pick(c1, rnd_input_cols)) + "$" + std::to_string(pick(r1, rnd_input_rows));
            ASSERT_TRUE(wb_set_defined_name(wb, nm.c_str(), expr.c_str(), nullptr)) << expr << ": " << run_msg();
            names_.emplace_back(nm, single);
        }
        // Formulas in F1:I20, and beside the tables in E15:E20.
        for (int i = 0; i < n; ++i) {
            std::set<std::pair<int, int>> used;
            for (int k = pick(6, 12); k > 0; --k) {
                int r = pick(1, rnd_table_bottom), c = pick(6, 9);
                // A cell drawn a second time is passed over and still uses up its turn, so a sheet
                // may get fewer formulas than were drawn. Overwriting would leave formulas_ with a
                // cell listed twice.
                if (!used.insert({r, c}).second) continue;
                const std::string f = formula(i, r);
                ASSERT_TRUE(ws_set_formula(ws_[i], r, c, f.c_str())) << f << ": " << run_msg();
                formulas_[i].emplace_back(r, c);
            }
            for (const auto& [tname, ts] : tables_) {
                if (ts != i) continue;
                for (int r = rnd_table_top + 1; r <= rnd_table_bottom; ++r) {
                    if (!chance(0.5)) continue;
                    const std::string f = tname + "[[#This Row],[" + rnd_table_cols[pick(0, 2)] + "]]*2" +
                                          (chance(0.5) ? "+" + atom(i, r) : "");
                    ASSERT_TRUE(ws_set_formula(ws_[i], r, 5, f.c_str())) << f << ": " << run_msg();
                }
            }
        }
    }

    // Gives every formula its recomputed result; the fault when a text
    // cannot be read, else "".
    std::string give_results(kiv_workbook* wb) {
        // One book serves all the cells although results are written meanwhile: it reads a formula
        // cell by its text, so the results stored here do not change what it computes next. The
        // fixed bounds cover the cells build() puts formulas in, before edits move them.
        rnd_book book(wb);
        for (int i = 0; i < wb_sheet_count(wb); ++i) {
            kiv_worksheet* ws = wb_get_sheet(wb, i);
            for (int r = 1; r <= rnd_table_bottom; ++r)
                for (int c = 1; c <= 9; ++c) {
                    if (!ws_contains_formula(ws, r, c)) continue;
                    rnd_value v;
                    try {
                        v = book.formula_value(ws, r, c);
                    } catch (const rnd_bad_text& e) {
                        return std::string(wb_sheet_name(wb, i)) + "!" + a1(r, c) + " '" +
                               ws_get_formula_expr(ws, r, c) + "': " + e.why;
                    }
                    // A text or an unknown value stores nothing, and the formula is left without a
                    // result.
                    if (v.kind == rnd_value::num) {
                        ws_set_formula_num(ws, r, c, v.n);
                    } else if (v.kind == rnd_value::err) {
                        ws_set_formula_error(ws, r, c, static_cast<ErrorCodeEnum>(v.code));
                    } else if (v.kind == rnd_value::empty) {
                        ws_set_formula_num(ws, r, c, 0);
                    }
                }
        }
        return {};
    }

    // One random edit; returns its description.
    // One random edit, made; `line` gets it as tab-separated fields
    // (operation, sheet, numbers or new name, then "refused" when refused).
    std::string edit(kiv_workbook* wb, std::string& line) {
        const int n = wb_sheet_count(wb);
        const int si = pick(0, n - 1);
        kiv_worksheet* ws = wb_get_sheet(wb, si);
        // The name is taken before the edit, because a rename or deletion would otherwise leave
        // the log with a name that does not lead to the sheet the step was applied to.
        const std::string sn = wb_sheet_name(wb, si);
        // These are drawn whatever the operation turns out to be. The rows reach 22 and the
        // columns 10, a little past the cells in use, so edits at and beyond the edge occur too.
        const int r = pick(1, 22), c = pick(1, 10), k = pick(1, 3);
        const int lo = pick(1, 10), hi = pick(lo, std::min(lo + 4, 10));
        std::string op, to;
        std::vector<int> args;
        int ok = 1;
        switch (pick(0, 16)) {
            case 0:
            case 1: op = "insert_row", args = {r, k}, ok = ws_insert_row(ws, r, k); break;
            case 2:
            // The end is included: from row 5 with k = 2 the rows 5 and 6 go. The arguments are
            // logged just as they are passed, for the replay.
            case 3: op = "delete_row", args = {r, r + k - 1}, ok = ws_delete_row(ws, r, r + k - 1); break;
            case 4: op = "insert_col", args = {c, k}, ok = ws_insert_col(ws, c, k); break;
            case 5: op = "delete_col", args = {c, c + k - 1}, ok = ws_delete_col(ws, c, c + k - 1); break;
            case 6: op = "shift_range_down", args = {lo, hi, r, k}, ok = ws_shift_range_down(ws, lo, hi, r, k); break;
            case 7:
                // The start is raised to k + 1 at least, so that moving up by k stays on the
                // sheet: with r = 1 and k = 3 it starts at row 4, which lands on row 1. The left
                // shift does the same with columns.
                op = "shift_range_up", args = {lo, hi, std::max(r, k + 1), k};
                ok = ws_shift_range_up(ws, lo, hi, args[2], k);
                break;
            case 8: op = "shift_range_right", args = {lo, hi, c, k}, ok = ws_shift_range_right(ws, lo, hi, c, k); break;
            case 9:
                op = "shift_range_left", args = {lo, hi, std::max(c, k + 1), k};
                ok = ws_shift_range_left(ws, lo, hi, args[2], k);
                break;
            case 10:
                to = rnd_rename_pool[pick(0, 5)];
                if (chance(0.5)) {
                    op = "wb_rename_sheet";
                    wb_rename_sheet(wb, si, to.c_str());
                    // No result is used from this call, so the name read back tells whether it
                    // worked. A sheet renamed to the name it already has counts as done.
                    ok = wb_sheet_name(wb, si) == to;
                } else {
                    op = "ws_set_name";
                    ok = ws_set_name(ws, to.c_str());
                }
                break;
            case 14:
            case 15: ok = sheet_order_edit(wb, si, op, args, to); break;
            case 11:
                // The last sheet is not deleted: with one sheet left, or in the other four of ten
                // draws, the sheet's first table is renamed if it has one.
                if (n > 1 && chance(0.6)) {
                    op = "delete_sheet";
                    wb_delete_sheet(wb, si);
                    ok = wb_sheet_count(wb) == n - 1;
                } else if (ws_tabledef_count(ws) > 0) {
                    op = "rename_table";
                    to = chance(0.5) ? "Sales" : "Tb_x";
                    ok = ws_set_tabledef_name(ws, 0, to.c_str());
                } else {
                    op = "none";
                }
                break;
            case 16:
                column_rename_edit(ws, op, args, to, ok);
                break;
            default: {
                // Writes within rows 1 to 20 and columns A to E, so besides inputs it can hit a
                // table's cells or replace a formula in column E.
                const int wr = pick(1, rnd_table_bottom), wc = pick(1, 5), v = pick(-5, 50);
                op = "set_num", args = {wr, wc, v}, ok = ws_set_num(ws, wr, wc, v);
                break;
            }
        }
        std::string shown = op + "(" + sn;
        line = op + "\t" + sn;
        for (int a : args) {
            shown += "," + std::to_string(a);
            line += "\t" + std::to_string(a);
        }
        if (!to.empty()) {
            shown += "->" + to;
            line += "\t" + to;
        }
        shown += ")";
        // A refusal is not a fault. The step is logged as refused, and the check that follows
        // still runs over the workbook the refusal left behind.
        if (!ok) {
            shown += " refused";
            line += "\trefused";
        }
        return shown;
    }

    // A sheet renamed, or deleted when it is not the last one; logged as
    // edit() logs it.
    std::string sheet_edit(kiv_workbook* wb, std::string& line) {
        // Used half the time on workbooks with a chart, since renames and deletions are what its
        // formulas must follow.
        const int n = wb_sheet_count(wb);
        const int si = pick(0, n - 1);
        const std::string sn = wb_sheet_name(wb, si);
        std::string op, to;
        int ok = 1;
        if (n > 1 && chance(0.4)) {
            op = "delete_sheet";
            wb_delete_sheet(wb, si);
            ok = wb_sheet_count(wb) == n - 1;
        } else {
            op = "wb_rename_sheet";
            to = rnd_rename_pool[pick(0, 5)];
            wb_rename_sheet(wb, si, to.c_str());
            ok = wb_sheet_name(wb, si) == to;
        }
        line = op + "\t" + sn + (to.empty() ? "" : "\t" + to) + (ok ? "" : "\trefused");
        return op + "(" + sn + (to.empty() ? "" : "->" + to) + ")" + (ok ? "" : " refused");
    }

    // A column of the sheet's first table renamed to a name of the pool,
    // some of whose characters a reference escapes; "none" on a sheet
    // without tables.
    void column_rename_edit(kiv_worksheet* ws, std::string& op, std::vector<int>& args, std::string& to, int& ok) {
        // The first three may be the column's own name or one already taken by a neighbour. Q'ty
        // and Cost#2 are there for the escapes that rnd_unescaped_column() takes off again.
        static const char* const names[] = {"Qty", "Amt", "Cost", "Units", "Net Amt", "Q'ty", "Cost#2"};
        if (ws_tabledef_count(ws) == 0) {
            op = "none";
            return;
        }
        op = "rename_column";
        const int col = pick(0, 2);
        args = {col};
        to = names[pick(0, 6)];
        ok = td_set_col_name(ws_get_tabledef(ws, 0), col, to.c_str());
    }

private:
    std::mt19937 rng_;
    std::vector<std::string> sheets_;
    std::vector<kiv_worksheet*> ws_;
    std::vector<std::vector<std::pair<int, int>>> formulas_;
    std::vector<std::pair<std::string, bool>> names_;      // name, single cell
    std::vector<std::pair<std::string, int>> tables_;      // name, sheet
    std::vector<std::string> column_names_;                // read for one value
    int inserted_ = 0;                                     // sheets inserted by edits
    bool for_oracle_ = false;
};

bool rnd_same(const rnd_value& held, const rnd_value& want) {
    if (held.kind == rnd_value::num && want.kind == rnd_value::empty) return held.n == 0;
    if (held.kind != want.kind) return false;
    if (held.kind == rnd_value::err) return held.code == want.code;
    // The tolerance grows with the wanted value but not below 1e-9: for 2000000 it is 0.002, for
    // 0.5 it is 1e-9. The order in which a sum is taken may change the last digits.
    if (held.kind == rnd_value::num) return std::fabs(held.n - want.n) <= 1e-9 * std::max(1.0, std::fabs(want.n));
    return true;
}

// Every formula of the workbook with a result holds its recomputed value,
// and every text names only what exists; the first fault found, or "".
std::string rnd_check(kiv_workbook* wb) {
    // A fresh book, so that sheets, names and cached values are those after the latest edit.
    rnd_book book(wb);
    for (int i = 0; i < wb_sheet_count(wb); ++i) {
        kiv_worksheet* ws = wb_get_sheet(wb, i);
        int last_row = 0, last_col = 0;
        if (!ws_last_data_cell(ws, &last_row, &last_col)) continue;
        for (int r = 1; r <= last_row; ++r)
            for (int c = 1; c <= last_col; ++c) {
                if (!ws_contains_formula(ws, r, c)) continue;
                const std::string where = rnd_quoted(wb_sheet_name(wb, i)) + "!" + a1(r, c) + " '" +
                                          ws_get_formula_expr(ws, r, c) + "'";
                rnd_value want;
                try {
                    // Evaluated before the type is looked at, so that a formula without a result
                    // still has its text checked for names that no longer exist.
                    want = book.formula_value(ws, r, c);
                } catch (const rnd_bad_text& e) {
                    return where + ": " + e.why;
                }
                const int type = ws_cell_type(ws, r, c);
                // A formula may lose its result in an edit, and that is accepted; what is checked
                // is that a result still held is right.
                if (type == -1 || want.kind == rnd_value::unknown) continue;  // no result, or a cycle
                rnd_value held;
                if (type == 1) {
                    held = rnd_value::number(ws_get_num(ws, r, c));
                } else if (type == 5) {
                    held = rnd_value::error(ws_get_error(ws, r, c));
                } else {
                    // Any other type becomes a text that names it, which does not match a number
                    // or an error and shows the type in the fault line.
                    held = rnd_value{rnd_value::text, 0, 0, "type " + std::to_string(type)};
                }
                if (!rnd_same(held, want)) return where + " held " + rnd_show(held) + " want " + rnd_show(want);
            }
    }
    return {};
}

// The process number keeps test programs running side by side from writing the same file. Within
// one process the cases run in turn and reuse the name.
std::string rnd_scratch(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("kiv_random_edits_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// Saves and loads the document back (results come from the file's cached
// values); the new document, or nullptr with the reason in `why`.
kiv_document* rnd_reload(kiv_document* doc, std::string& why) {
    // Takes over the document: it is released on success and on failure alike, so the caller must
    // use the returned one and fetch workbook and sheets from it again.
    const std::string path = rnd_scratch("case.xlsx");
    if (!doc_save(doc, path.c_str())) {
        why = std::string("save failed: ") + run_msg();
        doc_release(doc);
        return nullptr;
    }
    doc_release(doc);
    kiv_document* back = load_document(path.c_str());
    std::filesystem::remove(path);
    if (!back) why = std::string("load failed: ") + run_msg();
    return back;
}

// ---- a chart kept as read ----

// The chart's formulas: the series name (c:tx/c:strRef), categories and
// values, each reading a sheet; and the sheet that holds the chart.
struct rnd_chart {
    struct ref_t {
        // Used to write the chart and to find the sheet again after loading. From then on ws
        // identifies it, since positions shift with edits and the names change.
        int sheet = 0;  // the sheet's position when the chart was added
        kiv_worksheet* ws = nullptr;
        std::string cells;
    };
    std::vector<ref_t> refs;
    kiv_worksheet* holder = nullptr;
};

// One package entry replaced or added while a package is copied.
void rnd_copy_package(const std::string& from, const std::string& to,
                      const std::map<std::string, std::string>& replaced) {
    kiv::zip_archive in;
    in.open_zip_file(from);
    kiv::zip_archive out;
    out.create_zip_file(to);
    // Entries found in the package are replaced at their place and struck off; what remains in
    // left afterwards is new and is appended at the end.
    std::map<std::string, std::string> left = replaced;
    const auto put = [&out](const std::string& name, const std::string& bytes) {
        out.add_file_to_zip(name);
        out.write_file_stream(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
        out.close_file_in_zip();
    };
    for (const auto& entry : in.entries()) {
        const auto it = left.find(entry.name);
        put(entry.name, it != left.end() ? it->second : in.read_entry(entry.name));
        if (it != left.end()) left.erase(it);
    }
    for (const auto& [name, bytes] : left) put(name, bytes);
    in.close_zip_file();
    out.close_zip_file();
}

// Saves the document, adds to its first sheet a drawing with a chart whose
// series read random sheets, and loads it back; the new document, or
// nullptr with the reason in `why`.
kiv_document* rnd_add_chart(kiv_document* doc, rnd_case& gen, rnd_chart& chart, std::string& why) {
    const std::string plain = rnd_scratch("plain.xlsx");
    const std::string path = rnd_scratch("chart.xlsx");
    kiv_workbook* wb = doc_get_workbook(doc);
    const int n = wb_sheet_count(wb);
    const char* const cells[] = {"$A$1", "$A$1:$A$5", "$B$1:$B$5"};
    // Three references in the order in which they appear in the chart: series name, categories,
    // values. rnd_check_chart() compares them in that order.
    for (const char* c : cells) chart.refs.push_back({gen.pick(0, n - 1), nullptr, c});
    // Reads sheet names from the document, so the chart's text must be complete before the
    // document is released below. The names need no XML escapes, as those build() uses contain
    // neither & nor <.
    const auto f = [&](const rnd_chart::ref_t& r) {
        return "<c:f>" + rnd_quoted(wb_sheet_name(wb, r.sheet)) + "!" + r.cells + "</c:f>";
    };
    const std::string chart_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<c:chartSpace "
        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:layout/>"
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:ser><c:idx val=\"0\"/>"
        "<c:order val=\"0\"/><c:tx><c:strRef>" + f(chart.refs[0]) + "</c:strRef></c:tx><c:cat><c:numRef>" +
        f(chart.refs[1]) + "</c:numRef></c:cat><c:val><c:numRef>" + f(chart.refs[2]) +
        "</c:numRef></c:val></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart><c:catAx>"
        "<c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
        "<c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling>"
        "<c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/><c:axPos val=\"l\"/>"
        "<c:crossAx val=\"1\"/></c:valAx></c:plotArea></c:chart></c:chartSpace>";
    const std::string drawing_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr "
        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:from>"
        "<xdr:col>10</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
        "<xdr:to><xdr:col>16</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>15</xdr:row><xdr:rowOff>0</xdr:rowOff>"
        "</xdr:to><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
        "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" "
        "cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/"
        "chart\"><c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/>"
        "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
    if (!doc_save(doc, plain.c_str())) {
        why = std::string("save failed: ") + run_msg();
        doc_release(doc);
        return nullptr;
    }
    doc_release(doc);

    kiv::zip_archive in;
    in.open_zip_file(plain);
    // The first sheet is taken to be saved as sheet1.xml, and the drawing is put there;
    // chart.holder is set to match after loading.
    std::string sheet = in.read_entry("xl/worksheets/sheet1.xml");
    std::string rels = in.contains("xl/worksheets/_rels/sheet1.xml.rels")
                           ? in.read_entry("xl/worksheets/_rels/sheet1.xml.rels")
                           : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
    std::string types = in.read_entry("[Content_Types].xml");
    in.close_zip_file();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The relationship's Id ties the sheet to its drawing: the element inserted into the sheet
    // names the same rIdChart. The drawing finds its chart in the same way through its own
    // relationships.
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Id=\"rIdChart\" Type=\"" + rel + "/drawing\" Target=\"../drawings/rnd_drawing.xml\"/>");
    // The drawing element stands before the sheet's legacy drawing and tables.
    std::size_t at = sheet.find("<legacyDrawing");
    if (at == std::string::npos) at = sheet.find("<tableParts");
    if (at == std::string::npos) at = sheet.find("</worksheet>");
    // The prefix r must be declared for r:id to be readable, so it is added on the element itself
    // when the sheet does not declare it.
    const std::string r_ns = sheet.find("xmlns:r=") == std::string::npos ? " xmlns:r=\"" + rel + "\"" : "";
    sheet.insert(at, "<drawing" + r_ns + " r:id=\"rIdChart\"/>");
    types.insert(types.find("</Types>"),
                 "<Override PartName=\"/xl/drawings/rnd_drawing.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
                 "<Override PartName=\"/xl/charts/rnd_chart.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>");
    rnd_copy_package(plain, path,
                     {{"xl/worksheets/sheet1.xml", sheet},
                      {"xl/worksheets/_rels/sheet1.xml.rels", rels},
                      {"[Content_Types].xml", types},
                      {"xl/drawings/rnd_drawing.xml", drawing_xml},
                      {"xl/drawings/_rels/rnd_drawing.xml.rels",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                       "Id=\"rId1\" Type=\"" + rel + "/chart\" Target=\"../charts/rnd_chart.xml\"/></Relationships>"},
                      {"xl/charts/rnd_chart.xml", chart_xml}});
    std::filesystem::remove(plain);
    kiv_document* back = load_document(path.c_str());
    std::filesystem::remove(path);
    if (!back) {
        why = std::string("load failed: ") + run_msg();
        return nullptr;
    }
    kiv_workbook* loaded = doc_get_workbook(back);
    // Positions become sheet pointers here, before any edit, while the order is still the one they
    // were drawn for.
    for (auto& r : chart.refs) r.ws = wb_get_sheet(loaded, r.sheet);
    chart.holder = wb_get_sheet(loaded, 0);
    return back;
}

// The chart's formulas, saved now, name the sheets they read by their
// names now, and #REF! for those deleted; the chart goes with its sheet.
// The fault, or "".
std::string rnd_check_chart(kiv_document* doc, const rnd_chart& chart) {
    kiv_workbook* wb = doc_get_workbook(doc);
    std::map<kiv_worksheet*, int> now;
    // Maps the sheets that exist now to their positions. The kept pointers are only looked up as
    // keys, so one to a deleted sheet is not followed.
    for (int i = 0; i < wb_sheet_count(wb); ++i) now[wb_get_sheet(wb, i)] = i;
    std::vector<std::string> want;
    // With the holder deleted nothing is wanted, and the saved file must then have no chart
    // formulas either. The cells are expected as first written, with the sheet's name alone
    // changing.
    if (now.count(chart.holder))
        for (const auto& r : chart.refs)
            want.push_back(now.count(r.ws) ? rnd_quoted(wb_sheet_name(wb, now[r.ws])) + "!" + r.cells : "#REF!");
    const std::string path = rnd_scratch("chart_check.xlsx");
    if (!doc_save(doc, path.c_str())) return std::string("save failed: ") + run_msg();
    kiv::zip_archive zip;
    zip.open_zip_file(path);
    std::string xml;
    for (const auto& e : zip.entries())
        if (e.name.find("charts/") != std::string::npos && e.name.find("_rels") == std::string::npos)
            xml = zip.read_entry(e.name);
    zip.close_zip_file();
    std::filesystem::remove(path);
    std::vector<std::string> got;
    for (std::size_t at = xml.find("<c:f>"); at != std::string::npos; at = xml.find("<c:f>", at + 1)) {
        const std::size_t end = xml.find("</c:f>", at);
        std::string text = xml.substr(at + 5, end - at - 5);
        // An apostrophe may be saved plainly or as an entity, and both mean the same; turning the
        // entity back makes the comparison independent of that choice.
        for (std::size_t q = text.find("&apos;"); q != std::string::npos; q = text.find("&apos;", q + 1))
            text.replace(q, 6, "'");
        got.push_back(text);
    }
    if (got == want) return {};
    std::string shown = "chart reads";
    for (const auto& g : got) shown += " [" + g + "]";
    shown += ", want";
    for (const auto& w : want) shown += " [" + w + "]";
    return shown;
}

// The index is added to this for each case, so a case depends on its own number alone and can be
// run again without those before it.
constexpr unsigned rnd_seed = 20240611;
constexpr int rnd_cases = 300;

// Where cases are written for the LibreOffice check (scripts/edit_oracle.py):
// each case's workbook before the edits, after them (as saved here) and its
// edits, one a line, for the first KIV_EDIT_ORACLE_CASES cases (40 when
// unset). Unset in the suite.
const char* rnd_oracle_dir(int index) {
    const char* dir = std::getenv("KIV_EDIT_ORACLE_OUT");
    const char* count = std::getenv("KIV_EDIT_ORACLE_CASES");
    // Cases from the count on give null and run as in the suite. A count that is not a number
    // reads as 0, so no case is written.
    if (!dir || !*dir || index >= (count ? std::atoi(count) : 40)) return nullptr;
    return dir;
}

// Runs case `index`; the first fault as one line, or "".
std::string rnd_run(int index) {
    const char* dump = rnd_oracle_dir(index);
    const std::string stem = dump ? std::string(dump) + "/case_" + std::to_string(index) : "";
    // Writing for the oracle changes which forms the generator uses, and with them the later
    // draws, so case 7 written out is not the case 7 of the ordinary run.
    rnd_case gen(rnd_seed + static_cast<unsigned>(index), dump != nullptr);
    kiv_document* doc = create_document();
    kiv_workbook* wb = doc_get_workbook(doc);
    gen.build(wb);
    // The framework has already recorded the failure, so no fault line is returned; the test sees
    // the same flag and stops.
    if (::testing::Test::HasFatalFailure()) {
        doc_release(doc);
        return {};
    }
    std::string out;
    std::string fault = gen.give_results(wb);
    // One case in four (1, 5, 9 and so on) is read back from a file before the edits. Of the 300
    // that is 75, and 19 of them, those with index % 16 == 1, get a chart as well.
    std::string steps = index % 4 == 1 && !dump ? "reload" : "";
    auto report = [&](const std::string& what) {
        return "case " + std::to_string(index) + " [" + steps + "] " + what;
    };
    if (!fault.empty()) {
        doc_release(doc);
        return report("before the edits: " + fault);
    }
    if (dump) doc_save(doc, (stem + "_before.xlsx").c_str());
    // A quarter of the workbooks read back from a file hold a chart over
    // their sheets, and have their sheets renamed and deleted more often.
    rnd_chart chart;
    if (!steps.empty() && index % 16 == 1) {
        steps += " with a chart";
        doc = rnd_add_chart(doc, gen, chart, fault);
        // The old document has been released inside the call, also when it fails, so there is
        // nothing left to release here.
        if (!doc) return report(fault);
        wb = doc_get_workbook(doc);
        if (fault = rnd_check_chart(doc, chart); !fault.empty()) return report(fault);
    } else if (!steps.empty()) {
        doc = rnd_reload(doc, fault);
        if (!doc) return report(fault);
        wb = doc_get_workbook(doc);
    }
    // Checked once before any edit, so that a fault which comes from giving or reloading the
    // results is not blamed on the first edit.
    if (fault = rnd_check(wb); !fault.empty()) out = report(fault);
    std::string lines;
    // The first fault ends the steps, except when the case is written out: then the remaining
    // edits are still made and logged, so that the saved workbook and the list of edits agree.
    for (int e = gen.pick(1, 4); e > 0 && (out.empty() || dump); --e) {
        std::string line;
        const std::string shown = chart.holder && gen.chance(0.5) ? gen.sheet_edit(wb, line) : gen.edit(wb, line);
        lines += line + "\n";
        if (!out.empty()) continue;
        steps += (steps.empty() ? "" : "; ") + shown;
        if (fault = rnd_check(wb); !fault.empty()) out = report(fault);
        // Only renames and deletions reach the chart.
        const bool names = line.rfind("wb_rename", 0) == 0 || line.rfind("ws_set_name", 0) == 0 ||
                           line.rfind("delete_sheet", 0) == 0;
        if (out.empty() && chart.holder && names)
            if (fault = rnd_check_chart(doc, chart); !fault.empty()) out = report(fault);
    }
    if (dump) {
        doc_save(doc, (stem + "_after.xlsx").c_str());
        std::ofstream(stem + "_edits.txt") << lines;
    } else if (out.empty() && index % 4 == 3) {
        steps += "; save+reload";
        doc = rnd_reload(doc, fault);
        if (!doc) return report(fault);
        wb = doc_get_workbook(doc);
        if (fault = rnd_check(wb); !fault.empty()) out = report(fault);
    }
    doc_release(doc);
    return out;
}

TEST(RandomEdits, KeptResultsMatchTheirMovedText) {
    std::vector<std::string> faults;
    for (int i = 0; i < rnd_cases; ++i) {
        std::string f = rnd_run(i);
        // A fatal failure while building concerns the generator, so the remaining cases are not
        // run.
        if (::testing::Test::HasFatalFailure()) return;
        if (!f.empty()) faults.push_back(std::move(f));
    }
    std::string shown;
    // At most twelve faults are listed, while the message gives the full count. Each line holds
    // the case's number and its steps, enough to repeat it.
    for (std::size_t i = 0; i < faults.size() && i < 12; ++i) shown += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << rnd_cases << " cases fail:" << shown;
}

}  // namespace
