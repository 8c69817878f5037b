// A structured reference to a table (list object) as a formula names it.
#pragma once

#include <string>
#include <string_view>

namespace kiv::mta {

// The part of a table a structured reference covers.
enum class tabledef_item_enum : int {
    headers = 1,   // "#Headers"
    this_row = 2,  // "#This Row" (also the at sign)
    data = 4,      // "#Data"
    totals = 8,    // "#Totals"
    all = 16,      // "#All"
};

struct tabledef_ref {
    std::string table_name;
    std::string first_column;  // empty: no column named
    std::string last_column;   // empty: one column (or none)
    tabledef_item_enum item = tabledef_item_enum::this_row;
    // Every item the reference names, as bits of tabledef_item_enum: the
    // keywords met and 2 for the at sign. `item` keeps the last one written
    // (a column name sets it to 2); this set keeps them all, so that
    // [[#Headers],[Price]] still prints and evaluates as the header cell.
    int items = 0;
    // Written without a table name ([Price], [@Price] in a table's own
    // cells): `table_name` is the table holding the formula's cell, and the
    // text prints without it, as written.
    bool implied_table = false;
    // Written as the table's name alone (Table1): its data rows, printed
    // as written.
    bool bare = false;

    // Stores an escaped column name as the first column, or as the last when
    // the first is set. The escape "'" must precede one of # ' [ ]; false for
    // an empty text, a bad escape or when both columns are set already.
    bool set_column(std::string_view text);
};

}  // namespace kiv::mta
