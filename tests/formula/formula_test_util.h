// Helpers of the formula cell and dependency tests: sheets of one workbook
// and formula cells read from files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mta/formula/formula_cell.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "table/table_fixture.h"

namespace kiv::test {

// Registered sheets of one new workbook (a group of its own per object).
class workbook_sheets {
public:
    mta::Table& add(const char* name) {
        sheets_.push_back(std::make_unique<mta::Table>(Rect<long long>{}, max_rows, max_cols));
        sheets_.back()->set_name(name);
        sheets_.back()->Register(1, group_);
        return *sheets_.back();
    }

private:
    static inline int next_group_ = 22000;
    int group_ = next_group_++;
    std::vector<std::unique_ptr<mta::Table>> sheets_;
};

inline coord_t at(const mta::Table& t, int row, int col) { return coord_t{t.get_table_id(), row, col}; }

// A formula read from a sheet part, handed to the table as its reader does.
inline void import_formula(mta::Table& t, int row, int col, std::string_view text,
                           const mta::formula::formula_prop_t& props = {}) {
    mta::imported_row_cells cells;
    mta::cell_raw_t raw;
    raw.row = row;
    raw.col = col;
    raw.kind = 8;
    raw.formula_expr = text;
    raw.formula_props = props;
    cells.append(raw);
    t.set_imported_row_cells_(cells);
}

inline mta::formula::formula_prop_t shared_props(int si, const range_t& ref = {}) {
    mta::formula::formula_prop_t p;
    p.type = mta::formula::formula_type_enum::shared;
    p.si = si;
    p.ref = ref;
    return p;
}

// The resolved references of a cell as "table:r1,c1:r2,c2" texts, in order.
inline std::vector<std::string> references(const mta::formula::formula_cell& cell) {
    std::vector<std::string> out;
    for (const auto& token : cell.reference_tokens()) {
        const auto& r = std::get<range_t>(token.get_value());
        out.push_back(std::to_string(r.first.table_id) + ":" + std::to_string(r.first.row) + "," +
                      std::to_string(r.first.col) + ":" + std::to_string(r.last.row) + "," +
                      std::to_string(r.last.col));
    }
    return out;
}

inline std::string ref_text(int table, int r1, int c1, int r2, int c2) {
    return std::to_string(table) + ":" + std::to_string(r1) + "," + std::to_string(c1) + ":" + std::to_string(r2) +
           "," + std::to_string(c2);
}

inline range_t cells_of(int table, int r1, int c1, int r2, int c2) {
    return range_t{{table, r1, c1, true, false, false}, {table, r2, c2, true, false, false}};
}

}  // namespace kiv::test
