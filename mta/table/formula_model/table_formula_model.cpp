#include "mta/table/formula_model/table_formula_model.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "common/include/errors.h"
#include "mta/formula/parser/formula_parser.h"
#include "mta/table/formula_model/model_context.h"

namespace kiv::mta::formula {

namespace {

struct shared_formula_item {
    int use_count = 0;
    std::string expression;
};

std::string range_numbers(const range_t& r) {
    return std::to_string(r.first.row) + "," + std::to_string(r.first.col) + "," + std::to_string(r.last.row) +
           "," + std::to_string(r.last.col);
}

bool is_all_zero(const ref_t& r) { return r.table_id == 0 && r.row == 0 && r.col == 0; }

}  // namespace

struct table_formula_model::impl {
    explicit impl(model_context& c) : context(&c) {}

    model_context* context;
    std::unordered_map<int, shared_formula_item> shared_formulas;
    // The sheet's formula positions: column -> row -> number of formula cells
    // recorded there. Counting keeps a replaced formula's record right: the
    // new cell is recorded before the old one, destroyed by the store, lets
    // its record go. Rows shifting in any order stay right for the same reason.
    std::map<int, std::map<int, int>> positions;

    void record(int row, int col) { ++positions[col][row]; }

    void drop(int row, int col) {
        auto c = positions.find(col);
        if (c == positions.end()) return;
        auto r = c->second.find(row);
        if (r == c->second.end()) return;
        if (--r->second == 0) c->second.erase(r);
        if (c->second.empty()) positions.erase(c);
    }
};

table_formula_model::table_formula_model(model_context& context) : impl_(std::make_unique<impl>(context)) {
    impl_->shared_formulas.max_load_factor(1.0f);
}

table_formula_model::~table_formula_model() = default;

model_context& table_formula_model::context() const { return *impl_->context; }

range_set_t table_formula_model::get_formulas_in_range(const range_t& range) const {
    if (range.first.table_id != range.last.table_id) {
        throw std::invalid_argument("range:(" + range_numbers(range) + ")");
    }
    const int r1 = std::min(range.first.row, range.last.row), r2 = std::max(range.first.row, range.last.row);
    const int c1 = std::min(range.first.col, range.last.col), c2 = std::max(range.first.col, range.last.col);
    range_set_t found;
    const auto& positions = impl_->positions;
    for (auto c = positions.lower_bound(c1); c != positions.end() && c->first <= c2; ++c) {
        for (auto r = c->second.lower_bound(r1); r != c->second.end() && r->first <= r2; ++r) {
            const ref_t end{range.first.table_id, r->first, c->first, true, false, false};
            found.insert(range_t{end, end});
        }
    }
    return found;
}

void table_formula_model::set_formula(const coord_t& position, std::string_view expression) {
    set_formula__(new formula_cell(*impl_->context, position, expression));
}

void table_formula_model::set_formula__(formula_cell* raw) {
    std::unique_ptr<formula_cell> cell(raw);
    const formula_prop_t& props = cell->get_props();
    if (props.type == formula_type_enum::shared) {
        if (is_all_zero(props.ref.first) || is_all_zero(props.ref.last)) {
            auto it = impl_->shared_formulas.find(props.si);
            if (it == impl_->shared_formulas.end()) throw formula_exception("Shared formula not found.");
            ++it->second.use_count;
        } else {
            impl_->shared_formulas[props.si] = shared_formula_item{1, std::string(cell->get_expr())};
        }
    }
    const coord_t& pos = cell->get_position();
    impl_->record(pos.row, pos.col);
    cell->set_status__(formula_status_enum::registered);
    // Should the store fail, the cell is destroyed and lets its record go.
    impl_->context->set_formula_cell(cell.get());
    cell.release();
}

void table_formula_model::move_formula__(const coord_t& from, int row) {
    impl_->drop(from.row, from.col);
    impl_->record(row, from.col);
}

void table_formula_model::move_formula_to__(const coord_t& from, int row, int col) {
    impl_->drop(from.row, from.col);
    impl_->record(row, col);
}

void table_formula_model::remove_formulas(const range_t& range) {
    const int own_id = impl_->context->get_table_id();
    if (range.first.table_id != own_id) {
        throw std::invalid_argument("the range:(" + range_numbers(range) +
                                    ") is not on the current grid while removing formulas in a range.");
    }
    if (range.first.table_id != range.last.table_id) {
        throw std::invalid_argument("the range:(" + range_numbers(range) +
                                    ") is not on the same grid while removing formulas in a range.");
    }
    for (const range_t& f : get_formulas_in_range(range)) impl_->drop(f.first.row, f.first.col);
}

std::vector<token_t> table_formula_model::parse_formula_expr(const coord_t& position, std::string_view expression,
                                                             bool /*flag*/) const {
    formula_parser parser(*impl_->context, position, expression);
    if (!parser.parse()) return {};
    return std::move(parser.get_tokens());
}

std::vector<token_t> table_formula_model::parse_a1_expr(const coord_t& position, std::string_view expression) const {
    formula_parser parser(*impl_->context, position, expression, 3);
    if (!parser.parse()) return {};
    return std::move(parser.get_tokens());
}

void table_formula_model::set_modified_cells(const range_set_t& /*ranges*/, bool /*calculate*/) {
    // Formula cells carry no parsed tokens yet, so no formula depends on a
    // modified cell and there is nothing to mark or calculate.
}

void table_formula_model::calculate_full() {
    // Nothing is calculated: no formula cell carries parsed tokens yet.
}

void table_formula_model::calculate_range(const range_t* /*range*/) {
    // Nothing is calculated: no formula cell carries parsed tokens yet.
}

}  // namespace kiv::mta::formula
