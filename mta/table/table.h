// The cell table of one sheet grid: typed cells kept column by column, the
// attributes of rows and columns, and the managers of the sheet's features.
// Rows and columns are 1-based; the sheet limits are 1048576 x 16384.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/include/coord.h"
#include "common/include/datetime.h"
#include "common/include/rect.h"
#include "mta/table/cell/cell_view.h"
#include "mta/table/cell/column_container.h"
#include "mta/table/cell/shared_strings.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "mta/table/style/manager/style_manager.h"
#include "mta/table/style/rc/rc_hw.h"
#include "mta/table/style/settings/style_settings.h"
#include "mta/table/style/rc/rc_attr.h"
#include "mta/table/table/document_model_access.h"
#include "mta/table/table/table_registry.h"
#include "mta/table/utils/comment/cell_comment.h"
#include "mta/table/utils/defined_name/defined_name_manager.h"
#include "mta/table/utils/drawing/image/table_image.h"
#include "mta/table/utils/hyperlink/table_hyperlink_manager.h"
#include "mta/table/utils/merge/merge_cell_manager.h"
#include "mta/table/utils/outline/table_outline.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "mta/types/cell_types.h"
#include "mta/types/segment_array.h"

namespace kiv::mta {

enum class notify_type : int { none = 0 };

// Units of row heights: 0 point, 1 inch, 2 millimetre.
enum class height_unit_enum : int { point = 0, inch = 1, millimetre = 2 };
// Units of column widths: 0 character, 1 inch, 2 millimetre.
enum class width_unit_enum : int { character = 0, inch = 1, millimetre = 2 };

// Whether the parts of a range's style differ from cell to cell.
struct mixed_range_style {
    bool numfmt = false;
    bool font = false;
    bool fill = false;
    bool border = false;
    bool alignment = false;
    bool protection = false;
};

namespace csv {
struct csv_policy_t;
}

struct tabledef_ref;

// The result of locating a point on the sheet.
struct located_cell_t {
    int row = 0;
    int col = 0;
    Rect<long long> rect;        // the cell's rectangle, EMU
    long long row_offset = 0;    // the point's offset within the row, EMU
    long long col_offset = 0;    // the point's offset within the column, EMU
};

namespace detail {
class font_mapper;
}

class Table {
public:
    struct metadata_key {
        int row;
        int column;
        friend bool operator==(const metadata_key&, const metadata_key&) = default;
    };
    struct metadata_key_hash {
        std::size_t operator()(const metadata_key& k) const noexcept {
            return hash_combine(hash_combine(0, k.row), k.column);
        }
    };
    using metadata_map_t = std::unordered_map<metadata_key, int, metadata_key_hash>;
    using row_attrs_t = segment_array<int, detail::row_attr_t>;
    using col_attrs_t = segment_array<int, detail::col_attr_t>;

    Table(const Rect<long long>& rect, int rows, int cols);
    // Copies cells and attributes; a source holding formula cells cannot be
    // copied. The copy is unregistered with managers of its own.
    Table(const Table& other);
    // Takes the cells and attributes over; the source stays destructible.
    Table(Table&& other);
    Table& operator=(const Table&) = delete;
    Table& operator=(Table&&) = delete;
    // Unregisters a registered table.
    virtual ~Table();

    // Stores one row read from a sheet part as read: no permission check and
    // no row or column styles. Throws mta_error for a cell of an unknown kind.
    virtual void set_imported_row_cells_(const imported_row_cells& row);
    // The text of a cell of a linked external workbook; null in a plain table.
    virtual const char* get_ext_shared_string(int row, int col) const;
    // Does nothing.
    virtual void copy(int row, int col, const range_matrix_t& values, const range_t& range);
    // Called once the workbook's formulas and defined names read #REF! for
    // the structured references that `gone` picks (tables or columns that
    // went; `tables` names the whole tables among them), for the formula
    // texts a derived table keeps beside its cells; does nothing here.
    virtual void structured_refs_removed_(const std::function<bool(tabledef_ref&)>& gone,
                                          const std::vector<std::string>& tables);

    // Coordinate checks against the table's row and column counts; no message.
    bool valid_row(int row) const { return row >= 1 && row <= row_count_; }
    bool valid_col(int col) const { return col >= 1 && col <= col_count_; }
    bool valid_coord(int row, int col) const { return valid_row(row) && valid_col(col); }
    bool valid_range(const range_t& r) const {
        return valid_coord(r.first.row, r.first.col) && valid_coord(r.last.row, r.last.col);
    }

    // Stores an int, long long, double, bool or mtv_error_type. False, with a
    // message left, for an error code outside error_value_enum, for a cell
    // outside the table, for a cell of an array formula of several cells or
    // of a data table's results (see can_clear_range; `force` does not pass
    // it), and (unless `force`) for a table header cell or a covered cell of
    // a merged area.
    template <typename T>
    bool set_value(int row, int col, const T& value, bool force = false);
    // Stores a text (an empty text clears the cell) under the same checks.
    bool set_string(int row, int col, std::string_view text, bool force = false);
    // Stores a rich text under the same checks; the store may take its runs over.
    bool set_rich_string(int row, int col, rich_text& text, bool force = false);
    // Stores a rich text and then, when `style_id` is not null, gives the
    // cell that style ("No such style id." when the manager does not know it).
    bool set_rich_text(int row, int col, rich_text text, const unsigned short* style_id, bool force = false);
    // Stores the value's day serial under the table's date system (see
    // is_date1904 and held_datetime) and gives the cell number format 14;
    // a date the system has no serial for is refused with a message.
    bool set_datetime(int row, int col, const datetime_base_t<1900, true>& value, bool force = false);
    // Clears the cell's value under the same checks.
    bool set_empty(int row, int col, bool force = false);

    // ---- Date system ----
    // Whether the workbook counts day serials in the 1904 date system (serial
    // 0 is 1904-01-01; the 1900 system's 1462) instead of the 1900 one. The
    // workbook sets the flag on its tables; a table outside a workbook counts
    // in 1900. Cells keep their serials as stored: the flag decides only how a
    // serial reads and writes as a date-time (cell views, set_datetime, CSV).
    bool is_date1904() const { return date1904_; }
    // Changes the flag only; stored serials stay as they are.
    void set_date1904(bool value) { date1904_ = value; }
    // The date-time that a stored day serial stands for under the table's
    // date system (saturating far outside the calendar).
    datetime_base_t<1900, true> serial_to_datetime(double serial) const;
    // The day serial to store for a date-time under the table's date system.
    double datetime_to_serial(const datetime_base_t<1900, true>& value) const;
    // The date-time a cell of the table holds for one given as a value of
    // the 1900 system (a setter's or a formula's cached result), none when
    // the table's date system has no serial for it. In the 1904 system a
    // time of day alone (a 1900 serial below 1) lies on the system's first
    // day, 1904-01-01, and a day before that (1900 serials 1 to 1461) has
    // none. In the 1900 system every value is held as it is.
    std::optional<datetime_base_t<1900, true>> held_datetime(const datetime_base_t<1900, true>& value) const;
    // The message of a date-time that held_datetime holds not.
    static constexpr const char* date_before_1904 =
        "The date lies before 1904-01-01, the first day of the workbook's 1904 date system.";
    // Whether a day serial of the table's date system is a date of the
    // calendar the serials count: from serial 0 to the end of 9999-12-31. A
    // number outside that range shows as a number whatever its format.
    bool is_date_serial(double serial) const;
    // Whether a number shows as a date-time under the style: its number
    // format is a date-time format (for that value) and the number is a
    // date serial (is_date_serial).
    bool is_date_number(unsigned short style_id, double value) const;

    // ---- Row and column attributes, outlines and styles ----
    detail::row_attr_t get_row_attr_(int row) const;
    void set_row_attr_(int a, int b, detail::row_attr_t attr);
    // The attribute word of a row no one gave one (hidden, say, on a sheet
    // whose rows are hidden unless said otherwise): the rows that hold the
    // old one take it, and so do rows inserted or left by a deletion.
    void set_row_defaults_(detail::row_attr_t attr) { row_attrs_.set_default(attr); }
    const detail::row_attr_t& row_defaults() const { return row_attrs_.default_value(); }
    detail::col_attr_t get_col_attr_(int col) const;
    void set_col_attr_(int a, int b, detail::col_attr_t attr);
    // Gives every cell, row and column whose style id is `count` or more (a
    // cell format the style sheet does not hold) style 0; answers the first
    // such id met and how many runs of them there were.
    struct unknown_styles_t {
        unsigned short first_id = 0;
        std::size_t runs = 0;
    };
    unknown_styles_t reset_unknown_style_ids_(std::size_t count);
    bool row_hidden(int row) const;
    void set_row_hidden(int row, bool hidden);
    bool col_hidden(int col) const;
    void set_col_hidden(int col, bool hidden);
    bool thick_top(int row) const;
    bool thick_bottom(int row) const;
    void set_thick_top_(int row);
    void set_thick_bottom_(int row);
    int row_outline_level(int row) const;
    int col_outline_level(int col) const;
    bool row_collapsed(int row) const;
    bool col_collapsed(int col) const;
    void set_row_collapsed(int row);
    void set_col_collapsed(int col);
    void set_row_expand(int row);
    void set_col_expand(int col);
    void set_row_outline_level_(int a, int b, int level);
    void set_column_outline_level_(int a, int b, int level);

    // The effective style of a cell: its own, else its row's with its
    // column's over it, else the normal style.
    style_settings_t get_cell_style(int row, int col) const;
    style_settings_t get_cell_style_from_row_col(int row, int col) const;
    style_settings_t get_row_style(int row) const;
    style_settings_t get_col_style(int col) const;
    style_settings_t get_range_style(const range_t& range, mixed_range_style& mixed) const;
    // Merges the settings into the cell's own style.
    bool set_cell_style(int row, int col, const style_settings_t& settings);
    void set_row_style(int row, const style_settings_t& settings);
    void set_row_style(int a, int b, const style_settings_t& settings);
    void set_col_style(int col, const style_settings_t& settings);
    void set_col_style(int a, int b, const style_settings_t& settings);
    void set_range_style(const range_t& range, const style_settings_t& settings);
    // Changes the font of every cell of the range (corners in any order; a
    // range not in the table is ignored) through `change`. Whole columns
    // (the range spans every row) change their column styles and whole rows
    // their row styles instead of giving each cell a style of its own; only
    // cells that already have one, cells holding a value and cells where a
    // row style meets a column style get or keep an own style there. Each
    // distinct style is changed once.
    void map_range_fonts(const range_t& range, const std::function<void(font_t&)>& change);
    void set_table_style(const style_settings_t& settings);
    void delete_range_style(const range_t& range);
    void remove_row_style(int a, int b);
    void remove_col_style(int a, int b);
    bool set_default_style(const style_settings_t& settings);
    style_settings_t get_default_style() const;
    bool set_default_style_id(unsigned short id);
    unsigned short get_default_style_id() const { return default_style_id_; }
    void set_default_font(const font_t& font);
    font_t get_default_font() const;
    // Drops a cell's own style where it only repeats its row's or column's.
    void restore_cell_style_(int row, int col);

    // ---- Row heights and column widths (EMU inside; see the unit enums) ----
    static long long to_emus_height__(double value, height_unit_enum unit);
    static double calc_column_width__(double chars);
    static long long to_emus_width__(double value, width_unit_enum unit);
    static int to_pixs__(long long emu);
    static bool to_builtin_unit__(long long emu, double* points, double* chars);
    static long long original_height();
    static long long original_width();
    double get_default_row_height(height_unit_enum unit) const;
    void set_default_row_height(double value, height_unit_enum unit);
    double get_default_col_width(width_unit_enum unit) const;
    void set_default_col_width(double value, width_unit_enum unit);
    bool is_default_row_height(int first, int last) const;
    bool is_default_col_width(int first, int last) const;
    std::optional<double> get_custom_row_height(int a, int b, height_unit_enum unit) const;
    std::optional<double> get_custom_col_width(int a, int b, width_unit_enum unit) const;
    void set_custom_row_height(int first, int last, double value, height_unit_enum unit);
    void set_custom_col_width(int first, int last, double value, width_unit_enum unit);
    // Sheet reader hook: a width in characters for columns min(a,b)..max(a,b).
    void save_columns_width_(int a, int b, double width);
    // Sheet reader hook: a row height in points for rows first..last, as
    // set_custom_row_height sets it but up to 409.5 points (the largest a
    // file may store) rather than the 409 of heights set by callers.
    void save_rows_height_(int first, int last, double points);
    void set_rect(const Rect<long long>& rect) { rect_ = rect; }
    // The cell under a point (EMU; each coordinate by its absolute value).
    located_cell_t locate_cell(const Point<long long>& point) const;
    const rc_hw<int, long long>& row_heights() const { return *row_heights_; }
    const rc_hw<int, long long>& col_widths() const { return *col_widths_; }
    long long default_row_height_emu() const { return default_row_height_; }
    long long default_col_width_emu() const { return default_col_width_; }

    // ---- Row and column insertion and deletion ----
    // Each edit runs its test first; a refusal leaves a message and changes
    // nothing. Row edits take (first column, last column, row or first row,
    // count or last row) and column edits the same with rows and columns
    // exchanged; band ends and deleted lines may come in either order.
    bool test_insert_row(int a, int b, int row, int n) const;
    bool insert_row(int a, int b, int row, int n);
    bool test_delete_row(int a, int b, int first, int last) const;
    bool delete_row(int a, int b, int first, int last);
    bool test_insert_col(int a, int b, int col, int n) const;
    bool insert_col(int a, int b, int col, int n);
    bool test_delete_col(int a, int b, int first, int last) const;
    bool delete_col(int a, int b, int first, int last);

    // ---- CSV ----
    // Fills the table from a CSV file under the policy. Without one (null)
    // the first line is a header that is not stored, and every field of the
    // rows after it, of whatever length, is stored as the text it is. False
    // with a message when the file cannot be read.
    bool load_csv(std::string_view path, const csv::csv_policy_t* policy);
    // Writes the table's values as UTF-8 CSV (byte-order mark, commas between
    // cells, quotes only where needed). An empty path names a file after
    // the table in the current directory; missing folders of the path are
    // created. False with a message on failure; it throws nothing. Symbolic
    // links are followed to the file they name;
    // the new content replaces that file (keeping its permissions) only when
    // complete, so a failed save leaves it as it was. A path leading to a
    // folder, device, FIFO or socket is refused.
    bool save_to_csv(std::string_view path, const csv::csv_policy_t* policy) const;

#include "mta/table/table_formula_decls.inc"

    // A view of the cell; throws mta_error "Fatal error: Illegal cell
    // coordinates." outside the table.
    cell_t get_cell(int row, int col) const { return cell_t(*this, row, col); }
    // The cell's role: 1 empty, 2 number, 3 text, 4 boolean, 5 date-time, 6 error
    // (a formula: its cached result's, 0 without one). Throws as get_cell.
    int get_cell_role(int row, int col) const { return get_cell(row, col).get_cell_role(); }

    // 0 when the table holds no data.
    int first_data_row() const;
    // Last data row within columns first_col..last_col (0, 0: all); 0 when none.
    int last_data_row(int first_col, int last_col) const;
    int first_data_col() const;
    // Last column with a value or style within rows first_row..last_row;
    // (0, 0): the number of columns held. 0 when none.
    int last_data_col(int first_row, int last_row) const;
    // The smallest range holding every cell with a value or a style: what a
    // saved file's cells span, whatever columns the table has made room for.
    // None when the table holds no data.
    std::optional<range_t> data_range() const;
    // The range's values (empties where nothing is stored, error values as
    // their texts); the corners may come in any order. Throws mta_error when
    // a corner lies outside the sheet.
    range_matrix_t get_range_value(const range_t& range) const;

    // False, with a message naming it, when the cells hold part of an array
    // formula of several cells or of a data table's results but not all of
    // it: those cells are computed together and change only as a whole.
    // Every change of cell content asks (through this or can_write_cells_),
    // forced writes and the clears of merges and tables included; loading
    // and row or column edits, which keep such blocks whole, do not.
    bool can_clear_range(const range_t& cells) const;
    // The same for cells written each on its own (a table's header or
    // totals row): false, with the message, when one of them lies in an
    // array formula of several cells or in a data table's results.
    bool can_write_cells_(const range_t& cells) const;
    // Clears the values of a range (corners in any order), clamped to the
    // sheet; a range with both corners outside the sheet is ignored. Table
    // header cells keep their names and a table wholly inside the range is
    // removed. False, with nothing cleared, where can_clear_range refuses
    // the clamped range. With `keep_first` the range's top-left cell keeps
    // its value (a merge clearing the rest of its area).
    bool delete_range_value(const range_t& range, bool keep_first = false);

    // Cell and value metadata indexes (a cell's cm and vm: a dynamic-array
    // formula, a picture in the cell), as read: -1 when none. Storing a value
    // or formula in a cell drops both (a cached result set alone drops the
    // value's), and they move with their cells on row and column edits; a
    // deleted cell loses them.
    void set_cm_idx__(int row, int col, int index);
    int get_cm_idx__(int row, int col) const;
    int get_cell_cm_(int row, int col) const { return get_cm_idx__(row, col); }
    void set_vm_idx__(int row, int col, int index);
    int get_vm_idx__(int row, int col) const;
    int get_cell_vm_(int row, int col) const { return get_vm_idx__(row, col); }
    // Whether any cell has a metadata index: the sheet writer looks them up only then.
    bool has_cell_metadata() const { return !cm_indexes_.empty() || !vm_indexes_.empty(); }

    // Registration gives the table its id and its group's shared managers.
    void Register(int document_id, int group_id);
    void Register_(bool flag);
    bool is_registered() const { return registered_; }
    int get_table_id() const { return table_id_; }
    // The registered table with that id; null for ids of 0 or below.
    static Table* get_table(int id);
    static Table* get_table(std::string_view name);
    // The registered table of that name (ASCII letters in any case) in this
    // table's own workbook (its registration group); null when none or when
    // this table is unregistered.
    Table* get_table_in_group(std::string_view name) const;
    int get_group_id() const { return group_id_; }
    const std::string& get_name() const { return name_; }
    // An empty name is ignored.
    void set_name(std::string_view name);
    const coord_t& get_cur_rc() const { return cur_; }
    // Ignored unless the cell lies in the table.
    void set_cur_rc(int row, int col);

    int row_count() const { return row_count_; }
    int col_count() const { return col_count_; }
    const Rect<long long>& get_rect() const { return rect_; }

    style_manager_t& get_style_manager() { return own_style_ ? *own_style_ : *shared_style_; }
    const style_manager_t& get_style_manager() const { return own_style_ ? *own_style_ : *shared_style_; }
    image::table_image_manager& get_image_manager() { return own_image_ ? *own_image_ : *shared_image_; }
    const image::table_image_manager& get_image_manager() const {
        return own_image_ ? *own_image_ : *shared_image_;
    }
    defined_name_manager& get_defined_name_manager() { return own_names_ ? *own_names_ : *shared_names_; }
    const defined_name_manager& get_defined_name_manager() const {
        return own_names_ ? *own_names_ : *shared_names_;
    }
    merge_cell_manager_t& get_merge_cell_manager() { return merges_; }
    const merge_cell_manager_t& get_merge_cell_manager() const { return merges_; }
    tabledef_manager_t& get_tabledef_manager() { return tabledefs_; }
    const tabledef_manager_t& get_tabledef_manager() const { return tabledefs_; }
    utils::cell_comment& get_comments() { return comments_; }
    const utils::cell_comment& get_comments() const { return comments_; }
    table_hyperlink_manager& get_hyperlink_manager() { return hyperlinks_; }
    const table_hyperlink_manager& get_hyperlink_manager() const { return hyperlinks_; }
    table_outline& get_row_outline() { return row_outline_; }
    table_outline& get_col_outline() { return col_outline_; }
    const table_outline& get_row_outline_const() const { return row_outline_; }
    const table_outline& get_col_outline_const() const { return col_outline_; }
    formula::formula_model_context& get_formula_context() { return *formula_context_; }
    formula::table_formula_model& get_formula_model() { return *formula_model_; }
    column_container& columns() { return columns_; }
    const column_container& columns() const { return columns_; }
    const row_attrs_t& row_attrs() const { return row_attrs_; }
    const col_attrs_t& col_attrs() const { return col_attrs_; }

    // The sheet's outline properties.
    bool apply_styles = false;
    bool show_outline_symbols = true;
    bool summary_below = true;
    bool summary_right = true;

    void init_() {}
    void notify(int, notify_type, const range_t&, const char*) {}
    // Sets the number of held columns to the last column held (at least 1).
    void resize_columns_();
    // Always empty: tables are not combined.
    static std::optional<Table> combine(const std::vector<const Table*>& tables);
    // The column, created with those before it when missing. Throws
    // mta_error "fatal error: column out of range." outside 1..16384.
    Column& create_column_if_not_exists(int col);
    // Whether a value may be written into the cell (message left when not).
    bool can_set_value_(int row, int col) const;
    // Gives cleared header cells their column names back and removes tables
    // lying wholly inside the area.
    void restore_specific_content_within_cleared_range_(const range_t& area);

    // The text of an index of the process-wide string store.
    static std::string_view shared_string_text(int index) { return m_shared_strings.get_string(index); }
    // The store this table's text cells index: its workbook's once it is
    // registered, else the process-wide one.
    shared_strings_t& string_store() const { return *strings_; }
    // The text of an index of this table's string store.
    std::string_view string_text(int index) const { return strings_->get_string(index); }

    // Called by the registry when the table joins a group; the text cells
    // stored before move to the group's string store.
    void joined_registry__(int id, int group_id, style_manager_t& styles, defined_name_manager& names,
                           image::table_image_manager& images, std::shared_ptr<shared_strings_t> strings);

    static table_registry_t m_registry;
    // The string store of tables outside a workbook.
    static shared_strings_t m_shared_strings;

protected:
    // Whether a row or column edit, before anything moves, keeps every text
    // it rewrites within the length a file may hold: here the workbook's
    // defined names and formulas; a derived table adds the records it
    // keeps. False with a message naming the text and its length.
    virtual bool texts_fit_(const formula::line_edit_t& edit);
    // Whether a row or column edit, tested before anything moves, leaves
    // whole the areas a derived table keeps of its own (a pivot table's
    // report); false with a message naming the one it would change part of.
    // True here.
    virtual bool kept_areas_whole_(const formula::line_edit_t& edit) const;

private:
    // Whether a row (column) edit of lines at..at + n - 1 within the band
    // a..b (ordered) keeps every array formula and data table whole, and
    // the areas of kept_areas_whole_; else the message naming the one it
    // would cut.
    bool formula_areas_kept_(bool rows, bool insert, int a, int b, int at, int n) const;
    // Stores the height `e` (EMU) for rows first..last (checked by the
    // caller), marks them custom and adjusts the rectangle.
    void set_rows_height_emu__(int first, int last, long long e);
    // The CSV save itself; throws when a write fails.
    bool save_to_csv__(std::string_view path) const;
    // Gives a newly written cell without a style of its own its row's and
    // column's styles.
    void format_non_empty_cell_(int row, int col);
    // The same, told whether the cell had a style of its own before the
    // write: only a cell without one takes its row's and column's styles.
    void format_non_empty_cell__(int row, int col, bool had_own_style);
    // Whether the own style only repeats the line style (horizontal lines aside).
    bool style_repeats__(unsigned short line_id, unsigned short own_id) const;
    // The own style id of a cell; 0 when its column is not created.
    unsigned short own_style_id__(int row, int col) const {
        return col <= columns_.size() ? columns_[col].get_style_id(row) : 0;
    }
    void set_row_style_one__(int row, const style_settings_t& settings);
    // The cells where a styled row meets styled columns (set_row_style_one__).
    void cross_styled_columns__(int row);
    void set_col_style_one__(int col, const style_settings_t& settings);
    // map_range_fonts over whole columns c1..c2 and over whole rows r1..r2.
    void map_col_fonts__(int c1, int c2, detail::font_mapper& mapper);
    void map_row_fonts__(int r1, int r2, detail::font_mapper& mapper);
    // Gives the cells of rows a..b of the column that have no own style its
    // row's and column's styles with the font changed: every such cell when
    // `every_row`, else those holding a value and, with `styled_rows`, those
    // in a row with a row style.
    void give_unstyled_fonts__(int col, int a, int b, bool every_row, bool styled_rows, detail::font_mapper& mapper);
    // Trims the column container to its last column holding data (at least one).
    void trim_columns__();
    // Clears the values of an area of the sheet (ordered, checked by the
    // caller), restoring formats and table headers, and marks it modified.
    void clear_cells__(const range_t& area);
    // Drops own cell styles that only repeat their row's or column's style,
    // over the stored styles of the area.
    void restore_range_style_(const range_t& area);
    bool set_path_checks__(int row, int col, bool force) const;
    void set_thick__(int row, std::uint8_t bit);
    // Moves comments, hyperlinks and pictures with the cells of a row
    // (rows) or column edit over band a..b (in order).
    void move_features_on_insert__(bool rows, int a, int b, int at, int n);
    // Called at the end of every row or column edit, once cells, formulas and
    // names have moved, for the records a derived table keeps of its own
    // (areas and formulas of sheet-level records); does nothing here.
    virtual void lines_edited_(const formula::line_edit_t& edit);
    // Called at the start of every row or column edit that goes ahead,
    // before anything moves, for what a derived table must note of the
    // places the edit changes; does nothing here.
    virtual void lines_editing_(const formula::line_edit_t& edit);
    void move_features_on_delete__(bool rows, int a, int b, int first, int last);
    // Drops the metadata indexes of the cells of rows r1..r2, columns c1..c2
    // (in order); the value ones alone with `values_only`.
    void drop_cell_metadata__(int r1, int c1, int r2, int c2, bool values_only = false);
    // Moves the metadata indexes with the cells of a row (rows) or column
    // edit over band a..b (in order): `count` lines inserted at `at`, or
    // lines at..at + count - 1 deleted (their cells' indexes dropped).
    void move_cell_metadata__(bool rows, bool insert, int a, int b, int at, int count);
    // Throws the noncopyable-block error when a column holds formula cells.
    void refuse_formula_cells__() const;
    // Makes the text cells index `to` instead of `from` (the texts added to `to`).
    void move_texts__(const shared_strings_t& from, shared_strings_t& to);
    // Hands a formula cell read from a sheet part to the formula model.
    void take_imported_formula__(formula::formula_cell* cell);
    // A loaded formula that cannot stand in the cell (a shared formula's
    // follower whose formula does not read) gives way to its cached result,
    // stored as the cell's value (nothing without one).
    void keep_formula_result__(int row, int col);

    std::mutex mutex_;
    int row_count_;
    int col_count_;
    row_attrs_t row_attrs_;
    col_attrs_t col_attrs_;
    int table_id_ = 0;
    int group_id_ = 0;
    std::string name_;
    Rect<long long> rect_;
    coord_t cur_{0, 1, 1};
    table_outline row_outline_;
    table_outline col_outline_;
    merge_cell_manager_t merges_;
    utils::cell_comment comments_;
    tabledef_manager_t tabledefs_;
    table_hyperlink_manager hyperlinks_;
    metadata_map_t cm_indexes_;
    metadata_map_t vm_indexes_;
    bool registered_ = false;
    std::unique_ptr<style_manager_t> own_style_;
    style_manager_t* shared_style_ = nullptr;
    std::unique_ptr<defined_name_manager> own_names_;
    defined_name_manager* shared_names_ = nullptr;
    std::unique_ptr<image::table_image_manager> own_image_;
    image::table_image_manager* shared_image_ = nullptr;
    // The store the text cells index: the workbook's once registered (held
    // here too, so that it outlives the cells), else the process-wide one.
    std::shared_ptr<shared_strings_t> group_strings_;
    shared_strings_t* strings_ = &m_shared_strings;
    int default_ref_mode_ = 1;
    std::unique_ptr<formula::formula_model_context> formula_context_;
    std::unique_ptr<formula::table_formula_model> formula_model_;
    std::unique_ptr<document_model_access> doc_access_;
    column_container columns_;
    long long default_row_height_ = 190500;
    long long default_col_width_ = 657225;
    std::unique_ptr<rc_hw<int, long long>> row_heights_;
    std::unique_ptr<rc_hw<int, long long>> col_widths_;
    unsigned short default_style_id_ = 0;
    bool date1904_ = false;
};

extern template bool Table::set_value<int>(int, int, const int&, bool);
extern template bool Table::set_value<long long>(int, int, const long long&, bool);
extern template bool Table::set_value<double>(int, int, const double&, bool);
extern template bool Table::set_value<bool>(int, int, const bool&, bool);
extern template bool Table::set_value<mtv_error_type>(int, int, const mtv_error_type&, bool);

}  // namespace kiv::mta
