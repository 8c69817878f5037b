// Enumerations of the autoFilter and sortState elements and of icon sets.
#pragma once

#include "common/include/enum_names.h"

namespace kiv::mta {

// A C++ identifier cannot begin with a digit, so these names carry leading underscores before the
// number. That number, three, four or five, is the count of icons in the set.
KIV_XML_ENUM(icon_set_type_enum, ___3Arrows, ___3ArrowsGray, ___3Flags, ___3Signs, ___3Symbols, ___3Symbols2,
             ___3TrafficLights1, ___3TrafficLights2, ___4Arrows, ___4ArrowsGray, ___4Rating, ___4RedToBlack,
             ___4TrafficLights, ___5Arrows, ___5ArrowsGray, ___5Quarters, ___5Rating);
// null is an ordinary identifier in C++, not a keyword, so it can stand as an enumerator beside
// the averages and the relative dates.
KIV_XML_ENUM(dynamic_filter_type_enum, null, belowAverage, aboveAverage, M1, M2, M3, M4, M5, M6, M7, M8, M9, M10,
             M11, M12, Q1, Q2, Q3, Q4, yesterday, today, tomorrow, yearToDate, lastWeek, thisWeek, nextWeek,
             lastMonth, thisMonth, nextMonth, lastQuarter, thisQuarter, nextQuarter, lastYear, thisYear, nextYear);
KIV_XML_ENUM(calendar_type_enum, none, gregorian, gregorianArabic, gregorianMeFrench, gregorianUs,
             gregorianXlitEnglish, gregorianXlitFrench, hebrew, hijri, japan, korea, saka, taiwan, thai);
KIV_XML_ENUM(filter_operator_enum, equal, notEqual, lessThan, lessThanOrEqual, greaterThan, greaterThanOrEqual);
// The units run from the finest to the coarsest, so the order of the list is also their order of
// size.
KIV_XML_ENUM(datetime_grouping_enum, second, minute, hour, day, month, year);
KIV_XML_ENUM(sort_method_enum, none, pinYin, stroke);
// value goes by the content of the cells, the other three by how they look.
KIV_XML_ENUM(sort_by_enum, value, cellColor, fontColor, icon);

// Lookups of XML names; each throws std::runtime_error for a name not in its list.
KIV_XML_ENUM_READ(icon_set_type_enum)
KIV_XML_ENUM_READ(dynamic_filter_type_enum)
KIV_XML_ENUM_READ(calendar_type_enum)
KIV_XML_ENUM_READ(filter_operator_enum)
KIV_XML_ENUM_READ(datetime_grouping_enum)
KIV_XML_ENUM_READ(sort_method_enum)
KIV_XML_ENUM_READ(sort_by_enum)

}  // namespace kiv::mta
