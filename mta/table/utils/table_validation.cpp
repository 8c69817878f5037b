#include "mta/table/utils/table_validation.h"

#include <algorithm>
#include <utility>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

// The count handed back for an insertion of `count` lines at `at` when the
// data of the whole table reaches `last_data`: unchanged while it fits,
// otherwise never more than the lines from `at` to the end (moving a record
// further cannot put it anywhere else), so records stay in step with cells.
int fitted_count(int at, int count, int last_data, int line_count) {
    if (static_cast<long long>(last_data) + count <= line_count) return count;
    return std::min(count, line_count - at + 1);
}

}  // namespace

bool table_validation::chk_row_param(int& first, int& last) const {
    if (!table_.valid_row(first) || !table_.valid_row(last)) return refuse("Start row or end row out of range.");
    if (first > last) std::swap(first, last);
    return true;
}

bool table_validation::chk_col_param(int& first, int& last) const {
    if (!table_.valid_col(first) || !table_.valid_col(last)) return refuse("Start column or end column out of range.");
    if (first > last) std::swap(first, last);
    return true;
}

bool table_validation::chk_insert_row_param(int row, int& count) const {
    if (!table_.valid_row(row)) return refuse("Insert row out of range.");
    if (count < 1) return refuse("Insert at least one row.");
    count = fitted_count(row, count, table_.last_data_row(0, 0), table_.row_count());
    return true;
}

bool table_validation::chk_insert_col_param(int col, int& count) const {
    if (!table_.valid_col(col)) return refuse("Insert column out of range.");
    if (count < 1) return refuse("Insert at least one column.");
    count = fitted_count(col, count, table_.last_data_col(1, table_.row_count()), table_.col_count());
    return true;
}

bool table_validation::chk_delete_row_param(int& first, int& last) const {
    if (first > last) std::swap(first, last);
    if (!table_.valid_row(first) || !table_.valid_row(last)) return refuse("Delete row out of range.");
    return true;
}

bool table_validation::chk_delete_col_param(int& first, int& last) const {
    if (first > last) std::swap(first, last);
    if (!table_.valid_col(first) || !table_.valid_col(last)) return refuse("Delete column out of range.");
    return true;
}

}  // namespace kiv::mta
