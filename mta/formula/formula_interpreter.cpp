/*
 * Evaluates a cell's formula from its token list and, as a separate job, collects the ranges the
 * formula reads. Both jobs first flatten the tokens, replacing defined names by their own tokens.
 * Evaluation then walks the flat list once with a value stack and a stack of pending operators,
 * keeping references unresolved until an operator or the final store needs the cell's value. A
 * malformed formula ends as an error value stored like a result, while a thrown exception becomes
 * #VALUE! plus a logged reason. Per-thread pointers, set by scope objects, choose where tables are
 * looked up and where failures go; a per-thread scratch holds the stacks.
 */
#include "mta/formula/formula_interpreter.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <forward_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/operators/value_operators.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/function_names.h"
#include "mta/table/cell/rich_text.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/table.h"
#include "mta/table/utils/defined_name/defined_name_manager.h"

namespace kiv::mta::formula {

namespace {

using code_t = err::formula_error_enum;
using datetime_t = datetime_base_t<1900, true>;

// A token with this function opcode makes the cell volatile when its references are collected.
constexpr int now_function = 321;

// Borrowed from the innermost table_lookup_scope of this thread; null means that only the registry
// is asked. The map must outlive the scope that set it.
thread_local const table_map_t* t_tables = nullptr;
// Null means that no calculation is gathering failures on this thread, and fail() then reports to
// runtime_message instead.
thread_local failure_log_t* t_failures = nullptr;

// One end of a reference as seen from the formula's cell: relative parts
// unwrapped around the sheet, a reference without a sheet on the cell's own.
ref_t resolved_end(const ref_t& r, const coord_t& origin) {
    // Table id 0 stands for "no sheet written". The result is an absolute position with the marker
    // set and both absolute flags off, so ranges built from it compare alike however the formula
    // wrote them.
    return ref_t{r.table_id == 0 ? origin.table_id : r.table_id, designated_row(r, origin), designated_col(r, origin),
                 true, false, false};
}

// Rows, columns and sheets are swapped independently, because the two ends may be any opposite
// corners: (5,1) and (2,3) become (2,1) and (5,3), which swapping whole ends would not give.
range_t ordered(ref_t a, ref_t b) {
    if (a.row > b.row) std::swap(a.row, b.row);
    if (a.col > b.col) std::swap(a.col, b.col);
    if (a.table_id > b.table_id) std::swap(a.table_id, b.table_id);
    return range_t{a, b};
}

// A structured reference's range on the cell's sheet, ordered, marker set.
range_t local_range(range_t r, int table_id) {
    // Each end is filled in by itself, since either may come without a sheet. This has to precede
    // ordered(), which compares the table ids.
    if (r.first.table_id == 0) r.first.table_id = table_id;
    if (r.last.table_id == 0) r.last.table_id = table_id;
    r.first.marker = r.last.marker = true;
    r.first.row_abs = r.first.col_abs = r.last.row_abs = r.last.col_abs = false;
    return ordered(r.first, r.last);
}

// The scope is part of the identity: a sheet's own name and a workbook name spelled alike are two
// names, so one may use the other without counting as circular.
bool same_key(const defined_name_key& a, const defined_name_key& b) {
    return a.local_sheet_id == b.local_sheet_id && a.name == b.name;
}

bool is_reference_kind(opcode_t k) { return k == opcode_t::reference || k == opcode_t::range; }

// An id found in the scope's map wins over the registry; an id the map lacks still falls through
// to the registry.
Table* find_table(int id) {
    if (t_tables) {
        auto it = t_tables->find(id);
        if (it != t_tables->end()) return it->second;
    }
    return Table::get_table(id);
}

// Binding strength of the operators; higher binds tighter.
enum level_t : std::uint8_t {
    // Open parentheses carry this level, and reduce() called with it applies every operator
    // pending above the nearest open one.
    lv_none = 0,
    lv_compare = 1,
    lv_concat = 2,
    lv_addsub = 3,
    lv_muldiv = 4,
    // Power sits below the sign, so -2^2 is (-2)^2: at "^" the pending sign (6) binds at least as
    // tightly as 5 and is applied first, giving 4.
    lv_power = 5,
    lv_sign = 6,       // unary minus; "%" applies after it
    lv_intersect = 7,
    lv_range = 8,
};

level_t binary_level(opcode_t k) {
    const int v = static_cast<int>(k);
    // The comparison opcodes are recognised by their number range, not by name. An opcode given a
    // number from 400 to 499 is therefore parsed as a comparison, and apply() must know it too.
    if (v >= 400 && v <= 499) return lv_compare;
    switch (k) {
        case opcode_t::concat: return lv_concat;
        case opcode_t::add:
        case opcode_t::sub: return lv_addsub;
        case opcode_t::mul:
        case opcode_t::div: return lv_muldiv;
        case opcode_t::pow: return lv_power;
        case opcode_t::intersect_op: return lv_intersect;
        case opcode_t::range_op: return lv_range;
        default: return lv_none;
    }
}

// A value on the evaluation stack: a value, an unresolved reference (range)
// or an empty cell.
struct slot_t {
    token_value_t value;
    bool empty = false;
};

enum class entry_kind : std::uint8_t { binary, sign, paren, call };

// A pending operator or an open parenthesis or call.
struct entry_t {
    entry_kind kind;
    level_t level;
    opcode_t op;
    std::uint32_t base;  // for a call: the value-stack height before the function
};

// Scratch space reused by the evaluations of one thread.
struct scratch_t {
    // The pointers lead into the cell's own tokens, the tokens of defined names or a static token,
    // so they hold only for the evaluation that filled the list.
    std::vector<const token_t*> tokens;
    std::vector<slot_t> values;
    std::vector<entry_t> entries;

    void release_if_large() {
        // Counted in elements, not bytes. clear() keeps a vector's capacity, so swapping with a
        // fresh one is what gives the memory back; otherwise one huge formula would pin its space
        // for the thread's lifetime.
        constexpr std::size_t keep = 4096;
        if (tokens.capacity() > keep) std::vector<const token_t*>().swap(tokens);
        if (values.capacity() > keep) std::vector<slot_t>().swap(values);
        if (entries.capacity() > keep) std::vector<entry_t>().swap(entries);
    }
};

// Each interpret() call refills it from the start, so a second evaluation must not begin on this
// thread while an earlier one is still reading its tokens or stacks.
thread_local scratch_t t_scratch;

// Ends an evaluation with an error value as its result.
struct stop_t {
    // Deliberately unrelated to std::exception: impl::interpret() catches it and stores its error
    // as the result, with its own code, so it does not reach fail(), which would turn it into
    // #VALUE! and log it.
    formula_error error;
};

token_value_t error_value(code_t code, const char* message) {
    // Variant alternatives are picked by index here and below: 0 number, 1 boolean, 2 text, 5
    // range, 6 set of ranges, 10 matrix, 11 error. Reordering token_value_t's alternatives would
    // break these places and the switch in store().
    return token_value_t{std::in_place_index<11>, formula_error(code, message)};
}

const function_opcode_t& true_function() {
    // Looked up by name once; the local static makes the first use safe among threads and later
    // ones cheap.
    static const function_opcode_t number = formula_function::function_opcode("TRUE");
    return number;
}

const function_opcode_t& false_function() {
    static const function_opcode_t number = formula_function::function_opcode("FALSE");
    return number;
}

// TRUE and FALSE written alone or with "()" are the two booleans; every
// other function token is a call of a built-in function.
bool is_boolean_constant(const std::vector<const token_t*>& list, std::size_t i) {
    // The token at `i` must be a function token, or std::get throws. TRUE and TRUE() pass, TRUE(1)
    // does not: the token after "(" is then not ")".
    const auto number = std::get<function_opcode_t>(list[i]->get_value());
    if (number != true_function() && number != false_function()) return false;
    auto kind_at = [&list](std::size_t k) { return k < list.size() ? list[k]->get_opcode() : opcode_t{0}; };
    return kind_at(i + 1) != opcode_t::open_paren || kind_at(i + 2) == opcode_t::close_paren;
}

// Built-in functions are not evaluated: a formula that calls one has no
// value of its own making.
bool calls_function(const std::vector<const token_t*>& list) {
    // Looks at the expanded list, so a call hidden inside a defined name counts as well, and a
    // single call anywhere leaves the whole formula without a result.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->get_opcode() == opcode_t::function && !is_boolean_constant(list, i)) return true;
    }
    return false;
}

// What a failed evaluation says about itself.
std::string failure_reason(const std::exception& e) {
    // A formula_error's own message is preferred, then its numeric code if the message is empty.
    // Other exceptions give what(), with a fixed text for a null or empty one, so the reason is
    // never blank.
    if (const auto* f = dynamic_cast<const formula_error*>(&e)) {
        const std::string_view message = f->err_msg();
        if (!message.empty()) return std::string(message);
        return "formula error " + std::to_string(static_cast<int>(f->get_code()));
    }
    const char* what = e.what();
    return what && *what ? std::string(what) : std::string("unknown failure");
}

}  // namespace

// The previous map is saved before the new one takes its place, so scopes nest. They must end in
// reverse order on the thread that made them, which block scope gives.
table_lookup_scope::table_lookup_scope(const table_map_t& tables) : saved_(t_tables) { t_tables = &tables; }

table_lookup_scope::~table_lookup_scope() { t_tables = saved_; }

void failure_log_t::add(const formula_cell& cell, std::string reason) {
    // Threads of one calculation may add at the same time. The entry keeps a bare pointer to the
    // cell, so the cell must live until the entries taken have been used.
    const std::lock_guard lock(mutex_);
    entries_.push_back(entry_t{&cell, std::move(reason)});
}

std::vector<failure_log_t::entry_t> failure_log_t::take() {
    const std::lock_guard lock(mutex_);
    // The entries are handed over and the list emptied under one lock, so a failure added
    // meanwhile is neither lost nor handed out twice.
    return std::exchange(entries_, {});
}

// A null log is allowed: it turns logging off for the scope, even inside an outer scope that has a
// log, and failures go to runtime_message.
failure_scope::failure_scope(failure_log_t* log) : saved_(t_failures) { t_failures = log; }

failure_scope::~failure_scope() { t_failures = saved_; }

std::string formula_cell_text(const formula_cell& cell) {
    const coord_t& p = cell.get_position();
    std::string a1 = to_a1_text(ref_t{p.table_id, p.row, p.col, true, true, true}, p);
    // The reference is written as absolute and its "$" signs are then removed. This happens before
    // the sheet name is joined on, so a "$" in the name survives.
    a1.erase(std::remove(a1.begin(), a1.end(), '$'), a1.end());
    // The group name is tried first, then the table name; if both are empty the text is the bare
    // A1 address.
    std::string name(cell.get_context().get_group_name());
    if (name.empty()) name = std::string(cell.get_context().get_table_name());
    if (name.empty()) return a1;
    // Only digits, ASCII letters, "_" and bytes from 0x80 up go unquoted. The parameter is
    // unsigned because a signed char could never reach 0x80. A space or "-" forces quotes.
    const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    });
    if (plain) return name + "!" + a1;
    std::string quoted = "'";
    // An apostrophe inside the name is doubled so that it does not end the quoting: Year's at B2
    // gives 'Year''s'!B2.
    for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'!" + a1;
}

// The working state of one interpreter. It holds references to the cell and its context, so both
// must outlive it.
struct formula_interpreter::impl {
    impl(formula_cell& c) : context(c.get_context()), cell(c) {}

    model_context& context;
    formula_cell& cell;
    // Points at the list given to init(): the thread's scratch for interpret(), a local vector for
    // get_reference_tokens(). It is valid only during that call.
    std::vector<const token_t*>* tokens = nullptr;  // the cell's tokens with names expanded
    std::vector<token_t> reference_tokens;
    // Set where evaluation stops or throws, and for a circular name. Error values that arise as
    // ordinary operands, such as #REF! from read_cell(), leave it alone.
    int error = 0;
    std::vector<token_t> extra_tokens;   // error tokens met while expanding names
    std::forward_list<std::string> texts;  // texts made by "&", at fixed places
    // Filled by table_of() on first need, so reading many cells of the formula's own sheet costs
    // one lookup.
    Table* own_table = nullptr;

    void init(std::vector<const token_t*>& list) {
        tokens = &list;
        list.clear();
        reference_tokens.clear();
        extra_tokens.clear();
        // With no tokens the list stays empty, and interpret() then leaves the cell's value as it
        // is.
        if (cell.get_tokens().empty()) return;
        expand_tokens(cell.get_tokens());
    }

    void push_extra_token(token_t&& token) { extra_tokens.push_back(std::move(token)); }

    // A reading position in one token list. The list is borrowed from the cell or the context, so
    // the names must not change while they are being expanded.
    struct frame_t {
        const std::vector<token_t>* list;
        std::size_t next;
        defined_name_key key;
    };

    // Whether the name is being expanded (the first frame is the cell's own).
    static bool in_expansion(const std::vector<frame_t>& frames, const defined_name_key& key) {
        // The first frame is skipped because its key is a default one that stands for no name.
        // Callers must therefore never pass an empty frame stack.
        return std::any_of(frames.begin() + 1, frames.end(), [&key](const frame_t& f) { return same_key(f.key, key); });
    }

    // Names are replaced by their tokens, recursively; a name met again
    // inside its own expansion becomes #REF! instead of expanding forever.
    void expand_tokens(const std::vector<token_t>& source) {
        // Without names the tokens are used as they stand, and the frame stack below is not
        // needed.
        bool has_names = false;
        for (std::size_t i = 0; i < source.size(); ++i) {
            has_names = has_names || source[i].get_opcode() == opcode_t::defined_name;
        }
        if (!has_names) {
            tokens->reserve(source.size());
            for (const token_t& token : source) tokens->push_back(&token);
            return;
        }
        // An explicit stack takes the place of recursion. The tokens of a name are emitted before
        // the rest of the list that mentions it, so they land exactly where the name stood.
        std::vector<frame_t> frames{{&source, 0, {}}};
        while (!frames.empty()) {
            frame_t& frame = frames.back();
            if (frame.next == frame.list->size()) {
                frames.pop_back();
                continue;
            }
            // The position moves on before a name's frame is pushed, so reading resumes after the
            // name once that frame is popped.
            const token_t& token = (*frame.list)[frame.next++];
            if (token.get_opcode() != opcode_t::defined_name) {
                tokens->push_back(&token);
                continue;
            }
            const auto& key = std::get<defined_name_key>(token.get_value());
            // Only names still on the stack count. With A = B+1 and B = A, the second A is met
            // while A's frame is open and is circular; in A+A the first frame is popped before the
            // second A is read, so both expand.
            if (in_expansion(frames, key)) {
                // Nothing is put in the token list for this name, which leaves a gap there. That
                // does no harm to evaluation: evaluate() returns the first extra token before it
                // reads the list.
                error = 4;
                push_extra_token(token_t(formula_error(code_t::ref, "circular name")));
                continue;
            }
            const std::vector<token_t>* named = context.get_tokens_for_defined_name(key);
            if (!named) {
                // A name the workbook lacks is #NAME? where it stands, which
                // IFERROR and ISERROR may take in.
                static const token_t undefined{formula_error(code_t::name, "undefined name")};
                tokens->push_back(&undefined);
                continue;
            }
            frames.push_back(frame_t{named, 0, key});  // `frame` is not used past this point
        }
    }

    // ---- Reference collection ----

    // A range of a span of sheets reads the same cells of each of them, in
    // tab order as it stands.
    void add_reference(const range_t& range) {
        if (range.first.table_id == range.last.table_id) {
            reference_tokens.emplace_back(range);
            return;
        }
        // Tells the cell that its references depend on the order of the sheets, since sheet_span()
        // decides which sheets lie between the two ends.
        cell.set_spanning__(true);
        for (int id : context.sheet_span(range.first.table_id, range.last.table_id)) {
            range_t one = range;
            one.first.table_id = one.last.table_id = id;
            reference_tokens.emplace_back(one);
        }
    }

    // A single reference becomes a range with two equal ends, so later steps handle one type only.
    range_t reference_range(const token_t& token) const {
        const coord_t& at = cell.get_position();
        if (token.get_opcode() == opcode_t::reference) {
            const ref_t end = resolved_end(std::get<ref_t>(token.get_value()), at);
            return range_t{end, end};
        }
        const range_t& r = std::get<range_t>(token.get_value());
        // The ends are ordered after they are resolved, not before: relative parts wrap around the
        // sheet separately, so the last end may land above or left of the first.
        return ordered(resolved_end(r.first, at), resolved_end(r.last, at));
    }

    // The cells a structured reference names, on the table's sheet: the
    // items it writes (none: the data rows) of the columns it names.
    range_set_t table_ranges(const token_t& token) const {
        const auto& t = std::get<tabledef_ref>(token.get_value());
        // The cell's position matters as well as the table name, because an item such as "this
        // row" means a different row for each formula.
        const coord_t& at = cell.get_position();
        range_set_t out;
        for (const range_t& r : context.get_table_ref_range(at, t.table_name, static_cast<tabledef_item_enum>(t.items),
                                                            t.first_column, t.last_column)) {
            out.insert(local_range(r, at.table_id));
        }
        return out;
    }

    void table_ref(const token_t& token) {
        for (const range_t& r : table_ranges(token)) add_reference(r);
    }

    // Walks the flat list without evaluating, so references inside function calls are found
    // although such formulas are not computed. It uses its own list, not the thread's scratch, and
    // hands the result to the cell in one go at the end.
    void get_reference_tokens() {
        std::vector<const token_t*> list;
        // Cleared first because add_reference() only ever sets the mark; a formula that no longer
        // spans sheets would otherwise keep it.
        cell.set_spanning__(false);
        init(list);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const token_t* token = list[i];
            switch (token->get_opcode()) {
                case opcode_t::function:
                    if (!cell.is_volatile() &&
                        static_cast<int>(std::get<function_opcode_t>(token->get_value())) == now_function) {
                        cell.set_volatile__();
                    }
                    break;
                case opcode_t::reference:
                case opcode_t::range: add_reference(reference_range(*token)); break;
                case opcode_t::table_ref: table_ref(*token); break;
                case opcode_t::range_op:
                    // A ":" between two references (names that stand for
                    // cells) reads the whole span between them.
                    if (i > 0 && i + 1 < list.size() && is_reference_kind(list[i - 1]->get_opcode()) &&
                        is_reference_kind(list[i + 1]->get_opcode())) {
                        // The two ends are also added by themselves as the loop passes them. For
                        // names standing for B2 and D5 the tokens become B2, B2:D5, D5.
                        const range_t a = reference_range(*list[i - 1]);
                        const range_t b = reference_range(*list[i + 1]);
                        // Ends on different sheets add no span, and range_op() refuses to evaluate
                        // them.
                        if (a.first.table_id == b.first.table_id && a.last.table_id == b.last.table_id) {
                            add_reference(span(a, b));
                        }
                    }
                    break;
                default: break;
            }
        }
        cell.put_reference_tokens(reference_tokens);
    }

    // ---- Evaluation ----

    // The smallest range holding both.
    static range_t span(const range_t& a, const range_t& b) {
        // Both ends take the sheet of `a`, so callers must have checked that the two ranges share
        // a sheet. B2 and D5 give rows 2 to 5, columns 2 to 4.
        ref_t first{a.first.table_id, std::min(a.first.row, b.first.row), std::min(a.first.col, b.first.col), true,
                    false, false};
        ref_t last{a.first.table_id, std::max(a.last.row, b.last.row), std::max(a.last.col, b.last.col), true, false,
                   false};
        return range_t{first, last};
    }

    // Only the cell's own table is cached; other ids are looked up on each call.
    Table* table_of(int id) {
        if (id == cell.get_position().table_id) {
            if (!own_table) own_table = find_table(id);
            // A table outside the registry is still the cell's own.
            if (!own_table) {
                if (auto* own = dynamic_cast<formula_model_context*>(&context)) own_table = &own->table();
            }
            return own_table;
        }
        return find_table(id);
    }

    // The value of one cell; a formula cell that a running calculation has
    // not evaluated yet is waited for.
    slot_t read_cell(const ref_t& at) {
        Table* table = table_of(at.table_id);
        // A missing sheet or a position outside it is a #REF! value, not an exception, so the
        // operators receive it as an operand.
        if (!table || !table->valid_coord(at.row, at.col)) return slot_t{error_value(code_t::ref, ""), false};
        if (formula_cell* f = table->get_formula_cell__(at.row, at.col)) {
            // The cell must not wait for itself, as that wait could never end; a formula that
            // reads its own cell gets its last cached value.
            if (f != &cell) f->wait_ready__();
            const auto& cached = f->get_formula_value();
            // A formula without a cached result reads as an empty cell, not as an error.
            if (!cached) return slot_t{token_value_t{}, true};
            return std::visit(
                [](const auto& v) -> slot_t {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, std::string>) {
                        // A view into the other cell's cached text, not a copy: it holds only
                        // while that cell keeps its value.
                        return slot_t{token_value_t{std::in_place_index<2>, std::string_view(v)}, false};
                    } else if constexpr (std::is_same_v<T, matrix_t>) {
                        return slot_t{token_value_t{std::in_place_index<10>, v}, false};
                    } else {
                        return slot_t{token_value_t{v}, false};
                    }
                },
                *cached);
        }
        const cell_t view(*table, at.row, at.col);
        const auto& value = view.value();
        if (!value) return slot_t{token_value_t{}, true};
        return std::visit(
            [](const auto& v) -> slot_t {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>) {
                    // Integers are widened so that the operators see one number type; a long long
                    // beyond 2^53 may be rounded.
                    return slot_t{token_value_t{std::in_place_index<0>, static_cast<double>(v)}, false};
                } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool> ||
                                     std::is_same_v<T, std::string_view> || std::is_same_v<T, datetime_t>) {
                    return slot_t{token_value_t{v}, false};
                } else if constexpr (std::is_same_v<T, rich_text*>) {
                    // A null rich text pointer counts as an empty cell.
                    if (!v) return slot_t{token_value_t{}, true};
                    return slot_t{token_value_t{std::in_place_index<2>, std::string_view(v->get_string())}, false};
                } else if constexpr (std::is_same_v<T, error_value_enum>) {
                    return slot_t{token_value_t{std::in_place_index<11>, formula_error(v)}, false};
                } else {
                    return slot_t{token_value_t{}, true};  // a formula cell is read above
                }
            },
            *value);
    }

    // A slot as an operand value: a one-cell reference becomes the cell's
    // value; a larger range is refused with #VALUE!.
    slot_t resolve(slot_t&& s) {
        if (s.empty) return std::move(s);
        if (const auto* r = std::get_if<range_t>(&s.value)) {
            // The sheets are compared as well, so one position across a span of sheets is not a
            // single cell and is refused like any larger range.
            if (r->first.table_id == r->last.table_id && r->first.row == r->last.row && r->first.col == r->last.col) {
                return read_cell(r->first);
            }
            return slot_t{error_value(code_t::value, "unsupported parameter combination"), false};
        }
        if (std::holds_alternative<range_set_t>(s.value)) {
            return slot_t{error_value(code_t::value, "unsupported parameter combination"), false};
        }
        return std::move(s);
    }

    // Negation and percent arrive as products, because their callers put -1 or 0.01 in as the left
    // operand.
    token_value_t apply(opcode_t op, const token_value_t& a, const token_value_t& b) {
        switch (op) {
            case opcode_t::add: return plus_op(a, b);
            case opcode_t::sub: return sub_op(a, b);
            case opcode_t::mul:
            case opcode_t::neg:
            case opcode_t::percent: return mul_op(a, b);
            case opcode_t::div: return div_op(a, b);
            case opcode_t::pow: return pow_op(a, b);
            case opcode_t::eq: return equal_cmp(a, b);
            case opcode_t::ne: return not_equal_cmp(a, b);
            case opcode_t::lt: return less_cmp(a, b);
            case opcode_t::gt: return greater_cmp(a, b);
            case opcode_t::le: return less_equal_cmp(a, b);
            case opcode_t::ge: return greater_equal_cmp(a, b);
            // Each "&" gets a string of its own in a list whose nodes never move, so a text made
            // earlier in the formula stays valid while later ones are added.
            case opcode_t::concat: return concat_op(a, b, texts.emplace_front());
            // Throws formula_error, not stop_t, so the cell ends up with #VALUE! through fail()
            // and this text is the logged reason.
            default: error = 13; throw formula_error(code_t::bad_operator, "The operator cannot be applied.");
        }
    }

    // Applies operator `op` to two operand slots.
    slot_t calc(opcode_t op, slot_t&& left, slot_t&& right) {
        slot_t a = resolve(std::move(left));
        slot_t b = resolve(std::move(right));
        // What an empty cell stands for depends on the operator and on the other operand, hence
        // the pointer to it; null says that the other side is empty too. Both slots must hold a
        // value before apply() reads them.
        if (a.empty && b.empty) {
            a.value = empty_cell_operand(op, nullptr);
            b.value = empty_cell_operand(op, nullptr);
        } else if (a.empty) {
            a.value = empty_cell_operand(op, &b.value);
        } else if (b.empty) {
            b.value = empty_cell_operand(op, &a.value);
        }
        return slot_t{apply(op, a.value, b.value), false};
    }

    // ":" over two references of one sheet: the smallest range holding both.
    slot_t range_op(slot_t&& a, slot_t&& b) {
        // Works on the unresolved slots, since ":" needs the references themselves; calc() would
        // already have replaced them by cell values. Anything but two ranges on one and the same
        // sheet is refused.
        const auto* ra = std::get_if<range_t>(&a.value);
        const auto* rb = std::get_if<range_t>(&b.value);
        if (a.empty || b.empty || !ra || !rb || ra->first.table_id != ra->last.table_id ||
            rb->first.table_id != rb->last.table_id || ra->first.table_id != rb->first.table_id) {
            error = 3;
            throw formula_error(code_t::value, "Type mismatch, region operation cannot be performed.");
        }
        return slot_t{token_value_t{std::in_place_index<5>, span(*ra, *rb)}, false};
    }

    // Applies the pending operator on top of the entry stack.
    void reduce_one(std::vector<slot_t>& values, std::vector<entry_t>& entries) {
        // Copied, because the entry is popped before it is used.
        const entry_t e = entries.back();
        entries.pop_back();
        if (e.kind == entry_kind::sign) {
            // A sign has one operand, so only one value is taken; -x is computed as -1 * x.
            slot_t operand = std::move(values.back());
            values.pop_back();
            values.push_back(calc(opcode_t::neg, slot_t{token_value_t{std::in_place_index<0>, -1.0}, false},
                                  std::move(operand)));
            return;
        }
        // The right operand was pushed last, so it comes off first; swapping the two would reverse
        // subtraction, division and the like.
        slot_t right = std::move(values.back());
        values.pop_back();
        slot_t left = std::move(values.back());
        values.pop_back();
        if (e.op == opcode_t::range_op) {
            values.push_back(range_op(std::move(left), std::move(right)));
        } else if (e.op == opcode_t::intersect_op) {
            error = 13;
            throw formula_error(code_t::bad_operator, "The intersection of ranges is not supported.");
        } else {
            values.push_back(calc(e.op, std::move(left), std::move(right)));
        }
    }

    // Applies pending operators that bind at least as tightly as `level`,
    // down to the nearest open parenthesis or call.
    void reduce(std::vector<slot_t>& values, std::vector<entry_t>& entries, level_t level) {
        while (!entries.empty()) {
            const entry_t& e = entries.back();
            if (e.kind == entry_kind::paren || e.kind == entry_kind::call) return;
            // Equal levels are applied too, which makes operators group to the left: in 8-3-2 the
            // second "-" first turns 8-3 into 5, giving 3. In 2+3*4 the "+" (3) waits at "*" (4),
            // so 12 is made first, then 14.
            if (e.level < level) return;
            reduce_one(values, entries);
        }
    }

    // Ends the evaluation with an error that becomes the formula's result. store() keeps it only
    // if its code is from 1 to 9; other codes leave the cell without a result. `code_number` is
    // the separate number for get_error().
    [[noreturn]] void stop(code_t code, const char* message, int code_number) {
        error = code_number;
        throw stop_t{formula_error(code, message)};
    }

    // Evaluates the expanded token list; the result is the slot left on top.
    slot_t evaluate(scratch_t& scratch) {
        if (!extra_tokens.empty()) {
            // A name that could not be expanded: its error is the result.
            return slot_t{extra_tokens.front().get_value(), false};
        }
        const std::vector<const token_t*>& list = *tokens;
        std::vector<slot_t>& values = scratch.values;
        std::vector<entry_t>& entries = scratch.entries;
        // An evaluation that stopped midway leaves its stacks filled, so they are emptied at the
        // start and not at the end.
        values.clear();
        entries.clear();
        std::size_t pos = 0;
        const std::size_t end = list.size();
        // Past the end this gives opcode 0, so looking one or two tokens ahead needs no bounds
        // check.
        auto kind_at = [&](std::size_t i) { return i < end ? list[i]->get_opcode() : opcode_t{0}; };
        auto push_entry = [&](entry_t e) {
            // The limit is on pending entries, not on formula length: 1+1+1 never has more than
            // one waiting, since each "+" applies the one before it, while every nested "(" or
            // repeated sign adds one.
            if (entries.size() >= max_depth) stop(code_t::value, "The formula is nested too deeply.", 3);
            entries.push_back(e);
        };

        // Two states alternate. In the switch, `continue` still expects an operand (after a sign
        // or "("), while `break` goes on to the inner loop, which handles what may follow an
        // operand. Leaving that loop with `break` expects an operand again.
        for (;;) {
            // ---- An operand is expected ----
            if (pos >= end) stop(code_t::value, "#VALUE", 3);
            const token_t& token = *list[pos];
            switch (token.get_opcode()) {
                case opcode_t::neg:
                    // Pushed without reducing first, because the operator to its left still lacks
                    // its right operand. In 2^-1 the sign lies above "^" and is applied first,
                    // giving 0.5.
                    push_entry(entry_t{entry_kind::sign, lv_sign, opcode_t::neg, 0});
                    ++pos;
                    continue;
                case opcode_t::open_paren:
                    push_entry(entry_t{entry_kind::paren, lv_none, opcode_t::open_paren, 0});
                    ++pos;
                    continue;
                case opcode_t::array_open:
                    if (kind_at(pos + 1) != opcode_t::array_close) {
                        stop(code_t::value, "An error ocured while interpreting constant array.", 3);
                    }
                    values.push_back(slot_t{token_value_t{std::in_place_index<10>, matrix_t(1, 1)}, false});
                    pos += 2;
                    break;
                case opcode_t::number:
                case opcode_t::string:
                case opcode_t::boolean:
                case opcode_t::datetime:
                case opcode_t::error:
                    values.push_back(slot_t{token.get_value(), false});
                    ++pos;
                    break;
                case opcode_t::reference:
                case opcode_t::range:
                    // Left unresolved, since a ":" may follow and needs the position; the cell is
                    // read only when another operator or store() asks for its value.
                    values.push_back(slot_t{token_value_t{std::in_place_index<5>, reference_range(token)}, false});
                    ++pos;
                    break;
                case opcode_t::multi_range:
                    values.push_back(slot_t{token.get_value(), false});
                    ++pos;
                    break;
                case opcode_t::table_ref: {
                    range_set_t ranges = table_ranges(token);
                    if (ranges.empty()) {
                        // No such table, column or part: #REF!; this row
                        // read from a row outside the table's data: #VALUE!.
                        const auto& t = std::get<tabledef_ref>(token.get_value());
                        // `items` is a set of bits, so "this row" is tested with a mask and may be
                        // combined with others.
                        const bool this_row = (t.items & static_cast<int>(tabledef_item_enum::this_row)) != 0;
                        values.push_back(slot_t{this_row ? error_value(code_t::value, "")
                                                         : error_value(code_t::ref, ""),
                                                false});
                    } else if (ranges.size() == 1) {
                        // A single range is pushed as a plain range so that one cell can serve as
                        // an operand. Several ranges stay a set, which resolve() refuses with
                        // #VALUE! and store() leaves without a result.
                        values.push_back(slot_t{token_value_t{std::in_place_index<5>, *ranges.begin()}, false});
                    } else {
                        values.push_back(slot_t{token_value_t{std::in_place_index<6>, std::move(ranges)}, false});
                    }
                    ++pos;
                    break;
                }
                case opcode_t::function: {
                    const auto number = std::get<function_opcode_t>(token.get_value());
                    if (is_boolean_constant(list, pos)) {
                        const bool empty_call = kind_at(pos + 1) == opcode_t::open_paren;
                        values.push_back(
                            slot_t{token_value_t{std::in_place_index<1>, number == true_function()}, false});
                        // TRUE() takes three tokens, the name and both parentheses; TRUE alone
                        // takes one.
                        pos += empty_call ? 3 : 1;
                        break;
                    }
                    if (kind_at(pos + 1) != opcode_t::open_paren) {
                        values.push_back(slot_t{token.get_value(), false});
                        ++pos;
                        break;
                    }
                    if (kind_at(pos + 2) == opcode_t::close_paren) {
                        if (static_cast<int>(number) == now_function) cell.set_volatile__();
                        stop(code_t::stack, "No data or wrong type of data on the stack.", 10);
                    }
                    push_entry(entry_t{entry_kind::call, lv_none, opcode_t::function,
                                       static_cast<std::uint32_t>(values.size())});
                    values.push_back(slot_t{token.get_value(), false});
                    pos += 2;
                    continue;
                }
                // A token that cannot start an operand, such as the ")" in 1+).
                default: stop(code_t::value, "#VALUE", 3);
            }

            // ---- An operand has been read: operators after it ----
            for (;;) {
                const opcode_t k = kind_at(pos);
                if (pos >= end) return finish(values, entries);
                if (k == opcode_t::percent) {
                    // Percent applies to the signed number: in -50% the sign (6) is applied first,
                    // then -50 * 0.01 gives -0.5. In 2^50% the "^" (5) stays pending, so the
                    // exponent becomes 0.5.
                    reduce(values, entries, lv_sign);
                    slot_t operand = std::move(values.back());
                    values.pop_back();
                    values.push_back(calc(opcode_t::percent,
                                          slot_t{token_value_t{std::in_place_index<0>, 0.01}, false},
                                          std::move(operand)));
                    ++pos;
                    continue;
                }
                if (const level_t level = binary_level(k); level != lv_none) {
                    // Whatever binds at least as tightly to the left is finished before the new
                    // operator is pushed, so that its left operand is complete on the value stack.
                    reduce(values, entries, level);
                    push_entry(entry_t{entry_kind::binary, level, k, 0});
                    ++pos;
                    break;  // an operand follows
                }
                if (k == opcode_t::union_op) stop(code_t::value, "#VALUE", 3);
                // Any other token ends the current subexpression, so all operators back to the
                // nearest open entry are applied.
                reduce(values, entries, lv_none);
                if (entries.empty()) return finish(values, entries);  // what follows is not read
                const entry_t open = entries.back();
                if (open.kind == entry_kind::paren) {
                    if (k != opcode_t::close_paren) stop(code_t::paren, "incomplete paren.", 11);
                    // The value in parentheses stays on the stack as a finished operand, and the
                    // loop goes on with operators: in (1+2)*3 the 3 waits for "*".
                    entries.pop_back();
                    ++pos;
                    continue;
                }
                // A call: the separator or ")" is stepped over.
                ++pos;
                if (k == opcode_t::close_paren) {
                    end_call(values, entries);
                    continue;
                }
                // The next argument replaces the value of this one.
                values.pop_back();
                break;
            }
        }
    }

    // A call gives the value of its last argument.
    static void end_call(std::vector<slot_t>& values, std::vector<entry_t>& entries) {
        const std::uint32_t base = entries.back().base;
        entries.pop_back();
        slot_t last = std::move(values.back());
        values.resize(base);
        values.push_back(std::move(last));
    }

    // Called at the end of the list or where a complete expression stops. The remaining operators
    // are applied, and a parenthesis still open gives the "incomplete paren." error.
    slot_t finish(std::vector<slot_t>& values, std::vector<entry_t>& entries) {
        for (;;) {
            reduce(values, entries, lv_none);
            if (entries.empty()) break;
            if (entries.back().kind == entry_kind::paren) stop(code_t::paren, "incomplete paren.", 11);
            end_call(values, entries);  // the list ended inside a call
        }
        if (values.empty()) {
            error = 10;
            throw formula_error(code_t::stack, "No data or wrong type of data on the stack.");
        }
        return std::move(values.back());
    }

    // The formula has no result of its own: the cached one is dropped.
    void no_result() { cell.set_formula_value(std::optional<formula_value_t>{}); }

    // Stores the result in the cell. What a cell cannot hold (a range of
    // several cells, an array, a name, a function) and the engine's own
    // error codes leave it without a result.
    void store(slot_t&& result) {
        if (result.empty) {
            cell.set_formula_value(formula_value_t{0.0});
            return;
        }
        if (std::holds_alternative<range_t>(result.value)) {
            const range_t& r = std::get<range_t>(result.value);
            const bool one_cell = r.first.table_id == r.last.table_id && r.first.row == r.last.row &&
                                  r.first.col == r.last.col;
            if (!one_cell) return no_result();
            slot_t value = read_cell(r.first);
            // A formula that only points at an empty cell, such as =B2, shows 0.
            if (value.empty) {
                cell.set_formula_value(formula_value_t{0.0});
                return;
            }
            // The value read goes through the same switch as a computed one, so an error in the
            // cell referred to is shown here too, and an array there leaves no result.
            result = std::move(value);
        }
        switch (result.value.index()) {
            case 0:  // number
                // -0.0 == 0 is true, so the assignment drops the sign: =-A1 with A1 at 0 computes
                // -1 * 0 = -0.0 and stores 0.0.
                if (auto& d = std::get<0>(result.value); d == 0) d = 0.0;  // no -0
                break;
            case 1:  // boolean
            case 2:  // text
            case 3:  // date-time
                break;
            case 11: {
                // Only codes 1 to 9 are errors that a cell may hold.
                const int code = static_cast<int>(std::get<formula_error>(result.value).get_code());
                if (code < 1 || code > 9) return no_result();
                break;
            }
            default: return no_result();
        }
        cell.set_formula_value__(result.value);
    }

    // A failed evaluation: the cell shows #VALUE! and the failure is told,
    // to the running calculation when there is one.
    void fail(const std::exception& e) {
        std::string reason = failure_reason(e);
        // The cell gets #VALUE! whatever code the exception carried; its own message or code lives
        // on only in the reason text. The reason is used here before it is moved into the log
        // below.
        cell.set_formula_value(formula_value_t{formula_error(code_t::value, reason)});
        if (t_failures) {
            t_failures->add(cell, std::move(reason));
        } else {
            std::string message = "Formula at " + formula_cell_text(cell) + ": " + reason;
            runtime_message::get().add_msg(message);
        }
    }

    void interpret() {
        scratch_t& scratch = t_scratch;
        init(scratch.tokens);
        // Both lists are checked because a formula made only of a circular name has no tokens
        // left, yet its error token must still become the result.
        if (scratch.tokens.empty() && extra_tokens.empty()) return;
        // Checked before evaluating, so a formula that will have no result neither reads nor waits
        // for other cells.
        if (calls_function(scratch.tokens)) {
            scratch.release_if_large();
            return no_result();
        }
        slot_t result;
        try {
            result = evaluate(scratch);
        } catch (stop_t& s) {
            // A deliberate stop is an ordinary result from here on and passes through store().
            result = slot_t{token_value_t{std::in_place_index<11>, std::move(s.error)}, false};
        } catch (...) {
            // Other exceptions go on to the outer interpret(), which calls fail(); the scratch is
            // trimmed here because the normal path is skipped.
            scratch.release_if_large();
            throw;
        }
        // The result was moved off the value stack, so the scratch can be trimmed before it is
        // stored.
        scratch.release_if_large();
        store(std::move(result));
        // Cleared only after store(), since a text result may be a view into one of these strings.
        texts.clear();
    }
};

formula_interpreter::formula_interpreter(formula_cell& cell) : impl_(std::make_unique<impl>(cell)) {}

// Defaulted here, where impl is a complete type, as std::unique_ptr needs in order to delete it.
formula_interpreter::~formula_interpreter() = default;

void formula_interpreter::interpret() {
    // An excluded cell keeps the value it has. For others, an exception derived from
    // std::exception ends in the cell through fail() and does not reach the caller.
    if (impl_->cell.get_status() == formula_status_enum::excluded) return;
    try {
        impl_->interpret();
    } catch (const std::exception& e) {
        impl_->fail(e);
    }
}

void formula_interpreter::get_reference_tokens() {
    // An excluded cell keeps the reference tokens and marks it has. Unlike interpret(), this
    // catches nothing, so an exception during collection reaches the caller.
    if (impl_->cell.get_status() == formula_status_enum::excluded) return;
    impl_->get_reference_tokens();
}

int formula_interpreter::get_error() const { return impl_->error; }

}  // namespace kiv::mta::formula
