/*
 * Holds a set of cell formatting values with flags saying which of them count, and merges one set
 * into another. The setters store a value and raise its bit in apply_; the unapply methods reset
 * the value and lower the bit. The merges read those bits from the source, and for borders also
 * the mark of each line, so a part the source does not give stays as it was. position__ turns the
 * settings of a whole range into those of one cell or band in it, using the inner lines where it
 * touches a neighbour.
 */
#include "mta/table/style/settings/style_settings.h"

#include <array>

namespace kiv::mta {

namespace {

using line_ptr = line_style border_t::*;

// Ties a mark to a member pointer, so that one piece of code can copy whichever line a mark names.
struct line_entry {
    border_t::flag mark;
    line_ptr line;
};

// The seven lines by their line-set marks.
constexpr std::array<line_entry, 7> border_lines{{
    {border_t::left_set, &border_t::left},
    {border_t::right_set, &border_t::right},
    {border_t::top_set, &border_t::top},
    {border_t::bottom_set, &border_t::bottom},
    {border_t::horizontal_set, &border_t::horizontal},
    {border_t::vertical_set, &border_t::vertical},
    {border_t::diagonal_set, &border_t::diagonal},
}};

// Expects exactly one line-set mark. Anything else, such as two marks combined or flag 0, gives
// nullptr, which the callers dereference without a check.
line_ptr line_of(border_t::flag mark) {
    for (const auto& e : border_lines)
        if (e.mark == mark) return e.line;
    return nullptr;
}

using src = style_settings_t::line_src;
using pos = style_settings_t::position_map;

// Source of each result line (left, right, top, bottom, horizontal) per position.
constexpr pos top_single_col{src::L, src::R, src::T, src::H, src::none};
// H serves as both top and bottom, so stacked cells agree on the edge they share. In a column of
// three cells the edges from top to bottom are T, H, H, B.
constexpr pos internal_single_col{src::L, src::R, src::H, src::H, src::none};
constexpr pos bottom_single_col{src::L, src::R, src::H, src::B, src::none};
// The same idea along a row: three cells side by side get the edges L, V, V, R, while T and B
// apply to each of them.
constexpr pos left_single_row{src::L, src::V, src::T, src::B, src::none};
constexpr pos internal_single_row{src::V, src::V, src::T, src::B, src::none};
constexpr pos right_single_row{src::V, src::R, src::T, src::B, src::none};
// A column region still spans several rows, so unlike the single-row maps these pass H on as the
// horizontal line.
constexpr pos left_col_region{src::L, src::V, src::T, src::B, src::H};
constexpr pos internal_col_region{src::V, src::V, src::T, src::B, src::H};
constexpr pos right_col_region{src::V, src::R, src::T, src::B, src::H};

border_t::flag mark_of(src s) {
    switch (s) {
        case src::L: return border_t::left_set;
        case src::R: return border_t::right_set;
        case src::T: return border_t::top_set;
        case src::B: return border_t::bottom_set;
        case src::H: return border_t::horizontal_set;
        case src::V: return border_t::vertical_set;
        case src::D: return border_t::diagonal_set;
        case src::none: break;
    }
    // Flag 0 is no mark at all: has() is false for it.
    return border_t::flag(0);
}

// Both ends belong to the range, so 12 (double) and 13 (thick) count and 1 (thin) does not.
bool is_thick(int line_style_value) { return line_style_value >= 7 && line_style_value <= 13; }

}  // namespace

void style_settings_t::set_numfmt_id(int id) {
    numfmt_id_ = id;
    // An earlier code must not outlive the id that replaces it.
    numfmt_code_.clear();
    apply_ |= apply_number_format;
}

void style_settings_t::set_numfmt_code(std::string_view code) {
    // An empty code is ignored: the old format and the apply bit both stay as they are.
    if (code.empty()) return;
    numfmt_code_.assign(code);
    apply_ |= apply_number_format;
}

void style_settings_t::unapply_numfmt() {
    numfmt_id_ = 0;
    numfmt_code_ = "General";
    apply_ &= ~uint64_t(apply_number_format);
}

// The bit is raised even for a default font, so a merge carries that font over too.
void style_settings_t::set_font(const font_t& font) {
    font_ = font;
    apply_ |= apply_font;
}

// The value is reset along with the bit because operator== compares fonts even when they are not
// applied; a leftover font would make otherwise equal settings differ.
void style_settings_t::unapply_font() {
    font_ = font_t();
    apply_ &= ~uint64_t(apply_font);
}

void style_settings_t::set_fill(const fill_t& fill) {
    fill_ = fill;
    apply_ |= apply_fill;
}

void style_settings_t::unapply_fill() {
    fill_ = fill_t();
    apply_ &= ~uint64_t(apply_fill);
}

// Replaces all seven lines and the flag word, unlike the merges below, which go line by line.
void style_settings_t::set_border(const border_t& border) {
    border_ = border;
    apply_ |= apply_border;
}

void style_settings_t::unapply_border() {
    border_ = border_t();
    apply_ &= ~uint64_t(apply_border);
}

void style_settings_t::set_alignment(const alignment_t& alignment) {
    alignment_ = alignment;
    apply_ |= apply_alignment;
}

void style_settings_t::unapply_alignment() {
    alignment_ = alignment_t();
    apply_ &= ~uint64_t(apply_alignment);
}

void style_settings_t::set_protection(const Protection& protection) {
    protection_ = protection;
    apply_ |= apply_protection;
}

// Changes one field but marks the protection as a whole, so a later merge copies the current
// hidden value as well.
void style_settings_t::set_lock(bool locked) {
    protection_.locked = locked;
    apply_ |= apply_protection;
}

void style_settings_t::set_hidden(bool hidden) {
    protection_.hidden = hidden;
    apply_ |= apply_protection;
}

void style_settings_t::unapply_protection() {
    protection_.hidden = false;
    protection_.locked = false;
    apply_ &= ~uint64_t(apply_protection);
}

// This bit has no apply flag; merges copy it whatever its value.
void style_settings_t::set_quote_pre(bool on) {
    bits_ = on ? uint8_t(bits_ | quote_prefix_bit) : uint8_t(bits_ & ~quote_prefix_bit);
}

void style_settings_t::set_pivot_button(bool on) {
    bits_ = on ? uint8_t(bits_ | pivot_button_bit) : uint8_t(bits_ & ~pivot_button_bit);
}

bool style_settings_t::operator==(const style_settings_t& o) const {
    return numfmt_id_ == o.numfmt_id_ && numfmt_code_ == o.numfmt_code_ && font_ == o.font_ &&
           same_fill(fill_, o.fill_) && border_ == o.border_ && alignment_ == o.alignment_ &&
           protection_ == o.protection_ && apply_ == o.apply_ && bits_ == o.bits_ &&
           ext_lst_ == o.ext_lst_;
}

// The default object is built once, on the first call. Settings whose apply bits differ from it
// are not empty, even if every value matches.
bool style_settings_t::empty() const {
    static const style_settings_t default_state;
    return *this == default_state;
}

bool style_settings_t::thick_top() const { return is_thick(border_.top.style); }
bool style_settings_t::thick_bottom() const { return is_thick(border_.bottom.style); }

// Merges everything but the border, which the callers handle because they choose lines
// differently.
void style_settings_t::apply_outside_border__(const style_settings_t& o) {
    if (o.apply_ & apply_number_format) set_numfmt_id(o.numfmt_id_);
    if (o.apply_ & apply_font) set_font(o.font_);
    if (o.apply_ & apply_fill) set_fill(o.fill_);
    if (o.apply_ & apply_alignment) set_alignment(o.alignment_);
    if (o.apply_ & apply_protection) set_protection(o.protection_);
    // Copied without condition: a source with both bits clear also clears them here. Other bits
    // are kept.
    bits_ = uint8_t((bits_ & ~(quote_prefix_bit | pivot_button_bit)) |
                    (o.bits_ & (quote_prefix_bit | pivot_button_bit)));
    if (!o.ext_lst_.empty()) ext_lst_ = o.ext_lst_;
}

// Copies the line if the source marks it, whatever its style: a marked line of style 0 removes the
// one here, while an unmarked line leaves it alone.
void style_settings_t::apply_marked_line__(const style_settings_t& o, border_t::flag mark) {
    if (!o.border_.has(mark)) return;
    const line_ptr line = line_of(mark);
    border_.*line = o.border_.*line;
    border_.set(mark, true);
    apply_ |= apply_border;
}

void style_settings_t::apply_border_diagonal__(const style_settings_t& o) {
    if (!o.border_.has(border_t::diagonal_set)) return;
    // Directions are added to those already present: diagonal_down here and diagonal_up in the
    // source give 0x003. The line's style and colour are replaced by the next call.
    border_.flags |= uint16_t(o.border_.flags & (border_t::diagonal_down | border_t::diagonal_up));
    apply_marked_line__(o, border_t::diagonal_set);
}

// Horizontal and vertical lines are left out, as they lie between the cells of a range and a
// single cell has none.
void style_settings_t::apply_cell_settings(const style_settings_t& o) {
    apply_outside_border__(o);
    if (!(o.apply_ & apply_border)) return;
    for (auto mark : {border_t::left_set, border_t::right_set, border_t::top_set, border_t::bottom_set})
        apply_marked_line__(o, mark);
    apply_border_diagonal__(o);
}

void style_settings_t::apply_range_settings(const style_settings_t& o) {
    apply_cell_settings(o);
    // Needs its own check, since the early return inside apply_cell_settings ends only that call.
    if (!(o.apply_ & apply_border)) return;
    apply_marked_line__(o, border_t::horizontal_set);
    apply_marked_line__(o, border_t::vertical_set);
}

// Reads from this object and writes to a fresh result, so one source line can feed two edges and
// the original stays unchanged.
style_settings_t style_settings_t::position__(const position_map& map) const {
    style_settings_t r;
    r.apply_outside_border__(*this);
    // Line marks count only while the border as a whole is applied.
    if (!(apply_ & apply_border)) return r;

    auto copy = [&](src from, border_t::flag to_mark) {
        if (from == src::none) return;
        const border_t::flag from_mark = mark_of(from);
        if (!border_.has(from_mark)) return;
        r.border_.*line_of(to_mark) = border_.*line_of(from_mark);
        r.border_.set(to_mark, true);
        // Raised only once a line is really copied; a result without marked lines thus leaves the
        // border alone when it is merged into a cell.
        r.apply_ |= apply_border;
    };
    copy(map.left, border_t::left_set);
    copy(map.right, border_t::right_set);
    copy(map.top, border_t::top_set);
    copy(map.bottom, border_t::bottom_set);
    copy(map.horizontal, border_t::horizontal_set);
    // Diagonals cross each cell by itself, so they are passed on whatever the position.
    if (border_.has(border_t::diagonal_set)) {
        r.border_.flags |= uint16_t(border_.flags & (border_t::diagonal_down | border_t::diagonal_up));
        copy(src::D, border_t::diagonal_set);
    }
    return r;
}

style_settings_t style_settings_t::top_cell_on_single_col_settings() const { return position__(top_single_col); }
style_settings_t style_settings_t::internal_cell_on_single_col_settings() const {
    return position__(internal_single_col);
}
style_settings_t style_settings_t::bottom_cell_on_single_col_settings() const {
    return position__(bottom_single_col);
}
// A band of rows has the edges of a cell in a single column: T or H above, H or B below, L and R
// at the sides.
style_settings_t style_settings_t::top_on_row_region_settings() const { return position__(top_single_col); }
style_settings_t style_settings_t::internal_on_row_region_settings() const { return position__(internal_single_col); }
style_settings_t style_settings_t::bottom_on_row_region_settings() const { return position__(bottom_single_col); }
style_settings_t style_settings_t::left_cell_on_single_row_settings() const { return position__(left_single_row); }
style_settings_t style_settings_t::internal_cell_on_single_row_settings() const {
    return position__(internal_single_row);
}
style_settings_t style_settings_t::right_cell_on_single_row_settings() const { return position__(right_single_row); }
// For a region of three columns the first gets L and V at its sides, the middle one V and V, the
// last V and R.
style_settings_t style_settings_t::left_on_col_region_settings() const { return position__(left_col_region); }
style_settings_t style_settings_t::internal_on_col_region_settings() const { return position__(internal_col_region); }
style_settings_t style_settings_t::right_on_col_region_settings() const { return position__(right_col_region); }

}  // namespace kiv::mta
