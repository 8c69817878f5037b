// Enumerations of a worksheet's page layout, views, properties, protection and
// embedded objects.
#pragma once

#include "common/include/enum_names.h"

namespace kiv::mta {

KIV_XML_ENUM(universal_measure_enum, pt, pc, pi, mm, cm, in);
KIV_XML_ENUM(print_comments_enum, none, asDisplayed, atEnd);
KIV_XML_ENUM(print_error_enum, blank, dash, displayed, NA);
KIV_XML_ENUM(orientation_enum, ___default, landscape, portrait);
KIV_XML_ENUM(page_order_enum, downThenOver, overThenDown);
KIV_XML_ENUM(pane_enum, topLeft, topRight, bottomLeft, bottomRight);
KIV_XML_ENUM(pane_state_enum, frozen, frozenSplit, split);
KIV_XML_ENUM(sheet_view_type_enum, normal, pageBreakPreview, pageLayout);
KIV_XML_ENUM(axis_enum, axisValues, axisCol, axisRow, axisPage);
KIV_XML_ENUM(pivot_area_type_enum, none, normal, origin, topEnd, data, button, all);
KIV_XML_ENUM(phonetic_type_enum, fullwidthKatakana, halfwidthKatakana, Hiragana, noConversion);
KIV_XML_ENUM(phonetic_alignment_enum, noControl, center, left, distributed);
KIV_XML_ENUM(data_view_aspect_type_enum, DVASPECT_CONTENT, DVASPECT_ICON);
KIV_XML_ENUM(ole_update_enum, OLEUPDATE_ALWAYS, OLEUPDATE_ONCALL);
KIV_XML_ENUM(web_source_type_enum, range, label, chart, sheet, autoFilter, pivotTable, printArea, query);
KIV_XML_ENUM(algorithm_name_enum, none, MD2, MD4, MD5, RIPEMD128, RIPEMD160, SHA1, SHA256, SHA384, SHA512,
             WHIRLPOOL);

// The hash algorithm names as the protection elements spell them: the name at
// position p is algorithm_name_enum p + 1.
inline constexpr char HASH_ALGORITHM_NAMES[] =
    "MD2, MD4, MD5, RIPEMD-128, RIPEMD-160, SHA-1, SHA-256, SHA-384, SHA-512, WHIRLPOOL";
// Those names by position (entry p names algorithm_name_enum p + 1).
inline constexpr auto HASH_ALGORITHM_NAME_ARRAY =
    ::kiv::enum_detail::split_names<::kiv::enum_detail::count_names(HASH_ALGORITHM_NAMES)>(HASH_ALGORITHM_NAMES);

// Lookups of XML names; each throws std::runtime_error for a name not in its list.
KIV_XML_ENUM_READ(universal_measure_enum)
KIV_XML_ENUM_READ(print_comments_enum)
KIV_XML_ENUM_READ(print_error_enum)
KIV_XML_ENUM_READ(orientation_enum)
KIV_XML_ENUM_READ(page_order_enum)
KIV_XML_ENUM_READ(pane_enum)
KIV_XML_ENUM_READ(pane_state_enum)
KIV_XML_ENUM_READ(sheet_view_type_enum)
KIV_XML_ENUM_READ(axis_enum)
KIV_XML_ENUM_READ(pivot_area_type_enum)
KIV_XML_ENUM_READ(phonetic_type_enum)
KIV_XML_ENUM_READ(phonetic_alignment_enum)
KIV_XML_ENUM_READ(data_view_aspect_type_enum)
KIV_XML_ENUM_READ(ole_update_enum)
KIV_XML_ENUM_READ(web_source_type_enum)

// Range check of a number; throws std::runtime_error outside 0..10.
KIV_XML_ENUM_RANGE_CHECK(algorithm_name_enum)

}  // namespace kiv::mta
