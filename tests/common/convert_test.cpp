#include "common/include/convert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

template <typename T>
std::string failure_of(std::string_view text) {
    try {
        kiv::to_number<T>(text, true);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "<no failure>";
}

TEST(ToNumber, IntAcceptsTrimmedPlusAndLeadingZeros) {
    struct Case { const char* text; int value; };
    const Case cases[] = {{" 42 ", 42}, {"\t\n42\r\v\f", 42}, {"+7", 7}, {"007", 7},
                          {"-13", -13}, {"+-5", -5}, {"2147483647", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(kiv::to_number<int>(c.text, true), c.value) << c.text;
}

TEST(ToNumber, IntFailuresQuoteTheUntrimmedText) {
    for (const char* text : {"", "+", " + ", "4x", "++4", "1,5", "2147483648", " 4 2 "}) {
        EXPECT_EQ(failure_of<int>(text), std::string("failed to convert string to number: ") + text) << text;
    }
    // Without trimming, white space is a character left over.
    EXPECT_THROW(kiv::to_number<int>(" 42", false), std::invalid_argument);
    // The form without exceptions gives none for the same texts.
    for (const char* text : {"", "+", " + ", "4x", "++4", "1,5", "2147483648", " 4 2 "})
        EXPECT_FALSE(kiv::to_number_or_none<int>(text, true)) << text;
    EXPECT_EQ(kiv::to_number_or_none<int>(" +42 ", true), 42);
    EXPECT_FALSE(kiv::to_number_or_none<double>("1e999", true));
    EXPECT_EQ(kiv::to_number_or_none<double>("2.5", true), 2.5);
}

TEST(ToNumber, RangeOfEachType) {
    EXPECT_EQ(kiv::to_number<unsigned short>("65535", true), 65535);
    EXPECT_THROW(kiv::to_number<unsigned short>("70000", true), std::invalid_argument);
    EXPECT_EQ(kiv::to_number<unsigned char>("255", true), 255);
    EXPECT_THROW(kiv::to_number<unsigned char>("256", true), std::invalid_argument);
    EXPECT_EQ(kiv::to_number<long>("-9223372036854775808", true), std::numeric_limits<long>::min());
    EXPECT_THROW(kiv::to_number<long>("9223372036854775808", true), std::invalid_argument);
    EXPECT_EQ(kiv::to_number<unsigned long>("18446744073709551615", true), 18446744073709551615ul);

    EXPECT_THROW(kiv::to_number<unsigned char>("-1", true), std::invalid_argument);
    EXPECT_THROW(kiv::to_number<unsigned short>("-1", true), std::invalid_argument);
    EXPECT_THROW(kiv::to_number<unsigned long>("-1", true), std::invalid_argument);
    EXPECT_THROW(kiv::to_number<unsigned long>("-0", true), std::invalid_argument);
}

TEST(ToNumber, Double) {
    struct Case { const char* text; double value; };
    const Case cases[] = {{"1e3", 1000.0}, {" 2.5 ", 2.5}, {"+.5", 0.5}, {"-1.25E-2", -0.0125},
                          {"4.9e-324", 4.9e-324}, {"1.7976931348623157e308", 1.7976931348623157e308}};
    for (const auto& c : cases) EXPECT_EQ(kiv::to_number<double>(c.text, true), c.value) << c.text;

    EXPECT_TRUE(std::isinf(kiv::to_number<double>("-Infinity", true)));
    EXPECT_TRUE(std::isinf(kiv::to_number<double>("inf", true)));
    EXPECT_TRUE(std::isnan(kiv::to_number<double>("NaN", true)));

    // A value beyond the range of double is a failure, not an infinity or a zero.
    for (const char* text : {"1,5", "1e400", "-1e400", "1e-400", "0x10", "1e", ""}) {
        EXPECT_EQ(failure_of<double>(text), std::string("failed to convert string to number: ") + text) << text;
    }
    EXPECT_EQ(kiv::to_number<double>("0e-400", true), 0.0);
    EXPECT_EQ(kiv::to_number<double>("0.000", true), 0.0);
}

TEST(ToNumber, DoubleIgnoresTheProcessLocale) {
    // A locale with a decimal comma, when the machine has one.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale here";
    EXPECT_EQ(kiv::to_number<double>("1.5", true), 1.5);
    EXPECT_THROW(kiv::to_number<double>("1,5", true), std::invalid_argument);
    EXPECT_EQ(kiv::trim_double_string(0.5), "0.5");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Convert, VariantType) {
    struct Case { const char* text; int kind; };
    const Case cases[] = {{"12", 1}, {"-2147483648", 1}, {"2147483648", 2}, {"-3000000000", 2},
                          {"99999999999999999999", 2}, {"1.5", 3}, {"-.", 3}, {"1.2.3", 4},
                          {"12a", 4}, {"1e5", 4}, {"", 1}, {"+", 1}};
    for (const auto& c : cases) EXPECT_EQ(kiv::variant_type(c.text), c.kind) << c.text;
    EXPECT_EQ(kiv::variant_type(nullptr), 0);
}

TEST(Convert, TypeOfDouble) {
    struct Case { double x; int kind; };
    const Case cases[] = {{3.0, 1}, {3.5, 3}, {-2147483648.0, 1}, {2147483648.0, 2},
                          {3000000000.0, 2}, {-3000000000.0, 2}, {1e-20, 1},
                          {-9223372036854775808.0, 2}, {9223372036854775808.0, 3}, {1e300, 3},
                          {std::numeric_limits<double>::infinity(), 3},
                          {std::numeric_limits<double>::quiet_NaN(), 3}};
    for (const auto& c : cases) EXPECT_EQ(kiv::type_of_double(c.x), c.kind) << c.x;
}

TEST(Convert, DoubleIsEqual) {
    EXPECT_TRUE(kiv::DoubleIsEqual(1.0, 1.000001));
    EXPECT_FALSE(kiv::DoubleIsEqual(1.0, 1.0000011));
    EXPECT_FALSE(kiv::DoubleIsEqual(std::nan(""), std::nan("")));
    EXPECT_FALSE(kiv::DoubleIsEqual(1.0, std::nan("")));
}

TEST(Convert, TrimDoubleString) {
    struct Case { double x; const char* text; };
    const Case cases[] = {{100, "100"}, {0.5, "0.5"}, {0, "0"}, {-0.0, "-0"}, {1e-7, "0"},
                          {-12.125, "-12.125"}, {1234567.0000004, "1234567"}};
    for (const auto& c : cases) EXPECT_EQ(kiv::trim_double_string(c.x), c.text) << c.x;
}

TEST(Convert, HexStringToNumberReadsOnlyItsText) {
    EXPECT_EQ(kiv::HexStringToNumber("FF00A0B1"), 0xFF00A0B1u);
    EXPECT_EQ(kiv::HexStringToNumber("ff00a0b1"), 0xFF00A0B1u);
    EXPECT_EQ(kiv::HexStringToNumber("FF00A0B1EXTRA"), 0xFF00A0B1u);  // only eight digits are read
    // A short text stops at its terminator; the bytes after it are never read.
    const char buffer[] = {'F', 'F', '\0', 'Z', 'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(kiv::HexStringToNumber(buffer), 0xFFu);
    for (const char* bad : {"", "FF00G0B1", "#FF00A0B", "FF 00"}) {
        EXPECT_THROW(kiv::HexStringToNumber(bad), std::invalid_argument) << bad;
    }
    EXPECT_THROW(kiv::HexStringToNumber(nullptr), std::invalid_argument);
}

TEST(Convert, RGB2StringWritesEightDigitsOnly) {
    char out[10] = "xxxxxxxxx";
    EXPECT_EQ(kiv::RGB2String(out, 0x12FF00A0B1ul), 0);
    EXPECT_EQ(std::string(out, 9), "FF00A0B1x");
}

TEST(Convert, CaseAndLengthOfCStrings) {
    char text[] = "Abc-z\xC3\xA9";
    EXPECT_EQ(kiv::strupr(text), text);
    EXPECT_STREQ(text, "ABC-Z\xC3\xA9");
    EXPECT_STREQ(kiv::strlwr(text), "abc-z\xC3\xA9");
    EXPECT_EQ(kiv::strupr(nullptr), nullptr);
    EXPECT_EQ(kiv::strlwr(nullptr), nullptr);
    EXPECT_EQ(kiv::measure("abc"), 3u);
    EXPECT_EQ(kiv::measure(nullptr), 0u);
}

TEST(Convert, Utf8Strlen) {
    struct Case { std::string_view text; std::size_t count; };
    const Case cases[] = {{"", 0}, {"abc", 3}, {"\xC3\xA9", 1}, {"a\xE2\x82\xAC" "b", 3},
                          {"\xF0\x9F\x98\x80", 1}, {"a\xE2\x82", 2}, {"\x80\x80", 2}, {"\xFF" "a", 2}};
    for (const auto& c : cases) EXPECT_EQ(kiv::utf8_strlen(c.text), c.count);
}

TEST(Convert, PathAndRelationshipId) {
    EXPECT_EQ(kiv::platform_related_pathfile("a/b.xlsx"), "a/b.xlsx");
    EXPECT_EQ(kiv::platform_related_pathfile(""), "");
    EXPECT_EQ(kiv::string_to_relationship_id("rId12"), 12);
    EXPECT_EQ(kiv::string_to_relationship_id("rId7x9"), 7);
    EXPECT_THROW(kiv::string_to_relationship_id("rId"), std::invalid_argument);
    EXPECT_THROW(kiv::string_to_relationship_id(nullptr), std::invalid_argument);
    EXPECT_THROW(kiv::string_to_relationship_id("rId99999999999"), std::out_of_range);
}

TEST(Convert, PasswordHash) {
    struct Case { const char* password; int length; unsigned short hash; };
    const Case cases[] = {{"test", 4, 0xCBEB}, {"password", 8, 0x83AF}, {"abcdefghij", 10, 0xFEF1},
                          {"\xE9", 1, 0xCF98},  // the byte counts as 233, not as a negative char
                          {"test", 0, 0}, {"test", -1, 0}, {nullptr, 3, 0}};
    for (const auto& c : cases) EXPECT_EQ(kiv::GetPasswordHash(c.password, c.length), c.hash);
    // Bytes are read by count, not up to a terminator.
    EXPECT_NE(kiv::GetPasswordHash("ab\0c", 4), kiv::GetPasswordHash("ab", 2));
}

}  // namespace
