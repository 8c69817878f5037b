// Runs over the parsed tokens of one formula cell. Today it collects the
// cell's references for dependency tracking: defined names are replaced by
// their tokens, cell references, ranges and structured table references are
// resolved against the cell's position, and a call of NOW marks the cell
// volatile. Evaluating the tokens into a value comes with calculation; it
// will run over the same expanded token list.
#pragma once

#include <memory>

namespace kiv::mta::formula {

class formula_cell;

class formula_interpreter {
public:
    explicit formula_interpreter(formula_cell& cell);
    ~formula_interpreter();
    formula_interpreter(const formula_interpreter&) = delete;
    formula_interpreter& operator=(const formula_interpreter&) = delete;

    // Replaces the cell's reference tokens by one range token (positions
    // resolved, marker set, no absolute flags, first end top-left) per cell
    // reference, range and structured reference of its tokens, names
    // expanded; sets the volatile mark when the formula calls NOW. Nothing
    // for a cell whose status is excluded.
    void get_reference_tokens();
    // The code of the last failure the run met: 4 (#REF!) for an undefined
    // name and for a name met again inside its own expansion; 0 for none.
    int get_error() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta::formula
