#include "mta/formula/formula_cell.h"

#include <type_traits>

#include "mta/table/cell/rich_text.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/formula_model/table_formula_model.h"

namespace kiv::mta::formula {

formula_cell::formula_cell(model_context& context, const coord_t& position, std::string_view expression)
    : context_(context), position_(position), expression_(expression) {}

formula_cell::formula_cell(model_context& context, const coord_t& position, std::string_view expression,
                           const formula_prop_t& props)
    : context_(context), position_(position), expression_(expression), props_(props) {}

formula_cell::~formula_cell() {
    // A cell that was never recorded has nothing to release, and must not
    // take the record of another formula at the same position with it.
    if (status_ != formula_status_enum::registered) return;
    try {
        context_.release_formula_cell(position_);
    } catch (...) {
        // Destruction must not throw; the record is simply left behind.
    }
}

void formula_cell::set_row__(int row) {
    if (row == position_.row) return;
    if (status_ == formula_status_enum::registered) context_.get_formula_model().move_formula__(position_, row);
    position_.row = row;
}

void formula_cell::set_col__(int col) {
    if (col == position_.col) return;
    if (status_ == formula_status_enum::registered) context_.get_formula_model().move_formula_to__(position_, position_.row, col);
    position_.col = col;
}

range_t formula_cell::get_formula_range() const {
    if (props_.type == formula_type_enum::array) return props_.ref;
    const ref_t end{position_.table_id, position_.row, position_.col, true, false, false};
    return range_t{end, end};
}

void formula_cell::set_formula_value(const std::optional<cell_value_t>& value) {
    if (!value) return;
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>) {
                value_ = static_cast<double>(v);
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool> ||
                                 std::is_same_v<T, datetime_base_t<1900, true>>) {
                value_ = v;
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                value_ = std::string(v);
            } else if constexpr (std::is_same_v<T, rich_text*>) {
                if (v) value_ = std::string(v->get_string());
            } else if constexpr (std::is_same_v<T, error_value_enum>) {
                value_ = formula_error(v);
            }
            // A formula-cell pointer changes nothing.
        },
        *value);
}

int formula_cell::get_formula_role() const {
    if (!value_) return 0;
    switch (value_->index()) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 4;
        case 3: return 5;
        case 4: throw "The value type of the formula cannot be an array.";
        default: return 6;
    }
}

void release_formula_cell(void* cell) { delete static_cast<formula_cell*>(cell); }

}  // namespace kiv::mta::formula
