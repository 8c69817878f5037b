// The C functions: their forms, and null handles and texts refused with a
// message instead of being followed.
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "interface_fixture.h"

namespace {

using interface_test::message;

// The document family converts bool to int; the policy family passes bool on.
static_assert(std::is_same_v<decltype(doc_save(nullptr, nullptr)), int>);
// decltype does not evaluate its operand, so these calls with null never run. A changed return
// type stops the build instead of failing a test.
static_assert(std::is_same_v<decltype(doc_save_to_csv(nullptr, nullptr)), int>);
static_assert(std::is_same_v<decltype(is_quote_enabled(nullptr)), bool>);
static_assert(std::is_same_v<decltype(set_delimiter(nullptr, ',')), bool>);

// Each call must both return its failure value and leave the message that names the missing
// handle.
TEST(CLayer, NullDocumentAndWorkbookHandlesAreRefused) {
    constexpr const char* no_doc = "The document handle is null.";
    EXPECT_EQ(doc_get_workbook(nullptr), nullptr);
    EXPECT_EQ(message(), no_doc);
    // The same text is expected several times in a row. Without clearing it, the message of the
    // call before would let the next check pass even if that call set none.
    kiv::add_msg("");
    EXPECT_EQ(doc_save(nullptr, "x.xlsx"), 0);
    EXPECT_EQ(message(), no_doc);
    kiv::add_msg("");
    EXPECT_EQ(doc_save_to_csv(nullptr, "x.csv"), 0);
    EXPECT_EQ(message(), no_doc);
    kiv::add_msg("");
    // The release returns nothing, so the message is all that can be checked.
    doc_release(nullptr);
    EXPECT_EQ(message(), no_doc);

    constexpr const char* no_wb = "The workbook handle is null.";
    kiv::add_msg("");
    EXPECT_EQ(wb_add_worksheet(nullptr, "A"), nullptr);
    EXPECT_EQ(message(), no_wb);
    kiv::add_msg("");
    // -1 keeps a null handle apart from a workbook without sheets, which would count 0.
    EXPECT_EQ(wb_sheet_count(nullptr), -1);
    EXPECT_EQ(message(), no_wb);
    kiv::add_msg("");
    EXPECT_EQ(wb_sheet_name(nullptr, 0), nullptr);
    EXPECT_EQ(message(), no_wb);
}

TEST(CLayer, NullPolicyHandlesAreRefused) {
    // One helper serves the whole family: it clears the message, runs the call, which checks its
    // own failure value, and then compares the message.
    const std::string no_policy = "The CSV policy handle is null.";
    // Every policy function, with its failure value.
    const auto refused = [&](auto&& call, const char* name) {
        kiv::add_msg("");
        call();
        // The texts compared are the same for each function, so the name is added to show which
        // one failed.
        EXPECT_EQ(message(), no_policy) << name;
    };
    // Getters of a character fail with '\0', those of a text with a null pointer and group_size
    // with 0. Setters without a result are judged by the message alone.
    refused([] { EXPECT_EQ(get_delimiter(nullptr), '\0'); }, "get_delimiter");
    refused([] { EXPECT_FALSE(set_delimiter(nullptr, ';')); }, "set_delimiter");
    refused([] { EXPECT_EQ(get_quote(nullptr), '\0'); }, "get_quote");
    refused([] { set_quote(nullptr, '\''); }, "set_quote");
    refused([] { set_no_quote(nullptr); }, "set_no_quote");
    refused([] { EXPECT_FALSE(is_quote_enabled(nullptr)); }, "is_quote_enabled");
    refused([] { add_trim_char(nullptr, ' '); }, "add_trim_char");
    refused([] { clear_trim_chars(nullptr); }, "clear_trim_chars");
    refused([] { ignore_column(nullptr, 1); }, "ignore_column");
    refused([] { EXPECT_EQ(decimal_symbol(nullptr), '\0'); }, "decimal_symbol");
    refused([] { set_decimal_symbol(nullptr, ','); }, "set_decimal_symbol");
    refused([] { EXPECT_EQ(thousand_separator(nullptr), '\0'); }, "thousand_separator");
    refused([] { set_thousand_separator(nullptr, '.'); }, "set_thousand_separator");
    refused([] { EXPECT_EQ(group_size(nullptr), 0); }, "group_size");
    refused([] { set_group_size(nullptr, 2); }, "set_group_size");
    refused([] { EXPECT_EQ(currency_sign(nullptr), nullptr); }, "currency_sign");
    refused([] { set_currency_sign(nullptr, "$"); }, "set_currency_sign");
    refused([] { EXPECT_EQ(datetime_format(nullptr), nullptr); }, "datetime_format");
    refused([] { set_datetime_format(nullptr, "%Y"); }, "set_datetime_format");
}

TEST(CLayer, NullTextsAreRefusedWhereTheyWouldBeRead) {
    EXPECT_EQ(doc_load(nullptr), nullptr);
    EXPECT_EQ(message(), "The file name can not be empty.");
    kiv::add_msg("");
    // The policy is a real one, so the refusal can only come from the missing file name.
    EXPECT_EQ(doc_load_csv(nullptr, doc_create_csv_policy()), nullptr);
    EXPECT_EQ(message(), "The file name can not be empty.");
    kiv_csv_policy* p = doc_create_csv_policy();
    // Here the handle is valid and only the text is null, so the message is about the symbol and
    // not about the handle.
    set_currency_sign(p, nullptr);
    EXPECT_EQ(message(), "The currency symbol cannot be empty.");

    // A null worksheet name asks for the next free one.
    kiv_document* doc = doc_create();
    // The workbook is new and has no sheets yet, which makes "Sheet1" the first free name.
    kiv_workbook* wb = doc_get_workbook(doc);
    ASSERT_NE(wb_add_worksheet(wb, nullptr), nullptr);
    EXPECT_STREQ(wb_sheet_name(wb, 0), "Sheet1");
    // With one sheet, 0 is the only valid index. One past the end and -1 both give a null pointer.
    EXPECT_EQ(wb_sheet_name(wb, 1), nullptr);
    EXPECT_EQ(wb_sheet_name(wb, -1), nullptr);
    doc_release(doc);
}

TEST(CLayer, BoolResultsAreZeroOrOne) {
    kiv_document* doc = doc_create();
    ASSERT_NE(wb_add_worksheet(doc_get_workbook(doc), "S"), nullptr);
    // The document is valid and has a sheet, so the missing path is the reason for the 0.
    EXPECT_EQ(doc_save(doc, nullptr), 0);
    // The process id in the name keeps test runs at the same time from writing to the same file.
    const std::string path = (std::filesystem::temp_directory_path() / ("kiv_c_layer_bool_" + std::to_string(::getpid()) + ".csv")).string();
    // The comparison is with exactly 1, not just any nonzero value. On a failure the last message
    // is printed as the reason.
    EXPECT_EQ(doc_save_to_csv(doc, path.c_str()), 1) << message();
    std::filesystem::remove(path);
    doc_release(doc);
}

}  // namespace
