#include "mta/table/utils/table_definition/tabledef.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "common/include/errors.h"
#include "mta/table/table.h"
#include "mta/table/utils/table_validation.h"

namespace kiv::mta {

namespace {

int next_table_id() {
    static std::atomic<int> counter{0};
    return ++counter;
}

bool ranges_meet(const range_t& a, const range_t& b) {
    const int ar1 = std::min(a.first.row, a.last.row), ar2 = std::max(a.first.row, a.last.row);
    const int ac1 = std::min(a.first.col, a.last.col), ac2 = std::max(a.first.col, a.last.col);
    const int br1 = std::min(b.first.row, b.last.row), br2 = std::max(b.first.row, b.last.row);
    const int bc1 = std::min(b.first.col, b.last.col), bc2 = std::max(b.first.col, b.last.col);
    return ar1 <= br2 && br1 <= ar2 && ac1 <= bc2 && bc1 <= ac2;
}

const char* const move_msg = "The operation would move cells in a table.";

bool refuse(const char* message) {
    add_msg(message);
    return false;
}

}  // namespace

tabledef_t::tabledef_t(Table& owner, std::string name, int id, const range_t& range)
    : owner_(&owner), name_(std::move(name)), id_(id), range_(range) {
    const int count = range.last.col - range.first.col + 1;
    for (int i = 0; i < count; ++i) columns_.push_back("Column" + std::to_string(i));
}

range_t tabledef_t::get_header_range() const {
    range_t header = range_;
    header.last.row = range_.first.row;
    return header;
}

std::string_view tabledef_t::get_column_name(std::size_t index) const {
    if (index >= columns_.size()) return {};
    return columns_[index];
}

std::string tabledef_t::next_column_name() const {
    constexpr std::string_view prefix = "column";
    long long largest = 0;
    for (const auto& name : columns_) {
        if (name.size() <= prefix.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < prefix.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(name[i])) == prefix[i];
        }
        if (!same) continue;
        const char* rest = name.c_str() + prefix.size();
        char* stop = nullptr;
        const long long number = std::strtoll(rest, &stop, 10);
        if (stop == rest) continue;  // no number follows
        largest = std::max(largest, number);
    }
    if (largest < LLONG_MAX) return std::string(prefix) + std::to_string(largest + 1);
    // The largest number is taken: the first free one will do.
    for (long long n = 1;; ++n) {
        std::string candidate = std::string(prefix) + std::to_string(n);
        if (std::find(columns_.begin(), columns_.end(), candidate) == columns_.end()) return candidate;
    }
}

void tabledef_t::move_rows__(int delta, bool keep_first) {
    if (!keep_first) range_.first.row += delta;
    range_.last.row += delta;
}

void tabledef_t::move_cols__(int delta) {
    range_.first.col += delta;
    range_.last.col += delta;
}

void tabledef_t::widen__(std::size_t at, std::size_t count) {
    at = std::min(at, columns_.size());
    range_.last.col += static_cast<int>(count);
    for (std::size_t i = 0; i < count; ++i) {
        columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at + i), next_column_name());
        owner_->set_string(range_.first.row, range_.first.col + static_cast<int>(at + i), columns_[at + i], true);
    }
}

void tabledef_t::narrow__(std::size_t at, std::size_t count) {
    at = std::min(at, columns_.size());
    count = std::min(count, columns_.size() - at);
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(at),
                   columns_.begin() + static_cast<std::ptrdiff_t>(at + count));
}

tabledef_manager_t::tabledef_manager_t(Table& table) : table_(table) {}
tabledef_manager_t::~tabledef_manager_t() = default;

tabledef_t* tabledef_manager_t::add_tabledef(tabledef_type_enum type, std::string_view name, const range_t& range) {
    if (type != tabledef_type_enum::worksheet) {
        add_msg("This table type is not supported.");
        return nullptr;
    }
    if (name.empty()) {
        add_msg("Table name cannot be empty.");
        return nullptr;
    }
    if (tables_.count(std::string(name))) {
        add_msg("Table name already exists.");
        return nullptr;
    }
    for (const auto& [n, t] : tables_) {
        if (ranges_meet(t->get_range(), range)) {
            add_msg("The range intersects with other ranges.");
            return nullptr;
        }
    }
    auto& merges = table_.get_merge_cell_manager();
    if (!merges.can_unmerge(range)) {
        add_msg("The range of the table includes a partial area of merged cells.");
        return nullptr;
    }
    range_t r = range;
    r.first.table_id = r.last.table_id = table_.get_table_id();
    auto table = std::make_unique<tabledef_t>(table_, std::string(name), next_table_id(), r);
    auto* raw = table.get();
    tables_.emplace(std::string(name), std::move(table));
    merges.unmerge(range);
    return raw;
}

std::vector<std::pair<std::string_view, tabledef_t*>> tabledef_manager_t::tabledef() const {
    std::vector<std::pair<std::string_view, tabledef_t*>> out;
    out.reserve(tables_.size());
    for (const auto& [name, table] : tables_) out.emplace_back(name, table.get());
    return out;
}

tabledef_t* tabledef_manager_t::get_tabledef(std::string_view name) const {
    if (name.empty()) return nullptr;
    auto it = tables_.find(std::string(name));
    return it == tables_.end() ? nullptr : it->second.get();
}

bool tabledef_manager_t::delete_tabledef(std::string_view name) { return tables_.erase(std::string(name)) > 0; }

bool tabledef_manager_t::can_merge_cells(const range_t& range) const {
    for (const auto& [name, table] : tables_) {
        if (ranges_meet(table->get_range(), range)) return false;
    }
    return true;
}

std::vector<tabledef_t*> tabledef_manager_t::meeting__(int r1, int r2, int c1, int c2) const {
    std::vector<tabledef_t*> out;
    for (const auto& [name, table] : tables_) {
        const range_t& r = table->get_range();
        if (r.first.row <= r2 && r1 <= r.last.row && r.first.col <= c2 && c1 <= r.last.col) out.push_back(table.get());
    }
    return out;
}

void tabledef_manager_t::erase__(const tabledef_t* table) {
    for (auto it = tables_.begin(); it != tables_.end(); ++it) {
        if (it->second.get() == table) {
            tables_.erase(it);
            return;
        }
    }
}

bool tabledef_manager_t::test_insert_row(int first_col, int last_col, int row, int count) const {
    table_validation v(table_);
    int checked = count;
    if (!v.chk_insert_row_param(row, checked) || !v.chk_col_param(first_col, last_col)) return false;
    for (const tabledef_t* t : meeting__(row, table_.row_count(), first_col, last_col)) {
        const range_t& r = t->get_range();
        if (r.first.col < first_col || r.last.col > last_col) return refuse(move_msg);
        if (static_cast<long long>(r.last.row) + count > table_.row_count()) {
            return refuse("Cannot insert row because it would push non-empty cells off the end of the table.");
        }
    }
    return true;
}

bool tabledef_manager_t::insert_row(int first_col, int last_col, int row, int count) {
    if (!test_insert_row(first_col, last_col, row, count)) return false;
    if (first_col > last_col) std::swap(first_col, last_col);
    for (tabledef_t* t : meeting__(row, table_.row_count(), first_col, last_col)) {
        // A table the insertion row falls into (below its first row) lengthens.
        t->move_rows__(count, t->get_range().first.row < row);
    }
    return true;
}

bool tabledef_manager_t::test_delete_row(int first_col, int last_col, int first_row, int last_row) const {
    table_validation v(table_);
    if (!v.chk_delete_row_param(first_row, last_row) || !v.chk_col_param(first_col, last_col)) return false;
    for (const tabledef_t* t : meeting__(first_row, table_.row_count(), first_col, last_col)) {
        const range_t& r = t->get_range();
        if (r.first.col < first_col || r.last.col > last_col) return refuse(move_msg);
        if (first_row <= r.first.row && last_row >= r.last.row) continue;  // goes as a whole
        if (last_row < r.first.row) continue;                                // moves up
        // The first row is the header row.
        if (first_row <= r.first.row) return refuse("The operation would delete table header.");
        const int data_rows = r.last.row - r.first.row;
        const int deleted = std::min(last_row, r.last.row) - first_row + 1;
        if (deleted >= data_rows) return refuse("The operation would delete all cells in a table.");
    }
    return true;
}

bool tabledef_manager_t::delete_row(int first_col, int last_col, int first_row, int last_row) {
    if (!test_delete_row(first_col, last_col, first_row, last_row)) return false;
    if (first_col > last_col) std::swap(first_col, last_col);
    if (first_row > last_row) std::swap(first_row, last_row);
    const int count = last_row - first_row + 1;
    for (tabledef_t* t : meeting__(first_row, table_.row_count(), first_col, last_col)) {
        const range_t& r = t->get_range();
        if (r.first.row < first_row) {
            t->move_rows__(-(std::min(last_row, r.last.row) - first_row + 1), true);
        } else if (r.last.row <= last_row) {
            erase__(t);
        } else {
            t->move_rows__(-count, false);
        }
    }
    return true;
}

bool tabledef_manager_t::test_insert_col(int first_row, int last_row, int col, int count) const {
    table_validation v(table_);
    int checked = count;
    if (!v.chk_insert_col_param(col, checked) || !v.chk_row_param(first_row, last_row)) return false;
    for (const tabledef_t* t : meeting__(first_row, last_row, col, table_.col_count())) {
        const range_t& r = t->get_range();
        if (r.first.row < first_row || r.last.row > last_row) return refuse(move_msg);
        if (static_cast<long long>(r.last.col) + count > table_.col_count()) {
            return refuse("Cannot insert column because it would push non-empty cells off the end of the table.");
        }
    }
    return true;
}

bool tabledef_manager_t::insert_col(int first_row, int last_row, int col, int count) {
    if (!test_insert_col(first_row, last_row, col, count)) return false;
    if (first_row > last_row) std::swap(first_row, last_row);
    for (tabledef_t* t : meeting__(first_row, last_row, col, table_.col_count())) {
        const int first = t->get_range().first.col;
        if (first >= col) {
            t->move_cols__(count);
        } else {
            t->widen__(static_cast<std::size_t>(col - first), static_cast<std::size_t>(count));
        }
    }
    return true;
}

bool tabledef_manager_t::test_delete_col(int first_row, int last_row, int first_col, int last_col) const {
    table_validation v(table_);
    if (!v.chk_delete_col_param(first_col, last_col) || !v.chk_row_param(first_row, last_row)) return false;
    for (const tabledef_t* t : meeting__(first_row, last_row, first_col, table_.col_count())) {
        const range_t& r = t->get_range();
        if (r.first.row < first_row || r.last.row > last_row) return refuse(move_msg);
    }
    return true;
}

bool tabledef_manager_t::delete_col(int first_row, int last_row, int first_col, int last_col) {
    if (!test_delete_col(first_row, last_row, first_col, last_col)) return false;
    if (first_row > last_row) std::swap(first_row, last_row);
    if (first_col > last_col) std::swap(first_col, last_col);
    const int count = last_col - first_col + 1;
    for (tabledef_t* t : meeting__(first_row, last_row, first_col, table_.col_count())) {
        range_t r = t->get_range();
        if (r.first.col >= first_col && r.last.col <= last_col) {
            erase__(t);
        } else if (r.first.col > last_col) {
            t->move_cols__(-count);
        } else {
            // The deleted columns cut the table: their records go.
            const int from = std::max(first_col, r.first.col);
            const int to = std::min(last_col, r.last.col);
            t->narrow__(static_cast<std::size_t>(from - r.first.col), static_cast<std::size_t>(to - from + 1));
            if (r.first.col > first_col) r.first.col = first_col;
            r.last.col = r.last.col <= last_col ? first_col - 1 : r.last.col - count;
            t->set_range__(r);
        }
    }
    return true;
}

}  // namespace kiv::mta
