/*
 * Keeps one formula's text, parsed tokens, collected references and cached result in step while
 * the cell moves, is edited and is calculated. The tokens are either the cell's own or one list
 * held jointly by a shared formula group, and an edit copies the joint list before changing it.
 * Evaluation goes through formula_interpreter under the cell's mutex; storing a result clears the
 * dirty mark, and readers of a pending cell sleep until that evaluation ends. A registered cell
 * also has records outside itself, so moves, destruction and growing texts are passed on to the
 * formula model or its register.
 */
#include "mta/formula/formula_cell.h"

#include <type_traits>

#include "common/include/errors.h"
#include "mta/formula/formula_cell_register.h"
#include "mta/formula/formula_interpreter.h"
#include "mta/formula/graph.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/table/cell/rich_text.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "mta/table/table.h"

namespace kiv::mta::formula {

namespace {

// A view into `from` becomes the same slice of `to`; other views stay.
void rebase(std::string_view& view, std::string_view from, const std::string& to) {
    if (view.empty() || from.empty()) return;
    const char* begin = from.data();
    const char* end = begin + from.size();
    // Only a view lying wholly inside `from` is moved. A view into other storage keeps pointing
    // there.
    if (view.data() < begin || view.data() + view.size() > end) return;
    // The offset carries over: in "A1&Name" a view of "Name" starts at 3 with length 4, and
    // becomes characters 3 to 6 of `to`. This needs `to` to hold the same text as `from`.
    view = std::string_view(to).substr(static_cast<std::size_t>(view.data() - begin), view.size());
}

}  // namespace

formula_cell::formula_cell(model_context& context, const coord_t& position, std::string_view expression)
    : position_(position), context_(context), expression_(expression) {}

formula_cell::formula_cell(model_context& context, const coord_t& position, std::string_view expression,
                           const formula_prop_t& props)
    : position_(position), context_(context), props_(props), expression_(expression) {}

// The source keeps its status and position, so a registered source still releases its own records
// when it is destroyed. The new cell has to be parsed and registered on its own.
formula_cell::formula_cell(formula_cell&& other)
    : position_(other.position_), context_(other.context_), expression_(std::move(other.expression_)) {}

formula_cell::~formula_cell() {
    // A cell that was never recorded has nothing to release, and must not
    // take the record of another formula at the same position with it.
    if (status_ != formula_status_enum::registered) return;
    try {
        context_.release_formula_cell(*this);
    } catch (...) {
        // Destruction must not throw; the records are simply left behind.
    }
}

void formula_cell::set_row__(int row) {
    if (row == position_.row) return;
    if (status_ == formula_status_enum::registered) {
        // position_ is left to the model here: the records have to move together with the cell,
        // and writing the row first would hide the old place from the model.
        context_.get_formula_model().move_formula__(*this, row, position_.col);
    } else {
        position_.row = row;
        drop_shown__();
    }
}

void formula_cell::set_col__(int col) {
    if (col == position_.col) return;
    if (status_ == formula_status_enum::registered) {
        context_.get_formula_model().move_formula__(*this, position_.row, col);
    } else {
        position_.col = col;
        drop_shown__();
    }
}

range_t formula_cell::get_formula_range() const {
    if (props_.type == formula_type_enum::array) return props_.ref;
    const ref_t end{position_.table_id, position_.row, position_.col, true, false, false};
    return range_t{end, end};
}

shown_text_t formula_cell::get_display_expr() const {
    // A text of the cell's own wins over its tokens. With neither text nor tokens the view is
    // empty.
    if (!expression_.empty() || get_tokens().empty()) return shown_text_t(std::string_view(expression_));
    return shown_text_t(print_formula(get_tokens(), position_));
}

const std::string& formula_cell::display_expr_held() const {
    if (!expression_.empty() || get_tokens().empty()) return expression_;
    if (!shown_) shown_ = std::make_unique<std::string>(print_formula(get_tokens(), position_));
    return *shown_;
}

// A cell without a shared list is printed and measured exactly. For a shared list the bound is
// worked out once, from whichever cell asks first, and then serves the whole group. For example,
// SUM(A1:B2)+C1 prints as 13 characters and has three ends, two for the range and one for the
// reference, giving 13 + 8 * 3 + 1 = 38. The final 1 keeps a computed bound from being 0, which
// means not yet computed.
std::size_t formula_cell::display_size_bound() const {
    if (!expression_.empty() || get_tokens().empty()) return expression_.size();
    if (!shared_) return print_formula(tokens_, position_).size();
    if (shared_->shown_bound == 0) {
        std::size_t ends = 0;
        for (const token_t& token : shared_->tokens) {
            switch (token.get_opcode()) {
                case opcode_t::reference: ends += 1; break;
                case opcode_t::range: ends += 2; break;
                case opcode_t::multi_range: ends += 2 * std::get<range_set_t>(token.get_value()).size(); break;
                default: break;
            }
        }
        shared_->shown_bound = print_formula(shared_->tokens, position_).size() + 8 * ends + 1;
    }
    return shared_->shown_bound;
}

void formula_cell::display_changed__() {
    drop_shown__();
    // The size test comes last because it may print the whole formula; a cell already counted as
    // long skips it.
    if (status_ == formula_status_enum::registered && !long_text_ && may_outgrow_limit(display_size_bound()))
        long_text_held__();
}

void formula_cell::set_tokens__(std::vector<token_t>&& tokens, std::string_view text) {
    // The copy must be in place before the loop, which points the views into it. The caller's text
    // has to stay alive until the loop is done.
    parsed_text_.assign(text);
    for (auto& token : tokens) {
        auto& value = token.get_value();
        if (auto* s = std::get_if<std::string_view>(&value)) rebase(*s, text, parsed_text_);
        if (auto* name = std::get_if<defined_name_key>(&value)) rebase(name->name, text, parsed_text_);
    }
    tokens_ = std::move(tokens);
    // get_tokens prefers the shared list, so keeping it would hide the tokens just installed.
    shared_.reset();
    drop_shown__();
    parsed_ = true;
}

void formula_cell::set_shared_tokens__(std::shared_ptr<shared_tokens_t> tokens) {
    shared_ = std::move(tokens);
    // Assigning a fresh vector gives its memory back, where clear() would keep the capacity for a
    // list no longer used.
    tokens_ = std::vector<token_t>();
    parsed_text_ = std::string();
    drop_shown__();
    parsed_ = true;
}

namespace {

// A list of the cell's own with `tokens`, whose views still point into the
// text of `from`, which it keeps.
std::shared_ptr<shared_tokens_t> list_beside(const shared_tokens_t& from, std::vector<token_t>&& tokens) {
    return std::make_shared<shared_tokens_t>(shared_tokens_t{std::move(tokens), from.text, 0});
}

}  // namespace

// Copy on write: a list with other holders is duplicated, while a sole holder's list is changed in
// place. The caller edits after this returns, so the stored bound is reset beforehand, and
// display_changed__ is what checks the length once the edit is done.
std::vector<token_t>& formula_cell::tokens__() {
    drop_shown__();
    if (!shared_) return tokens_;
    if (shared_.use_count() > 1) {
        shared_ = list_beside(*shared_, copy_tokens(shared_->tokens));
    } else {
        shared_->shown_bound = 0;
    }
    return shared_->tokens;
}

void formula_cell::replace_tokens__(std::vector<token_t>&& tokens) {
    drop_shown__();
    if (shared_) {
        // A new list is made even for a sole holder, since the new tokens may still view the
        // group's text, which the new list keeps alive.
        shared_ = list_beside(*shared_, std::move(tokens));
    } else {
        tokens_ = std::move(tokens);
    }
}

bool formula_cell::edit_shared_tokens__(const std::function<bool(std::vector<token_t>&)>& edit, shared_edits_t& done) {
    if (!shared_) {
        if (tokens_.empty() || !edit(tokens_)) return false;
        drop_shown__();
        return true;
    }
    if (shared_.use_count() == 1) {
        if (!edit(shared_->tokens)) return false;
        shared_->shown_bound = 0;
        drop_shown__();
        return true;
    }
    // The old list's address is the key, so the edit runs once per list, and later cells of the
    // group only look up its outcome.
    auto [at, first] = done.try_emplace(shared_.get());
    if (first) {
        // Holding the old list also keeps its use count above 1. With three cells on one list, the
        // first two switch to the copy and the third still sees a count of 2, so it takes the same
        // copy. Without this hold it would see 1, edit in place and drop out of the sharing.
        at->second.first = shared_;
        auto copy = list_beside(*shared_, copy_tokens(shared_->tokens));
        // When the edit changes nothing the entry stays null, and the other cells of the list
        // return false without running it again.
        if (edit(copy->tokens)) at->second.second = std::move(copy);
    }
    if (!at->second.second) return false;
    shared_ = at->second.second;
    drop_shown__();
    return true;
}

void formula_cell::long_text_held__() {
    if (status_ == formula_status_enum::registered && !long_text_)
        context_.get_formula_model().formula_register().long_text_held(*this);
}

const std::vector<token_t>& formula_cell::get_reference_tokens__() {
    if (status_ == formula_status_enum::excluded) return reference_tokens_;
    formula_interpreter(*this).get_reference_tokens();
    return reference_tokens_;
}

references_t formula_cell::collected_references__() const {
    // The collection runs on the cell (it notes what the formula reads) and
    // leaves its list with the cell, which hands it on and keeps none.
    auto& self = const_cast<formula_cell&>(*this);
    formula_interpreter(self).get_reference_tokens();
    std::vector<token_t> made;
    made.swap(self.reference_tokens_);
    return references_t(std::move(made));
}

// Builds a graph of ranges with a work list instead of recursion, so a long chain cannot exhaust
// the stack. With A1 = SUM(B1:B3) and B2 = A1 the edges are A1 to B1:B3, B1:B3 to B2 and B2 to A1,
// which close a cycle. A formula is queued only when its range first becomes a vertex, so the loop
// ends on cycles too.
bool formula_cell::check_circular__() {
    using graph_t = graph::graph_t<range_t, range_t::hash>;
    table_formula_model& model = context_.get_formula_model();
    graph_t g;
    std::vector<formula_cell*> todo{this};
    g.add_vertex(formula_cell_register::formula_range_of(*this));
    while (!todo.empty()) {
        formula_cell* cell = todo.back();
        todo.pop_back();
        const range_t from = formula_cell_register::formula_range_of(*cell);
        for (const token_t& token : cell->reference_tokens()) {
            const range_t& target = std::get<range_t>(token.get_value());
            for (formula_cell* other : model.find_formula_cells__(target)) {
                // A reference to exactly this formula's range already names its vertex. An edge
                // from target to other_range would then be a self-loop and make any such reference
                // look circular.
                const range_t other_range = formula_cell_register::formula_range_of(*other);
                if (!g.has_vertex(other_range)) {
                    g.add_vertex(other_range);
                    todo.push_back(other);
                }
                // A range holding formulas depends on each of them.
                if (!(other_range == target)) g.add_edge(target, other_range);
            }
            g.add_edge(from, target);
        }
    }
    not_circular_ = !g.is_cyclic();
    return not_circular_;
}

void formula_cell::interpret() {
    std::unique_lock lock(mutex_);
    // Runs on the way out, after a result or an exception alike.
    struct finish_t {
        formula_cell& cell;
        std::unique_lock<std::mutex>& lock;
        // The flag is cleared while the mutex is held, and waiters are woken after it is released.
        // The guard is declared after the lock, so it is destroyed first; the early return for an
        // excluded cell passes through it as well.
        ~finish_t() {
            cell.pending_.store(false, std::memory_order_release);
            lock.unlock();
            cell.cv_.notify_all();
        }
    } finish{*this, lock};
    if (status_ == formula_status_enum::excluded) return;
    formula_interpreter(*this).interpret();
}

void formula_cell::wait_ready__() {
    // The acquire load pairs with the release store that ends the pending state, so a reader that
    // skips the lock still sees the result written before it.
    if (!pending_.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !pending_.load(std::memory_order_acquire); });
}

void formula_cell::release_pending__() {
    if (!pending_.load(std::memory_order_acquire)) return;
    {
        // Although the flag is atomic, it is cleared under the mutex: otherwise a waiter that had
        // tested it but was not yet asleep would miss the wake-up. The call therefore blocks while
        // interpret is running on this cell.
        std::lock_guard lock(mutex_);
        pending_.store(false, std::memory_order_release);
    }
    cv_.notify_all();
}

void formula_cell::marks_broken__() const { context_.get_formula_model().formula_register().result_taken(); }

void formula_cell::set_formula_value(std::optional<formula_value_t> value) {
    replace_value__(std::move(value));
    clean__();
}

void formula_cell::set_error_text_value__(std::string text) {
    // Assigned directly, because replace_value__ would clear the error-text mark.
    value_ = std::move(text);
    error_text_ = true;
    clean__();
}

void formula_cell::set_formula_value(const std::optional<cell_value_t>& value) {
    // An empty value returns before clean__, so a dirty cell stays dirty.
    if (!value) return;
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The result type has no integer alternative. Beyond 2^53 a long long may be rounded:
            // 9007199254740993 is stored as 9007199254740992.
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, long long>) {
                replace_value__(static_cast<double>(v));
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool> ||
                                 std::is_same_v<T, datetime_base_t<1900, true>>) {
                replace_value__(v);
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                replace_value__(std::string(v));
            } else if constexpr (std::is_same_v<T, rich_text*>) {
                if (v) replace_value__(std::string(v->get_string()));
            } else if constexpr (std::is_same_v<T, error_value_enum>) {
                replace_value__(formula_error(v));
            }
            // A formula-cell pointer changes nothing.
        },
        *value);
    clean__();
}

void formula_cell::set_formula_value__(const token_value_t& value) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, formula_error>) {
                // Codes outside the cell error values are the engine's own:
                // such a result is no result.
                const int code = static_cast<int>(v.get_code());
                if (code >= 1 && code <= 9) {
                    replace_value__(v);
                } else {
                    // The cell still becomes clean below: it has been calculated and holds no
                    // result, which differs from being dirty.
                    replace_value__(std::nullopt);
                }
                clean__();
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool> ||
                                 std::is_same_v<T, datetime_base_t<1900, true>>) {
                replace_value__(v);
                clean__();
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                replace_value__(std::string(v));
                clean__();
            } else if constexpr (std::is_same_v<T, ref_t>) {
                const Table* table = Table::get_table(v.table_id);
                if (!table || !table->valid_coord(v.row, v.col)) return;
                set_formula_value(table->get_cell(v.row, v.col).value());
            } else if constexpr (std::is_same_v<T, defined_name_key> || std::is_same_v<T, function_opcode_t>) {
                // A name or function left as the final value means the evaluation stopped before
                // resolving it.
                throw formula_exception("Fatal error: Calculation not yet completed");
            }
            // Ranges, sets of ranges, table references and arrays change nothing.
        },
        value);
}

// The cases follow the order of alternatives in formula_value_t, so reordering that variant
// changes the roles. A dirty cell gives 0 even while an old value is still stored.
int formula_cell::get_formula_role() const {
    if (!has_value()) return 0;
    switch (value_->index()) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 4;
        case 3: return 5;
        case 4: throw formula_exception("The value type of the formula cannot be an array.");
        default: return 6;
    }
}

// The pointer must have come from a formula_cell, as the cast checks nothing. Deleting runs the
// destructor, which releases the records of a registered cell.
void release_formula_cell(void* cell) { delete static_cast<formula_cell*>(cell); }

}  // namespace kiv::mta::formula
