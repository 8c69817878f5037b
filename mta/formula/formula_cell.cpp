#include "mta/formula/formula_cell.h"

#include "mta/table/formula_model/model_context.h"

namespace kiv::mta::formula {

formula_cell::formula_cell(model_context& context, const coord_t& position, std::string_view expression)
    : context_(context), position_(position), expression_(expression) {}

formula_cell::formula_cell(model_context& context, const coord_t& position, std::string_view expression,
                           const formula_prop_t& props)
    : context_(context), position_(position), expression_(expression), props_(props) {}

formula_cell::~formula_cell() {
    try {
        context_.release_formula_cell(position_);
    } catch (...) {
        // Destruction must not throw; the registration is simply left behind.
    }
}

int formula_cell::get_formula_role() const {
    if (!value_) return 0;
    switch (value_->index()) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 4;
        default: return 0;
    }
}

void release_formula_cell(void* cell) { delete static_cast<formula_cell*>(cell); }

}  // namespace kiv::mta::formula
