// The reader of a sheet's grid: rows, cells, values, formulas, inline
// strings and columns into the worktable's cell table, and the grid-level
// elements around them (autoFilter, sortState, sheetPr, sheetProtection,
// phoneticPr, oleObjects, webPublishItems, drawingHF) into its records.
//
// Cells reach the table a whole row at a time: the row buffer collects the
// row's cells and is handed over at the row's end tag, then reused, so no
// cell allocates; the table's columns take the values of consecutive rows in
// batches, all of them stored when sheetData ends (or the reader goes). Row
// and cell nodes are answered done and freed as they close.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/cell/cell_view.h"
#include "mta/table/table_import.h"
#include "mta/types/cell_types.h"

namespace kiv {

class assign_for_shared_string_table_t;
class shared_string_table_t;
class worktable_t;
class xml_part_t;
struct worktable_data;

// The deepest nesting of a kept element's tree, the element itself being
// level 1: deeper trees are not kept.
inline constexpr int max_kept_depth = 256;

// The element and everything below it as XML text, as read, the element with
// the `extra` attributes after its own; none when an element of the tree lies
// deeper than max_kept_depth. The tree is walked without recursion.
std::optional<std::string> keep_element_xml(const xml_node_t* node,
                                            const std::vector<const xml::sxml::node_attr_t*>& extra = {});
// The element as keep_element_xml gives it, with the declarations its
// ancestors make of the prefixes it uses, so that it can be written elsewhere.
std::optional<std::string> keep_element_in_scope(const xml_node_t* node);
// Leaves the message that the element, read from `part`, nests too deep to
// be kept and is left out.
void refuse_deep_element(const xml_node_t* node, const xml_part_t& part);
// The package entry of a part read from a package (of the nearest part above
// it read from one, for a part kept within another), else the part's name.
std::string part_label(const xml_part_t& part);

class assign_for_worktable final : public shared_xml_assignment {
public:
    // The attributes of a row element, in the order the reader takes them.
    static constexpr std::array<const char*, 13> row_attribute_names{
        "r",      "x14ac:dyDescent", "spans", "customFormat", "customHeight", "collapsed", "ph",
        "hidden", "thickBot",        "thickTop", "ht",        "outlineLevel", "s"};
    using row_attributes_t = std::array<xml_value, row_attribute_names.size()>;

    // Fills `table` (not owned). `strings` maps the shared-strings part's
    // positions and stores inline strings; null when the workbook has no
    // shared-strings part (string cells then fail the load). `date1904`:
    // dates written as text (t="d") become serials of the 1904 date system.
    assign_for_worktable(worktable_t& table, shared_string_table_t* strings, bool date1904);
    ~assign_for_worktable() override;

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // Entry for every node of the sheet, on open and on close. Answers
    // skipped for what is not the grid's. A row, cell, value or merged area
    // that cannot be read is left out with a message (left_out__), and so is
    // a formula whose ref, si, r1 or r2 cannot be used (the cell keeps its
    // cached value); throws what inline strings cannot hold.
    status_t assign_node__(const xml_node_t* node) override;

public:
    // The parser's content reader for a row of sheetData: takes the row's
    // plain cells (attributes r, s and t but "str", at most a v of plain
    // text) from the text as assign_node would take their nodes, and stops
    // before anything else, and before a cell whose reading fails, which the
    // parser then reads itself. Answers the bytes taken.
    size_t read_content(const xml_node_t* element, const char* text, size_t length);

    status_t assign_sheetData_row(const xml_node_t* node);
    status_t assign_sheetData_c(const xml_node_t* node);
    status_t assign_sheetData_v(const xml_node_t* node);
    status_t assign_sheetData_f(const xml_node_t* node);
    status_t assign_sheetData_is(const xml_node_t* node);
    // Every node under sheetData.
    status_t assign_sheet_data(const xml_node_t* node);
    status_t assign_cols(const xml_node_t* node);
    status_t assign_autoFilter(const xml_node_t* node);
    status_t assign_sortState(const xml_node_t* node);
    status_t assign_sheetPr(const xml_node_t* node);
    status_t assign_sheetProtection(const xml_node_t* node);
    status_t assign_phoneticPr(const xml_node_t* node);
    status_t assign_oleObjects(const xml_node_t* node);
    status_t assign_webPublishItems(const xml_node_t* node);
    status_t assign_drawingHF(const xml_node_t* node);
    // mergeCell: an area that does not read, reaches past the sheet,
    // overlaps an area read before it or that the merge manager refuses is
    // left out with a message.
    status_t assign_merge_cells(const xml_node_t* node);
    // hyperlink: appended to the worktable's hyperlinks as read.
    status_t assign_hyperlinks(const xml_node_t* node);
    // protectedRange and its securityDescriptor; of two ranges with one name
    // the first is kept.
    status_t assign_protectedRanges(const xml_node_t* node);
    // drawing, legacyDrawing, legacyDrawingHF, picture and each tablePart:
    // the parts they name are found again through the relationships, but
    // one that names a part kept as read for its relationship's type (one
    // the tables do not list, or do not allow under the worktable) is kept
    // as read itself, under its own name, and written back in its place.
    status_t assign_part_reference(const xml_node_t* node);
    // conditionalFormatting and its rules, colour scales, data bars, icon
    // sets, thresholds, colours and formulas; each element appends to or
    // fills the record open above it, pieces without one are dropped.
    status_t assign_conditionalFormatting(const xml_node_t* node);
    // dataValidations, each dataValidation and its formula1 and formula2.
    status_t assign_dataValidations(const xml_node_t* node);
    // dimension: the used range as read (written back as the table's own).
    status_t assign_dimension(const xml_node_t* node);
    // Form controls: a controls element, or the mc:AlternateContent that
    // holds one, kept whole (with the namespaces of the part it uses) under
    // the name "controls"; other alternate content is skipped.
    status_t assign_AlternateContents(const xml_node_t* node);
    // Elements kept whole (data consolidation, scenarios, ...):
    // the element's XML is stored when it closes; nodes below it are left to
    // the parser until then. An element nested deeper than max_kept_depth is
    // left out with a message naming the part, and the load goes on.
    status_t assign_kept(const xml_node_t* node);
    // ignoredErrors: each ignoredError with its ranges (which move with
    // edits) and other attributes, read when the element closes; one whose
    // ranges do not read, or that holds elements of other kinds than an
    // extLst, is kept whole instead.
    status_t assign_ignoredErrors(const xml_node_t* node);
    // The worksheet's extLst (newer conditional formats and validations,
    // sparklines, slicers, ...): kept whole like the elements above, with the
    // namespaces of the part's root it may use.
    status_t assign_extLst(const xml_node_t* node);

    // Types the text of a v element into the cell by the cell's kind (number,
    // shared string, boolean, error, date, or the cached result of a
    // formula). A number past the largest double is the largest double of
    // its sign. An error cell whose text is no error value keeps the text (as
    // its formula's result, or as a text cell) and leaves a message naming
    // the cell when the cell ends. A text that does not fit the kind (a
    // number that does not read, a boolean other than 0, 1, true, false or a
    // number, a shared-string index naming no string) leaves the cell out,
    // or a formula without its cached result, with a message. Always true.
    bool assign_cell_value(const char* text, mta::cell_raw_t& cell);
    // The error value of "#NULL!" .. "#SPILL!" (exact spelling); throws
    // vantor_error "Illegal error message string." for anything else.
    static mta::error_value_enum get_err_type(const char* text);
    // Whether the text is one of the error values get_err_type knows.
    static bool is_error_text(const char* text);

protected:
    // The sheet's part ("xl/worksheets/sheet1.xml").
    std::string part_name__() const override;

private:
    // Types a value; throws what the conversions throw.
    void type_value__(std::string_view text, mta::cell_raw_t& cell, std::uint8_t kind);
    // A copy of the text that lives until the row is handed over.
    std::string_view keep_text__(std::string_view text);
    // Hands the row buffer to the table and empties it.
    void flush_row__();
    // Ends the current cell: appends it to the row and resets it.
    void end_cell__();
    // Keeps a value's text that its cell's type cannot hold as a formula's
    // text result or, without a formula, as a text (end_cell__); `why` is
    // m_kept_text's reason.
    void keep_as_text__(std::string_view text, mta::cell_raw_t& cell, char why);
    // Leaves the message for a cell whose text is kept as a text
    // (m_kept_text), naming the cell.
    void report_kept_text__();
    // Leaves the message, for the sheet's first text holding bytes that are
    // not UTF-8, naming the current cell.
    void invalid_text__();
    // Whether the cell lies in the range of an array formula read before it
    // (m_arrays).
    bool array_member__(int row, int col);
    // Gives the current date cell (a t="d" text, now a serial) a date-time
    // number format when its style has none.
    void date_style__();
    // Reads the cell's r, s and t; a cell whose r names no cell of the sheet
    // is left out (m_cell_left_out), with a message.
    void read_cell_attributes__(const xml_node_t* node);
    // Sets the cell's position, style and kind from its r, s and t (each null
    // when absent). False, nothing read, when r names no cell of the sheet,
    // and, without `report`, when s is no style id or t no cell type (the
    // parser's nodes then read the cell, which leaves the message); with
    // `report`, a cell whose s is no style id is read without a style, and
    // one whose t is no cell type as a cell without t, with a message.
    bool apply_cell_attributes__(const char* r, const char* s, const char* t, bool report);
    // Leaves out the open cell whose v text its kind cannot hold (a plain
    // cell), or the cached result of its formula, with a message.
    void value_left_out__(const char* text, mta::cell_raw_t& cell);
    // The row start tag: its number and attributes. A row whose r names no
    // row is placed as a row without r, with a message; its attributes wait
    // for the row's end (m_row_placed_late).
    void open_row__(const xml_node_t* node);
    // Stores the row attributes `v` (row_attribute_names) for `row`; a number
    // that does not read is left out alone, with a message.
    void apply_row_attributes__(const row_attributes_t& v, int row);
    // Reads one plain cell at p (before end) into the row; answers the byte
    // after it, or null when it is not plain or its reading fails (nothing changed).
    const char* read_plain_cell__(const char* p, const char* end);
    // Whether the external workbook's host references the row.
    bool accepts_row__(int row) const;
    // Leaves the message that the record (`what`, its element `node`) is left
    // out: its sqref names no place of the sheet (a range that does not read,
    // or one with an end outside the sheet, row 0 included).
    void refuse_areas__(const char* what, const xml_node_t* node);
    // Stores the closed element's XML under `name` among the kept elements,
    // with the declarations it inherits (keep_element_in_scope); a tree too
    // deep is left out with a message.
    void keep__(const char* name, const xml_node_t* node);

    worktable_t& m_table;
    worktable_data& m_data;
    shared_string_table_t* m_strings;
    bool m_date1904;
    bool m_loaded_in_full;
    mta::cell_raw_t m_cell;
    mta::imported_row_cells m_row;
    mta::imported_rows_store m_store;  // the table's columns, filled in batches
    // The objects read before the open oleObjects element.
    size_t m_objects_before = 0;
    bool m_row_accepted = false;
    int m_row_number = 0;   // the open row's number
    int m_last_col = 0;     // the column of the row's last cell, for cells without r
    // The open row's r names no row: its attributes go, when it ends, to the
    // row of its last cell (or the row after the one before without cells).
    bool m_row_placed_late = false;
    bool m_has_formula = false;  // the open cell has an f element
    bool m_cell_left_out = false;  // the open cell is left out: its children are passed over
    // The open cell's text is kept as a text because its type cannot hold
    // it: 'e' an error cell's text that is no error value, 'n' a number
    // cell's that is no finite number, 'd' a date cell's that is no date of
    // the date system; 0 none.
    char m_kept_text = 0;
    bool m_invalid_text_reported = false;  // a text with bytes that are not UTF-8 was reported
    bool m_empty_style_reported = false;   // a cell's empty style id was reported (the first one is)
    char m_date_kind = 0;        // the open date cell's text: 'D' a date, 'T' a time, 'B' both
    // Style ids of the date cells by their own style id and the number format given.
    std::map<std::pair<int, int>, int> m_date_styles;
    std::unique_ptr<assign_for_shared_string_table_t> m_inline;
    // Texts of the open row (formulas, cached texts), reused row after row.
    std::deque<std::string> m_texts;
    size_t m_texts_used = 0;
    // The ranges of the array formulas read, by first column: of the arrays
    // over one row no two share a column, and one whose last row the rows
    // have passed goes.
    std::map<int, range_t> m_arrays;
    std::string m_range_name;  // the protectedRange open last
    bool m_refused_range = false;       // ... which was refused: its descriptors go with it
    bool m_refused_format = false;      // the open conditionalFormatting was refused
    bool m_refused_validation = false;  // the open dataValidation was refused
    std::string m_plain_value;  // the v text of the plain cell being read
};

}  // namespace kiv
