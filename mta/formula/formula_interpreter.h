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
// and the cell error values (codes 1 to 9) end up as the cell's result; the
// engine's own codes (10 and up) never do. A single-cell reference stands for
// the cell's value (an empty cell is 0 in arithmetic and "" in text
// joining); a larger range where one value is needed gives #VALUE!
// "unsupported parameter combination". Built-in functions are not
// evaluated: a formula that calls one (names expanded) has no result, and
// its cached result is dropped. TRUE and FALSE written alone or with "()"
// are the booleans.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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
    // value. A cell without tokens keeps its value. The cached value is
    // dropped (the cell has no result) when the formula calls a built-in
    // function, ends with an error code of the engine's own (10 and up: an
    // unclosed parenthesis, an empty stack) or with a result a cell cannot
    // hold (a range of several cells, an array). Reading a formula cell that
    // a running calculation has not evaluated yet waits for it.
    // An evaluation that fails (":" between operands that are not references
    // of one sheet, an intersection, an operator that cannot be applied, a
    // token whose value does not fit its kind) gives the cell #VALUE! with
    // the reason as its message, and the failure goes to the installed
    // failure_scope or, without one, to the last message ("Formula at
    // Sheet1!B2: <reason>"). Throws nothing of its own.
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

// The evaluations that failed during one calculation, each cell with the
// reason. Evaluations on several threads may add at once.
class failure_log_t {
public:
    struct entry_t {
        const formula_cell* cell;
        std::string reason;
    };
    void add(const formula_cell& cell, std::string reason);
    // The failures so far, in the order they were added; the log is emptied.
    std::vector<entry_t> take();

private:
    std::mutex mutex_;
    std::vector<entry_t> entries_;
};

// While it lives, evaluations on the current thread tell their failures to
// `log` instead of the last message (a null log: to the last message).
class failure_scope {
public:
    explicit failure_scope(failure_log_t* log);
    ~failure_scope();
    failure_scope(const failure_scope&) = delete;
    failure_scope& operator=(const failure_scope&) = delete;

private:
    failure_log_t* saved_;
};

// The cell of a formula as messages name it: "Sheet1!B2" ('My Sheet'!B2
// for a name that needs quotes), or "B2" when its table has no name.
std::string formula_cell_text(const formula_cell& cell);

}  // namespace kiv::mta::formula
