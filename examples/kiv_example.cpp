// The example program: shows the library at work. Today it drives a cell
// table directly: fill cells of every kind, style them, clear some, read
// them back through cell views, export the sheet as CSV and import it again.
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/include/errors.h"
#include "mta/table/csv/csv_policy.h"
#include "mta/table/table.h"

namespace {

kiv::range_t range(int r1, int c1, int r2, int c2) {
    return kiv::range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
}

std::string show(const kiv::mta::Table& table, int row, int col) {
    const kiv::mta::cell_t cell = table.get_cell(row, col);
    const auto& value = cell.value();
    char buf[64];
    switch (cell.get_cell_role()) {
        case 2: {
            double x = 0;
            cell.get_num_value(&x);
            std::snprintf(buf, sizeof buf, "%g", x);
            return buf;
        }
        case 3: return std::string(cell.get_text());
        case 4: return std::get<bool>(*value) ? "TRUE" : "FALSE";
        case 5: return kiv::datetime_base_t<1900, true>(std::get<double>(*value)).to_utc_string();
        case 6: return kiv::mta::cell_t::get_error_string(*cell.get_error());
        default: return cell.kind() == 8 ? "=" + std::string(cell.get_formula_expr()) : ".";
    }
}

void print(const char* title, const kiv::mta::Table& table, int rows, int cols) {
    std::printf("%s\n", title);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) std::printf("%20s", show(table, r, c).c_str());
        std::printf("\n");
    }
}

}  // namespace

int main() {
    kiv::mta::Table sheet(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    sheet.set_name("Sheet1");
    sheet.set_string(1, 1, "item");
    sheet.set_string(1, 2, "price");
    sheet.set_string(1, 3, "in stock");
    sheet.set_string(1, 4, "since");
    const char* items[] = {"apples", "pears, green", "plums"};
    for (int i = 0; i < 3; ++i) {
        const int row = i + 2;
        sheet.set_string(row, 1, items[i]);
        sheet.set_value(row, 2, 1.25 * row);
        sheet.set_value(row, 3, row % 2 == 0);
        sheet.set_datetime(row, 4, kiv::datetime_base_t<1900, true>(45000.0 + row));
    }
    sheet.set_value(5, 2, kiv::mta::mtv_error_type{static_cast<int>(kiv::mta::error_value_enum::div0)});
    sheet.set_formula(5, 1, "=SUM(B2:B4)");

    // A bold header row and a framing border around the table.
    kiv::mta::style_settings_t bold;
    kiv::mta::font_t font = sheet.get_default_font();
    font.b = true;
    bold.set_font(font);
    sheet.set_row_style(1, bold);
    sheet.set_custom_row_height(1, 1, 20, kiv::mta::height_unit_enum::point);
    print("A1:D5 after filling:", sheet, 5, 4);
    std::printf("header bold: %s, row 1 height: %g points\n", sheet.get_cell_style(1, 2).get_font().b ? "yes" : "no",
                *sheet.get_custom_row_height(1, 1, kiv::mta::height_unit_enum::point));

    sheet.delete_range_value(range(3, 2, 3, 3));
    print("after clearing B3:C3:", sheet, 5, 4);

    sheet.get_merge_cell_manager().merge(range(7, 1, 8, 2), false);
    if (!sheet.set_value(8, 2, 1)) std::printf("writing B8 inside the merged A7:B8: %s\n", kiv::runtime_message::get().c_str());
    if (!sheet.set_value(0, 1, 1)) std::printf("writing row 0: %s\n", kiv::runtime_message::get().c_str());

    // CSV out and back in.
    const auto file = std::filesystem::temp_directory_path() / "kiv_example.csv";
    if (!sheet.save_to_csv(file.string(), nullptr)) {
        std::printf("CSV export failed: %s\n", kiv::runtime_message::get().c_str());
        return 1;
    }
    kiv::mta::Table copy(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    kiv::mta::csv::csv_policy_t policy;
    if (!copy.load_csv(file.string(), &policy)) {
        std::printf("CSV import failed: %s\n", kiv::runtime_message::get().c_str());
        return 1;
    }
    print("read back from CSV:", copy, 5, 4);
    std::filesystem::remove(file);
    return 0;
}
