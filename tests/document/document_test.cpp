/*
 * Runs whole documents from end to end: CSV text is loaded, saved and read back, saving is refused
 * when the active sheet is not a worksheet, and documents are built on four threads at once. Files
 * live in a temp_dir_t that removes itself. For the thread test, build_and_describe turns a
 * document into one string, so that runs can be compared by plain equality.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "document/document_fixture.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/document/xml_doc_access.h"
#include "dovan/parts/part.h"
#include "mta/table/csv/csv_policy.h"
#include "python_runner.h"

namespace {

using document_test::book_t;
using document_test::clear_message;
using document_test::last_message;

// Owns a fresh folder for one test and deletes it with its contents at scope end. Documents that
// use paths from file() should be finished by then.
class temp_dir_t {
public:
    temp_dir_t() {
        // The process id separates test programs running at the same time, and the counter
        // separates folders within one program. It is atomic so that threads may create folders
        // too.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("kiv_document_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~temp_dir_t() {
        // The overload with an error code does not report failures by throwing, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Binary mode keeps line ends as they are on disk, so sizes can be compared. A file that can't be
// opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Document, CsvThroughTheDocument) {
    temp_dir_t dir;
    const std::string input = dir.file("in.csv");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // load_csv opens the file.
    std::ofstream(input) << "name,qty\r\nbolt,12\r\n\"nut, small\",2.5\r\n";
    kiv::xml_document_t doc;
    doc.set_current_file_format(kiv::file_format_enum::grid);
    kiv::mta::csv::csv_policy_t policy;
    ASSERT_TRUE(doc.load_csv(input, &policy)) << last_message();
    kiv::workbook_t* wb = doc.get_workbook();
    ASSERT_EQ(wb->get_worksheet_count(), 1);
    EXPECT_EQ(wb->get_sheet_name(0), "Sheet1");
    EXPECT_EQ(wb->get_worksheet(size_t{0})->get_worktables().size(), 1u);
    kiv::worktable_t* table = wb->get_active_worktable();
    ASSERT_NE(table, nullptr);
    // Rows and columns count from 1. The third line's first field has lost its quotes but kept the
    // comma inside them.
    EXPECT_EQ(table->get_cell(3, 1).get_text(), "nut, small");
    double qty = 0;
    ASSERT_TRUE(table->get_cell(2, 2).get_num_value(&qty));
    EXPECT_EQ(qty, 12);

    const std::string output = dir.file("out.csv");
    ASSERT_TRUE(doc.save_to_csv(output, nullptr)) << last_message();
    const std::string saved = read_file(output);
    // The quotes have to come back on saving, or the comma would split the field in two.
    EXPECT_NE(saved.find("\"nut, small\""), std::string::npos);
    EXPECT_NE(saved.find("bolt"), std::string::npos);
    // Another program reads the saved file back as the same rows.
    const std::string check = "/usr/bin/python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], "
                              "encoding='utf-8-sig'))); sys.exit(0 if rows[2][0]=='nut, small' and rows[1][1]=='12' "
                              "else 1)\" " + output;
    // The outside check is skipped where this interpreter is not installed; the searches in the
    // text above still apply.
    if (std::filesystem::exists("/usr/bin/python3")) {
        EXPECT_EQ(test_python::system(check), 0) << saved;
    }

    kiv::xml_document_t missing;
    EXPECT_FALSE(missing.load_csv(dir.file("none.csv"), nullptr));
}

TEST(Document, CsvSaveNeedsAWorksheet) {
    temp_dir_t dir;
    book_t empty;
    // Clearing first makes sure the message compared below was left by this call.
    clear_message();
    EXPECT_FALSE(empty.doc.save_to_csv(dir.file("x.csv"), nullptr));
    EXPECT_EQ(last_message(), "The type of the current active sheet is not \"worksheet\".");

    // A chart sheet (read from a file) as the active sheet.
    book_t book({"Data"});
    kiv::Sheet chart;
    chart.name = "Chart";
    // Inserted at position 0, which moves Data to position 1. This is why set_active_sheet(1) is
    // needed before the save that succeeds.
    book.wb->add_worksheet(chart, 0);
    auto& sheets = book.wb->get_sheets();
    sheets[0].kind = 2;
    clear_message();
    EXPECT_FALSE(book.doc.save_to_csv(dir.file("chart.csv"), nullptr));
    EXPECT_EQ(last_message(), "The type of the current active sheet is not \"worksheet\".");
    // The refusal must come before the output file is opened, so that no empty file stays behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("chart.csv")));
    ASSERT_TRUE(book.wb->set_active_sheet(1));
    EXPECT_TRUE(book.doc.save_to_csv(dir.file("data.csv"), nullptr));
}

// Builds one document through most of the model and describes the result.
std::string build_and_describe(const std::string& folder, int n) {
    std::ostringstream out;
    book_t book({"Data", "Calc", ""});
    kiv::workbook_t& wb = *book.wb;
    wb.rename_worksheet(0, "Input");
    wb.move_position(2, 1);
    wb.add_worksheet("Extra", 1)->add_worktable({});
    wb.delete_sheet(std::string_view("Calc"));
    // Prints names with ids, so that both the order after moving and deleting and the id numbering
    // take part in the comparison.
    for (const auto& entry : wb.get_sheets()) out << entry.name << '#' << entry.sheet_id << ' ';

    kiv::worktable_t* input = wb.get_worksheet(std::string_view("Input"))->get_active_worktable();
    for (int r = 1; r <= 50; ++r) {
        // The remainder gives seven different texts over fifty rows: row 1 to row 6, then row 0.
        input->set_string(r, 1, "row " + std::to_string(r % 7));
        input->set_value(r, 2, r * 1.5);
    }
    out << input->set_defined_name({"total", -1}, "Input!B1:B50") << ' ';
    input->set_editable_range({{0, 1, 1}, {0, 5, 5}});
    input->set_editable_range({{0, 7, 1}, {0, 9, 5}});
    input->protect(0xffff, "Secret1!");
    out << input->get_data().protection.password << ' ' << input->editable_range_count() << ' ';
    // The table name contains n, but only the success flag is printed. The description must not
    // depend on n, because runs with different numbers are compared.
    out << (input->add_tabledef("T" + std::to_string(n), {{0, 60, 1}, {0, 65, 3}}, nullptr) != nullptr) << ' ';

    auto& access = *static_cast<kiv::xml_doc_access*>(input->get_doc_model_access());
    out << access.add_ext_key("a.xlsx", "S", "") << access.add_ext_key("b.xlsx", "S", "") << ' ';
    access.remove_all_ext_keys();
    // The ids are printed before and after the reset. A key count shared between documents would
    // make them differ when threads overlap.
    out << access.add_ext_key("c.xlsx", "S", "") << ' ';

    const kiv::shared_string_table_t& sst = *wb.get_shared_string_table();
    sst.init_import_export_map();
    // Asking in row order fixes the order of the export list, which is written out next.
    for (int r = 1; r <= 50; ++r) sst.ask_exported_id(input->get_cell(r, 1).string_index());
    for (int id : sst.get_export_list()) out << sst.get_string_store().get_string(id) << '|';

    book.sheet(0)->set_row_break(10, true);
    out << book.sheet(0)->row_break(0) << ' ';
    // Each n has a file of its own, so parallel runs don't overwrite each other. Only the size
    // goes into the text, not the path.
    const std::string csv = folder + "/out" + std::to_string(n) + ".csv";
    wb.set_active_sheet(wb.get_worksheet_index(std::string_view("Input")));
    // The operands of << are evaluated from left to right, so the file is saved before its size is
    // read.
    out << book.doc.save_to_csv(csv, nullptr) << ' ' << read_file(csv).size();
    return out.str();
}

// Documents built on several threads at once come out as one at a time.
TEST(Document, FourThreadsBuildDocumentsAlike) {
    temp_dir_t dir;
    // An empty name gives the folder itself.
    const std::string folder = dir.file("");
    std::vector<std::string> alone;
    // The reference results are built one after another, before a second thread exists.
    for (int i = 0; i < 4; ++i) alone.push_back(build_and_describe(folder, i));
    std::vector<std::string> together(4);
    // Repeated because a clash between threads depends on timing and may not show in a single
    // round.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        // Each thread writes to its own element of a vector that is already full size, so no lock
        // is needed. Numbers from 10 on keep the CSV files apart from those of the reference runs.
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] { together[static_cast<size_t>(i)] = build_and_describe(folder, 10 + i); });
        // The strings may be read only after every thread has ended; the next round also reuses
        // the same file names.
        for (auto& t : threads) t.join();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(together[static_cast<size_t>(i)], alone[static_cast<size_t>(i)]);
    }
    // Guards against descriptions that are equal but wrong: the renamed first sheet must still
    // carry id 1.
    EXPECT_NE(alone[0].find("Input#1"), std::string::npos) << alone[0];
}

}  // namespace
