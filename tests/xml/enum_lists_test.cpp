// The enumeration name lists shared by the part readers and writers.
#include <gtest/gtest.h>

#include <string>

#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "dovan/xml/xl_xml/enums/cf_enums.h"
#include "mta/table/utils/table_definition/filter_enums.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"
#include "mta/table/style/style_enums.h"
#include "dovan/xml/xl_xml/enums/table_enums.h"
#include "dovan/xml/xl_xml/enums/workbook_enums.h"
#include "part_test_util.h"

namespace {

using namespace kiv::mta;
using xml_test::thrown_text;

// Builds the complete message, quotation marks included. It is compared with EXPECT_EQ, so extra
// words before or after the quoted name would fail the tests that use it.
std::string invalid(const std::string& text) { return "invalid enumeration string value: \"" + text + "\""; }

TEST(EnumLists, CatalogueSizesAndPrefixedNames) {
    struct entry {
        size_t size;
        size_t expected;
    };
    // Each row pairs the size a list has with the size it should have, so adding or removing a
    // name means changing the number here too. The algorithm enumeration and the array of hash
    // names are separate lists with different lengths, 11 and 10.
    const entry sizes[] = {
        {ENUM_NAMES_OF_universal_measure_enum.size(), 6}, {ENUM_NAMES_OF_icon_set_type_enum.size(), 17},
        {ENUM_NAMES_OF_dynamic_filter_type_enum.size(), 35}, {ENUM_NAMES_OF_calendar_type_enum.size(), 14},
        {ENUM_NAMES_OF_filter_operator_enum.size(), 6}, {ENUM_NAMES_OF_datetime_grouping_enum.size(), 6},
        {ENUM_NAMES_OF_sort_method_enum.size(), 3}, {ENUM_NAMES_OF_sort_by_enum.size(), 4},
        {ENUM_NAMES_OF_print_comments_enum.size(), 3}, {ENUM_NAMES_OF_print_error_enum.size(), 4},
        {ENUM_NAMES_OF_orientation_enum.size(), 3}, {ENUM_NAMES_OF_page_order_enum.size(), 2},
        {ENUM_NAMES_OF_phonetic_type_enum.size(), 4}, {ENUM_NAMES_OF_phonetic_alignment_enum.size(), 4},
        {ENUM_NAMES_OF_pane_enum.size(), 4}, {ENUM_NAMES_OF_pane_state_enum.size(), 3},
        {ENUM_NAMES_OF_data_view_aspect_type_enum.size(), 2}, {ENUM_NAMES_OF_ole_update_enum.size(), 2},
        {ENUM_NAMES_OF_sheet_view_type_enum.size(), 3}, {ENUM_NAMES_OF_axis_enum.size(), 4},
        {ENUM_NAMES_OF_pivot_area_type_enum.size(), 7}, {ENUM_NAMES_OF_web_source_type_enum.size(), 8},
        {ENUM_NAMES_OF_tabledef_type_enum.size(), 3}, {ENUM_NAMES_OF_totals_row_func_enum.size(), 10},
        {ENUM_NAMES_OF_xml_space_enum.size(), 2}, {ENUM_NAMES_OF_cf_operator_enum.size(), 12},
        {ENUM_NAMES_OF_time_period_enum.size(), 10}, {ENUM_NAMES_OF_cf_type_enum.size(), 18},
        {ENUM_NAMES_OF_cfvo_type_enum.size(), 6}, {ENUM_NAMES_OF_data_consolidate_func_enum.size(), 11},
        {ENUM_NAMES_OF_data_validation_error_style_enum.size(), 3},
        {ENUM_NAMES_OF_data_validation_ime_mode_enum.size(), 11},
        {ENUM_NAMES_OF_data_validation_operator_enum.size(), 8},
        {ENUM_NAMES_OF_data_validation_type_enum.size(), 8}, {ENUM_NAMES_OF_algorithm_name_enum.size(), 11},
        {ENUM_NAMES_OF_conformance_class_enum.size(), 2}, {ENUM_NAMES_OF_sheet_state_enum.size(), 3},
        {ENUM_NAMES_OF_calc_mode_enum.size(), 3}, {ENUM_NAMES_OF_ref_mode_enum.size(), 2},
        {ENUM_NAMES_OF_comments_enum.size(), 3}, {ENUM_NAMES_OF_objects_enum.size(), 3},
        {ENUM_NAMES_OF_smart_tag_show_enum.size(), 3}, {ENUM_NAMES_OF_target_screen_size_enum.size(), 11},
        {ENUM_NAMES_OF_update_links_enum.size(), 3}, {ENUM_NAMES_OF_table_style_type_enum.size(), 28},
        {formula::ENUM_NAMES_OF_formula_type_enum.size(), 4}, {HASH_ALGORITHM_NAME_ARRAY.size(), 10},
    };
    // A failure reports only the position in the table, counted from 0: entry 1 is the icon set
    // list with its 17 names.
    for (size_t k = 0; k < std::size(sizes); ++k) EXPECT_EQ(sizes[k].size, sizes[k].expected) << "entry " << k;

    // With a start position of 0, rfind can match only at the very beginning, so this tests how
    // the list starts and leaves the rest open. The joined text keeps the three underscores of the
    // C++ names.
    EXPECT_EQ(std::string(ENUM_LIST_OF_icon_set_type_enum).rfind("___3Arrows, ___3ArrowsGray", 0), 0u);
    EXPECT_STREQ(ENUM_LIST_OF_orientation_enum, "___default, landscape, portrait");
    // The XML name starts with a digit, which a C++ identifier cannot do, hence the underscores
    // before the enumerator. The getter finds it from the bare XML text.
    EXPECT_EQ(get_target_screen_size_enum_value(kiv::xml_value("1024x768")), target_screen_size_enum::___1024x768);
    EXPECT_EQ(get_icon_set_type_enum_value(kiv::xml_value("5Rating")), icon_set_type_enum::___5Rating);
    EXPECT_EQ(get_dynamic_filter_type_enum_value(kiv::xml_value("nextYear")), dynamic_filter_type_enum::nextYear);
    EXPECT_EQ(get_data_validation_type_enum_value(kiv::xml_value("whole")), data_validation_type_enum::whole);
    EXPECT_EQ(get_sheet_state_enum_value(kiv::xml_value("veryHidden")), sheet_state_enum::veryHidden);
    EXPECT_EQ(get_xml_space_enum_value(kiv::xml_value("preserve")), xml_space_enum::preserve);
}

TEST(EnumLists, NamesReadWithOrWithoutThePrefixAndNothingElse) {
    // The words default and auto are C++ keywords, so their enumerators carry the prefix as well.
    // Both spellings of default lead to the same enumerator.
    EXPECT_EQ(get_orientation_enum_value(kiv::xml_value("default")), orientation_enum::___default);
    EXPECT_EQ(get_orientation_enum_value(kiv::xml_value("___default")), orientation_enum::___default);
    EXPECT_EQ(get_universal_measure_enum_value(kiv::xml_value("pt")), universal_measure_enum::pt);
    EXPECT_EQ(get_universal_measure_enum_value(kiv::xml_value("in")), universal_measure_enum::in);
    EXPECT_EQ(get_calc_mode_enum_value(kiv::xml_value("auto")), calc_mode_enum::___auto);

    // The match is exact: neither a capital letter nor a space at the end is forgiven, and the
    // message repeats the text just as it was given.
    EXPECT_EQ(thrown_text([] { get_orientation_enum_value(kiv::xml_value("Default")); }), invalid("Default"));
    EXPECT_EQ(thrown_text([] { get_orientation_enum_value(kiv::xml_value("default ")); }), invalid("default "));
    // The empty text is no name of any list.
    EXPECT_EQ(thrown_text([] { get_print_comments_enum_value(kiv::xml_value("")); }), invalid(""));
    // Several lists are tried, with and without prefixed names, so that an empty text is not taken
    // for a bare prefix or for the first entry.
    EXPECT_EQ(thrown_text([] { get_sort_by_enum_value(kiv::xml_value("")); }), invalid(""));
    EXPECT_EQ(thrown_text([] { get_xml_space_enum_value(kiv::xml_value("")); }), invalid(""));
    EXPECT_EQ(thrown_text([] { get_cf_type_enum_value(kiv::xml_value("")); }), invalid(""));
}

TEST(EnumLists, WritingUsesTheXmlNameAndNothingOutsideTheList) {
    // The index counts from 0, and the name comes back without the underscores: value 0 is ___auto
    // in C++ and "auto" in the XML.
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_calc_mode_enum, 0), "auto");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_border_style_enum, 12), "double");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_target_screen_size_enum, 10), "1920x1200");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_sort_method_enum, 2), "stroke");
    // This list has three names, so 0 to 2 are valid. One past the end and -1 both give an empty
    // text instead of an exception, so a caller has to test for it; the getters that check an
    // integer throw.
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_sort_method_enum, 3), "");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_sort_method_enum, -1), "");
    EXPECT_EQ(kiv::enum_value_name(formula::ENUM_NAMES_OF_formula_type_enum, 3), "dataTable");
}

TEST(EnumLists, IntegerChecksAndHashAlgorithmNames) {
    // The closing quotation mark is part of the message and follows the number, so each use below
    // adds it after its own number.
    const std::string bounds = "Enumeration subscript out of bounds: ";
    EXPECT_EQ(thrown_text([] { get_underline_enum_value(5); }), bounds + "5\"");
    EXPECT_EQ(thrown_text([] { get_underline_enum_value(-1); }), bounds + "-1\"");
    // The last valid value, next to the first one that is refused: 4 passes, while 5 and -1 throw.
    EXPECT_EQ(get_underline_enum_value(4), underline_enum::doubleAccounting);
    EXPECT_EQ(thrown_text([] { get_font_family_enum_value(6); }), bounds + "6\"");
    // The list has 11 names, so 10 is the last index and 11 the first outside it.
    EXPECT_EQ(thrown_text([] { get_algorithm_name_enum_value(11); }), bounds + "11\"");
    EXPECT_EQ(thrown_text([] { get_error_value_enum_value(9); }), bounds + "9\"");

    // The override is a filler. No node is fed in this test; the struct exists only so that
    // hash_algorithm_value can be called on an object.
    struct reader : kiv::shared_xml_assignment {
        kiv::xml::sxml::status_t assign_node__(const kiv::xml::sxml::xml_node_t*) override {
            return kiv::xml::sxml::status_t::skipped;
        }
    };
    const reader r;
    EXPECT_EQ(r.hash_algorithm_value(kiv::xml_value("SHA-512")), algorithm_name_enum::SHA512);
    EXPECT_EQ(r.hash_algorithm_value(kiv::xml_value("MD2")), algorithm_name_enum::MD2);
    EXPECT_EQ(r.hash_algorithm_value(kiv::xml_value("WHIRLPOOL")), algorithm_name_enum::WHIRLPOOL);
    // Hash names are looked up in the spelling of the array, with the hyphen. A name that is not
    // found turns into index -1 and fails the range check, so the message shows -1 and not the
    // text, unlike the other name getters.
    EXPECT_EQ(thrown_text([&] { r.hash_algorithm_value(kiv::xml_value("SHA512")); }), bounds + "-1\"");
    // Counted from 0, index 8 is the ninth of the 10 names. The hyphen is in the array although
    // the enumerator is called SHA512.
    EXPECT_EQ(HASH_ALGORITHM_NAME_ARRAY[8].to_string_(), "SHA-512");
}

}  // namespace
