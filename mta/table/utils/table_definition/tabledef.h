// The tables (list objects) of one sheet: the record of one table with its
// columns, and the sheet's table manager. Rows and columns are 1-based; a
// table's range holds its header row (when it has one) and its totals row
// (when it has one).
#pragma once


#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/include/coord.h"
#include "mta/table/utils/table_definition/auto_filter.h"
#include "mta/types/cell_types.h"

namespace kiv::mta {

class Table;

enum class tabledef_type_enum : int { worksheet = 0, queryTable = 1, xml = 2 };

enum class totals_row_func_enum : int {
    none = 0,
    average = 1,
    count = 2,
    countNums = 3,
    custom = 4,
    min = 5,
    max = 6,
    stdDev = 7,
    sum = 8,
    var = 9
};

// The numeric attributes of a table, set and read as one block.
struct tabledef_attr_t {
    int id = -1;
    int connection_id = -1;  // -1: none
    int data_dxf_id = -1;    // differential formats: -1 none
    int table_border_dxf_id = -1;
    int header_row_count = 1;  // 0 or 1
    int header_row_dxf_id = -1;
    int header_row_border_dxf_id = -1;
    int totals_row_count = 0;  // 0 or 1
    int totals_row_dxf_id = -1;
    int totals_row_border_dxf_id = -1;
    bool insert_row = false;
    bool insert_row_shift = false;
    bool totals_row_shown = false;
    bool published = false;

    friend bool operator==(const tabledef_attr_t&, const tabledef_attr_t&) = default;
};

// One column of a table.
struct tabledef_column_t {
    int id = -1;
    int data_dxf_id = -1;
    int header_row_dxf_id = -1;
    int query_table_field_id = -1;
    int totals_row_dxf_id = -1;
    totals_row_func_enum totals_row_function = totals_row_func_enum::none;
    std::string name;
    std::string unique_name;
    std::string totals_row_label;
    std::string data_cell_style;
    std::string header_row_cell_style;
    std::string totals_row_cell_style;
    bool totals_row_formula_array = false;
    bool calculated_column_formula_array = false;
    xml_space_enum calculated_column_formula_space = xml_space_enum::___default;
    bool xml_denormalized = false;  // xmlColumnPr
    int xml_map_id = -1;
    std::string xml_data_type;
    std::string xml_xpath;
    // The totals-row and calculated-column formula texts (empty: none).
    std::string totals_row_formula;
    std::string calculated_column_formula;
};

// A table's style name (empty: no style) and which of its parts the style shows.
struct tabledef_style_info_t {
    std::string name;
    bool show_row_stripes = true;
    bool show_column_stripes = false;
    bool show_first_column = false;
    bool show_last_column = false;
};

inline constexpr std::string_view default_table_style = "TableStyleMedium2";

// The parts of a table's tableStyleInfo element that are written.
enum style_info_part : uint8_t {
    style_info_element = 1,  // the element itself
    style_info_row_stripes = 2,
    style_info_column_stripes = 4,
    style_info_first_column = 8,
    style_info_last_column = 16,
    style_info_all = 31,
};

// The content of one table. The column map holds exactly the current
// columns (name in lower case -> index): column names are unique without
// regard to letter case, as structured references read them. It is rebuilt
// whenever the columns change.
struct tabledef_data_t {
    tabledef_type_enum type = tabledef_type_enum::worksheet;
    range_t range{{0, 0, 0, true, false, false}, {0, 0, 0, true, false, false}};
    tabledef_attr_t attr;
    std::unordered_map<std::string, unsigned long> column_map;
    std::deque<tabledef_column_t> columns;
    std::string display_name;
    std::string comment;
    std::string style_name{default_table_style};
    bool show_row_stripes = true;
    bool show_column_stripes = false;
    bool show_first_column = false;
    bool show_last_column = false;
    // Which parts of the tableStyleInfo element are written (style_info_part
    // bits): all of them for a table made here or whose style was changed
    // since; for a table read from a file, the flags its element gave, and no
    // element when it had none.
    uint8_t style_info_written = style_info_all;
    std::string data_cell_style{default_table_style};
    std::string header_row_cell_style;
    std::string totals_row_cell_style;
    // The table's filter and sort settings; null when it has none.
    std::unique_ptr<auto_filter_t> auto_filter;
    std::unique_ptr<sort_state_t> sort_state;
    // The table part's extLst (alternative text, ...) as read, with the
    // namespace declarations it needs; empty when it has none.
    std::string ext_lst;

    tabledef_data_t() = default;
    // A copy gets a column map and filter records of its own.
    tabledef_data_t(const tabledef_data_t& other);
    tabledef_data_t& operator=(const tabledef_data_t& other);
    tabledef_data_t(tabledef_data_t&&) = default;
    tabledef_data_t& operator=(tabledef_data_t&&) = default;

    // Makes the column map match the columns.
    void rebuild_column_map();
};

// One table (list object) of a sheet. Refusals leave a message and answer
// false; setters ignore arguments they cannot take without a message.
class tabledef_t {
public:
    // A new table of `owner` with the defaults: no columns, a zero range,
    // style "TableStyleMedium2", row stripes, one header row, no totals row.
    explicit tabledef_t(Table& owner);
    tabledef_t(const tabledef_t&) = delete;
    tabledef_t& operator=(const tabledef_t&) = delete;

    tabledef_type_enum get_type() const { return data_.type; }
    tabledef_attr_t get_attr() const { return data_.attr; }
    // Replaces the whole block, id included.
    void set_attr(const tabledef_attr_t& attr);
    int get_id() const { return data_.attr.id; }
    const range_t& get_range() const { return data_.range; }
    // The range cut to its first row.
    range_t get_header_range() const;
    const tabledef_data_t& data() const { return data_; }

    std::string_view get_display_name() const { return data_.display_name; }
    // An empty text is ignored.
    void set_display_name(std::string_view name);
    // The name formulas and the other texts of the workbook know the table
    // by: its display name, or the name the manager files it under when it
    // has none (empty then while it is not filed). Display names are unique
    // in a workbook, names only on their sheet.
    std::string_view reference_name() const {
        if (!data_.display_name.empty() || !filed_name_) return data_.display_name;
        return *filed_name_;
    }
    std::string_view get_comments() const { return data_.comment; }
    // An empty text is ignored.
    void set_comments(std::string_view comment);
    // The extLst element the table part holds, kept as read.
    std::string_view get_ext_lst() const { return data_.ext_lst; }
    void set_ext_lst(std::string text) { data_.ext_lst = std::move(text); }
    unsigned long get_header_count() const { return static_cast<unsigned long>(data_.attr.header_row_count); }
    // Values of 2 and more are ignored.
    void set_header_count(unsigned long count);
    unsigned long get_total_count() const { return static_cast<unsigned long>(data_.attr.totals_row_count); }
    // Values of 2 and more are ignored.
    void set_total_count(unsigned long count);
    bool display_totals_row() const { return data_.attr.totals_row_count != 0; }

    unsigned long get_column_num() const { return static_cast<unsigned long>(data_.columns.size()); }
    // A copy of the column; a record with all defaults when out of range.
    tabledef_column_t get_column(unsigned long index) const;
    // Empty when out of range.
    std::string_view get_column_name(unsigned long index) const;
    // none when out of range.
    totals_row_func_enum get_totals_row_func(unsigned long index) const;
    // Ignored when out of range.
    void set_totals_row_func(unsigned long index, totals_row_func_enum func);
    // The column's totals-row formula text (a custom function's); ignored
    // when out of range.
    void set_totals_row_formula(unsigned long index, std::string text);
    // The first column's totals-row label; empty without columns.
    std::string_view get_totals_row_label() const;
    // Sets the first column's label; ignored for an empty text or without columns.
    void set_totals_row_label(std::string_view label);

    std::string_view get_style_name() const { return data_.style_name; }
    tabledef_style_info_t get_style_info() const {
        return {data_.style_name, data_.show_row_stripes, data_.show_column_stripes, data_.show_first_column,
                data_.show_last_column};
    }
    std::string_view get_data_cell_style() const { return data_.data_cell_style; }
    std::string_view get_header_row_cell_style() const { return data_.header_row_cell_style; }
    std::string_view get_total_row_cell_style() const { return data_.totals_row_cell_style; }
    // The style name setter stores a preset table style or a table style of
    // the workbook's style sheet; the cell style setters store a preset table
    // style name or the name of a cell style of the workbook's style sheet.
    // Other names are ignored.
    void set_style_name(std::string_view name);
    void set_data_cell_style(std::string_view name);
    void set_header_row_cell_style(std::string_view name);
    void set_total_row_cell_style(std::string_view name);
    // Stores the name and the flags when the name is empty (no style), a
    // preset table style or a table style of the workbook's style sheet;
    // otherwise changes nothing and leaves "No such table style: " + name.
    void set_style_info(const tabledef_style_info_t& info);
    // Stores the name and the flags whatever the name: a loaded table keeps
    // the style its file names, defined anywhere or not.
    void keep_style_info(const tabledef_style_info_t& info);
    // Whether the name is a preset table style or a table style that the
    // workbook's style sheet defines.
    bool is_table_style(std::string_view name) const;
    bool row_strips() const { return data_.show_row_stripes; }
    void set_row_strips(bool on) {
        data_.show_row_stripes = on;
        data_.style_info_written = style_info_all;
    }
    // The style_info_part bits of the tableStyleInfo element that are
    // written. The style setters above write all of them from then on.
    uint8_t get_style_info_written() const { return data_.style_info_written; }
    void set_style_info_written(uint8_t parts) { data_.style_info_written = parts; }

    // The table's autoFilter and sortState; null when it has none. Their
    // ranges follow the table through row and column edits.
    const auto_filter_t* get_auto_filter() const { return data_.auto_filter.get(); }
    const sort_state_t* get_sort_state() const { return data_.sort_state.get(); }
    // Takes the record over; null removes it.
    void set_auto_filter(std::unique_ptr<auto_filter_t> filter) { data_.auto_filter = std::move(filter); }
    void set_sort_state(std::unique_ptr<sort_state_t> state) { data_.sort_state = std::move(state); }

    // Takes the records over (swapping with the argument). Throws mta_error
    // when their number differs from the number of columns of the range.
    void set_columns(std::deque<tabledef_column_t>& columns);
    // Fits column records read for the table to the width of its range:
    // those past it are dropped; a missing one is named by its header cell,
    // as the columns of a table made over the cells are (an empty or taken
    // name gets a fresh one), and given the next free id. Returns the
    // number of columns dropped (negative: added).
    long long fit_columns(std::deque<tabledef_column_t>& columns) const;
    // Renames a column and writes the name into its header cell. Refuses an
    // index out of range, an empty name and a name that a column has.
    bool set_column_name(unsigned long index, std::string_view name);
    // Inserts a sheet column at the table's column `index` (not after the
    // last one) over the table's rows and names it. Refuses an index out of
    // range, a table at the sheet's last column, an empty or existing name,
    // and an insertion the cell table refuses.
    bool insert_column(unsigned long index, std::string_view name);
    // Deletes the sheet column of the table's column `index` over the
    // table's rows; the last column takes the table with it. False with
    // "Index out of range." for a bad index, or when the cell table refuses.
    bool delete_column(unsigned long index);
    // The first column of that name (byte for byte); false without a message
    // when the name is empty or unknown.
    bool delete_column(std::string_view name);
    // The name a column added by a sheet insertion gets: "column" + N, N one
    // more than the largest number following "column" (any case) in the
    // existing names (1 when none).
    std::string next_column_name() const;

    // Turns the totals row on (one more row, the first column's label, or
    // "Total", written into it) or off (its values cleared, one row fewer).
    // False with a message, nothing changed, when the table already ends at
    // the sheet's last row, or when a cell of the row below it, over its
    // columns, holds a value or a formula or lies in a merged area (the
    // message names the first such cell; formats alone do not count).
    bool set_display_totals_row(bool on);
    // Inserts one sheet row below the table's row `index` + 1 (0: below the
    // header) over the table's columns; the table lengthens.
    bool insert_row(unsigned long index);
    // Deletes the table's row `index` + 1 over the table's columns.
    bool delete_row(unsigned long index);

    // Edits on behalf of the table manager.
    void set_range__(const range_t& range);
    // Moves the range along rows (columns) by `delta`; the first row stays
    // when `keep_first` is set, so the table lengthens.
    void move_rows__(int delta, bool keep_first);
    void move_cols__(int delta);
    // Opens `count` automatically named columns at column index `at`
    // (1 <= at), writes their names into the header cells and widens the range.
    void widen__(unsigned long at, unsigned long count);
    // Drops the column records at indexes at..at + count - 1; the caller sets the range.
    void narrow__(unsigned long at, unsigned long count);
    // The totals row went with its sheet row: the count turns off and the
    // columns lose their totals functions, labels and formulas, so that
    // none of them lands on a data row. Cells and range are the caller's.
    void drop_totals_row__();
    // Moves the filter and sort ranges with an insertion of `count` rows
    // (columns) before row (column) `at`, before the table's range moves:
    // lines from `at` on move, and a range ending on the last data row
    // lengthens when the lines go in above the totals row. Filter columns
    // keep their sheet column.
    void refs_insert__(bool rows, int at, int count);
    // The same with a deletion of rows (columns) first..last: lines below
    // move back, the deleted ones close up; a filter column or sort
    // condition whose column goes is dropped.
    void refs_delete__(bool rows, int first, int last);
    // Names the columns from the header cells of the range (see the manager).
    void name_columns_from_header__();

    // The cells a structured reference into the table names. `items` is a
    // set of tabledef_item_enum bits (none: the data rows); `row` is the row
    // of the formula's cell, which "#This Row" takes when it is a data row.
    // Columns are found by name without regard to letter case: none names
    // every column, one that column, two the columns between them. The rows
    // the items name make one range, or one per block when they are apart.
    // Empty when the table lacks a part or a column named, or the row is
    // not one of its data rows.
    range_set_t ref_ranges(int items, int row, std::string_view first_column, std::string_view last_column) const;

private:
    friend class tabledef_manager_t;

    // Whether the cell style setters take the name.
    bool is_cell_style__(std::string_view name) const;
    // Tells the manager holding the table that its range changed.
    void range_changed__();
    // Tells the manager holding the table that its column formulas may have
    // changed.
    void formulas_changed__();
    // Whether a column holds a calculated column or totals row formula.
    bool holds_column_formula__() const;
    // Whether a totals row may take the row below the table (see
    // set_display_totals_row); false with the message naming the cell.
    bool totals_row_free__() const;
    // Ids 1, 2, ... in column order and a fresh column map.
    void renumber__();
    // Writes the column's name into its header cell when the table has a header row.
    void write_header__(unsigned long index);

    Table* owner_;
    // Set while the owner's manager holds the table (and keeps its id and
    // area in its indexes).
    bool filed_ = false;
    // The table's place in the manager's list of areas (see the manager).
    std::size_t slot_ = 0;
    // The name the manager files the table under, while it is filed.
    const std::string* filed_name_ = nullptr;
    tabledef_data_t data_;
};

// The ids and letter-case-free names of the tables of several sheets (the
// sheets of one workbook), kept up to date by the sheets' managers that share
// it: the id of a new table, and whether a name is taken anywhere in the
// workbook, are known without a pass over the sheets.
struct tabledef_register_t {
    std::map<int, int> ids;                             // id -> number of tables holding it
    std::unordered_map<std::string, int> folded_names;  // name in lower case -> number of tables
    std::unordered_map<std::string, int> folded_display_names;  // the same for display names
    // The tables by the name structured references know them by (the
    // display name, or the name for a table without one), in lower case:
    // one table each, unless a load has not yet made the names distinct.
    std::unordered_map<std::string, std::vector<const tabledef_t*>> by_reference;

    // The tables known by `name` (letter case aside); null when none is.
    const std::vector<const tabledef_t*>* tables_known_as(std::string_view name) const;
};

class tabledef_manager_t {
public:
    // Gives the id of a new table.
    using id_source_t = std::function<int()>;

    explicit tabledef_manager_t(Table& table);
    ~tabledef_manager_t();
    tabledef_manager_t(const tabledef_manager_t&) = delete;
    tabledef_manager_t& operator=(const tabledef_manager_t&) = delete;

    // Creates a table over the range; null with a message on refusal (type
    // not worksheet, empty name, name taken, range outside the sheet, range
    // meeting a table, merged area crossing the range's edge). Its columns
    // take their names from the header cells (empty cells "Column" + i,
    // duplicates numbered); merged areas inside the range are unmerged. No
    // cell is written.
    tabledef_t* add_tabledef(tabledef_type_enum type, std::string_view name, const range_t& range);
    unsigned long size() const { return tables_.size(); }
    // The number of removals and renames of tables so far: holders of table
    // names look again only when it changed.
    unsigned long long changes() const { return changes_; }
    // (name, table) pairs of every table, in the manager's order.
    std::vector<std::pair<std::string_view, tabledef_t*>> tabledef() const;
    // The tables whose columns hold a formula (a calculated column's or a
    // totals row's), by id: a walk over the column formulas visits these
    // alone, whatever the number of tables.
    std::vector<tabledef_t*> tables_with_column_formulas() const;
    // Whether a table holds a column formula, without a look at the tables.
    bool holds_column_formulas() const { return !with_formulas_.empty(); }
    // Null when the name is empty or unknown.
    tabledef_t* get_tabledef(std::string_view name);
    const tabledef_t* get_tabledef(std::string_view name) const;
    // The index-th name in the manager's order; empty with "Table definition
    // index out of range." past the end.
    std::string_view get_tabledef_name(unsigned long index) const;
    // The stored name equal to `name`; empty when absent.
    std::string_view get_tabledef_name(std::string_view name) const;
    // Files the table under the new name; the record is unchanged. Null
    // without a message for an empty or unknown name; null with "The new
    // name already exists." when the new name is taken.
    tabledef_t* rename_tabledef(std::string_view old_name, std::string_view new_name);
    // Removes the table of that name; false when absent.
    bool delete_tabledef(std::string_view name);
    // False when the range shares a cell with a table of the sheet.
    bool can_merge_cells(const range_t& range) const;
    // The table holding the cell; null when none does.
    const tabledef_t* tabledef_at(int row, int col) const;
    // The tables sharing a cell with the range, with their names, in no
    // set order.
    std::vector<std::pair<std::string_view, tabledef_t*>> tables_meeting(const range_t& range) const;
    // Turns a table's totals row on or off. Turning it on refuses ("This
    // work would move cells in table.") when the row below the table belongs
    // to another table. False without a message for an unknown name.
    bool set_display_totals_row(std::string_view name, bool on);

    // The id source of new tables; unset, a new table gets one more than the
    // largest id among the tables of the workbook (the registry group of the
    // sheet; the sheet alone while it is unregistered).
    void set_id_source(id_source_t source) { id_source_ = std::move(source); }
    // The largest table id of this sheet; 0 when none.
    int largest_id() const;
    // Whether a table of this sheet has the id.
    bool has_id(int id) const;
    // Whether a table of this sheet other than `except` has the name in
    // some letter case (ASCII letters compared without case).
    bool has_name_nocase(std::string_view name, const tabledef_t* except = nullptr) const;
    // The same for the tables' display names, the names formulas use.
    bool has_display_name_nocase(std::string_view name, const tabledef_t* except = nullptr) const;
    // Whether a table of the shared register other than `except` (a table of
    // this sheet, or null) has the display name in some letter case; without
    // a register, whether one of this sheet has.
    bool display_name_taken_in_register(std::string_view name, const tabledef_t* except) const;
    // A table of the sheet that its part keeps as read, not among these
    // tables, holds its name, its display name (its name when empty) and
    // its id (when positive) for as long as the manager lives: new tables,
    // renames and defined names are refused them as they are the tables'
    // own, and new ids pass them over.
    void hold_kept_table(std::string_view name, std::string_view display_name, int id);

    // Joins the register of the workbook's tables (this sheet's tables are
    // counted in it from now on, and leave it with the manager); null leaves
    // the register held before.
    void share_register(std::shared_ptr<tabledef_register_t> shared);
    // The register this manager counts its tables in; null when it shares none.
    const tabledef_register_t* shared_register() const { return shared_.get(); }
    // Whether a table of the shared register other than `except` (a table of
    // this sheet, or null) has the name in some letter case; without a
    // register, whether one of this sheet has.
    bool name_taken_in_register(std::string_view name, const tabledef_t* except) const;
    // The id of a new table among the managers' tables: one more than the
    // largest, or the smallest free id when the largest is the largest int.
    static int next_id_among(const std::vector<const tabledef_manager_t*>& managers);
    // The same among the ids counted in `ids`.
    static int next_id_in(const std::map<int, int>& ids);

    // Row and column edits of the sheet, with the cell table's arguments: a
    // row edit takes the band of columns first_col..last_col (either order),
    // a column edit the band of rows. Tests refuse (false, message) bad
    // arguments, a table of the moving block (the band from the edited line
    // to the sheet's end) that sticks out of the band, a table that would be
    // pushed past the sheet's end, and a row deletion that would take a
    // table's header row or all its data rows but not the whole table.
    // Edits run their test, then move, lengthen, shorten, widen, narrow or
    // remove the tables of the block.
    bool test_insert_row(int first_col, int last_col, int row, int count) const;
    bool insert_row(int first_col, int last_col, int row, int count);
    bool test_delete_row(int first_col, int last_col, int first_row, int last_row) const;
    bool delete_row(int first_col, int last_col, int first_row, int last_row);
    bool test_insert_col(int first_row, int last_row, int col, int count) const;
    bool insert_col(int first_row, int last_row, int col, int count);
    bool test_delete_col(int first_row, int last_row, int first_col, int last_col) const;
    bool delete_col(int first_row, int last_row, int first_col, int last_col);
    // The same edits without their test, for a caller that ran it.
    bool insert_row__(int first_col, int last_col, int row, int count);
    bool delete_row__(int first_col, int last_col, int first_row, int last_row);
    bool insert_col__(int first_row, int last_row, int col, int count);
    bool delete_col__(int first_row, int last_row, int first_col, int last_col);
    // A table of an edit's block, with its range before the edit.
    struct block_table_t {
        std::string_view name;
        tabledef_t* table;
        range_t range;
    };
    // The tables (with their names) a row edit (rows) or column edit of the
    // band band_first..band_last from line `at` can move, resize or remove:
    // those of the block from `at` to the sheet's end, in the manager's
    // order. The others stay as they are.
    std::vector<block_table_t> block_tables(bool rows, int band_first, int band_last, int at) const;

private:
    friend class tabledef_t;
    struct area_index_t;
    // One table in the list of areas: its range and name beside it, so
    // that the edits find the tables of their block without visiting every
    // table.
    struct slot_t {
        range_t range;
        std::string_view name;
        tabledef_t* table;
    };

    // The list of areas, in the manager's order; rebuilt when tables were
    // added, removed or renamed since it was made (their order may change).
    const std::vector<slot_t>& slots__() const;
    // The tables sharing a cell with rows r1..r2 and columns c1..c2, with
    // their names and ranges, in the manager's order.
    std::vector<block_table_t> meeting__(int r1, int r2, int c1, int c2) const;
    // The first table other than `except` sharing a cell with the range
    // (corners in any order); null when none does.
    const tabledef_t* first_meeting__(const range_t& range, const tabledef_t* except) const;
    // Removes and destroys the table of that name.
    void erase__(std::string_view name);
    // Files a new table under the name, and drops a table from the indexes
    // before it goes.
    void file__(std::string name, std::unique_ptr<tabledef_t> table);
    void unfile__(std::string_view name, const tabledef_t& table);
    // The name with ASCII letters in lower case.
    // A filed table's id or range changed.
    void id_changed__(int from, int to);
    // Counts an id or a name more (delta 1) or less (-1), here and in the
    // shared register.
    void count_id__(int id, int delta);
    void count_name__(std::string_view name, int delta);
    // A filed table's range changed: its slot follows, and its entry in the
    // area index is made anew.
    void range_changed__(tabledef_t& table);
    // A filed table's column formulas may have changed: it is listed among
    // the tables holding one, or leaves the list.
    void formulas_changed__(tabledef_t& table);
    // A filed table's display name is counted more (delta 1) or less (-1),
    // here and in the shared register.
    void count_display_name__(std::string_view name, int delta);
    // A filed table filed under `name` with display name `display` is known
    // to structured references (in the shared register) by one name more
    // (delta 1) or less (-1).
    void count_reference__(std::string_view name, std::string_view display, const tabledef_t& table, int delta);
    // The name a filed table is filed under.
    std::string_view filed_name__(const tabledef_t& table) const;
    // The id of a new table.
    int next_id__() const;

    Table& table_;
    std::unordered_map<std::string, std::unique_ptr<tabledef_t>> tables_;
    // The ids of the tables (id -> number of tables holding it), so that the
    // largest is known without a pass over the tables.
    std::map<int, int> ids_;
    // The names in lower case (-> number of tables holding one of them).
    std::unordered_map<std::string, int> folded_names_;
    // The same for the display names.
    std::unordered_map<std::string, int> folded_display_names_;
    // The tables' areas, for the overlap checks of new tables and the
    // lookups of the table holding a cell.
    std::unique_ptr<area_index_t> areas_;
    // The list of areas (see slots__); each filed table knows its place in
    // it and keeps its range there up to date.
    mutable std::vector<slot_t> slots_;
    mutable bool slots_stale_ = true;
    // The filed tables holding a column formula (tables_with_column_formulas).
    std::unordered_set<tabledef_t*> with_formulas_;
    unsigned long long changes_ = 0;
    id_source_t id_source_;
    std::shared_ptr<tabledef_register_t> shared_;
};

}  // namespace kiv::mta
