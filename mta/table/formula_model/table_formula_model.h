// A sheet's formula model: creates, records, removes and parses the sheet's
// formulas, keeps its shared formulas, marks the formulas that depend on
// modified cells and calculates formulas in dependency order. Each cell
// table owns one over its formula context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/formula_shift.h"
#include "mta/formula/parser/token.h"

namespace kiv::mta::formula {

class model_context;

// The formula operations a cell table asks for.
class formula_mode_t {
public:
    virtual ~formula_mode_t() = default;
    // One-cell ranges (marker set, not absolute) of the recorded formulas
    // inside the range. Throws std::invalid_argument "range:(r1,c1,r2,c2)"
    // when the range's ends carry different table ids.
    virtual range_set_t get_formulas_in_range(const range_t& range) const = 0;
    // Creates a formula cell holding exactly `expression` and stores it at
    // the position (table id, row, column), replacing what the cell held.
    virtual void set_formula(const coord_t& position, std::string_view expression) = 0;
    // Drops the records of the formulas in the range; the cells stay.
    // Throws std::invalid_argument when the range lies on another table.
    virtual void remove_formulas(const range_t& range) = 0;
    // The tokens of the expression as seen from the position; empty when
    // parsing fails (the reason is the last message). Parser exceptions pass.
    virtual std::vector<token_t> parse_formula_expr(const coord_t& position, std::string_view expression,
                                                    bool flag) const = 0;
    // Marks dirty (or, with calculate, calculates) the formulas whose tokens
    // reference the ranges.
    virtual void set_modified_cells(const range_set_t& ranges, bool calculate) = 0;
    // Calculates every formula of the sheet, or of a range (null: all).
    virtual void calculate_full() = 0;
    virtual void calculate_range(const range_t* range) = 0;
};

class formula_cell_register;

class table_formula_model : public formula_mode_t {
public:
    explicit table_formula_model(model_context& context);
    ~table_formula_model() override;
    table_formula_model(const table_formula_model&) = delete;
    table_formula_model& operator=(const table_formula_model&) = delete;

    // The recorded formula ranges overlapping the range (table id 0 on both
    // ends: this table).
    range_set_t get_formulas_in_range(const range_t& range) const override;
    // Parses the text at the position (a text that does not parse, or that
    // the parser refuses, is kept without tokens; the last message stays as
    // it was) and stores the formula, releasing the one it replaces.
    void set_formula(const coord_t& position, std::string_view expression) override;
    void remove_formulas(const range_t& range) override;
    std::vector<token_t> parse_formula_expr(const coord_t& position, std::string_view expression,
                                            bool flag) const override;
    // The formulas that depend on the ranges, directly or through other
    // formulas, and the volatile ones: without `calculate` they are marked
    // dirty, keeping their cached results; with it they are calculated (see
    // calculate_cells). A range of table id 0 means this table.
    void set_modified_cells(const range_set_t& ranges, bool calculate) override;
    // Calculates every recorded formula of the workbook the table belongs to
    // (cross-sheet references need the other sheets in the same order), each
    // after the formulas it reads. Cells of a circular reference keep their
    // values and the last message names one of them; an exception of an
    // evaluation passes on.
    void calculate_full() override;
    // Calculates the recorded formulas of a range of this table (null: the
    // whole table); formulas outside it are read with their cached results.
    void calculate_range(const range_t* range) override;
    // Calculates the formulas of the workbook whose results are out of date:
    // marked dirty by an edit of a cell they depend on, without a cached
    // result, or volatile.
    void calculate_dirty();
    // Threads for the calculations above: 0 (the default) chooses, 1
    // calculates on the calling thread.
    void set_calc_threads(std::uint64_t threads);
    std::uint64_t calc_threads() const;
    // The recorded formula cells of every sheet of the workbook, sheet by
    // sheet, column by column.
    std::vector<formula_cell*> workbook_formula_cells__() const;

    // parse_formula_expr in A1 mode whatever the sheet's reference mode:
    // formulas and names read from files are A1 text.
    std::vector<token_t> parse_a1_expr(const coord_t& position, std::string_view expression) const;
    // A text a caller sets with its unquoted sheet names that read as cells
    // quoted ('S1:S3'!A1, 'S2'!A1), as files hold them; empty when it has
    // none or does not parse (the parser's message then stands).
    std::string quoted_sheets_text(const coord_t& position, std::string_view expression) const;

    // Takes the cell over: does the shared-formula bookkeeping, releases a
    // formula at the same position, records the cell and stores it through
    // the context. The cell is not parsed here (see parse_formulas__). A
    // follower of a shared formula whose first cell the sheet has not given
    // (yet) is stored unrecorded and waits for parse_formulas__.
    void set_formula__(formula_cell* cell);
    // Parses every formula of the table not parsed yet (formulas read from a
    // file: followers of a shared formula get the group's tokens, which read
    // at their own cell) and records their references. The workbook calls it
    // once every sheet and name exists; names read from the file are parsed
    // first. A text that does not parse keeps its text and has no tokens.
    // A follower standing before its group's first cell (row by row, column
    // by column: the order a saved file holds) leaves the group and holds
    // the group's formula moved to its cell, so that what loaded saves in a
    // form that loads again; a message names the first such cell. Returns
    // those of them whose group formula does not parse: they have no text
    // of their own, and the table keeps their results as values. The
    // followers that waited for their group's first cell join it first;
    // those whose group has none are returned too, with a message naming
    // the first.
    std::vector<coord_t> parse_formulas__();
    // Moves a recorded cell to (row, col): its records follow, an array
    // formula's ref range moves along, and a shared formula's ref range grows
    // to keep covering its group.
    void move_formula__(formula_cell& cell, int row, int col);
    // A row or column edit of a table of the workbook, before its cells move:
    // the formulas of the workbook it concerns (those of the edited table,
    // and those reading it or reading names) let their records go, and their
    // references move with the cells (see shift_tokens); the formulas in the
    // deleted lines let their records go for good. A formula whose
    // references are cells alone is recorded again at once, at the place its
    // cell moves to; `kept` gets the others (readers of names or tables,
    // shared formulas), to record again once the cells have moved. False,
    // with a message naming the cell, before anything changes, when the edit
    // would make a formula text longer than a file may hold.
    bool begin_line_edit__(const line_edit_t& edit, std::vector<formula_cell*>& kept);
    // The refusal naming the first formula of the workbook whose text an
    // edit would make longer than a file may hold (see text_measure_t):
    // `rewrite` gives the text an edit would store for a cell, from a copy
    // of the tokens the cell holds, or nothing when it leaves the cell as it
    // is. Empty when none; nothing changes.
    std::string grown_formula_fault__(
        const std::function<std::optional<std::string>(const formula_cell&)>& rewrite) const;
    // The same over the cells given, in their order.
    std::string grown_formula_fault__(
        const std::vector<formula_cell*>& cells,
        const std::function<std::optional<std::string>(const formula_cell&)>& rewrite) const;
    // The same for a row or column edit of this table: the references move
    // with their cells, then the structured references `removal` picks (the
    // tables and columns the edit deletes; may be null) read #REF! or
    // narrow. Formulas deleted with their lines are not measured.
    std::string moved_formula_fault__(const line_edit_t& edit,
                                      const std::function<bool(tabledef_ref&)>& removal) const;
    // The structured references a row or column deletion of this table
    // takes, before it begins: a picker (see drop_structured_references)
    // of those naming a table lying wholly in its deleted lines or a column
    // of a table that it deletes (a span of columns keeping some narrows to
    // them). Null when it takes none. `tables` (when given) gets the names
    // and display names of the tables it takes whole.
    std::function<bool(tabledef_ref&)> removal_of__(const line_edit_t& edit,
                                                    std::vector<std::string>* tables = nullptr) const;
    // Whether a row or column edit of this table, before it begins, leaves
    // every array formula and data table whole: false, with a message naming
    // the range and the sheet, when it would move part of one across its
    // band's border, delete an array's first line (its formula) without the
    // rest, or open or delete lines inside a data table, whose results are
    // computed together.
    bool keeps_formula_areas__(const line_edit_t& edit) const;
    // Whether the sheet holds an array formula or a data table.
    bool has_blocks__() const { return blocks_held_ != 0; }
    // Where the model marks the same for its table: `bit` of `word` is set
    // while has_blocks__ holds (the table's one test of every cell write).
    void mark_blocks_in__(std::uint8_t& word, std::uint8_t bit);
    // Why `cells` cannot be written or cleared: a message naming the array
    // formula of several cells or the data table whose results `cells` meets
    // without holding them whole, as they are computed together; empty when
    // none is met. Arrays whose first cell `spills` (a dynamic array: its
    // other cells only show what it spills) take writes. With `one_by_one`
    // the cells are written each on its own (a header row, a totals row):
    // then a block of several cells is cut wherever they meet it.
    std::string block_write_fault__(const range_t& cells, const std::function<bool(int, int)>& spills,
                                    bool one_by_one = false) const;
    // After the cells moved: records the formulas again where they stand,
    // keeps shared formula groups whose cells still read alike (and breaks
    // the others into formulas of their own), and drops the cached results
    // of the formulas whose references lost or gained cells, and of every
    // formula that depends on them.
    void end_line_edit__(const line_edit_t& edit, const std::vector<formula_cell*>& cells);
    // Drops the records of a cell that is going away or being replaced; the
    // followers of a shared formula whose first cell goes become formulas of
    // their own text.
    void release__(formula_cell& cell);
    // Marks the formulas depending on the range dirty; nothing to do while
    // no formula of the workbook references anything.
    void mark_modified__(const range_t& cells);
    // The formula cell at a position of any sheet of the workbook; null when none.
    formula_cell* find_formula_cell__(const ref_t& at) const;
    // The formula cells recorded inside a range of one sheet.
    std::vector<formula_cell*> find_formula_cells__(const range_t& range) const;
    // The register in use: the table's own until the table joins a workbook,
    // then the workbook's, to which the table's formulas move.
    formula_cell_register& formula_register() const;
    void joined__(formula_cell_register& workbook_register);
    // The table is going away: every record of its formulas is dropped at
    // once, so that the cells leave without work of their own.
    void close__();

    // The first cell of the shared formula group the cell belongs to (it
    // may be the cell itself); null when none.
    const formula_cell* shared_master__(const formula_cell& cell) const;

    // A shared formula of the sheet: the number of cells using it and the
    // text of its first cell; 0 and "" for an unknown si.
    int shared_use_count(int si) const;
    std::string_view shared_expr(int si) const;

    model_context& context() const;

    // Keeps the shared formula groups whose cells still read alike, each
    // covering its cells, and breaks the others into formulas of their own.
    void settle_groups__();

    // Rewrites the tokens of every parsed formula of the workbook: `edit`
    // changes a formula's tokens in place and answers whether it did. A
    // formula changed is printed anew where it stands (a follower of a
    // shared formula keeps its text empty and shows its tokens) and the
    // shared formula groups are settled again. Returns the cells changed;
    // their records are not touched.
    std::vector<formula_cell*> rewrite_formulas__(const std::function<bool(std::vector<token_t>&)>& edit);
    // Collects anew the references of the workbook's formulas that read
    // one of the tables (by a name it had or has, display name or name),
    // themselves or through names, whose cells a change of the tables
    // (added, removed, renamed, their columns or rows changed) may have
    // changed: a formula whose references differ now loses its result, and
    // so does every formula reading it.
    void rebind_table_refs__(const std::vector<std::string>& tables);
    // The workbook's sheets changed places, came or went: the formulas
    // reading a span of sheets (3-D references) collect their references
    // anew, and those whose sheets differ now, in order, lose their results
    // with every formula reading them.
    void sheets_changed__();

private:
    // "This operation would change part of the array formula in K1:L3 of
    // sheet Sheet1." (or of the data table).
    std::string part_change_message__(const range_t& area, bool data_table) const;
    struct shared_formula_item_t;
    struct edit_reader_t;
    struct table_before_t;
    // The readers of names and tables whose cells an edit changed: a name or
    // table that grew, shrank, went or reads across the band's border, or
    // moved under a formula whose result is a position.
    struct tables_gone_t;
    tables_gone_t changed_readers__(const line_edit_t& edit);
    // Joins the followers that waited for their group's first cell to their
    // groups; returns those whose group has none, marked parsed.
    std::vector<coord_t> join_waiting__();
    // The group of the first cell read without an si whose ref holds the
    // follower, which joins it under the group's si; null when none.
    shared_formula_item_t* adopt_by_unindexed__(formula_cell& follower);
    // Makes every cell of a shared formula's group a formula of its own text.
    void break_group__(shared_formula_item_t& group);
    // Settles the shared formula groups of the sheets the cells stand on,
    // and of the sheets listed.
    void settle_groups_of__(const std::vector<formula_cell*>& cells, const std::vector<int>& more_tables = {});

    struct impl;
    std::unique_ptr<impl> impl_;
    // Sets blocks_held_, and the bit of mark_blocks_in__ to match.
    void blocks_held__(std::size_t count);

    std::size_t blocks_held_ = 0;  // the size of impl::blocks
    std::uint8_t* blocks_word_ = nullptr;
    std::uint8_t blocks_bit_ = 0;
};

}  // namespace kiv::mta::formula
