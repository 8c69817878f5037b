// Enumerations of table parts, of the xml:space setting of texts and of formula
// types. The xml:space, table type, totals function and formula type enumerations are declared
// with the model; their name lists are here.
#pragma once

#include "common/include/enum_names.h"
#include "mta/formula/formula_prop.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "mta/types/cell_types.h"

namespace kiv::mta {

KIV_XML_ENUM_NAMES(tabledef_type_enum, worksheet, queryTable, xml);
static_assert(int(tabledef_type_enum::xml) == 2 && ENUM_NAMES_OF_tabledef_type_enum.size() == 3);
KIV_XML_ENUM_NAMES(totals_row_func_enum, none, average, count, countNums, custom, min, max, stdDev, sum, var);
static_assert(int(totals_row_func_enum::var) == 9 && ENUM_NAMES_OF_totals_row_func_enum.size() == 10);
KIV_XML_ENUM_NAMES(xml_space_enum, ___default, preserve);
static_assert(int(xml_space_enum::preserve) == 1 && ENUM_NAMES_OF_xml_space_enum.size() == 2);

// Lookups of XML names; each throws std::runtime_error for a name not in its list.
KIV_XML_ENUM_READ(tabledef_type_enum)
KIV_XML_ENUM_READ(totals_row_func_enum)
KIV_XML_ENUM_READ(xml_space_enum)

}  // namespace kiv::mta

namespace kiv::mta::formula {

// Read by comparing the names (the sheet grid reader); written by its names.
KIV_XML_ENUM_NAMES(formula_type_enum, normal, shared, array, dataTable);
static_assert(int(formula_type_enum::dataTable) == 3 && ENUM_NAMES_OF_formula_type_enum.size() == 4);

}  // namespace kiv::mta::formula
