// A workbook's style service: owns the workbook's style sheet and turns cell settings
// into style ids and back. A style id is the 16-bit index of a cell format in the
// sheet's cellXfs, 0 being the default format of the "normal" style. Takes no lock:
// the callers of one workbook keep their calls apart.
#pragma once

#include "mta/table/style/manager/record_index.h"
#include "mta/table/style/records/font.h"
#include "mta/table/style/settings/style_settings.h"
#include "number_format/num_fmt.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace kiv::mta {

struct style_sheet;
struct dxf_t;

class style_manager_t {
public:
    // The id the cell table takes as "no style could be made"; never handed out.
    static constexpr uint16_t invalid_style_id = 0xFFFF;
    // Most cell formats a style sheet can hold: ids 0 to 0xFFFE.
    static constexpr size_t max_cell_xfs = 0xFFFF;

    // A fresh style sheet holding only the "normal" style.
    style_manager_t();
    virtual ~style_manager_t();
    style_manager_t(const style_manager_t&) = delete;
    style_manager_t& operator=(const style_manager_t&) = delete;

    // Discards everything and installs the "normal" style again.
    void init();
    // The owned style sheet (for the styles-part writer).
    const style_sheet& get_style_sheet() const { return *sheet_; }
    // Takes over a style sheet read from a styles part (null is ignored); the previous
    // one is destroyed. The sheet comes as read, apply flags as the file gives them;
    // every cell format then gets the apply flags of the parts in which it differs
    // from its cell-style format, so that an edit keeps them. Returns an empty map.
    std::unordered_map<int, int> import_from(std::unique_ptr<style_sheet> sheet);

    // Style id of an equal or new cell format made from the settings (the parts they
    // apply laid over their cell style). Throws kiv::mta_error for an invalid number
    // format or cell style (xfId), or when the sheet already holds max_cell_xfs formats.
    uint16_t apply_style(const style_settings_t& settings);
    // Resets `settings` and fills them from format `id`; false (settings untouched) when
    // id is not a format. Indexes of the format that point past their lists read as
    // the list's first record (or a default record when the list is empty).
    bool get_style_by_id(uint16_t id, style_settings_t& settings) const;
    // The settings of format `id`, or the default state when there is none.
    style_settings_t get_style_by_id(uint16_t id) const;
    // Whether `id` is a cell format.
    bool check_style_id(uint16_t id) const;
    // Number of cell formats.
    uint64_t cell_xf_size() const;
    // Font index of format `id`, -1 when there is no such format.
    int get_font_id(uint16_t id) const;
    // Always false.
    bool is_text_style(uint16_t) const { return false; }

    // Settings of the workbook style `name`, else of the built-in style `name`, else null.
    // A built-in key name ("normal", "good") also finds the workbook style of its
    // built-in id, whatever the workbook calls it ("Normal", a localised name).
    std::unique_ptr<style_settings_t> get_named_style(std::string_view name) const;
    // Adds the workbook style `name` made from the settings (all parts but the number
    // format) and writes its cell-style index into settings' xfId. Throws
    // kiv::mta_error "Duplicate style name: <name>" for a workbook or built-in name.
    bool add_custom_style(std::string_view name, style_settings_t& settings);
    // Replaces the format of a named style ("normal" or the style of built-in id 0, a
    // workbook or a built-in style, found as get_named_style finds it);
    // false with "No style named <name>." for an unknown name. Throws as apply_style.
    bool modify_named_style(std::string_view name, const style_settings_t& settings);
    // Built-in id of the built-in style `name`, or -1; an empty name also leaves
    // "The name cannot be empty.".
    int get_builtin_style_id(std::string_view name) const;
    // Name of a workbook style whose cell-style index is `xf_id`; empty with
    // "xfId out of range." for an index not in cellStyleXfs. Throws kiv::mta_error
    // when no style has that index. The view lives as long as the style.
    std::string_view get_applied_builtin_style_name(int xf_id) const;
    // Copies a changed "normal" style into `target`.
    void export_normal_style(style_manager_t& target) const;
    // Copies every workbook style but "normal" into `target`; `map` receives old to
    // new cell-style indexes.
    void export_custom_cell_styles(std::unordered_map<int, int>& map, style_manager_t& target);

    // Replaces font 0 in place (nothing when there is no font).
    void set_default_font(const font_t& font);
    // A copy of font 0; a default font when there is none.
    font_t get_default_font() const;

    // Registers a number-format code: its id, or -1 with a last message.
    int add_numfmt_code(std::string_view code);
    // Code of number-format id `id`: built-in for 0..163, custom above; empty when
    // negative or unknown. The view lives until the id is freed or the sheet replaced.
    std::string_view get_numfmt_code(int id) const;
    // id >= 0 and its code is not empty.
    bool has_numfmt_id(int id) const;
    // Whether `value` shown with `code` is shown as a date or time.
    bool is_datetime_format(std::string_view code, double value) const;
    // The same for number-format id `numfmt_id`.
    bool is_datetime_format(uint16_t numfmt_id, double value) const;
    // What of a date-time `value` shown with `code` shows (num_fmt_t::datetime_shown).
    num_fmt_t::datetime_shown_enum datetime_shown(std::string_view code, double value) const;

    // Whether `name` is one of the 60 preset table style names (false when empty).
    static bool has_table_style(std::string_view name);
    // Preset table style name number `index` (0..59), empty otherwise.
    static std::string_view get_table_style(int index);

private:
    void init__();
    // Whether the settings equal those of the "normal" style (the workbook's,
    // else the built-in one), whose cell format is format 0.
    bool is_normal__(const style_settings_t& settings) const;
    xf_t add_style_settings__(const style_settings_t& settings);
    int add_font__(const font_t& font);
    int add_fill__(const fill_t& fill);
    int add_border__(const border_t& border);
    int add_cell_xf__(xf_t xf);
    int add_cell_style_xf__(const xf_t& xf);
    int add_dxf__(const dxf_t& dxf);
    std::string_view get_applied_style_name__(int xf_id) const;
    std::unique_ptr<style_settings_t> get_applied_style_settings__(std::string_view name) const;
    std::unique_ptr<style_settings_t> get_builtin_style_settings__(std::string_view name) const;
    int add_custom_style__(std::string_view name, const style_settings_t& settings);
    int add_builtin_style__(std::string_view name);
    void modify_default_style__(const style_settings_t& settings);
    void remove_font__(font_t*) {}
    void remove_num_fmt_code__(int id);
    std::string_view get_builtin_numfmt_code__(int id) const;
    // The parts of a format as settings; indexes past their lists read as described
    // at get_style_by_id.
    void fill_parts__(const xf_t& f, style_settings_t& s) const;

    // Resets the lookups of equal records (the sheet was replaced).
    void clear_indexes__();

    std::unique_ptr<style_sheet> sheet_;
    // Lookups of the first equal font, fill, border, cell format and
    // cell-style format, from the first entry each add searches.
    record_index fonts_index_{1};
    record_index fills_index_{0};
    record_index borders_index_{0};
    record_index cell_xfs_index_{1};
    record_index cell_style_xfs_index_{1};
};

}  // namespace kiv::mta
