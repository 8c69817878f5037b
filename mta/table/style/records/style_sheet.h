// The whole content of a workbook's styles part.
#pragma once

#include "mta/table/style/records/border.h"
#include "mta/table/style/records/color.h"
#include "mta/table/style/records/dxf.h"
#include "mta/table/style/records/fill.h"
#include "mta/table/style/records/font.h"
#include "mta/table/style/records/xf.h"
#include "number_format/num_fmt.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiv::mta {

// One named cell style; its name is the key of the style sheet's cellStyles map.
struct cell_style {
    int xfId = 0;            // index of the style's format in cellStyleXfs
    int builtinId = -1;      // built-in style id, -1 for none
    int iLevel = 0;          // outline level of a row or column level style
    bool customBuiltin = false;
    bool hidden = false;
};

// One element of a custom table style.
struct table_style_element {
    int type = 27;   // table_style_type_enum; 27 wholeTable when the XML has no type
    int dxfId = 0;   // index into dxfs
    int size = 0;    // band size
};

// One custom table style.
struct table_style {
    bool table = false;
    bool pivot = false;
    std::string name;
    std::vector<table_style_element> elements;
};

// The tableStyles element.
struct table_styles {
    std::string defaultTableStyle;
    std::string defaultPivotStyle;
    std::vector<table_style> styles;

    table_styles() = default;
    table_styles(const table_styles&) = default;
    table_styles& operator=(const table_styles&) = default;
    table_styles(table_styles&& other) noexcept;
    // Moves the names and the styles; the source is left empty.
    table_styles& operator=(table_styles&& other) noexcept;
};

// The colors element.
struct style_colors {
    std::vector<uint64_t> indexedColors;   // one ARGB value per rgbColor
    std::vector<kiv::color_t> mruColors;
};

// A workbook's style sheet, owned by its style manager. Move-only (the number-format
// table cannot be copied).
struct style_sheet {
    style_colors colors;
    num_fmt_t numFmts;
    std::vector<font_t> fonts;           // font 0 is the default font
    std::vector<border_t> borders;
    std::vector<fill_t> fills;
    std::vector<xf_t> cellStyleXfs;      // entry 0 is the format of "normal"
    std::vector<xf_t> cellXfs;           // a style id indexes this list; 0 is the default
    std::unordered_map<std::string, cell_style> cellStyles;  // by style name
    std::vector<dxf_t> dxfs;
    table_styles tableStyles;
    // The styles part's extLst element as read (slicer and timeline styles and
    // other extensions), written back after the colours; empty when none.
    std::string extLst;

    // An empty style sheet.
    style_sheet();
    ~style_sheet();
    style_sheet(style_sheet&& other) noexcept;
    // Moves every member; the source is left empty.
    style_sheet& operator=(style_sheet&& other) noexcept;
};

}  // namespace kiv::mta
