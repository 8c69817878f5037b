/*
 * Checks the conversion between enumeration values and the names used in XML. Each enumeration has
 * a comma-separated list text, which the readers search, and a compile-time array of names, which
 * enum_value_name indexes; a value is the position of its name in both. An enumerator whose XML
 * name is a C++ keyword carries the prefix "___", which is dropped on writing and optional on
 * reading. Reordering an enumeration therefore changes the numbers expected here.
 */
#include "mta/table/style/style_enums.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace kiv::mta;

// Runs `f` and returns the std::runtime_error message it throws ("" for none).
template <class F>
std::string error_of(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        // Catching the base class also lets a test see the message of a different standard
        // exception, and the text comparison then fails with it.
        return e.what();
    }
    return "";
}

TEST(EnumNames, ListTextsAreTheEnumeratorNamesJoined) {
    // "double" is a keyword and cannot be an enumerator, hence "___double" between the plain
    // names.
    EXPECT_STREQ(ENUM_LIST_OF_underline_enum, "none, single, singleAccounting, ___double, doubleAccounting");
    EXPECT_STREQ(ENUM_LIST_OF_pattern_type_enum,
                 "none, solid, mediumGray, darkUp, darkDown, darkVertical, darkHorizontal, darkGray, darkGrid, "
                 "darkTrellis, gray0625, gray125, lightUp, lightDown, lightVertical, lightHorizontal, lightTrellis, "
                 "lightGray, lightGrid");
    EXPECT_EQ(ENUM_NAMES_OF_pattern_type_enum.size(), 19u);
    EXPECT_EQ(ENUM_NAMES_OF_border_style_enum.size(), 14u);
    EXPECT_EQ(ENUM_NAMES_OF_table_style_type_enum.size(), 28u);
    EXPECT_EQ(int(table_style_type_enum::wholeTable), 27);
    // gray125 is the twelfth name in the list above, so its value is 11.
    EXPECT_EQ(int(pattern_type_enum::gray125), 11);
    EXPECT_EQ(int(border_style_enum::___double), 12);
}

TEST(EnumNames, ReadingNames) {
    // Both spellings give the same value: the XML name and the enumerator's own name with its
    // prefix.
    EXPECT_EQ(get_border_style_enum_value(kiv::xml_value("double")), border_style_enum::___double);
    EXPECT_EQ(get_border_style_enum_value(kiv::xml_value("___double")), border_style_enum::___double);
    EXPECT_EQ(get_border_style_enum_value(kiv::xml_value("none")), border_style_enum::none);
    EXPECT_EQ(get_border_style_enum_value(kiv::xml_value("thick")), border_style_enum::thick);
    EXPECT_EQ(get_underline_enum_value(kiv::xml_value("doubleAccounting")), underline_enum::doubleAccounting);
    EXPECT_EQ(get_font_family_enum_pos(kiv::xml_value("Decorative")), font_family_enum::Decorative);
    EXPECT_EQ(get_h_align_enum_value(kiv::xml_value("centerContinuous")), h_align_enum::centerContinuous);
    EXPECT_EQ(get_v_align_enum_value(kiv::xml_value("distributed")), v_align_enum::distributed);
    EXPECT_EQ(get_table_style_type_enum_value(kiv::xml_value("blankRow")), table_style_type_enum::blankRow);
    EXPECT_EQ(get_font_scheme_enum_value(kiv::xml_value("major")), font_scheme_enum::major);
    EXPECT_EQ(get_v_align_run_enum_value(kiv::xml_value("superscript")), v_align_run_enum::superscript);

    // A name must match a whole list item. "__double" has one underscore too few, and "thick," and
    // "no ne" must not match through the list's separators or by skipping a space.
    for (const char* bad : {"Double", "double ", "", "__double", "thick,", "no ne"}) {
        EXPECT_EQ(error_of([&] { get_border_style_enum_value(kiv::xml_value(bad)); }),
                  std::string("invalid enumeration string value: \"") + bad + "\"")
            << bad;
    }
    // The position search reports a null list or a null name as -1; it is the get_..._value
    // readers that turn an unknown name into an exception.
    EXPECT_EQ(kiv::get_enum_value_position(nullptr, "none"), -1);
    EXPECT_EQ(kiv::get_enum_value_position(ENUM_LIST_OF_pattern_type_enum, nullptr), -1);
    EXPECT_EQ(kiv::get_enum_value_position("a, ___b, c", "b"), 1);
    EXPECT_EQ(kiv::get_enum_value_position("a, ___, c", ""), -1);   // "___" alone has no XML name
    EXPECT_EQ(kiv::get_enum_value_position("a, ___, c", "___"), 1);
}

TEST(EnumNames, RangeChecks) {
    // The last valid value of each enumeration is its size less one: underline has five names, so
    // 4 is accepted and 5 is refused.
    EXPECT_EQ(get_underline_enum_value(4), underline_enum::doubleAccounting);
    EXPECT_EQ(get_font_family_enum_value(5), font_family_enum::Decorative);
    EXPECT_EQ(get_v_align_run_enum_value(0), v_align_run_enum::baseline);
    EXPECT_EQ(error_of([] { get_underline_enum_value(5); }), "Enumeration subscript out of bounds: 5\"");
    EXPECT_EQ(error_of([] { get_underline_enum_value(-1); }), "Enumeration subscript out of bounds: -1\"");
    EXPECT_EQ(error_of([] { get_v_align_run_enum_value(3); }), "Enumeration subscript out of bounds: 3\"");
    EXPECT_EQ(error_of([] { get_font_family_enum_value(6); }), "Enumeration subscript out of bounds: 6\"");
}

TEST(EnumNames, WritingNames) {
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_border_style_enum, 12), "double");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_underline_enum, 3), "double");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_pattern_type_enum, 0), "none");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_pattern_type_enum, 18), "lightGrid");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_gradient_type_enum, 1), "path");
    // Unlike the checked conversions from int, writing a value outside the array gives an empty
    // string and does not throw.
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_pattern_type_enum, 19), "");
    EXPECT_EQ(kiv::enum_value_name(ENUM_NAMES_OF_pattern_type_enum, -1), "");
    // Three underscores and the six letters of "double" make 9, so len leaves out any terminating
    // zero.
    EXPECT_EQ(ENUM_NAMES_OF_border_style_enum[12].len, 9);  // the prefix stays in the array
    EXPECT_EQ(kiv::compiler_string{}.to_string_(), "");

    // Every name reads back to its own value.
    for (int v = 0; v < int(ENUM_NAMES_OF_table_style_type_enum.size()); ++v) {
        const std::string name = kiv::enum_value_name(ENUM_NAMES_OF_table_style_type_enum, v);
        EXPECT_EQ(int(get_table_style_type_enum_value(kiv::xml_value(name.c_str()))), v) << name;
    }
    // This loop passes through value 12, where the written "double" differs from the stored
    // "___double" and must still read back as 12.
    for (int v = 0; v < int(ENUM_NAMES_OF_border_style_enum.size()); ++v) {
        const std::string name = kiv::enum_value_name(ENUM_NAMES_OF_border_style_enum, v);
        EXPECT_EQ(int(get_border_style_enum_value(kiv::xml_value(name.c_str()))), v) << name;
    }
}

// The name arrays are built at compile time.
static_assert(ENUM_NAMES_OF_h_align_enum.size() == 8);
// A wrong length stops the build, before a test can run.
static_assert(ENUM_NAMES_OF_v_align_enum[4].len == 11);

}  // namespace
