#include "mta/formula/implicit_intersection.h"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "mta/formula/parser/function_names.h"

namespace kiv::mta::formula {

namespace {

// What an expression gives: a value, one cell, or maybe several cells.
enum class shape_t { value, cell, cells };

// How a function reads its arguments.
enum class reads_t {
    values,  // every argument as a value; the result is a value
    ranges,  // ranges whole, but for the value arguments listed
    passes,  // ranges whole, passing them on as its result (IF, INDEX)
};

struct function_rule_t {
    reads_t reads = reads_t::values;
    // The arguments read as values: those listed, and from `repeat_from` on
    // every `step`-th one.
    std::vector<int> value_args;
    int repeat_from = -1;
    int step = 1;
    bool gives_cells = false;  // a reference whatever its arguments (OFFSET)

    bool value_arg(int i) const {
        for (int v : value_args)
            if (v == i) return true;
        return repeat_from >= 0 && i >= repeat_from && (i - repeat_from) % step == 0;
    }
};

const std::unordered_map<int, function_rule_t>& function_rules() {
    static const std::unordered_map<int, function_rule_t> rules = [] {
        std::unordered_map<int, function_rule_t> out;
        auto add = [&out](std::initializer_list<const char*> names, function_rule_t rule) {
            for (const char* name : names) {
                const int number = static_cast<int>(formula_function::function_opcode(name));
                if (number != 0) out[number] = rule;
            }
        };
        using r = reads_t;
        add({"SUM",         "PRODUCT",     "SUMSQ",     "SUMPRODUCT", "SUMX2MY2",  "SUMX2PY2",   "SUMXMY2",
             "COUNT",       "COUNTA",      "COUNTBLANK", "AVERAGE",   "AVERAGEA",  "MIN",        "MINA",
             "MAX",         "MAXA",        "MEDIAN",    "MODE",       "MODE.SNGL", "MODE.MULT",  "STDEV",
             "STDEV.S",     "STDEV.P",     "STDEVA",    "STDEVP",     "STDEVPA",   "VAR",        "VAR.S",
             "VAR.P",       "VARA",        "VARP",      "VARPA",      "AVEDEV",    "DEVSQ",      "GEOMEAN",
             "HARMEAN",     "KURT",        "SKEW",      "SKEW.P",     "CORREL",    "COVAR",      "COVARIANCE.P",
             "COVARIANCE.S", "PEARSON",    "RSQ",       "SLOPE",      "INTERCEPT", "STEYX",      "FREQUENCY",
             "TRANSPOSE",   "MMULT",       "MINVERSE",  "MDETERM",    "CONCAT",    "AND",        "OR",
             "XOR",         "IRR",         "ROWS",      "COLUMNS",    "AREAS",     "ISREF",      "SORTBY",
             "FILTER",      "UNIQUE",      "GCD",       "LCM",        "CHITEST",   "CHISQ.TEST", "F.TEST",
             "FTEST",       "TREND",       "GROWTH",    "LINEST",     "LOGEST",    "DAVERAGE",   "DCOUNT",
             "DCOUNTA",     "DGET",        "DMAX",      "DMIN",       "DPRODUCT",  "DSTDEV",     "DSTDEVP",
             "DSUM",        "DVAR",        "DVARP",     "PHONETIC",   "ROW",       "COLUMN"},
            {r::ranges, {}, -1, 1, false});
        // The arguments of the lists above that are values.
        add({"SUMIF", "COUNTIF", "AVERAGEIF", "LARGE", "SMALL", "PERCENTILE", "PERCENTILE.INC", "PERCENTILE.EXC",
             "QUARTILE", "QUARTILE.INC", "QUARTILE.EXC", "TRIMMEAN"},
            {r::ranges, {1}, -1, 1, false});
        add({"SUMIFS", "AVERAGEIFS", "MINIFS", "MAXIFS"}, {r::ranges, {}, 2, 2, false});
        add({"COUNTIFS"}, {r::ranges, {}, 1, 2, false});
        add({"MATCH", "VLOOKUP", "HLOOKUP"}, {r::ranges, {0, 2, 3}, -1, 1, false});
        add({"XMATCH"}, {r::ranges, {0, 2, 3}, -1, 1, false});
        add({"LOOKUP", "NPV", "XNPV", "FORECAST", "FORECAST.LINEAR", "SUBTOTAL", "CELL"}, {r::ranges, {0}, -1, 1, false});
        add({"RANK", "RANK.EQ", "RANK.AVG"}, {r::ranges, {0, 2}, -1, 1, false});
        add({"PERCENTRANK", "PERCENTRANK.INC", "PERCENTRANK.EXC", "MIRR"}, {r::ranges, {1, 2}, -1, 1, false});
        add({"AGGREGATE", "TEXTJOIN"}, {r::ranges, {0, 1}, -1, 1, false});
        add({"SORT"}, {r::ranges, {1, 2, 3}, -1, 1, false});
        add({"PROB", "T.TEST", "TTEST"}, {r::ranges, {2, 3}, -1, 1, false});
        add({"Z.TEST", "ZTEST"}, {r::ranges, {1, 2}, -1, 1, false});
        add({"XIRR"}, {r::ranges, {2}, -1, 1, false});
        add({"OFFSET"}, {r::ranges, {1, 2, 3, 4}, -1, 1, true});
        add({"INDIRECT"}, {r::values, {}, -1, 1, true});
        // Functions whose result is a range they were given.
        add({"INDEX"}, {r::passes, {1, 2, 3}, -1, 1, false});
        add({"IF", "CHOOSE"}, {r::passes, {0}, -1, 1, false});
        add({"IFS"}, {r::passes, {}, 0, 2, false});
        add({"SWITCH"}, {r::passes, {0}, 1, 2, false});
        add({"IFERROR", "IFNA", "LET"}, {r::passes, {}, -1, 1, false});
        add({"XLOOKUP"}, {r::passes, {0, 3, 4, 5}, -1, 1, false});
        return out;
    }();
    return rules;
}

int kind(const token_t& t) { return static_cast<int>(t.get_opcode()); }

bool is_one_cell(const range_t& r) {
    return r.first.table_id == r.last.table_id && r.first.row == r.last.row && r.first.col == r.last.col &&
           r.first.row_abs == r.last.row_abs && r.first.col_abs == r.last.col_abs;
}

// Binary operators: comparisons, "&", "+ -", "* /", "^".
bool is_binary(int k) { return (k >= 400 && k <= 405) || k == 500 || (k >= 300 && k <= 303) || k == 305; }

// One pass over a token list in the interpreter's order of operators,
// telling the shape of each operand. An expression is operands joined by
// binary operators (each then read for a value); an operand is signs, a
// reference (primaries joined by ":", a space or nothing else) and percent
// signs. Parentheses and calls nest expressions: they are kept on a stack
// of their own, not on the thread's, so a formula nested as deep as a file
// may hold it is read in constant stack space.
class reader_t {
public:
    reader_t(const std::vector<token_t>& tokens, const name_tokens_t& names, int depth)
        : t_(tokens), names_(names), depth_(depth) {}

    // The shape of the whole list; `found` tells whether a range was read
    // for one value inside it.
    shape_t run();

    bool found = false;

private:
    // Where an expression stands: the list itself (with whatever follows
    // its first expression in a list the parser left odd), parentheses, or
    // the arguments of a call.
    enum class group_t { list, paren, call };

    // An expression being read, with the operand being read within it.
    struct frame_t {
        explicit frame_t(group_t g, const function_rule_t* r = nullptr) : group(g), rule(r) {}
        group_t group;
        const function_rule_t* rule;            // of a call
        int arg = 0;                            // of a call: the argument being read
        bool passed_cells = false;              // of a call: an argument passed on is cells
        bool later = false;                     // list, paren: past the first expression
        shape_t group_shape = shape_t::value;   // list, paren: the first expression's shape
        bool chained = false;                   // a binary operator met in the expression
        shape_t expr_shape = shape_t::value;    // its first operand's shape
        bool sign = false;                      // the operand has a sign
        bool in_reference = false;              // a primary of the operand was read
        bool span = false;                      // the primaries are joined by a ":"
        shape_t ref_shape = shape_t::value;     // the primaries' shape so far
    };

    bool at(int k) const { return p_ < t_.size() && kind(t_[p_]) == k; }

    // An operand read for one value.
    void value(shape_t s) {
        if (s == shape_t::cells) found = true;
    }

    // The shape of a primary that nests nothing; for a parenthesis or a
    // call, a new frame is pushed and no value is given.
    std::optional<shape_t> primary(std::vector<frame_t>& frames);

    // A name stands for what its tokens give, read where the formula stands.
    shape_t name(const token_t& token) {
        const auto* key = std::get_if<defined_name_key>(&token.get_value());
        if (!key || depth_ >= 8) return shape_t::cells;  // names within names too deep: maybe cells
        const std::vector<token_t>* tokens = names_ ? names_(*key) : nullptr;
        if (!tokens) return shape_t::value;  // no such name: #NAME?
        reader_t inner(*tokens, names_, depth_ + 1);
        const shape_t s = inner.run();
        found = found || inner.found;
        return s;
    }

    // The frame lists of this thread's readings that ended, emptied, for the
    // next ones: a row or column edit reads every formula it moves, and
    // most are then read without allocating.
    class frames_t {
    public:
        frames_t() {
            if (!spare_.empty()) {
                list = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        ~frames_t() {
            if (spare_.size() >= 16) return;
            list.clear();
            try {
                spare_.push_back(std::move(list));
            } catch (...) {
                // not kept
            }
        }
        frames_t(const frames_t&) = delete;
        frames_t& operator=(const frames_t&) = delete;

        std::vector<frame_t> list;

    private:
        static inline thread_local std::vector<std::vector<frame_t>> spare_;
    };

    const std::vector<token_t>& t_;
    const name_tokens_t& names_;
    int depth_;
    std::size_t p_ = 0;
};

std::optional<shape_t> reader_t::primary(std::vector<frame_t>& frames) {
    if (p_ >= t_.size()) return shape_t::value;
    const token_t& token = t_[p_++];
    switch (token.get_opcode()) {
        case opcode_t::reference: return shape_t::cell;
        case opcode_t::range: return is_one_cell(std::get<range_t>(token.get_value())) ? shape_t::cell : shape_t::cells;
        case opcode_t::multi_range: return shape_t::cells;
        case opcode_t::table_ref: {
            const auto* ref = std::get_if<tabledef_ref>(&token.get_value());
            // One column of the formula's own row is one cell.
            const bool row = ref && ref->items == static_cast<int>(tabledef_item_enum::this_row);
            return row && ref->last_column.empty() && !ref->first_column.empty() ? shape_t::cell : shape_t::cells;
        }
        case opcode_t::defined_name: return name(token);
        case opcode_t::open_paren: frames.emplace_back(group_t::paren); return std::nullopt;
        case opcode_t::array_open:
            while (p_ < t_.size() && !at(105)) ++p_;
            if (at(105)) ++p_;
            return shape_t::value;
        case opcode_t::function: {
            const auto* number = std::get_if<function_opcode_t>(&token.get_value());
            if (!at(100)) {
                // A parameter of LET or LAMBDA may stand for a range.
                return number && static_cast<int>(*number) == 0 ? shape_t::cells : shape_t::value;
            }
            ++p_;  // "("
            static const function_rule_t values_rule;
            const auto& rules = function_rules();
            const auto it = number ? rules.find(static_cast<int>(*number)) : rules.end();
            frames.emplace_back(group_t::call, it == rules.end() ? &values_rule : &it->second);
            return std::nullopt;
        }
        default: return shape_t::value;
    }
}

shape_t reader_t::run() {
    frames_t held;
    std::vector<frame_t>& frames = held.list;
    frames.emplace_back(group_t::list);
    // The steps of reading: an operand begins; a primary begins; a primary
    // whose shape `done` holds has ended; an expression whose shape `done`
    // holds has ended; the next argument of a call begins.
    enum class step_t { operand, primary, primary_done, expression_done, argument } step = step_t::operand;
    shape_t done = shape_t::value;
    for (;;) {
        frame_t& f = frames.back();
        switch (step) {
            case step_t::operand:
                while (at(304)) {
                    ++p_;
                    f.sign = true;
                }
                f.in_reference = false;
                f.span = false;
                step = step_t::primary;
                break;
            case step_t::primary:
                if (const std::optional<shape_t> s = primary(frames)) {
                    done = *s;
                    step = step_t::primary_done;
                } else {
                    // A parenthesis or a call opened (`f` is no longer the top).
                    step = frames.back().group == group_t::call ? step_t::argument : step_t::operand;
                }
                break;
            case step_t::primary_done: {
                // Primaries joined by ":" or a space (intersection).
                shape_t operand = done;
                if (f.in_reference) {
                    operand = f.span || f.ref_shape == shape_t::cells || done == shape_t::cells ? shape_t::cells
                                                                                                  : f.ref_shape;
                }
                f.ref_shape = operand;
                f.in_reference = true;
                if (at(200) || at(202)) {
                    f.span = at(200);  // once cells, the operand stays cells
                    ++p_;
                    step = step_t::primary;
                    break;
                }
                while (at(306)) {
                    ++p_;
                    value(operand);
                    operand = shape_t::value;
                }
                if (f.sign) {
                    value(operand);
                    operand = shape_t::value;
                    f.sign = false;
                }
                // The operand ends; a binary operator reads both sides as values.
                if (f.chained) {
                    value(operand);
                } else {
                    f.expr_shape = operand;
                }
                if (p_ < t_.size() && is_binary(kind(t_[p_]))) {
                    if (!f.chained) value(f.expr_shape);
                    f.chained = true;
                    ++p_;
                    step = step_t::operand;
                    break;
                }
                done = f.chained ? shape_t::value : f.expr_shape;
                f.chained = false;
                step = step_t::expression_done;
                break;
            }
            case step_t::expression_done:
                if (f.group == group_t::call) {
                    const function_rule_t& rule = *f.rule;
                    if (rule.reads == reads_t::values || rule.value_arg(f.arg)) {
                        value(done);
                    } else if (rule.reads == reads_t::passes && done == shape_t::cells) {
                        f.passed_cells = true;
                    }
                    if (at(110)) ++p_;
                    else if (!at(101)) ++p_;  // something the call does not expect: passed over
                    ++f.arg;
                    step = step_t::argument;
                    break;
                }
                if (f.group == group_t::list) {
                    // Whatever follows a complete expression (a list the
                    // parser left odd) is read as well.
                    if (f.later) value(done);
                    else f.group_shape = done;
                    f.later = true;
                    if (p_ >= t_.size()) return f.group_shape;
                    ++p_;
                    step = step_t::operand;
                    break;
                }
                // Parentheses; (A1:A3,C1:C3) is several ranges.
                if (!f.later) f.group_shape = done;
                if (at(201)) {
                    ++p_;
                    f.later = true;
                    step = step_t::operand;
                    break;
                }
                if (at(101)) ++p_;
                done = f.later ? shape_t::cells : f.group_shape;
                frames.pop_back();
                step = step_t::primary_done;
                break;
            case step_t::argument:
                if (p_ < t_.size() && !at(101)) {
                    if (at(110)) {  // an empty argument
                        ++p_;
                        ++f.arg;
                    } else {
                        step = step_t::operand;
                    }
                    break;
                }
                if (at(101)) ++p_;
                done = f.rule->gives_cells || f.passed_cells ? shape_t::cells : shape_t::value;
                frames.pop_back();
                step = step_t::primary_done;
                break;
        }
    }
}

}  // namespace

bool reads_by_intersection(const std::vector<token_t>& tokens, const name_tokens_t& names) {
    reader_t reader(tokens, names, 0);
    const shape_t whole = reader.run();
    return reader.found || whole == shape_t::cells;
}

}  // namespace kiv::mta::formula
