// The worktable object of a worksheet object: every cell-level operation of
// the worksheet reaches the sheet's cell table through it. Each operation
// checks its arguments first, then holds the document lock shared and the
// workbook lock while the cell table works (the cell tables share the
// workbook's styles, names and sheet list, so the workbook lock alone keeps
// two operations on one sheet apart); refusals and exceptions leave a
// message and give the operation's failure value.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interface/enum.h"
#include "mta/table/style/settings/style_settings.h"

namespace kiv {

class iDocument_impl;
class iRichtext;
class iRichtext_impl;
class iStyle;
class iStyle_impl;
class iTabledef;
class iTabledef_impl;
class iWorksheet_impl;
class worktable_t;

namespace mta {
class tabledef_t;
}

class iWorktable_impl final {
public:
    // Builds the scratch style object for the worksheet's workbook object.
    iWorktable_impl(iWorksheet_impl& worksheet, worktable_t& worktable);
    // The document the sheet belongs to.
    iDocument_impl& get_idocument_impl() const { return m_document; }
    ~iWorktable_impl();
    iWorktable_impl(const iWorktable_impl&) = delete;
    iWorktable_impl& operator=(const iWorktable_impl&) = delete;

    // ---- sheet bounds, table id, cursor ----
    int min_row() const { return 1; }
    int min_col() const { return 1; }
    int max_row() const;
    int max_col() const;
    int num_rows() const;
    int num_cols() const;
    int get_id() const;
    void get_cursor(int* row, int* col) const;
    // A cell outside the sheet is ignored without message.
    void set_cursor(int row, int col);

    // ---- cell values ----
    int cell_type(int row, int col) const;
    // "Fatal error: Illegal cell coordinates." outside the sheet.
    bool contains_formula(int row, int col) const;
    bool contains_richtext(int row, int col) const;
    double get_num(int row, int col) const;
    const char* get_text(int row, int col) const;
    bool get_boolean(int row, int col) const;
    double get_datetime(int row, int col) const;
    // This object's one result object, refilled with a copy of the cell's
    // rich text by every call: valid until the next call or the document's
    // release; releasing it empties it.
    iRichtext* get_richtext(int row, int col) const;
    const char* get_formula_expr(int row, int col) const;
    // -1 outside the sheet, for a formula without cached result and after an exception.
    int get_error(int row, int col) const;
    // Integral when the value equals its truncation: 32-bit, else 64-bit
    // integer below 2^63 in magnitude, else double.
    bool set_num(int row, int col, double value);
    bool set_text(int row, int col, const char* text);
    bool set_richtext(int row, int col, iRichtext* text);
    // Refuses NaN, infinities and serials outside 0 .. 2958465.99999.
    bool set_datetime(int row, int col, double serial);
    bool set_boolean(int row, int col, bool value);
    bool set_error(int row, int col, ErrorCodeEnum code);

    // ---- formulas and cached results ----
    bool set_formula(int row, int col, const char* expr);
    bool set_formula_num(int row, int col, double value);
    bool set_formula_string(int row, int col, const char* text);
    bool set_formula_boolean(int row, int col, bool value);
    bool set_formula_datetime(int row, int col, double serial);
    bool set_formula_error(int row, int col, ErrorCodeEnum code);
    void clear_contents(int row1, int col1, int row2, int col2);

    // ---- styles, sizes, hidden rows and columns ----
    iStyle* cell_style(int row, int col) const;
    iStyle* get_style(int row, int col) const;
    void set_cell_style(int row, int col, iStyle* style);
    void set_range_style(int row1, int col1, int row2, int col2, iStyle* style);
    bool is_default_row_height(int first, int last) const;
    bool get_custom_row_height(int first, int last, double* height, RowHeightUnitEnum unit) const;
    void set_custom_row_height(int first, int last, double height, RowHeightUnitEnum unit);
    bool is_default_col_width(int first, int last) const;
    bool get_custom_col_width(int first, int last, double* width, ColWidthUnitEnum unit) const;
    void set_custom_col_width(int first, int last, double width, ColWidthUnitEnum unit);
    iStyle* row_style(int row) const;
    void set_row_style(int first, int last, iStyle* style);
    void remove_row_style(int row);
    iStyle* col_style(int col) const;
    void set_col_style(int first, int last, iStyle* style);
    void remove_col_style(int col);
    bool col_hidden(int col) const;
    void set_col_hidden(int first, int last, bool hidden);
    bool row_hidden(int row) const;
    void set_row_hidden(int first, int last, bool hidden);

    worktable_t& get_worktable() const { return m_worktable; }

    // ---- inserting and deleting rows and columns, outlines, merges, data bounds ----
    // Row edits take the band of columns first, column edits the band of
    // rows. The bounds are checked against the sheet limits before the lock
    // ("The startRow out of range." and its kin); the cell table then tests
    // the edit ("Insert at least one row.", pushes off the end, cut merged
    // areas, tables) and refuses it whole. Row heights, column widths,
    // attributes and the outline move only when the band spans the sheet.
    bool insert_row(int col1, int col2, int row, int count);
    bool delete_row(int col1, int col2, int row1, int row2);
    bool insert_col(int row1, int row2, int col, int count);
    bool delete_col(int row1, int row2, int col1, int col2);
    // The first (last) row and column holding data, not necessarily of one
    // cell; false, writing nothing and leaving no message, for an empty sheet.
    bool first_data_cell(int* row, int* col) const;
    bool last_data_cell(int* row, int* col) const;
    int merged_num() const;
    // "Index out of range." outside 0 .. merged_num() - 1.
    bool merged_range(int index, int* row1, int* col1, int* row2, int* col2) const;
    // Corners in any order. The first value row by row moves to the top-left
    // cell, the other cells are emptied and keep their formats.
    bool merge(int row1, int col1, int row2, int col2);
    // False without message when no merged area holds the cell.
    bool unmerge(int row, int col);
    // A ninth level is refused with "The highest level of the outline is 8.";
    // a span reaching outside the sheet is ignored.
    void group_rows(int first, int last, bool collapsed);
    void ungroup_rows(int first, int last);
    void group_cols(int first, int last, bool collapsed);
    void ungroup_cols(int first, int last);
    // The level's magnitude; -1 (not collapsed) outside the sheet.
    int row_outline_level(int row, bool* collapsed) const;
    int col_outline_level(int col, bool* collapsed) const;
    int max_row_outline_level() const;
    int max_col_outline_level() const;
    void delete_row_outline();
    void delete_col_outline();
    bool group_summary_below() const;
    void set_group_summary_below(bool value);
    bool group_summary_right() const;
    void set_group_summary_right(bool value);
    // "The image file name cannot be empty." for null; an unreadable file or
    // one that is no image leaves "Failed to load file: " and the path.
    void set_bg_picture(const char* path);

    // ---- tables ----
    // One table-definition object per table of the sheet, keyed by the
    // table's name. An object whose table goes (deleted, renamed, or dropped
    // by an edit) leaves the map but is kept, failing every operation, until
    // this object is destroyed with the document.
    int tabledef_count() const;
    const char* get_tabledef_name(int index) const;
    iTabledef* set_tabledef_name(int index, const char* name);
    iTabledef* get_tabledef(int index) const;
    iTabledef* get_tabledef_by_name(const char* name) const;
    iTabledef* add_tabledef(const char* name, int row1, int col1, int row2, int col2);
    bool delete_tabledef(const char* name);

    // Runs `body` under the document lock (shared) and the workbook lock,
    // after dropping the objects whose table has gone; an
    // exception leaves its text. For the table-definition objects.
    void with_tables__(const std::function<void()>& body) const;
    // With the locks of with_tables__ held: deletes the table of that name
    // with its part; the object leaves the map. False when there is none.
    bool delete_tabledef_locked__(std::string_view name);
    // With the locks of with_tables__ held: the message refusing `name` as
    // the name or display name of `self` (a new table of this sheet when
    // null), or null when it may be taken: a name that is not a valid table
    // name, reads as a cell reference, or is the name or display name of
    // another table of the workbook or a defined name in any letter case.
    const char* table_name_refusal__(std::string_view name, const mta::tabledef_t* self) const;

    // ---- pictures ----
    // A null path gives "The image file cannot be empty.", a two-cell range
    // whose corners (after the range's last row and column) leave the sheet
    // "Row or column is out of range."; the image manager refuses the rest.
    int add_cell_image(const char* path, int row1, int col1, int row2, int col2);
    int add_image_with_one_cell(const char* path, int row, int col, int cx, int cy, double scale, int col_offset,
                                int row_offset);
    int add_absolute_image(const char* path, int x, int y, int cx, int cy, double scale);
    int image_num() const;
    int get_image_id(int index) const;
    int image_anchor_type(int id) const;
    bool get_anchored_cell(int id, int* row, int* col) const;
    bool get_absolute_coord(int id, int* x, int* y) const;
    // Pictures of any sheet of the workbook, the background picture included.
    void delete_image(int id);
    void remove_image(int row, int col);
    void remove_absolute_image(int x, int y);

    // ---- hyperlinks ----
    // A null text gives "The hyperlink text cannot be empty.", a range
    // outside the sheet "The row or column for setting hyperlink is out of
    // range.".
    bool add_hyperlink(const char* text, int row1, int col1, int row2, int col2);
    int hyperlink_num() const;
    int hyperlink_index(int row, int col) const;
    const char* hyperlink(int index, int* row1, int* col1, int* row2, int* col2) const;
    bool delete_hyperlink(int index);

    // ---- protection ----
    bool is_protected() const;
    bool protect(SheetProtectEnum items, const char* password);
    void unprotect();
    bool protect_range(int row1, int col1, int row2, int col2);
    bool set_editable_range(int row1, int col1, int row2, int col2);
    int editable_range_count() const;
    const char* get_editable_range(int index, int* row1, int* col1, int* row2, int* col2) const;
    bool delete_editable_range(int index);

private:
    // Makes the objects of the tables the sheet has (on construction).
    void load_tabledefs__();
    // Moves the objects whose table is gone out of the map, to the
    // workbook object that destroys them later. Under the workbook lock.
    void prune_tabledefs__() const;
    // Moves the named object out of the map the same way, marking it dropped.
    void retire_tabledef__(const std::string& name) const;

    mutable std::unordered_map<std::string, std::unique_ptr<iTabledef_impl>> m_tabledefs;
    // The table manager's count of removals and renames when the map was
    // last pruned: only those can leave an object without its table.
    mutable unsigned long long m_pruned_at = ~0ULL;

private:
    // Runs `body` under the document lock (shared) and then the workbook
    // lock; an exception leaves its text and gives `failure`.
    template <class R, class F>
    R locked__(R failure, F&& body) const;
    // The scratch style holding the settings; null for none.
    iStyle* fill_scratch__(std::optional<mta::style_settings_t> settings) const;

    iWorksheet_impl& m_worksheet;
    worktable_t& m_worktable;
    iDocument_impl& m_document;
    std::unique_ptr<iStyle_impl> m_scratch_style;
    std::unique_ptr<iRichtext_impl> m_richtext_result;
};

}  // namespace kiv
