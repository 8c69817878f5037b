// Row and column insertion and deletion of the cell table. Rows and columns
// are 1-based. A band over the whole sheet (columns 1..16384 for a row edit,
// rows 1..1048576 for a column edit) also moves the row or column attributes
// and sizes; a band over the whole table also moves the outline.
#include <algorithm>
#include <utility>

#include "common/include/errors.h"
#include "mta/formula/formula_shift.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

// Swaps the caller's own variables. The edit methods take their bounds by value, so a reversed
// band such as columns 7..3 is accepted and the outside caller's arguments stay as they were.
void order(int& a, int& b) {
    if (a > b) std::swap(a, b);
}

}  // namespace

// Changes nothing in the table. insert_row runs this itself, so calling it first is optional.
bool Table::test_insert_row(int a, int b, int row, int n) const {
    if (!valid_row(row)) return refuse("Starting row out of range.");
    if (!valid_col(a) || !valid_col(b)) return refuse("Column out of range.");
    if (n < 1) return refuse("Insert at least one row.");
    order(a, b);
    // Data anywhere in the band counts, whatever the insertion row.
    if (static_cast<long long>(last_data_row(a, b)) + n > row_count_) {
        // With 100 rows and a last data row of 98, inserting 2 gives 100 and passes, while 3 gives
        // 101 and is refused. The sum is taken in long long so that a huge n can't overflow int.
        return refuse("Cannot insert row because it would push non-empty cells off the end of the table.");
    }
    // The chain stops at the first refusal, so later checks don't run once one has failed.
    return merges_.test_insert_row(a, b, row, n) && tabledefs_.test_insert_row(a, b, row, n) &&
           formula_areas_kept_(true, true, a, b, row, n);
}

// Every step that can refuse comes before the first move, so a false return leaves cells, merges
// and names where they were. The moves then run between begin_line_edit__ and end_line_edit__.
bool Table::insert_row(int a, int b, int row, int n) {
    order(a, b);
    // The test orders only its own copies of a and b, which is why they are also ordered above:
    // the edit record and the shifts below use them as a low and a high end.
    if (!test_insert_row(a, b, row, n)) return false;
    const formula::line_edit_t edit{true, true, table_id_, a, b, row, n, row_count_, sheet_order()};
    lines_editing_(edit);
    std::vector<formula::formula_cell*> formulas;
    // Last point of refusal. begin_line_edit__ is reached only when the texts fit, and the vector
    // passed to it must reach end_line_edit__ unchanged along with the same edit. A refusal here
    // comes after lines_editing_, so that call isn't always followed by lines_edited_.
    if (!texts_fit_(edit) || !formula_model_->begin_line_edit__(edit, formulas)) return false;
    if (a == 1 && b == max_cols) {
        row_attrs_.insert(row, n, row_attrs_.default_value());
        row_heights_->insert_lines(row, n);
    }
    // The test has ensured n is at least 1; a negative count would become a huge one in this cast.
    columns_.shift_row_down(a, b, row, static_cast<unsigned long>(n));
    merges_.insert_row(a, b, row, n);
    get_defined_name_manager().insert_row(*this, a, b, row, n);
    tabledefs_.insert_row__(a, b, row, n);
    // Compared with the table's own width, not max_cols: in a table of 100 columns, a band of
    // 1..100 moves the outline but leaves row attributes and heights alone.
    if (a == 1 && b == col_count_) row_outline_.insert_lines(row, n);
    move_features_on_insert__(true, a, b, row, n);
    formula_model_->end_line_edit__(edit, formulas);
    lines_edited_(edit);
    return true;
}

// Needs no check against the end of the table, since a deletion pushes no cells outward.
bool Table::test_delete_row(int a, int b, int first, int last) const {
    if (!valid_row(first) || !valid_row(last)) return refuse("Row out of range.");
    if (!valid_col(a) || !valid_col(b)) return refuse("Column out of range.");
    order(a, b);
    order(first, last);
    return merges_.test_delete_row(a, b, first, last) && tabledefs_.test_delete_row(a, b, first, last) &&
           formula_areas_kept_(true, false, a, b, first, last - first + 1);
}

bool Table::delete_row(int a, int b, int first, int last) {
    order(a, b);
    // Must precede the count: rows given as 7 and 5 would otherwise make n equal to -1.
    order(first, last);
    if (!test_delete_row(a, b, first, last)) return false;
    // Both ends are included, so rows 5..7 give 3.
    const int n = last - first + 1;
    const formula::line_edit_t edit{true, false, table_id_, a, b, first, n, row_count_, sheet_order()};
    lines_editing_(edit);
    std::vector<formula::formula_cell*> formulas;
    if (!texts_fit_(edit) || !formula_model_->begin_line_edit__(edit, formulas)) return false;
    if (a == 1 && b == max_cols) {
        row_attrs_.remove(first, last);
        // Takes the last row, whereas the outline's delete_lines below takes a count: for rows
        // 5..7 the calls get (5, 7) and (5, 3).
        row_heights_->remove_lines(first, last);
    }
    columns_.shift_row_up(a, b, first, static_cast<unsigned long>(n));
    merges_.delete_row(a, b, first, last);
    get_defined_name_manager().delete_row(*this, a, b, first, last);
    tabledefs_.delete_row__(a, b, first, last);
    if (a == 1 && b == col_count_) row_outline_.delete_lines(first, n);
    move_features_on_delete__(true, a, b, first, last);
    formula_model_->end_line_edit__(edit, formulas);
    lines_edited_(edit);
    return true;
}

// Here a and b are rows. Merges, tables and formula areas are checked before the data limit, the
// reverse of test_insert_row, so an edit failing both ways is refused for a different reason.
bool Table::test_insert_col(int a, int b, int col, int n) const {
    if (!valid_col(col)) return refuse("Starting column out of range.");
    if (!valid_row(a) || !valid_row(b)) return refuse("Row out of range.");
    if (n < 1) return refuse("Insert at least one column.");
    order(a, b);
    if (!merges_.test_insert_col(a, b, col, n) || !tabledefs_.test_insert_col(a, b, col, n) ||
        !formula_areas_kept_(false, true, a, b, col, n))
        return false;
    // With 50 columns and data up to column 49, one new column just fits (50), and two are refused
    // (51).
    if (static_cast<long long>(last_data_col(a, b)) + n > col_count_) {
        return refuse("Cannot insert column because it would push non-empty cells off the end of the table.");
    }
    return true;
}

bool Table::insert_col(int a, int b, int col, int n) {
    order(a, b);
    if (!test_insert_col(a, b, col, n)) return false;
    const formula::line_edit_t edit{false, true, table_id_, a, b, col, n, col_count_, sheet_order()};
    lines_editing_(edit);
    std::vector<formula::formula_cell*> formulas;
    if (!texts_fit_(edit) || !formula_model_->begin_line_edit__(edit, formulas)) return false;
    if (a == 1 && b == max_rows) {
        // New columns start from a default-constructed attribute, while new rows take the default
        // that row_attrs_ itself holds.
        col_attrs_.insert(col, n, detail::col_attr_t{});
        col_widths_->insert_lines(col, n);
    }
    columns_.shift_col_right(a, b, col, static_cast<unsigned long>(n));
    merges_.insert_col(a, b, col, n);
    get_defined_name_manager().insert_col(*this, a, b, col, n);
    tabledefs_.insert_col__(a, b, col, n);
    if (a == 1 && b == row_count_) col_outline_.insert_lines(col, n);
    move_features_on_insert__(false, a, b, col, n);
    formula_model_->end_line_edit__(edit, formulas);
    lines_edited_(edit);
    return true;
}

bool Table::test_delete_col(int a, int b, int first, int last) const {
    if (!valid_col(first) || !valid_col(last)) return refuse("Column out of range.");
    if (!valid_row(a) || !valid_row(b)) return refuse("Row out of range.");
    order(a, b);
    order(first, last);
    return merges_.test_delete_col(a, b, first, last) && tabledefs_.test_delete_col(a, b, first, last) &&
           formula_areas_kept_(false, false, a, b, first, last - first + 1);
}

// Shared by the four tests. The edit is built only to be asked about, with an empty sheet order,
// and its line limit follows the axis: row_count_ for rows, col_count_ for columns.
bool Table::formula_areas_kept_(bool rows, bool insert, int a, int b, int at, int n) const {
    const formula::line_edit_t edit{rows, insert, table_id_, a, b, at, n, rows ? row_count_ : col_count_, {}};
    return formula_model_->keeps_formula_areas__(edit) && kept_areas_whole_(edit);
}

bool Table::kept_areas_whole_(const formula::line_edit_t& /*edit*/) const { return true; }

// Follows delete_row with the axes exchanged: a and b bound the rows, first and last the columns.
bool Table::delete_col(int a, int b, int first, int last) {
    order(a, b);
    order(first, last);
    if (!test_delete_col(a, b, first, last)) return false;
    const int n = last - first + 1;
    const formula::line_edit_t edit{false, false, table_id_, a, b, first, n, col_count_, sheet_order()};
    lines_editing_(edit);
    std::vector<formula::formula_cell*> formulas;
    if (!texts_fit_(edit) || !formula_model_->begin_line_edit__(edit, formulas)) return false;
    if (a == 1 && b == max_rows) {
        col_attrs_.remove(first, last);
        col_widths_->remove_lines(first, last);
    }
    columns_.shift_col_left(a, b, first, static_cast<unsigned long>(n));
    merges_.delete_col(a, b, first, last);
    get_defined_name_manager().delete_col(*this, a, b, first, last);
    tabledefs_.delete_col__(a, b, first, last);
    if (a == 1 && b == row_count_) col_outline_.delete_lines(first, n);
    move_features_on_delete__(false, a, b, first, last);
    formula_model_->end_line_edit__(edit, formulas);
    lines_edited_(edit);
    return true;
}

void Table::lines_edited_(const formula::line_edit_t& /*edit*/) {}

// Called once the test has passed but before texts_fit_, while all cells are still in their old
// places.
void Table::lines_editing_(const formula::line_edit_t& /*edit*/) {}

// Defined names are checked first, and formulas only if the names raise no fault, so one message
// at most is added. Both checks share a single removal computed from the edit.
bool Table::texts_fit_(const formula::line_edit_t& edit) {
    const auto removal = formula_model_->removal_of__(edit);
    std::string fault = get_defined_name_manager().moved_text_fault__(edit, removal);
    if (fault.empty()) fault = formula_model_->moved_formula_fault__(edit, removal);
    if (fault.empty()) return true;
    add_msg(fault.c_str());
    return false;
}

void Table::structured_refs_removed_(const std::function<bool(tabledef_ref&)>& /*gone*/,
                                     const std::vector<std::string>& /*tables*/) {}

// Comments, hyperlinks and pictures follow the cells of an edit's band.
void Table::move_features_on_insert__(bool rows, int a, int b, int at, int n) {
    // Without this, n = 0 at row 5 would build a range running from row 5 back to row 4.
    if (n <= 0) return;
    move_cell_metadata__(rows, true, a, b, at, n);
    if (rows) {
        // The range is the block of new cells: 3 rows at row 5 over columns 2..4 give rows 5..7,
        // columns 2..4.
        comments_.shift_down(range_t{{0, at, a, true, false, false}, {0, at + n - 1, b, true, false, false}});
        hyperlinks_.insert_row(a, b, at, n);
        get_image_manager().insert_row(table_id_, a, b, at, n);
    } else {
        // The band now fills the row fields: 2 columns at column 3 over rows 1..10 give (1,3) to
        // (10,4).
        comments_.shift_right(range_t{{0, a, at, true, false, false}, {0, b, at + n - 1, true, false, false}});
        hyperlinks_.insert_col(a, b, at, n);
        get_image_manager().insert_col(table_id_, a, b, at, n);
    }
}

void Table::move_features_on_delete__(bool rows, int a, int b, int first, int last) {
    // Metadata takes a count, while the calls below take the last line itself.
    move_cell_metadata__(rows, false, a, b, first, last - first + 1);
    if (rows) {
        comments_.shift_up(range_t{{0, first, a, true, false, false}, {0, last, b, true, false, false}});
        hyperlinks_.delete_row(a, b, first, last);
        get_image_manager().delete_row(table_id_, a, b, first, last);
    } else {
        comments_.shift_left(range_t{{0, a, first, true, false, false}, {0, b, last, true, false, false}});
        hyperlinks_.delete_col(a, b, first, last);
        get_image_manager().delete_col(table_id_, a, b, first, last);
    }
}

}  // namespace kiv::mta
