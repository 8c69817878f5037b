// Shared helpers for the cell table tests.
#pragma once

#include <string>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace kiv::test {

// A table of full sheet size, so that tests can reach its real limits through max_rows and
// max_cols.
inline mta::Table make_sheet() { return mta::Table(Rect<long long>{}, max_rows, max_cols); }

// Both corners carry the same fixed flags, because tests compare whole ranges with those the table
// returns.
inline range_t range(int r1, int c1, int r2, int c2) {
    return range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
}

// Gives the latest message, however old. A test should add an empty one before the call it checks.
inline std::string last_message() { return runtime_message::get().text(); }

// Type and value of a cell read straight from its column, e.g. "int:5",
// "double:2.5", "bool:1", "error:6", "formula:SUM(A1)", "empty".
template <typename Block, typename Data>
auto elem(const Data* data, std::size_t i) {
    // Block must fit the element type of data and i must lie within the block; neither is checked
    // here.
    return *(Block::cbegin(*data) + static_cast<std::ptrdiff_t>(i));
}

inline std::string cell_text(const mta::Table& t, int row, int col) {
    // Columns count from 1 and may be fewer than the sheet allows, so one past the last is
    // answered without indexing.
    if (col > t.columns().size()) return "empty";
    const auto& column = t.columns()[col];
    auto pos = column.data_block(row);
    const auto& blk = *pos.first;
    const auto i = pos.second;
    switch (blk.type) {
        case mdds::mtv::element_type_int32:
            return "int:" + std::to_string(elem<mdds::mtv::int32_element_block>(blk.data, i));
        case mdds::mtv::element_type_int64:
            return "int64:" + std::to_string(elem<mdds::mtv::int64_element_block>(blk.data, i));
        case mdds::mtv::element_type_double: {
            std::string s = std::to_string(elem<mdds::mtv::double_element_block>(blk.data, i));
            // to_string writes six decimals: "2.500000" becomes "2.5", and "3.000000" becomes "3."
            // and then "3". The point stops the search, so zeros before it survive.
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.') s.pop_back();
            return "double:" + s;
        }
        case mdds::mtv::element_type_boolean:
            return std::string("bool:") + (elem<mdds::mtv::boolean_element_block>(blk.data, i) ? "1" : "0");
        case mta::element_type_error:
            return "error:" + std::to_string(elem<mta::error_block>(blk.data, i).code);
        case mta::element_type_string_index:
            return "text:" + std::string(t.string_text(elem<mta::string_index_block>(blk.data, i).index));
        case mta::element_type_formula:
            return "formula:" + std::string(elem<mta::formula::formula_block>(blk.data, i)->get_expr());
        // Empty blocks end here, and so would any type without a case above.
        default:
            return "empty";
    }
}

}  // namespace kiv::test
