// Arbitrary formula text through the parser at a cell of a small workbook.
// A text that parses prints to canonical text; that text must parse again
// and print the same. The tokens then follow a row or column edit chosen by
// the input; the text they print must parse at the formula's new cell and
// print the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The tokens of the text; false when it does not parse.
bool parse(Table& t, const kiv::coord_t& cell, std::string_view text, std::string& printed) {
    try {
        const auto tokens = t.get_formula_model().parse_formula_expr(cell, text, false);
        if (tokens.empty()) return false;
        printed = kiv::mta::formula::print_formula(tokens, cell);
        return true;
    } catch (const std::runtime_error&) {
        return false;  // unclosed calls and arrays, numbers that do not convert
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static workbook_t book;
    if (size < 2) return 0;
    Table& t = *book.sheets[0];
    const kiv::coord_t cell{t.get_table_id(), 1 + data[0] * 4099, 1 + data[1] * 61};
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string printed;
    if (!parse(t, cell, text, printed)) return 0;
    std::string again;
    if (!parse(t, cell, printed, again) || again != printed) std::abort();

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
    std::vector<kiv::mta::formula::token_t> tokens;
    try {
        tokens = t.get_formula_model().parse_formula_expr(cell, text, false);
    } catch (const std::runtime_error&) {
        std::abort();  // it parsed above
    }
    kiv::mta::formula::shift_tokens(tokens, cell, to, edit);
    const std::string moved = kiv::mta::formula::print_formula(tokens, to);
    std::string moved_again;
    if (!parse(t, to, moved, moved_again) || moved_again != moved) std::abort();
    return 0;
}
