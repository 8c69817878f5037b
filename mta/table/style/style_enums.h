// Enumerations of the style records (fonts, fills, borders, alignments and table
// styles), shared by the styles part's reader and writer.
#pragma once

#include "common/include/enum_names.h"

namespace kiv::mta {

KIV_XML_ENUM(font_scheme_enum, none, minor, major);
KIV_XML_ENUM(underline_enum, none, single, singleAccounting, ___double, doubleAccounting);
KIV_XML_ENUM(v_align_run_enum, baseline, subscript, superscript);
KIV_XML_ENUM(font_family_enum, unknown, Roman, Swiss, Modern, Script, Decorative);
KIV_XML_ENUM(pattern_type_enum, none, solid, mediumGray, darkUp, darkDown, darkVertical, darkHorizontal, darkGray,
             darkGrid, darkTrellis, gray0625, gray125, lightUp, lightDown, lightVertical, lightHorizontal,
             lightTrellis, lightGray, lightGrid);
KIV_XML_ENUM(border_style_enum, none, thin, dashed, dashDot, dashDotDot, dotted, hair, medium, mediumDashed,
             mediumDashDot, mediumDashDotDot, slantDashDot, ___double, thick);
KIV_XML_ENUM(h_align_enum, general, left, center, right, fill, justify, centerContinuous, distributed);
KIV_XML_ENUM(v_align_enum, bottom, center, top, justify, distributed);
KIV_XML_ENUM(gradient_type_enum, linear, path);  // read by comparing the names
KIV_XML_ENUM(table_style_type_enum, blankRow, firstColumn, firstColumnStripe, firstColumnSubheading,
             firstHeaderCell, firstRowStripe, firstRowSubheading, firstSubtotalColumn, firstSubtotalRow,
             firstTotalCell, headerRow, lastColumn, lastHeaderCell, lastTotalCell, pageFieldLabels,
             pageFieldValues, secondColumnStripe, secondColumnSubheading, secondRowStripe, secondRowSubheading,
             secondSubtotalColumn, secondSubtotalRow, thirdColumnSubheading, thirdRowSubheading,
             thirdSubtotalColumn, thirdSubtotalRow, totalRow, wholeTable);

// Lookups of XML names; each throws std::runtime_error for a name not in its list.
KIV_XML_ENUM_READER(get_font_scheme_enum_value, font_scheme_enum)
KIV_XML_ENUM_READER(get_underline_enum_value, underline_enum)
KIV_XML_ENUM_READER(get_v_align_run_enum_value, v_align_run_enum)
KIV_XML_ENUM_READER(get_font_family_enum_pos, font_family_enum)
KIV_XML_ENUM_READER(get_pattern_type_enum_value, pattern_type_enum)
KIV_XML_ENUM_READER(get_border_style_enum_value, border_style_enum)
KIV_XML_ENUM_READER(get_h_align_enum_value, h_align_enum)
KIV_XML_ENUM_READER(get_v_align_enum_value, v_align_enum)
KIV_XML_ENUM_READER(get_table_style_type_enum_value, table_style_type_enum)

// Range checks of numbers; each throws std::runtime_error outside the enumeration.
KIV_XML_ENUM_RANGE_CHECK(underline_enum)
KIV_XML_ENUM_RANGE_CHECK(v_align_run_enum)
KIV_XML_ENUM_RANGE_CHECK(font_family_enum)

}  // namespace kiv::mta
