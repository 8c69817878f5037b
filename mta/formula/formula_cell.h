// A formula at one cell: its expression text, properties, parsed tokens, the
// references its last reference collection found and its cached result.
// Once stored in a column, the column owns it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <mdds/multi_type_matrix.hpp>

#include "common/include/coord.h"
#include "common/include/datetime.h"
#include "mta/formula/formula_prop.h"
#include "mta/formula/parser/formula_error.h"
#include "mta/formula/parser/token.h"
#include "mta/formula/text_length.h"
#include "mta/types/cell_value.h"

namespace kiv::mta::formula {

class model_context;

// A formula's cached result: 0 number, 1 text, 2 boolean, 3 date-time,
// 4 array, 5 formula error.
using formula_value_t = std::variant<double, std::string, bool, datetime_base_t<1900, true>,
                                     mdds::multi_type_matrix<mdds::mtm::std_string_trait>, formula_error>;

// 0 new, 1 recorded in the workbook's formula register, 3 excluded from
// evaluation and reference collection.
enum class formula_status_enum : std::uint8_t { new_ = 0, registered = 1, excluded = 3 };

// A formula cell's reference tokens: the list the cell holds, or one
// collected for the asking (see formula_cell::reference_tokens). Iterate it
// while it lives.
class references_t {
public:
    explicit references_t(const std::vector<token_t>& held) : list_(&held) {}
    explicit references_t(std::vector<token_t>&& made) : made_(std::move(made)), list_(&made_) {}
    references_t(references_t&& other) noexcept
        : made_(std::move(other.made_)), list_(other.list_ == &other.made_ ? &made_ : other.list_) {}
    references_t(const references_t&) = delete;
    references_t& operator=(const references_t&) = delete;
    references_t& operator=(references_t&&) = delete;

    std::vector<token_t>::const_iterator begin() const { return list_->begin(); }
    std::vector<token_t>::const_iterator end() const { return list_->end(); }
    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    const token_t& front() const { return list_->front(); }
    const token_t& operator[](std::size_t i) const { return (*list_)[i]; }

private:
    std::vector<token_t> made_;
    const std::vector<token_t>* list_;
};

// A token list the cells of a shared formula group hold together, with the
// text its views point into (the group's text as read, which the copies an
// edit makes of the list keep too).
struct shared_tokens_t {
    std::vector<token_t> tokens;
    std::shared_ptr<const std::string> text;
    // display_size_bound of the list's cells; 0 until first asked for.
    std::size_t shown_bound = 0;
};

// The text a formula cell shows: a view of the text the cell holds, or a
// text printed for the asking (see formula_cell::get_display_expr). Read
// it while it lives.
class shown_text_t {
public:
    explicit shown_text_t(std::string_view held) : view_(held) {}
    explicit shown_text_t(std::string printed) : printed_(std::move(printed)), view_(printed_) {}
    shown_text_t(shown_text_t&& other) noexcept {
        const bool printed = other.view_.data() == other.printed_.data();
        printed_ = std::move(other.printed_);
        view_ = printed ? std::string_view(printed_) : other.view_;
    }
    shown_text_t(const shown_text_t&) = delete;
    shown_text_t& operator=(const shown_text_t&) = delete;
    shown_text_t& operator=(shown_text_t&&) = delete;

    // Within the expression that made it, for a temporary.
    std::string_view view() const { return view_; }
    operator std::string_view() const& { return view_; }
    // A view kept of a temporary would outlive its text.
    operator std::string_view() const&& = delete;
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    std::string str() const { return std::string(view_); }
    friend bool operator==(const shown_text_t& a, std::string_view b) { return a.view_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const shown_text_t& text) { return out << text.view_; }

private:
    std::string printed_;
    std::string_view view_;
};

class formula_cell {
public:
    // Default properties (type normal), no tokens, no cached value, status new.
    formula_cell(model_context& context, const coord_t& position, std::string_view expression);
    formula_cell(model_context& context, const coord_t& position, std::string_view expression,
                 const formula_prop_t& props);
    // Takes the context, position and text; everything else starts as in a new cell.
    formula_cell(formula_cell&& other);
    formula_cell(const formula_cell&) = delete;
    formula_cell& operator=(const formula_cell&) = delete;
    formula_cell& operator=(formula_cell&&) = delete;
    // A recorded cell lets its records go through the context; a failure of
    // that release is swallowed (the records are then left behind).
    ~formula_cell();

    // The formula text without the leading "=", as set or read; empty for
    // a follower of a shared formula read without a text of its own.
    std::string_view get_expr() const { return expression_; }
    // A text handed out (display_expr_held) stays while the cell shows it:
    // a follower given its own text as printed keeps the one it printed.
    void set_expr__(std::string_view text) {
        if (shown_ && *shown_ != text) shown_.reset();
        expression_.assign(text);
        if (may_outgrow_limit(text.size())) long_text_held__();
    }
    // The text a reader is shown: the expression, or for a follower of a
    // shared formula read without text, its tokens printed at its cell. A
    // follower holds no text: it is printed for each asking.
    shown_text_t get_display_expr() const;
    // The same text, held by the cell until it changes (a caller is handed
    // a pointer to it): a follower's printed text goes when the cell moves
    // or its tokens change, and stays when the follower takes it as its own
    // text (later askings then get that own text).
    const std::string& display_expr_held() const;
    // At least the length of get_display_expr(), without printing it: a
    // follower's text differs from its group's as printed at any one of its
    // cells by at most 8 characters for each end of a relative reference
    // (A1 to XFD1048576, or #REF!).
    std::size_t display_size_bound() const;
    const formula_prop_t& get_props() const { return props_; }
    formula_prop_t& props__() { return props_; }
    // Table id, row and column (1-based) of the cell.
    const coord_t& get_position() const { return position_; }
    // Moves the cell's stored row (the column calls it when rows shift); a
    // recorded cell moves its records with it.
    void set_row__(int row);
    // Moves the cell's stored column (the container calls it when a band of
    // columns shifts); a recorded cell moves its records with it.
    void set_col__(int col);
    void set_table_id__(int table_id) { position_.table_id = table_id; }
    // Sets the position as it is; the formula model moves records itself.
    void set_position__(const coord_t& position) {
        position_ = position;
        drop_shown__();
    }
    model_context& get_context() const { return context_; }
    // The ref range for an array formula, else the cell's own one-cell range
    // (marker set, no absolute flags).
    range_t get_formula_range() const;
    formula_status_enum get_status() const { return status_; }
    void set_status__(formula_status_enum status) { status_ = status; }

    // The parsed tokens; empty until the text is parsed (or when it does not
    // parse). String values and names are views into the parsed text, which
    // the cell keeps. The cells of a shared formula group hold one list (a
    // relative part is a distance, so the list reads alike at every cell);
    // another formula holds its own.
    const std::vector<token_t>& get_tokens() const { return shared_ ? shared_->tokens : tokens_; }
    // The tokens to change for this cell alone: a cell sharing its list
    // takes its own copy first.
    std::vector<token_t>& tokens__();
    // What an edit made of the token lists that cells share: by list, the
    // list (held, so that its address names no other) and the changed copy
    // (null: the edit left it as it was).
    using shared_edits_t =
        std::unordered_map<const void*, std::pair<std::shared_ptr<shared_tokens_t>, std::shared_ptr<shared_tokens_t>>>;
    // Changes the tokens by `edit`, which answers whether it changed them.
    // A list shared with other cells is edited as a copy, once: the cells
    // sharing it that are given the same edit and `done` take the changed
    // copy together, so the edit must not depend on the cell's place.
    bool edit_shared_tokens__(const std::function<bool(std::vector<token_t>&)>& edit, shared_edits_t& done);
    // Gives the cell a list of its own: `tokens` view the text the cell
    // parsed, as a copy of its tokens does.
    void replace_tokens__(std::vector<token_t>&& tokens);
    // Whether the cell holds the same token list as `other`.
    bool shares_tokens_with(const formula_cell& other) const { return shared_ && shared_ == other.shared_; }
    // Whether another cell holds the cell's token list too.
    bool tokens_shared() const { return shared_ && shared_.use_count() > 1; }
    bool is_parsed() const { return parsed_; }
    // Installs the tokens parsed from `text` (views into `text` are moved
    // onto the cell's own copy).
    void set_tokens__(std::vector<token_t>&& tokens, std::string_view text);
    // Installs a list the cell shares with the other cells of its group.
    void set_shared_tokens__(std::shared_ptr<shared_tokens_t> tokens);
    // The text the cell shows changed (it moved, or its tokens did): a
    // printed copy it held goes, and a text that may pass the length limit
    // under an edit is told to the register.
    void display_changed__();
    // Marks the cell parsed without tokens (its text did not parse).
    void set_parse_failed__() { parsed_ = true; }

    // The references the last collection found: one range token per cell
    // reference, range and table reference, positions resolved. A cell the
    // register files with its shared formula group keeps none: they are
    // collected anew from the group's tokens at the cell when asked for.
    // Every row edit asks each formula it moves: the held list is handed
    // out without a call.
    references_t reference_tokens() const {
        if (!group_filing_ || status_ == formula_status_enum::excluded) return references_t(reference_tokens_);
        return collected_references__();
    }
    // The record of the shared formula group the register files the cell
    // with (formula_cell_register); null when it is filed on its own.
    void* group_filing__() const { return group_filing_; }
    void set_group_filing__(void* filing) { group_filing_ = filing; }
    // The list the cell shares with its group, to hold on to (null: the
    // cell holds a list of its own).
    const std::shared_ptr<shared_tokens_t>& token_list__() const { return shared_; }
    // Ask the processor to fetch what a row or column edit reads of the cell
    // (its first fields), and of its tokens and recorded references, ahead
    // of their use: a walk over many formulas then waits for memory once
    // rather than once per formula. The tokens are asked for once the cell
    // has come.
    void prefetch__() const {
        const char* at = reinterpret_cast<const char*>(this);
        __builtin_prefetch(at);
        __builtin_prefetch(at + 64);
        __builtin_prefetch(at + 128);
    }
    void prefetch_tokens__() const {
        constexpr std::size_t most = 512;  // bytes of tokens
        const std::vector<token_t>& list = get_tokens();
        const char* tokens = reinterpret_cast<const char*>(list.data());
        const std::size_t size = std::min(list.size() * sizeof(token_t), most);
        for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(tokens + at);
        const char* refs = reinterpret_cast<const char*>(reference_tokens_.data());
        const std::size_t refs_size = std::min(reference_tokens_.size() * sizeof(token_t), most);
        for (std::size_t at = 0; at < refs_size; at += 64) __builtin_prefetch(refs + at);
    }
    // Refreshes the reference tokens (unless the status is excluded) and
    // returns them; also sets the volatile mark of a formula calling NOW.
    const std::vector<token_t>& get_reference_tokens__();
    // Exchanges the reference tokens with `tokens`.
    void put_reference_tokens(std::vector<token_t>& tokens) { reference_tokens_.swap(tokens); }
    bool is_volatile() const { return volatile_; }
    void set_volatile__() { volatile_ = true; }
    // Whether the last reference collection met a 3-D reference (its own or
    // a name's): the sheets it reads follow the workbook's tab order.
    bool is_spanning() const { return spanning_; }
    void set_spanning__(bool value) { spanning_ = value; }
    // Whether the register files the cell under names (formula_cell_register::cells_naming).
    bool is_named__() const { return named_; }
    void set_named__(bool value) { named_ = value; }
    // Whether the register counts the cell among those whose texts may pass
    // the length limit under an edit (formula_cell_register::long_text_cells).
    bool is_long_text__() const { return long_text_; }
    void set_long_text__(bool value) { long_text_ = value; }

    // Computes the not-circular mark: true when no chain of references from
    // this cell through other formula cells comes back to a cell of the
    // chain. Works on chains of any length.
    bool check_circular__();
    bool is_not_circular() const { return not_circular_; }
    // Sets the not-circular mark (a calculation finds the cycles of all its
    // cells at once).
    void set_not_circular__(bool value) { not_circular_ = value; }

    // Evaluates the formula under the cell's mutex and stores its result
    // (see formula_interpreter::interpret); a cell whose status is excluded
    // keeps its value. Whether it succeeds or throws, the cell is no longer
    // pending afterwards and every thread waiting for it is woken. What the
    // evaluation throws passes on; the cached value then stays as it was.
    void interpret();
    // A running calculation marks its cells pending before it starts them;
    // readers of a pending cell wait until it has been evaluated.
    void set_pending__() { pending_.store(true, std::memory_order_relaxed); }
    bool is_pending() const { return pending_.load(std::memory_order_acquire); }
    // Returns once the cell is not pending.
    void wait_ready__();
    // Ends the pending state without evaluating (a calculation that stops
    // early lets its waiting readers go) and wakes the waiters.
    void release_pending__();
    // The place of the cell in the calculation that stamped it last.
    void set_calc_slot__(std::uint64_t stamp, std::uint32_t index) {
        calc_stamp_ = stamp;
        calc_index_ = index;
    }
    std::uint64_t calc_stamp() const { return calc_stamp_; }
    std::uint32_t calc_index() const { return calc_index_; }

    // A dirty formula has no cached result: what it held was computed from
    // cells that changed since.
    bool has_value() const { return value_.has_value() && !is_dirty(); }
    const std::optional<formula_value_t>& get_formula_value() const { return is_dirty() ? no_value() : value_; }
    // Replaces the cached result, an empty optional included; the cell is
    // no longer dirty.
    void set_formula_value(std::optional<formula_value_t> value);
    // Converts a cell value into the cached result: numbers become doubles,
    // a text view and a rich text's plain text become owned text, an error
    // value e becomes formula error e + 1; a formula-cell pointer, a null
    // rich text and an empty optional leave the cached result as it is.
    void set_formula_value(const std::optional<cell_value_t>& value);
    // Stores the result of an evaluation: numbers, booleans and date-times as
    // they are, a text view as an owned copy, an error of codes 1 to 9 as a
    // copy (any other code drops the cached result), a cell reference as the
    // referenced cell's value (unchanged when the table or the value is
    // missing); ranges, sets of ranges, table references and arrays leave it
    // as it is. Throws kiv::formula_exception "Fatal error: Calculation not
    // yet completed" for a name or a function number.
    void set_formula_value__(const token_value_t& value);
    // Stores a text result that a file gave as an error cell's value though
    // it is no error value (a formula its writer could not translate): it
    // reads as a text result and is written back as the error cell it was.
    void set_error_text_value__(std::string text);
    // Whether the cached result is such a text; any other result set or
    // calculated since clears the mark.
    bool is_error_text() const { return error_text_ && has_value(); }
    // The role of the cached result: 0 none, 2 number, 3 text, 4 boolean,
    // 5 date-time, 6 error. Throws kiv::formula_exception "The value type of
    // the formula cannot be an array." for an array.
    int get_formula_role() const;
    // Drops the cached result.
    void set_dirty() { replace_value__(std::nullopt); }
    // Whether a cell this formula depends on changed since its result was
    // set. A dirty formula reads as having no cached result; the next result
    // set or calculated makes it clean. Marking touches only an atomic flag,
    // so a formula of another sheet may be marked while that sheet is read.
    bool is_dirty() const { return dirty_.load(std::memory_order_relaxed); }
    void mark_dirty__() { dirty_.store(true, std::memory_order_relaxed); }

private:
    // The references of a cell filed with its group, collected at the cell.
    references_t collected_references__() const;
    // The cell took a text that may pass the length limit under an edit
    // (may_outgrow_limit): a recorded cell tells its register.
    void long_text_held__();

    // The cell is no longer dirty; marks of dirty dependents made before
    // in its workbook are not trusted from then on (dirty_marks.h).
    void clean__() {
        if (dirty_.exchange(false, std::memory_order_relaxed)) marks_broken__();
    }
    void marks_broken__() const;
    // Replaces the cached result; a text read as an error value's is no more.
    void replace_value__(std::optional<formula_value_t> value) {
        value_ = std::move(value);
        error_text_ = false;
    }
    // What the cell shows may have changed: a follower's printed text goes
    // (a text of the cell's own changes only through set_expr__).
    void drop_shown__() {
        if (expression_.empty()) shown_.reset();
    }
    static const std::optional<formula_value_t>& no_value() {
        static const std::optional<formula_value_t> none;
        return none;
    }

    // What row and column edits and the dependency records read of every
    // formula comes first, close together; the evaluation's lock and cached
    // result come last.
    coord_t position_;
    formula_status_enum status_ = formula_status_enum::new_;
    bool parsed_ = false;
    bool not_circular_ = false;
    bool volatile_ = false;
    bool spanning_ = false;
    bool named_ = false;
    bool long_text_ = false;
    bool error_text_ = false;  // see set_error_text_value__
    std::atomic<bool> dirty_{false};
    std::atomic<bool> pending_{false};
    model_context& context_;
    std::vector<token_t> tokens_;             // the cell's own list, when it shares none
    std::shared_ptr<shared_tokens_t> shared_;  // the list it shares with its group (null: none)
    std::vector<token_t> reference_tokens_;
    void* group_filing_ = nullptr;  // see group_filing__
    formula_prop_t props_;
    std::string expression_;
    std::string parsed_text_;  // the text the views of the cell's own tokens point into
    // A follower's text, printed for a caller that holds on to it (see
    // display_expr_held); null until asked for. Kept when the follower takes
    // the same text as its own.
    mutable std::unique_ptr<std::string> shown_;
    std::uint64_t calc_stamp_ = 0;
    std::uint32_t calc_index_ = 0;
    std::optional<formula_value_t> value_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

// Destroys and frees the formula cell behind `cell`; null does nothing.
void release_formula_cell(void* cell);

}  // namespace kiv::mta::formula
