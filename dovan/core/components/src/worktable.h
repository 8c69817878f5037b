// A worktable: the content of a worktable part and, in the same object, the
// cell table of its worksheet. Beside the cells it keeps the grid-level
// records of the sheet XML (hyperlinks as read, protection, protected
// ranges and the rest) and ties the sheet's tables and pictures to the
// package parts that hold them.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dovan/core/components/src/component_base.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/kept_part_refs.h"
#include "dovan/core/components/src/worktable_data.h"
#include "mta/formula/text_length.h"
#include "mta/table/table.h"

namespace kiv {

class assign_for_worktable;
class image_part_t;
class pivot_table_t;
class shared_string_table_t;
class vml_drawing_part;
class worksheet_t;

// Refusals leave their message in the last-message store and answer false,
// null or a negative id. Rows and columns are 1-based. Takes no locks beyond
// the cell table's own.
class worktable_t : public component_base_t, public mta::Table {
public:
    // A cell table of 1,048,576 rows and 16,384 columns with an empty
    // rectangle, registered under the sheet id of the parent worksheet part
    // in the group of its workbook part, with a document access of its own.
    // A part outside a workbook gives an unregistered table without access.
    explicit worktable_t(xml_part_t& part);
    ~worktable_t() override;

    // ---- reading ----
    // Hands the sheet XML to the grid reader (made on the first node; the
    // first worktable read also takes the workbook's style sheet). The
    // reader answers 2 for nodes that are not its own. A worktable of an
    // external document reads only sheetData; other nodes answer 1 and are
    // dropped. The end of the part drops the reader and answers 1.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
    // Hands the content to the grid reader once it exists (rows' cells).
    size_t read_content_(const xml::sxml::xml_node_t* element, const char* text, size_t length) override;
    // Passes the context to the workbook component's broadcast.
    void broadcast(context_t& context) const override;
    // Nothing.
    void update(context_t& context) override;
    // The ids the sheet elements kept as read name (the extLst, controls,
    // dataConsolidate, ..., a conditional format's and the ignored errors'
    // extensions).
    void kept_relationship_ids(const std::function<void(std::string_view id)>& named) const override;
    // Hands a row of cells read from the sheet to the cell table.
    void add_cells_raw__(const mta::imported_row_cells& row) { set_imported_row_cells_(row); }
    // For a worktable of an external workbook: whether the host document
    // references some cell of the row of this sheet. True for any other.
    bool accepts_external_row__(int row) const;
    // The workbook's shared-strings component; null without one.
    shared_string_table_t* get_shared_strings__() const;
    // Binds the hyperlinks read to their relationship targets and hands them
    // to the cell table; true. A link whose relationship id this part does
    // not have keeps its location, display and tooltip without a target,
    // with a message naming its sheet and cell.
    bool after_loading__();
    // The text of a cell that indexes the strings of an external workbook;
    // null for any other cell or without such strings.
    const char* get_ext_shared_string(int row, int col) const override;

    // ---- the package around it ----
    // The part whose relationship file lists the worktable's relationships:
    // the sheet's part in a package, else the worktable's own.
    const xml_part_t& relationships_part() const;
    // The worksheet component of the part's parent; null when there is none.
    worksheet_t* get_worksheet__() const;
    // The worksheet's name; empty without a worksheet.
    std::string_view get_group_name__() const;
    // Always null.
    worktable_t* get_worktable_by_name__(const std::string& name) const;
    // A pivot table of the sheet has read its location: from now on cell
    // writes and clears ask whether they meet one (kept_areas_untouched_),
    // and edits move it, until it tells it goes.
    void pivot_table_placed__(pivot_table_t& pivot);
    void pivot_table_gone__(const pivot_table_t& pivot);
    // A table whose part the sheet keeps as read (a query or XML table, a
    // table the manager refused, a table part under a relationship type the
    // library does not read) over the range its part states.
    struct kept_table_t {
        xml_part_t* part = nullptr;  // a child of the sheet's part, which keeps its children while it lives
        range_t range;
        bool placed = false;  // its ref reads as a range of the sheet (else edits leave it)
        std::string name;
        std::string display_name;
        int id = 0;
        std::string type;  // its tableType as written
    };
    // At the end of a load: finds the sheet's kept tables, whose names and
    // ids the table manager then holds. Row and column edits move each whole
    // (its range and the ranges inside its part) or are refused when they
    // would change part of one.
    void find_kept_tables__();
    const std::vector<kept_table_t>& kept_tables() const { return kept_tables_; }

    // ---- protection ----
    bool is_protected() const { return data_.protection.sheet; }
    // Protects the sheet, allowing the actions in items (low 15 bits), with
    // the legacy hash of the password (null or empty: none). A password byte
    // other than an ASCII letter, digit or !"#$%&'()*+,-./:;<=>?@[\]^_{|}
    // refuses with "The password contains illegal characters." and a second
    // line of advice.
    bool protect(int items, const char* password);
    // Gives every cell locked = true and clears the protection (the
    // protected ranges stay). Nothing when the sheet is not protected.
    void unprotect();
    // Locks only the range and protects the sheet. "The range is invalid."
    bool protect_range(const range_t& range);
    // Adds an editable range named "Range N" and protects the sheet. "The
    // range is invalid."
    bool set_editable_range(const range_t& range);
    int editable_range_count() const { return static_cast<int>(data_.protected_ranges.size()); }
    // The index-th range's name and corners (each pointer may be null); null
    // with "Index out of range." for a bad index.
    const char* get_editable_range(int index, int* first_row, int* first_col, int* last_row, int* last_col) const;
    // False with "Index out of range." for a bad index.
    bool delete_editable_range(int index);

    // ---- tables (list objects) ----
    // Adds a table over the range with a table part, writing the column names
    // (the header texts the cells hold, else automatic names) into its header
    // row; a style name that is a preset table style, or a table style of the
    // workbook's style sheet, becomes the table's.
    // Refuses an empty name ("Table name can not be empty."), a range outside
    // the sheet ("Table range is out of scope."), a name in use on the sheet
    // ("Table already exists.") and a range cutting a merged area ("The range
    // of the table conflicts with a merged cell range."); merged areas inside
    // the range are unmerged. New tables take one more than the largest table
    // id of the workbook.
    mta::tabledef_t* add_tabledef(std::string_view name, const range_t& range, const char* style_name);
    // Renames a table and its table part (the parts of tables that edits
    // removed are dropped first). Null without a message for an
    // empty or unknown name, null with "The new name already exists." for a
    // name in use. Throws dovan_error, renaming nothing, when the table has
    // no table part.
    mta::tabledef_t* rename_tabledef(std::string_view old_name, std::string_view new_name);
    // Deletes the table, its part and its cells' values and styles; false
    // when the sheet has no table part of that name.
    bool delete_tabledef(std::string_view name);
    // Gives a loaded table another name and, when `display` is not empty,
    // another display name, in its manager and its table part; no formula
    // text changes. False when the sheet has no such table and part, or the
    // manager refuses the name.
    bool rename_loaded_table__(std::string_view old_name, std::string_view new_name, std::string_view display);
    // The table parts in the order they were filed.
    const std::vector<xml_part_t*>& get_tabledef_parts() const { return tabledef_parts_; }
    void add_tabledef_part__(xml_part_t* part) { tabledef_parts_.push_back(part); }

    // ---- pictures ----
    // Pictures live in the workbook's picture manager; each ordinary picture
    // has its image filed in the sheet's drawing part (pictures of one sheet
    // showing the same image share one image part), the background picture
    // in an image part of the worktable part. Every operation takes the
    // picture manager's lock: do not hold it when calling them. Refusals come
    // from the manager with its messages.

    // Sets the sheet's background picture from a file or bytes and puts its
    // image into the worktable part's image part (made when missing); the
    // picture id, or -1. The flag is not used.
    int set_background_picture(std::string_view path, bool unused);
    int set_background_picture(const char* bytes, uint32_t size, bool unused);
    int set_background_picture(const img::image_bytes_t& bytes, bool unused);
    // Removes the background picture and its image part; nothing without one.
    void remove_background();
    // Each add places a picture on the sheet and files its image in the drawing
    // part (made when missing), in the given image part when there is one;
    // the picture id, or the manager's refusal (-1) with nothing changed.
    // Offsets are EMU, extents and positions pixels. Bytes given with their
    // image part (read from a package) are kept whatever their format (EMF,
    // WMF, SVG, ...); others must be of a format the image detection knows.
    // Bytes given as img::image_bytes_t are shared as they are held (an
    // image part's, packed as the package stored them), a caller's buffer
    // is copied.
    int add_image_with_two_cells(mta::image::edit_as_enum edit_as, std::string_view path, int from_row,
                                 int from_col, int to_row, int to_col, int64_t from_row_offset,
                                 int64_t from_col_offset, int64_t to_row_offset, int64_t to_col_offset,
                                 image_part_t* image_part);
    int add_mem_image_with_two_cells(mta::image::edit_as_enum edit_as, const char* bytes, uint32_t size,
                                     int from_row, int from_col, int to_row, int to_col, int64_t from_row_offset,
                                     int64_t from_col_offset, int64_t to_row_offset, int64_t to_col_offset,
                                     image_part_t* image_part);
    int add_mem_image_with_two_cells(mta::image::edit_as_enum edit_as, const img::image_bytes_t& bytes,
                                     const mta::image::two_cell_region_t& region, image_part_t* image_part);
    // Only places the picture: no part is touched (a drawing being read
    // already holds its image parts); the bytes are kept in any format.
    int add_xml_mem_image_with_two_cells(mta::image::edit_as_enum edit_as, const char* bytes, uint32_t size,
                                         int from_row, int from_col, int to_row, int to_col,
                                         int64_t from_row_offset, int64_t from_col_offset, int64_t to_row_offset,
                                         int64_t to_col_offset);
    int add_xml_mem_image_with_two_cells(mta::image::edit_as_enum edit_as, const img::image_bytes_t& bytes,
                                         const mta::image::two_cell_region_t& region);
    int add_image_with_one_cell(std::string_view path, int row, int col, int width, int height, double scale,
                                int64_t col_offset, int64_t row_offset, image_part_t* image_part);
    int add_mem_image_with_one_cell(const char* bytes, uint64_t size, int row, int col, int width, int height,
                                    double scale, int64_t col_offset, int64_t row_offset, image_part_t* image_part);
    int add_mem_image_with_one_cell(const img::image_bytes_t& bytes, const mta::image::one_cell_region_t& region,
                                    image_part_t* image_part);
    int add_absolute_image(std::string_view path, int x, int y, int width, int height, double scale,
                           image_part_t* image_part);
    int add_mem_absolute_image(const char* bytes, uint64_t size, int x, int y, int width, int height, double scale,
                               image_part_t* image_part);
    int add_mem_absolute_image(const img::image_bytes_t& bytes, const mta::image::absolute_region_t& region,
                               image_part_t* image_part);
    // Removes a picture of the drawing: the image part goes when it showed
    // only this picture, and the drawing part when it is then empty. False,
    // removing nothing, for an unknown id or a picture whose image part the
    // drawing does not hold (the background picture among them).
    bool remove_image_by_id(int id);
    // The sheet's index-th picture (background included, in the manager's
    // order), removed as by remove_image_by_id; false when there is none.
    bool remove_image_by_index(int index);
    // The first drawing child part, created when missing.
    xml_part_t* create_drawings_part_if_not_exists__();
    // The background picture's image part (get_background_image_part__),
    // created when missing.
    xml_part_t* create_bg_image_part_if_not_exists__();
    // The image child part of the sheet's background picture: the one that
    // holds a background picture set on the sheet or was made for one, else
    // the one the sheet's picture element named when read; null when there
    // is none. Other images read under the worktable part (an embedded
    // object's preview) are never it.
    xml_part_t* get_background_image_part__() const;
    // Whether the part is the VML drawing of the header and footer pictures
    // (the one the sheet's legacyDrawingHF named when read).
    bool is_header_footer_drawing__(const xml_part_t& part) const;
    // Whether the relationship id names the drawing of the header and footer
    // pictures (drawingHF) and not the sheet's drawing: that drawing is kept
    // as read, the header's, never the sheet's.
    bool names_header_footer_drawing_only__(std::string_view id) const;
    // Nothing; false.
    bool get_pic_rect_to__(const Point<long long>& from, const Point<long long>& to, const Point<long long>& size) const;
    // Files a placed picture's image in the drawing part (made when missing):
    // a new image part sharing the bytes, or the given one; answers the image part.
    image_part_t* file_picture__(int picture_id, int image_type, const img::image_bytes_t& bytes,
                                 image_part_t* image_part);
    // Takes a picture's id out of the drawing part: an image part that shows
    // only this picture goes, and an empty drawing part with it. False when
    // no image part of the drawing holds the id.
    bool remove_picture_parts__(int picture_id);

    // ---- comments ----
    // The VML drawing child part the sheet's notes are written in: the first
    // one that holds notes (read from it, or made for them); null when none.
    const vml_drawing_part* get_notes_drawing_part__() const;
    // Before saving: a sheet with comments gets the comments part and the VML
    // drawing part for their notes that it lacks (a drawing of its form
    // controls takes the notes; one saved as read does not).
    void prepare_comment_parts__();
    // After loading: each note read from the VML drawing gives the comment of
    // its cell its visibility and box position.
    void apply_note_shapes__();

    // ---- records for the reader and the writer ----
    worktable_data& get_data() { return data_; }
    const worktable_data& get_data() const { return data_; }

    // ---- structured references ----
    // An edit of formula tokens: `tokens` edits them and reports a change;
    // `wanted` (null: every text) tells the texts worth parsing apart.
    struct token_edit_t {
        std::function<bool(std::vector<mta::formula::token_t>&)> tokens;
        std::function<bool(std::string_view text)> wanted;
        // Run over a wanted text before it is parsed (a table renamed
        // already no longer reads its old name alone as itself).
        std::function<void(std::string& text)> text;
    };
    // A formula text read at `at` with `edit` run over its tokens; printed
    // anew when `edit` reports a change. A text that does not parse stays.
    static void edit_formula_text__(std::string& text, const mta::formula::table_formula_model& model,
                                    const coord_t& at, const token_edit_t& edit);
    // The table structured references knew as `from` is now `to`: every
    // formula text of the workbook naming it (letter case aside) names it
    // `to` (cell formulas, defined names, the formulas of conditional
    // formats and validations, the tables' column formulas, the extensions
    // kept as read, the pivot caches' sources), and the formulas reading
    // tables collect their references anew.
    void rename_table_refs__(std::string_view from, std::string_view to);
    // Column `from` of the table known as `table` (its display name) is now
    // `to`: every formula text of the workbook naming it names it `to`, as
    // rename_table_refs__ renames a table. The caller has the formulas
    // collect their references anew (table_refs_changed__).
    void rename_column_refs__(std::string_view table, std::string_view from, std::string_view to);
    // Whether those renames, made next, keep every text they rewrite within
    // the length a file may hold; false with a message naming the first
    // that would not and its length. Nothing changes.
    bool table_rename_fits__(std::string_view from, std::string_view to);
    bool column_rename_fits__(std::string_view table, std::string_view from, std::string_view to);
    // One text of a sheet's records that an edit may rewrite, as
    // walk_record_texts__ meets it: where it reads (a conditional format's
    // or a validation's formulas at the first cell of the record's first
    // area, a column formula at its cell; a formula kept as read and an
    // internal location of a hyperlink on no table, table id 0). The texts
    // of the charts and pivot caches kept as read (kept_part_refs.h) are met
    // as `chart` and `pivot_source`, on no table, `element` naming the part.
    struct record_text_t {
        enum class kind_t { format, validation, column_formula, kept, link, chart, pivot_source };
        kind_t kind;
        coord_t at;
        const range_set_t* areas = nullptr;  // a format's or validation's areas
        std::string_view element;            // the name of the element kept as read, or of the part
        // Names the text in a refusal, on the sheet of the holder.
        std::string what(std::string_view sheet) const;
    };
    // The one walk over the texts of this sheet's records that edits
    // rewrite: the formulas of conditional formats and validations, the
    // tables' column formulas, the formulas of the XML kept as read and the
    // internal locations of hyperlinks. `visit` may change a text in place:
    // the record takes it. An element kept as read that `wanted` (when
    // given) does not pick by its XML is not read.
    void walk_record_texts__(const std::function<void(std::string& text, const record_text_t& place)>& visit,
                             const std::function<bool(std::string_view xml)>& wanted = nullptr);
    // Whether the sheet holds a record whose texts walk_record_texts__
    // visits (a conditional format, a validation, a table's column formula,
    // XML kept as read, a hyperlink), answered without a look at them: the
    // edits of another sheet (a rename, a removal, a row edit) pass over the
    // sheets without, so that they cost what the records hold rather than
    // the workbook's sheets.
    bool holds_record_texts__() const;
    // The measuring pass of an edit over every text of the workbook it may
    // rewrite: the formulas of cells (`cell` gives what the edit makes of
    // one from a copy of the tokens it holds, or nothing for one it leaves),
    // the defined names (`name` changes a copy of a name's tokens, true when
    // it changed one) and every sheet's records (`record` makes of a copy of
    // the text what the edit would store; only the texts `wanted` picks are
    // given to it), with the texts of the charts and pivot caches in
    // `kept`. Texts of the sheet of table id `gone` go with it and are
    // not measured. The refusal naming the first text that the edit would
    // make longer than a file may hold (see mta::formula::text_measure_t);
    // empty when none. Nothing changes.
    struct text_pass_t {
        std::function<std::optional<std::string>(const mta::formula::formula_cell& cell)> cell;
        std::function<bool(std::vector<mta::formula::token_t>& tokens, const coord_t& origin)> name;
        std::function<void(worktable_t& holder, std::string& text, const record_text_t& place)> record;
        std::function<bool(std::string_view text)> wanted;
        int gone = INT_MIN;
        kept_part_scope_t kept;
        // When given, measures a sheet's conditional formats, validations
        // and XML kept as read record by record, in place of `record` (which
        // is then not given their texts): it runs the edit's own rewrite of
        // them over copies and measures each text that would be stored
        // against the one it replaces. `sheet` names the holder in refusals.
        std::function<void(worktable_t& holder, std::string_view sheet, mta::formula::text_measure_t& measure)>
            records;
        // The only formulas `cell` may change, in the order of a walk over
        // the workbook's formulas; null: any.
        const std::vector<mta::formula::formula_cell*>* cells = nullptr;
    };
    std::string grown_texts_fault__(const text_pass_t& pass);
    // Runs `edit` over the text of every column formula of this sheet's
    // tables (a calculated column's read at its first data cell, a totals
    // row's at its own cell); the columns take the texts it changed.
    void edit_column_formulas__(const std::function<void(std::string& text, const coord_t& at)>& edit);
    // Sets the totals function of a table's column and writes its totals
    // cell as the reference application does: a built-in function writes
    // SUBTOTAL over the column (SUBTOTAL(109,Table1[Amount]) for sum), its
    // result left to the calculation; custom keeps the cell's formula, which
    // becomes the column's totals formula when it has none (a column with
    // neither refuses custom, message left); none clears a
    // formula the cell holds and leaves a label. A table without totals row
    // only takes the function. False for a column out of range, and when the
    // cell refuses the formula (message left, the column unchanged).
    bool set_totals_row_func__(mta::tabledef_t& table, unsigned long index, mta::totals_row_func_enum func);
    // The formula a built-in totals function writes into its column's totals
    // cell; empty for none, custom and a column out of range.
    std::string totals_function_formula__(const mta::tabledef_t& table, unsigned long index,
                                          mta::totals_row_func_enum func) const;
    // Whether that formula is one a cell takes (false with the message);
    // custom, whether the column has a totals formula to keep.
    bool totals_function_settable__(const mta::tabledef_t& table, unsigned long index,
                                    mta::totals_row_func_enum func) const;
    // Whether a custom totals function has a formula to keep: the column's
    // totals formula, or a formula in its totals cell (false with a message
    // naming the column and the cell).
    bool custom_totals_settable__(const mta::tabledef_t& table, unsigned long index) const;
    // A totals row just shown: each column's totals function writes its
    // formula into the column's totals cell (a custom one its own formula);
    // a function whose formula cannot be written becomes none.
    void write_totals_functions__(mta::tabledef_t& table);
    // Tables of the workbook were added, removed or changed their parts or
    // columns: the formulas reading them (`tables`, each by a name it had
    // or has, its name or display name) collect their references anew,
    // and those whose references changed lose their results, with their
    // dependents.
    void table_refs_changed__(const std::vector<std::string>& tables);
    // The structured references of the workbook to a table of these names
    // (a deleted one) read #REF!; their formulas lose their results.
    void drop_table_refs__(const std::vector<std::string>& names);
    // Whether drop_table_refs__, made next for this table of this sheet (its
    // cells deleted), keeps every text it rewrites within the length a file
    // may hold; false with a message naming the first that would not and
    // its length. Nothing changes.
    bool table_removal_fits__(const mta::tabledef_t& table);

private:
    // Every worktable of the workbook, this one included.
    std::vector<worktable_t*> workbook_worktables__();
    // The workbook holding this sheet; null outside one.
    workbook_t* holding_workbook__() const;
    // Runs the edit over the tokens of the workbook's formulas, defined
    // names, every sheet's record formulas and the texts of the kept parts
    // in `kept`.
    void rewrite_structured_refs__(const token_edit_t& edit, const kept_part_scope_t& kept);
    // Runs the edit over the tokens of this sheet's conditional formats,
    // validations, tables' column formulas and the formulas of its
    // extensions kept as read; a text it changed is printed anew.
    void rewrite_record_refs__(const token_edit_t& edit);
    // The records of every sheet follow a removal of tables or columns.
    void structured_refs_removed_(const std::function<bool(mta::tabledef_ref&)>& gone,
                                  const std::vector<std::string>& tables) override;
    // After a row or column edit of this table: the grid-level records of
    // every worktable of the workbook follow it (see follow_line_edit__).
    void lines_edited_(const mta::formula::line_edit_t& edit) override;
    // Before a row or column edit of this table: notes where the column
    // formulas of its tables stand (see follow_column_formulas__).
    void lines_editing_(const mta::formula::line_edit_t& edit) override;
    // The workbook's formulas, defined names and the records of every
    // worktable (see grown_texts_fault__) keep within the stored length.
    bool texts_fit_(const mta::formula::line_edit_t& edit) override;
    // The sheet's pivot tables and kept tables: an edit that would change
    // part of a report (pivot_table_t::effect_of) or of a kept table
    // (mta::formula::whole_area_effect) is refused, naming the first such
    // pivot table, else kept table (by its place, row then column).
    bool kept_areas_whole_(const mta::formula::line_edit_t& edit) const override;
    // A cell write or clear meeting an area a pivot table of the sheet holds
    // (pivot_table_t::held_areas) is refused the same way: a report changes
    // only with its own refresh.
    bool kept_areas_untouched_(const range_t& cells) const override;
    // The sheet's pivot tables follow an edit of it that moves them whole.
    void move_pivot_tables__(const mta::formula::line_edit_t& edit);
    // The kept tables' share of kept_areas_whole_ and of the move that follows.
    bool kept_tables_whole__(const mta::formula::line_edit_t& edit) const;
    void move_kept_tables__(const mta::formula::line_edit_t& edit);
    // False, with the refusal naming `first` (the first by place, row then
    // column, of those `hit` picks), when `hit` picks any; true otherwise.
    bool refuse_pivot__(const std::function<bool(const pivot_table_t&)>& hit) const;
    // The check of the two above, for the rename `edit` of `from` to `to`
    // (a name of table `table`, or the table itself), and the refusal it
    // leaves (empty when the rename fits).
    bool rename_fits__(const token_edit_t& edit, std::string_view table, std::string_view from, std::string_view to);
    std::string rename_fault__(const token_edit_t& edit, std::string_view table, std::string_view from,
                               std::string_view to);
    // The measuring pass (see grown_texts_fault__) of a token edit of every
    // text; `may_grow` (when given) picks, by their text, those that could
    // pass the limit. The pass refers to `edit`, which outlives it.
    static text_pass_t token_pass__(const token_edit_t& edit, const std::function<bool(std::string_view)>& may_grow);
    // The edit of texts turning the structured references `gone` picks into
    // #REF! (or narrowing them), and the names of `tables` alone too.
    static token_edit_t removal_edit__(const std::function<bool(mta::tabledef_ref&)>& gone,
                                       const std::vector<std::string>& tables);
    // The refusal of drop_table_refs__ for the tables known by these names,
    // whose cells `areas` of this sheet are deleted, the structured
    // references `gone` picks turning #REF!.
    std::string table_removal_fault__(const std::vector<std::string>& names, const std::vector<range_t>& areas,
                                      const std::function<bool(mta::tabledef_ref&)>& gone);
    // After an edit of a table of the workbook: the tables' calculated-column
    // and totals-row formulas move their references as the cells' formulas
    // do; on the edited table, where the tables moved, each is read as it
    // stood in its column before the edit.
    void follow_column_formulas__(const mta::formula::line_edit_t& edit);
    // Moves this worktable's records with an edit of a table of the
    // workbook. On the edited table itself the areas of conditional formats,
    // validations and protected ranges move with their cells (records left
    // without an area go), the autoFilter and sortState ranges move when the
    // edit's band spans them, and the worksheet's page breaks move with edits
    // across the whole sheet. On every table the formulas of conditional
    // formats and validations move their references into the edited table;
    // they read from the top-left cell of the record's first area. The
    // tables' column formulas follow (follow_column_formulas__). The
    // references of the XML kept as read (sheet elements, custom views, the
    // shapes of the VML drawings, form controls' properties) and the
    // embedded objects' anchors follow too (kept_lines.h). `edited_sheet`:
    // the name of the edited table's sheet.
    void follow_line_edit__(const mta::formula::line_edit_t& edit, std::string_view edited_sheet);
    // The measuring pass of follow_line_edit__ over this worktable's
    // conditional formats, validations and elements kept as read: the same
    // rewrite run over copies of those holding a text `wanted` picks (the
    // structured references `removed` turns, when given, turned first, as
    // the edit turns them before it moves anything), each text it would
    // store measured against the one it replaces (a split-off record's
    // against its record's). Nothing changes. `sheet`: this sheet's name.
    void measure_line_edit__(const mta::formula::line_edit_t& edit, std::string_view edited_sheet,
                             std::string_view sheet, const std::function<bool(std::string_view text)>& wanted,
                             const token_edit_t* removed, mta::formula::text_measure_t& measure);
    // What follow_line_edit__ asks of this worktable's XML kept as read;
    // the ids of the rules of `formats` (the sheet's conditional formats
    // as the edit leaves them) that link to newer forms are kept in
    // `linked`, which must outlive the lines.
    kept_lines_t line_edit_lines__(const mta::formula::line_edit_t& edit, std::string_view edited_sheet,
                                   const std::vector<conditional_formatting>& formats,
                                   std::unordered_set<std::string>& linked);
    // After a row or column edit of this table: the charts and pivot caches
    // kept as read that name its sheet move their references as formulas do.
    void move_kept_part_texts__(const mta::formula::line_edit_t& edit);
    // The legacy 16-bit hash of a sheet password, as four uppercase hex digits.
    static std::string password_hash__(std::string_view password);
    // "Range N", N one more than the largest number after "Range " in use.
    std::string generate_allowing_edit_range_name__() const;
    // The table part holding the table of that name (the first, in the
    // part's order); null when none. Found through an index of the sheet's
    // table parts by name, made anew when the sheet's parts changed other
    // than through the table edits, which keep it (note_tabledef_part__).
    xml_part_t* find_tabledef_part__(std::string_view name) const;
    // After a table edit of the sheet's parts: `part` is known by
    // `now` (empty when it has gone), no longer by `was`. `fresh` tells
    // whether the index held just before the edit.
    void note_tabledef_part__(xml_part_t* part, std::string_view was, std::string_view now, bool fresh);
    // Whether the index of the table parts holds for the sheet's parts now.
    bool tabledef_parts_indexed__() const;
    // Erases the table parts whose table an edit or a range clear removed,
    // so that a table taking the name again has one part.
    void drop_orphan_tabledef_parts__();
    // Files the image of a picture just placed (id > 0) in the drawing part,
    // in the given image part or else one that shows the same image; when the
    // drawing part cannot be made, the picture goes again and -1 is answered.
    // Other ids are answered as they are. The manager's lock is held.
    int place_picture__(int id, image_part_t* image_part);
    // Puts the background picture's image into the worktable part's image
    // part, which then names only that picture; false when the part cannot
    // be made. The manager's lock is held.
    bool set_bg_image_part__(int id);
    // The drawing's image part holding the picture id; null when none.
    image_part_t* find_picture_part__(int picture_id) const;
    // remove_image_by_id with the manager's lock held.
    bool remove_image__(int id);

    // Where a table's column formulas stood before a row or column edit.
    struct column_formula_places_t {
        std::string table;
        int data_top = 0;   // the first data row
        int data_last = 0;  // the last data row
        int bottom = 0;     // the last row (the totals row's formulas are read there)
        std::vector<std::pair<std::string, int>> columns;  // name, sheet column (those with formulas)
    };

    worktable_data data_;
    std::vector<xml_part_t*> tabledef_parts_;
    // The index of find_tabledef_part__, and the count of changes of the
    // sheet part's children it was made at.
    mutable std::unordered_map<std::string, xml_part_t*> tabledef_part_of_;
    mutable uint64_t tabledef_parts_at_ = UINT64_MAX;
    // The sheet's pivot tables that placed themselves, in the order they did.
    std::vector<pivot_table_t*> pivot_tables_;
    std::vector<kept_table_t> kept_tables_;
    // Noted by lines_editing_ for the edit under way.
    std::vector<column_formula_places_t> edit_places_;
    // The table manager's count of removals and renames when the parts of
    // removed tables were last dropped: only a removal leaves such a part.
    unsigned long long orphans_dropped_at_ = ~0ULL;
    std::unique_ptr<assign_for_worktable> reader_;
};

}  // namespace kiv
