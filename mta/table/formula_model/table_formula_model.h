// A sheet's formula model: keeps the sheet's formula cells in step with the
// formula engine. Each cell table owns one.
#pragma once

namespace kiv::mta::formula {

class model_context;

class table_formula_model {
public:
    explicit table_formula_model(model_context& context) : context_(context) {}
    virtual ~table_formula_model() = default;
    table_formula_model(const table_formula_model&) = delete;
    table_formula_model& operator=(const table_formula_model&) = delete;

    model_context& context() const { return context_; }

private:
    model_context& context_;
};

using formula_mode_t = table_formula_model;

}  // namespace kiv::mta::formula
