// The example program: shows the library at work. Today it drives a cell
// table directly: fill cells, clear some, read a range back, and show the
// message a refused write leaves.
#include <cstdio>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace {

kiv::range_t range(int r1, int c1, int r2, int c2) {
    return kiv::range_t{{0, r1, c1, true, false, false}, {0, r2, c2, true, false, false}};
}

void print_range(const kiv::mta::Table& table, const kiv::range_t& r) {
    const auto m = table.get_range_value(r);
    for (std::size_t i = 0; i < m.size().row; ++i) {
        for (std::size_t j = 0; j < m.size().column; ++j) {
            switch (m.get_type(i, j)) {
                case mdds::mtm::element_numeric: std::printf("%10g", m.get_numeric(i, j)); break;
                case mdds::mtm::element_integer: std::printf("%10d", m.get_integer(i, j)); break;
                case mdds::mtm::element_boolean: std::printf("%10s", m.get_boolean(i, j) ? "TRUE" : "FALSE"); break;
                case mdds::mtm::element_string: std::printf("%10s", m.get_string(i, j).c_str()); break;
                default: std::printf("%10s", "."); break;
            }
        }
        std::printf("\n");
    }
}

}  // namespace

int main() {
    kiv::mta::Table sheet(kiv::Rect<long long>{}, kiv::max_rows, kiv::max_cols);
    sheet.set_name("Sheet1");
    for (int row = 1; row <= 4; ++row) {
        sheet.set_value(row, 1, row);
        sheet.set_value(row, 2, row * 1.5);
        sheet.set_value(row, 3, row % 2 == 0);
    }
    sheet.set_value(4, 4, kiv::mta::mtv_error_type{static_cast<int>(kiv::mta::error_value_enum::div0)});
    std::printf("A1:D4 after filling:\n");
    print_range(sheet, range(1, 1, 4, 4));

    sheet.delete_range_value(range(2, 2, 3, 3));
    std::printf("after clearing B2:C3:\n");
    print_range(sheet, range(1, 1, 4, 4));

    sheet.get_merge_cell_manager().merge(range(6, 1, 7, 2), false);
    if (!sheet.set_value(7, 2, 1)) std::printf("writing B7 inside the merged A6:B7: %s\n", kiv::runtime_message::get().c_str());
    if (!sheet.set_value(0, 1, 1)) std::printf("writing row 0: %s\n", kiv::runtime_message::get().c_str());

    std::printf("data rows %d..%d, columns %d..%d\n", sheet.first_data_row(), sheet.last_data_row(0, 0),
                sheet.first_data_col(), sheet.last_data_col(0, 0));
    return 0;
}
