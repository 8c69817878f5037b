/*
 * Keeps the table definitions of one sheet and adjusts them when rows, columns, names or totals
 * rows change. A manager owns the tables in a map keyed by name and derives from them counted ids
 * and names, a register it can share with other managers, a list of slots and an R-tree of areas.
 * Once filed, a table reports changes of its id, range, display name and formulas to the manager,
 * so that the derived data stays true. Edits of the sheet run a test first, which changes nothing,
 * and then a worker that trusts the test. The workers adjust filter and sort ranges before the
 * table's own range, because those steps compare positions with the old one.
 */
#include "mta/table/utils/table_definition/tabledef.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <mdds/rtree.hpp>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "mta/formula/parser/tabledef_ref.h"
#include "mta/table/style/records/style_sheet.h"
#include "mta/table/table.h"
#include "mta/table/utils/table_validation.h"

namespace kiv::mta {

namespace {

// Shared by the four row and column tests, for a table that sticks out of the band being shifted:
// moving part of its width or height would tear it.
const char* const move_msg = "The operation would move cells in a table.";

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives 0.3. std::to_chars
// ignores the locale, so the decimal sign stays a point. A large value takes an exponent, as 1e20
// gives 1e+20.
std::string number_text(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    // std::to_chars writes no terminating null, so the end of the text is taken from the pointer
    // it returns.
    return std::string(buf, r.ptr);
}

// The longest 64-bit value takes 20 characters with its sign, so the buffer cannot run out and the
// error code needs no look.
template <typename T>
std::string integer_text(T v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The text a header cell shows as a column name: a text as it stands, a
// number in decimal, a boolean as TRUE or FALSE, an error value as its
// text, a formula as its cached result; empty for an empty cell.
std::string header_text(const Table& t, int row, int col) {
    if (!t.valid_coord(row, col)) return {};
    const cell_t cell(t, row, col);
    // The value is dereferenced just below, so an empty cell has to leave here.
    if (!cell.value()) return {};
    const auto& value = *cell.value();
    // The kind selects the alternative to read. The two must agree, since std::get throws
    // std::bad_variant_access for an alternative that is not the one held.
    switch (cell.kind()) {
        case 1: return integer_text(std::get<int>(value));
        case 2: return integer_text(std::get<long long>(value));
        case 3: return number_text(std::get<double>(value));
        case 4:
        case 5: return std::string(cell.get_text());
        case 6: return std::get<bool>(value) ? "TRUE" : "FALSE";
        case 9: return std::string(error_value_text(static_cast<int>(std::get<error_value_enum>(value))));
        case 8: {
            const auto* f = cell.formula();
            // A formula without a cached result counts as an empty header, and the callers then
            // make up a name beginning with "Column".
            if (!f || !f->get_formula_value()) return {};
            return std::visit(
                [](const auto& v) -> std::string {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, double>) {
                        return number_text(v);
                    } else if constexpr (std::is_same_v<V, std::string>) {
                        return v;
                    } else if constexpr (std::is_same_v<V, bool>) {
                        return v ? "TRUE" : "FALSE";
                    } else {
                        // A result that is neither a number, a text nor a boolean gives no text,
                        // so it too leads to an automatic column name.
                        return {};
                    }
                },
                *f->get_formula_value());
        }
        default: return {};
    }
}

// Orders the corners: first is the top-left one.
range_t normalised(const range_t& r) {
    // Starting from a copy keeps the remaining fields of both corners. Rows and columns are
    // ordered separately, so any two opposite corners will do: rows 5 to 2 with columns 3 to 7
    // become rows 2 to 5, columns 3 to 7.
    range_t out = r;
    out.first.row = std::min(r.first.row, r.last.row);
    out.last.row = std::max(r.first.row, r.last.row);
    out.first.col = std::min(r.first.col, r.last.col);
    out.last.col = std::max(r.first.col, r.last.col);
    return out;
}

}  // namespace

// ---- tabledef_data_t ----

tabledef_data_t::tabledef_data_t(const tabledef_data_t& other)
    : type(other.type),
      range(other.range),
      attr(other.attr),
      columns(other.columns),
      display_name(other.display_name),
      comment(other.comment),
      style_name(other.style_name),
      show_row_stripes(other.show_row_stripes),
      show_column_stripes(other.show_column_stripes),
      show_first_column(other.show_first_column),
      show_last_column(other.show_last_column),
      style_info_written(other.style_info_written),
      data_cell_style(other.data_cell_style),
      header_row_cell_style(other.header_row_cell_style),
      totals_row_cell_style(other.totals_row_cell_style),
      auto_filter(copy_owned(other.auto_filter)),
      sort_state(copy_owned(other.sort_state)),
      ext_lst(other.ext_lst) {
    // The map is derived from the columns, so it is built from the copied ones rather than copied.
    rebuild_column_map();
}

tabledef_data_t& tabledef_data_t::operator=(const tabledef_data_t& other) {
    if (this == &other) return *this;
    // All copying is done on a separate object before the move. If it throws, for lack of memory
    // for instance, this object still holds its old data.
    tabledef_data_t copy(other);
    *this = std::move(copy);
    return *this;
}

// The map leads from a column name, folded for letter case, to its index. It has to be rebuilt
// after any change of names or positions, because an insertion or removal shifts the indexes
// behind it.
void tabledef_data_t::rebuild_column_map() {
    column_map.clear();
    column_map.max_load_factor(1.0f);
    // emplace leaves an existing key alone, so of two columns whose names differ only in letter
    // case the first one is found.
    for (unsigned long i = 0; i < columns.size(); ++i) column_map.emplace(folded_nocase(columns[i].name), i);
}

// ---- tabledef_t ----

tabledef_t::tabledef_t(Table& owner) : owner_(&owner) {}

// The old id is read before it is overwritten, because the manager has to count it down. An
// unfiled table reports nothing: file__ counts whatever id it has at that time.
void tabledef_t::set_attr(const tabledef_attr_t& attr) {
    const int before = data_.attr.id;
    data_.attr = attr;
    if (filed_ && before != attr.id) owner_->get_tabledef_manager().id_changed__(before, attr.id);
}

// Takes the range as given, without ordering its corners or testing for overlap; that is left to
// the caller.
void tabledef_t::set_range__(const range_t& range) {
    data_.range = range;
    range_changed__();
}

// Has to follow each direct edit of data_.range. Otherwise the manager's slots and area index
// would keep the old rectangle, and lookups would miss cells the table has gained.
void tabledef_t::range_changed__() {
    if (filed_) owner_->get_tabledef_manager().range_changed__(*this);
}

// Lets the manager add the table to its set of tables with formulas or take it out, depending on
// what the columns hold now.
void tabledef_t::formulas_changed__() {
    if (filed_) owner_->get_tabledef_manager().formulas_changed__(*this);
}

// One non-empty calculated or totals row formula in any column is enough.
bool tabledef_t::holds_column_formula__() const {
    return std::any_of(data_.columns.begin(), data_.columns.end(), [](const tabledef_column_t& column) {
        return !column.calculated_column_formula.empty() || !column.totals_row_formula.empty();
    });
}

// Gives the first row of the range whatever header_row_count says. For a table without a header
// row that is a data row, so a caller who cares has to ask for the count first.
range_t tabledef_t::get_header_range() const {
    range_t header = data_.range;
    header.last.row = data_.range.first.row;
    return header;
}

// An empty name is ignored. For a filed table the old name is counted down and the new one up, in
// the sheet's counts as well as in the shared register.
void tabledef_t::set_display_name(std::string_view name) {
    if (name.empty()) return;
    if (!filed_) {
        data_.display_name = name;
        return;
    }
    tabledef_manager_t& manager = owner_->get_tabledef_manager();
    manager.count_display_name__(data_.display_name, -1);
    // Without a display name the table was known by its name.
    const std::string_view filed = data_.display_name.empty() ? manager.filed_name__(*this) : std::string_view{};
    // The register entry is found by the old display name, or by the filed name if there was none,
    // so it has to be removed before the name is overwritten. The filed name is a view of the
    // manager's own key and outlasts the assignment.
    manager.count_reference__(filed, data_.display_name, *this, -1);
    data_.display_name = name;
    manager.count_display_name__(name, 1);
    manager.count_reference__(filed, name, *this, 1);
}

// An empty text leaves the old comment in place, so this cannot be used to clear it.
void tabledef_t::set_comments(std::string_view comment) {
    if (!comment.empty()) data_.comment = comment;
}

// Takes 0 or 1 and ignores larger counts without a message. Neither the range nor the cells change
// with it.
void tabledef_t::set_header_count(unsigned long count) {
    if (count < 2) data_.attr.header_row_count = static_cast<int>(count);
}

// Sets the count alone. set_display_totals_row is the one that also grows or shrinks the range and
// writes or clears the row.
void tabledef_t::set_total_count(unsigned long count) {
    if (count < 2) data_.attr.totals_row_count = static_cast<int>(count);
}

// The caller gets a copy, so changing it does not change the table. An index past the end gives a
// default column rather than an error.
tabledef_column_t tabledef_t::get_column(unsigned long index) const {
    return index < data_.columns.size() ? data_.columns[index] : tabledef_column_t{};
}

// The view points into the stored column and goes stale when that column is renamed or removed.
std::string_view tabledef_t::get_column_name(unsigned long index) const {
    if (index >= data_.columns.size()) return {};
    return data_.columns[index].name;
}

// An index out of range also answers none, so the result alone does not tell a missing column from
// one without a function.
totals_row_func_enum tabledef_t::get_totals_row_func(unsigned long index) const {
    return index < data_.columns.size() ? data_.columns[index].totals_row_function : totals_row_func_enum::none;
}

// Records the function only; the cell in the totals row is not written here.
void tabledef_t::set_totals_row_func(unsigned long index, totals_row_func_enum func) {
    if (index < data_.columns.size()) data_.columns[index].totals_row_function = func;
}

// An empty text removes the formula. As it may have been the table's last one, or a first one may
// arrive, the manager is told in both cases.
void tabledef_t::set_totals_row_formula(unsigned long index, std::string text) {
    if (index >= data_.columns.size()) return;
    data_.columns[index].totals_row_formula = std::move(text);
    formulas_changed__();
}

// The label is kept in the first column's record, whatever the other columns hold.
std::string_view tabledef_t::get_totals_row_label() const {
    return data_.columns.empty() ? std::string_view{} : std::string_view(data_.columns.front().totals_row_label);
}

// Changes the record but not the cell. An empty label, or a table without columns, leaves
// everything as it was.
void tabledef_t::set_totals_row_label(std::string_view label) {
    if (!label.empty() && !data_.columns.empty()) data_.columns.front().totals_row_label = label;
}

// Looks among the styles known to the style manager first, then among the workbook's own. Of
// those, a style counts only when it is marked as a table style; one of the right name without the
// mark is passed over.
bool tabledef_t::is_table_style(std::string_view name) const {
    if (style_manager_t::has_table_style(name)) return true;
    if (name.empty()) return false;
    // Custom table styles live in the workbook's style sheet.
    for (const table_style& style : owner_->get_style_manager().get_style_sheet().tableStyles.styles)
        if (style.table && style.name == name) return true;
    return false;
}

// An unknown name is dropped without a message, unlike in set_style_info, which reports it.
void tabledef_t::set_style_name(std::string_view name) {
    if (!is_table_style(name)) return;
    data_.style_name = name;
    data_.style_info_written = style_info_all;
}

// Accepts a name from the style manager's table styles or a key of the style sheet's cell styles.
// The three setters below depend on it and leave the old style when it says no.
bool tabledef_t::is_cell_style__(std::string_view name) const {
    return style_manager_t::has_table_style(name) ||
           owner_->get_style_manager().get_style_sheet().cellStyles.count(std::string(name)) != 0;
}

void tabledef_t::set_data_cell_style(std::string_view name) {
    if (is_cell_style__(name)) data_.data_cell_style = name;
}

void tabledef_t::set_header_row_cell_style(std::string_view name) {
    if (is_cell_style__(name)) data_.header_row_cell_style = name;
}

void tabledef_t::set_total_row_cell_style(std::string_view name) {
    if (is_cell_style__(name)) data_.totals_row_cell_style = name;
}

void tabledef_t::set_style_info(const tabledef_style_info_t& info) {
    // The empty name passes, so a table can be left without a style. An unknown name stops the
    // whole call, and the stripes and column flags keep their old values too.
    if (!info.name.empty() && !is_table_style(info.name)) {
        add_msg_text("No such table style: " + info.name);
        return;
    }
    keep_style_info(info);
}

// Stores the settings without looking the name up, so a name the workbook does not know is kept as
// it stands.
void tabledef_t::keep_style_info(const tabledef_style_info_t& info) {
    data_.style_name = info.name;
    data_.show_row_stripes = info.show_row_stripes;
    data_.show_column_stripes = info.show_column_stripes;
    data_.show_first_column = info.show_first_column;
    data_.show_last_column = info.show_last_column;
    data_.style_info_written = style_info_all;
}

void tabledef_t::set_columns(std::deque<tabledef_column_t>& columns) {
    // Both ends belong to the range, hence the added one: columns 3 to 5 make a width of 3. The
    // sum is done in 64 bits so that extreme bounds cannot overflow an int.
    const long long width = static_cast<long long>(data_.range.last.col) - data_.range.first.col + 1;
    if (static_cast<long long>(columns.size()) != width) {
        throw mta_error("The number of columns added does not match the number of columns in table.");
    }
    // After the swap the caller's deque holds the table's former columns. When the count is wrong
    // the exception comes before this, and both sides are unchanged.
    data_.columns.swap(columns);
    data_.rebuild_column_map();
    formulas_changed__();
}

// Cuts or fills the caller's list to the width of the range and leaves the table's own columns
// alone. The result is the count read less the width: 7 columns for a width of 5 give 2 dropped, 3
// columns give -2 for two added.
long long tabledef_t::fit_columns(std::deque<tabledef_column_t>& columns) const {
    const range_t& r = data_.range;
    // A range with its columns reversed counts as having no width instead of a negative one.
    const long long width = std::max(0LL, static_cast<long long>(r.last.col) - r.first.col + 1);
    const long long read = static_cast<long long>(columns.size());
    if (read >= width) {
        columns.resize(static_cast<std::size_t>(width));
        return read - width;
    }
    std::unordered_set<std::string> used;
    int id = 0;
    // New columns take ids after the largest one present, so gaps are not filled: after ids 1, 2
    // and 7 comes 8.
    for (const tabledef_column_t& column : columns) {
        used.insert(column.name);
        id = std::max(id, column.id);
    }
    for (long long i = read; i < width; ++i) {
        const std::string text = data_.attr.header_row_count != 0
                                     ? header_text(*owner_, r.first.row, r.first.col + static_cast<int>(i))
                                     : std::string();
        // The number in an automatic name is the index counted from 0, so the fourth column
        // without a header text becomes Column3.
        const std::string base = text.empty() ? "Column" + std::to_string(i) : text;
        std::string name = base;
        // The number is appended to the whole base name, starting at 2: a second Sales becomes
        // Sales2, and if that is taken, Sales3. The set is finite, so a free name turns up.
        for (long long n = 2; used.count(name); ++n) name = base + std::to_string(n);
        used.insert(name);
        tabledef_column_t column;
        column.id = ++id;
        column.name = std::move(name);
        columns.push_back(std::move(column));
    }
    return read - width;
}

// Gives ids 1, 2, 3 and so on in column order and rebuilds the name map, since its callers have
// just changed positions. Ids held from before the call may then mean other columns.
void tabledef_t::renumber__() {
    int id = 1;
    for (auto& column : data_.columns) column.id = id++;
    data_.rebuild_column_map();
}

// Copies the recorded name into the header cell, so the name has to be stored first. A table
// without a header row has no such cell and is left alone.
void tabledef_t::write_header__(unsigned long index) {
    if (data_.attr.header_row_count == 0 || index >= data_.columns.size()) return;
    // The header row is guarded against ordinary writes.
    owner_->set_string(data_.range.first.row, data_.range.first.col + static_cast<int>(index),
                       data_.columns[index].name, true);
}

// All checks come before the first change, so a false result means that neither the record nor the
// cell was touched.
bool tabledef_t::set_column_name(unsigned long index, std::string_view name) {
    if (index >= data_.columns.size()) return refuse("The column index is out of range.");
    if (name.empty()) return refuse("The column name cannot be empty.");
    // The column may take its own name in other letter case.
    if (const auto it = data_.column_map.find(folded_nocase(name)); it != data_.column_map.end() && it->second != index)
        return refuse("The setting column name already exists.");
    // The header cell takes the name: not one lying in an array formula of
    // several cells or a data table's results.
    const int col = data_.range.first.col + static_cast<int>(index);
    if (data_.attr.header_row_count != 0 &&
        !owner_->can_write_cells_(range_t{{0, data_.range.first.row, col, true, false, false},
                                          {0, data_.range.first.row, col, true, false, false}}))
        return false;
    // The record comes first, then the map, then the cell, because write_header__ reads the name
    // back from the record.
    data_.columns[index].name = name;
    data_.rebuild_column_map();
    write_header__(index);
    return true;
}

// The new column takes the given index and the one there moves right, so a column cannot be
// appended after the last one this way. The sheet makes the room, and the record is then named or,
// at index 0, created here.
bool tabledef_t::insert_column(unsigned long index, std::string_view name) {
    if (index >= data_.columns.size()) return refuse("The column index is out of range.");
    if (data_.range.last.col >= owner_->col_count()) {
        return refuse("The rightmost column of the table is already the largest column number.");
    }
    if (name.empty()) return refuse("The column name cannot be empty.");
    if (data_.column_map.count(folded_nocase(name))) return refuse("The column name already exists.");
    const int col = data_.range.first.col + static_cast<int>(index);
    // The cell table's insertion lets the manager move (index 0) or widen the table.
    if (!owner_->insert_col(data_.range.first.row, data_.range.last.row, col, 1)) return false;
    // Past the first column the insertion ran through widen__, which has already filed a column
    // under an automatic name at this index. Only its name is left to set.
    if (index != 0) return set_column_name(index, name);
    tabledef_column_t column;
    column.name = name;
    data_.columns.push_front(std::move(column));
    // An insertion at the table's first column moves the table instead of widening it: columns 3
    // to 5 have become 4 to 6. Taking the left edge back by one gives 3 to 6, which includes the
    // new column.
    data_.range.first.col -= 1;
    range_changed__();
    // The filter and sort ranges moved right with the table: their first
    // column takes the new one in.
    const int first = data_.range.first.col;
    // Only a filter that began at the table's left edge is stretched. Its colId values count from
    // the start of its range, so they go up by one to stay on the same columns: 2 becomes 3.
    if (auto& filter = data_.auto_filter; filter && filter->ref.first.col == first + 1) {
        filter->ref.first.col = first;
        for (filter_column_t& c : filter->columns) c.colId += 1;
    }
    // There may be two sort ranges, the table's own and one inside the filter. Either may be null.
    for (sort_state_t* state : {data_.sort_state.get(), data_.auto_filter ? data_.auto_filter->sort_state.get() : nullptr})
        if (state && state->ref.first.col == first + 1) state->ref.first.col = first;
    renumber__();
    write_header__(0);
    return true;
}

// Turns the index into a sheet column and lets the sheet do the deletion, limited to the table's
// rows. When it was the only column, the manager drops the whole table, so no member may be used
// afterwards.
bool tabledef_t::delete_column(unsigned long index) {
    if (index >= data_.columns.size()) return refuse("Index out of range.");
    const int col = data_.range.first.col + static_cast<int>(index);
    // The table may be gone when this returns.
    return owner_->delete_col(data_.range.first.row, data_.range.last.row, col, col);
}

bool tabledef_t::delete_column(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned long i = 0; i < data_.columns.size(); ++i) {
        // The name has to match in letter case as well. An empty or unknown name gives false
        // without a message.
        if (data_.columns[i].name == name) return delete_column(i);
    }
    return false;
}

// Finds the largest number that follows "column", in any letter case, and adds one. With Price,
// Column3 and column7 the next name is column8, and with no such name it is column1.
std::string tabledef_t::next_column_name() const {
    constexpr std::string_view prefix = "column";
    long long largest = 0;
    for (const auto& column : data_.columns) {
        const std::string& name = column.name;
        if (name.size() <= prefix.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < prefix.size() && same; ++i) {
            // std::tolower is undefined for negative values, which a plain char may have for bytes
            // beyond ASCII, hence the cast.
            same = std::tolower(static_cast<unsigned char>(name[i])) == prefix[i];
        }
        if (!same) continue;
        const char* rest = name.c_str() + prefix.size();
        char* stop = nullptr;
        // Digits are read up to the first other character, so column7x counts as 7. A number too
        // large is cut to LLONG_MAX, which leads to the search at the end; a negative one loses
        // against the starting 0.
        const long long number = std::strtoll(rest, &stop, 10);
        if (stop == rest) continue;  // no number follows
        largest = std::max(largest, number);
    }
    if (largest < LLONG_MAX) return std::string(prefix) + std::to_string(largest + 1);
    // The largest number is taken: the first free one will do.
    for (long long n = 1;; ++n) {
        // This looks names up in column_map, so the map has to be up to date. With finitely many
        // columns the search comes to an end.
        std::string candidate = std::string(prefix) + std::to_string(n);
        if (!data_.column_map.count(folded_nocase(candidate))) return candidate;
    }
}

// Changes nothing; a true result means that set_display_totals_row may take the row. It expects
// that the caller has checked that the sheet has a row below the table.
bool tabledef_t::totals_row_free__() const {
    // The row a new totals row takes, over the table's columns: a value, a
    // formula or a merged area there would be written over. Formats alone
    // are no data.
    const range_t& r = data_.range;
    const int row = r.last.row + 1;
    // Its cells take the label and the functions each on its own: none may
    // lie in an array formula of several cells or a data table's results,
    // even one holding no result to be seen.
    if (!owner_->can_write_cells_(range_t{{0, row, r.first.col, true, false, false},
                                          {0, row, r.last.col, true, false, false}}))
        return false;
    range_t merged;
    const merge_cell_manager_t& merges = owner_->get_merge_cell_manager();
    // The area around all merges is compared first. If the row lies outside it, the lookup for
    // each cell can be left out.
    const bool any_merged = merges.get_bounds(merged) && merged.first.row <= row && row <= merged.last.row;
    for (int col = r.first.col; col <= r.last.col; ++col) {
        // Kind 0 is an empty cell, whatever its format, and kind 8 a formula. Any other kind is
        // reported as a value.
        const std::uint8_t kind = owner_->get_cell(row, col).kind();
        if (kind != 0) {
            const std::string message = "The totals row would write over cell " + to_a1(row, col) + ", which holds " +
                                        (kind == 8 ? "a formula." : "a value.");
            return refuse(message.c_str());
        }
        // The variable held the bounds of all merges until now and receives this one merge
        // instead. That does no harm, since any_merged was worked out from the bounds beforehand.
        if (any_merged && merges.get_merge(row, col, merged)) {
            const std::string message = "The totals row would write over cell " + to_a1(row, col) +
                                        ", which lies in the merged cells " + to_a1_range_string(merged) + ".";
            return refuse(message.c_str());
        }
    }
    return true;
}

// Asking for the state the table is already in does nothing and gives true. Another table lying in
// the way below is not noticed here; the manager's method of the same name looks for that before
// it calls this one.
bool tabledef_t::set_display_totals_row(bool on) {
    auto& r = data_.range;
    if (on && data_.attr.totals_row_count == 0) {
        // Rows count from 1, so row_count() is also the number of the last row.
        if (r.last.row >= owner_->row_count()) {
            return refuse("The row at the bottom of the table is already the largest row number.");
        }
        if (!totals_row_free__()) return false;
        // From here on nothing is refused. The count and the range change together, because the
        // last row of the range is the totals row exactly while the count is 1.
        data_.attr.totals_row_count = 1;
        r.last.row += 1;
        range_changed__();
        std::string label = "Total";
        if (!data_.columns.empty()) {
            auto& first = data_.columns.front();
            // A label kept from an earlier totals row is used again; "Total" serves only when
            // there is none.
            if (first.totals_row_label.empty()) first.totals_row_label = label;
            label = first.totals_row_label;
        }
        // The range has already grown, so its last row is the new one. The last argument lets the
        // write pass the guard on the table's own cells.
        owner_->set_string(r.last.row, r.first.col, label, true);
    } else if (!on && data_.attr.totals_row_count == 1) {
        // The row is remembered before the range shrinks, as it is needed again for the clearing
        // at the end.
        range_t row = r;
        row.first.row = r.last.row;
        // The row's cells are cleared: not where that would cut an array or a data table.
        if (!owner_->can_clear_range(row)) return false;
        data_.attr.totals_row_count = 0;
        r.last.row -= 1;
        range_changed__();
        // A filter or sort range that took the totals row in ends above it now.
        const int last = r.last.row;
        // With a table on rows 2 to 10 whose totals row goes, last is 9: a filter range ending at
        // 10 now ends at 9, and one ending higher stays.
        map_filter_refs(data_.auto_filter, data_.sort_state, true, [last](int v, bool) { return std::min(v, last); });
        // Clearing comes last, when the row lies below the table. The columns keep their labels
        // and functions, so they are still there if the row is shown again.
        owner_->delete_range_value(row);
    }
    return true;
}

// Index 0 stands for the row just below the first one, whether or not that first row is a header.
// For a table on rows 4 to 8 the indexes 0 to 3 mean rows 5 to 8.
bool tabledef_t::insert_row(unsigned long index) {
    const long long rows = static_cast<long long>(data_.range.last.row) - data_.range.first.row + 1;
    // The count less two is the largest index. It is -1 for a table of one row, which thus refuses
    // index 0 as well.
    if (static_cast<long long>(index) > rows - 2) return refuse("The row to be inserted is out of range.");
    if (data_.range.last.row >= owner_->row_count()) {
        return refuse("The row at the bottom of the table is already the largest row number.");
    }
    const int row = data_.range.first.row + static_cast<int>(index) + 1;
    // Only the cells within the table's columns shift down. The row lies below the table's first
    // one, so the manager lengthens the table rather than moving it.
    return owner_->insert_row(data_.range.first.col, data_.range.last.col, row, 1);
}

// The index counts as in insert_row: 0 is the row below the first.
bool tabledef_t::delete_row(unsigned long index) {
    const long long rows = static_cast<long long>(data_.range.last.row) - data_.range.first.row + 1;
    if (static_cast<long long>(index) > rows - 2) return refuse("The row to be deleted is out of range.");
    // With two rows the deletion would leave the first row alone, so it is refused here.
    if (rows == 2) return refuse("A table with only one row does not allow deletion of rows.");
    const int row = data_.range.first.row + static_cast<int>(index) + 1;
    return owner_->delete_row(data_.range.first.col, data_.range.last.col, row, row);
}

// With keep_first the table grows downwards, otherwise it moves as a whole: rows 4 to 8 and a
// delta of 2 give 4 to 10 or 6 to 10.
void tabledef_t::move_rows__(int delta, bool keep_first) {
    if (!keep_first) data_.range.first.row += delta;
    data_.range.last.row += delta;
    range_changed__();
}

// Unlike switching the totals row off, this also forgets each column's label, function and
// formula. The range is left alone, so the caller has to take the row out of it, as delete_row__
// does.
void tabledef_t::drop_totals_row__() {
    data_.attr.totals_row_count = 0;
    for (tabledef_column_t& column : data_.columns) {
        column.totals_row_function = totals_row_func_enum::none;
        column.totals_row_label.clear();
        column.totals_row_formula.clear();
        column.totals_row_formula_array = false;
    }
    formulas_changed__();
}

// A negative delta moves the table left, as after a deletion of columns before it.
void tabledef_t::move_cols__(int delta) {
    data_.range.first.col += delta;
    data_.range.last.col += delta;
    range_changed__();
}

// Has to run before the table's range changes, because the insertion row is compared with the
// present last row. With a totals row in row 10, only an insertion at 10 counts as lying above the
// totals.
void tabledef_t::refs_insert__(bool rows, int at, int count) {
    // Lines inserted at the totals row lengthen the data rows.
    const bool above_totals = rows && data_.attr.totals_row_count != 0 && at == data_.range.last.row;
    filter_refs_insert(data_.auto_filter, data_.sort_state, rows, at, count, above_totals,
                       rows ? owner_->row_count() : owner_->col_count());
}

// Belongs before the change of range as well, so that the filter and sort ranges are adjusted in
// the same coordinates as the deletion.
void tabledef_t::refs_delete__(bool rows, int first, int last) {
    filter_refs_delete(data_.auto_filter, data_.sort_state, rows, first, last);
}

// Makes room for new columns at an index counted from 0, at the end at most. The range grows to
// the right only, so the headers before the insertion stay where they are.
void tabledef_t::widen__(unsigned long at, unsigned long count) {
    at = std::min<unsigned long>(at, data_.columns.size());
    data_.range.last.col += static_cast<int>(count);
    range_changed__();
    for (unsigned long i = 0; i < count; ++i) {
        tabledef_column_t column;
        column.name = next_column_name();
        // Each column goes behind the one just added. Inserting two at index 2 puts them at 2 and
        // 3, and the column that was there moves to 4.
        data_.columns.insert(data_.columns.begin() + static_cast<std::ptrdiff_t>(at + i), std::move(column));
        data_.rebuild_column_map();  // the next name looks at the map
    }
    renumber__();
    // Headers are written once all columns stand in their final places; an earlier write could
    // reach a cell that belongs to another column in the end.
    for (unsigned long i = 0; i < count; ++i) write_header__(at + i);
}

// Removes the records only and leaves the range to the caller. Both arguments are cut to the
// columns there are, so a span running past the end removes what exists.
void tabledef_t::narrow__(unsigned long at, unsigned long count) {
    at = std::min<unsigned long>(at, data_.columns.size());
    count = std::min<unsigned long>(count, data_.columns.size() - at);
    data_.columns.erase(data_.columns.begin() + static_cast<std::ptrdiff_t>(at),
                        data_.columns.begin() + static_cast<std::ptrdiff_t>(at + count));
    renumber__();
    formulas_changed__();
}

// Turns the parts named in a reference to the table into sheet areas. The set comes back empty
// when a column is unknown, when a header or totals row is asked for that the table lacks, or when
// this_row is used outside the data rows.
range_set_t tabledef_t::ref_ranges(int items, int row, std::string_view first_column,
                                   std::string_view last_column) const {
    const range_t& r = data_.range;
    const int top = std::min(r.first.row, r.last.row);
    const int bottom = std::max(r.first.row, r.last.row);
    const int left = std::min(r.first.col, r.last.col);
    const int right = std::max(r.first.col, r.last.col);
    const int headers = data_.attr.header_row_count > 0 ? 1 : 0;
    const int totals = data_.attr.totals_row_count > 0 ? 1 : 0;
    // With a header row and a totals row, a table on rows 2 to 10 has its data on rows 3 to 9. A
    // table without data gives a top below the bottom, which is sorted out further down.
    const int data_top = top + headers;
    const int data_bottom = bottom - totals;

    // The columns, as sheet columns.
    int first = left;
    int last = right;
    // Without a first column the whole width is meant, and the last column's name is not looked
    // at.
    if (!first_column.empty()) {
        auto column_of = [this, left](std::string_view name) -> int {
            for (std::size_t i = 0; i < data_.columns.size(); ++i)
                if (same_text_nocase(data_.columns[i].name, name)) return left + static_cast<int>(i);
            // Sheet columns count from 1, so 0 can stand for a name that was not found.
            return 0;
        };
        first = column_of(first_column);
        last = last_column.empty() ? first : column_of(last_column);
        if (first == 0 || last == 0) return {};
        // The columns may be named in either order; the area runs from the left one to the right
        // one.
        if (first > last) std::swap(first, last);
        if (last > right) return {};
    }

    // The rows, line by line of the table: each item adds its rows.
    if (items == 0) items = static_cast<int>(tabledef_item_enum::data);
    auto has = [items](tabledef_item_enum item) { return (items & static_cast<int>(item)) != 0; };
    std::vector<std::pair<int, int>> spans;
    // This one covers the whole table, so further items in the mask add nothing and are not
    // checked.
    if (has(tabledef_item_enum::all)) {
        spans.emplace_back(top, bottom);
    } else {
        if (has(tabledef_item_enum::headers)) {
            if (!headers) return {};
            spans.emplace_back(top, top);
        }
        if (has(tabledef_item_enum::data)) spans.emplace_back(data_top, data_bottom);
        if (has(tabledef_item_enum::totals)) {
            if (!totals) return {};
            spans.emplace_back(bottom, bottom);
        }
        if (has(tabledef_item_enum::this_row)) {
            // The row is a sheet row, not an index into the table, and it has to be one of the
            // data rows.
            if (row < data_top || row > data_bottom) return {};
            spans.emplace_back(row, row);
        }
    }
    // Sorted by their first row, spans that touch or overlap stand next to each other and one pass
    // can join them.
    std::sort(spans.begin(), spans.end());
    range_set_t out;
    const int id = r.first.table_id;
    auto add = [&](int from, int to) {
        // Swallows the empty starting span of the loop below, from 0 to -1, and also the case that
        // no span was found.
        if (from > to) return;
        out.insert(range_t{ref_t{id, from, first, true, false, false}, ref_t{id, to, last, true, false, false}});
    };
    int from = 0;
    int to = -1;
    for (const auto& [a, b] : spans) {
        if (a > b) continue;  // no data rows
        // Touching spans become one area: header row 2 and data rows 3 to 9 give 2 to 9. Header
        // row 2 and totals row 10 stay two areas. The first test keeps the empty starting span
        // from being joined.
        if (to >= from && a <= to + 1) {
            to = std::max(to, b);
            continue;
        }
        add(from, to);
        from = a;
        to = b;
    }
    add(from, to);
    return out;
}

// Builds the columns anew from the header cells, so the range and the attributes have to be set
// beforehand. Earlier column records, with their formulas, are lost. The manager is not told,
// which suits a table that is not filed yet.
void tabledef_t::name_columns_from_header__() {
    const range_t& r = data_.range;
    const int width = r.last.col - r.first.col + 1;
    std::vector<std::string> texts(static_cast<std::size_t>(std::max(width, 0)));
    if (data_.attr.header_row_count != 0) {
        for (int i = 0; i < width; ++i) texts[static_cast<std::size_t>(i)] = header_text(*owner_, r.first.row, r.first.col + i);
    }
    // A name is taken once; a later duplicate, or an automatic name that a
    // header already holds, gets the first free number appended.
    std::unordered_set<std::string> taken(texts.begin(), texts.end());
    std::unordered_set<std::string> used;
    data_.columns.clear();
    for (int i = 0; i < width; ++i) {
        const std::string& text = texts[static_cast<std::size_t>(i)];
        std::string name = text.empty() ? "Column" + std::to_string(i) : text;
        // A header text gives way only to a name already given out. An automatic name gives way to
        // any header text as well, even one further right.
        const bool clash = used.count(name) || (text.empty() && taken.count(name));
        if (clash) {
            const std::string base = name;
            for (long long n = 2;; ++n) {
                name = base + std::to_string(n);
                // Looking at the texts still to come keeps a made-up name from taking one of them.
                // The headers Qty, Qty and Qty2 become Qty, Qty3 and Qty2.
                if (!used.count(name) && !taken.count(name)) break;
            }
        }
        used.insert(name);
        tabledef_column_t column;
        column.name = std::move(name);
        data_.columns.push_back(std::move(column));
    }
    renumber__();
}

// ---- tabledef_manager_t ----

// The tables' areas on mdds's R-tree, which is only ever inserted into.
// mdds 2.0's erase breaks the tree once it is a few levels deep (a node is
// left with more children than it may hold, and a later insertion meets a
// directory node without children: an assertion, or a crash without
// them); and a tree its bulk loader packed takes later insertions wrongly
// (the extents above the new entry stay short, so that searches miss it).
// An entry holds a key instead of the table: a table that goes, or whose
// area changes, gives up its key, so that its old entry answers to no
// table, and an area that changed is entered anew under a new key. The
// tree is made anew from the live entries, one insertion each, once the
// dead ones outnumber them, so that a removal costs a constant share of
// that (the tree's size, not the count of tables ever filed, bounds a
// search).
// Nodes of at most 16 entries: mdds's default of 100 makes each insertion
// weigh the overlap of up to 100 children pairwise, which costs more with
// every table until a sheet holds some ten thousand.
struct tabledef_area_trait {
    // The two dimensions are row and column, in the order that extent_of gives them.
    static constexpr size_t dimensions = 2;
    // An overfull node of 17 entries is split in two, and each half needs at least this many. The
    // minimum thus has to stay at or below half of the maximum.
    static constexpr size_t min_node_size = 6;
    static constexpr size_t max_node_size = 16;
    static constexpr size_t max_tree_depth = 100;
    static constexpr bool enable_forced_reinsertion = true;
    static constexpr size_t reinsertion_size = 5;
};

// The two maps are each other's inverse, and an entry of the tree is live only while table_of
// knows its key. The methods do not lock; their callers hold the mutex, which guards the manager's
// slots as well.
struct tabledef_manager_t::area_index_t {
    using key_t = uint64_t;
    using tree_t = mdds::rtree<int, key_t, tabledef_area_trait>;
    // Lookups are const and may come from more than one reader at a time;
    // edits come with the manager's owner's lock, and take this one too.
    std::mutex mutex;
    tree_t tree;
    std::unordered_map<const tabledef_t*, key_t> key_of;  // the live entries
    std::unordered_map<key_t, const tabledef_t*> table_of;
    // Keys are given out once, so an old entry cannot be taken for a newer table, not even for one
    // created at the same address.
    key_t next_key = 0;
    size_t dead = 0;  // entries of the tree that answer to no table

    // Row and column bounds are both inclusive. Insertion and search share this function, so they
    // agree on the order of the axes.
    static tree_t::extent_type extent_of(const range_t& r) {
        return {{std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col)},
                {std::max(r.first.row, r.last.row), std::max(r.first.col, r.last.col)}};
    }

    // Serves for a new table and for a changed range alike, since the old entry is dropped first.
    // The table has to hold its new range by now, because it is read here.
    void add(const tabledef_t& table) {
        drop(table);
        const key_t key = next_key++;
        key_of.emplace(&table, key);
        table_of.emplace(key, &table);
        tree.insert(extent_of(table.get_range()), key);
    }

    void drop(const tabledef_t& table) {
        const auto it = key_of.find(&table);
        if (it == key_of.end()) return;
        table_of.erase(it->second);
        key_of.erase(it);
        // Up to 64 dead entries are tolerated on a small sheet and as many as there are live
        // tables on a larger one. With 10 live tables the 65th dead entry leads to a rebuild, with
        // 200 the 201st.
        if (++dead <= std::max<size_t>(key_of.size(), 64)) return;
        tree.clear();
        // The live entries keep their keys, so both maps remain valid. A table being entered again
        // has already left key_of, so it is not inserted here and once more by add.
        for (const auto& [live, key] : key_of) tree.insert(extent_of(live->get_range()), key);
        dead = 0;
    }

    // Calls `found` with each live table whose area meets the range, until
    // it answers true.
    template <typename Found>
    void search(const range_t& range, Found&& found) const {
        if (key_of.empty()) return;
        auto hits = tree.search(extent_of(range), tree_t::search_type::overlap);
        for (auto it = hits.begin(); it != hits.end(); ++it) {
            const auto live = table_of.find(*it);
            // A hit whose key is no longer known belongs to a removed table or a former range and
            // is skipped.
            if (live != table_of.end() && found(live->second)) return;
        }
    }
};

tabledef_manager_t::tabledef_manager_t(Table& table) : table_(table), areas_(std::make_unique<area_index_t>()) {
    tables_.max_load_factor(1.0f);
}
// Leaving the shared register takes this sheet's counts and table pointers out of it. Other
// managers may go on using it, and they would otherwise find pointers to destroyed tables.
tabledef_manager_t::~tabledef_manager_t() { share_register(nullptr); }

// Several tables may answer to one name, hence the list. The pointer leads into the register
// itself and is good only until tables of that name come or go.
const std::vector<const tabledef_t*>* tabledef_register_t::tables_known_as(std::string_view name) const {
    const auto it = by_reference.find(folded_nocase(name));
    return it == by_reference.end() ? nullptr : &it->second;
}

// The map is ordered by id, so its last key is the largest. Negative ids do not count, and the
// result is at least 0.
int tabledef_manager_t::largest_id() const { return ids_.empty() ? 0 : std::max(0, ids_.rbegin()->first); }

bool tabledef_manager_t::has_id(int id) const { return ids_.count(id) != 0; }

// Letter case is ignored. A count above one means that somebody else holds the name too, whatever
// except is. With a count of one, the name is free only if except itself is the holder.
bool tabledef_manager_t::has_name_nocase(std::string_view name, const tabledef_t* except) const {
    const auto it = folded_names_.find(folded_nocase(name));
    if (it == folded_names_.end()) return false;
    if (it->second > 1 || !except) return true;
    for (const auto& [stored, table] : tables_)
        if (table.get() == except) return !same_text_nocase(stored, name);
    return true;
}

// Works like has_name_nocase, but except carries its display name itself, so no search through the
// tables is needed.
bool tabledef_manager_t::has_display_name_nocase(std::string_view name, const tabledef_t* except) const {
    const auto it = folded_display_names_.find(folded_nocase(name));
    if (it == folded_display_names_.end()) return false;
    return it->second > 1 || !except || !same_text_nocase(except->get_display_name(), name);
}


// Counts in a map of counts, dropping keys counted down to none.
template <typename Map, typename Key>
static void count_in(Map& counts, const Key& key, int delta) {
    // A missing key starts at zero, as operator[] creates it, so the first holder makes the count
    // 1.
    if (delta > 0) {
        counts[key] += delta;
        return;
    }
    const auto it = counts.find(key);
    // Counting down an unknown key does nothing. Dropping spent keys matters to the callers:
    // has_id takes the mere presence of a key as a yes, and largest_id reads the last key.
    if (it != counts.end() && (it->second += delta) <= 0) counts.erase(it);
}

// The sheet's count and the register's move together. share_register relies on that when it later
// takes the sheet's whole count out of the register.
void tabledef_manager_t::count_id__(int id, int delta) {
    count_in(ids_, id, delta);
    if (shared_) count_in(shared_->ids, id, delta);
}

void tabledef_manager_t::count_name__(std::string_view name, int delta) {
    const std::string folded = folded_nocase(name);
    count_in(folded_names_, folded, delta);
    if (shared_) count_in(shared_->folded_names, folded, delta);
}

// Reserves the id and the names of a table for which there is no object here, so that new tables
// avoid them. It cannot be looked up in tables_, and it is known by its name when it has no
// display name.
void tabledef_manager_t::hold_kept_table(std::string_view name, std::string_view display_name, int id) {
    if (id > 0) count_id__(id, 1);
    if (!name.empty()) count_name__(name, 1);
    if (!display_name.empty() || !name.empty()) count_display_name__(display_name.empty() ? name : display_name, 1);
}

void tabledef_manager_t::share_register(std::shared_ptr<tabledef_register_t> shared) {
    if (shared == shared_) return;
    // The tables leave the one and join the other.
    if (shared_) {
        // The sheet's whole count for the id is taken off at once, which leaves what other sheets
        // contributed.
        for (const auto& [id, count] : ids_) count_in(shared_->ids, id, -count);
        for (const auto& [name, count] : folded_names_) count_in(shared_->folded_names, name, -count);
        for (const auto& [name, count] : folded_display_names_) count_in(shared_->folded_display_names, name, -count);
        // count_reference__ works on the register held at the moment, so this has to come before
        // the exchange and its counterpart after it.
        for (const auto& [name, table] : tables_) count_reference__(name, table->get_display_name(), *table, -1);
    }
    shared_ = std::move(shared);
    if (shared_) {
        for (const auto& [id, count] : ids_) count_in(shared_->ids, id, count);
        for (const auto& [name, count] : folded_names_) count_in(shared_->folded_names, name, count);
        for (const auto& [name, count] : folded_display_names_) count_in(shared_->folded_display_names, name, count);
        for (const auto& [name, table] : tables_) count_reference__(name, table->get_display_name(), *table, 1);
    }
}

// A table is known by its display name, or by its filed name if it has none. Both calls for one
// table need the same pair of names, or the removal would look under another key.
void tabledef_manager_t::count_reference__(std::string_view name, std::string_view display, const tabledef_t& table,
                                           int delta) {
    if (!shared_) return;
    std::string folded = folded_nocase(display.empty() ? name : display);
    if (delta > 0) {
        shared_->by_reference[std::move(folded)].push_back(&table);
        return;
    }
    const auto it = shared_->by_reference.find(folded);
    if (it == shared_->by_reference.end()) return;
    std::erase(it->second, &table);
    // An empty list is removed, so tables_known_as answers null for a name without tables.
    if (it->second.empty()) shared_->by_reference.erase(it);
}

// The name is the key of the map of tables, reached through a pointer that file__ and
// rename_tabledef set. A table that is not filed has none and gives an empty view.
std::string_view tabledef_manager_t::filed_name__(const tabledef_t& table) const {
    return table.filed_name_ ? std::string_view(*table.filed_name_) : std::string_view{};
}

void tabledef_manager_t::count_display_name__(std::string_view name, int delta) {
    const std::string folded = folded_nocase(name);
    count_in(folded_display_names_, folded, delta);
    if (shared_) count_in(shared_->folded_display_names, folded, delta);
}

// Asks across all sheets that share the register, or within this sheet if there is none.
bool tabledef_manager_t::display_name_taken_in_register(std::string_view name, const tabledef_t* except) const {
    if (!shared_) return has_display_name_nocase(name, except);
    const auto it = shared_->folded_display_names.find(folded_nocase(name));
    if (it == shared_->folded_display_names.end()) return false;
    if (it->second > 1 || !except) return true;
    // The only table of that display name is `except` when it is this sheet's.
    return !has_display_name_nocase(name, nullptr) || has_display_name_nocase(name, except);
}

bool tabledef_manager_t::name_taken_in_register(std::string_view name, const tabledef_t* except) const {
    if (!shared_) return has_name_nocase(name, except);
    const auto it = shared_->folded_names.find(folded_nocase(name));
    if (it == shared_->folded_names.end()) return false;
    if (it->second > 1 || !except) return true;
    // The only table of that name is `except` when it is this sheet's table of it.
    return !has_name_nocase(name, nullptr) || has_name_nocase(name, except);
}

// Takes ownership and enters the table in each of the derived structures. The name must not be in
// use on this sheet; add_tabledef checks that beforehand.
void tabledef_manager_t::file__(std::string name, std::unique_ptr<tabledef_t> table) {
    tabledef_t& filed = *table;
    filed.filed_ = true;
    {
        const std::lock_guard lock(areas_->mutex);
        // The snapshot lacks the new table and is built again when next asked for.
        slots_stale_ = true;
    }
    count_id__(filed.get_id(), 1);
    count_name__(name, 1);
    count_display_name__(filed.get_display_name(), 1);
    count_reference__(name, filed.get_display_name(), filed, 1);
    {
        const std::lock_guard lock(areas_->mutex);
        areas_->add(filed);
    }
    if (filed.holds_column_formula__()) with_formulas_.insert(&filed);
    // The map takes over the pointer, not the object, so the reference obtained above remains
    // valid after the move.
    const auto at = tables_.emplace(std::move(name), std::move(table)).first;
    if (at->second.get() == &filed) filed.filed_name_ = &at->first;
}

// Undoes file__ while the table still exists and its key is still in the map. Callers erase the
// map entry afterwards, since that destroys both.
void tabledef_manager_t::unfile__(std::string_view name, const tabledef_t& table) {
    ++changes_;
    with_formulas_.erase(const_cast<tabledef_t*>(&table));
    {
        const std::lock_guard lock(areas_->mutex);
        slots_stale_ = true;
    }
    count_id__(table.get_id(), -1);
    count_name__(name, -1);
    count_display_name__(table.get_display_name(), -1);
    count_reference__(name, table.get_display_name(), table, -1);
    // The mutex is taken a second time because std::mutex is not recursive: the scopes must stay
    // apart, and no method that locks may be called while one is open.
    const std::lock_guard lock(areas_->mutex);
    areas_->drop(table);
}

void tabledef_manager_t::id_changed__(int from, int to) {
    count_id__(from, -1);
    count_id__(to, 1);
}

void tabledef_manager_t::range_changed__(tabledef_t& table) {
    const std::lock_guard lock(areas_->mutex);
    // While the snapshot is current, the one slot can be updated in place, which spares a rebuild
    // for each table that moves. The pointer is compared too, so that a stale slot number cannot
    // change another table's entry.
    if (!slots_stale_ && table.slot_ < slots_.size() && slots_[table.slot_].table == &table) {
        slots_[table.slot_].range = table.get_range();
    } else {
        slots_stale_ = true;
    }
    // Gives the table a new key in the area index and leaves the old entry there as a dead one.
    areas_->add(table);
}

void tabledef_manager_t::formulas_changed__(tabledef_t& table) {
    if (table.holds_column_formula__())
        with_formulas_.insert(&table);
    else
        with_formulas_.erase(&table);
}

std::vector<tabledef_t*> tabledef_manager_t::tables_with_column_formulas() const {
    std::vector<tabledef_t*> out(with_formulas_.begin(), with_formulas_.end());
    // The set's own order depends on addresses and may differ from run to run; sorting by id makes
    // the result repeatable.
    std::sort(out.begin(), out.end(), [](const tabledef_t* a, const tabledef_t* b) { return a->get_id() < b->get_id(); });
    return out;
}

// Builds the snapshot only when it is asked for after a change. The caller has to hold the mutex,
// because even this const method writes to the slots and the flag.
const std::vector<tabledef_manager_t::slot_t>& tabledef_manager_t::slots__() const {
    if (!slots_stale_) return slots_;
    slots_.clear();
    slots_.reserve(tables_.size());
    for (const auto& [name, table] : tables_) {
        // Each table remembers its place, which is how range_changed__ finds the slot without a
        // search.
        table->slot_ = slots_.size();
        slots_.push_back(slot_t{table->get_range(), name, table.get()});
    }
    slots_stale_ = false;
    return slots_;
}

// Gives some table that shares at least one cell with the range, or null. Which one it is depends
// on the tree when several do. A table that is to be compared with the others passes itself as
// except.
const tabledef_t* tabledef_manager_t::first_meeting__(const range_t& range, const tabledef_t* except) const {
    const std::lock_guard lock(areas_->mutex);
    const tabledef_t* first = nullptr;
    areas_->search(range, [&](const tabledef_t* table) {
        if (table == except) return false;
        first = table;
        return true;
    });
    return first;
}

// The list is a copy made under the lock, so the caller may go on to change the tables. The names
// are views of the map's keys and end with a renaming or removal.
std::vector<std::pair<std::string_view, tabledef_t*>> tabledef_manager_t::tables_meeting(const range_t& range) const {
    std::vector<std::pair<std::string_view, tabledef_t*>> out;
    const std::lock_guard lock(areas_->mutex);
    areas_->search(range, [&](const tabledef_t* found) {
        // The manager owns its tables; the index keeps them read-only.
        auto* table = const_cast<tabledef_t*>(found);
        out.emplace_back(filed_name__(*table), table);
        return false;
    });
    return out;
}

int tabledef_manager_t::next_id__() const {
    // An id source, when set, decides alone. Otherwise the new id avoids those of all tables in
    // the sheet's group, or just this sheet's own while it is not registered.
    if (id_source_) return id_source_();
    std::vector<const tabledef_manager_t*> managers;
    if (table_.is_registered()) {
        for (const Table* t : Table::m_registry.get_group_tables(table_.get_group_id())) {
            managers.push_back(&t->get_tabledef_manager());
        }
    } else {
        managers.push_back(this);
    }
    return next_id_among(managers);
}

int tabledef_manager_t::next_id_among(const std::vector<const tabledef_manager_t*>& managers) {
    int largest = 0;
    for (const auto* m : managers) largest = std::max(largest, m->largest_id());
    // In the usual case one more than the largest id is enough. At INT_MAX the addition would
    // overflow, so the ids of all managers are merged and searched for a gap.
    if (largest < INT_MAX) return largest + 1;
    // Ids read from a file reach the top: take the first free one.
    std::map<int, int> ids;
    for (const auto* m : managers) {
        for (const auto& [id, count] : m->ids_) ids[id] += count;
    }
    return next_id_in(ids);
}

int tabledef_manager_t::next_id_in(const std::map<int, int>& ids) {
    const int largest = ids.empty() ? 0 : std::max(0, ids.rbegin()->first);
    if (largest < INT_MAX) return largest + 1;
    int id = 1;
    for (const auto& [used, count] : ids) {
        // The keys come in rising order. With 1, 2, 4 and INT_MAX, id goes to 2 and 3, and the 4
        // ends the loop with 3. Ids below 1 match neither branch and are passed over.
        if (used == id) ++id;
        else if (used > id) break;
    }
    return id;
}

// Every reason to refuse is checked before anything is created, so null means that the sheet is
// unchanged. The pointer returned stays the manager's property.
tabledef_t* tabledef_manager_t::add_tabledef(tabledef_type_enum type, std::string_view name, const range_t& range) {
    if (type != tabledef_type_enum::worksheet) {
        add_msg("This table type is not supported.");
        return nullptr;
    }
    if (name.empty()) {
        add_msg("Table name cannot be empty.");
        return nullptr;
    }
    if (tables_.count(std::string(name))) {
        add_msg("Table name already exists.");
        return nullptr;
    }
    if (!table_.valid_range(range)) {
        add_msg("Table range is out of scope.");
        return nullptr;
    }
    // Tables on a sheet may not share cells; other code here, such as tabledef_at, stops at the
    // first table it meets.
    if (first_meeting__(range, nullptr)) {
        add_msg("The range intersects with other ranges.");
        return nullptr;
    }
    auto& merges = table_.get_merge_cell_manager();
    // Merges inside the range are dissolved at the end. One that reaches across its edge cannot
    // be, so it is refused now.
    if (!merges.can_unmerge(range)) {
        add_msg("The range of the table includes a partial area of merged cells.");
        return nullptr;
    }
    auto table = std::make_unique<tabledef_t>(table_);
    range_t r = normalised(range);
    r.first.table_id = r.last.table_id = table_.get_table_id();
    // The table is not filed yet, so these setters reach no manager; file__ enters the finished
    // state in one go.
    table->set_range__(r);
    table->set_display_name(name);
    tabledef_attr_t attr;
    attr.id = next_id__();
    table->set_attr(attr);
    // Comes after the range and the attributes, as they tell where the header cells are and
    // whether there are any.
    table->name_columns_from_header__();
    // The pointer is saved because file__ takes the unique_ptr away.
    auto* raw = table.get();
    file__(std::string(name), std::move(table));
    merges.unmerge(range);
    return raw;
}

// The order is that of the hash map, so it is neither by name nor by age. The manager goes on
// owning the tables.
std::vector<std::pair<std::string_view, tabledef_t*>> tabledef_manager_t::tabledef() const {
    std::vector<std::pair<std::string_view, tabledef_t*>> out;
    out.reserve(tables_.size());
    for (const auto& [name, table] : tables_) out.emplace_back(name, table.get());
    return out;
}

// Finds the exact spelling only; has_name_nocase is the one that ignores letter case.
tabledef_t* tabledef_manager_t::get_tabledef(std::string_view name) {
    if (name.empty()) return nullptr;
    auto it = tables_.find(std::string(name));
    return it == tables_.end() ? nullptr : it->second.get();
}

const tabledef_t* tabledef_manager_t::get_tabledef(std::string_view name) const {
    return const_cast<tabledef_manager_t*>(this)->get_tabledef(name);
}

std::string_view tabledef_manager_t::get_tabledef_name(unsigned long index) const {
    if (index >= tables_.size()) {
        add_msg("Table definition index out of range.");
        return {};
    }
    // The index follows the map's present order, which a new or renamed table may change. It suits
    // a loop without changes in between, and each call walks from the start.
    auto it = tables_.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return it->first;
}

// Gives the map's own copy of the name, which lasts longer than the caller's text may.
std::string_view tabledef_manager_t::get_tabledef_name(std::string_view name) const {
    auto it = tables_.find(std::string(name));
    return it == tables_.end() ? std::string_view{} : std::string_view(it->first);
}

tabledef_t* tabledef_manager_t::rename_tabledef(std::string_view old_name, std::string_view new_name) {
    if (old_name.empty() || new_name.empty()) return nullptr;
    auto it = tables_.find(std::string(old_name));
    if (it == tables_.end()) return nullptr;
    // The comparison is exact: sales may become Sales, but renaming a table to the name it already
    // has is refused.
    if (tables_.count(std::string(new_name))) {
        add_msg("The new name already exists.");
        return nullptr;
    }
    ++changes_;
    count_name__(old_name, -1);
    count_name__(new_name, 1);
    // The register knows a table by its display name when it has one, so only a table without one
    // needs a new entry there.
    if (const tabledef_t& table = *it->second; table.get_display_name().empty()) {
        count_reference__(old_name, {}, table, -1);
        count_reference__(new_name, {}, table, 1);
    }
    {
        // The name moves to a new node, which may take another place.
        const std::lock_guard lock(areas_->mutex);
        slots_stale_ = true;
    }
    // Extracting the node changes the key without moving the table, so pointers to it stay valid.
    // The old name may be a view of that key and is not used from here on.
    auto node = tables_.extract(it);
    node.key() = std::string(new_name);
    tabledef_t* table = node.mapped().get();
    const auto moved = tables_.insert(std::move(node));
    // The table's pointer to its name has to be set again to the key where it is now stored.
    table->filed_name_ = &moved.position->first;
    return table;
}

bool tabledef_manager_t::delete_tabledef(std::string_view name) {
    const auto it = tables_.find(std::string(name));
    if (it == tables_.end()) return false;
    // Comes before the erasure, which destroys the table and the key that this call reads. It uses
    // the map's key rather than the argument.
    unfile__(it->first, *it->second);
    tables_.erase(it);
    return true;
}

bool tabledef_manager_t::can_merge_cells(const range_t& range) const { return first_meeting__(range, nullptr) == nullptr; }

const tabledef_t* tabledef_manager_t::tabledef_at(int row, int col) const {
    // A sheet without tables is answered without taking the lock.
    if (tables_.empty()) return nullptr;
    return first_meeting__(range_t{ref_t{0, row, col, true, false, false}, ref_t{0, row, col, true, false, false}},
                           nullptr);
}

bool tabledef_manager_t::set_display_totals_row(std::string_view name, bool on) {
    tabledef_t* table = get_tabledef(name);
    if (!table) return false;
    // A totals row makes the table one row longer, so that row is tried first. The table meets its
    // own grown range and is therefore left out of the search.
    if (on && !table->display_totals_row()) {
        range_t grown = table->get_range();
        grown.last.row += 1;
        if (first_meeting__(grown, table)) return refuse("This work would move cells in table.");
    }
    return table->set_display_totals_row(on);
}

// Returns copies and releases the lock before the callers work on them. They need both: their
// edits take the same mutex again, and those edits change the slots that a direct loop would be
// walking over.
std::vector<tabledef_manager_t::block_table_t> tabledef_manager_t::meeting__(int r1, int r2, int c1,
                                                                              int c2) const {
    std::vector<block_table_t> out;
    const std::lock_guard lock(areas_->mutex);
    for (const slot_t& slot : slots__()) {
        const range_t& r = slot.range;
        // Two inclusive intervals meet when each begins no later than the other ends, and here
        // that has to hold for rows and for columns.
        if (r.first.row <= r2 && r1 <= r.last.row && r.first.col <= c2 && c1 <= r.last.col)
            out.push_back(block_table_t{slot.name, slot.table, r});
    }
    return out;
}

std::vector<tabledef_manager_t::block_table_t> tabledef_manager_t::block_tables(bool rows, int band_first,
                                                                                int band_last, int at) const {
    if (band_first > band_last) std::swap(band_first, band_last);
    // An insertion or deletion shifts everything from its line to the edge of the sheet. For rows
    // the band is a span of columns and the block reaches to the last row; for columns it is the
    // other way round.
    return rows ? meeting__(at, table_.row_count(), band_first, band_last)
                : meeting__(band_first, band_last, at, table_.col_count());
}

void tabledef_manager_t::erase__(std::string_view name) {
    const auto it = tables_.find(std::string(name));
    if (it == tables_.end()) return;
    unfile__(it->first, *it->second);
    tables_.erase(it);
}

bool tabledef_manager_t::test_insert_row(int first_col, int last_col, int row, int count) const {
    table_validation v(table_);
    int checked = count;
    if (!v.chk_insert_row_param(row, checked) || !v.chk_col_param(first_col, last_col)) return false;
    for (const auto& [name, t, r] : meeting__(row, table_.row_count(), first_col, last_col)) {
        // The whole width of the table has to lie within the shifted columns, or part of each of
        // its rows would move away from the rest.
        if (r.first.col < first_col || r.last.col > last_col) return refuse(move_msg);
        // The sum is done in 64 bits, so a very large count cannot overflow and slip through the
        // comparison.
        if (static_cast<long long>(r.last.row) + count > table_.row_count()) {
            return refuse("Cannot insert row because it would push non-empty cells off the end of the table.");
        }
    }
    return true;
}

bool tabledef_manager_t::insert_row(int first_col, int last_col, int row, int count) {
    return test_insert_row(first_col, last_col, row, count) && insert_row__(first_col, last_col, row, count);
}

// Makes no checks of its own, so test_insert_row has to have agreed to the same arguments.
bool tabledef_manager_t::insert_row__(int first_col, int last_col, int row, int count) {
    if (first_col > last_col) std::swap(first_col, last_col);
    for (const auto& [name, t, r] : meeting__(row, table_.row_count(), first_col, last_col)) {
        // Filter and sort ranges go first, while the table still has its old rows.
        t->refs_insert__(true, row, count);
        // A table the insertion row falls into (below its first row) lengthens.
        t->move_rows__(count, r.first.row < row);
    }
    return true;
}

// A deletion that cuts a table (neither takes it whole nor lies wholly
// below it) may take data rows and the totals row, but not the header row
// and not every data row.
bool tabledef_manager_t::test_delete_row(int first_col, int last_col, int first_row, int last_row) const {
    table_validation v(table_);
    if (!v.chk_delete_row_param(first_row, last_row) || !v.chk_col_param(first_col, last_col)) return false;
    for (const auto& [name, t, r] : meeting__(first_row, table_.row_count(), first_col, last_col)) {
        if (r.first.col < first_col || r.last.col > last_col) return refuse(move_msg);
        if (first_row <= r.first.row && last_row >= r.last.row) continue;  // goes as a whole
        if (last_row < r.first.row) continue;                                // moves up
        const int header = static_cast<int>(t->get_header_count());
        const int totals = static_cast<int>(t->get_total_count());
        // A header row may go only together with the whole table, a case that was passed over
        // above.
        if (header != 0 && first_row <= r.first.row) return refuse("The operation would delete table header.");
        const int data_first = r.first.row + header;
        const int data_last = r.last.row - totals;
        // Counts the data rows among the deleted ones. For a table on rows 2 to 10 with header and
        // totals row, deleting 4 to 10 takes 6 of 7 and is allowed, while 3 to 9 takes all 7 and
        // is refused.
        const int deleted = std::max(0, std::min(last_row, data_last) - std::max(first_row, data_first) + 1);
        // The test for more than zero lets the totals row be deleted alone even when the table has
        // no data rows.
        if (deleted > 0 && deleted >= data_last - data_first + 1) {
            return refuse("The operation would delete all cells in a table.");
        }
    }
    return true;
}

bool tabledef_manager_t::delete_row(int first_col, int last_col, int first_row, int last_row) {
    return test_delete_row(first_col, last_col, first_row, last_row) &&
           delete_row__(first_col, last_col, first_row, last_row);
}

bool tabledef_manager_t::delete_row__(int first_col, int last_col, int first_row, int last_row) {
    if (first_col > last_col) std::swap(first_col, last_col);
    if (first_row > last_row) std::swap(first_row, last_row);
    const int count = last_row - first_row + 1;
    // A row among the deleted ones lands on the first deleted row (a first
    // row) or just above it (a last row); rows below move up.
    auto first_after = [&](int row) { return row < first_row ? row : row > last_row ? row - count : first_row; };
    // Without a header row, a table on rows 4 to 10 that loses rows 2 to 5 starts at 2 and ends at
    // 6. Those are the five rows that were 6 to 10.
    auto last_after = [&](int row) { return row < first_row ? row : row > last_row ? row - count : first_row - 1; };
    for (auto& [name, t, r] : meeting__(first_row, table_.row_count(), first_col, last_col)) {
        // Lies wholly among the deleted rows, so the table itself goes and there is no range left
        // to adjust.
        if (r.first.row >= first_row && r.last.row <= last_row) {
            erase__(name);
            continue;
        }
        t->refs_delete__(true, first_row, last_row);
        // The totals row goes with its row.
        if (t->display_totals_row() && r.last.row >= first_row && r.last.row <= last_row) t->drop_totals_row__();
        r.first.row = first_after(r.first.row);
        r.last.row = last_after(r.last.row);
        // The new bounds were worked out on the copy. Setting them here stores them in the table
        // and brings the area index up to date.
        t->set_range__(r);
    }
    return true;
}

bool tabledef_manager_t::test_insert_col(int first_row, int last_row, int col, int count) const {
    table_validation v(table_);
    int checked = count;
    if (!v.chk_insert_col_param(col, checked) || !v.chk_row_param(first_row, last_row)) return false;
    for (const auto& [name, t, r] : meeting__(first_row, last_row, col, table_.col_count())) {
        if (r.first.row < first_row || r.last.row > last_row) return refuse(move_msg);
        // The rightmost column has to find room too: with a sheet of 100 columns, a table ending
        // at 99 accepts one new column but not two.
        if (static_cast<long long>(r.last.col) + count > table_.col_count()) {
            return refuse("Cannot insert column because it would push non-empty cells off the end of the table.");
        }
    }
    return true;
}

bool tabledef_manager_t::insert_col(int first_row, int last_row, int col, int count) {
    return test_insert_col(first_row, last_row, col, count) && insert_col__(first_row, last_row, col, count);
}

bool tabledef_manager_t::insert_col__(int first_row, int last_row, int col, int count) {
    if (first_row > last_row) std::swap(first_row, last_row);
    for (const auto& [name, t, r] : meeting__(first_row, last_row, col, table_.col_count())) {
        const int first = r.first.col;
        t->refs_insert__(false, col, count);
        // An insertion at the table's first column or left of it moves the table; further right it
        // widens it. insert_column depends on this for index 0, where it adds the column's record
        // itself.
        if (first >= col) {
            t->move_cols__(count);
        } else {
            t->widen__(static_cast<unsigned long>(col - first), static_cast<unsigned long>(count));
        }
    }
    return true;
}

// Header and data rows do not matter here, since each column left keeps its full height. A table
// losing all its columns is no obstacle; the deletion removes it.
bool tabledef_manager_t::test_delete_col(int first_row, int last_row, int first_col, int last_col) const {
    table_validation v(table_);
    if (!v.chk_delete_col_param(first_col, last_col) || !v.chk_row_param(first_row, last_row)) return false;
    for (const auto& [name, t, r] : meeting__(first_row, last_row, first_col, table_.col_count())) {
        if (r.first.row < first_row || r.last.row > last_row) return refuse(move_msg);
    }
    return true;
}

bool tabledef_manager_t::delete_col(int first_row, int last_row, int first_col, int last_col) {
    return test_delete_col(first_row, last_row, first_col, last_col) &&
           delete_col__(first_row, last_row, first_col, last_col);
}

bool tabledef_manager_t::delete_col__(int first_row, int last_row, int first_col, int last_col) {
    if (first_row > last_row) std::swap(first_row, last_row);
    if (first_col > last_col) std::swap(first_col, last_col);
    const int count = last_col - first_col + 1;
    for (auto& [name, t, r] : meeting__(first_row, last_row, first_col, table_.col_count())) {
        if (r.first.col >= first_col && r.last.col <= last_col) {
            erase__(name);
            continue;
        }
        t->refs_delete__(false, first_col, last_col);
        // The table lies wholly to the right of the deleted columns and only closes the gap.
        if (r.first.col > last_col) {
            t->move_cols__(-count);
        } else {
            // The deleted columns cut the table: their records go.
            const int from = std::max(first_col, r.first.col);
            const int to = std::min(last_col, r.last.col);
            // The indexes count from the old first column, so this comes before the range is
            // changed. For columns 3 to 8 with 5 and 6 deleted, two records go from index 2 on.
            t->narrow__(static_cast<unsigned long>(from - r.first.col), static_cast<unsigned long>(to - from + 1));
            if (r.first.col > first_col) r.first.col = first_col;
            // An end among the deleted columns falls back to just before them: 3 to 8 without 7 to
            // 9 ends at 6. An end beyond them moves left: without 2 to 4 the table becomes 2 to 5.
            r.last.col = r.last.col <= last_col ? first_col - 1 : r.last.col - count;
            t->set_range__(r);
        }
    }
    return true;
}

}  // namespace kiv::mta
