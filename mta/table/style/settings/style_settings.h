// One complete cell format in self-contained form: the named cell style it is based
// on, the number format by id and code, the font, border, fill, alignment and
// protection by value, and apply flags saying which parts the holder imposes.
#pragma once

#include "mta/table/style/records/alignment.h"
#include "mta/table/style/records/border.h"
#include "mta/table/style/records/fill.h"
#include "mta/table/style/records/font.h"
#include "mta/table/style/records/xf.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::mta {

class style_manager_t;

class style_settings_t {
public:
    // Bits of the bit byte (the opposite order from xf_t's).
    enum bit : uint8_t { quote_prefix_bit = 0x01, pivot_button_bit = 0x02 };

    // The default state: everything zero, false or empty except locked (true).
    style_settings_t() = default;
    style_settings_t(const style_settings_t&) = default;
    style_settings_t(style_settings_t&&) noexcept = default;
    // Copies every field, xfId and apply flags included.
    style_settings_t& operator=(const style_settings_t&) = default;
    style_settings_t& operator=(style_settings_t&&) noexcept = default;
    virtual ~style_settings_t() = default;

    // Resets to the default state.
    void init() { *this = style_settings_t(); }

    // Cell style: an index into cellStyleXfs (0 is "normal"); -k names the built-in
    // style with built-in id k, added to the workbook when the settings are applied.
    void set_xfId(int xf_id) { xfId_ = xf_id; }
    int get_xfId() const { return xfId_; }

    // Number format. set_numfmt_id: id := value, code emptied, flag 0x01 set.
    void set_numfmt_id(int id);
    // id := value; code and flags untouched.
    void copy_numfmt_id(int id) { numfmt_id_ = id; }
    // An empty code changes nothing; otherwise code := text and flag 0x01, id untouched.
    void set_numfmt_code(std::string_view code);
    int get_numfmt_id() const { return numfmt_id_; }
    // The code text; valid until the settings change or die.
    std::string_view get_numfmt_code() const { return numfmt_code_; }
    // Id 0, code "General", flag 0x01 cleared.
    void unapply_numfmt();

    // Font: set copies it and sets flag 0x02; unapply restores the default font.
    void set_font(const font_t& font);
    const font_t& get_font() const { return font_; }
    font_t& font() { return font_; }  // in place; flags untouched
    void unapply_font();

    // Fill: flag 0x04.
    void set_fill(const fill_t& fill);
    const fill_t& get_fill() const { return fill_; }
    fill_t& fill() { return fill_; }
    void unapply_fill();

    // Border (seven lines and the whole flag word with its line-set marks): flag 0x08.
    void set_border(const border_t& border);
    // The same copy, apply flags untouched.
    void copy_border(const border_t& border) { border_ = border; }
    const border_t& get_border() const { return border_; }
    border_t& border() { return border_; }
    void unapply_border();

    // Alignment: flag 0x10.
    void set_alignment(const alignment_t& alignment);
    const alignment_t& get_alignment() const { return alignment_; }
    alignment_t& alignment() { return alignment_; }
    void unapply_alignment();

    // Protection: flag 0x20 for each setter. unapply leaves hidden and locked false.
    void set_protection(const Protection& protection);
    void set_lock(bool locked);
    void set_hidden(bool hidden);
    const Protection& get_protection() const { return protection_; }
    Protection& protection() { return protection_; }
    void unapply_protection();

    // The two bits; they have no apply flag.
    void set_quote_pre(bool on);
    bool quote_pre() const { return (bits_ & quote_prefix_bit) != 0; }
    void set_pivot_button(bool on);
    bool privot_button() const { return (bits_ & pivot_button_bit) != 0; }

    // The extLst of the cell format the settings come from (cell checkboxes
    // and other features kept as read); empty for none. It has no apply flag:
    // a merge takes the other's when the other has one.
    std::string_view get_ext_lst() const { return ext_lst_; }
    void set_ext_lst(std::string_view text) { ext_lst_ = text; }

    // Apply flags (apply_flag bits of xf.h).
    uint64_t get_apply_flags() const { return apply_; }

    // Every part, the apply flags, both bits and the extLst equal (values of
    // parts not applied included); xfId is not compared.
    bool operator==(const style_settings_t& other) const;
    bool operator!=(const style_settings_t& other) const { return !(*this == other); }
    // Equal to the default state.
    bool empty() const;
    // The top (bottom) line is medium, mediumDashed, mediumDashDot, mediumDashDotDot,
    // slantDashDot, double or thick.
    bool thick_top() const;
    bool thick_bottom() const;

    // Merges other into this: the parts other applies, both bits, its extLst when
    // it has one, and the left, right,
    // top, bottom and diagonal lines other marks as set (when other applies a border).
    void apply_cell_settings(const style_settings_t& other);
    // apply_cell_settings, then also the horizontal and vertical lines other marks.
    void apply_range_settings(const style_settings_t& other);

    // Settings of one position of a range these settings describe: the outer lines
    // (left, right, top, bottom) frame the range, horizontal and vertical run between
    // its rows and columns, diagonal is every cell's. The result has xfId 0.
    style_settings_t top_cell_on_single_col_settings() const;
    style_settings_t internal_cell_on_single_col_settings() const;
    style_settings_t bottom_cell_on_single_col_settings() const;
    style_settings_t left_on_col_region_settings() const;
    style_settings_t internal_on_col_region_settings() const;
    style_settings_t right_on_col_region_settings() const;
    style_settings_t left_cell_on_single_row_settings() const;
    style_settings_t internal_cell_on_single_row_settings() const;
    style_settings_t right_cell_on_single_row_settings() const;
    style_settings_t top_on_row_region_settings() const;
    style_settings_t internal_on_row_region_settings() const;
    style_settings_t bottom_on_row_region_settings() const;

    // Which source line each result line takes at one position of a range.
    enum class line_src : uint8_t { none, L, R, T, B, H, V, D };
    struct position_map {
        line_src left, right, top, bottom, horizontal;
    };

private:
    friend class style_manager_t;

    // The merge of every part but the border.
    void apply_outside_border__(const style_settings_t& other);
    // The diagonal step of the merge, whatever other's apply flags say.
    void apply_border_diagonal__(const style_settings_t& other);
    // Copies the line of `mark` from other when other marks it as set.
    void apply_marked_line__(const style_settings_t& other, border_t::flag mark);
    style_settings_t position__(const position_map& map) const;

    int xfId_ = 0;
    int numfmt_id_ = 0;
    std::string numfmt_code_;
    font_t font_;
    border_t border_;
    fill_t fill_;
    alignment_t alignment_;
    Protection protection_;
    uint8_t bits_ = 0;
    uint64_t apply_ = 0;
    std::string ext_lst_;
};

}  // namespace kiv::mta
