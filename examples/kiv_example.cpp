// The example program: a client of the shared library that uses nothing but
// its C functions (interface/kiv.h). It walks the main road:
//   1. create a workbook and fill a sheet with every kind of value, a rich
//      text, a formula with its cached result, a style and sizes;
//   2. save it as an xlsx package;
//   3. load the package into a new document and read every cell back,
//      checking that it holds what was written (the program exits with 1
//      when something differs);
//   4. load a CSV file under a policy and save it as CSV and as xlsx.
// Wherever a call fails, the library's last message (run_msg) tells why.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interface/kiv.h"

namespace {

int mismatches = 0;

// Prints the outcome of a call: "ok" or the last message.
bool report(const char* what, bool ok) {
    std::printf("%-40s %s\n", what, ok ? "ok" : run_msg());
    return ok;
}

std::string text(const char* value) { return value ? value : "(none)"; }
std::string text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

// Prints a value read back and counts it when it is not the one written.
void check(const char* what, const std::string& got, const std::string& written) {
    if (got == written) {
        std::printf("  %-38s %s\n", what, got.c_str());
        return;
    }
    std::printf("  %-38s %s  differs, written: %s\n", what, got.c_str(), written.c_str());
    ++mismatches;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Step 1: one sheet with a value of every kind in column B, labelled in A.
void fill(kiv_workbook* wb, kiv_worksheet* ws) {
    ws_set_text(ws, 1, 1, "item");
    ws_set_text(ws, 1, 2, "amount");
    ws_set_text(ws, 2, 1, "apples");
    ws_set_num(ws, 2, 2, 12);                     // a whole number: stored as an integer
    ws_set_text(ws, 3, 1, "pears");
    ws_set_num(ws, 3, 2, 7.5);                    // stored as a double
    ws_set_text(ws, 4, 1, "total");
    ws_set_formula(ws, 4, 2, "=SUM(B2:B3)");      // kept as "SUM(B2:B3)"
    ws_set_formula_num(ws, 4, 2, 19.5);           // its cached result: nothing is calculated
    ws_set_text(ws, 5, 1, "checked");
    ws_set_boolean(ws, 5, 2, 1);
    ws_set_text(ws, 6, 1, "since");
    ws_set_datetime(ws, 6, 2, 45000.5);           // a day serial; the cell gets a date format
    ws_set_text(ws, 7, 1, "ratio");
    ws_set_error(ws, 7, 2, ERROR_DIV0);

    // Rich text: runs of text, each with the font of a style object.
    kiv_style* bold = wb_make_normal_style(wb);
    style_set_bold(bold, 1);
    kiv_richtext* note = wb_make_richtext(wb);
    rt_append(note, "fresh ", bold);
    rt_append(note, "today", nullptr);
    ws_set_text(ws, 8, 1, "note");
    ws_set_richtext(ws, 8, 2, note);              // the cell takes a copy
    rt_release(note);

    // A style on the heading row, a number format on the amounts.
    ws_set_range_style(ws, 1, 1, 1, 2, bold);
    style_release(bold);
    kiv_style* amounts = wb_make_normal_style(wb);
    style_set_numfmt(amounts, "#,##0.00");
    ws_set_range_style(ws, 2, 2, 4, 2, amounts);
    style_release(amounts);

    // Sizes, and a few view and print settings.
    ws_set_custom_col_width(ws, 1, 1, 25.4, COL_WIDTH_MM);
    ws_set_custom_row_height(ws, 1, 1, 24, ROW_HEIGHT_POINT);
    ws_set_zoom(ws, 125);
    ws_set_split_cell(ws, 2, 1);                  // the heading row stays in view
    ws_set_paper(ws, 9);                          // A4
    ws_set_page_header(ws, "&CStock");

    // A refused call changes nothing and leaves its reason.
    report("a text of invalid UTF-8:", ws_set_text(ws, 9, 1, "\xff") != 0);
}

// Step 3: every cell of fill(), read back from a loaded sheet.
void read_back(kiv_worksheet* ws) {
    check("A2 text", text(ws_get_text(ws, 2, 1)), "apples");
    check("B2 number", text(ws_get_num(ws, 2, 2)), "12");
    check("B2 cell type (1: number)", text(ws_cell_type(ws, 2, 2)), "1");
    check("B3 number", text(ws_get_num(ws, 3, 2)), "7.5");
    check("B4 formula", text(ws_get_formula_expr(ws, 4, 2)), "SUM(B2:B3)");
    check("B4 cached result", text(ws_get_num(ws, 4, 2)), "19.5");
    check("B5 boolean", text(ws_get_boolean(ws, 5, 2)), "1");
    check("B6 date serial", text(ws_get_datetime(ws, 6, 2)), "45000.5");
    check("B6 cell type (4: date-time)", text(ws_cell_type(ws, 6, 2)), "4");
    check("B7 error code (ERROR_DIV0)", text(ws_get_error(ws, 7, 2)), text(ERROR_DIV0));

    kiv_richtext* note = ws_get_richtext(ws, 8, 2);
    check("B8 rich text", text(note ? rt_plain_text(note) : nullptr), "fresh today");
    kiv_style* run_style = nullptr;
    const char* first_run = note ? rt_text(note, 0, &run_style) : nullptr;
    check("B8 first run", text(first_run), "fresh ");
    check("B8 first run bold", text(run_style ? style_bold(run_style) : -1), "1");
    if (run_style) style_release(run_style);
    if (note) rt_release(note);

    kiv_style* heading = ws_get_cell_style(ws, 1, 1);  // a new style object: release it
    check("A1 bold", text(heading ? style_bold(heading) : -1), "1");
    if (heading) style_release(heading);
    kiv_style* amount = ws_get_cell_style(ws, 3, 2);
    check("B3 number format", text(amount ? style_numfmt_code(amount) : nullptr), "#,##0.00");
    if (amount) style_release(amount);

    double width = 0, height = 0;
    ws_get_custom_col_width(ws, 1, 1, &width, COL_WIDTH_MM);
    ws_get_custom_row_height(ws, 1, 1, &height, ROW_HEIGHT_POINT);
    check("column A width (mm)", text(width), "25.4");
    check("row 1 height (points)", text(height), "24");
    int split_row = 0, split_col = 0;
    ws_split_cell(ws, &split_row, &split_col);
    check("zoom, paper, split row", text(ws_zoom(ws)) + ", " + text(ws_paper(ws)) + ", " + text(split_row), "125, 9, 2");
    check("page header", text(ws_page_header(ws)), "&CStock");
}

// Step 4: a CSV file with semicolons, decimal commas and a column to leave out.
void csv_road(const std::filesystem::path& dir) {
    const std::string csv_in = (dir / "prices.csv").string();
    const std::string csv_out = (dir / "prices_out.csv").string();
    const std::string xlsx = (dir / "prices.xlsx").string();
    std::ofstream(csv_in, std::ios::binary) << "item;code;price;since\n"
                                               "apples;A1;1.234,50;2024-03-01\n"
                                               "pears, green;P7;2,75;2024-03-15\n"
                                               "plums;Q2;EUR 0,99;2024-04-02\n";
    kiv_csv_policy* policy = doc_create_csv_policy();
    report("a '\"' delimiter (it is the quote):", set_delimiter(policy, '"'));
    set_delimiter(policy, ';');
    set_decimal_symbol(policy, ',');
    set_thousand_separator(policy, '.');
    set_currency_sign(policy, "EUR");
    ignore_column(policy, 2);
    kiv_document* doc = doc_load_csv(csv_in.c_str(), policy);  // the document takes the policy
    if (!report("loading the CSV file under the policy:", doc != nullptr)) {
        ++mismatches;
        return;
    }
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(doc), 0);
    check("price of apples", text(ws_get_num(ws, 2, 3)), "1234.5");
    check("code column left out", text(ws_get_text(ws, 2, 2)), "(none)");

    // Written back as CSV (numbers as numbers, column 2 empty) and as xlsx.
    if (report("saving the sheet as CSV:", doc_save_to_csv(doc, csv_out.c_str()) != 0))
        std::printf("%s\n", read_file(csv_out).substr(3).c_str());  // after the byte order mark
    report("saving it as xlsx:", doc_save(doc, xlsx.c_str()) != 0);
    doc_release(doc);
}

}  // namespace

int main() {
    std::printf("kiv %s\n\n", lib_version());
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kiv_example";
    std::filesystem::create_directories(dir);
    const std::string stock = (dir / "stock.xlsx").string();

    // 1. A new workbook with one worksheet, filled cell by cell.
    kiv_document* doc = doc_create();
    kiv_workbook* wb = doc_get_workbook(doc);
    report("saving a workbook without worksheet:", doc_save(doc, stock.c_str()) != 0);
    kiv_worksheet* ws = wb_add_worksheet(wb, "Stock");
    if (!report("adding the worksheet \"Stock\":", ws != nullptr)) return 1;
    fill(wb, ws);

    // 2. Saved as an xlsx package; the document is released with every handle it gave.
    const bool saved = report("saving it as xlsx:", doc_save(doc, stock.c_str()) != 0);
    doc_release(doc);
    if (!saved) return 1;

    // 3. Loaded into a new document, its first sheet read back.
    doc = doc_load(stock.c_str());
    if (!report("loading it back:", doc != nullptr)) return 1;
    wb = doc_get_workbook(doc);
    ws = wb_get_sheet(wb, 0);
    std::printf("sheet %d of %d, \"%s\":\n", 1, wb_sheet_count(wb), ws ? ws_name(ws) : run_msg());
    if (ws) read_back(ws);
    doc_release(doc);

    // 4. CSV in, CSV and xlsx out.
    csv_road(dir);

    std::filesystem::remove_all(dir);
    if (mismatches) std::printf("\n%d value(s) differ from what was written\n", mismatches);
    else std::printf("\nevery value read back as written\n");
    return mismatches ? 1 : 0;
}
