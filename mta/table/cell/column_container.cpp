/*
 * Keeps a table's columns in a deque and carries out structural edits on them: inserting, deleting
 * and shifting rows or columns, over the whole table or within a band. Row edits are passed on to
 * the columns, while column edits insert or erase Column objects or move cell ranges between them.
 * Formula cells carry their column's number, so code that changes a column's position sets that
 * number again afterwards. Reading walks the typed blocks of each column and copies them into an
 * mdds matrix, turning string indexes into text through the table.
 */
#include "mta/table/cell/column_container.h"

#include <algorithm>
#include <string>

#include "mta/table/table.h"

namespace kiv::mta {

// A negative count becomes 0 before the cast; cast as it is, it would turn into a huge unsigned
// number and fill the container up to max_cols.
column_container::column_container(Table& table, int rows, int count) : rows_(rows), table_(&table) {
    resize(static_cast<unsigned long>(std::max(count, 0)));
}

column_container::~column_container() = default;

// The defaulted copy and move operations take table_ over unchanged, so a container given to
// another table needs this call. New columns are built with table_, and string texts are looked up
// through it.
void column_container::rebind__(Table& table) {
    table_ = &table;
    for (auto& c : columns_) c.rebind__(table);
}

// Works at the end of the deque only, so references to the columns that remain stay good, which
// insert_col and remove_col do not promise.
void column_container::resize(unsigned long count) {
    const std::size_t n = std::min<unsigned long>(count, max_cols);
    if (n < columns_.size()) {
        columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(n), columns_.end());
    }
    while (columns_.size() < n) columns_.emplace_back(*table_, rows_);
}

std::optional<int> column_container::first_data_row() const {
    std::optional<int> best;
    for (const auto& c : columns_) {
        if (auto r = c.first_data_row(); r && (!best || *r < *best)) best = r;
    }
    // Columns report 0-based rows, the container 1-based ones.
    if (best) *best += 1;
    return best;
}

std::optional<int> column_container::last_data_row(int first_col, int last_col) const {
    if (first_col == 0 && last_col == 0) {
        first_col = 1;
        last_col = max_cols;
    }
    last_col = std::min(last_col, size());
    if (first_col < 1 || first_col > last_col) return std::nullopt;
    std::optional<int> best;
    for (int c = first_col; c <= last_col; ++c) {
        if (auto r = (*this)[c].last_data_row(); r && (!best || *r > *best)) best = r;
    }
    if (best) *best += 1;
    return best;
}

std::optional<int> column_container::first_data_col() const {
    for (int c = 1; c <= size(); ++c) {
        if ((*this)[c].size() > 0) return c;
    }
    return std::nullopt;
}

std::optional<int> column_container::last_data_col(int first_row, int last_row) const {
    // Without a row band only Column::size is tested, not the content, so blank columns at the
    // right end count too. The loop below looks for data.
    if (first_row == 0 && last_row == 0) {
        for (int c = size(); c >= 1; --c) {
            if ((*this)[c].size() > 0) return c;
        }
        return std::nullopt;
    }
    for (int c = size(); c >= 1; --c) {
        if ((*this)[c].has_data(first_row, last_row)) return c;
    }
    return std::nullopt;
}

void column_container::insert_row(int row, unsigned long count) {
    for (auto& c : columns_) c.insert_row(row, static_cast<int>(count));
}

void column_container::remove_row(int row, unsigned long count) {
    // delete_row takes an inclusive last row: row 5 with count 3 deletes 5..7. A count of 0 would
    // give a last row before the first.
    if (count == 0) return;
    for (auto& c : columns_) c.delete_row(row, row + static_cast<int>(count) - 1);
}

void column_container::insert_col(int col, unsigned long count) {
    if (col < 1 || col > size() + 1) return;
    // Held columns are not pushed out at the limit; the count is cut instead. With 16380 columns
    // held, a count of 10 inserts 4.
    const std::size_t room = max_cols - std::min<std::size_t>(columns_.size(), max_cols);
    count = std::min<unsigned long>(count, room);
    std::deque<Column> fresh;
    for (unsigned long i = 0; i < count; ++i) fresh.emplace_back(*table_, rows_);
    columns_.insert(columns_.begin() + (col - 1), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    // The new columns are blank, so numbering starts with the first column that moved.
    renumber_formulas__(col + static_cast<int>(count));
}

void column_container::remove_col(int a, int b) {
    const int first = std::min(a, b);
    // With a = 5, b = 3 and 4 columns held, first is 3 and last is 4; the half-open erase below
    // then takes columns 3 and 4.
    const int last = std::min(std::max(a, b), size());
    if (first > size() || first < 1) return;
    columns_.erase(columns_.begin() + (first - 1), columns_.begin() + last);
    renumber_formulas__(first);
}

void column_container::renumber_formulas__(int from_col) {
    for (int c = std::max(from_col, 1); c <= size(); ++c) (*this)[c].set_formula_col__(1, rows_, c);
}

void column_container::shift_row_down(int first_col, int last_col, int row, unsigned long count) {
    if (count == 0 || columns_.empty()) return;
    if (first_col < 1 || first_col > max_cols || last_col < 1 || last_col > max_cols) return;
    if (row < 1 || row > max_rows) return;
    // Columns past size() are not held and have nothing to shift.
    last_col = std::min(last_col, size());
    for (int c = first_col; c <= last_col; ++c) (*this)[c].insert_row(row, static_cast<int>(count));
}

void column_container::shift_row_up(int first_col, int last_col, int row, unsigned long count) {
    if (count == 0 || columns_.empty()) return;
    if (first_col < 1 || first_col > max_cols || last_col < 1 || last_col > max_cols) return;
    if (row < 1 || row > max_rows) return;
    last_col = std::min(last_col, size());
    // The inclusive last row, cut to the table's height: row 5 with count 3 gives 7.
    const int last_row = static_cast<int>(std::min<long long>(static_cast<long long>(row) + count - 1, rows_));
    for (int c = first_col; c <= last_col; ++c) (*this)[c].delete_row(row, last_row);
}

void column_container::shift_col_right(int first_row, int last_row, int col, unsigned long count) {
    if (count == 0) return;
    // Only columns up to the last one with data in the band need to move; none at all if the
    // insertion point lies beyond it.
    const int last = last_data_col(first_row, last_row).value_or(0);
    if (col > last) return;
    const long long needed = static_cast<long long>(last) + static_cast<long long>(count);
    if (size() < needed) resize(static_cast<unsigned long>(needed));
    // Runs from right to left so that a column is moved away before another lands on it. With data
    // up to column 5, col 3 and count 2, the moves are 5 to 7, 4 to 6, 3 to 5. move_to takes
    // 0-based rows, set_formula_col__ 1-based ones.
    for (int c = last; c >= col; --c) {
        const long long dest = c + static_cast<long long>(count);
        if (dest > size()) continue;  // beyond the sheet: the caller has tested that the data fits
        (*this)[c].move_to(first_row - 1, last_row - 1, (*this)[static_cast<int>(dest)]);
        (*this)[static_cast<int>(dest)].set_formula_col__(first_row, last_row, static_cast<int>(dest));
    }
}

void column_container::shift_col_left(int a, int b, int col, unsigned long count) {
    const int first = std::min(a, b);
    const int last = std::max(a, b);
    if (count == 0 || first < 1 || last > max_rows || col < 1 || col > max_cols) return;
    const long long block_last = static_cast<long long>(col) + static_cast<long long>(count) - 1;
    // A band of full height removes the Column objects themselves, so size() shrinks; a partial
    // band keeps them and moves cells only.
    if (first == 1 && last == max_rows) {
        remove_col(col, static_cast<int>(std::min<long long>(block_last, max_cols)));
        return;
    }
    // Runs from left to right, the reverse of shift_col_right, because each column lands on one
    // whose cells were deleted or already moved.
    const int n = size();
    for (long long c = block_last + 1; c <= n; ++c) {
        (*this)[static_cast<int>(c)].move_to(first - 1, last - 1, (*this)[static_cast<int>(c - count)]);
        (*this)[static_cast<int>(c - count)].set_formula_col__(first, last, static_cast<int>(c - count));
    }
    // Clears those columns of the deleted block that no column was moved into. With 5 columns
    // held, col 3 and count 2, column 5 moves to 3 and only column 4 is cleared; with 6 held, both
    // are overwritten and the range is empty.
    const long long clear_from = std::max<long long>(col, static_cast<long long>(n) - static_cast<long long>(count) + 1);
    const long long clear_to = std::min<long long>(block_last, n);
    for (long long c = clear_from; c <= clear_to; ++c) (*this)[static_cast<int>(c)].clear_range_value(first, last);
}

range_matrix_t column_container::get_range_value(const range_t& range) const {
    range_matrix_t result(static_cast<std::size_t>(range.last.row - range.first.row + 1),
                          static_cast<std::size_t>(range.last.col - range.first.col + 1));
    fill_range_value(range, result);
    return result;
}

void column_container::fill_range_value(const range_t& range, range_matrix_t& result) const {
    const int r1 = range.first.row, r2 = range.last.row;
    const int c1 = range.first.col, c2 = range.last.col;
    // Leaves the result untouched for rows outside the sheet. Columns are not tested here, so the
    // first one must be at least 1.
    if (r1 < 1 || r2 > max_rows) return;
    for (int c = c1; c <= c2 && c <= size(); ++c) {
        const Column& column = (*this)[c];
        const auto mcol = static_cast<std::size_t>(c - c1);
        // Gives the block holding row r1 and the position of r1 inside it. If a block covers rows
        // 1..10 and the range is 4..6, the offset is 3 and the count below is min(7, 3) = 3.
        auto pos = column.data_block(r1);
        auto it = pos.first;
        std::size_t offset = pos.second;
        int row = r1;
        while (row <= r2 && it != column.cells().end()) {
            const auto count = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(it->size - offset), r2 - row + 1));
            const auto mrow = static_cast<std::size_t>(row - r1);
            // The argument serves only to carry the block type into the lambda.
            auto put = [&](auto block_tag) {
                using block_t = decltype(block_tag);
                auto b = block_t::begin(*it->data) + static_cast<std::ptrdiff_t>(offset);
                result.set(mrow, mcol, b, b + static_cast<std::ptrdiff_t>(count));
            };
            switch (it->type) {
                case mdds::mtv::element_type_boolean: put(mdds::mtv::boolean_element_block{}); break;
                case mdds::mtv::element_type_int32: put(mdds::mtv::int32_element_block{}); break;
                case mdds::mtv::element_type_double: put(mdds::mtv::double_element_block{}); break;
                case mdds::mtv::element_type_int64: {
                    // The matrix has no 64-bit integer element: such cells become numeric.
                    auto b = mdds::mtv::int64_element_block::begin(*it->data) + static_cast<std::ptrdiff_t>(offset);
                    // Integers beyond 2^53 in magnitude may be rounded by this conversion.
                    std::vector<double> values(b, b + static_cast<std::ptrdiff_t>(count));
                    result.set(mrow, mcol, values.begin(), values.end());
                    break;
                }
                case element_type_string_index: {
                    auto b = string_index_block::begin(*it->data) + static_cast<std::ptrdiff_t>(offset);
                    std::vector<std::string> values;
                    values.reserve(count);
                    for (std::size_t i = 0; i < count; ++i) values.emplace_back(table_->string_text((b + i)->index));
                    result.set(mrow, mcol, values.begin(), values.end());
                    break;
                }
                case element_type_error: {
                    auto b = error_block::begin(*it->data) + static_cast<std::ptrdiff_t>(offset);
                    std::vector<std::string> values;
                    values.reserve(count);
                    for (std::size_t i = 0; i < count; ++i) values.emplace_back(error_value_text((b + i)->code));
                    result.set(mrow, mcol, values.begin(), values.end());
                    break;
                }
                // Nothing is written here, so a matrix passed in with values keeps them at these
                // places.
                default: break;  // empty cells and formula cells stay empty
            }
            row += static_cast<int>(count);
            // Only the first block can be entered in its middle.
            offset = 0;
            ++it;
        }
    }
}

}  // namespace kiv::mta
