// Row heights and column widths of the cell table, in EMU (914400 per inch,
// 12700 per point, 9525 per pixel). A line without a size of its own has the
// table's default size.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

constexpr double emu_per_inch = 914400.0;
constexpr double emu_per_point = 12700.0;
constexpr double emu_per_mm = 36000.0;
// The same bit is tested in table_style.cpp as row_custom_height: once it is set on a row,
// set_thick__ refuses thick marks there.
constexpr std::uint8_t custom_size_bit = 0x02;
// Heights set by callers stop at 409 points; a file may store up to 409.5.
constexpr double max_row_points = 409.0;
constexpr double max_stored_row_points = 409.5;

double height_in(long long emu, height_unit_enum unit) {
    switch (unit) {
        case height_unit_enum::point: return static_cast<double>(emu) / emu_per_point;
        case height_unit_enum::inch: return static_cast<double>(emu) / emu_per_inch;
        case height_unit_enum::millimetre: return static_cast<double>(emu) / emu_per_mm;
    }
    return 0.0;
}

double width_in(long long emu, width_unit_enum unit) {
    switch (unit) {
        case width_unit_enum::character: return static_cast<double>(emu) * 96.0 / emu_per_inch / 8.0;
        case width_unit_enum::inch: return static_cast<double>(emu) / emu_per_inch;
        case width_unit_enum::millimetre: return static_cast<double>(emu) / emu_per_mm;
    }
    return 0.0;
}

// Sets the custom-size bit over lines first..last, run by run, keeping the
// other bits and the style ids.
template <typename Arr>
void mark_custom_size(Arr& attrs, int first, int last) {
    // The spans are collected before anything is written, because set_value can split or join the
    // runs being walked. Runs that already carry the bit are left out.
    std::vector<std::pair<int, int>> spans;
    for (auto it = attrs.find_run(first); it != attrs.end() && it->start <= last; ++it) {
        if (!(it->value.flags & custom_size_bit)) spans.emplace_back(std::max(it->start, first), std::min(attrs.run_end(it), last));
    }
    for (const auto& [from, to] : spans) {
        auto attr = attrs.get(from);
        attr.flags |= custom_size_bit;
        attrs.set_value(from, to, attr);
    }
}

// A caller can cast any integer to the enum; the setters below use this to tell such a value from
// a real unit.
bool known(height_unit_enum u) { return static_cast<int>(u) >= 0 && static_cast<int>(u) <= 2; }
bool known(width_unit_enum u) { return static_cast<int>(u) >= 0 && static_cast<int>(u) <= 2; }

}  // namespace

// The value goes through points and is capped at 409 of them; adding 0.5 before the cast rounds to
// the nearest EMU. One inch gives 72 points and 914400 EMU. The rounding suits values of 0 or more
// only, so the setters turn negative ones away first.
long long Table::to_emus_height__(double value, height_unit_enum unit) {
    double points;
    switch (unit) {
        case height_unit_enum::point: points = value; break;
        case height_unit_enum::inch: points = value * 72.0; break;
        case height_unit_enum::millimetre: points = value * 72.0 / 25.4; break;
        default: return 0;
    }
    return static_cast<long long>(std::min(points, max_row_points) * emu_per_point + 0.5);
}

// Adds 5 pixels of padding to 8 pixels per character and cuts the result down to a multiple of
// 1/256: 8 characters are 69 pixels, which is 8.625.
double Table::calc_column_width__(double chars) {
    const double c = std::min(chars, 255.0);
    return std::floor(((c * 8 + 5) / 8) * 256) / 256;
}

long long Table::to_emus_width__(double value, width_unit_enum unit) {
    double chars;
    switch (unit) {
        case width_unit_enum::character: chars = calc_column_width__(value); break;
        case width_unit_enum::inch: chars = value * 96.0 / 8.0; break;
        case width_unit_enum::millimetre: chars = value * 96.0 / 25.4 / 8.0; break;
        default: return 0;
    }
    return static_cast<long long>(std::min(chars, 255.0) * 8 * emu_per_inch / 96 + 0.5);
}

int Table::to_pixs__(long long emu) { return static_cast<int>(static_cast<double>(emu) * 96 / emu_per_inch + 0.5); }

// Either pointer may be null when that unit is not wanted; the result is false only when both are.
bool Table::to_builtin_unit__(long long emu, double* points, double* chars) {
    if (points) *points = static_cast<double>(emu) / emu_per_point;
    if (chars) *chars = static_cast<double>(emu) * 96 / emu_per_inch / 8;
    return points || chars;
}

// 15 points, or 20 pixels.
long long Table::original_height() { return 190500; }

long long Table::original_width() { return to_emus_width__(8, width_unit_enum::character); }

double Table::get_default_row_height(height_unit_enum unit) const { return height_in(default_row_height_, unit); }

void Table::set_default_row_height(double value, height_unit_enum unit) {
    // Not-a-number is refused like a size of 0 or less.
    if (!(value > 0)) throw general_error("The default row height cannot be less than or equal to 0.");
    if (!known(unit)) return;
    // Rows without a height of their own are not rewritten: the heights array is handed the
    // default whenever it sums or locates.
    default_row_height_ = to_emus_height__(value, unit);
    row_heights_->reset_cursor();
}

double Table::get_default_col_width(width_unit_enum unit) const { return width_in(default_col_width_, unit); }

void Table::set_default_col_width(double value, width_unit_enum unit) {
    if (!(value > 0)) throw general_error("The default column width cannot be less than or equal to 0.");
    if (!known(unit)) return;
    default_col_width_ = to_emus_width__(value, unit);
    col_widths_->reset_cursor();
}

bool Table::is_default_row_height(int first, int last) const {
    // Rows count from 1, so 0 is free to mean that only the first row is asked about.
    return row_heights_->all_default(first, last == 0 ? first : last);
}

bool Table::is_default_col_width(int first, int last) const {
    return col_widths_->all_default(first, last == 0 ? first : last);
}

std::optional<double> Table::get_custom_row_height(int a, int b, height_unit_enum unit) const {
    // A single row at the default size in the span is enough to give no value; otherwise the
    // result is the sum over the span, not the height of one row.
    if (row_heights_->any_default(a, b)) return std::nullopt;
    return height_in(row_heights_->get_sum_value(default_row_height_, std::min(a, b), std::max(a, b)), unit);
}

std::optional<double> Table::get_custom_col_width(int a, int b, width_unit_enum unit) const {
    if (col_widths_->any_default(a, b)) return std::nullopt;
    return width_in(col_widths_->get_sum_value(default_col_width_, std::min(a, b), std::max(a, b)), unit);
}

void Table::set_custom_row_height(int first, int last, double value, height_unit_enum unit) {
    // A negative or not-a-number height is ignored.
    if (last < first || first < 1 || first > row_count_ || last > row_count_ || last < 1 || !(value >= 0)) return;
    set_rows_height_emu__(first, last, known(unit) ? to_emus_height__(value, unit) : 0);
}

void Table::save_rows_height_(int first, int last, double points) {
    if (last < first || first < 1 || first > row_count_ || last > row_count_ || last < 1 || !(points >= 0)) return;
    set_rows_height_emu__(first, last,
                          static_cast<long long>(std::min(points, max_stored_row_points) * emu_per_point + 0.5));
}

void Table::set_rows_height_emu__(int first, int last, long long e) {
    // The old total must be read before the write, and it counts default rows at the default
    // height. Three default rows of 190500 set to 381000 have an old total of 571500 and a new one
    // of 1143000, so the table grows by 571500.
    const long long old = row_heights_->get_sum_value(default_row_height_, first, last);
    row_heights_->set_value(first, last, e);
    mark_custom_size(row_attrs_, first, last);
    rect_.height += static_cast<long long>(last - first + 1) * e - old;
}

void Table::set_custom_col_width(int first, int last, double value, width_unit_enum unit) {
    if (last < first || first < 1 || first > col_count_ || last > col_count_ || last < 1 || !(value >= 0)) return;
    const long long old = col_widths_->get_sum_value(default_col_width_, first, last);
    const long long e = known(unit) ? to_emus_width__(value, unit) : 0;
    col_widths_->set_value(first, last, e);
    mark_custom_size(col_attrs_, first, last);
    rect_.width += static_cast<long long>(last - first + 1) * e - old;
}

void Table::save_columns_width_(int a, int b, double width) {
    // A negative (or not-a-number) width from a file is refused like a bad column.
    if (!valid_col(a) || !valid_col(b) || !(width >= 0)) throw loading_error("Error reading column width.");
    // The width is taken as it is, without the padding of calc_column_width__: 8 gives 609600 EMU,
    // not 657225.
    const long long e = static_cast<long long>(std::min(width, 255.0) * 8 * emu_per_inch / 96 + 0.5);
    col_widths_->set_value(std::min(a, b), std::max(a, b), e);
}

located_cell_t Table::locate_cell(const Point<long long>& point) const {
    const auto row = row_heights_->locate(default_row_height_, point.y);
    const auto col = col_widths_->locate(default_col_width_, point.x);
    auto magnitude = [](long long v) {
        // llabs is undefined for the smallest long long, whose magnitude does not fit, so the
        // largest value is used for it.
        return v == std::numeric_limits<long long>::min() ? std::numeric_limits<long long>::max() : std::llabs(v);
    };
    located_cell_t out;
    out.row = row.line;
    out.col = col.line;
    out.rect = Rect<long long>{col.start, row.start, col.size, row.size};
    out.row_offset = magnitude(point.y) - row.start;
    out.col_offset = magnitude(point.x) - col.start;
    return out;
}

}  // namespace kiv::mta
