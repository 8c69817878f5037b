// Enumerations of the workbook and worksheet records whose values occur in
// the XML of those parts; each is defined by the list of its XML names.
#pragma once

#include "dovan/xml/xl_xml/enums/enum_names.h"

namespace kiv::mta {

// Visibility of a sheet.
KIV_XML_ENUM(sheet_state_enum, visible, hidden, veryHidden);
// Calculation mode of the workbook.
KIV_XML_ENUM(calc_mode_enum, ___auto, autoNoTable, manual);
// Reference style of formulas in the workbook part.
KIV_XML_ENUM(ref_mode_enum, A1, R1C1);
// How objects show in the workbook.
KIV_XML_ENUM(show_objects_enum, none, all, placeholders);
// When links to other workbooks update.
KIV_XML_ENUM(update_links_enum, always, never, userSet);
// Hash algorithms named by protection and file-sharing records. Their XML
// names hold hyphens, so the list is written out here.
enum class crypt_algorithm_enum : int {
    MD2, MD4, MD5, RIPEMD_128, RIPEMD_160, SHA_1, SHA_256, SHA_384, SHA_512, WHIRLPOOL
};
inline constexpr char ENUM_LIST_OF_crypt_algorithm_enum[] =
    "MD2, MD4, MD5, RIPEMD-128, RIPEMD-160, SHA-1, SHA-256, SHA-384, SHA-512, WHIRLPOOL";
// Visibility of a workbook window.
KIV_XML_ENUM(visibility_enum, visible, hidden, veryHidden);

// Printing of comments.
KIV_XML_ENUM(print_comments_enum, none, asDisplayed, atEnd);
// Printing of cell errors.
KIV_XML_ENUM(print_error_enum, blank, dash, displayed, NA);
// Page orientation.
KIV_XML_ENUM(orientation_enum, ___default, landscape, portrait);
// Order in which pages print.
KIV_XML_ENUM(page_order_enum, downThenOver, overThenDown);
// Units of a paper size.
KIV_XML_ENUM(universal_measure_enum, pt, pc, pi, mm, cm, in);
// Kind of a sheet view.
KIV_XML_ENUM(sheet_view_type_enum, normal, pageBreakPreview, pageLayout);
// A pane of a split or frozen view.
KIV_XML_ENUM(pane_enum, topLeft, topRight, bottomLeft, bottomRight);
// How a view is split.
KIV_XML_ENUM(pane_state_enum, frozen, frozenSplit, split);

}  // namespace kiv::mta
