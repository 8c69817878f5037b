#include "mta/table/formula_model/table_formula_model.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "mta/formula/calculation.h"
#include "mta/formula/formula_cell_register.h"
#include "mta/formula/implicit_intersection.h"
#include "mta/formula/text_length.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_error.h"
#include "mta/formula/parser/formula_parser.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/parser/function_names.h"
#include "mta/formula/sheet_references.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/formula_model/sheet_formulas.h"
#include "mta/table/table.h"

namespace kiv::mta::formula {

namespace {

std::string range_numbers(const range_t& r) {
    return std::to_string(r.first.row) + "," + std::to_string(r.first.col) + "," + std::to_string(r.last.row) +
           "," + std::to_string(r.last.col);
}

bool is_zero_ref(const ref_t& r) { return r.table_id == 0 && r.row == 0 && r.col == 0; }

bool is_shared(const formula_cell& c) { return c.get_props().type == formula_type_enum::shared; }

bool is_follower(const formula_cell& c) {
    return is_shared(c) && (is_zero_ref(c.get_props().ref.first) || is_zero_ref(c.get_props().ref.last));
}

// Whether the relative parts of `r`, read at `origin`, still lie on the
// sheet read at `at`: a shared formula moves them by the distance between.
bool stays_on_sheet(const ref_t& r, const coord_t& origin, const coord_t& at) {
    const long long row = r.row_abs ? r.row : static_cast<long long>(designated_row(r, origin)) - origin.row + at.row;
    const long long col = r.col_abs ? r.col : static_cast<long long>(designated_col(r, origin)) - origin.col + at.col;
    // Whole columns and rows keep their zero part.
    return (r.row == 0 || (row >= 1 && row <= max_rows)) && (r.col == 0 || (col >= 1 && col <= max_cols));
}

// Whether a reference token read at `origin` leaves the sheet when a shared
// formula's follower at `at` moves it there.
bool moves_off_sheet(const token_t& token, const coord_t& origin, const coord_t& at) {
    if (token.get_opcode() == opcode_t::reference) return !stays_on_sheet(std::get<ref_t>(token.get_value()), origin, at);
    if (token.get_opcode() != opcode_t::range) return false;
    const range_t& r = std::get<range_t>(token.get_value());
    return !stays_on_sheet(r.first, origin, at) || !stays_on_sheet(r.last, origin, at);
}

// The cells at which every reference of tokens read at `origin` stays on
// the sheet when a shared formula's follower there moves it (see
// stays_on_sheet): first and last row, first and last column.
std::array<long long, 4> on_sheet_area(const std::vector<token_t>& tokens, const coord_t& origin) {
    std::array<long long, 4> area{1, max_rows, 1, max_cols};
    const auto narrow = [&](const ref_t& r) {
        if (!r.row_abs && r.row != 0) {
            const long long d = designated_row(r, origin);
            area[0] = std::max(area[0], origin.row + 1 - d);
            area[1] = std::min(area[1], origin.row + max_rows - d);
        }
        if (!r.col_abs && r.col != 0) {
            const long long d = designated_col(r, origin);
            area[2] = std::max(area[2], origin.col + 1 - d);
            area[3] = std::min(area[3], origin.col + max_cols - d);
        }
    };
    for (const token_t& token : tokens) {
        if (token.get_opcode() == opcode_t::reference) {
            narrow(std::get<ref_t>(token.get_value()));
        } else if (token.get_opcode() == opcode_t::range) {
            narrow(std::get<range_t>(token.get_value()).first);
            narrow(std::get<range_t>(token.get_value()).last);
        }
    }
    return area;
}

// The tokens read at `origin` with the references that a shared formula's
// follower at `at` would move off the sheet made #REF!; none when every
// reference stays on it.
std::optional<std::vector<token_t>> moved_off_sheet(const std::vector<token_t>& tokens, const coord_t& origin,
                                                    const coord_t& at) {
    const auto off = [&](const token_t& token) { return moves_off_sheet(token, origin, at); };
    if (std::none_of(tokens.begin(), tokens.end(), off)) return std::nullopt;
    std::vector<token_t> out = copy_tokens(tokens);
    for (token_t& token : out) {
        if (off(token)) token = token_t(formula_error(error_value_enum::ref));
    }
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A table's column names, upper case.
std::vector<std::string> column_names(const tabledef_t& table) {
    std::vector<std::string> names;
    names.reserve(table.get_column_num());
    for (unsigned long i = 0; i < table.get_column_num(); ++i) names.push_back(upper(table.get_column_name(i)));
    return names;
}

// Whether a table's column names are, in upper case, `names` in order.
bool same_column_names(const tabledef_t& table, const std::vector<std::string>& names) {
    if (table.get_column_num() != names.size()) return false;
    for (unsigned long i = 0; i < names.size(); ++i) {
        const std::string_view name = table.get_column_name(i);
        const std::string& other = names[i];
        if (name.size() != other.size()) return false;
        for (std::size_t k = 0; k < name.size(); ++k) {
            char c = name[k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != other[k]) return false;
        }
    }
    return true;
}

// Grows a range to hold the cell.
void cover(range_t& r, const coord_t& at) {
    r.first.row = std::min(r.first.row, at.row);
    r.first.col = std::min(r.first.col, at.col);
    r.last.row = std::max(r.last.row, at.row);
    r.last.col = std::max(r.last.col, at.col);
}

}  // namespace

// A formula reading names or tables, as it stood before a row or column edit.
struct table_formula_model::edit_reader_t {
    coord_t from;
    coord_t to;
    bool position = false;        // its result moves with the cells it reads (see edit_functions)
    std::vector<range_t> before;  // the cells it read
    std::vector<std::pair<std::string, bool>> tables;  // the tables it reads (upper case), with a this-row part
};

// A table of the edited sheet before the edit.
struct table_formula_model::table_before_t {
    const tabledef_t* table;  // compared, never followed: the edit may remove it
    range_t range;
    // Whether the edit may remove it: it lies wholly in the deleted lines.
    bool removable = false;
    // Its name as filed: a view good until the edit begins, and a copy kept
    // while it may be removed, to look it up after.
    std::string_view filed_view;
    std::string filed_name;
    // The name formulas know it by, in upper case.
    std::string known;
    // Kept for column edits only: row edits never add, rename or remove the
    // columns of a table they leave. The names are in upper case.
    unsigned long columns = 0;
    std::vector<std::string> column_names;
    std::vector<std::string> column_texts;  // as written
};

// Tables and columns a row or column edit deleted, by the upper-case names
// the structured references know them by.
struct table_formula_model::tables_gone_t {
    std::unordered_set<std::string> tables;
    std::unordered_map<std::string, std::unordered_set<std::string>> columns;

    // The columns of those tables before the edit, in order: names as
    // written, and in upper case.
    struct order_t {
        std::vector<std::string> names;
        std::vector<std::string> upper;
    };
    std::unordered_map<std::string, order_t> orders;

    bool empty() const { return tables.empty() && columns.empty(); }
    // Whether the reference is gone; a span of columns that kept some of
    // its columns is narrowed to them instead (its ends move inwards to the
    // nearest columns kept).
    bool picks(tabledef_ref& ref) const {
        const std::string table = upper(ref.table_name);
        if (tables.count(table)) return true;
        const auto it = columns.find(table);
        if (it == columns.end()) return false;
        const auto& deleted = it->second;
        const bool first_gone = !ref.first_column.empty() && deleted.count(upper(ref.first_column));
        const bool last_gone = !ref.last_column.empty() && deleted.count(upper(ref.last_column));
        if (!first_gone && !last_gone) return false;
        if (ref.last_column.empty()) return true;
        const auto order = orders.find(table);
        if (order == orders.end()) return true;
        const std::vector<std::string>& names = order->second.upper;
        const auto at = [&names](const std::string& column) {
            return std::find(names.begin(), names.end(), upper(column)) - names.begin();
        };
        std::ptrdiff_t a = at(ref.first_column);
        std::ptrdiff_t b = at(ref.last_column);
        const auto size = static_cast<std::ptrdiff_t>(names.size());
        if (a == size || b == size) return true;
        if (a > b) std::swap(a, b);
        while (a <= b && deleted.count(names[static_cast<std::size_t>(a)])) ++a;
        while (b >= a && deleted.count(names[static_cast<std::size_t>(b)])) --b;
        if (a > b) return true;  // every column of the span went
        ref.first_column = order->second.names[static_cast<std::size_t>(a)];
        ref.last_column = a == b ? std::string() : order->second.names[static_cast<std::size_t>(b)];
        return false;
    }
};

// A shared formula of the sheet: the cells using it, the text of its first
// cell and where that text was read.
struct table_formula_model::shared_formula_item_t {
    int use_count = 0;
    std::string expression;
    coord_t origin;
    formula_cell* master = nullptr;
    std::unordered_set<formula_cell*> followers;
};

struct table_formula_model::impl {
    explicit impl(model_context& c) : context(&c), own_register(std::make_unique<formula_cell_register>()) {
        reg = own_register.get();
    }

    model_context* context;
    std::unordered_map<int, shared_formula_item_t> shared_formulas;
    // First cells of shared formulas read without a usable si, until the
    // sheet's followers are joined (join_waiting__).
    std::vector<formula_cell*> unindexed;
    // Where followers wait for a group's first cell read after them.
    std::vector<coord_t> waiting;
    std::unique_ptr<formula_cell_register> own_register;  // until the table joins a workbook
    formula_cell_register* reg;
    std::uint64_t calc_threads = 0;
    // The formulas a row or column edit under way changed the meaning of.
    std::unordered_set<formula_cell*> edit_changed;
    // The formulas of the edit under way that read names or tables, with what
    // they read before it, and the edited sheet's tables as they stood.
    std::unordered_map<formula_cell*, edit_reader_t> edit_readers;
    std::vector<table_before_t> edit_tables;
    // The sheets of the formulas the edit under way recorded again at once.
    std::vector<int> edit_sheets;
    // The array formulas and data tables of the sheet, from their recording
    // to their release: the edits that would cut them look at them alone.
    std::unordered_set<const formula_cell*> blocks;
    // The edited sheet's count of table removals and renames when the edit began.
    unsigned long long edit_table_changes = 0;
    // The texts the measuring of a row or column edit printed for the
    // formulas it moves, which the edit then stores rather than print them
    // again; for the edit `measured_edit` only.
    std::unordered_map<const formula_cell*, std::string> measured;
    std::optional<line_edit_t> measured_edit;

    shared_formula_item_t* group_of(const formula_cell& cell) {
        if (!is_shared(cell)) return nullptr;
        auto it = shared_formulas.find(cell.get_props().si);
        return it == shared_formulas.end() ? nullptr : &it->second;
    }
};

table_formula_model::table_formula_model(model_context& context) : impl_(std::make_unique<impl>(context)) {
    impl_->shared_formulas.max_load_factor(1.0f);
}

table_formula_model::~table_formula_model() = default;

model_context& table_formula_model::context() const { return *impl_->context; }

formula_cell_register& table_formula_model::formula_register() const { return *impl_->reg; }

range_set_t table_formula_model::get_formulas_in_range(const range_t& range) const {
    if (range.first.table_id == 0 && range.last.table_id == 0) {
        range_t own = range;
        own.first.table_id = own.last.table_id = impl_->context->get_table_id();
        return impl_->reg->get_formulas_in_range(own);
    }
    return impl_->reg->get_formulas_in_range(range);
}

void table_formula_model::set_formula(const coord_t& position, std::string_view expression) {
    std::unique_ptr<formula_cell> cell;
    {
        const message_keeper keep;
        try {
            formula_parser parser(*impl_->context, position, expression);
            if (parser.parse()) {
                // Sheet names that read as cells are stored quoted, as files
                // hold them ('S1:S3'!A1): unquoted, other programs may read
                // a range from the cell S1. The tokens view the text parsed.
                std::string quoted = parser.quoted_sheets_text();
                if (quoted.empty()) {
                    cell = std::make_unique<formula_cell>(*impl_->context, position, expression);
                    cell->set_tokens__(std::move(parser.get_tokens()), expression);
                } else {
                    cell = std::make_unique<formula_cell>(*impl_->context, position, quoted);
                    formula_parser again(*impl_->context, position, cell->get_expr());
                    if (again.parse()) {
                        cell->set_tokens__(std::move(again.get_tokens()), cell->get_expr());
                    } else {
                        cell->set_parse_failed__();
                    }
                }
            }
        } catch (const std::exception&) {
            cell.reset();
        }
    }
    if (!cell) {
        // Kept as text, as a file formula that does not parse.
        cell = std::make_unique<formula_cell>(*impl_->context, position, expression);
        cell->set_parse_failed__();
    }
    set_formula__(cell.release());
}

void table_formula_model::set_formula__(formula_cell* raw) {
    std::unique_ptr<formula_cell> cell(raw);
    model_context& context = *impl_->context;
    const formula_prop_t& props = cell->get_props();
    shared_formula_item_t* group = nullptr;
    const bool master = is_shared(*cell) && !is_follower(*cell);
    bool waits = false;
    if (is_follower(*cell)) {
        group = impl_->group_of(*cell);
        // A follower read before its group's first cell (a file need not
        // hold its cells in order), of a group whose first cell went
        // (replaced by a later cell), or taking its first cell's place waits
        // for the sheet's end, unrecorded (parse_formulas__).
        if (!group || !group->master || group->master->get_position() == cell->get_position()) {
            group = nullptr;
            waits = true;
        }
    }
    // The formula this one replaces lets its records go first.
    const coord_t& pos = cell->get_position();
    if (formula_cell* old = context.get_formula_cell(pos); old && old != cell.get()) release__(*old);
    if (waits) {
        impl_->waiting.push_back(pos);
        context.set_formula_cell(cell.get());
        cell.release();
        return;
    }
    if (master && props.si == unindexed_si) {
        impl_->unindexed.push_back(cell.get());
    } else if (master) {
        shared_formula_item_t& item = impl_->shared_formulas[props.si];
        // A second definition of the si: the earlier group stands apart.
        if (item.master) break_group__(item);
        item = shared_formula_item_t{1, std::string(cell->get_expr()), pos, cell.get(), {}};
    } else if (group) {
        ++group->use_count;
        group->followers.insert(cell.get());
        // The group's range holds every cell of it, a follower read outside
        // it (placed by no reference of its own) included.
        cover(group->master->props__().ref, pos);
    }
    impl_->reg->Register(*cell);
    if (props.type == formula_type_enum::array || props.type == formula_type_enum::dataTable) {
        impl_->blocks.insert(cell.get());
        blocks_held_ = impl_->blocks.size();
    }
    // Should the store fail, the cell is destroyed and lets its records go.
    context.set_formula_cell(cell.get());
    cell.release();
}

std::vector<coord_t> table_formula_model::join_waiting__() {
    std::vector<coord_t> orphans;
    int si = 0;
    for (const coord_t& pos : std::exchange(impl_->waiting, {})) {
        formula_cell* cell = impl_->context->get_formula_cell(pos);
        // Taken over by a later cell at its place, or met before.
        if (!cell || cell->get_status() == formula_status_enum::registered || cell->is_parsed() ||
            !is_follower(*cell))
            continue;
        shared_formula_item_t* group = impl_->group_of(*cell);
        if (!group || !group->master) group = adopt_by_unindexed__(*cell);
        if (group && group->master && group->master != cell) {
            ++group->use_count;
            group->followers.insert(cell);
            cover(group->master->props__().ref, pos);
            impl_->reg->Register(*cell);
            continue;
        }
        // No first cell came: the cell has no formula to hold.
        if (orphans.empty()) si = cell->get_props().si;
        cell->set_parse_failed__();
        orphans.push_back(pos);
    }
    // A first cell without an si that no cell followed is a formula of its own.
    for (formula_cell* master : std::exchange(impl_->unindexed, {})) {
        formula_prop_t& props = master->props__();
        if (props.si != unindexed_si) continue;
        props.type = formula_type_enum::normal;
        props.si = 0;
        props.ref = formula_prop_t{}.ref;
    }
    if (!orphans.empty()) {
        const std::size_t n = orphans.size();
        add_msg(("Sheet \"" + std::string(impl_->context->get_group_name()) + "\": " + std::to_string(n) +
                 (n == 1 ? " cell follows" : " cells follow") + " a shared formula that the sheet does not define (" +
                 to_a1(orphans.front().row, orphans.front().col) + ", si " + std::to_string(si) +
                 "); each keeps its cached result as its value.")
                    .c_str());
    }
    return orphans;
}

table_formula_model::shared_formula_item_t* table_formula_model::adopt_by_unindexed__(formula_cell& follower) {
    const coord_t& pos = follower.get_position();
    for (formula_cell* master : impl_->unindexed) {
        const range_t& ref = master->get_props().ref;
        const coord_t& origin = master->get_position();
        if (pos.row < ref.first.row || pos.row > ref.last.row || pos.col < ref.first.col || pos.col > ref.last.col ||
            (pos.row == origin.row && pos.col == origin.col))
            continue;
        formula_prop_t& props = master->props__();
        if (props.si == unindexed_si) {
            // The first follower's si becomes the group's, unless a group
            // holds it already: then one no group holds.
            int si = follower.get_props().si;
            while (impl_->shared_formulas.contains(si)) ++si;
            props.si = si;
            impl_->shared_formulas[si] = shared_formula_item_t{1, std::string(master->get_expr()), origin, master, {}};
        }
        follower.props__().si = props.si;
        return &impl_->shared_formulas[props.si];
    }
    return nullptr;
}

void table_formula_model::release__(formula_cell& cell) {
    if (cell.get_props().si == unindexed_si) std::erase(impl_->unindexed, &cell);
    if (cell.get_props().type == formula_type_enum::array || cell.get_props().type == formula_type_enum::dataTable) {
        impl_->blocks.erase(&cell);
        blocks_held_ = impl_->blocks.size();
    }
    if (cell.get_status() != formula_status_enum::registered) return;
    impl_->reg->Unregister(cell);
    shared_formula_item_t* group = impl_->group_of(cell);
    if (!group) return;
    if (group->master == &cell) {
        break_group__(*group);
    } else if (group->followers.erase(&cell) > 0) {
        --group->use_count;
    }
}

void table_formula_model::break_group__(shared_formula_item_t& group) {
    // The followers read their formula from the group's first cell: each
    // becomes a formula of its own text, and so does that first cell.
    for (formula_cell* f : group.followers) {
        if (!f->is_parsed()) {
            const message_keeper keep;
            try {
                auto tokens = parse_a1_expr(group.origin, group.expression);
                if (tokens.empty()) {
                    f->set_parse_failed__();
                } else {
                    f->set_tokens__(std::move(tokens), group.expression);
                }
            } catch (const std::exception&) {
                f->set_parse_failed__();
            }
        }
        if (f->get_expr().empty()) {
            const shown_text_t own = f->get_display_expr();
            f->set_expr__(own.empty() ? std::string_view(group.expression) : own.view());
        }
        impl_->reg->names_changed(*f);
        f->props__() = formula_prop_t{};
    }
    if (group.master) group.master->props__() = formula_prop_t{};
    group.followers.clear();
    group.master = nullptr;
    group.use_count = 0;
}

void table_formula_model::move_formula__(formula_cell& cell, int row, int col) {
    impl_->reg->Unregister(cell);
    coord_t to = cell.get_position();
    const int dr = row - to.row;
    const int dc = col - to.col;
    to.row = row;
    to.col = col;
    cell.set_position__(to);
    formula_prop_t& props = cell.props__();
    if (props.type == formula_type_enum::array && !is_zero_ref(props.ref.first) && !is_zero_ref(props.ref.last)) {
        props.ref.first.row += dr;
        props.ref.last.row += dr;
        props.ref.first.col += dc;
        props.ref.last.col += dc;
    }
    if (shared_formula_item_t* group = impl_->group_of(cell)) {
        const bool member = group->master == &cell || group->followers.count(&cell) != 0;
        if (member && group->master) {
            cover(group->master->props__().ref, to);
            cover(group->master->props__().ref, group->master->get_position());
        }
    }
    impl_->reg->Register(cell);
}

namespace {

// Whether the formula's tokens can move with an edit of `table_id`: it
// stands there, reads it, or reads names or tables, which may read it.
bool concerns(const formula_cell& cell, int table_id) {
    if (cell.get_position().table_id == table_id || cell.is_spanning()) return true;
    for (const token_t& token : cell.get_tokens()) {
        switch (token.get_opcode()) {
            case opcode_t::reference:
                if (std::get<ref_t>(token.get_value()).table_id == table_id) return true;
                break;
            case opcode_t::range: {
                const range_t& r = std::get<range_t>(token.get_value());
                if (r.first.table_id == table_id || r.last.table_id == table_id) return true;
                break;
            }
            case opcode_t::defined_name:
            case opcode_t::table_ref: return true;
            default: break;
        }
    }
    return false;
}

// Functions whose result changes when cells move although every cell they
// read moves along: those giving a position (of what they read, or of their
// own cell without arguments), those that pass over hidden rows (a band of
// columns moves cells past the rows' attributes), and those reading cells
// that a text or an offset names, or a formula's text, which no reference
// follows.
struct edit_functions_t {
    std::unordered_set<int> position;
    std::unordered_set<int> hidden_rows;
    std::unordered_set<int> any_edit;
};

const edit_functions_t& edit_functions() {
    static const edit_functions_t functions = [] {
        edit_functions_t f;
        for (const char* name : {"ROW", "COLUMN"}) {
            f.position.insert(static_cast<int>(formula_function::function_opcode(name)));
        }
        for (const char* name : {"SUBTOTAL", "AGGREGATE"}) {
            f.hidden_rows.insert(static_cast<int>(formula_function::function_opcode(name)));
        }
        for (const char* name : {"INDIRECT", "OFFSET", "CELL", "FORMULATEXT"}) {
            f.any_edit.insert(static_cast<int>(formula_function::function_opcode(name)));
        }
        f.position.erase(0);
        f.hidden_rows.erase(0);
        f.any_edit.erase(0);
        return f;
    }();
    return functions;
}

// What a formula reads besides its own references, its names' tokens
// included.
struct formula_reads_t {
    bool names = false;        // a defined name or a table
    bool position = false;     // a function of edit_functions().position
    bool hidden_rows = false;  // a function of edit_functions().hidden_rows
    bool any_edit = false;     // a function of edit_functions().any_edit
    std::vector<std::pair<std::string, bool>> tables;  // upper-case names, with a this-row part
};

const std::vector<token_t>* next_list(std::vector<const std::vector<token_t>*>& lists) {
    if (lists.empty()) return nullptr;
    const std::vector<token_t>* list = lists.back();
    lists.pop_back();
    return list;
}

formula_reads_t reads_of(const formula_cell& cell) {
    formula_reads_t out;
    const edit_functions_t& functions = edit_functions();
    // Names are read through once each; most formulas have none, and need
    // no list.
    std::vector<const std::vector<token_t>*> lists;
    std::vector<std::pair<std::string_view, int>> seen;
    for (const std::vector<token_t>* list = &cell.get_tokens(); list; list = next_list(lists)) {
        for (const token_t& token : *list) {
            switch (token.get_opcode()) {
                case opcode_t::function: {
                    const auto* number = std::get_if<function_opcode_t>(&token.get_value());
                    if (!number) break;
                    const int n = static_cast<int>(*number);
                    out.position = out.position || functions.position.count(n) != 0;
                    out.hidden_rows = out.hidden_rows || functions.hidden_rows.count(n) != 0;
                    out.any_edit = out.any_edit || functions.any_edit.count(n) != 0;
                    break;
                }
                case opcode_t::defined_name: {
                    out.names = true;
                    const auto* key = std::get_if<defined_name_key>(&token.get_value());
                    if (!key) break;
                    const std::pair<std::string_view, int> id{key->name, key->local_sheet_id};
                    if (std::find(seen.begin(), seen.end(), id) != seen.end()) break;
                    seen.push_back(id);
                    if (const auto* named = cell.get_context().get_tokens_for_defined_name(*key)) {
                        lists.push_back(named);
                    }
                    break;
                }
                case opcode_t::table_ref: {
                    out.names = true;
                    const auto* ref = std::get_if<tabledef_ref>(&token.get_value());
                    if (!ref) break;
                    const bool this_row = (ref->items & static_cast<int>(tabledef_item_enum::this_row)) != 0;
                    out.tables.emplace_back(upper(ref->table_name), this_row);
                    break;
                }
                default: break;
            }
        }
    }
    return out;
}

bool same_cells(const range_t& a, const range_t& b) {
    return a.first.table_id == b.first.table_id && a.last.table_id == b.last.table_id && a.first.row == b.first.row &&
           a.first.col == b.first.col && a.last.row == b.last.row && a.last.col == b.last.col;
}

// The number of cells of a range.
long long cell_count(const range_t& r) {
    return (std::llabs(static_cast<long long>(r.last.row) - r.first.row) + 1) *
           (std::llabs(static_cast<long long>(r.last.col) - r.first.col) + 1);
}

// The range the cells of `r` (ordered ends) cover after the edit when they
// all move alike; no value when the edit deletes some of them, opens lines
// among them or moves only some of them: the range then reads other cells,
// or the same cells in another order.
std::optional<range_t> moved_alike(const range_t& r, const line_edit_t& e) {
    const int t1 = std::min(r.first.table_id, r.last.table_id);
    const int t2 = std::max(r.first.table_id, r.last.table_id);
    if (e.table_id < t1 || e.table_id > t2) return r;
    const int c1 = std::min(e.rows ? r.first.col : r.first.row, e.rows ? r.last.col : r.last.row);
    const int c2 = std::max(e.rows ? r.first.col : r.first.row, e.rows ? r.last.col : r.last.row);
    const int l1 = std::min(e.rows ? r.first.row : r.first.col, e.rows ? r.last.row : r.last.col);
    const int l2 = std::max(e.rows ? r.first.row : r.first.col, e.rows ? r.last.row : r.last.col);
    if (c2 < e.band_first || c1 > e.band_last || l2 < e.at) return r;  // nothing of it moves
    if (t1 != t2) return std::nullopt;                                 // over several sheets
    if (c1 < e.band_first || c2 > e.band_last) return std::nullopt;    // across the band's border
    if (l1 == 1 && l2 == e.limit) return std::nullopt;                 // whole lines: their cells shift inside
    if (e.insert && (l1 < e.at || static_cast<long long>(l2) + e.count > e.limit)) return std::nullopt;
    if (!e.insert && l1 <= e.last_deleted()) return std::nullopt;
    const int by = e.insert ? e.count : -e.count;
    range_t out = r;
    (e.rows ? out.first.row : out.first.col) += by;
    (e.rows ? out.last.row : out.last.col) += by;
    return out;
}

// The table an edit runs on: the model's own.
const Table* edited_table(model_context& context, int table_id) {
    if (const auto* own = dynamic_cast<const formula_model_context*>(&context)) return &own->table();
    return context.get_table(table_id);
}

std::vector<range_t> reference_ranges(const formula_cell& cell) {
    std::vector<range_t> out;
    out.reserve(cell.reference_tokens().size());
    for (const token_t& token : cell.reference_tokens()) {
        if (const auto* r = std::get_if<range_t>(&token.get_value())) out.push_back(*r);
    }
    return out;
}

// Whether the edit moves or deletes cells of the edited sheet that the
// formula's recorded references read (a 3-D reference reads them in place).
bool spans_moved(const formula_cell& cell, const line_edit_t& edit) {
    for (const range_t& r : reference_ranges(cell)) {
        if (r.first.table_id != edit.table_id) continue;
        const auto image = moved_alike(r, edit);
        if (!image || !same_cells(*image, r)) return true;
    }
    return false;
}

// Whether two cells of a shared formula still read alike: the same tokens
// with the same stored references.
bool same_references(const std::vector<token_t>& a, const std::vector<token_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].get_opcode() != b[i].get_opcode()) return false;
        const token_value_t& x = a[i].get_value();
        const token_value_t& y = b[i].get_value();
        if (const auto* r = std::get_if<ref_t>(&x)) {
            if (!(*r == std::get<ref_t>(y))) return false;
        } else if (const auto* g = std::get_if<range_t>(&x)) {
            if (!(*g == std::get<range_t>(y))) return false;
        }
    }
    return true;
}

// The range of an array formula or a data table (its block of results),
// with ordered ends on the edited table; none for other formulas and a range
// not stated.
std::optional<range_t> formula_area(const formula_cell& cell, int table_id) {
    const formula_prop_t& props = cell.get_props();
    if ((props.type != formula_type_enum::array && props.type != formula_type_enum::dataTable) ||
        is_zero_ref(props.ref.first) || is_zero_ref(props.ref.last))
        return std::nullopt;
    range_t area = props.ref;
    if (area.first.row > area.last.row) std::swap(area.first.row, area.last.row);
    if (area.first.col > area.last.col) std::swap(area.first.col, area.last.col);
    area.first.table_id = area.last.table_id = table_id;
    return area;
}

// The whole of a data table as lines move it: its results with the formula
// row above them and the column of formulas or substitution values to
// their left (the results of a table with two inputs, below and right of
// its formula, are framed by both), clamped at the sheet's first line.
range_t data_table_frame(range_t results) {
    results.first.row = std::max(1, results.first.row - 1);
    results.first.col = std::max(1, results.first.col - 1);
    return results;
}

// Why the edit cannot keep the area whole; null when it can. An area meeting
// the edit's block (its lines from the first one edited on, within the band)
// must lie across the whole band; a deletion must not take an array's first
// line (its formula) without the rest; and no line may open or go inside a
// data table, whose results are computed together.
const char* area_cut(const range_t& area, bool data_table, const line_edit_t& edit) {
    const int first = edit.rows ? area.first.row : area.first.col;
    const int last = edit.rows ? area.last.row : area.last.col;
    const int cross_first = edit.rows ? area.first.col : area.first.row;
    const int cross_last = edit.rows ? area.last.col : area.last.row;
    if (last < edit.at || cross_last < edit.band_first || cross_first > edit.band_last) return nullptr;
    if (cross_first < edit.band_first || cross_last > edit.band_last) return "cut";
    if (edit.insert) return data_table && edit.at > first ? "cut" : nullptr;
    const bool some = edit.at <= last && edit.last_deleted() >= first;
    const bool all = edit.at <= first && edit.last_deleted() >= last;
    if (!some || all) return nullptr;
    return data_table || edit.deleted(first) ? "cut" : nullptr;
}

// A data table's block moves with its cells (an edit cutting it was
// refused), its input cells with theirs; an input cell deleted is marked so
// (del1, del2), as files mark it, and keeps its address.
void move_data_table(formula_prop_t& props, const line_edit_t& edit) {
    range_t area = props.ref;
    if (!is_zero_ref(area.first) && !is_zero_ref(area.last)) {
        area.first.table_id = area.last.table_id = edit.table_id;
        if (const auto after = shift_area(area, edit)) {
            props.ref.first.row = after->first.row;
            props.ref.first.col = after->first.col;
            props.ref.last.row = after->last.row;
            props.ref.last.col = after->last.col;
        }
    }
    static constexpr std::uint8_t deleted_bits[] = {0x08, 0x10};  // del1, del2
    coord_t* inputs[] = {&props.r1, &props.r2};
    for (int k = 0; k < 2; ++k) {
        coord_t& input = *inputs[k];
        if (input.row == 0 || input.col == 0 || (props.flags & deleted_bits[k])) continue;
        const coord_t to = edit.moved(coord_t{edit.table_id, input.row, input.col});
        if (to.row == 0) {
            props.flags = static_cast<std::uint8_t>(props.flags | deleted_bits[k]);
        } else {
            input.row = to.row;
            input.col = to.col;
        }
    }
}

// Whether two row or column edits are the same edit.
bool same_edit(const line_edit_t& a, const line_edit_t& b) {
    return a.rows == b.rows && a.insert == b.insert && a.table_id == b.table_id && a.band_first == b.band_first &&
           a.band_last == b.band_last && a.at == b.at && a.count == b.count && a.limit == b.limit &&
           a.sheets == b.sheets;
}

}  // namespace

std::string table_formula_model::part_change_message__(const range_t& area, bool data_table) const {
    return std::string("This operation would change part of the ") + (data_table ? "data table" : "array formula") +
           " in " + to_a1(area.first.row, area.first.col) + ":" + to_a1(area.last.row, area.last.col) + " of sheet " +
           std::string(impl_->context->get_table_name()) + ".";
}

std::string table_formula_model::block_write_fault__(const range_t& cells, const std::function<bool(int, int)>& spills,
                                                     bool one_by_one) const {
    const int own_id = impl_->context->get_table_id();
    for (const formula_cell* cell : impl_->blocks) {
        if (cell->get_position().table_id != own_id) continue;
        const auto area = formula_area(*cell, own_id);
        if (!area) continue;
        const bool data_table = cell->get_props().type == formula_type_enum::dataTable;
        const bool single = area->first.row == area->last.row && area->first.col == area->last.col;
        // An array formula of one cell is written over as a whole.
        if (!data_table && single) continue;
        const bool meets = cells.first.row <= area->last.row && area->first.row <= cells.last.row &&
                           cells.first.col <= area->last.col && area->first.col <= cells.last.col;
        const bool whole = (!one_by_one || single) && cells.first.row <= area->first.row &&
                           area->last.row <= cells.last.row && cells.first.col <= area->first.col &&
                           area->last.col <= cells.last.col;
        if (meets && !whole && (data_table || !spills(area->first.row, area->first.col)))
            return part_change_message__(*area, data_table);
    }
    return {};
}

bool table_formula_model::keeps_formula_areas__(const line_edit_t& edit) const {
    const int own_id = impl_->context->get_table_id();
    auto refuse = [&](const range_t& area, bool data_table) {
        add_msg(part_change_message__(area, data_table).c_str());
        return false;
    };
    // Of several it would cut, the one standing first (by row, then column)
    // is named.
    std::optional<std::pair<range_t, bool>> first;
    for (const formula_cell* cell : impl_->blocks) {
        if (cell->get_position().table_id != own_id) continue;
        const bool data_table = cell->get_props().type == formula_type_enum::dataTable;
        // A data table is cut by an edit through its frame; the message names
        // its results, the range its file states.
        const auto area = formula_area(*cell, own_id);
        if (!area || !area_cut(data_table ? data_table_frame(*area) : *area, data_table, edit)) continue;
        if (!first || std::make_pair(area->first.row, area->first.col) <
                          std::make_pair(first->first.first.row, first->first.first.col))
            first.emplace(*area, data_table);
    }
    return first ? refuse(first->first, first->second) : true;
}

std::string table_formula_model::grown_formula_fault__(
    const std::function<std::optional<std::string>(const formula_cell&)>& rewrite) const {
    return grown_formula_fault__(workbook_formula_cells__(), rewrite);
}

std::string table_formula_model::grown_formula_fault__(
    const std::vector<formula_cell*>& cells,
    const std::function<std::optional<std::string>(const formula_cell&)>& rewrite) const {
    text_measure_t measure;
    for (const formula_cell* cell : cells) {
        if (cell->get_tokens().empty()) continue;
        const std::optional<std::string> after = rewrite(*cell);
        // Only a text made longer than the limit is measured (a follower's
        // is printed for it).
        if (!after || after->size() <= max_formula_length) continue;
        measure.measure(cell->get_display_expr().view(), *after, [&] {
            const coord_t at = cell->get_position();
            const Table* own = edited_table(*impl_->context, impl_->context->get_table_id());
            const Table* sheet =
                own && own->get_table_id() == at.table_id ? own : impl_->context->get_table(at.table_id);
            return "the formula in cell " + (sheet ? std::string(sheet->get_name()) + "!" : std::string()) +
                   to_a1(at.row, at.col);
        });
        if (measure.refused()) break;
    }
    return measure.fault();
}

std::string table_formula_model::moved_formula_fault__(const line_edit_t& edit,
                                                       const std::function<bool(tabledef_ref&)>& removal) const {
    impl_->measured.clear();
    impl_->measured_edit = edit;
    // The most a reference's text grows under the edit: each of its ends by
    // as many digits (letters) as the count of lines inserted has, or the
    // whole becoming #REF!. A text whose references cannot take it past the
    // limit so is not printed to be measured.
    std::size_t per_end = 0;
    if (edit.insert)
        for (long long n = edit.count; n > 0; n /= edit.rows ? 10 : 26) ++per_end;
    const std::size_t per_reference = 2 * per_end + 5;
    // Without structured references to narrow or drop, only a text long
    // enough already can pass the limit: those are measured, in the order of
    // a walk over the workbook's formulas (the first refused is named).
    std::vector<formula_cell*> cells;
    if (removal) {
        cells = workbook_formula_cells__();
    } else {
        cells = impl_->reg->long_text_cells();
        std::sort(cells.begin(), cells.end(), [](const formula_cell* a, const formula_cell* b) {
            const coord_t& p = a->get_position();
            const coord_t& q = b->get_position();
            return std::tie(p.table_id, p.col, p.row) < std::tie(q.table_id, q.col, q.row);
        });
    }
    return grown_formula_fault__(cells, [&](const formula_cell& cell) -> std::optional<std::string> {
        const std::size_t length = cell.display_size_bound();
        // A narrowed span may name a longer column.
        const auto is_table = [](const token_t& t) { return t.get_opcode() == opcode_t::table_ref; };
        const bool tables = removal && std::any_of(cell.get_tokens().begin(), cell.get_tokens().end(), is_table);
        if (!tables) {
            if (!may_outgrow_limit(length)) return std::nullopt;
            std::size_t references = 0;
            for (const token_t& token : cell.get_tokens()) {
                const opcode_t kind = token.get_opcode();
                if (kind == opcode_t::reference || kind == opcode_t::range) ++references;
                if (kind == opcode_t::multi_range) references += std::get<range_set_t>(token.get_value()).size();
            }
            if (length + references * per_reference <= max_formula_length) return std::nullopt;
        }
        if (!concerns(cell, edit.table_id)) return std::nullopt;
        const coord_t from = cell.get_position();
        const coord_t to = from.table_id == edit.table_id ? edit.moved(from) : from;
        if (to.row == 0) return std::nullopt;  // deleted with its line
        std::vector<token_t> tokens = copy_tokens(cell.get_tokens());
        const bool moved = shift_tokens(tokens, from, to, edit).text;
        const bool dropped = tables && drop_structured_references(tokens, removal);
        if (!moved && !dropped) return std::nullopt;
        std::string printed = print_formula(tokens, to);
        // The edit stores the same text: the structured references it drops
        // go later, and are printed then. A follower stores none.
        if (!dropped && !(cell.get_expr().empty() && is_follower(cell))) impl_->measured.emplace(&cell, printed);
        return printed;
    });
}

std::function<bool(tabledef_ref&)> table_formula_model::removal_of__(const line_edit_t& edit,
                                                                    std::vector<std::string>* tables) const {
    if (edit.insert) return nullptr;
    const Table* table = edited_table(*impl_->context, edit.table_id);
    if (!table) return nullptr;
    auto gone = std::make_shared<tables_gone_t>();
    for (const auto& [name, t, range] : table->get_tabledef_manager().block_tables(edit.rows, edit.band_first,
                                                                                      edit.band_last, edit.at)) {
        const int first = edit.rows ? range.first.row : range.first.col;
        const int last = edit.rows ? range.last.row : range.last.col;
        // Structured references name a table by the name formulas know it
        // by; another table may have its name.
        const std::string known = upper(t->reference_name());
        if (first >= edit.at && last <= edit.last_deleted()) {
            gone->tables.insert(known);
            if (tables) tables->emplace_back(t->reference_name());
            continue;
        }
        // Rows deleted within a table leave its columns.
        if (edit.rows || last < edit.at || first > edit.last_deleted()) continue;
        tables_gone_t::order_t order;
        std::unordered_set<std::string> deleted;
        for (unsigned long i = 0; i < t->get_column_num(); ++i) {
            order.names.emplace_back(t->get_column_name(i));
            order.upper.push_back(upper(order.names.back()));
            if (edit.deleted(first + static_cast<int>(i))) deleted.insert(order.upper.back());
        }
        gone->columns[known] = deleted;
        gone->orders[known] = std::move(order);
    }
    if (gone->empty()) return nullptr;
    return [gone](tabledef_ref& ref) { return gone->picks(ref); };
}

bool table_formula_model::begin_line_edit__(const line_edit_t& edit, std::vector<formula_cell*>& kept) {
    kept.clear();
    const std::vector<formula_cell*> cells = workbook_formula_cells__();
    // The texts measured for this edit (see moved_formula_fault__).
    const bool measuring = impl_->measured_edit && same_edit(*impl_->measured_edit, edit);
    impl_->edit_changed.clear();
    impl_->edit_readers.clear();
    impl_->edit_tables.clear();
    impl_->edit_sheets.clear();
    impl_->reg->begin_batch();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        formula_cell* cell = cells[i];
        // The cells ahead, then their tokens, are fetched while this one is
        // worked on.
        if (i + 8 < cells.size()) cells[i + 8]->prefetch__();
        if (i + 4 < cells.size()) cells[i + 4]->prefetch_tokens__();
        const coord_t from = cell->get_position();
        const bool own = from.table_id == edit.table_id;
        const coord_t to = own ? edit.moved(from) : from;
        if (own && to.row == 0) {
            release__(*cell);  // deleted with its line
            continue;
        }
        formula_reads_t reads = reads_of(*cell);
        if (reads.any_edit) impl_->edit_changed.insert(cell);
        // Rows opened or deleted in a band of columns leave the rows' hidden
        // marks where they were.
        if (reads.hidden_rows && edit.rows && (edit.band_first != 1 || edit.band_last != max_cols)) {
            reads.position = true;
        }
        if (!concerns(*cell, edit.table_id)) continue;
        // A range read for one value gives the cell on the formula's own row
        // or column: the result depends on where the two stand.
        if (!reads.position && cell->get_props().type != formula_type_enum::array &&
            reads_by_intersection(cell->get_tokens(), [cell](const defined_name_key& key) {
                return cell->get_context().get_tokens_for_defined_name(key);
            }))
            reads.position = true;
        // A 3-D reference stays while the cells of one of its sheets move.
        if (cell->is_spanning() && spans_moved(*cell, edit)) impl_->edit_changed.insert(cell);
        // Unregistering reads the references recorded, not the tokens: the
        // tokens may move first.
        // A list the cell shares with its group stays shared unless the
        // edit changes it for this cell.
        shift_result_t moved;
        if (cell->tokens_shared()) {
            std::vector<token_t> tokens = copy_tokens(cell->get_tokens());
            moved = shift_tokens(tokens, from, to, edit);
            if (moved.tokens) cell->replace_tokens__(std::move(tokens));
        } else {
            moved = shift_tokens(cell->tokens__(), from, to, edit);
        }
        // A range that stays while the band's cells move under it, or one
        // that lost or gained cells; a position that moved.
        if (moved.meaning || (reads.position && (from != to || moved.text))) impl_->edit_changed.insert(cell);
        // An array formula's range moves, grows or shrinks with its cells,
        // also when its anchor and its references stay.
        formula_prop_t& props = cell->props__();
        std::optional<range_t> array_area;
        if (own && props.type == formula_type_enum::array && !is_zero_ref(props.ref.first) &&
            !is_zero_ref(props.ref.last)) {
            range_t area = props.ref;
            area.first.table_id = area.last.table_id = edit.table_id;
            if (auto after = shift_area(area, edit); after && !same_cells(*after, area)) {
                array_area = after;
                // Cells opened inside it hold no result yet.
                if (cell_count(*after) > cell_count(area)) impl_->edit_changed.insert(cell);
            }
        }
        if (own && props.type == formula_type_enum::dataTable) move_data_table(props, edit);
        // A formula that stays where it is and whose references all stay
        // keeps its records as they are.
        if (from == to && !moved.tokens && !reads.names && !array_area) continue;
        if (reads.names) {
            impl_->edit_readers.emplace(
                cell, edit_reader_t{from, to, reads.position, reference_ranges(*cell), std::move(reads.tables)});
        }
        // A formula whose references are cells alone is recorded again at
        // once, at the place its cell moves to, while its data are at hand.
        // Readers of names and tables wait for the names and tables to move,
        // shared formulas for their groups to settle.
        const bool at_once = !reads.names && !cell->is_spanning() &&
                             (props.type == formula_type_enum::normal || props.type == formula_type_enum::array);
        {
            const auto held = impl_->reg->hold();
            impl_->reg->Unregister(*cell);
            if (array_area) {
                props.ref.first.row = array_area->first.row;
                props.ref.first.col = array_area->first.col;
                props.ref.last.row = array_area->last.row;
                props.ref.last.col = array_area->last.col;
            }
            if (at_once) {
                if (to.row != from.row) cell->set_row__(to.row);
                if (to.col != from.col) cell->set_col__(to.col);
                impl_->reg->Register(*cell);
            }
        }
        if (moved.text) {
            // A follower's text is printed when asked for.
            if (cell->get_expr().empty() && is_follower(*cell)) {
                cell->display_changed__();
            } else {
                const auto measured = measuring ? impl_->measured.find(cell) : impl_->measured.end();
                cell->set_expr__(measured != impl_->measured.end() ? std::move(measured->second)
                                                                   : print_formula(cell->get_tokens(), to));
            }
        }
        if (!at_once) {
            kept.push_back(cell);
            continue;
        }
        // The formulas come sheet by sheet: a sheet is listed once.
        if (impl_->edit_sheets.empty() || impl_->edit_sheets.back() != from.table_id)
            impl_->edit_sheets.push_back(from.table_id);
    }
    // The tables of the edit's block as they stand (the edit has not moved
    // or removed any yet): every one for a column edit or when formulas read
    // names or tables, else only those a deletion may remove, whose names
    // structured references lose with them.
    const bool every_table = !edit.rows || !impl_->edit_readers.empty();
    if (const Table* table = edited_table(*impl_->context, edit.table_id)) {
        const tabledef_manager_t& manager = table->get_tabledef_manager();
        impl_->edit_table_changes = manager.changes();
        if (every_table || !edit.insert) {
            const auto block = manager.block_tables(edit.rows, edit.band_first, edit.band_last, edit.at);
            if (every_table) impl_->edit_tables.reserve(block.size());
            for (const auto& [name, t, range] : block) {
                // A deletion takes the tables lying wholly in its lines (the
                // test let through only those inside the band).
                const int first = edit.rows ? range.first.row : range.first.col;
                const int last = edit.rows ? range.last.row : range.last.col;
                const bool removable = !edit.insert && first >= edit.at && last <= edit.last_deleted();
                if (!every_table && !removable) continue;
                table_before_t& before = impl_->edit_tables.emplace_back();
                before.table = t;
                before.range = range;
                before.filed_view = name;
                before.removable = removable;
                if (removable) before.filed_name = name;
                if (!edit.rows) {
                    before.columns = t->get_column_num();
                    before.column_names = column_names(*t);
                    before.column_texts.reserve(before.columns);
                    for (unsigned long i = 0; i < before.columns; ++i)
                        before.column_texts.emplace_back(t->get_column_name(i));
                }
                before.known = upper(t->reference_name());
            }
        }
    }
    impl_->measured.clear();
    impl_->measured_edit.reset();
    return true;
}

void table_formula_model::settle_groups__() {
    for (auto& [si, group] : impl_->shared_formulas) {
        if (!group.master) continue;
        bool alike = true;
        for (formula_cell* f : group.followers) {
            if (f->is_parsed() && group.master->is_parsed() &&
                !same_references(f->get_tokens(), group.master->get_tokens())) {
                alike = false;
                break;
            }
        }
        if (!alike) {
            break_group__(group);
            continue;
        }
        const coord_t at = group.master->get_position();
        group.origin = at;
        group.expression.assign(group.master->get_expr());
        range_t& ref = group.master->props__().ref;
        ref.first.row = ref.last.row = at.row;
        ref.first.col = ref.last.col = at.col;
        for (formula_cell* f : group.followers) cover(ref, f->get_position());
    }
}

table_formula_model::tables_gone_t table_formula_model::changed_readers__(const line_edit_t& edit) {
    tables_gone_t gone;
    // The tables of the edited sheet that the edit resized or removed, and
    // those it moved whole (by how much).
    std::unordered_map<std::string, bool> changed;  // upper-case name formulas know it by -> resized or gone
    std::unordered_map<std::string, std::pair<int, int>> moved_by;
    if (!impl_->edit_tables.empty()) {
        // No table can be added during an edit: when none was removed either,
        // every table of the snapshot is still there.
        const Table* table = edited_table(*impl_->context, edit.table_id);
        const tabledef_manager_t* manager = table ? &table->get_tabledef_manager() : nullptr;
        bool removals = !manager || manager->changes() != impl_->edit_table_changes;
        // The edit removes only tables lying wholly in its deleted lines,
        // which are looked up by name; when it removed every other table
        // counted, the rest are all there.
        std::unordered_set<const tabledef_t*> found_gone;
        if (removals && manager) {
            for (const table_before_t& before : impl_->edit_tables)
                if (before.removable && manager->get_tabledef(before.filed_name) != before.table)
                    found_gone.insert(before.table);
            removals = manager->changes() - impl_->edit_table_changes != found_gone.size();
        }
        std::unordered_set<const tabledef_t*> now;
        if (removals && manager) {
            for (const auto& [name, t] : manager->tabledef()) now.insert(t);
        }
        for (const table_before_t& before : impl_->edit_tables) {
            const tabledef_t* after = found_gone.count(before.table) ? nullptr
                                      : !removals || now.count(before.table) ? before.table
                                                                             : nullptr;
            if (after && same_cells(after->get_range(), before.range) &&
                (edit.rows || after->get_column_num() == before.columns)) {
                continue;
            }
            if (!after) {
                gone.tables.insert(before.known);
            } else if (!edit.rows && !same_column_names(*after, before.column_names)) {
                const std::vector<std::string> now_names = column_names(*after);
                for (const std::string& column : before.column_names)
                    if (std::find(now_names.begin(), now_names.end(), column) == now_names.end())
                        gone.columns[before.known].insert(column);
                gone.orders[before.known] = {before.column_texts, before.column_names};
            }
            // Only formulas reading names or tables ask how a table changed.
            if (impl_->edit_readers.empty()) continue;
            const range_t& a = before.range;
            const bool resized = !after || (!edit.rows && after->get_column_num() != before.columns) ||
                                 after->get_range().last.row - after->get_range().first.row != a.last.row - a.first.row ||
                                 after->get_range().last.col - after->get_range().first.col != a.last.col - a.first.col;
            changed[before.known] = resized;
            if (after) {
                moved_by[before.known] = {after->get_range().first.row - a.first.row,
                                          after->get_range().first.col - a.first.col};
            }
        }
    }
    for (auto& [cell, reader] : impl_->edit_readers) {
        if (impl_->edit_changed.count(cell)) continue;
        bool dirty = false;
        // The cells it reads through its names (and its own references):
        // each range the image of one before the edit, every cell moved alike.
        const std::vector<range_t> after = reference_ranges(*cell);
        if (after.size() != reader.before.size()) dirty = true;
        for (std::size_t i = 0; !dirty && i < after.size(); ++i) {
            const auto image = moved_alike(reader.before[i], edit);
            dirty = !image || !same_cells(*image, after[i]) ||
                    (reader.position && !same_cells(*image, reader.before[i]));
        }
        // The tables it reads: one that grew, shrank or went; one that moved
        // under a position, or away from a formula reading its own row.
        for (const auto& [name, this_row] : reader.tables) {
            if (dirty) break;
            auto it = changed.find(name);
            if (it == changed.end()) continue;
            if (it->second || reader.position) {
                dirty = true;
                break;
            }
            const auto by = moved_by[name];
            dirty = this_row && (reader.to.row - reader.from.row != by.first ||
                                 reader.to.col - reader.from.col != by.second ||
                                 reader.to.table_id != edit.table_id);
        }
        if (dirty) impl_->edit_changed.insert(cell);
    }
    impl_->edit_readers.clear();
    impl_->edit_tables.clear();
    return gone;
}

void table_formula_model::settle_groups_of__(const std::vector<formula_cell*>& cells,
                                             const std::vector<int>& more_tables) {
    std::unordered_set<int> tables(more_tables.begin(), more_tables.end());
    for (const formula_cell* cell : cells) tables.insert(cell->get_position().table_id);
    const int own_id = impl_->context->get_table_id();
    for (int id : tables) {
        if (id == own_id) {
            settle_groups__();
        } else if (Table* table = impl_->context->get_table(id)) {
            table->get_formula_model().settle_groups__();
        }
    }
}

void table_formula_model::end_line_edit__(const line_edit_t& edit, const std::vector<formula_cell*>& cells) {
    // Shared formulas: a group whose cells no longer read alike becomes
    // formulas of their own; the others cover their cells.
    settle_groups_of__(cells, impl_->edit_sheets);
    for (formula_cell* cell : cells) impl_->reg->Register(*cell);
    impl_->reg->end_batch();
    const tables_gone_t gone = changed_readers__(edit);
    // A formula whose references lost or gained cells, and every formula
    // reading it, holds a result of cells it no longer reads.
    for (formula_cell* cell : impl_->edit_changed) {
        cell->mark_dirty__();
        impl_->reg->mark_dirty(formula_cell_register::formula_range_of(*cell));
    }
    impl_->edit_changed.clear();
    // Structured references to a table or column the edit deleted read
    // #REF!, as references to deleted cells do.
    if (!gone.empty())
        if (Table* table = impl_->context->get_table(edit.table_id)) {
            std::vector<std::string> narrowed;
            for (const auto& [name, columns] : gone.columns) narrowed.push_back(name);
            follow_table_removal(*table, [&gone](tabledef_ref& ref) { return gone.picks(ref); },
                                 std::vector<std::string>(gone.tables.begin(), gone.tables.end()), narrowed);
        }
}

void table_formula_model::remove_formulas(const range_t& range) {
    const int own_id = impl_->context->get_table_id();
    if (range.first.table_id != own_id) {
        throw std::invalid_argument("the range:(" + range_numbers(range) +
                                    ") is not on the current grid while removing formulas in a range.");
    }
    if (range.first.table_id != range.last.table_id) {
        throw std::invalid_argument("the range:(" + range_numbers(range) +
                                    ") is not on the same grid while removing formulas in a range.");
    }
    for (const range_t& f : get_formulas_in_range(range)) {
        formula_cell* cell = impl_->context->get_formula_cell(coord_t{own_id, f.first.row, f.first.col});
        if (cell) release__(*cell);
    }
}

std::vector<token_t> table_formula_model::parse_formula_expr(const coord_t& position, std::string_view expression,
                                                             bool /*flag*/) const {
    formula_parser parser(*impl_->context, position, expression);
    if (!parser.parse()) return {};
    return std::move(parser.get_tokens());
}

std::vector<token_t> table_formula_model::parse_a1_expr(const coord_t& position, std::string_view expression) const {
    formula_parser parser(*impl_->context, position, expression, 3);
    if (!parser.parse()) return {};
    return std::move(parser.get_tokens());
}

std::string table_formula_model::quoted_sheets_text(const coord_t& position, std::string_view expression) const {
    formula_parser parser(*impl_->context, position, expression);
    return parser.parse() ? parser.quoted_sheets_text() : std::string();
}

std::vector<coord_t> table_formula_model::parse_formulas__() {
    std::vector<coord_t> unread = join_waiting__();
    // The followers standing before their group's first cell: a file holds
    // a group's first cell first, so a saved group must begin with it.
    std::size_t early = 0;
    coord_t first_early{};
    coord_t first_origin{};
    std::size_t off_sheet_count = 0;
    coord_t first_off_sheet{};
    // Each group's tokens, parsed once at its first cell, with the text
    // their views point into; the followers share both.
    struct group_parse_t {
        std::shared_ptr<shared_tokens_t> tokens;
        std::array<long long, 4> on_sheet{};  // see on_sheet_area
    };
    std::unordered_map<const shared_formula_item_t*, group_parse_t> group_tokens;
    {
        const message_keeper keep;
        for (formula_cell* cell : impl_->context->collect_formula_cells()) {
            if (cell->is_parsed()) continue;
            const bool recorded = cell->get_status() == formula_status_enum::registered;
            if (recorded) impl_->reg->Unregister(*cell);
            std::string_view text = cell->get_expr();
            const coord_t pos = cell->get_position();
            coord_t at = pos;
            shared_formula_item_t* group = is_follower(*cell) ? impl_->group_of(*cell) : nullptr;
            // A group's first cell holds the list its followers share.
            const bool master = !group && is_shared(*cell) && impl_->group_of(*cell) &&
                                impl_->group_of(*cell)->master == cell;
            if (master) group = impl_->group_of(*cell);
            if (group) {
                text = group->expression;
                at = group->origin;
            }
            // A follower's tokens are its group's unless references leave
            // the sheet at its cell (off_sheet).
            std::vector<token_t> tokens;
            std::shared_ptr<shared_tokens_t> group_list;
            bool off_sheet = false;
            const bool before_origin =
                group && (pos.row < group->origin.row || (pos.row == group->origin.row && pos.col < group->origin.col));
            if (group) {
                // A group's text is parsed once, at its first cell (a
                // relative part is a distance, so they read alike wherever
                // they stand).
                auto [parsed, fresh] = group_tokens.try_emplace(group);
                group_parse_t& done = parsed->second;
                if (fresh) {
                    done.tokens = std::make_shared<shared_tokens_t>();
                    done.tokens->text = std::make_shared<const std::string>(group->expression);
                    try {
                        done.tokens->tokens = parse_a1_expr(at, *done.tokens->text);
                    } catch (const std::exception&) {
                        done.tokens->tokens.clear();
                    }
                    done.on_sheet = on_sheet_area(done.tokens->tokens, at);
                }
                // A follower that the group's formula, moved to it, would
                // read off the sheet reads #REF! there, and holds its own text.
                std::optional<std::vector<token_t>> moved;
                const bool stays = pos.row >= done.on_sheet[0] && pos.row <= done.on_sheet[1] &&
                                   pos.col >= done.on_sheet[2] && pos.col <= done.on_sheet[3];
                if (!before_origin && !stays) moved = moved_off_sheet(done.tokens->tokens, at, pos);
                off_sheet = moved.has_value();
                if (moved) {
                    tokens = std::move(*moved);
                } else if (before_origin) {
                    tokens = copy_tokens(done.tokens->tokens);
                } else {
                    group_list = done.tokens;
                }
            } else {
                try {
                    tokens = parse_a1_expr(at, text);
                } catch (const std::exception&) {
                    tokens.clear();
                }
            }
            if (off_sheet && off_sheet_count++ == 0) first_off_sheet = pos;
            if (before_origin || off_sheet) {
                // The cell leaves the group with the group's formula moved
                // to it; one whose formula cannot be read keeps its result.
                if (before_origin && early++ == 0) {
                    first_early = pos;
                    first_origin = group->origin;
                }
                if (group->followers.erase(cell) > 0) --group->use_count;
                formula_prop_t& props = cell->props__();
                props.type = formula_type_enum::normal;
                props.si = 0;
                props.ref = formula_prop_t{}.ref;
                if (tokens.empty()) {
                    cell->set_parse_failed__();
                    unread.push_back(pos);
                } else {
                    // The views of the tokens point into the group's text.
                    cell->set_expr__(print_formula(tokens, pos));
                    cell->set_tokens__(std::move(tokens), *group_tokens.find(group)->second.tokens->text);
                }
            } else if (group_list && group_list->tokens.empty()) {
                cell->set_parse_failed__();
            } else if (group_list) {
                // The group's first cell and its followers share the list; a
                // follower's text is printed from it when asked for.
                cell->set_shared_tokens__(std::move(group_list));
            } else if (tokens.empty()) {
                cell->set_parse_failed__();
            } else {
                cell->set_tokens__(std::move(tokens), text);
            }
            if (recorded) impl_->reg->Register(*cell);
        }
    }
    if (early) {
        std::string message = "Sheet \"" + std::string(impl_->context->get_group_name()) + "\": " +
                              std::to_string(early) + (early == 1 ? " cell follows" : " cells follow") +
                              " a shared formula from before its first cell (" + to_a1(first_early.row, first_early.col) +
                              " before " + to_a1(first_origin.row, first_origin.col) +
                              "); each holds the formula moved to it";
        message += unread.empty() ? "." : ", or its result where the formula cannot be read.";
        add_msg(message.c_str());
    }
    if (off_sheet_count) {
        add_msg(("Sheet \"" + std::string(impl_->context->get_group_name()) + "\": " +
                 std::to_string(off_sheet_count) + (off_sheet_count == 1 ? " cell follows" : " cells follow") +
                 " a shared formula whose references, moved to it, leave the sheet (" +
                 to_a1(first_off_sheet.row, first_off_sheet.col) + "); each holds the formula with #REF! there.")
                    .c_str());
    }
    return unread;
}

void table_formula_model::set_modified_cells(const range_set_t& ranges, bool calculate) {
    range_set_t own;
    for (range_t r : ranges) {
        if (r.first.table_id == 0 && r.last.table_id == 0) {
            r.first.table_id = r.last.table_id = impl_->context->get_table_id();
        }
        if (!calculate) {
            mark_modified__(r);
        } else {
            own.insert(r);
        }
    }
    if (!calculate) return;
    std::vector<formula_cell*> cells;
    for (const range_t& f : impl_->reg->get_dirty_formula_cells(own)) {
        if (formula_cell* cell = find_formula_cell__(f.first)) cells.push_back(cell);
    }
    calculate_cells(cells, impl_->calc_threads);
}

void table_formula_model::mark_modified__(const range_t& cells) {
    if (!impl_->reg->has_dependencies()) return;
    // Through the register's own records: the cells of another sheet are
    // not read, so edits on two sheets may run on two threads.
    impl_->reg->mark_dirty(cells);
}

std::vector<formula_cell*> table_formula_model::workbook_formula_cells__() const {
    std::vector<formula_cell*> cells;
    const int own_id = impl_->context->get_table_id();
    for (int id : impl_->reg->table_ids()) {
        Table* table = id == own_id ? nullptr : impl_->context->get_table(id);
        if (id != own_id && !table) continue;
        model_context& context = id == own_id ? *impl_->context : table->get_formula_context();
        const std::vector<formula_cell*> all = context.collect_formula_cells();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (i + 8 < all.size()) __builtin_prefetch(all[i + 8]);
            if (all[i]->get_status() == formula_status_enum::registered) cells.push_back(all[i]);
        }
    }
    return cells;
}

void table_formula_model::calculate_full() { calculate_cells(workbook_formula_cells__(), impl_->calc_threads); }

void table_formula_model::calculate_range(const range_t* range) {
    const int id = impl_->context->get_table_id();
    range_t area = range ? *range : impl_->context->get_table_span(id);
    if (area.first.table_id == 0 && area.last.table_id == 0) area.first.table_id = area.last.table_id = id;
    std::vector<formula_cell*> cells;
    for (const range_t& f : impl_->reg->get_formulas_in_range(area)) {
        if (formula_cell* cell = find_formula_cell__(f.first)) cells.push_back(cell);
    }
    calculate_cells(cells, impl_->calc_threads);
}

void table_formula_model::calculate_dirty() {
    std::vector<formula_cell*> cells = workbook_formula_cells__();
    std::erase_if(cells, [](const formula_cell* cell) {
        return !cell->is_dirty() && cell->has_value() && !cell->is_volatile();
    });
    calculate_cells(cells, impl_->calc_threads);
}

void table_formula_model::set_calc_threads(std::uint64_t threads) { impl_->calc_threads = threads; }

std::uint64_t table_formula_model::calc_threads() const { return impl_->calc_threads; }

formula_cell* table_formula_model::find_formula_cell__(const ref_t& at) const {
    model_context& context = *impl_->context;
    if (at.table_id == context.get_table_id()) return context.get_formula_cell(coord_t{at.table_id, at.row, at.col});
    Table* table = context.get_table(at.table_id);
    return table ? table->get_formula_cell__(at.row, at.col) : nullptr;
}

std::vector<formula_cell*> table_formula_model::find_formula_cells__(const range_t& range) const {
    std::vector<formula_cell*> out;
    if (range.first == range.last) {
        if (formula_cell* cell = find_formula_cell__(range.first)) out.push_back(cell);
        return out;
    }
    if (range.first.table_id != range.last.table_id) return out;
    for (const range_t& f : impl_->reg->get_formulas_in_range(range)) {
        if (formula_cell* cell = find_formula_cell__(f.first)) out.push_back(cell);
    }
    return out;
}

void table_formula_model::joined__(formula_cell_register& workbook_register) {
    if (&workbook_register == impl_->reg) return;
    const std::vector<formula_cell*> cells = impl_->context->collect_formula_cells();
    for (formula_cell* cell : cells) {
        if (cell->get_status() == formula_status_enum::registered) impl_->reg->Unregister(*cell);
    }
    impl_->reg = &workbook_register;
    impl_->own_register.reset();
    const int id = impl_->context->get_table_id();
    for (auto& [si, item] : impl_->shared_formulas) item.origin.table_id = id;
    // References without a sheet were this table's before it had an id.
    auto localise = [id](ref_t& r) {
        if (r.table_id == 0) r.table_id = id;
    };
    const auto localise_all = [&localise](std::vector<token_t>& tokens) {
        for (token_t& token : tokens) {
            if (auto* r = std::get_if<ref_t>(&token.get_value())) localise(*r);
            if (auto* r = std::get_if<range_t>(&token.get_value())) {
                localise(r->first);
                localise(r->last);
            }
        }
        return true;
    };
    formula_cell::shared_edits_t done;  // token lists the cells of a group share
    for (formula_cell* cell : cells) {
        cell->set_table_id__(id);
        cell->edit_shared_tokens__(localise_all, done);
        impl_->reg->Register(*cell);
    }
}

void table_formula_model::close__() {
    for (formula_cell* cell : impl_->context->collect_formula_cells()) {
        if (cell->get_status() == formula_status_enum::registered) impl_->reg->Unregister(*cell);
    }
}

std::vector<formula_cell*> table_formula_model::rewrite_formulas__(
    const std::function<bool(std::vector<token_t>&)>& edit) {
    std::vector<formula_cell*> changed;
    // A list shared by a group's cells is changed once for all of them.
    formula_cell::shared_edits_t done;
    for (formula_cell* cell : workbook_formula_cells__()) {
        if (cell->get_tokens().empty() || !cell->edit_shared_tokens__(edit, done)) continue;
        changed.push_back(cell);
        impl_->reg->names_changed(*cell);
        if (cell->get_expr().empty() && is_follower(*cell)) {
            cell->display_changed__();
        } else {
            cell->set_expr__(print_formula(cell->get_tokens(), cell->get_position()));
        }
    }
    settle_groups_of__(changed);
    return changed;
}

void table_formula_model::rebind_table_refs__(const std::vector<std::string>& tables) {
    for (formula_cell* cell : impl_->reg->cells_naming(tables)) {
        if (!reads_of(*cell).names) continue;
        range_set_t before;
        for (const token_t& token : cell->reference_tokens()) before.insert(std::get<range_t>(token.get_value()));
        impl_->reg->Unregister(*cell);
        impl_->reg->Register(*cell);
        range_set_t after;
        for (const token_t& token : cell->reference_tokens()) after.insert(std::get<range_t>(token.get_value()));
        if (before == after) continue;
        cell->mark_dirty__();
        impl_->reg->mark_dirty(formula_cell_register::formula_range_of(*cell));
    }
}

void table_formula_model::sheets_changed__() {
    for (formula_cell* cell : impl_->reg->spanning_cells()) {
        const std::vector<range_t> before = reference_ranges(*cell);
        impl_->reg->Unregister(*cell);
        impl_->reg->Register(*cell);
        if (reference_ranges(*cell) == before) continue;
        cell->mark_dirty__();
        impl_->reg->mark_dirty(formula_cell_register::formula_range_of(*cell));
    }
}

const formula_cell* table_formula_model::shared_master__(const formula_cell& cell) const {
    const shared_formula_item_t* group = impl_->group_of(cell);
    if (!group || !group->master) return nullptr;
    return group->master == &cell || group->followers.count(const_cast<formula_cell*>(&cell)) ? group->master : nullptr;
}

int table_formula_model::shared_use_count(int si) const {
    auto it = impl_->shared_formulas.find(si);
    return it == impl_->shared_formulas.end() ? 0 : it->second.use_count;
}

std::string_view table_formula_model::shared_expr(int si) const {
    auto it = impl_->shared_formulas.find(si);
    return it == impl_->shared_formulas.end() ? std::string_view{} : std::string_view(it->second.expression);
}

}  // namespace kiv::mta::formula
