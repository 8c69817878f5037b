/*
 * Turns stored or imported cells into views with a kind, a role and a value. Given coordinates,
 * cell_t finds the column's element block and lets the block's type decide all three; given a raw
 * cell, it takes them from the import and asks the table only about strings. Whether a number is a
 * date depends on its format, and get_cell_role settles that later, on demand. A view points to
 * its table and must not outlive it.
 */
#include "mta/table/cell/cell_view.h"


#include "common/include/errors.h"
#include "mta/formula/formula_cell.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

// Block has to be the type named by the switch case in get_cell__, since data points to the common
// base block. The element is returned by value; for formulas that is the pointer, and the block
// keeps ownership.
template <typename Block, typename Data>
auto element(const Data* data, std::size_t i) {
    return *(Block::cbegin(*data) + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

// The first cell fixes the row, and a cell of any other row throws. Neighbouring columns of one
// style share a run: columns 2, 3 and 4 in style 7 become one entry from 2 to 4, while column 6
// starts another.
void imported_row_cells::append(cell_raw_t& raw) {
    if (cells_.empty()) {
        row_ = raw.row;
    } else if (raw.row != row_) {
        throw loading_error("xml file error: row is " + std::to_string(raw.row));
    }
    if (raw.style_id != 0 || raw.value) {
        if (!styles_.empty() && styles_.back().style_id == raw.style_id && styles_.back().last_col == raw.col - 1) {
            styles_.back().last_col = raw.col;
        } else {
            styles_.push_back({raw.col, raw.col, raw.style_id});
        }
    }
    // raw is moved from here, so the line below reads the stored cell instead.
    cells_.push_back(std::move(raw));
    // A formula (kind 8) counts even without a cached value. Positions are kept rather than
    // pointers, as cells_ may reallocate while it grows.
    if (cells_.back().value || cells_.back().kind == 8) value_cells_.push_back(cells_.size() - 1);
}

cell_t::cell_t(const Table& table, int row, int col) : table_(&table), row_(row), col_(col) { get_cell__(); }

cell_t::cell_t(const Table& table, const cell_raw_t& raw)
    : table_(&table),
      row_(raw.row),
      col_(raw.col),
      style_id_(static_cast<unsigned short>(raw.style_id & 0xFFFF)),
      value_(raw.value),
      kind_(raw.kind) {
    // The value of a kind 4 cell must be the int index of a shared string. The string store then
    // tells whether it is rich text, which makes it kind 5.
    if (kind_ == 4) {
        string_index_ = std::get<int>(*value_);
        kind_ = table_->string_store().is_richtext(string_index_) ? 5 : 4;
        role_ = 3;
    }
}

void cell_t::get_cell__() {
    if (!table_->valid_coord(row_, col_)) throw mta_error("Fatal error: Illegal cell coordinates.");
    if (col_ > table_->columns().size()) return;
    const Column& column = table_->columns()[col_];
    // Gives the block holding the row and the offset inside that block, not the row itself.
    const auto pos = column.data_block(row_);
    const auto* data = pos.first->data;
    const std::size_t i = pos.second;
    switch (pos.first->type) {
        case mdds::mtv::element_type_boolean:
            value_ = static_cast<bool>(element<mdds::mtv::boolean_element_block>(data, i));
            kind_ = 6;
            role_ = 4;
            break;
        case mdds::mtv::element_type_int32:
            value_ = static_cast<int>(element<mdds::mtv::int32_element_block>(data, i));
            kind_ = 1;
            role_ = 2;
            break;
        case mdds::mtv::element_type_int64:
            value_ = static_cast<long long>(element<mdds::mtv::int64_element_block>(data, i));
            kind_ = 2;
            role_ = 2;
            break;
        case mdds::mtv::element_type_double:
            value_ = element<mdds::mtv::double_element_block>(data, i);
            kind_ = 3;
            role_ = 2;
            break;
        case element_type_string_index:
            string_index_ = element<string_index_block>(data, i).index;
            value_ = table_->string_store().get_string(string_index_);
            kind_ = table_->string_store().is_richtext(string_index_) ? 5 : 4;
            role_ = 3;
            break;
        case element_type_formula: {
            formula::formula_cell* f = element<formula::formula_block>(data, i);
            value_ = f;
            kind_ = 8;
            // A cached number or date-time reads through the cell's format
            // as a stored number does (get_cell_role).
            role_ = f->get_formula_role();
            if (role_ == 5) role_ = 2;
            break;
        }
        case element_type_error:
            value_ = get_error_value_enum_value(element<error_block>(data, i).code);
            kind_ = 9;
            role_ = 6;
            break;
        // An empty block has no elements to read, so the fields keep their initial values; the
        // style below is still read, as an empty cell can be formatted.
        default:
            break;
    }
    style_id_ = column.get_style_id(row_);
}

// Covers numbers stored in the cell itself; a formula's cached result comes from cached_number__.
// out may be null when only the answer matters.
bool cell_t::get_num_value(double* out) const {
    if (role_ != 2 || !value_) return false;
    double v;
    switch (kind_) {
        case 1: v = std::get<int>(*value_); break;
        // Integers beyond 2^53 may be rounded here.
        case 2: v = static_cast<double>(std::get<long long>(*value_)); break;
        case 3: v = std::get<double>(*value_); break;
        default: return false;
    }
    if (out) *out = v;
    return true;
}

// A cached date-time is turned into its serial number, so both forms can be used as a number.
// Cached text, logical values and errors give nothing.
std::optional<double> cell_t::cached_number__() const {
    const formula::formula_cell* f = formula();
    if (!f || !f->get_formula_value()) return std::nullopt;
    const auto& cached = f->get_formula_value();
    if (const double* x = std::get_if<double>(&*cached)) return *x;
    if (const auto* d = std::get_if<datetime_base_t<1900, true>>(&*cached)) return table_->datetime_to_serial(*d);
    return std::nullopt;
}

// Only role 2 can still change: a number whose style makes it a date becomes role 5. The result is
// stored in role_, so later calls return at the first line.
int cell_t::get_cell_role() const {
    if (role_ != 2) return role_;
    const std::optional<double> x = get_number();
    if (x && table_->is_date_number(style_id_, *x)) role_ = 5;
    return role_;
}

std::optional<datetime_base_t<1900, true>> cell_t::get_datetime() const {
    // Asks get_cell_role rather than reading role_, which may still be 2 for a date not yet
    // examined.
    if (get_cell_role() != 5) return std::nullopt;
    if (const formula::formula_cell* f = formula()) {
        // A cached date-time keeps its microseconds.
        const auto& cached = f->get_formula_value();
        if (const auto* d = std::get_if<datetime_base_t<1900, true>>(&*cached)) return *d;
    }
    return table_->serial_to_datetime(*get_number());
}

style_settings_t cell_t::get_style() const { return table_->get_style_manager().get_style_by_id(style_id_); }

std::string_view cell_t::get_text() const {
    // An index of -1 marks a cell without a shared string.
    if (string_index_ == -1) return {};
    return table_->string_store().get_string(string_index_);
}

const rich_text* cell_t::get_rich_text() const {
    if (string_index_ == -1) return nullptr;
    return table_->string_store().get_rich_text(string_index_);
}

// Kind 8 alone is not enough, since an imported formula cell may hold no value or something other
// than a formula_cell pointer.
formula::formula_cell* cell_t::formula() const {
    if (kind_ != 8 || !value_ || !std::holds_alternative<formula::formula_cell*>(*value_)) return nullptr;
    return std::get<formula::formula_cell*>(*value_);
}

std::string_view cell_t::get_formula_expr() const {
    auto* f = formula();
    return f ? f->get_expr() : std::string_view{};
}

std::optional<error_value_enum> cell_t::get_error() const {
    if (kind_ != 9 || !value_) return std::nullopt;
    return std::get<error_value_enum>(*value_);
}

std::string cell_t::get_error_string(error_value_enum value) {
    const auto text = error_value_text(static_cast<int>(value));
    // Reached for a value that has no error text, so callers never get an empty string.
    if (text.empty()) throw mta_error("haha, An error occurred within the program.");
    return std::string(text);
}

}  // namespace kiv::mta
