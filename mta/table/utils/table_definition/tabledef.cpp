#include "mta/table/utils/table_definition/tabledef.h"

#include <algorithm>
#include <atomic>

#include "common/include/errors.h"
#include "mta/table/table.h"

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

}  // namespace

tabledef_t::tabledef_t(std::string name, int id, const range_t& range)
    : name_(std::move(name)), id_(id), range_(range) {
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
    auto table = std::make_unique<tabledef_t>(std::string(name), next_table_id(), r);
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

}  // namespace kiv::mta
