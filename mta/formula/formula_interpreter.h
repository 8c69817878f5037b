// Runs over the parsed tokens of one formula cell, with defined names
// replaced by their tokens. `interpret` evaluates them into the cell's
// cached result; `get_reference_tokens` collects the cell's references for
// dependency tracking.
//
// Evaluation keeps explicit stacks (no recursion), so formulas nested as
// deep as the parser takes them evaluate; past `max_depth` pending operators
// and parentheses the result is #VALUE!. Operator precedence, lowest first:
// comparisons, "&", "+" "-", "*" "/", "^", "%", unary minus, intersection
// (a space), ":". Every binary operator is left-associative ("^" too:
// 2^3^2 is 64) and the sign binds tighter than "^" (-2^2 is 4).
//
// Spreadsheet errors are values: an operation on an error gives that error,
// and formula errors end up as the cell's result. A single-cell reference
// stands for the cell's value (an empty cell is 0 in arithmetic and "" in
// text joining); a larger range where one value is needed gives #VALUE!
// "unsupported parameter combination". Built-in functions are not
// evaluated: a call gives the value of its last argument, and a call
// without arguments gives error 10 ("No data or wrong type of data on the
// stack."; NOW() also marks the cell volatile).
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace kiv::mta {
class Table;
}

namespace kiv::mta::formula {

class formula_cell;

class formula_interpreter {
public:
    // The most operators and parentheses that may be pending at once.
    static constexpr std::size_t max_depth = 1000000;

    explicit formula_interpreter(formula_cell& cell);
    ~formula_interpreter();
    formula_interpreter(const formula_interpreter&) = delete;
    formula_interpreter& operator=(const formula_interpreter&) = delete;

    // Evaluates the cell's tokens once and stores the result as its cached
    // value (a result that is a range of several cells or an array leaves
    // the cached value as it was). A cell without tokens keeps its value.
    // Reading a formula cell that a running calculation has not evaluated
    // yet waits for it. Throws, leaving the value unchanged: formula_error 3
    // "Type mismatch, region operation cannot be performed." for ":" between
    // operands that are not references of one sheet, formula_error 13 for an
    // intersection or another operator that cannot be applied,
    // formula_error 10 "No data or wrong type of data on the stack." when
    // nothing is left to store, and std::bad_variant_access for a token whose
    // value does not fit its kind.
    void interpret();
    // Replaces the cell's reference tokens by one range token (positions
    // resolved, marker set, no absolute flags, first end top-left) per cell
    // reference, range and structured reference of its tokens, names
    // expanded, and the span of ":" between two of them; sets the volatile
    // mark when the formula calls NOW. Nothing for a cell whose status is
    // excluded.
    void get_reference_tokens();
    // The code of the last failure the run met: 3, 4 (an undefined name, or
    // a name met again inside its own expansion), 10, 11 or 13; 0 for none.
    int get_error() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// Tables that evaluations on the current thread look up by id before they
// ask the table registry (whose lock every look-up would take). A
// calculation installs one for its run; the tables must outlive it.
using table_map_t = std::unordered_map<int, Table*>;
class table_lookup_scope {
public:
    // Installs `tables` for the current thread until the scope ends.
    explicit table_lookup_scope(const table_map_t& tables);
    ~table_lookup_scope();
    table_lookup_scope(const table_lookup_scope&) = delete;
    table_lookup_scope& operator=(const table_lookup_scope&) = delete;

private:
    const table_map_t* saved_;
};

}  // namespace kiv::mta::formula
