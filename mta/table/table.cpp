/*
 * Holds one sheet's cells in per-column storage and puts checks and follow-up work around writes
 * to them. A setter checks the coordinates and the write guards, stores the value in the column,
 * settles the cell's format against its row and column styles, and then reports the change through
 * cells_modified_. Clears ask the guards too, then restore styles and table headers in the cleared
 * area. Imported rows skip these steps and go straight into the columns. A table starts with its
 * own style, name and image managers; joining the registry swaps them for the group's and
 * re-indexes string cells for the group's text store.
 */
#include "mta/table/table.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "common/include/errors.h"
#include "common/include/rect_splitter/table_combiner.h"

namespace kiv::mta {

// Built when the library is loaded, the registry first.
table_registry_t Table::m_registry;
shared_strings_t Table::m_shared_strings;

namespace {

// Both corners are the same cell, so checks written for ranges can also answer for a single write.
// The table id is left at 0.
range_t one_cell_range(int row, int col) {
    return range_t{{0, row, col, true, false, false}, {0, row, col, true, false, false}};
}

// Rows and columns count from 1, and the two maxima are still on the sheet.
bool outside_sheet(int row, int col) { return row < 1 || row > max_rows || col < 1 || col > max_cols; }

// The range with its first corner top-left and its last corner bottom-right.
range_t ordered(range_t range) {
    // Rows and columns are swapped independently, so a range given from bottom-left to top-right
    // comes out right too: (5,2)-(1,4) becomes (1,2)-(5,4). The other fields of the corners stay
    // where they were.
    if (range.first.row > range.last.row) std::swap(range.first.row, range.last.row);
    if (range.first.col > range.last.col) std::swap(range.first.col, range.last.col);
    return range;
}

// The style id of a row or column; an array of one run answers without a search.
template <typename Attrs>
unsigned short line_style_id(const Attrs& attrs, int key) {
    // With one run the same value covers the whole axis, so the key does not matter. A table
    // without row or column attributes starts in that state.
    return attrs.run_count() == 1 ? attrs.runs().front().value.style_id : attrs.get(key).style_id;
}

// Neither the cell's row nor its column has a style: a stored value then
// takes no line style, whatever the cell's own style.
bool no_line_style(const Table& t, int row, int col) {
    return line_style_id(t.row_attrs(), row) == 0 && line_style_id(t.col_attrs(), col) == 0;
}

}  // namespace

// Row and column attributes begin as one default run over the whole axis, which is the case
// line_style_id answers without a search. The formula model is built from *formula_context_, so
// the context has to be declared before the model in the class: members are initialised in
// declaration order, not in the order of this list.
Table::Table(const Rect<long long>& rect, int rows, int cols)
    : row_count_(rows),
      col_count_(cols),
      row_attrs_(1, max_rows, detail::row_attr_t{}),
      col_attrs_(1, max_cols, detail::col_attr_t{}),
      rect_(rect),
      row_outline_(1, max_rows, true),
      col_outline_(1, max_cols, false),
      merges_(*this),
      comments_(*this),
      tabledefs_(*this),
      hyperlinks_(*this),
      own_style_(std::make_unique<style_manager_t>()),
      own_names_(std::make_unique<defined_name_manager>()),
      own_image_(std::make_unique<image::table_image_manager>()),
      formula_context_(std::make_unique<formula::formula_model_context>(*this)),
      formula_model_(std::make_unique<formula::table_formula_model>(*formula_context_)),
      columns_(*this, max_rows, 1),
      row_heights_(std::make_unique<rc_hw<int, long long>>(1, max_rows)),
      col_widths_(std::make_unique<rc_hw<int, long long>>(1, max_cols)) {
    default_col_width_ = original_width();
    cm_indexes_.max_load_factor(1.0f);
    vm_indexes_.max_load_factor(1.0f);
    // Hands the model the guard word and the bit that stands for blocks. The write checks test
    // this bit before they ask the model for a fault.
    formula_model_->mark_blocks_in__(write_guards_, guard_blocks);
}

// Delegating first gives the copy managers and a formula model bound to itself, with an empty
// rectangle. The id, the group and the registration are not taken from the source.
Table::Table(const Table& other) : Table(Rect<long long>{}, other.row_count_, other.col_count_) {
    row_attrs_ = other.row_attrs_;
    col_attrs_ = other.col_attrs_;
    row_outline_ = other.row_outline_;
    col_outline_ = other.col_outline_;
    hyperlinks_ = table_hyperlink_manager(*this, other.hyperlinks_);
    columns_ = other.columns_;
    // The assigned columns come from another table, so they are tied to this one before
    // move_texts__ walks and rewrites them.
    columns_.rebind__(*this);
    // String cells hold an index into a store, not the text, so an index means nothing in a
    // different store. When both tables use the same store the copied indexes stay valid and this
    // step is skipped.
    if (other.strings_ != strings_) move_texts__(*other.strings_, *strings_);
    default_row_height_ = other.default_row_height_;
    default_col_width_ = other.default_col_width_;
    date1904_ = other.date1904_;
}

// A refusal throws after the delegated constructor has finished, so by the language rules ~Table
// runs for the new object, while the source keeps its content. The source also keeps its own
// registration.
Table::Table(Table&& other) : Table(Rect<long long>{}, other.row_count_, other.col_count_) {
    // Formula cells are bound to the source's formula context: they cannot
    // change tables, so such a source is refused before anything moves.
    other.refuse_formula_cells__();
    row_attrs_ = std::move(other.row_attrs_);
    col_attrs_ = std::move(other.col_attrs_);
    row_outline_ = std::move(other.row_outline_);
    col_outline_ = std::move(other.col_outline_);
    hyperlinks_ = table_hyperlink_manager(*this, other.hyperlinks_);
    columns_ = std::move(other.columns_);
    columns_.rebind__(*this);
    if (other.strings_ != strings_) move_texts__(*other.strings_, *strings_);
    default_row_height_ = other.default_row_height_;
    default_col_width_ = other.default_col_width_;
    date1904_ = other.date1904_;
    // The source stays usable: it keeps one empty column.
    other.columns_.resize(0);
    // Going through zero columns first discards whatever the move left behind, so the remaining
    // column is a new one.
    other.columns_.resize(1);
}

// Walks the blocks of each column rather than its cells: the storage groups neighbouring cells of
// one type, so a single block of formula type is enough to refuse. It throws the exception type of
// mdds itself, so callers can handle it like a failed block copy.
void Table::refuse_formula_cells__() const {
    for (int c = 1; c <= columns_.size(); ++c) {
        for (auto it = columns_[c].cells().begin(); it != columns_[c].cells().end(); ++it) {
            if (it->type == element_type_formula) {
                throw mdds::mtv::element_block_error("attempted to clone a noncopyable element block.");
            }
        }
    }
}

// Closing the model and leaving the registry happen in the body because members are destroyed only
// after it, so both steps still see a whole table. A table that has not joined the registry skips
// the second step.
Table::~Table() {
    formula_model_->close__();
    if (registered_) m_registry.Unregister(table_id_);
}

const char* Table::get_ext_shared_string(int, int) const { return nullptr; }

// Stores one imported row without the guards, the line-style step or cells_modified_. Except for
// formulas, raw.value must hold the type that belongs to its kind; std::get throws
// std::bad_variant_access on a mismatch.
void Table::set_imported_row_cells_(const imported_row_cells& row) {
    for (std::size_t pos : row.value_cells()) {
        const cell_raw_t& raw = row.cells()[pos];
        Column& column = create_column_if_not_exists(raw.col);
        switch (raw.kind) {
            case 1: column.set_value(raw.row, std::get<int>(*raw.value)); break;
            case 2: column.set_value(raw.row, std::get<long long>(*raw.value)); break;
            case 3:
            case 7: column.set_value(raw.row, std::get<double>(*raw.value)); break;
            // The number is already an index into the string store, so no text is added here.
            case 4: column.set_value(raw.row, mtv_string_type{std::get<int>(*raw.value)}); break;
            case 6: column.set_value(raw.row, std::get<bool>(*raw.value)); break;
            case 9: {
                // An error code outside the enumeration is refused here, not when the cell is read.
                const int code = static_cast<int>(std::get<error_value_enum>(*raw.value));
                column.set_value(raw.row, mtv_error_type{static_cast<int>(get_error_value_enum_value(code))});
                break;
            }
            case 8: {
                auto cell = std::make_unique<formula::formula_cell>(*formula_context_, coord_t{table_id_, raw.row, raw.col},
                                                                    raw.formula_expr, raw.formula_props);
                // A cached kind 9 with a text: an error cell's text that is no error value.
                const auto* error_text = raw.cached_kind == 9 && raw.value ? std::get_if<std::string_view>(&*raw.value) : nullptr;
                // The error text is a view, so the cell gets its own copy. A formula without a
                // cached value is stored with its expression and properties alone.
                if (error_text)
                    cell->set_error_text_value__(std::string(*error_text));
                else if (raw.value)
                    cell->set_formula_value(raw.value);
                // The unique_ptr lets go only at the hand-over, so an exception while the cached
                // value is being set still frees the cell.
                take_imported_formula__(cell.release());
                break;
            }
            default: throw mta_error("Unknown cell value type found when storing cell value.");
        }
    }
    // Styles are laid over the row after its values and may reach cells without one, which creates
    // columns as needed. A run with id 0 is skipped, so it creates no columns. Both ends of a run
    // are included.
    for (const auto& run : row.styles()) {
        if (run.style_id == 0) continue;
        for (int c = run.first_col; c <= run.last_col; ++c) {
            create_column_if_not_exists(c).set_style_id(row.row(), static_cast<unsigned short>(run.style_id & 0xFFFF));
        }
    }
}

void Table::take_imported_formula__(formula::formula_cell* cell) {
    // The model records the cell and stores it in its column, which owns it from then on.
    formula_model_->set_formula__(cell);
}

void Table::copy(int, int, const range_matrix_t&, const range_t&) {}

// Coordinates are tested first, so the guards are asked about cells on the sheet only. The
// function changes nothing, which lets callers return at once on false.
bool Table::set_path_checks__(int row, int col, bool force) const {
    if (!valid_row(row) || !valid_col(col)) {
        add_msg("Cell coordinate out of range.");
        return false;
    }
    // A forced write (a table's header or totals label) passes the guards of
    // header cells and merged areas, never that of arrays and data tables.
    return force ? can_clear_range(one_cell_range(row, col)) : can_set_value_(row, col);
}

// The order matters: check, note the earlier style, store, format, report. A refused write returns
// before the column is created and before any change is reported.
template <typename T>
bool Table::set_value(int row, int col, const T& value, bool force) {
    if constexpr (std::is_same_v<T, mtv_error_type>) {
        // The error type carries a plain int, so a code without an error text has to be stopped
        // here, before it reaches the column.
        if (error_value_text(value.code).empty()) {
            add_msg("The error code is not a cell error value.");
            return false;
        }
    }
    if (!set_path_checks__(row, col, force)) return false;
    // Without a row or column style there is nothing for the format step to settle, so the common
    // write skips both the own-style lookup and format_non_empty_cell__.
    if (no_line_style(*this, row, col)) {
        create_column_if_not_exists(col).set_value(row, value);
        cells_modified_(row, col, row, col);
        return true;
    }
    // Read before the value is stored, so that it describes the cell as it was;
    // format_non_empty_cell__ is given that earlier state.
    const bool had_own_style = own_style_id__(row, col) != 0;
    create_column_if_not_exists(col).set_value(row, value);
    format_non_empty_cell__(row, col, had_own_style);
    cells_modified_(row, col, row, col);
    return true;
}

// The template's body is in this source file, so other translation units can link only to the
// types instantiated here. A further value type needs its own line.
template bool Table::set_value<int>(int, int, const int&, bool);
template bool Table::set_value<long long>(int, int, const long long&, bool);
template bool Table::set_value<double>(int, int, const double&, bool);
template bool Table::set_value<bool>(int, int, const bool&, bool);
template bool Table::set_value<mtv_error_type>(int, int, const mtv_error_type&, bool);

bool Table::set_string(int row, int col, std::string_view text, bool force) {
    if (!set_path_checks__(row, col, force)) return false;
    if (no_line_style(*this, row, col)) {
        create_column_if_not_exists(col).set_string(row, text);
        cells_modified_(row, col, row, col);
        return true;
    }
    const bool had_own_style = own_style_id__(row, col) != 0;
    create_column_if_not_exists(col).set_string(row, text);
    format_non_empty_cell__(row, col, had_own_style);
    cells_modified_(row, col, row, col);
    return true;
}

// The text goes on to the column as a non-const reference, so a caller should not count on finding
// it unchanged. set_rich_text takes its text by value and leaves the caller's object alone.
bool Table::set_rich_string(int row, int col, rich_text& text, bool force) {
    if (!set_path_checks__(row, col, force)) return false;
    if (no_line_style(*this, row, col)) {
        create_column_if_not_exists(col).set_rich_string(row, text);
        cells_modified_(row, col, row, col);
        return true;
    }
    const bool had_own_style = own_style_id__(row, col) != 0;
    create_column_if_not_exists(col).set_rich_string(row, text);
    format_non_empty_cell__(row, col, had_own_style);
    cells_modified_(row, col, row, col);
    return true;
}

bool Table::set_rich_text(int row, int col, rich_text text, const unsigned short* style_id, bool force) {
    if (!valid_row(row) || !valid_col(col)) {
        add_msg("Cell coordinate out of range.");
        return false;
    }
    // A null pointer means that no style was asked for. An unknown id is refused before anything
    // is stored, so the cell does not end up with the new text and the old style.
    if (style_id && !get_style_manager().check_style_id(*style_id)) {
        add_msg("No such style id.");
        return false;
    }
    if (!(force ? can_clear_range(one_cell_range(row, col)) : can_set_value_(row, col))) return false;
    const bool had_own_style = own_style_id__(row, col) != 0;
    Column& column = create_column_if_not_exists(col);
    column.set_rich_string(row, text);
    format_non_empty_cell__(row, col, had_own_style);
    // The requested style is set after the format step so that it has the last word; in the other
    // order the format step could still change it.
    if (style_id) column.set_style_id(row, *style_id);
    cells_modified_(row, col, row, col);
    return true;
}

namespace {

// 1904-01-01, serial 0 of the 1904 date system, is serial 1462 of the 1900 one.
constexpr std::int64_t date1904_offset_micros = 1462 * kiv::detail::datetime::micros_per_day;

// Signed overflow is undefined in C++, so the compiler builtin does the sum and reports it. After
// an overflow the sign of b tells the direction: the maximum plus 1 gives the maximum, the minimum
// plus -1 the minimum.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

// The serial is read in the 1900 system and then moved on by the offset in a 1904 table, so
// callers handle one kind of datetime whatever the sheet's date system is.
datetime_base_t<1900, true> Table::serial_to_datetime(double serial) const {
    datetime_base_t<1900, true> value(serial);
    if (date1904_) value.micros = saturating_add(value.micros, date1904_offset_micros);
    return value;
}

double Table::datetime_to_serial(const datetime_base_t<1900, true>& value) const {
    // Undoes the shift of serial_to_datetime: in a 1904 table a value 1462 days past
    // serial_zero_micros becomes serial 0. Values so extreme that the sum saturates do not come
    // back unchanged.
    const std::int64_t micros = date1904_ ? saturating_add(value.micros, -date1904_offset_micros) : value.micros;
    return datetime_base_t<1900, true>::from_micros(micros).serial();
}

// Turns a datetime into one the table's date system can hold, or returns nothing. The time-of-day
// test has to come before the 1904 test, since a bare time is also below the 1904 start and would
// be refused as too early.
std::optional<datetime_base_t<1900, true>> Table::held_datetime(const datetime_base_t<1900, true>& value) const {
    if (!date1904_) return value;
    constexpr std::int64_t serial_1 = datetime_base_t<1900, true>::serial_zero_micros + kiv::detail::datetime::micros_per_day;
    // A time of day alone: the same time on 1904-01-01.
    if (value.micros < serial_1) return datetime_base_t<1900, true>::from_micros(saturating_add(value.micros, date1904_offset_micros));
    // What is left below this bound is a real date before the 1904 system begins. A value 100 days
    // past serial zero, for instance, has no serial of its own there, so the caller gets nothing;
    // one exactly 1462 days past it is kept.
    if (value.micros < datetime_base_t<1900, true>::serial_zero_micros + date1904_offset_micros) return std::nullopt;
    return value;
}

bool Table::is_date_serial(double serial) const {
    // The last serial of 9999-12-31 in the 1900 system, and 1462 less in the 1904 one.
    constexpr double end_1900 = 2958466.0;
    // The upper end is exclusive, so a time late on the last day, such as 2958465.99, still
    // counts. In a 1904 table the end is 2958466 - 1462 = 2957004. NaN fails both comparisons and
    // is no date.
    return serial >= 0.0 && serial < (date1904_ ? end_1900 - 1462.0 : end_1900);
}

bool Table::is_date_number(unsigned short style_id, double value) const {
    // The range test comes first because it is cheap and spares the style lookup for numbers that
    // cannot be dates.
    if (!is_date_serial(value)) return false;
    const style_manager_t& styles = get_style_manager();
    const style_settings_t s = styles.get_style_by_id(style_id);
    // A format with a code is judged by that code. An empty code, as set_numfmt_id leaves it,
    // means that the id alone names the format.
    return s.get_numfmt_code().empty() ? styles.is_datetime_format(static_cast<uint16_t>(s.get_numfmt_id()), value)
                                       : styles.is_datetime_format(s.get_numfmt_code(), value);
}

bool Table::set_datetime(int row, int col, const datetime_base_t<1900, true>& given, bool force) {
    // From here on the converted value is used, not the given one: in a 1904 table a bare time of
    // day has been moved to 1904-01-01. The conversion runs before the guards, so a date that
    // cannot be held is reported first.
    const std::optional<datetime_base_t<1900, true>> value = held_datetime(given);
    if (!value) {
        add_msg(date_before_1904);
        return false;
    }
    if (!set_path_checks__(row, col, force)) return false;
    if (no_line_style(*this, row, col)) {
        create_column_if_not_exists(col).set_datetime(row, *value);
        cells_modified_(row, col, row, col);
        return true;
    }
    const bool had_own_style = own_style_id__(row, col) != 0;
    create_column_if_not_exists(col).set_datetime(row, *value);
    format_non_empty_cell__(row, col, had_own_style);
    cells_modified_(row, col, row, col);
    return true;
}

// Unforced, this refuses header cells of tables and hidden cells of merges, which
// delete_range_value alone does not. A forced clear of a header cell goes through, and the column
// name is then written back unless the cell is the whole table.
bool Table::set_empty(int row, int col, bool force) {
    if (!set_path_checks__(row, col, force)) return false;
    return delete_range_value(one_cell_range(row, col));
}

bool Table::can_set_value_(int row, int col) const {
    // Tables do not overlap: only the one holding the cell can have it as a header cell.
    if (const tabledef_t* def = tabledefs_.tabledef_at(row, col); def && def->get_header_count() != 0) {
        const range_t h = def->get_header_range();
        if (h.first.row <= row && row <= h.last.row && h.first.col <= col && col <= h.last.col) {
            add_msg("The cell is the header cell of table and cannot have a value set.");
            return false;
        }
    }
    // The point query runs only for a cell within the bounds of the areas.
    // Every cell of an area but the top-left one is hidden by the merge.
    range_t area;
    // The variable changes meaning within this condition: get_bounds fills it with the bounds of
    // the merged areas, then get_merge with the one area holding the cell. The last test therefore
    // compares with that merge's top-left cell. For a merge of B2:C3, B2 passes and C2 is refused.
    if (merges_.get_bounds(area) && area.first.row <= row && row <= area.last.row && area.first.col <= col &&
        col <= area.last.col && merges_.get_merge(row, col, area) && !(row == area.first.row && col == area.first.col)) {
        add_msg("The cell has been merged and cannot set a value.");
        return false;
    }
    if (write_guards_ == 0) [[likely]]
        return true;
    return can_clear_range(one_cell_range(row, col));
}

bool Table::can_clear_range(const range_t& cells) const {
    if (write_guards_ == 0) [[likely]]
        return true;
    if ((write_guards_ & guard_kept_areas) && !kept_areas_untouched_(ordered(cells))) return false;
    if (!(write_guards_ & guard_blocks)) return true;
    // A dynamic array's first cell holds cell metadata (cm).
    const auto spills = [this](int row, int col) { return get_cm_idx__(row, col) != -1; };
    // The model answers with the text of the fault, or an empty string when the cells may be
    // changed, so the answer doubles as the message.
    if (const std::string fault = formula_model_->block_write_fault__(cells, spills); !fault.empty()) {
        add_msg(fault.c_str());
        return false;
    }
    return true;
}

bool Table::can_write_cells_(const range_t& cells) const {
    if (write_guards_ == 0) [[likely]]
        return true;
    if ((write_guards_ & guard_kept_areas) && !kept_areas_untouched_(ordered(cells))) return false;
    if (!(write_guards_ & guard_blocks)) return true;
    const auto spills = [this](int row, int col) { return get_cm_idx__(row, col) != -1; };
    if (const std::string fault = formula_model_->block_write_fault__(ordered(cells), spills, true); !fault.empty()) {
        add_msg(fault.c_str());
        return false;
    }
    return true;
}

// Growing to the asked column also creates the ones before it: with 3 columns held, asking for
// column 10 adds 4 to 10. The range check throws before any growth, which matters to callers such
// as the row import that do not check coordinates themselves.
Column& Table::create_column_if_not_exists(int col) {
    std::lock_guard lock(mutex_);
    if (col < 1 || col > max_cols) throw mta_error("fatal error: column out of range.");
    if (col > columns_.size()) columns_.resize(static_cast<unsigned long>(col));
    return columns_[col];
}

// Rows and columns count from 1, so 0 is free to mean that there is no data. The three queries
// after this one follow the same rule.
int Table::first_data_row() const { return columns_.first_data_row().value_or(0); }

int Table::last_data_row(int first_col, int last_col) const {
    return columns_.last_data_row(first_col, last_col).value_or(0);
}

int Table::first_data_col() const { return columns_.first_data_col().value_or(0); }

int Table::last_data_col(int first_row, int last_row) const {
    return columns_.last_data_col(first_row, last_row).value_or(0);
}

std::optional<range_t> Table::data_range() const {
    const int first_row = first_data_row();
    // Past this point there is some data, so the column loop below is sure to find a left edge.
    if (first_row == 0) return std::nullopt;
    range_t range;
    range.first.row = first_row;
    range.last.row = last_data_row(0, 0);
    for (int c = 1; c <= columns_.size(); ++c) {
        if (columns_[c].first_data_row()) {
            range.first.col = c;
            break;
        }
    }
    // (0, 0) would give the number of columns held.
    range.last.col = last_data_col(1, max_rows);
    return range;
}

// The matrix has the size of the asked range even where no columns are held. With 3 columns held,
// A1:J2 gives 2 rows by 10 columns, of which the first 3 columns are filled. A corner off the
// sheet throws instead of being cut.
range_matrix_t Table::get_range_value(const range_t& given) const {
    const range_t range = ordered(given);
    if (outside_sheet(range.first.row, range.first.col) || outside_sheet(range.last.row, range.last.col)) {
        throw mta_error("The range is valid.");
    }
    const auto rows = static_cast<std::size_t>(range.last.row - range.first.row + 1);
    const auto cols = static_cast<std::size_t>(range.last.col - range.first.col + 1);
    range_matrix_t result(rows, cols);
    if (range.first.col > columns_.size()) return result;
    range_t cut = range;
    cut.last.col = std::min(range.last.col, columns_.size());
    columns_.fill_range_value(cut, result);
    return result;
}

// Returns false only when a guard refuses; having nothing to clear counts as success. With
// keep_first the top-left cell of the area is left as it is.
bool Table::delete_range_value(const range_t& given, bool keep_first) {
    const range_t range = ordered(given);
    const bool first_out = outside_sheet(range.first.row, range.first.col);
    const bool last_out = outside_sheet(range.last.row, range.last.col);
    if (first_out && last_out) return true;
    range_t area = range;
    if (!valid_coord(range.first.row, range.first.col) || !valid_coord(range.last.row, range.last.col)) {
        // Rows -3 to 5 become 1 to 5. Clamping alone would turn a range wholly below the sheet
        // into its last row, so the test that follows looks at the uncut corners.
        area.first.row = std::clamp(range.first.row, 1, max_rows);
        area.last.row = std::clamp(range.last.row, 1, max_rows);
        area.first.col = std::clamp(range.first.col, 1, max_cols);
        area.last.col = std::clamp(range.last.col, 1, max_cols);
        // A range that does not meet the sheet clears nothing.
        if (range.first.row > max_rows || range.last.row < 1 || range.first.col > max_cols || range.last.col < 1) {
            return true;
        }
    }
    if (area.first.row > area.last.row || area.first.col > area.last.col) return true;
    // Every clear passes here: a merge's, a table's, a totals row's. One
    // keeping its first cell is asked as a whole, so that a block it holds
    // whole is not taken for one cut by the pieces it is cleared in.
    if (!can_clear_range(area)) return false;
    if (!keep_first) {
        clear_cells__(area);
        return true;
    }
    // What surrounds the kept cell is cleared as two rectangles. For B2:D5 these are C2:D5 and
    // then B3:B5, so B2 is not touched. In a single row or column one of them is empty and
    // skipped, and for a single cell both are.
    range_t piece = area;
    piece.first.col = area.first.col + 1;
    if (piece.first.col <= piece.last.col) clear_cells__(piece);
    piece = area;
    piece.first.row = area.first.row + 1;
    piece.last.col = area.first.col;
    if (piece.first.row <= piece.last.row) clear_cells__(piece);
    return true;
}

// Callers must have asked the guards already. Styles are restored before table headers are
// rewritten, so a header cell is formatted against its settled style, and the change is reported
// once at the end for the whole area.
void Table::clear_cells__(const range_t& area) {
    const int last_held = std::min(area.last.col, columns_.size());
    for (int c = area.first.col; c <= last_held; ++c) columns_[c].clear_range_value(area.first.row, area.last.row);
    restore_range_style_(area);
    restore_specific_content_within_cleared_range_(area);
    cells_modified_(area.first.row, area.first.col, area.last.row, area.last.col);
}

void Table::restore_range_style_(const range_t& area) {
    // Only cells with an own style can change, so the walk follows the
    // stored style runs of the held columns rather than every cell.
    const int last_held = std::min(area.last.col, columns_.size());
    for (int c = area.first.col; c <= last_held; ++c) {
        Column& column = columns_[c];
        const unsigned short col_id = col_attrs_.get(c).style_id;
        const auto& styles = column.styles().array();
        // Spans are collected first and cleared after the walk, because clearing changes the style
        // runs the iterators stand on.
        std::vector<std::pair<int, int>> to_clear;  // 1-based row spans
        // The column's style array counts rows from 0 and the sheet from 1, hence the shifts by
        // one: for sheet rows 3 to 6 the walk covers positions 2 to 5.
        for (auto it = styles.find_run(area.first.row - 1); it != styles.end() && it->start <= area.last.row - 1; ++it) {
            if (it->value == 0) continue;
            const int from = std::max(it->start + 1, area.first.row);
            const int to = std::min(styles.run_end(it) + 1, area.last.row);
            // Cuts the run of equal cell styles wherever the row style changes, so that one cell,
            // row and column style holds for each piece.
            for (auto r = row_attrs_.find_run(from); r != row_attrs_.end() && r->start <= to; ++r) {
                const int sub_from = std::max(r->start, from);
                const int sub_to = std::min(row_attrs_.run_end(r), to);
                const unsigned short row_id = r->value.style_id;
                if ((row_id == 0) == (col_id == 0)) continue;  // exactly one line style counts
                const unsigned short line_id = row_id ? row_id : col_id;
                // A cell style that equals or merely repeats the line's style adds nothing. With
                // no row style and column style 4, an emptied cell of style 4 loses its own style
                // and takes the column's again.
                if (it->value == line_id || style_repeats__(line_id, it->value)) to_clear.emplace_back(sub_from, sub_to);
            }
        }
        for (const auto& [from, to] : to_clear) column.clear_range_style(from, to);
    }
}

void Table::restore_specific_content_within_cleared_range_(const range_t& area) {
    // Only the tables meeting the area can lie within it or have their
    // header in it.
    for (const auto& [name, def] : tabledefs_.tables_meeting(area)) {
        const range_t r = def->get_range();
        // A table lying wholly within the area goes away with its cells. One that is only partly
        // covered stays, and just its header needs repair.
        if (area.first.row <= r.first.row && area.first.col <= r.first.col && area.last.row >= r.last.row &&
            area.last.col >= r.last.col) {
            tabledefs_.delete_tabledef(std::string(name));
            continue;
        }
        if (def->get_header_count() == 0) continue;  // the first row holds data
        const range_t h = def->get_header_range();
        // Intersects the header with the area. A first bound above its last bound means that they
        // do not meet.
        const int r1 = std::max(h.first.row, area.first.row), r2 = std::min(h.last.row, area.last.row);
        const int c1 = std::max(h.first.col, area.first.col), c2 = std::min(h.last.col, area.last.col);
        if (r1 > r2 || c1 > c2) continue;
        for (int c = c1; c <= c2; ++c) {
            if (!valid_coord(r1, c)) {
                add_msg("Cell coordinate out of range.");
                continue;
            }
            // Names are found by their offset from the table's left edge: for a table starting in
            // column 3, the cell in column 5 takes name 2. They are kept in the table's
            // definition, so clearing the cells does not lose them.
            const std::string_view column_name = def->get_column_name(static_cast<std::size_t>(c - h.first.col));
            const bool had_own_style = own_style_id__(r1, c) != 0;
            // Writes to the column directly: an unforced set_string would refuse a header cell and
            // would report each one, while clear_cells__ reports the whole area afterwards.
            create_column_if_not_exists(c).set_string(r1, column_name);
            format_non_empty_cell__(r1, c, had_own_style);
        }
    }
}

// A negative index is ignored because -1 is the getter's answer for a cell without an entry. An
// index already present is replaced.
void Table::set_cm_idx__(int row, int col, int index) {
    if (!valid_row(row) || !valid_col(col) || index < 0) return;
    cm_indexes_[{row, col}] = index;
}

// Index 0 is a real entry, so callers compare with -1. The guards rely on this to recognise the
// first cell of a dynamic array.
int Table::get_cm_idx__(int row, int col) const {
    auto it = cm_indexes_.find({row, col});
    return it == cm_indexes_.end() ? -1 : it->second;
}

void Table::set_vm_idx__(int row, int col, int index) {
    if (!valid_row(row) || !valid_col(col) || index < 0) return;
    vm_indexes_[{row, col}] = index;
}

int Table::get_vm_idx__(int row, int col) const {
    auto it = vm_indexes_.find({row, col});
    return it == vm_indexes_.end() ? -1 : it->second;
}

// With values_only the cm entries stay, and with them the marks by which the guards recognise
// dynamic arrays.
void Table::drop_cell_metadata__(int r1, int c1, int r2, int c2, bool values_only) {
    const auto drop = [&](metadata_map_t& map) {
        if (map.empty()) return;
        // Takes the cheaper of two ways. Six cells against 100 entries means six erases by key; a
        // whole column against 10 entries means one pass over those 10. The product is computed in
        // long long because the cell count of a large area does not fit in an int.
        const long long area = (static_cast<long long>(r2) - r1 + 1) * (static_cast<long long>(c2) - c1 + 1);
        if (area <= static_cast<long long>(map.size())) {
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c) map.erase({r, c});
            return;
        }
        std::erase_if(map, [&](const auto& entry) {
            const metadata_key& k = entry.first;
            return k.row >= r1 && k.row <= r2 && k.column >= c1 && k.column <= c2;
        });
    };
    drop(vm_indexes_);
    if (!values_only) drop(cm_indexes_);
}

// Follows an insertion or deletion of count lines starting at `at`, limited to the cross range a
// to b. The map is rebuilt, since keys cannot be changed in place and a shifted entry could land
// on one that has not moved yet.
void Table::move_cell_metadata__(bool rows, bool insert, int a, int b, int at, int count) {
    const auto move = [&](metadata_map_t& map) {
        if (map.empty() || count <= 0) return;
        metadata_map_t moved;
        moved.max_load_factor(1.0f);
        moved.reserve(map.size());
        for (const auto& [key, index] : map) {
            metadata_key k = key;
            const int band = rows ? k.column : k.row;
            // Refers into the local copy of the key, so changing line moves the entry along the
            // chosen axis.
            int& line = rows ? k.row : k.column;
            if (band >= a && band <= b && line >= at) {
                if (insert) {
                    line += count;
                } else if (line < at + count) {
                    continue;  // a deleted cell
                } else {
                    line -= count;
                }
            }
            // An insertion can push an entry past the last line of the sheet; such an entry is
            // dropped.
            if (valid_coord(k.row, k.column)) moved.emplace(k, index);
        }
        map.swap(moved);
    };
    move(cm_indexes_);
    move(vm_indexes_);
}

void Table::Register(int document_id, int group_id) {
    m_registry.Register(*this, document_id, group_id);
    // The formula register is looked up by group_id_, which joined_registry__ sets, so the
    // registry call has to come first.
    formula_model_->joined__(m_registry.formula_register(group_id_));
}

void Table::Register_(bool flag) {
    m_registry.Register(*this, flag ? 1 : 0, 0);
    registered_ = true;
    formula_model_->joined__(m_registry.formula_register(group_id_));
}

// Gives the texts of this table's string cells a place in `to` and rewrites the cells with their
// new indexes. `from` is left as it is, since other tables may still use it.
void Table::move_texts__(const shared_strings_t& from, shared_strings_t& to) {
    std::vector<std::pair<int, int>> moved;  // row, index in `to`
    for (int c = 1; c <= columns_.size(); ++c) {
        Column& column = columns_[c];
        moved.clear();
        std::size_t row0 = 0;
        for (const auto& block : column.cells()) {
            if (block.type == element_type_string_index) {
                auto it = string_index_block::begin(*block.data);
                for (std::size_t i = 0; i < block.size; ++i, ++it) {
                    int index;
                    if (const rich_text* rich = from.get_rich_text(it->index)) {
                        // add_rich_text gets a copy because it takes a non-const reference, and
                        // the text in the source store must not change.
                        rich_text copy(*rich);
                        index = to.add_rich_text(copy);
                    } else {
                        xml_space_enum space = xml_space_enum::___default;
                        // The space mode is fetched with the text and added with it, so white
                        // space that has to be preserved keeps its mark in the new store.
                        const std::string_view text = from.get_string(it->index, &space);
                        // An index the store never gave out stays as it is.
                        index = text.data() ? to.add(space, text) : it->index;
                    }
                    // row0 counts the cells of the blocks already passed. With 3 cells before the
                    // block, its second cell (i = 1) is in row 3 + 1 + 1 = 5.
                    moved.emplace_back(static_cast<int>(row0 + i) + 1, index);
                }
            }
            row0 += block.size;
        }
        // Written only after the walk, because setting values may reshape the blocks being
        // iterated.
        for (const auto& [row, index] : moved) column.set_value(row, mtv_string_type{index});
    }
}

void Table::joined_registry__(int id, int group_id, style_manager_t& styles, defined_name_manager& names,
                              image::table_image_manager& images, std::shared_ptr<shared_strings_t> strings) {
    if (strings.get() != strings_) {
        // The texts must be moved while strings_ still points to the old store, as the cells'
        // indexes refer to it until then.
        move_texts__(*strings_, *strings);
        // The plain pointer is taken before the shared one is moved away, which leaves `strings`
        // empty. group_strings_ then keeps the store alive for as long as this table uses it.
        strings_ = strings.get();
        group_strings_ = std::move(strings);
    }
    table_id_ = id;
    group_id_ = group_id;
    // Each own manager is released and a plain pointer to the group's takes its place. The table
    // does not own the shared ones, so they have to outlive its use of them.
    own_style_.reset();
    shared_style_ = &styles;
    own_names_.reset();
    shared_names_ = &names;
    own_image_.reset();
    shared_image_ = &images;
    registered_ = true;
}

Table* Table::get_table(int id) {
    if (id <= 0) return nullptr;
    return m_registry.get_table(id);
}

Table* Table::get_table(std::string_view name) { return m_registry.get_table(name); }

// Searches this table's own group only, unlike the static lookup by name. A table that has not
// joined the registry has no group to search.
Table* Table::get_table_in_group(std::string_view name) const {
    if (!registered_) return nullptr;
    return m_registry.get_table(name, group_id_);
}

void Table::set_name(std::string_view name) {
    // An empty name is ignored and the former one stays.
    if (name.empty()) return;
    name_.assign(name);
    // The registry finds the sheets of a workbook by name.
    if (table_id_ != 0) m_registry.renamed(table_id_);
}

void Table::set_cur_rc(int row, int col) {
    // A position off the sheet leaves the current one unchanged, so row and column are replaced
    // together or not at all.
    if (!valid_row(row) || !valid_col(col)) return;
    cur_.row = row;
    cur_.col = col;
}

void Table::resize_columns_() {
    const int last = columns_.last_data_col(0, 0).value_or(0);
    columns_.resize(static_cast<unsigned long>(std::max(last, 1)));
}

std::optional<Table> Table::combine(const std::vector<const Table*>& tables) {
    tools::table_combiner combiner;
    for (const Table* t : tables) {
        const auto& r = t->rect_;
        // Turns position and size into inclusive corners: x = 2 with width 3 covers 2 to 4. The
        // combiner gets the plain pointers, so the tables must be non-null and stay alive during
        // the call.
        combiner.add({r.x, r.y, r.x + r.width - 1, r.y + r.height - 1}, {t->table_id_, t});
    }
    return combiner.combine();
}

}  // namespace kiv::mta
