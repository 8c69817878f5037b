// Enumerations of conditional formats, data consolidation and data validations.
#pragma once

#include "common/include/enum_names.h"

namespace kiv::mta {

// The identifiers given to the macro are the only source of the XML spellings, so renaming a
// member changes which name the lookup below accepts.
KIV_XML_ENUM(cf_operator_enum, beginsWith, endsWith, between, notBetween, containsText, notContains, equal, notEqual,
             lessThan, lessThanOrEqual, greaterThan, greaterThanOrEqual);
KIV_XML_ENUM(time_period_enum, last7Days, yesterday, today, tomorrow, lastWeek, thisWeek, nextWeek, lastMonth,
             thisMonth, nextMonth);
// Some names recur in cf_operator_enum, but not all match: the negated text test is
// notContainsText here and notContains there.
KIV_XML_ENUM(cf_type_enum, aboveAverage, beginsWith, endsWith, cellIs, colorScale, containsBlanks, containsText,
             containsErrors, dataBar, duplicateValues, expression, iconSet, notContainsBlanks, notContainsText,
             notContainsErrors, timePeriod, top10, uniqueValues);
KIV_XML_ENUM(cfvo_type_enum, min, max, num, percent, percentile, formula);
// Here max comes before min, the reverse of cfvo_type_enum, so convert between the two by name,
// not by number.
KIV_XML_ENUM(data_consolidate_func_enum, average, count, countNums, max, min, product, stdDev, stdDevp, sum, var,
             varp);
KIV_XML_ENUM(data_validation_error_style_enum, information, stop, warning);
KIV_XML_ENUM(data_validation_ime_mode_enum, disabled, noControl, on, off, hiragana, halfAlpha, halfHangul,
             halfKatakana, fullAlpha, fullHangul, fullKatakana);
// Shares its eight comparisons with cf_operator_enum but in another order: between is seventh here
// and third there, so a cast from one to the other would change the meaning.
KIV_XML_ENUM(data_validation_operator_enum, equal, notEqual, lessThan, lessThanOrEqual, greaterThan,
             greaterThanOrEqual, between, notBetween);
KIV_XML_ENUM(data_validation_type_enum, none, custom, time, date, decimal, textLength, list, whole);

// Lookups of XML names; each throws std::runtime_error for a name not in its list.
KIV_XML_ENUM_READ(cf_operator_enum)
KIV_XML_ENUM_READ(time_period_enum)
KIV_XML_ENUM_READ(cf_type_enum)
KIV_XML_ENUM_READ(cfvo_type_enum)
KIV_XML_ENUM_READ(data_consolidate_func_enum)
KIV_XML_ENUM_READ(data_validation_error_style_enum)
KIV_XML_ENUM_READ(data_validation_ime_mode_enum)
KIV_XML_ENUM_READ(data_validation_operator_enum)
KIV_XML_ENUM_READ(data_validation_type_enum)

}  // namespace kiv::mta
