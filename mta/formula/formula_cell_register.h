// The record of the formula cells of one workbook: for every table id the
// formula ranges of that sheet in a spatial index, each with the cells
// recorded at it (so that two cells passing through one position while rows
// shift, or a formula replacing another, keep their records), and the
// dependency index of their references. Every operation takes the
// register's own lock, which a thread may hold for a series of calls. A
// recorded cell stays alive until it is unregistered: its destructor
// unregisters it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/cell_tracker.h"
#include "mta/formula/dirty_marks.h"

namespace kiv::mta::formula {

class formula_cell;
class model_context;

class formula_cell_register {
public:
    formula_cell_register();
    ~formula_cell_register();
    formula_cell_register(const formula_cell_register&) = delete;
    formula_cell_register& operator=(const formula_cell_register&) = delete;

    // The range a cell is recorded under: an array formula's ref range, else
    // its own cell; both ends carry the cell's table id, marker set, no
    // absolute flags, first end top-left.
    static range_t formula_range_of(const formula_cell& cell);

    // Records the cell: refreshes its reference tokens, files a dependency on
    // each of them, puts a volatile formula into the volatile set and counts
    // the cell at its formula range. Sets the cell's status to registered.
    // The cells of a shared formula group holding one token list are filed
    // once for the group: its area depends on each reference's cells over
    // all of its cells, so a change marks every cell of the group dirty;
    // they keep no references of their own (formula_cell::reference_tokens
    // collects them when asked). A group whose formula reads names, tables,
    // spans of sheets, NOW or cells of its own area is filed cell by cell.
    // Throws std::bad_variant_access for a reference token that holds no range.
    void Register(formula_cell& cell);
    // Removes the cell from its formula range and what Register filed for it
    // (its reference tokens as recorded then); another cell recorded at the
    // same range keeps its references and volatile mark. The cell's status
    // becomes new.
    void Unregister(formula_cell& cell);
    // Marks every recorded formula cell that depends on the cells (volatile
    // ones included) dirty, under the register's lock, without reading any
    // sheet's cells; the number of cells newly marked. Formulas marked by an
    // earlier call are passed over, with what depends on them, as long as
    // no formula of this register has taken a result or been recorded since
    // (dirty_marks.h): edits inside a range that many formulas read cost
    // what they newly mark, whatever other workbooks do meanwhile.
    std::size_t mark_dirty(const range_t& cells) const;
    // A recorded formula that was dirty took a result: the marks made before
    // are not trusted from then on. Takes no lock.
    void result_taken() { marks_.broken(); }
    // The recorded cells whose references read a span of sheets (3-D
    // references, their own or their names'): a change of the sheets' tab
    // order changes what they read.
    std::vector<formula_cell*> spanning_cells() const;
    // The recorded cells whose texts name `name` (letters compared without
    // case): the defined names and tables they read, themselves or through
    // the names they read, and the sheets that their references kept as
    // written (to a sheet the workbook lacks) name, or, for a text that did
    // not parse, its prefixes. A new sheet, name or table concerns these
    // cells alone. What the names read is taken when the cell is recorded.
    // Each cell once, in the order of the cells' places.
    std::vector<formula_cell*> cells_naming(std::string_view name) const;
    std::vector<formula_cell*> cells_naming(const std::vector<std::string>& names) const;
    // The recorded cells naming a name scoped to the table (sheet)
    // `table_id` (Sheet1!Nm), themselves or through the names they read,
    // whether the sheet holds the name or not, each once, in no order.
    std::vector<formula_cell*> cells_scoped_to(int table_id) const;
    // The recorded cells whose references (their own, and those of the
    // names, structured references and 3-D references they read) take in
    // cells of the table (sheet) `table_id`, each once, in no order.
    std::vector<formula_cell*> cells_reading(int table_id) const;
    // The tokens of a recorded cell changed (it stays recorded): it is filed
    // under the names it reads now.
    void names_changed(formula_cell& cell);
    // The recorded cells whose texts are long enough to pass the stored
    // length limit under a row or column edit (may_outgrow_limit), in no
    // order: only these can, unless the edit narrows or drops structured
    // references. A cell is counted when recorded with such a text, or when
    // it takes one while recorded (long_text_held); one whose text became
    // short again is passed over.
    std::vector<formula_cell*> long_text_cells() const;
    void long_text_held(formula_cell& cell);
    // Many formulas are recorded anew at once (a row or column edit): the
    // indexes tidy their storage once, at end_batch.
    void begin_batch();
    void end_batch();

    // The recorded formula ranges overlapping the range. Throws
    // std::invalid_argument "range:(r1,c1,r2,c2)" for a range over two tables.
    range_set_t get_formulas_in_range(const range_t& range) const;
    // Every recorded formula range, of every table.
    std::vector<range_t> get_all_formulas() const;
    // The ids of the tables that have had formulas recorded.
    std::vector<int> table_ids() const;
    // Every formula range that depends on the ranges, volatile ones included.
    range_set_t get_dirty_formula_cells(const range_t& range) const;
    range_set_t get_dirty_formula_cells(const range_set_t& ranges) const;
    // The same in calculation order; `extra` ranges are part of the result.
    std::vector<range_t> sort_dirty_formula_cells(const range_t& range) const;
    std::vector<range_t> sort_dirty_formula_cells(const range_set_t& ranges, const range_set_t* extra = nullptr) const;
    // The recorded formulas of a range of the context's table (null: the
    // whole table) that reference anything, each after the formulas of the
    // same area it depends on.
    std::vector<range_t> sort_dirty_formulas_in_range(model_context& context, const range_t* range) const;
    std::vector<range_t> sort_dirty_formulas_full(model_context& context) const;

    // False as long as no recorded formula has referenced anything: then no
    // edit can make a formula dirty. Takes no lock.
    bool has_dependencies() const { return has_dependencies_.load(std::memory_order_relaxed); }
    // Whether any formula range is recorded.
    bool empty() const;

    // Holds the register's lock for a series of calls of this thread, which
    // then take it again at no cost; other threads wait until it goes.
    std::unique_lock<std::recursive_mutex> hold() const { return std::unique_lock(mutex_); }

private:
    // Files the cell with the cells sharing its token list, over the area
    // of its shared formula group (the ref of `master`, the group's first
    // cell), when they can be filed as one; whether it did.
    bool file_with_group__(formula_cell& cell, const formula_cell* master);

    struct impl;
    std::unique_ptr<impl> impl_;
    mutable std::recursive_mutex mutex_;
    std::atomic<bool> has_dependencies_{false};
    // The epoch of the dirty marks of this register's formulas.
    mutable dirty_marks::epoch_t marks_;
};

// Puts the cells in the order of their places, as a walk of the sheets meets
// them (sheet, row, column), each once.
void sort_by_place(std::vector<formula_cell*>& cells);

}  // namespace kiv::mta::formula
