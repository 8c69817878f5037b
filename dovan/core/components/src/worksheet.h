// The content of a worksheet part: its worktables (the cells live there) and
// the sheet-level records: views, custom views, format properties, page
// breaks, print options, margins, page setup and header/footer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/include/rect.h"
#include "dovan/core/components/src/component_base.h"
#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/document/file_format.h"

namespace kiv {

class part_reader_t;
class worktable_t;

// Refusals leave their message in the last-message store and answer false
// or -1. Cells are 1-based; "Invalid cell coordinate." refuses a cell outside
// the sheet limits. Takes no locks.
class worksheet_t : public component_base_t {
public:
    // One default view (flags 0x39) and the default settings; no worktable.
    explicit worksheet_t(xml_part_t& part);
    ~worksheet_t() override;

    // Routes the sheet XML: except in the library's own grid layout, the first
    // node makes the sheet's worktable when there is none, and every node is
    // offered to the active worktable first; nodes it does not handle go to
    // the worksheet reader. The end of the part drops the reader, goes to the
    // active worktable and answers 1. Status 2 without a reader.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
    // Hands the content to the active worktable where its nodes would go to it first.
    size_t read_content_(const xml::sxml::xml_node_t* element, const char* text, size_t length) override;
    // The ids the custom views and the worktables' kept elements name.
    void kept_relationship_ids(const std::function<void(std::string_view id)>& named) const override;
    // Calls broadcast with the context.
    virtual void Update(context_t& context);

    // ---- views (the main view is the first one of workbook view 0) ----
    int zoom() const;
    void set_zoom(int scale);
    bool right_to_left() const;
    void set_right_to_left(bool value);
    // Whether the sheet's tab is selected in the main view (tabSelected).
    bool tab_selected() const;
    void set_tab_selected(bool value);
    // The first view's top-left cell (a stored 0 reads as 1); each pointer may be null.
    void topleft_cell(int* row, int* col) const;
    bool set_topleft_cell(int row, int col);
    // The first view's first selection's active cell; 0, 0 without one.
    void active_cell(int* row, int* col) const;
    bool set_active_cell(int row, int col);
    // Where the first view's panes split: the first row and column after
    // frozen ones, or a split pane's top-left cell; 0, 0 without a pane.
    void split_cell(int* row, int* col) const;
    // Freezes the rows above and the columns left of the cell (a frozen pane
    // with its scrolling pane active, and the view's selections in that
    // pane); at A1 the view has no pane. A pane read from a file stays as it
    // was read until this is called.
    bool set_split(int row, int col);
    // True when any view shows grid lines.
    bool display_lines() const;
    void set_display_lines(bool value);
    // The first custom view's state is hidden or veryHidden.
    bool is_hidden() const;
    void set_hidden(mta::sheet_state_enum state);

    // ---- manual page breaks ----
    int row_break_count() const { return static_cast<int>(data_.row_breaks.size()); }
    int col_break_count() const { return static_cast<int>(data_.col_breaks.size()); }
    // The 1-based row (column) of the index-th break in the map's order; -1
    // with "Index out of range." for a bad index.
    int row_break(int index) const;
    int col_break(int index) const;
    // Adds (or updates) or removes the break above the row. "Row out of
    // range." outside 1..1048576.
    bool set_row_break(int row, bool add);
    // Adds or removes the break left of the column. "Column out of range."
    // outside 1..16384.
    bool set_col_break(int col, bool add);

    // ---- printing ----
    bool print_gridlines() const;
    void set_print_gridlines(bool value);
    bool print_headings() const { return data_.print_options.headings != 0; }
    void set_print_headings(bool value) { data_.print_options.headings = value; }
    bool h_centered_printing() const { return data_.print_options.horizontalCentered != 0; }
    void set_h_centered_printing(bool value) { data_.print_options.horizontalCentered = value; }
    bool v_centered_printing() const { return data_.print_options.verticalCentered != 0; }
    void set_v_centered_printing(bool value) { data_.print_options.verticalCentered = value; }
    // Margins in inches; a negative value is stored as 0.
    double left_margin() const { return data_.page_margins.left; }
    void set_left_margin(double value);
    double right_margin() const { return data_.page_margins.right; }
    void set_right_margin(double value);
    double top_margin() const { return data_.page_margins.top; }
    void set_top_margin(double value);
    double bottom_margin() const { return data_.page_margins.bottom; }
    void set_bottom_margin(double value);
    double header_margin() const { return data_.page_margins.header; }
    void set_header_margin(double value);
    double footer_margin() const { return data_.page_margins.footer; }
    void set_footer_margin(double value);
    int paper() const { return clamped__(data_.page_setup.paperSize); }
    // 1 to 118; otherwise "No such paper id, please refer to the paper id in enum.h." and false.
    bool set_paper(int id);
    // A custom paper size: paperSize becomes 0.
    void set_paper_size(int width, int height, mta::universal_measure_enum unit);
    int print_scale() const { return clamped__(data_.page_setup.scale); }
    // Stored only within 10..400.
    void set_print_scale(int scale);
    mta::orientation_enum print_orientation() const { return data_.page_setup.orientation; }
    void set_print_orientation(mta::orientation_enum value) { data_.page_setup.orientation = value; }
    mta::print_comments_enum print_comments() const { return data_.page_setup.cellComments; }
    void set_print_comments(mta::print_comments_enum value) { data_.page_setup.cellComments = value; }
    mta::print_error_enum print_errors() const { return data_.page_setup.errors; }
    void set_print_errors(mta::print_error_enum value) { data_.page_setup.errors = value; }
    mta::page_order_enum page_order() const { return data_.page_setup.pageOrder; }
    void set_page_order(mta::page_order_enum value) { data_.page_setup.pageOrder = value; }
    bool black_white_printing() const { return page_flag__(page_setup_flag::blackAndWhite); }
    void set_black_white_printing(bool value) { set_page_flag__(page_setup_flag::blackAndWhite, value); }
    bool draft_printing() const { return page_flag__(page_setup_flag::draft); }
    void set_draft_printing(bool value) { set_page_flag__(page_setup_flag::draft, value); }
    bool use_printer_defaults() const { return page_flag__(page_setup_flag::usePrinterDefaults); }
    void set_use_printer_defaults(bool value) { set_page_flag__(page_setup_flag::usePrinterDefaults, value); }
    // Each stored only when greater than 0.
    int print_copies() const { return clamped__(data_.page_setup.copies); }
    void set_print_copies(int value);
    int first_page_number() const { return clamped__(data_.page_setup.firstPageNumber); }
    void set_first_page_number(int value);
    // Fit to pages: the number of pages wide and high the sheet is printed
    // on, 0 meaning as many as needed. Setting either turns fitting on
    // (sheetPr/pageSetUpPr fitToPage); a negative value leaves a message and
    // changes nothing.
    int h_pages_fit() const { return clamped__(data_.page_setup.fitToWidth); }
    bool set_h_pages_fit(int value);
    int v_pages_fit() const { return clamped__(data_.page_setup.fitToHeight); }
    bool set_v_pages_fit(int value);
    // Each stored only when greater than 71.
    int h_print_dpi() const { return clamped__(data_.page_setup.horizontalDpi); }
    void set_h_print_dpi(int value);
    int v_print_dpi() const { return clamped__(data_.page_setup.verticalDpi); }
    void set_v_print_dpi(int value);
    std::string_view page_header() const { return data_.header_footer_.oddHeader; }
    void set_page_header(std::string_view text) { data_.header_footer_.oddHeader = text; }
    std::string_view page_footer() const { return data_.header_footer_.oddFooter; }
    void set_page_footer(std::string_view text) { data_.header_footer_.oddFooter = text; }

    // ---- worktables ----
    // The sheet's name in its workbook; empty when unbound.
    std::string_view get_name() const;
    worktable_t* get_active_worktable() { return active_; }
    const worktable_t* get_active_worktable() const { return active_; }
    // The first worktable whose cell table has that name; null for an empty name or none.
    worktable_t* get_worktable(std::string_view name) const;
    // Always null.
    worktable_t* get_worktable(int index) const;
    // Creates a worktable part with the rectangle (EMU), makes it the active
    // worktable and answers it; its cell table is named after the sheet.
    // Null when the part layer makes no part.
    worktable_t* add_worktable(const Rect<long long>& rect);
    // The worktables as (read id, worktable) in the order they were added.
    const std::vector<std::pair<std::string, worktable_t*>>& get_worktables() const { return worktables_; }
    // The sum of the hyperlink counts of the worktables.
    size_t get_link_size() const;
    // The first worktable part's cell table takes the name.
    void set_table_name__(std::string_view name);
    // The table name of the worktable listed under that read id; null when none.
    const char* get_table_name__(const char* read_id) const;
    // Finishes a load; false once a worktable's step failed (error flag).
    bool after_loading__();
    // Hands the cell tables of all worktables to the cell table's combine.
    void combine_all_tables_();
    // Appends a default view (flags 0x39).
    void init_worksheet__();

    // ---- records for the reader and the writer ----
    worksheet_data_t& get_data() { return data_; }
    const worksheet_data_t& get_data() const { return data_; }
    // The printer-settings part (not owned); null until the part records one.
    xml_part_t* get_printer_settings_part() const { return printer_settings_; }
    void set_printer_settings_part(xml_part_t* part) { printer_settings_ = part; }

private:
    sheet_view* main_view__();
    const sheet_view* main_view__() const;
    bool page_flag__(uint8_t bit) const { return (data_.page_setup.flags & bit) != 0; }
    // A page setup or view number as an int: one a file gave beyond the int
    // range gives the nearest int.
    static int clamped__(int64_t value) {
        return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
    }
    void set_page_flag__(uint8_t bit, bool value);
    bool set_pages_fit__(bool width, int value);
    // The id of the index-th break in the map's order plus 1; -1 with a message.
    static int break_at__(const page_breaks_t& breaks, int index);

    worksheet_data_t data_;
    std::vector<std::pair<std::string, worktable_t*>> worktables_;
    xml_part_t* printer_settings_ = nullptr;
    worktable_t* active_ = nullptr;
    std::unique_ptr<part_reader_t> reader_;
    bool reading_ = false;  // between the part's first node and its end
    file_format_enum reading_format_ = file_format_enum::none;
};

}  // namespace kiv
