// The example program: a client of the shared library that uses nothing but
// its C functions. It creates a workbook and fills a sheet cell by cell
// (numbers, texts, booleans, dates, errors, formulas with cached results,
// sizes, hidden rows, view and print settings), loads a CSV file under a
// policy, saves the results as xlsx and as CSV, loads the xlsx back, and
// shows the last message wherever a call fails.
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

    // Cells of every kind, written and read through the ws_ functions.
    ws_set_text(sheet, 1, 1, "item");
    ws_set_text(sheet, 1, 2, "amount");
    ws_set_text(sheet, 2, 1, "apples");
    ws_set_num(sheet, 2, 2, 12);              // stored as an integer
    ws_set_text(sheet, 3, 1, "pears");
    ws_set_num(sheet, 3, 2, 7.5);             // stored as a double
    ws_set_text(sheet, 4, 1, "total");
    ws_set_formula(sheet, 4, 2, "=SUM(B2:B3)");
    ws_set_formula_num(sheet, 4, 2, 19.5);    // the cached result; nothing is calculated
    ws_set_text(sheet, 5, 1, "checked");
    ws_set_boolean(sheet, 5, 2, 1);
    ws_set_text(sheet, 6, 1, "since");
    ws_set_datetime(sheet, 6, 2, 45000.5);    // gets a date format
    ws_set_text(sheet, 7, 1, "ratio");
    ws_set_error(sheet, 7, 2, ERROR_DIV0);
    report("a text of invalid UTF-8:", ws_set_text(sheet, 8, 1, "\xff") != 0);
    report("a formula without expression:", ws_set_formula(sheet, 8, 1, " = ") != 0);
    std::printf("%-44s %s = %g (cell type %d), formula \"%s\" cached %g\n", "read back:", ws_get_text(sheet, 2, 1),
                ws_get_num(sheet, 2, 2), ws_cell_type(sheet, 2, 2), ws_get_formula_expr(sheet, 4, 2),
                ws_get_num(sheet, 4, 2));
    std::printf("%-44s %.1f (cell type %d), error code %d, boolean %d\n", "date serial:", ws_get_datetime(sheet, 6, 2),
                ws_cell_type(sheet, 6, 2), ws_get_error(sheet, 7, 2), ws_get_boolean(sheet, 5, 2));
    ws_set_custom_col_width(sheet, 1, 1, 14, COL_WIDTH_CHAR);
    ws_set_custom_row_height(sheet, 1, 1, 24, ROW_HEIGHT_POINT);
    ws_set_row_hidden(sheet, 7, 7, 1);
    ws_set_zoom(sheet, 125);
    ws_set_split_cell(sheet, 2, 1);           // the heading row stays in view
    ws_set_display_gridlines(sheet, 0);
    ws_set_paper(sheet, 9);                   // A4
    ws_set_page_orientation(sheet, ORIENT_LANDSCAPE);
    ws_set_left_margin(sheet, 0.5);
    ws_set_page_header(sheet, "&CStock");
    double width = 0;
    ws_get_custom_col_width(sheet, 1, 1, &width, COL_WIDTH_CHAR);
    std::printf("%-44s %g characters, zoom %d, paper %d\n", "column A:", width, ws_zoom(sheet), ws_paper(sheet));
    const std::string stock = (dir / "stock.xlsx").string();
    if (report("saving the filled sheet as xlsx:", doc_save(blank, stock.c_str()) != 0)) {
        doc_release(blank);
        blank = doc_load(stock.c_str());
        if (report("loading it back:", blank != nullptr))
            std::printf("%-44s %s\n", "its sheet:", wb_sheet_name(doc_get_workbook(blank), 0));
    }
    if (blank) doc_release(blank);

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
