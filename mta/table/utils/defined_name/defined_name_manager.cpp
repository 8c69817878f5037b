/*
 * Holds defined names by exact name and scope, each with its text and parsed tokens, and moves
 * their references when rows or columns come or go. An edit is checked, names without tokens are
 * parsed, and then a shifter moves the absolute lines in each token; an entry that changed is
 * printed anew and its text is read from there. The two fault checks run such changes on copies
 * and measure the resulting text. The lower-case counts and the index order are derived from the
 * main map, so each addition or removal has to update them too.
 */
#include "mta/table/utils/defined_name/defined_name_manager.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "mta/formula/formula_shift.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/parser/token.h"
#include "mta/formula/sheet_references.h"
#include "mta/formula/text_length.h"
#include "mta/table/table.h"
#include "mta/table/utils/table_validation.h"

namespace kiv::mta {

namespace {

// Owns its name, unlike defined_name_key, so that it outlives the caller's text. Equality is
// exact: Rate and rate in one scope are two different keys.
struct dn_key_ {
    std::string name;
    int local_sheet_id;
    friend bool operator==(const dn_key_&, const dn_key_&) = default;
};

struct dn_key_hash_ {
    std::size_t operator()(const dn_key_& k) const noexcept {
        std::size_t seed = 0;
        seed = hash_combine(seed, static_cast<std::int64_t>(std::hash<std::string>{}(k.name)));
        seed = hash_combine(seed, k.local_sheet_id);
        return seed;
    }
};

struct dn_entry_ {
    defined_name_prop props;
    std::string expression;  // the text as added; the tokens' views point into it
    std::vector<formula::token_t> tokens;
    coord_t origin{0, 1, 1};  // the cell the tokens were parsed at
    std::string printed;      // the text printed anew once an edit moved a reference
    bool reprinted = false;
    bool parse_tried = false;  // a name added without tokens is parsed on the first edit
    uint64_t added = 0;        // when it was added: entries are counted in this order

    // Edits print into a second string because the tokens still view the first one, so readers
    // have to go through here to see the current text.
    std::string_view text() const { return reprinted ? printed : expression; }
};

dn_key_ to_key(const defined_name_key& key) { return dn_key_{std::string(key.name), key.local_sheet_id}; }

// A view into `from` becomes the same slice of `to`; other views stay.
void rebase(std::string_view& view, std::string_view from, const std::string& to) {
    if (view.empty() || from.empty()) return;
    const char* begin = from.data();
    const char* end = begin + from.size();
    if (view.data() < begin || view.data() + view.size() > end) return;
    // The offset carries over because both texts hold the same characters: a view of 3 characters
    // at offset 7 becomes characters 7 to 9 of the copy.
    view = std::string_view(to).substr(static_cast<std::size_t>(view.data() - begin), view.size());
}

}  // namespace

struct defined_name_manager::impl {
    using map_t = std::unordered_map<dn_key_, dn_entry_, dn_key_hash_>;

    impl() { names.max_load_factor(1.0f); }

    map_t names;
    // The names in lower case (-> number of entries holding one of them),
    // so that a name taken in any case and scope is found without a walk.
    std::unordered_map<std::string, int> folded;
    // The same per scope (lower-case name and scope -> entries), so that a
    // name equal but for letter case in one scope is found without a walk.
    std::unordered_map<dn_key_, int, dn_key_hash_> folded_scoped;
    uint64_t next_added = 0;
    // The entries in the order they were added (names read from a file in
    // the file's order, new ones after), taken at the first index access
    // after the map changed, so that reading every entry by index costs one
    // sort and not one walk per index. Only adding or erasing changes the
    // order. Unguarded like the rest of the manager: even index reads must
    // not run at the same time as other calls.
    mutable std::vector<const map_t::value_type*> order;
    mutable bool order_valid = false;

    const dn_entry_* find(const defined_name_key& key) const {
        auto it = names.find(to_key(key));
        return it == names.end() ? nullptr : &it->second;
    }

    // The i-th entry; null past the end.
    const map_t::value_type* at(unsigned long i) const {
        if (i >= names.size()) return nullptr;
        if (!order_valid) {
            order.clear();
            order.reserve(names.size());
            // The pointers stay valid while names are only added, since an unordered_map does not
            // move its elements on a rehash, but a new entry would be missing from the list until
            // it is rebuilt.
            for (const auto& item : names) order.push_back(&item);
            std::sort(order.begin(), order.end(),
                      [](const auto* a, const auto* b) { return a->second.added < b->second.added; });
            order_valid = true;
        }
        return order[i];
    }

    // Has to follow each addition to or removal from the map; after a removal the list would
    // otherwise hold a pointer to a destroyed entry.
    void changed() {
        order_valid = false;
        order.clear();
    }

    // Undoes the counting done in insert. With Rate in the workbook and RATE on sheet 2, folded
    // holds rate with 2 and folded_scoped holds 1 for each scope; removing one leaves folded at 1,
    // so the name is still found.
    void unfold(const std::string& name, int local_sheet_id) {
        std::string key = folded_nocase(name);
        if (const auto it = folded_scoped.find(dn_key_{key, local_sheet_id});
            it != folded_scoped.end() && --it->second == 0)
            folded_scoped.erase(it);
        const auto it = folded.find(key);
        if (it != folded.end() && --it->second == 0) folded.erase(it);
    }

    dn_entry_* insert(const defined_name_key& key, const defined_name_prop& props, std::string_view expression,
                      std::vector<formula::token_t>&& tokens, const coord_t& origin) {
        // A key that is already present leaves here before anything is counted or moved, so the
        // old entry is unchanged and the caller keeps its tokens.
        auto [it, inserted] = names.try_emplace(to_key(key));
        if (!inserted) return nullptr;
        changed();
        std::string lower = folded_nocase(key.name);
        ++folded_scoped[dn_key_{lower, key.local_sheet_id}];
        ++folded[std::move(lower)];
        dn_entry_& entry = it->second;
        entry.added = next_added++;
        entry.props = props;
        // The text must be in place before the views are rebased. It may not be moved or assigned
        // again while these tokens are in use, since they point into its characters.
        entry.expression.assign(expression);
        entry.tokens = std::move(tokens);
        entry.origin = origin;
        // The tokens' views pointed into the caller's text; the entry keeps
        // its own copy, which lives as long as the tokens.
        for (auto& token : entry.tokens) {
            auto& value = token.get_value();
            if (auto* text = std::get_if<std::string_view>(&value)) rebase(*text, expression, entry.expression);
            if (auto* name = std::get_if<defined_name_key>(&value)) rebase(name->name, expression, entry.expression);
        }
        return &entry;
    }
};

defined_name_manager::defined_name_manager() : impl_(std::make_unique<impl>()) {}

defined_name_manager::defined_name_manager(defined_name_manager&& other) noexcept
    : impl_(std::move(other.impl_)) {}

defined_name_manager::~defined_name_manager() = default;

bool defined_name_manager::name_exists(std::string_view name) const {
    for (const auto& [key, entry] : impl_->names) {
        if (key.name == name) return true;
    }
    return false;
}

bool defined_name_manager::name_exists_nocase(std::string_view name) const {
    return impl_->folded.count(folded_nocase(name)) != 0;
}

bool defined_name_manager::add(const defined_name_key& key, const defined_name_prop& props,
                               std::string_view expression, std::vector<formula::token_t>&& tokens,
                               const coord_t& origin) {
    return impl_->insert(key, props, expression, std::move(tokens), origin) != nullptr;
}

// The returned pointer reaches into the map's element, which stays in place when other names are
// added; it is valid until this name is removed.
defined_name_prop* defined_name_manager::add(const defined_name_key& key, std::string_view expression,
                                             std::vector<formula::token_t>&& tokens, const coord_t& origin) {
    dn_entry_* entry = impl_->insert(key, defined_name_prop{}, expression, std::move(tokens), origin);
    return entry ? &entry->props : nullptr;
}

bool defined_name_manager::remove(const defined_name_key& key) {
    if (impl_->names.erase(to_key(key)) == 0) return false;
    impl_->unfold(std::string(key.name), key.local_sheet_id);
    impl_->changed();
    return true;
}

void defined_name_manager::remove(int local_sheet_id) {
    const auto erased = std::erase_if(impl_->names, [this, local_sheet_id](const auto& item) {
        if (item.first.local_sheet_id != local_sheet_id) return false;
        // The predicate runs before its element is erased, so the key's name can still be read
        // here.
        impl_->unfold(item.first.name, item.first.local_sheet_id);
        return true;
    });
    if (erased != 0) impl_->changed();
}

bool defined_name_manager::has(const defined_name_key& key) const { return impl_->find(key) != nullptr; }

bool defined_name_manager::has_nocase(const defined_name_key& key) const {
    return impl_->folded_scoped.count(dn_key_{folded_nocase(key.name), key.local_sheet_id}) != 0;
}

unsigned long defined_name_manager::size() const { return impl_->names.size(); }

std::string_view defined_name_manager::get_name(unsigned long i) const {
    const auto* item = impl_->at(i);
    return item ? std::string_view(item->first.name) : std::string_view{};
}

int defined_name_manager::get_local_id(unsigned long i) const {
    const auto* item = impl_->at(i);
    return item ? item->first.local_sheet_id : -1;
}

const defined_name_prop* defined_name_manager::get_props(unsigned long i) const {
    const auto* item = impl_->at(i);
    return item ? &item->second.props : nullptr;
}

std::string_view defined_name_manager::get_expr(unsigned long i) const {
    const auto* item = impl_->at(i);
    return item ? item->second.text() : std::string_view{};
}

std::string_view defined_name_manager::get_expr(const defined_name_key& key) const {
    const dn_entry_* entry = impl_->find(key);
    return entry ? entry->text() : std::string_view{};
}

bool defined_name_manager::get_defined_name(unsigned long i, std::string_view& name, int& local_id,
                                            std::string_view& expression) const {
    const auto* item = impl_->at(i);
    if (!item) return false;
    name = item->first.name;
    local_id = item->first.local_sheet_id;
    expression = item->second.text();
    return true;
}

const std::vector<formula::token_t>* defined_name_manager::get_tokens(const defined_name_key& key) const {
    const dn_entry_* entry = impl_->find(key);
    return entry ? &entry->tokens : nullptr;
}

namespace {

// Applies one line edit to single tokens. It serves row and column edits alike, since line() and
// absolute() choose the axis, and it holds the edit by reference, so the edit has to outlive it.
class name_shifter_t {
public:
    name_shifter_t(const formula::line_edit_t& edit, const coord_t& origin) : e_(edit), origin_(origin) {}

    // Moves the token's absolute lines for the edit; true when it changed.
    bool apply(formula::token_t& token) const {
        if (token.ext_path()) return false;  // another workbook's cells
        switch (token.get_opcode()) {
            case formula::opcode_t::reference: return reference(token);
            case formula::opcode_t::range: return range(token);
            default: return false;
        }
    }

private:
    int& line(ref_t& r) const { return e_.rows ? r.row : r.col; }
    bool absolute(const ref_t& r) const { return e_.rows ? r.row_abs : r.col_abs; }
    // The band lies across the edited axis: for rows inserted in columns 2 to 4, $B$5 is in the
    // band and $E$5 is not. The cross line may be relative, hence the origin.
    bool in_band(const ref_t& r) const {
        const int cross = e_.rows ? formula::designated_col(r, origin_) : formula::designated_row(r, origin_);
        return cross >= e_.band_first && cross <= e_.band_last;
    }
    int last_deleted() const { return e_.last_deleted(); }
    int moved(int l) const { return e_.moved(l); }

    // The token becomes #REF!; true (it changed).
    static bool make_ref_error(formula::token_t& token) {
        token = formula::token_t(formula::formula_error(error_value_enum::ref));
        return true;
    }

    bool reference(formula::token_t& token) const {
        ref_t& r = std::get<ref_t>(token.get_value());
        if (r.table_id != e_.table_id || !absolute(r) || !in_band(r)) return false;
        // A result of 0 stands for a line that was deleted or pushed off the table; lines are
        // counted from 1, so 0 cannot be a real one.
        const int to = moved(line(r));
        if (to == line(r)) return false;
        if (to == 0) return make_ref_error(token);
        line(r) = to;
        return true;
    }

    bool range(formula::token_t& token) const {
        range_t& r = std::get<range_t>(token.get_value());
        if (r.first.table_id != r.last.table_id) return span(token);
        // Both ends have to lie in the band; a range that sticks out of it sideways keeps its
        // lines, as only part of its cells moved.
        if (r.first.table_id != e_.table_id || !in_band(r.first) || !in_band(r.last)) return false;
        const bool a1 = absolute(r.first);
        const bool a2 = absolute(r.last);
        int& l1 = line(r.first);
        int& l2 = line(r.last);
        if (!a1 && !a2) return false;
        if (a1 && a2 && l1 == 1 && l2 == e_.limit) return false;  // whole columns under a row edit
        int to1 = a1 ? moved(l1) : l1;
        int to2 = a2 ? moved(l2) : l2;
        if (a1 && a2) {
            if (e_.insert) {
                if (to1 == 0) return make_ref_error(token);
                if (to2 == 0) to2 = e_.limit;  // the end pushed off: the range stops at the last line
            } else {
                if (l1 >= e_.at && l2 <= last_deleted()) return make_ref_error(token);
                // A cut range keeps its lines outside the deleted block.
                if (to1 == 0) to1 = e_.at;
                if (to2 == 0) to2 = e_.at - 1;
            }
        } else if (to1 == 0 || to2 == 0) {
            // Here one end is relative, and a lost absolute end is not clipped against it, so the
            // whole reference becomes an error.
            return make_ref_error(token);
        }
        if (to1 == l1 && to2 == l2) return false;
        l1 = to1;
        l2 = to2;
        return true;
    }

    // A 3-D reference moves none of its cells: it only grows or shrinks
    // when lines go in or out inside it (see span_holds_edit).
    bool span(formula::token_t& token) const {
        range_t& r = std::get<range_t>(token.get_value());
        if (!formula::span_holds_edit(r, e_) || !in_band(r.first) || !in_band(r.last)) return false;
        if (!absolute(r.first) || !absolute(r.last)) return false;
        int& l1 = line(r.first);
        int& l2 = line(r.last);
        // The ends may be stored in reverse. The work below is done on lo and hi, and the flag
        // puts the results back in the order they came in.
        const bool swapped = l1 > l2;
        const int lo = swapped ? l2 : l1;
        const int hi = swapped ? l1 : l2;
        if (lo == 1 && hi == e_.limit) return false;  // whole lines
        int to_lo = moved(lo);
        int to_hi = moved(hi);
        if (e_.insert) {
            if (to_lo == 0) return make_ref_error(token);
            if (to_hi == 0) to_hi = e_.limit;
        } else {
            if (lo >= e_.at && hi <= last_deleted()) return make_ref_error(token);
            if (to_lo == 0) to_lo = e_.at;
            if (to_hi == 0) to_hi = e_.at - 1;
        }
        if (to_hi - to_lo == hi - lo) return false;  // it would only move
        l1 = swapped ? to_hi : to_lo;
        l2 = swapped ? to_lo : to_hi;
        return true;
    }

    const formula::line_edit_t& e_;
    coord_t origin_;
};

}  // namespace

void defined_name_manager::parse_pending__(const Table& table) {
    bool any = false;
    std::string saved;
    for (auto& [key, entry] : impl_->names) {
        if (!entry.tokens.empty() || entry.parse_tried || entry.expression.empty()) continue;
        // The message is saved before the first parse, and only if there is one, so that an edit
        // with nothing to parse leaves the message store alone.
        if (!any) saved = runtime_message::get().text();
        any = true;
        // Set before the parse, so that a text that throws is not tried again here on each later
        // edit.
        entry.parse_tried = true;
        try {
            entry.tokens = table.parse_name_expr_(entry.origin, entry.expression);
        } catch (const std::exception&) {
            entry.tokens.clear();  // a text that does not parse keeps its text and does not move
        }
    }
    // Parsing is no part of the edit's answer: the caller's message stays.
    if (any) runtime_message::get().add_msg(saved);
}

void defined_name_manager::shift__(const Table& table, bool rows, bool insert, int band_first, int band_last,
                                   int at, int count) {
    // Parsing comes first: an entry without tokens has nothing for the shifter to move, and its
    // text would keep the old references.
    parse_pending__(table);
    const formula::line_edit_t edit{rows,   insert, table.get_table_id(), band_first, band_last, at, count,
                                    rows ? table.row_count() : table.col_count(), table.sheet_order()};
    for (auto& [key, entry] : impl_->names) {
        const name_shifter_t shifter(edit, entry.origin);
        bool changed = false;
        // apply stands on the left so that it runs for each token; with changed first, the ||
        // would skip the tokens after the first change.
        for (auto& token : entry.tokens) changed = shifter.apply(token) || changed;
        if (changed) {
            entry.printed = formula::print_formula(entry.tokens, entry.origin);
            entry.reprinted = true;
        }
    }
}

std::string defined_name_manager::grown_text_fault__(
    const std::function<bool(std::vector<formula::token_t>&, const coord_t& origin)>& rewrite, int gone_scope) const {
    formula::text_measure_t measure;
    for (const auto& [key, entry] : impl_->names) {
        if (key.local_sheet_id == gone_scope || entry.tokens.empty()) continue;
        std::vector<formula::token_t> tokens = formula::copy_tokens(entry.tokens);
        if (!rewrite(tokens, entry.origin)) continue;
        const std::string& name = key.name;
        measure.measure(entry.text(), formula::print_formula(tokens, entry.origin),
                        [&name] { return "the defined name " + name; });
        if (measure.refused()) break;
    }
    return measure.fault();
}

std::string defined_name_manager::moved_text_fault__(const formula::line_edit_t& edit,
                                                     const std::function<bool(tabledef_ref&)>& removal) const {
    // The same shifter as in shift__ is used, so that the measured line moves are those the edit
    // would make. An empty removal skips the dropping of structured references.
    return grown_text_fault__([&](std::vector<formula::token_t>& tokens, const coord_t& origin) {
        const name_shifter_t shifter(edit, origin);
        bool changed = false;
        for (auto& token : tokens) changed = shifter.apply(token) || changed;
        if (removal) changed = formula::drop_structured_references(tokens, removal) || changed;
        return changed;
    });
}

// Parameters are checked before any name is touched, so false means that nothing changed. For a
// row edit the columns form the band.
bool defined_name_manager::insert_row(const Table& table, int first_col, int last_col, int row, int count) {
    const table_validation v(table);
    if (!v.chk_insert_row_param(row, count) || !v.chk_col_param(first_col, last_col)) return false;
    shift__(table, true, true, first_col, last_col, row, count);
    return true;
}

bool defined_name_manager::delete_row(const Table& table, int first_col, int last_col, int first_row, int last_row) {
    const table_validation v(table);
    if (!v.chk_delete_row_param(first_row, last_row) || !v.chk_col_param(first_col, last_col)) return false;
    // Both ends are included: rows 3 to 6 make 4.
    shift__(table, true, false, first_col, last_col, first_row, last_row - first_row + 1);
    return true;
}

bool defined_name_manager::insert_col(const Table& table, int first_row, int last_row, int col, int count) {
    const table_validation v(table);
    if (!v.chk_insert_col_param(col, count) || !v.chk_row_param(first_row, last_row)) return false;
    // For a column edit the first flag is false and the band is made of rows.
    shift__(table, false, true, first_row, last_row, col, count);
    return true;
}

bool defined_name_manager::delete_col(const Table& table, int first_row, int last_row, int first_col, int last_col) {
    const table_validation v(table);
    if (!v.chk_delete_col_param(first_col, last_col) || !v.chk_row_param(first_row, last_row)) return false;
    shift__(table, false, false, first_row, last_row, first_col, last_col - first_col + 1);
    return true;
}

// Runs a caller's token change over the names that have tokens. The callback has to return true
// when it changed something, or the printed text would fall behind the tokens. Names reported in
// changed come in the map's order, and one changed in two scopes appears twice.
bool defined_name_manager::rewrite_names__(const Table& table,
                                           const std::function<bool(std::vector<formula::token_t>&)>& rewrite,
                                           std::vector<std::string>* changed) {
    parse_pending__(table);
    bool any = false;
    for (auto& [key, entry] : impl_->names) {
        if (entry.tokens.empty() || !rewrite(entry.tokens)) continue;
        entry.printed = formula::print_formula(entry.tokens, entry.origin);
        entry.reprinted = true;
        any = true;
        if (changed) changed->emplace_back(key.name);
    }
    return any;
}

std::vector<std::string> defined_name_manager::reparse_names__(const Table& table, std::string_view sheet,
                                                               const std::function<bool(std::string_view)>& wanted) {
    parse_pending__(table);
    const message_keeper keep;
    std::vector<std::string> parsed;
    for (auto& [key, entry] : impl_->names) {
        // Picks names that have text and whose tokens are missing or hold a kept reference to the
        // sheet; the callback sees the current text, printed or original.
        if (entry.expression.empty() || !(entry.tokens.empty() || formula::holds_kept_reference(entry.tokens, sheet)) ||
            !wanted(entry.text()))
            continue;
        // Replacing the expression ends the text that the old tokens view, so they must not be
        // read after it; both the parse and its failure replace them.
        if (entry.reprinted) {
            // The text an edit printed last reads as the name means now;
            // the tokens are about to be parsed anew from it.
            entry.expression = std::move(entry.printed);
            entry.printed.clear();
            entry.reprinted = false;
        }
        try {
            entry.tokens = table.parse_name_expr_(entry.origin, entry.expression);
        } catch (const std::exception&) {
            // The name keeps its text and is left out of the result, which lists only names that
            // now have tokens.
            entry.tokens.clear();
        }
        if (!entry.tokens.empty()) parsed.emplace_back(key.name);
    }
    return parsed;
}

}  // namespace kiv::mta
