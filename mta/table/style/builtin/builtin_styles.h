// The fixed catalogue of the style service: the built-in named cell styles with the
// fonts, fills, borders and cell-style formats they are made of, the default indexed
// colour palette and the names of the 60 preset table styles. Read-only once built.
#pragma once

#include "mta/table/style/records/border.h"
#include "mta/table/style/records/fill.h"
#include "mta/table/style/records/font.h"
#include "mta/table/style/records/style_sheet.h"
#include "mta/table/style/records/xf.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kiv::mta {

struct builtin_style_tables {
    static constexpr int font_count = 18;
    static constexpr int fill_count = 33;
    static constexpr int border_count = 10;
    static constexpr int cell_style_xf_count = 47;
    static constexpr int builtin_id_count = 54;   // built-in ids 0..53
    static constexpr int preset_table_style_count = 60;

    // Colour index 0..63 -> "#RRGGBB" of the default palette; 64 "System Foreground",
    // 65 "System Background".
    std::unordered_map<int, std::string> indexed_colors;
    std::array<font_t, font_count> builtin_fonts;
    std::array<fill_t, fill_count> builtin_fills;
    std::array<border_t, border_count> builtin_borders;
    // Format i is the format of the i-th named style (a style's xfId).
    std::array<xf_t, cell_style_xf_count> builtin_cell_style_xfs;
    // Key name by built-in id; empty for ids 1, 2, 8, 9, 12, 13 and 14.
    std::vector<std::string> builtin_cell_style_names;
    // The 47 named styles by key name; keys view builtin_cell_style_names.
    std::unordered_map<std::string_view, cell_style> builtin_cell_styles;
    // Preset table style name by preset number 0..59.
    std::vector<std::string> preset_table_style_names;
    // The 60 preset names; keys view preset_table_style_names.
    std::unordered_set<std::string_view> preset_table_styles;

    // The one catalogue of the process, built on first use (thread-safe).
    static const builtin_style_tables& get();

    // The named style of exactly this key name (case-sensitive), or null.
    const cell_style* find_style(std::string_view name) const;
    // Key name of built-in id `id`; empty for an id without a style or outside 0..53.
    std::string_view style_name(int id) const;
    // Preset table style name number `n`; empty outside 0..59.
    std::string_view preset_table_style_name(int n) const;
    // Whether `name` is exactly one of the 60 preset names; false for an empty name.
    bool is_preset_table_style(std::string_view name) const;

    builtin_style_tables(const builtin_style_tables&) = delete;
    builtin_style_tables& operator=(const builtin_style_tables&) = delete;

private:
    builtin_style_tables();
};

}  // namespace kiv::mta
