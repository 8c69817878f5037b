// The CSV policy: its settings, the overlap check, and what loads under it
// store.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "interface/csv_policy_impl.h"
#include "interface_fixture.h"

namespace {

using interface_test::cell;
using interface_test::message;

// The fixed head of the overlap message. Tests append the shared characters, each in single quotes
// and parted by commas, and a full stop, as in "' ', ','.".
constexpr const char* overlap =
    "There should be no overlap between the quote character, the set of possible delimiters and the set of "
    "whitespace characters. Offending characters: ";

// For the tests that need files on disk. The settings tests need none and use plain TEST under
// another suite name, because googletest fails a suite that mixes TEST with TEST_F.
class CsvPolicy : public interface_test::scratch_test {};

TEST(CsvPolicySettings, ANewPolicyHasTheDefaults) {
    kiv::iCSVPolicy* p = create_csv_policy();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_delimiter(), ',');
    EXPECT_EQ(p->get_quote(), '"');
    EXPECT_TRUE(p->is_quote_enabled());
    EXPECT_EQ(p->decimal_symbol(), '.');
    // The delimiter and the thousands separator are both ',' by default. That is no conflict: a
    // bare comma splits fields, and a quoted one, as in "1,500", can group digits.
    EXPECT_EQ(p->thousand_separator(), ',');
    EXPECT_EQ(p->group_size(), 3);
    EXPECT_STREQ(p->currency_sign(), "");
    // An unset date format is null, while an unset currency sign is an empty string.
    EXPECT_EQ(p->datetime_format(), nullptr);
}

TEST(CsvPolicySettings, QuotingAndPlainSetters) {
    kiv::iCSVPolicy_impl p;
    // Quoting is switched off by a flag of its own: the quote character is kept, and set_quote()
    // turns quoting on again.
    p.set_no_quote();
    EXPECT_FALSE(p.is_quote_enabled());
    EXPECT_EQ(p.get_quote(), '"');
    p.set_quote('\'');
    EXPECT_TRUE(p.is_quote_enabled());
    EXPECT_EQ(p.get_quote(), '\'');
    p.set_decimal_symbol(',');
    p.set_thousand_separator('.');
    p.set_group_size(4);
    EXPECT_EQ(p.decimal_symbol(), ',');
    EXPECT_EQ(p.thousand_separator(), '.');
    EXPECT_EQ(p.group_size(), 4);
    p.set_datetime_format("%d/%m/%Y");
    // Neither an empty nor a null format clears the one set before.
    p.set_datetime_format("");
    p.set_datetime_format(nullptr);
    EXPECT_STREQ(p.datetime_format(), "%d/%m/%Y");
}

TEST(CsvPolicySettings, CurrencySign) {
    kiv::iCSVPolicy_impl p;
    p.set_currency_sign("EUR");
    // A known message is planted first, so finding it unchanged proves that the empty sign was
    // passed over in silence. A null sign is reported instead, and both leave "EUR" in place.
    kiv::add_msg("untouched");
    p.set_currency_sign("");
    EXPECT_STREQ(p.currency_sign(), "EUR");
    EXPECT_EQ(message(), "untouched");
    p.set_currency_sign(nullptr);
    EXPECT_EQ(message(), "The currency symbol cannot be empty.");
    EXPECT_STREQ(p.currency_sign(), "EUR");
}

// Each setting that makes the quote, the delimiter and the trim characters
// overlap stays in effect and leaves the message naming the shared
// characters in ascending order.
TEST(CsvPolicySettings, OverlapsAreReported) {
    kiv::iCSVPolicy_impl p;
    kiv::add_msg("");
    EXPECT_TRUE(p.set_delimiter(';'));
    EXPECT_EQ(message(), "");

    // The quote is still the default '"', so the delimiter now equals it. The false result reports
    // the overlap; it does not mean that the setting was turned down.
    EXPECT_FALSE(p.set_delimiter('"'));
    EXPECT_EQ(message(), std::string(overlap) + "'\"'.");
    EXPECT_EQ(p.get_delimiter(), '"');

    // Cleared trim characters cannot mend a quote left among the delimiters.
    p.clear_trim_chars();
    EXPECT_EQ(message(), std::string(overlap) + "'\"'.");
    EXPECT_TRUE(p.set_delimiter(','));

    p.add_trim_char(' ');
    // The blank added before shares nothing, but ',' is also the current delimiter.
    p.add_trim_char(',');
    EXPECT_EQ(message(), std::string(overlap) + "','.");
    kiv::add_msg("");
    // Two overlaps at once: ' ' is now both quote and trim character, and ',' is still both
    // delimiter and trim character. The blank (0x20) sorts before the comma (0x2C).
    p.set_quote(' ');
    EXPECT_EQ(message(), std::string(overlap) + "' ', ','.");
    EXPECT_TRUE(p.is_quote_enabled());
    EXPECT_EQ(p.get_quote(), ' ');

    kiv::add_msg("");
    // The trim characters go first. With them gone, the quote ' ' and the delimiter ',' no longer
    // clash with anything, so neither this call nor the next one leaves a message.
    p.clear_trim_chars();
    p.set_quote('"');
    EXPECT_EQ(message(), "");
}

TEST_F(CsvPolicy, WithoutAPolicyTheFirstLineIsAHeader) {
    const std::string path = write("data.csv", "name,price\npears,\"1,500\"\n");
    // A null policy drops the header line, so pears lands in row 1, and keeps 1,500 as text.
    kiv_document* plain = load_csv(path.c_str(), nullptr);
    ASSERT_NE(plain, nullptr) << message();
    EXPECT_EQ(cell(plain, 1, 1), "text:pears");
    EXPECT_EQ(cell(plain, 1, 2), "text:1,500");
    EXPECT_EQ(cell(plain, 2, 1), "empty");

    // With a default policy the first line is data like the others, and fields that look like
    // numbers are stored as numbers.
    kiv_document* kept = load_csv(path.c_str(), create_csv_policy());
    ASSERT_NE(kept, nullptr) << message();
    EXPECT_EQ(cell(kept, 1, 1), "text:name");
    EXPECT_EQ(cell(kept, 2, 1), "text:pears");
    EXPECT_EQ(cell(kept, 2, 2), "int:1500");  // "," groups thousands
    plain->release();
    kept->release();
}

TEST_F(CsvPolicy, SettingsShapeTheLoad) {
    const std::string path = write("data.csv", "a|drop|c\n 1,5 |x|EUR 3\n");
    kiv::iCSVPolicy* p = create_csv_policy();
    EXPECT_TRUE(p->set_delimiter('|'));
    // Columns count from 1. An ignored column leaves its place empty and does not shift the later
    // ones, so "c" is still found in column 3.
    p->ignore_column(2);
    p->add_trim_char(' ');
    // Both symbols have to change: a decimal ',' beside the default separator ',' would fail the
    // load.
    p->set_decimal_symbol(',');
    p->set_thousand_separator('.');
    p->set_currency_sign("EUR");
    kiv_document* doc = load_csv(path.c_str(), p);
    ASSERT_NE(doc, nullptr) << message();
    EXPECT_EQ(cell(doc, 1, 1), "text:a");
    EXPECT_EQ(cell(doc, 1, 2), "empty");
    EXPECT_EQ(cell(doc, 2, 2), "empty");
    EXPECT_EQ(cell(doc, 1, 3), "text:c");
    // " 1,5 " loses its blanks to the trim character, and the decimal ',' makes the rest 1.5.
    EXPECT_EQ(cell(doc, 2, 1), "double:1.5");
    EXPECT_EQ(cell(doc, 2, 3), "int:3");
    doc->release();
}

TEST_F(CsvPolicy, EqualDecimalSymbolAndSeparatorFailTheLoad) {
    const std::string path = write("data.csv", "1,2\n");
    kiv::iCSVPolicy* p = create_csv_policy();
    // The setter accepts the clash with the default separator; it is the load that checks the pair
    // and fails.
    p->set_decimal_symbol(',');
    EXPECT_EQ(load_csv(path.c_str(), p), nullptr);
    EXPECT_EQ(message(), "The decimal point and the thousands separator cannot use the same character.");
    // The policy was not taken: it still serves a load.
    p->set_decimal_symbol('.');
    kiv_document* doc = load_csv(path.c_str(), p);
    ASSERT_NE(doc, nullptr) << message();
    EXPECT_EQ(cell(doc, 1, 2), "int:2");
    doc->release();
}

TEST_F(CsvPolicy, TheDocumentTakesThePolicyOver) {
    const std::string path = write("data.csv", "1,2,3\n");
    kiv::iCSVPolicy* p = create_csv_policy();
    p->ignore_column(3);
    kiv_document* first = load_csv(path.c_str(), p);
    ASSERT_NE(first, nullptr) << message();
    EXPECT_EQ(static_cast<kiv::iDocument_impl*>(first)->get_csv_policy(), p);

    // The handle stays usable while its document lives, for settings and loads.
    p->ignore_column(1);
    kiv_document* second = load_csv(path.c_str(), p);
    ASSERT_NE(second, nullptr) << message();
    EXPECT_EQ(cell(second, 1, 1), "empty");
    EXPECT_EQ(cell(second, 1, 2), "int:2");
    // The policy already belongs to the first document, so the second used it without owning it,
    // and releasing the second leaves the handle valid.
    EXPECT_EQ(static_cast<kiv::iDocument_impl*>(second)->get_csv_policy(), nullptr);
    second->release();

    // Released with its document, the policy is refused, not read.
    first->release();
    EXPECT_EQ(load_csv(path.c_str(), p), nullptr);
    EXPECT_EQ(message(), "Unknown CSV policy.");
}

TEST_F(CsvPolicy, OnePolicyServesLoadsOnSeveralThreads) {
    std::string text;
    // Lines run from "1,x,y,-1" to "2000,x,y,-2000". The checks below look at the last row, which
    // a load that stopped early would not have.
    for (int r = 1; r <= 2000; ++r) text += std::to_string(r) + ",x,y," + std::to_string(-r) + "\n";
    const std::string path = write("data.csv", text);
    kiv::iCSVPolicy* p = create_csv_policy();
    p->ignore_column(2);
    // Sized before the threads start, so the vector never reallocates and each thread writes to a
    // slot of its own without a lock.
    std::vector<kiv_document*> docs(4, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing i while the threads run.
    for (size_t i = 0; i < docs.size(); ++i) threads.emplace_back([&, i] { docs[i] = load_csv(path.c_str(), p); });
    // The documents may be read, and the one holding the policy released, once no thread is
    // loading any more.
    for (auto& t : threads) t.join();
    int holders = 0;
    for (kiv_document* doc : docs) {
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(cell(doc, 2000, 1), "int:2000");
        EXPECT_EQ(cell(doc, 2000, 2), "empty");
        EXPECT_EQ(cell(doc, 2000, 3), "text:y");
        EXPECT_EQ(cell(doc, 2000, 4), "int:-2000");
        if (static_cast<kiv::iDocument_impl*>(doc)->get_csv_policy()) ++holders;
    }
    // Which load takes the policy over depends on timing, but exactly one may: two holders would
    // both own the same policy.
    EXPECT_EQ(holders, 1);
    for (kiv_document* doc : docs) doc->release();
}

}  // namespace

namespace {

// A percentage reads its decimal point as the policy's numbers do.
TEST_F(CsvPolicy, PercentagesFollowTheDecimalSymbol) {
    // The first two fields are quoted, the first because its decimal comma would otherwise split
    // it.
    const std::string path = write("data.csv", "\"12,5%\",\"12.5%\",50%\n");
    kiv::iCSVPolicy* p = create_csv_policy();
    p->set_decimal_symbol(',');
    p->set_thousand_separator('.');
    kiv_document* doc = load_csv(path.c_str(), p);
    ASSERT_NE(doc, nullptr) << message();
    // 12,5 % is 12.5 / 100 = 0.125.
    EXPECT_EQ(cell(doc, 1, 1), "double:0.125");
    EXPECT_EQ(cell(doc, 1, 2), "text:12.5%");  // "." groups thousands here
    EXPECT_EQ(cell(doc, 1, 3), "double:0.5");
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    // The cell holds the fraction, and the built-in format 10, "0.00%", shows it as a percentage
    // again.
    EXPECT_EQ(style_numfmt_id(ws_cell_style(ws, 1, 1)), 10);
    doc->release();
}

// A file that is not UTF-8 is read as Windows-1252 from its first line that
// is not, with a message naming that line: every text stored, and the CSV
// written from it, is UTF-8. Lines before it stay as UTF-8 read them.
TEST_F(CsvPolicy, TextThatIsNotUtf8IsReadAsWindows1252) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> texts;  // A1, A2, A3
        const char* message;
    } cases[] = {
        {"latin1.csv", "name\r\nJos\xE9\r\n\x80 5 \x93x\x94\r\n", {"name", "José", "€ 5 “x”"},
         "Line 2 of the file is not UTF-8: the file is read as Windows-1252 from that line on."},
        // A quoted line break inside the first field; old line ends of CR alone.
        {"cr.csv", "\"a\rb\"\r\xC3\xA9t\xE9\rok", {"a\rb", "Ã©té", "ok"},
         "Line 3 of the file is not UTF-8: the file is read as Windows-1252 from that line on."},
        // UTF-8 up to line 2, then a legacy tail.
        {"mixed.csv", "caf\xC3\xA9\nna\xC3\xAFve\nZ\xFCrich", {"café", "naïve", "Zürich"},
         "Line 3 of the file is not UTF-8: the file is read as Windows-1252 from that line on."},
        {"utf8.csv", "\xEF\xBB\xBF\xE2\x82\xAC\nx\n\xF0\x9F\x98\x80", {"€", "x", "😀"}, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        // Planted so that the pure UTF-8 case can show that its load left no message.
        kiv::add_msg("untouched");
        kiv_document* doc = load_csv(path.c_str(), create_csv_policy());
        ASSERT_NE(doc, nullptr) << message();
        EXPECT_EQ(message(), c.message);
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
        std::vector<std::string> texts;
        for (int row = 1; row <= 3; ++row) {
            const char* t = ws_get_text(ws, row, 1);
            // A cell without text gives null, from which a std::string must not be built.
            texts.push_back(t ? t : "(none)");
        }
        EXPECT_EQ(texts, c.texts);
        const std::string out = file("out.csv");
        ASSERT_EQ(doc_save_to_csv(doc, out.c_str()), 1);
        const std::string written = interface_test::read_file(out);
        // The second text is the one looked for because it needs no quoting in any of the cases
        // and so stands in the output as it is.
        EXPECT_NE(written.find(c.texts[1]), std::string::npos);
        doc->release();
    }
}

// Workbooks given as CSV are refused, saying what they are.
TEST_F(CsvPolicy, PackagesAreNoCsv) {
    // The eight signature bytes are padded with 504 zeros to 512, the size of a compound file's
    // header. The zeros need the count constructor, since a literal would end at the first one.
    const std::string xls = write("book.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    const struct {
        std::string path;
        const char* what;
    } cases[] = {
        {interface_test::data_file("xlsx/openpyxl_mixed.xlsx"),
         " is a zip archive holding an Office Open XML package (such as an xlsx workbook), not comma-separated "
         "text: it is not loaded as CSV."},
        {xls, " is an OLE compound file (such as an xls workbook), not comma-separated text: it is not loaded as CSV."},
    };
    for (const auto& c : cases) {
        // Loads with and without a policy treat the lines differently, so the refusal is checked
        // for both.
        for (const bool with_policy : {false, true}) {
            EXPECT_EQ(load_csv(c.path.c_str(), with_policy ? create_csv_policy() : nullptr), nullptr);
            EXPECT_EQ(message(), "The file " + c.path + c.what);
        }
    }
}

}  // namespace
