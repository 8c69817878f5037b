#include "mta/formula/implicit_intersection.h"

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

// One pass of recursive descent over a token list, in the interpreter's
// order of operators, telling the shape of each operand.
class reader_t {
public:
    reader_t(const std::vector<token_t>& tokens, const name_tokens_t& names, int depth)
        : t_(tokens), names_(names), depth_(depth) {}

    // The shape of the whole list; `found` tells whether a range was read
    // for one value inside it.
    shape_t run() {
        shape_t s = expression();
        // Whatever follows a complete expression (a list the parser left
        // odd) is read as well.
        while (p_ < t_.size()) {
            ++p_;
            value(expression());
        }
        return s;
    }

    bool found = false;

private:
    bool at(int k) const { return p_ < t_.size() && kind(t_[p_]) == k; }
    bool at_range(int lo, int hi) const { return p_ < t_.size() && kind(t_[p_]) >= lo && kind(t_[p_]) <= hi; }

    // An operand read for one value.
    void value(shape_t s) {
        if (s == shape_t::cells) found = true;
    }

    shape_t expression() { return binary(0); }

    // Levels: comparison, "&", "+ -", "* /", "^"; each operand of them is a value.
    shape_t binary(int level) {
        if (level == 5) return unary();
        shape_t left = binary(level + 1);
        while (p_ < t_.size() && level_of(kind(t_[p_])) == level) {
            ++p_;
            const shape_t right = binary(level + 1);
            value(left);
            value(right);
            left = shape_t::value;
        }
        return left;
    }

    static int level_of(int k) {
        if (k >= 400 && k <= 405) return 0;
        if (k == 500) return 1;
        if (k == 300 || k == 301) return 2;
        if (k == 302 || k == 303) return 3;
        if (k == 305) return 4;
        return -1;
    }

    shape_t unary() {
        if (at(304)) {
            ++p_;
            value(unary());
            return shape_t::value;
        }
        shape_t s = reference();
        while (at(306)) {
            ++p_;
            value(s);
            s = shape_t::value;
        }
        return s;
    }

    // Operands joined by ":", a space (intersection) or a union.
    shape_t reference() {
        shape_t s = primary();
        while (at(200) || at(202)) {
            const bool span = at(200);
            ++p_;
            const shape_t right = primary();
            if (span || s == shape_t::cells || right == shape_t::cells) s = shape_t::cells;
        }
        return s;
    }

    shape_t primary() {
        if (p_ >= t_.size()) return shape_t::value;
        const token_t& token = t_[p_++];
        switch (token.get_opcode()) {
            case opcode_t::reference: return shape_t::cell;
            case opcode_t::range:
                return is_one_cell(std::get<range_t>(token.get_value())) ? shape_t::cell : shape_t::cells;
            case opcode_t::multi_range: return shape_t::cells;
            case opcode_t::table_ref: {
                const auto* ref = std::get_if<tabledef_ref>(&token.get_value());
                // One column of the formula's own row is one cell.
                const bool row = ref && ref->items == static_cast<int>(tabledef_item_enum::this_row);
                return row && ref->last_column.empty() && !ref->first_column.empty() ? shape_t::cell
                                                                                      : shape_t::cells;
            }
            case opcode_t::defined_name: return name(token);
            case opcode_t::open_paren: {
                shape_t s = expression();
                while (at(201)) {  // (A1:A3,C1:C3)
                    ++p_;
                    expression();
                    s = shape_t::cells;
                }
                if (at(101)) ++p_;
                return s;
            }
            case opcode_t::array_open:
                while (p_ < t_.size() && !at(105)) ++p_;
                if (at(105)) ++p_;
                return shape_t::value;
            case opcode_t::function: {
                if (!at(100)) {
                    // A parameter of LET or LAMBDA may stand for a range.
                    const auto* number = std::get_if<function_opcode_t>(&token.get_value());
                    return number && static_cast<int>(*number) == 0 ? shape_t::cells : shape_t::value;
                }
                return call(token);
            }
            default: return shape_t::value;
        }
    }

    shape_t call(const token_t& function) {
        ++p_;  // "("
        const auto* number = std::get_if<function_opcode_t>(&function.get_value());
        static const function_rule_t values_rule;
        const auto& rules = function_rules();
        const auto it = number ? rules.find(static_cast<int>(*number)) : rules.end();
        const function_rule_t& rule = it == rules.end() ? values_rule : it->second;
        bool passed_cells = false;
        for (int arg = 0; p_ < t_.size() && !at(101); ++arg) {
            if (at(110)) {  // an empty argument
                ++p_;
                continue;
            }
            const shape_t s = expression();
            if (rule.reads == reads_t::values || rule.value_arg(arg)) {
                value(s);
            } else if (rule.reads == reads_t::passes && s == shape_t::cells) {
                passed_cells = true;
            }
            if (at(110)) ++p_;
            else if (!at(101)) ++p_;  // something the call does not expect: passed over
        }
        if (at(101)) ++p_;
        return rule.gives_cells || passed_cells ? shape_t::cells : shape_t::value;
    }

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

    const std::vector<token_t>& t_;
    const name_tokens_t& names_;
    int depth_;
    std::size_t p_ = 0;
};

}  // namespace

bool reads_by_intersection(const std::vector<token_t>& tokens, const name_tokens_t& names) {
    reader_t reader(tokens, names, 0);
    const shape_t whole = reader.run();
    return reader.found || whole == shape_t::cells;
}

}  // namespace kiv::mta::formula
