// The flag attributes of the workbookPr and calcPr elements with the record
// fields that hold them, in the order the workbook writer writes them; the
// workbook part's reader and writer share them.
#pragma once

#include <array>

#include "dovan/core/components/src/workbook_data.h"

namespace kiv::workbook_fields {

// Pairs an attribute name with a pointer to the bool member that holds it, so a loop over a table
// can read or write record.*field without naming the flags one by one. The Record parameter keeps
// the two tables apart: a calc_properties_t member in a workbook_pr_flag row does not compile.
template <typename Record>
struct flag_t {
    const char* name;
    bool Record::*field;
};

using workbook_pr_flag = flag_t<workbook_properties_t>;
using calc_pr_flag = flag_t<calc_properties_t>;

// The size 15 catches a surplus row but not a missing one: with 14 rows the last entry would hold
// a null name and a null member pointer, so change the number together with the list.
inline constexpr std::array<workbook_pr_flag, 15> workbook_pr_flags{{
    {"date1904", &workbook_properties_t::date1904},
    {"showBorderUnselectedTables", &workbook_properties_t::showBorderUnselectedTables},
    {"filterPrivacy", &workbook_properties_t::filterPrivacy},
    {"promptedSolutions", &workbook_properties_t::promptedSolutions},
    {"showInkAnnotation", &workbook_properties_t::showInkAnnotation},
    {"backupFile", &workbook_properties_t::backupFile},
    {"saveExternalLinkValues", &workbook_properties_t::saveExternalLinkValues},
    {"hidePivotFieldList", &workbook_properties_t::hidePivotFieldList},
    {"showPivotChartFilter", &workbook_properties_t::showPivotChartFilter},
    {"allowRefreshQuery", &workbook_properties_t::allowRefreshQuery},
    {"publishItems", &workbook_properties_t::publishItems},
    {"checkCompatibility", &workbook_properties_t::checkCompatibility},
    {"autoCompressPictures", &workbook_properties_t::autoCompressPictures},
    {"refreshAllConnections", &workbook_properties_t::refreshAllConnections},
    {"dateCompatibility", &workbook_properties_t::dateCompatibility},
}};

// The size must follow the list here too: 7 rows, 7 entries.
inline constexpr std::array<calc_pr_flag, 7> calc_pr_flags{{
    {"fullCalcOnLoad", &calc_properties_t::fullCalcOnLoad},
    {"iterate", &calc_properties_t::iterate},
    {"fullPrecision", &calc_properties_t::fullPrecision},
    {"calcCompleted", &calc_properties_t::calcCompleted},
    {"calcOnSave", &calc_properties_t::calcOnSave},
    {"concurrentCalc", &calc_properties_t::concurrentCalc},
    {"forceFullCalc", &calc_properties_t::forceFullCalc},
}};

}  // namespace kiv::workbook_fields
