#include "mta/formula/formula_cell_register.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/include/text_case.h"
#include "mta/formula/dirty_marks.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/graph.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/rect_index.h"
#include "mta/formula/sheet_references.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/formula_model/table_formula_model.h"

namespace kiv::mta::formula {

namespace {

// A formula range and the cells recorded at it: one, kept in place, or for
// a moment more while rows shift or a formula replaces another.
struct record_t {
    range_t range;
    formula_cell* one = nullptr;
    std::vector<formula_cell*> more;
    // The epoch of the last dirty walk that marked the cells here and went
    // on through them (dirty_marks.h); 0 for none.
    mutable std::uint64_t walked = 0;

    bool empty() const { return one == nullptr; }
    bool holds(const formula_cell* cell) const {
        return one == cell || (cell && std::find(more.begin(), more.end(), cell) != more.end());
    }
    void add(formula_cell* cell) {
        if (!one) {
            one = cell;
        } else {
            more.push_back(cell);
        }
    }
    // Whether the cell was recorded here.
    bool take(formula_cell* cell) {
        if (one == cell) {
            if (more.empty()) {
                one = nullptr;
            } else {
                one = more.front();
                more.erase(more.begin());
            }
            return true;
        }
        auto it = std::find(more.begin(), more.end(), cell);
        if (it == more.end()) return false;
        more.erase(it);
        return true;
    }
    template <typename F>
    void for_each(F&& f) const {
        if (!one) return;
        f(one);
        for (formula_cell* cell : more) f(cell);
    }
};

struct record_is_live {
    bool operator()(const record_t& r) const { return !r.empty(); }
};

using tree_t = rect_index<record_t, record_is_live>;

tree_t::extent_type extent_of(const range_t& r) { return tree_t::extent_of(r); }

bool is_all_zero(const ref_t& r) { return r.table_id == 0 && r.row == 0 && r.col == 0; }

// The key a cell naming a name scoped to sheet `table_id` is filed under
// (cells_scoped_to), whether the sheet holds the name or not: the sheet's
// id, as its name changes; no name folds to it.
std::string scope_key(int table_id) { return '\x01' + std::to_string(table_id); }

// The names the register files a cell under (cells_naming), folded, and the
// sheets whose scoped names it names (scope_key), each once; none for most
// formulas, which name no name, table or missing sheet.
std::vector<std::string> followed_names(const formula_cell& cell) {
    std::vector<std::string> out;
    const std::vector<token_t>& tokens = cell.get_tokens();
    if (tokens.empty()) {
        if (cell.is_parsed())
            for (const std::string& sheet : prefixed_sheets(cell.get_expr())) out.push_back(folded_nocase(sheet));
    } else {
        // Most formulas name nothing followed: they cost one look at their tokens.
        const auto followed = [](const token_t& token) {
            const opcode_t kind = token.get_opcode();
            return kind == opcode_t::defined_name || kind == opcode_t::table_ref ||
                   (kind == opcode_t::error && token.owned_text());
        };
        if (std::none_of(tokens.begin(), tokens.end(), followed)) return out;
        // The names read are read through, each once.
        std::vector<const std::vector<token_t>*> lists{&tokens};
        std::vector<std::pair<std::string_view, int>> seen;
        while (!lists.empty()) {
            const std::vector<token_t>* list = lists.back();
            lists.pop_back();
            for (const token_t& token : *list) {
                const token_value_t& value = token.get_value();
                if (const auto* key = std::get_if<defined_name_key>(&value);
                    key && token.get_opcode() == opcode_t::defined_name) {
                    out.push_back(folded_nocase(key->name));
                    if (key->local_sheet_id >= 0) out.push_back(scope_key(key->local_sheet_id));
                    const std::pair<std::string_view, int> id{key->name, key->local_sheet_id};
                    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
                    seen.push_back(id);
                    if (const auto* named = cell.get_context().get_tokens_for_defined_name(*key)) lists.push_back(named);
                } else if (const auto* ref = std::get_if<tabledef_ref>(&value);
                           ref && token.get_opcode() == opcode_t::table_ref) {
                    out.push_back(folded_nocase(ref->table_name));
                } else if (list == &tokens) {
                    add_kept_sheets(token, out);
                }
            }
        }
    }
    if (out.size() > 1) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

// Cells filed under the names their texts name.
struct name_files_t {
    using files_t = std::unordered_map<std::string, std::unordered_set<formula_cell*>>;
    files_t cells;
    // The entries of `cells` each cell is filed in (their addresses stay).
    std::unordered_map<const formula_cell*, std::vector<files_t::value_type*>> entries;

    void file(formula_cell& cell, std::vector<std::string>&& names) {
        unfile(cell);
        if (names.empty()) return;
        std::vector<files_t::value_type*>& in = entries[&cell];
        for (std::string& name : names) {
            auto [at, added] = cells.try_emplace(std::move(name));
            at->second.insert(&cell);
            in.push_back(&*at);
        }
        cell.set_named__(true);
    }
    void unfile(formula_cell& cell) {
        if (!cell.is_named__()) return;
        cell.set_named__(false);
        auto it = entries.find(&cell);
        if (it == entries.end()) return;
        for (files_t::value_type* entry : it->second) {
            entry->second.erase(&cell);
            if (entry->second.empty()) cells.erase(entry->first);
        }
        entries.erase(it);
    }
};

// A range read at a group's first corner, with the parts of it that move
// with the reading cell.
struct moving_range_t {
    range_t at;
    bool first_row = false;
    bool last_row = false;
    bool first_col = false;
    bool last_col = false;

    // The range read by the cell `rows` and `cols` away from the corner.
    range_t moved(int rows, int cols) const {
        range_t r = at;
        if (first_row) r.first.row += rows;
        if (last_row) r.last.row += rows;
        if (first_col) r.first.col += cols;
        if (last_col) r.last.col += cols;
        return r;
    }
};

// One reference of a group's formula: the range it reads over all of the
// group's cells, and what it reads at each (the span of two references
// joined by ":" reads from the one to the other).
struct group_read_t {
    range_t whole;
    moving_range_t one;
    std::optional<moving_range_t> other;

    range_t at(int rows, int cols) const;
};

// The cells of a shared formula group filed together, those holding one
// token list: the tracker knows them by the group's area, reading what
// each reference of the list reads at any of its cells. The area's ends
// have the marker clear, which no formula range has.
struct group_filing_t {
    std::shared_ptr<shared_tokens_t> tokens;  // held, so that its address names no other list
    range_t area;
    std::vector<group_read_t> reads;
    // The group's cells, each with the epoch of the last dirty walk that
    // marked it and went on through it (dirty_marks.h); 0 for none.
    std::unordered_map<formula_cell*, std::uint64_t> cells;
};

// A reference or range token resolved at `at`, as reference collection
// resolves it: relative parts unwrapped, no sheet meaning the cell's own.
range_t resolved_at(const token_t& token, const coord_t& at) {
    const auto end = [&at](const ref_t& r) {
        return ref_t{r.table_id == 0 ? at.table_id : r.table_id, designated_row(r, at), designated_col(r, at), true,
                     false, false};
    };
    ref_t a;
    ref_t b;
    if (token.get_opcode() == opcode_t::reference) {
        a = b = end(std::get<ref_t>(token.get_value()));
    } else {
        const range_t& r = std::get<range_t>(token.get_value());
        a = end(r.first);
        b = end(r.last);
    }
    if (a.row > b.row) std::swap(a.row, b.row);
    if (a.col > b.col) std::swap(a.col, b.col);
    if (a.table_id > b.table_id) std::swap(a.table_id, b.table_id);
    return range_t{a, b};
}

range_t bounds(const range_t& a, const range_t& b) {
    range_t out = a;
    out.first.row = std::min(a.first.row, b.first.row);
    out.first.col = std::min(a.first.col, b.first.col);
    out.last.row = std::max(a.last.row, b.last.row);
    out.last.col = std::max(a.last.col, b.last.col);
    return out;
}

bool meets(const range_t& a, const range_t& b) {
    return a.first.table_id <= b.last.table_id && b.first.table_id <= a.last.table_id && a.first.row <= b.last.row &&
           b.first.row <= a.last.row && a.first.col <= b.last.col && b.first.col <= a.last.col;
}

range_t group_read_t::at(int rows, int cols) const {
    const range_t a = one.moved(rows, cols);
    return other ? bounds(a, other->moved(rows, cols)) : a;
}

// What the cells of `area` read, one entry per reference of `tokens`, when
// the group can be filed as one: its formula reads cells alone (no names,
// structured references, spans of sheets, other workbooks, references kept
// as written or NOW), no reference wraps around the sheet's edge between the
// area's corners (a reference moves with the cell, so its ranges at the
// corners hold those between), and none meets the area itself (a group
// reading its own cells needs each cell's order, which only its own
// references give).
std::optional<std::vector<group_read_t>> group_reads(const std::vector<token_t>& tokens, const range_t& area) {
    const coord_t a{area.first.table_id, area.first.row, area.first.col};
    const coord_t b{area.first.table_id, area.last.row, area.last.col};
    const int rows = b.row - a.row;
    const int cols = b.col - a.col;
    // The token's ranges at the corners, each part staying or moving with
    // the cell (a part that does neither wraps around the sheet's edge).
    const auto moving = [&](const token_t& token) -> std::optional<moving_range_t> {
        const range_t at_a = resolved_at(token, a);
        const range_t at_b = resolved_at(token, b);
        if (at_a.first.table_id != at_a.last.table_id) return std::nullopt;
        moving_range_t out{at_a};
        const auto part = [](int by, int span, bool& moves) {
            moves = by != 0;
            return by == 0 || by == span;
        };
        if (!part(at_b.first.row - at_a.first.row, rows, out.first_row) ||
            !part(at_b.last.row - at_a.last.row, rows, out.last_row) ||
            !part(at_b.first.col - at_a.first.col, cols, out.first_col) ||
            !part(at_b.last.col - at_a.last.col, cols, out.last_col))
            return std::nullopt;
        return out;
    };
    const auto is_reference = [](const token_t& token) {
        return token.get_opcode() == opcode_t::reference || token.get_opcode() == opcode_t::range;
    };
    std::vector<group_read_t> out;
    out.reserve(tokens.size() / 2 + 1);
    std::optional<moving_range_t> last;  // the range of the token before, a reference
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const token_t& token = tokens[i];
        const opcode_t kind = token.get_opcode();
        if (kind == opcode_t::defined_name || kind == opcode_t::table_ref || kind == opcode_t::multi_range)
            return std::nullopt;
        if (kind == opcode_t::function && static_cast<int>(std::get<function_opcode_t>(token.get_value())) == 321)
            return std::nullopt;  // NOW: volatile
        if (kind == opcode_t::error && token.owned_text()) return std::nullopt;  // a reference kept as written
        if (kind == opcode_t::range_op) {
            // A ":" between two references reads the span between them.
            const bool joins = last && i + 1 < tokens.size() && is_reference(tokens[i + 1]);
            last.reset();
            if (!joins) continue;
            const std::optional<moving_range_t> next = moving(tokens[i + 1]);
            if (!next) return std::nullopt;
            const moving_range_t& before = out.back().one;
            if (next->at.first.table_id != before.at.first.table_id) continue;
            group_read_t read{{}, before, next};
            read.whole = bounds(read.at(0, 0), read.at(rows, cols));
            out.push_back(std::move(read));
            continue;
        }
        last.reset();
        if (!is_reference(token)) continue;
        if (token.ext_path()) return std::nullopt;
        std::optional<moving_range_t> one = moving(token);
        if (!one) return std::nullopt;
        group_read_t read{{}, *one, std::nullopt};
        read.whole = bounds(read.at(0, 0), read.at(rows, cols));
        out.push_back(std::move(read));
        last = one;
    }
    for (const group_read_t& read : out) {
        if (meets(read.whole, area)) return std::nullopt;
    }
    return out;
}

}  // namespace

struct formula_cell_register::impl {
    std::unordered_map<int, tree_t> registers;
    cell_tracker tracker;
    // The recorded cells reading a span of sheets.
    std::unordered_set<formula_cell*> spanning;
    name_files_t named;
    // The cells counted by long_text_cells.
    std::unordered_set<formula_cell*> long_texts;
    // Shared formula groups filed as one, by their token list and by area.
    std::unordered_map<const void*, std::unique_ptr<group_filing_t>> filings;
    std::unordered_map<range_t, group_filing_t*, range_t::hash> filing_at;

    group_filing_t* filing_of(const range_t& f) {
        if (f.first.marker) return nullptr;
        auto it = filing_at.find(f);
        return it == filing_at.end() ? nullptr : it->second;
    }

    // Calls `g` with each formula cell recorded at the range f, or filed
    // with the group whose area it is.
    template <typename G>
    void for_each_cell(const range_t& f, G&& g) {
        if (const group_filing_t* group = filing_of(f)) {
            for (const auto& [cell, walked] : group->cells) g(cell);
            return;
        }
        const auto tree = registers.find(f.first.table_id);
        const record_t* found = tree == registers.end() ? nullptr : tree->second.find(extent_of(f));
        if (found) found->for_each(g);
    }

    // Formula ranges as the tracker gives them, a group's area standing
    // for the ranges of its cells.
    range_set_t expanded(range_set_t ranges) {
        if (filing_at.empty()) return ranges;
        range_set_t out;
        for (const range_t& f : ranges) {
            if (const group_filing_t* group = filing_of(f)) {
                for (const auto& [cell, walked] : group->cells) out.insert(formula_range_of(*cell));
            } else {
                out.insert(f);
            }
        }
        return out;
    }

    tree_t& get_register_or_expand(int table_id) { return registers[table_id]; }

    range_set_t formulas_in(const range_t& range) const {
        if (range.first.table_id != range.last.table_id) throw std::invalid_argument("range:" + range.to_string());
        range_set_t out;
        auto it = registers.find(range.first.table_id);
        if (it == registers.end()) return out;
        it->second.for_each_overlapping(extent_of(range), [&out](const record_t& r) { out.insert(r.range); });
        return out;
    }
};

formula_cell_register::formula_cell_register() : impl_(std::make_unique<impl>()) {}

formula_cell_register::~formula_cell_register() = default;

range_t formula_cell_register::formula_range_of(const formula_cell& cell) {
    const coord_t& at = cell.get_position();
    range_t r = cell.get_formula_range();
    if (is_all_zero(r.first) || is_all_zero(r.last)) r = range_t{{0, at.row, at.col}, {0, at.row, at.col}};
    const ref_t first{at.table_id, std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col), true, false,
                      false};
    const ref_t last{at.table_id, std::max(r.first.row, r.last.row), std::max(r.first.col, r.last.col), true, false,
                     false};
    return range_t{first, last};
}

bool formula_cell_register::file_with_group__(formula_cell& cell, const formula_cell* master) {
    if (cell.group_filing__()) return true;
    const std::shared_ptr<shared_tokens_t>& list = cell.token_list__();
    if (!list || list->tokens.empty() || cell.get_status() == formula_status_enum::excluded) return false;
    const coord_t& at = cell.get_position();
    const auto inside = [&at](const range_t& area) {
        return area.first.table_id == at.table_id && area.first.row <= at.row && at.row <= area.last.row &&
               area.first.col <= at.col && at.col <= area.last.col;
    };
    group_filing_t* group = nullptr;
    if (auto it = impl_->filings.find(list.get()); it != impl_->filings.end()) {
        group = it->second.get();
        if (!inside(group->area)) return false;
    } else {
        if (!master) return false;
        const range_t& ref = master->get_props().ref;
        if (is_all_zero(ref.first) || is_all_zero(ref.last)) return false;
        const ref_t first{at.table_id, std::min(ref.first.row, ref.last.row), std::min(ref.first.col, ref.last.col),
                          false, false, false};
        const ref_t last{at.table_id, std::max(ref.first.row, ref.last.row), std::max(ref.first.col, ref.last.col),
                         false, false, false};
        const range_t area{first, last};
        // One cell of a group stands on its own; so does a group whose area
        // another group took (a file may give two groups one ref).
        if ((first.row == last.row && first.col == last.col) || !inside(area) || impl_->filing_at.count(area))
            return false;
        std::optional<std::vector<group_read_t>> reads = group_reads(list->tokens, area);
        if (!reads) return false;
        auto made = std::make_unique<group_filing_t>();
        made->tokens = list;
        made->area = area;
        made->reads = std::move(*reads);
        for (const group_read_t& read : made->reads) impl_->tracker.add(area, read.whole);
        if (!made->reads.empty()) has_dependencies_.store(true, std::memory_order_relaxed);
        group = made.get();
        impl_->filing_at.emplace(area, group);
        impl_->filings.emplace(list.get(), std::move(made));
    }
    group->cells.emplace(&cell, 0);
    cell.set_group_filing__(group);
    return true;
}

void formula_cell_register::Register(formula_cell& cell) {
    // A cell of a shared formula group whose cells read alike is filed with
    // its group, and keeps no references of its own.
    const formula_cell* master = cell.get_props().type == formula_type_enum::shared && !cell.get_tokens().empty()
                                     ? cell.get_context().get_formula_model().shared_master__(cell)
                                     : nullptr;
    bool grouped = false;
    if (master) {
        std::lock_guard lock(mutex_);
        grouped = file_with_group__(cell, master);
    }
    std::vector<token_t> none;
    if (grouped) {
        // The references the cell held go with it: none is filed for it.
        cell.put_reference_tokens(none);
        none.clear();
    }
    // Reference collection reads names through the context: no lock of ours is held.
    const std::vector<token_t>& references = grouped ? none : cell.get_reference_tokens__();
    std::vector<std::string> names = followed_names(cell);
    const range_t f = formula_range_of(cell);
    std::lock_guard lock(mutex_);
    impl_->named.file(cell, std::move(names));
    if (!cell.is_long_text__() && may_outgrow_limit(cell.display_size_bound())) {
        impl_->long_texts.insert(&cell);
        cell.set_long_text__(true);
    }
    for (const token_t& token : references) {
        impl_->tracker.add(f, std::get<range_t>(token.get_value()));
        has_dependencies_.store(true, std::memory_order_relaxed);
    }
    if (cell.is_volatile()) {
        impl_->tracker.add_volatile(f);
        has_dependencies_.store(true, std::memory_order_relaxed);
    }
    if (cell.is_spanning()) impl_->spanning.insert(&cell);
    // The cell may be clean where the cells it joins were marked dirty.
    marks_.broken();
    tree_t& tree = impl_->get_register_or_expand(f.first.table_id);
    if (record_t* found = tree.find(extent_of(f))) {
        if (!found->holds(&cell)) found->add(&cell);
    } else {
        record_t& added = tree.insert(extent_of(f));
        added.range = f;
        added.walked = 0;
        added.add(&cell);
    }
    cell.set_status__(formula_status_enum::registered);
}

void formula_cell_register::Unregister(formula_cell& cell) {
    const range_t f = formula_range_of(cell);
    std::lock_guard lock(mutex_);
    cell.set_status__(formula_status_enum::new_);
    if (auto* group = static_cast<group_filing_t*>(cell.group_filing__())) {
        // The group's records go with its last cell; the cell kept no
        // references of its own.
        cell.set_group_filing__(nullptr);
        group->cells.erase(&cell);
        if (group->cells.empty()) {
            for (const group_read_t& read : group->reads) impl_->tracker.remove(read.whole, group->area);
            impl_->filing_at.erase(group->area);
            impl_->filings.erase(group->tokens.get());  // `group` goes with it
        }
    }
    impl_->spanning.erase(&cell);
    impl_->named.unfile(cell);
    if (cell.is_long_text__()) {
        impl_->long_texts.erase(&cell);
        cell.set_long_text__(false);
    }
    // The record lets the cell go first: nothing below may leave it behind.
    // The cells left at the range stay recorded there.
    const record_t* others = nullptr;
    auto tree = impl_->registers.find(f.first.table_id);
    if (tree != impl_->registers.end()) {
        if (record_t* found = tree->second.find(extent_of(f))) {
            found->take(&cell);
            if (found->empty()) {
                tree->second.killed(extent_of(f));  // `found` may go with it
            } else {
                others = found;
            }
        }
    }
    for (const token_t& token : cell.reference_tokens()) {
        impl_->tracker.remove(std::get<range_t>(token.get_value()), f);
    }
    // Another cell at the same range (rows shifting, a formula replacing
    // another) keeps its own references and volatile mark.
    bool still_volatile = false;
    if (others) {
        marks_.broken();
        others->for_each([&](const formula_cell* other) {
            if (other->group_filing__()) return;  // filed with its group
            for (const token_t& token : other->reference_tokens()) {
                impl_->tracker.add(f, std::get<range_t>(token.get_value()));
            }
            still_volatile = still_volatile || other->is_volatile();
        });
    }
    if (!still_volatile) impl_->tracker.remove_volatile(f);
}

std::vector<formula_cell*> formula_cell_register::spanning_cells() const {
    std::lock_guard lock(mutex_);
    return std::vector<formula_cell*>(impl_->spanning.begin(), impl_->spanning.end());
}

std::vector<formula_cell*> formula_cell_register::cells_naming(std::string_view name) const {
    return cells_naming(std::vector<std::string>{std::string(name)});
}

std::vector<formula_cell*> formula_cell_register::cells_naming(const std::vector<std::string>& names) const {
    std::vector<formula_cell*> out;
    {
        std::lock_guard lock(mutex_);
        for (const std::string& name : names) {
            auto it = impl_->named.cells.find(folded_nocase(name));
            if (it != impl_->named.cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        }
    }
    sort_by_place(out);
    return out;
}

std::vector<formula_cell*> formula_cell_register::cells_scoped_to(int table_id) const {
    std::vector<formula_cell*> out;
    std::lock_guard lock(mutex_);
    auto it = impl_->named.cells.find(scope_key(table_id));
    if (it != impl_->named.cells.end()) out.assign(it->second.begin(), it->second.end());
    return out;
}

void sort_by_place(std::vector<formula_cell*>& cells) {
    std::sort(cells.begin(), cells.end(), [](const formula_cell* a, const formula_cell* b) {
        const coord_t& p = a->get_position();
        const coord_t& q = b->get_position();
        if (p.table_id != q.table_id) return p.table_id < q.table_id;
        if (p.row != q.row) return p.row < q.row;
        if (p.col != q.col) return p.col < q.col;
        return std::less<>()(a, b);
    });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
}

std::vector<formula_cell*> formula_cell_register::cells_reading(int table_id) const {
    std::lock_guard lock(mutex_);
    const range_t sheet{{table_id, 1, 1, true, false, false}, {table_id, 1048576, 16384, true, false, false}};
    std::vector<formula_cell*> out;
    impl_->tracker.for_each_affected(sheet, [&](const range_t& f) {
        impl_->for_each_cell(f, [&out](formula_cell* cell) { out.push_back(cell); });
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void formula_cell_register::names_changed(formula_cell& cell) {
    std::vector<std::string> names = followed_names(cell);
    std::lock_guard lock(mutex_);
    if (cell.get_status() == formula_status_enum::registered) impl_->named.file(cell, std::move(names));
}

std::vector<formula_cell*> formula_cell_register::long_text_cells() const {
    std::lock_guard lock(mutex_);
    std::vector<formula_cell*> out;
    for (formula_cell* cell : impl_->long_texts)
        if (may_outgrow_limit(cell->display_size_bound())) out.push_back(cell);
    return out;
}

void formula_cell_register::long_text_held(formula_cell& cell) {
    std::lock_guard lock(mutex_);
    if (cell.get_status() != formula_status_enum::registered || cell.is_long_text__()) return;
    impl_->long_texts.insert(&cell);
    cell.set_long_text__(true);
}

void formula_cell_register::begin_batch() {
    std::lock_guard lock(mutex_);
    for (auto& [id, tree] : impl_->registers) tree.begin_batch();
    impl_->tracker.begin_batch();
}

void formula_cell_register::end_batch() {
    std::lock_guard lock(mutex_);
    for (auto& [id, tree] : impl_->registers) tree.end_batch();
    impl_->tracker.end_batch();
}

std::size_t formula_cell_register::mark_dirty(const range_t& cells) const {
    std::lock_guard lock(mutex_);
    std::size_t marked = 0;
    const std::uint64_t epoch = marks_.current();
    // Ranges the tracker lists without a record here (none, as long as the
    // two agree) are gone through once per walk.
    range_set_t unrecorded;
    std::vector<const group_read_t*> hits;
    const auto reach = [&](const range_t& f, const range_t& w, std::vector<range_t>& more) {
        if (group_filing_t* group = impl_->filing_of(f)) {
            // The cells of the group reading w, as each reads: the walk goes
            // on through each of them.
            hits.clear();
            for (const group_read_t& read : group->reads) {
                if (meets(read.whole, w)) hits.push_back(&read);
            }
            const ref_t& corner = group->area.first;
            for (auto& [cell, walked] : group->cells) {
                if (walked == epoch) continue;
                const coord_t& at = cell->get_position();
                const int rows = at.row - corner.row;
                const int cols = at.col - corner.col;
                const auto reads_w = [&](const group_read_t* read) { return meets(read->at(rows, cols), w); };
                if (std::none_of(hits.begin(), hits.end(), reads_w)) continue;
                walked = epoch;
                cell->mark_dirty__();
                ++marked;
                more.push_back(formula_range_of(*cell));
            }
            return false;
        }
        auto tree = impl_->registers.find(f.first.table_id);
        const record_t* found = tree == impl_->registers.end() ? nullptr : tree->second.find(extent_of(f));
        if (!found) return unrecorded.insert(f).second;
        // Marked, and gone through, by a walk nothing has undone since.
        if (found->walked == epoch) return false;
        found->walked = epoch;
        found->for_each([&marked](formula_cell* cell) {
            cell->mark_dirty__();
            ++marked;
        });
        return true;
    };
    try {
        impl_->tracker.walk_dependents(cells, epoch, reach);
    } catch (...) {
        // Some marked cells were not gone through: their marks prove nothing.
        marks_.broken();
        throw;
    }
    return marked;
}

range_set_t formula_cell_register::get_formulas_in_range(const range_t& range) const {
    std::lock_guard lock(mutex_);
    return impl_->formulas_in(range);
}

std::vector<range_t> formula_cell_register::get_all_formulas() const {
    std::lock_guard lock(mutex_);
    std::vector<range_t> out;
    const range_t sheet{{0, 1, 1, true, false, false}, {0, 1048576, 16384, true, false, false}};
    for (const auto& [id, tree] : impl_->registers) {
        tree.for_each_overlapping(extent_of(sheet), [&out](const record_t& r) { out.push_back(r.range); });
    }
    return out;
}

std::vector<int> formula_cell_register::table_ids() const {
    std::lock_guard lock(mutex_);
    std::vector<int> ids;
    for (const auto& [id, tree] : impl_->registers) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool formula_cell_register::empty() const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, tree] : impl_->registers) {
        if (!tree.empty()) return false;
    }
    return true;
}

range_set_t formula_cell_register::get_dirty_formula_cells(const range_t& range) const {
    std::lock_guard lock(mutex_);
    return impl_->expanded(impl_->tracker.query_dirty_cells(range));
}

range_set_t formula_cell_register::get_dirty_formula_cells(const range_set_t& ranges) const {
    std::lock_guard lock(mutex_);
    return impl_->expanded(impl_->tracker.query_dirty_cells(ranges));
}

std::vector<range_t> formula_cell_register::sort_dirty_formula_cells(const range_t& range) const {
    return sort_dirty_formula_cells(range_set_t{range});
}

std::vector<range_t> formula_cell_register::sort_dirty_formula_cells(const range_set_t& ranges,
                                                                     const range_set_t* extra) const {
    std::lock_guard lock(mutex_);
    std::vector<range_t> order = impl_->tracker.query_and_sort_dirty_cells(ranges, extra);
    if (impl_->filing_at.empty()) return order;
    // A group's cells read none of its own: they come in their places'
    // order where the group stands.
    std::vector<range_t> out;
    out.reserve(order.size());
    for (const range_t& f : order) {
        const group_filing_t* group = impl_->filing_of(f);
        if (!group) {
            out.push_back(f);
            continue;
        }
        std::vector<formula_cell*> cells;
        cells.reserve(group->cells.size());
        for (const auto& [cell, walked] : group->cells) cells.push_back(cell);
        sort_by_place(cells);
        for (const formula_cell* cell : cells) out.push_back(formula_range_of(*cell));
    }
    return out;
}

std::vector<range_t> formula_cell_register::sort_dirty_formulas_in_range(model_context& context,
                                                                         const range_t* range) const {
    using graph_t = graph::graph_t<range_t, range_t::hash>;
    const range_t area = range ? *range : context.get_table_span(context.get_table_id());
    table_formula_model& model = context.get_formula_model();
    const range_set_t formulas = get_formulas_in_range(area);
    graph_t g;
    range_set_t listed;
    for (const range_t& f : formulas) {
        formula_cell* cell = model.find_formula_cell__(f.first);
        if (!cell) continue;
        if (cell->get_status() >= formula_status_enum::excluded && !cell->is_volatile()) continue;
        const references_t references = cell->reference_tokens();
        if (references.empty()) continue;
        g.add_vertex(f);
        listed.insert(f);
        for (const token_t& token : references) {
            const range_t& target = std::get<range_t>(token.get_value());
            if (target.first.table_id != target.last.table_id) continue;
            // The formulas inside a referenced range come first.
            for (const range_t& inner : get_formulas_in_range(target)) {
                if (!(inner == f)) g.add_edge(f, inner);
            }
        }
    }
    std::vector<range_t> order;
    for (const range_t& r : g.topological_sort()) {
        if (listed.count(r)) order.push_back(r);
    }
    return order;
}

std::vector<range_t> formula_cell_register::sort_dirty_formulas_full(model_context& context) const {
    // Every table's tree is walked with the span of the context's own table,
    // so the result holds the formulas of that table.
    return sort_dirty_formulas_in_range(context, nullptr);
}

}  // namespace kiv::mta::formula
