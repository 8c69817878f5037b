#include "mta/table/formula_model/model_context.h"

namespace kiv::mta::formula {

// Nothing is recorded for a formula cell until formulas are registered with
// the dependency tracker, so there is nothing to release yet.
void formula_model_context::release_formula_cell(const coord_t& /*pos*/) {}

}  // namespace kiv::mta::formula
