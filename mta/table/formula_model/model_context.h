// The formula engine's view of one sheet.
#pragma once

#include "common/include/coord.h"

namespace kiv::mta {
class Table;
}

namespace kiv::mta::formula {

class model_context {
public:
    virtual ~model_context() = default;
    // Releases what the formula engine recorded for the formula at `pos`.
    virtual void release_formula_cell(const coord_t& pos) = 0;
};

// The context of one cell table; every operation forwards to the table.
class formula_model_context : public model_context {
public:
    explicit formula_model_context(Table& table) : table_(table) {}
    void release_formula_cell(const coord_t& pos) override;
    Table& table() const { return table_; }

private:
    Table& table_;
};

}  // namespace kiv::mta::formula
