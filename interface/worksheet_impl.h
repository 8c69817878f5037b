// The worksheet object over one worksheet of the model: it makes sure the
// sheet has a worktable, named after the sheet, forwards every cell-level
// operation to the worktable object over it, and carries out the sheet-level
// operations (name, view, page breaks, print settings) itself. When its
// sheet is deleted the workbook object destroys it (with the document held
// alone), and its handle is refused from then on.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "interface/handle_memory.h"
#include "interface/interfaces.h"

namespace kiv {

class iDocument_impl;
class iWorkbook_impl;
class iWorktable_impl;
class worksheet_t;
class worktable_t;

class iWorksheet_impl final : public iWorksheet, public handle_allocated<handle_memory::kind_t::worksheet> {
public:
    // Takes the worksheet's active worktable, adding one when it has none,
    // names its cell table after the sheet and builds the worktable object
    // over it; throws what the model throws.
    iWorksheet_impl(iWorkbook_impl& workbook, worksheet_t& worksheet);
    ~iWorksheet_impl() override;
    iWorksheet_impl(const iWorksheet_impl&) = delete;
    iWorksheet_impl& operator=(const iWorksheet_impl&) = delete;

    int min_row() const override;
    int min_col() const override;
    int max_row() const override;
    int max_col() const override;
    // The name the workbook's sheet list records; null when empty. Points
    // into this object and stays valid until the sheet's name changes.
    const char* name() const override;
    // The model refuses an empty ("The new name can not be empty."), too
    // long, taken (letter case ignored: "Duplicate new sheet name.") or
    // otherwise refused name (as add_worksheet); invalid UTF-8 gives
    // "The text is not valid UTF-8.". The workbook object keeps finding this
    // object under the new name.
    bool set_name(const char* name) override;
    int sheet_type() const override;
    SheetStateEnum get_sheet_state() const override;

    // Cell operations: forwarded to the worktable object.
    int cell_type(int row, int col) const override;
    bool contains_formula(int row, int col) const override;
    bool contains_richtext(int row, int col) const override;
    double get_num(int row, int col) const override;
    const char* get_text(int row, int col) const override;
    bool get_boolean(int row, int col) const override;
    double get_datetime(int row, int col) const override;
    iRichtext* get_richtext(int row, int col) const override;
    const char* get_formula_expr(int row, int col) const override;
    int get_error(int row, int col) const override;
    bool set_num(int row, int col, double value) override;
    bool set_text(int row, int col, const char* text) override;
    bool set_boolean(int row, int col, bool value) override;
    bool set_datetime(int row, int col, double serial) override;
    bool set_richtext(int row, int col, iRichtext* text) override;
    bool set_error(int row, int col, ErrorCodeEnum code) override;
    bool set_formula(int row, int col, const char* expr) override;
    bool set_formula_num(int row, int col, double value) override;
    bool set_formula_string(int row, int col, const char* text) override;
    bool set_formula_boolean(int row, int col, bool value) override;
    bool set_formula_datetime(int row, int col, double serial) override;
    bool set_formula_error(int row, int col, ErrorCodeEnum code) override;
    void clear_contents(int row1, int col1, int row2, int col2) override;
    // A cell outside the sheet limits gives "invalid cell." and is not forwarded.
    void set_cell_style(int row, int col, iStyle* style) override;
    iStyle* cell_style(int row, int col) const override;
    iStyle* get_style(int row, int col) const override;
    void set_range_style(int row1, int col1, int row2, int col2, iStyle* style) override;
    bool is_default_row_height(int first, int last) const override;
    bool get_custom_row_height(int first, int last, double* height, RowHeightUnitEnum unit) const override;
    void set_custom_row_height(int first, int last, double height, RowHeightUnitEnum unit) override;
    bool is_default_col_width(int first, int last) const override;
    bool get_custom_col_width(int first, int last, double* width, ColWidthUnitEnum unit) const override;
    void set_custom_col_width(int first, int last, double width, ColWidthUnitEnum unit) override;
    iStyle* row_style(int row) override;
    void remove_row_style(int row) override;
    void set_row_style(int first, int last, iStyle* style) override;
    iStyle* col_style(int col) override;
    void remove_col_style(int col) override;
    void set_col_style(int first, int last, iStyle* style) override;
    bool row_hidden(int row) const override;
    void set_row_hidden(int first, int last, bool hidden) override;
    bool col_hidden(int col) const override;
    void set_col_hidden(int first, int last, bool hidden) override;

    // View, page breaks and printing: carried out here, under this object's mutex.
    int zoom() const override;
    void set_zoom(int percent) override;
    bool right_to_left() const override;
    void set_right_to_left(bool value) override;
    void topleft_cell(int* row, int* col) const override;
    // "Invalid cell coordinate." outside the sheet limits (so for the other two setters).
    void set_topleft_cell(int row, int col) override;
    void active_cell(int* row, int* col) const override;
    void set_active_cell(int row, int col) override;
    void split_cell(int* row, int* col) const override;
    void set_split_cell(int row, int col) override;
    bool display_gridlines() const override;
    void set_display_gridlines(bool show) override;
    int row_break_count() const override;
    // "Index out of range." and -1 outside.
    int row_break(int index) const override;
    // "Row out of range." and false outside 1..1048576.
    bool set_row_break(int row, bool set) override;
    int col_break_count() const override;
    int col_break(int index) const override;
    // "Column out of range." and false outside 1..16384.
    bool set_col_break(int col, bool set) override;
    bool print_gridlines() const override;
    void set_print_gridlines(bool value) override;
    bool print_headings() const override;
    void set_print_headings(bool value) override;
    bool h_centered_printing() const override;
    void set_h_centered_printing(bool value) override;
    bool v_centered_printing() const override;
    void set_v_centered_printing(bool value) override;
    double left_margin() const override;
    void set_left_margin(double inches) override;
    double right_margin() const override;
    void set_right_margin(double inches) override;
    double top_margin() const override;
    void set_top_margin(double inches) override;
    double bottom_margin() const override;
    void set_bottom_margin(double inches) override;
    double header_margin() const override;
    void set_header_margin(double inches) override;
    double footer_margin() const override;
    void set_footer_margin(double inches) override;
    int paper() const override;
    // "No such paper id, please refer to the paper id in enum.h." and false outside 1..118.
    bool set_paper(int id) override;
    int print_scale() const override;
    void set_print_scale(int percent) override;
    PageOrientEnum page_orientation() const override;
    // The enumeration message for "orientation" outside 0..2.
    void set_page_orientation(PageOrientEnum orientation) override;
    PrintErrorEnum print_errors() const override;
    // The enumeration message for "way" outside 0..3.
    void set_print_errors(PrintErrorEnum way) override;
    int fit_page_height() const override;
    void set_fit_page_height(int pages) override;
    int fit_page_width() const override;
    void set_fit_page_width(int pages) override;
    // Valid until the text changes.
    const char* page_header() const override;
    // Invalid UTF-8 gives "The text is not valid UTF-8." and changes nothing.
    void set_page_header(const char* text) override;
    const char* page_footer() const override;
    void set_page_footer(const char* text) override;

    iWorkbook_impl& get_iworkbook_impl() const { return m_workbook; }
    iDocument_impl& get_idocument_impl() const;
    std::string_view get_sheet_name() const;
    worktable_t* get_worktable() const { return m_worktable; }
    iWorktable_impl& get_iworktable_impl() const { return *m_cells; }

    // ---- inserting and deleting rows and columns, outlines, merges, data bounds ----
    // Forwarded to the worktable object; the whole-line edits span the sheet
    // (columns 1..16384 for rows, rows 1..1048576 for columns).
    bool insert_row(int row, int count) override;
    bool delete_row(int first, int last) override;
    bool insert_col(int col, int count) override;
    bool delete_col(int first, int last) override;
    bool shift_range_down(int first_col, int last_col, int row, int count) override;
    bool shift_range_up(int first_col, int last_col, int row, int count) override;
    bool shift_range_right(int first_row, int last_row, int col, int count) override;
    bool shift_range_left(int first_row, int last_row, int col, int count) override;
    void set_bg_picture(const char* path) override;
    bool first_data_cell(int* row, int* col) const override;
    bool last_data_cell(int* row, int* col) const override;
    int merged_num() const override;
    bool merged_range(int index, int* row1, int* col1, int* row2, int* col2) const override;
    bool merge(int row1, int col1, int row2, int col2) override;
    bool unmerge(int row, int col) override;
    void group_rows(int first, int last, bool collapsed) override;
    void ungroup_rows(int first, int last) override;
    void group_cols(int first, int last, bool collapsed) override;
    void ungroup_cols(int first, int last) override;
    int row_outline_level(int row, bool* collapsed) const override;
    int col_outline_level(int col, bool* collapsed) const override;
    int max_row_outline_level() const override;
    int max_col_outline_level() const override;
    void delete_row_outline() override;
    void delete_col_outline() override;
    bool group_summary_below() const override;
    void set_group_summary_below(bool below) override;
    bool group_summary_right() const override;
    void set_group_summary_right(bool right) override;

    // ---- tables ----
    // Forwarded to the worktable object.
    int tabledef_count() const override;
    const char* get_tabledef_name(int index) const override;
    iTabledef* set_tabledef_name(int index, const char* name) override;
    iTabledef* get_tabledef(int index) const override;
    iTabledef* get_tabledef_by_name(const char* name) const override;
    iTabledef* add_tabledef(const char* name, int row1, int col1, int row2, int col2) override;
    bool delete_tabledef(const char* name) override;

    // ---- pictures, hyperlinks, protection ----
    // Forwarded to the worktable object.
    int add_cell_image(const char* path, int row1, int col1, int row2, int col2) override;
    int add_image_with_two_cells(const char* path, int row1, int col1, int row2, int col2, int, int, int,
                                 int) override;
    int add_image_with_one_cell(const char* path, int row, int col, int cx, int cy, double scale, int col_offset,
                                int row_offset) override;
    int add_absolute_image(const char* path, int x, int y, int cx, int cy, double scale) override;
    int image_num() const override;
    int get_image_id(int index) const override;
    int image_anchor_type(int id) const override;
    bool get_anchored_cell(int id, int* row, int* col) override;
    bool get_absolute_coord(int id, int* x, int* y) override;
    void delete_image(int id) override;
    void remove_image(int row, int col) override;
    void remove_absolute_image(int x, int y) override;
    bool add_hyperlink(const char* text, int row1, int col1, int row2, int col2) override;
    int hyperlink_num() const override;
    int hyperlink_index(int row, int col) const override;
    const char* hyperlink(int index, int* row1, int* col1, int* row2, int* col2) override;
    bool delete_hyperlink(int index) override;
    bool is_protected() const override;
    bool protect(SheetProtectEnum items, const char* password) override;
    void unprotect() override;
    bool protect_range(int row1, int col1, int row2, int col2) override;
    bool set_editable_range(int row1, int col1, int row2, int col2) override;
    int editable_range_count() const override;
    const char* get_editable_range(int index, int* row1, int* col1, int* row2, int* col2) const override;
    bool delete_editable_range(int index) override;

private:
    // Runs `body` on the model worksheet under the document lock (shared)
    // and the mutex; an exception leaves its text and gives `failure`.
    template <class R, class F>
    R sheet__(R failure, F&& body) const;

    mutable std::mutex m_mutex;
    worksheet_t* m_worksheet;
    iWorkbook_impl& m_workbook;
    worktable_t* m_worktable;
    // The last name handed out; the sheet list itself moves when sheets are added.
    mutable std::string m_name;
    std::unique_ptr<iWorktable_impl> m_cells;
};

}  // namespace kiv
