// The example program: a client of the shared library that uses nothing but
// its C functions. It creates a workbook, loads a CSV file under a policy,
// saves the result as xlsx and as CSV, loads the xlsx back, and shows the
// last message wherever a call fails.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interface/kiv.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Prints the outcome of a call: "ok" or the last message.
bool report(const char* what, bool ok) {
    std::printf("%-44s %s\n", what, ok ? "ok" : run_msg());
    return ok;
}

}  // namespace

int main() {
    std::printf("kiv %s\n\n", lib_version());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kiv_example";
    std::filesystem::create_directories(dir);
    const std::string csv_in = (dir / "prices.csv").string();
    const std::string csv_out = (dir / "prices_out.csv").string();
    const std::string xlsx = (dir / "prices.xlsx").string();

    // A new workbook refuses to be saved until it has a worksheet and a name.
    kiv_document* blank = doc_create();
    report("saving a new workbook:", doc_save(blank, xlsx.c_str()));
    kiv_workbook* wb = doc_get_workbook(blank);
    kiv_worksheet* sheet = wb_add_worksheet(wb, "Notes");
    std::printf("%-44s %s\n", "added a worksheet:", sheet ? wb_sheet_name(wb, 0) : run_msg());
    report("saving it without a file name:", doc_save(blank, nullptr));
    doc_release(blank);

    // A CSV file with semicolons, decimal commas and a column to leave out.
    std::ofstream(csv_in, std::ios::binary) << "item;code;price;since\n"
                                               "apples;A1;1.234,50;2024-03-01\n"
                                               "pears, green;P7;2,75;2024-03-15\n"
                                               "plums;Q2;EUR 0,99;2024-04-02\n";
    kiv_csv_policy* policy = doc_create_csv_policy();
    report("a '\"' delimiter (it is the quote):", set_delimiter(policy, '"'));
    report("a ';' delimiter:", set_delimiter(policy, ';'));
    set_decimal_symbol(policy, ',');
    set_thousand_separator(policy, '.');
    set_currency_sign(policy, "EUR");
    ignore_column(policy, 2);
    kiv_document* doc = doc_load_csv(csv_in.c_str(), policy);
    if (!report("loading the CSV file under the policy:", doc != nullptr)) return 1;
    kiv_workbook* loaded = doc_get_workbook(doc);
    std::printf("%-44s %d (\"%s\")\n", "worksheets:", wb_sheet_count(loaded), wb_sheet_name(loaded, 0));

    // The sheet written back as CSV: numbers as numbers, column 2 empty.
    if (report("saving the sheet as CSV:", doc_save_to_csv(doc, csv_out.c_str()) != 0))
        std::printf("%s\n", read_file(csv_out).substr(3).c_str());

    // As an xlsx package, then loaded back.
    report("saving as xlsx without a file name:", doc_save(doc, nullptr));
    if (report("saving as xlsx:", doc_save(doc, xlsx.c_str()) != 0)) {
        report("loading it while it is open:", doc_load(xlsx.c_str()) != nullptr);
        doc_release(doc);
        doc = doc_load(xlsx.c_str());
        if (report("loading the xlsx back:", doc != nullptr))
            std::printf("%-44s %d\n", "worksheets read back:", wb_sheet_count(doc_get_workbook(doc)));
    }
    if (doc) doc_release(doc);
    report("loading a CSV file as xlsx:", doc_load(csv_in.c_str()) != nullptr);
    std::printf("\nlast message: %s\n", run_msg());

    std::filesystem::remove_all(dir);
    return 0;
}
