// Arbitrary formula text through the parser at a cell of a small workbook.
// A text that parses prints to canonical text; that text must parse again
// to the same tokens and print the same. The tokens then follow a row or
// column edit chosen by the input; the text they print must parse at the
// formula's new cell to the moved tokens and print the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mta/formula/formula_shift.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/table/table.h"

namespace {

using kiv::mta::Table;

struct workbook_t {
    workbook_t() {
        for (const char* name : {"Sheet1", "My Sheet", "It's"}) {
            auto& t = sheets.emplace_back(std::make_unique<Table>(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols));
            t->set_name(name);
            t->Register(1, 424242);
        }
        sheets[0]->set_defined_name({"Rate", sheets[0]->get_table_id()}, "'My Sheet'!$A$1");
        sheets[0]->set_defined_name({"Total", -1}, "SUM('It''s'!$B:$B)");
    }
    std::vector<std::unique_ptr<Table>> sheets;
};

using kiv::mta::formula::token_t;

bool same_strings(const std::string* a, const std::string* b) { return a ? b && *a == *b : !b; }

// Whether two tokens mean the same: kind, value, and for references into
// other workbooks the workbook and sheet (the text as written may differ).
bool same_token(const token_t& a, const token_t& b) {
    if (a.get_opcode() != b.get_opcode() || a.get_value().index() != b.get_value().index()) return false;
    if (!same_strings(a.ext_path(), b.ext_path()) || !same_strings(a.ext_sheet(), b.ext_sheet())) return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b.get_value());
            if constexpr (std::is_same_v<T, double>) {
                return std::memcmp(&x, &y, sizeof x) == 0;
            } else if constexpr (std::is_same_v<T, kiv::datetime_base_t<1900, true>>) {
                return x.serial() == y.serial();
            } else if constexpr (std::is_same_v<T, kiv::mta::defined_name_key>) {
                return x.name == y.name && x.local_sheet_id == y.local_sheet_id;
            } else if constexpr (std::is_same_v<T, kiv::mta::tabledef_ref>) {
                return x.table_name == y.table_name && x.first_column == y.first_column &&
                       x.last_column == y.last_column && x.item == y.item && x.items == y.items &&
                       x.implied_table == y.implied_table;
            } else if constexpr (std::is_same_v<T, kiv::mta::formula::formula_error>) {
                return x.get_err_value() == y.get_err_value();
            } else {
                return x == y;
            }
        },
        a.get_value());
}

bool same_tokens(const std::vector<token_t>& a, const std::vector<token_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_token(a[i], b[i])) return false;
        // A function the table lacks prints the name it keeps.
        if (a[i].get_opcode() == kiv::mta::formula::opcode_t::function &&
            !same_strings(a[i].owned_text(), b[i].owned_text()))
            return false;
    }
    return true;
}

// The tokens of the text, and the text they print; false when it does not
// parse. The tokens view `text`.
bool parse(Table& t, const kiv::coord_t& cell, std::string_view text, std::vector<token_t>& tokens,
           std::string& printed) {
    try {
        tokens = t.get_formula_model().parse_formula_expr(cell, text, false);
        if (tokens.empty()) return false;
        printed = kiv::mta::formula::print_formula(tokens, cell);
        return true;
    } catch (const std::runtime_error&) {
        return false;  // unclosed calls and arrays, numbers that do not convert
    }
}

// The printed text must parse at the cell to the same tokens and print the same.
void check_printed(Table& t, const kiv::coord_t& cell, const std::vector<token_t>& tokens,
                   const std::string& printed) {
    std::vector<token_t> again;
    std::string printed_again;
    if (!parse(t, cell, printed, again, printed_again) || printed_again != printed || !same_tokens(tokens, again))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static workbook_t book;
    if (size < 2) return 0;
    Table& t = *book.sheets[0];
    const kiv::coord_t cell{t.get_table_id(), 1 + data[0] * 4099, 1 + data[1] * 61};
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::vector<token_t> tokens;
    std::string printed;
    if (!parse(t, cell, text, tokens, printed)) return 0;
    check_printed(t, cell, tokens, printed);

    // A row or column edit of one sheet, from the first bytes.
    kiv::mta::formula::line_edit_t edit;
    edit.rows = (data[0] & 1) == 0;
    edit.insert = (data[0] & 2) == 0;
    edit.table_id = book.sheets[data[1] % 2]->get_table_id();
    edit.limit = edit.rows ? kiv::max_rows : kiv::max_cols;
    edit.at = 1 + (data[0] * 7 + data[1]) % 40;
    edit.count = 1 + data[1] % 3;
    edit.band_first = 1;
    edit.band_last = edit.rows ? kiv::max_cols : kiv::max_rows;
    if (data[0] & 4) edit.band_last = 1 + data[1] % 5;  // a narrower band
    const kiv::coord_t to = edit.moved(cell);
    if (to.row == 0) return 0;  // the formula's own cell is deleted
    kiv::mta::formula::shift_tokens(tokens, cell, to, edit);
    check_printed(t, to, tokens, kiv::mta::formula::print_formula(tokens, to));
    return 0;
}
