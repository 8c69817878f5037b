/*
 * Turns cells that arrive row by row into one bulk write per column and run. add() routes a cell
 * by its kind number to pending_for__(), which extends the column's open run or stores it and
 * starts another. Style ids take a parallel path through add_style__(), so a change of value kind
 * does not cut a style run. Formula cells bypass the gathering but first push out what their
 * column holds. Whatever is still open reaches the table through flush(), which finds its columns
 * in active_ and styled_.
 */
#include "mta/table/table_import.h"

#include <algorithm>
#include <utility>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace kiv::mta {

// A batch of 0 becomes 1: a run's count is never 0 when tested against the limit, so 0 would never
// stop a run and would leave no room for flags.
imported_rows_store::imported_rows_store(Table& table, std::size_t batch) : table_(table), batch_(batch ? batch : 1) {}

// Since this writes to the table, the table has to outlive the store.
imported_rows_store::~imported_rows_store() {
    try {
        flush();
    } catch (...) {
        // Only a column that cannot be made fails here, and add() made them all.
    }
}

imported_rows_store::pending_t& imported_rows_store::pending_for__(int row, int col, kind_t kind) {
    if (static_cast<std::size_t>(col) >= pending_.size()) pending_.resize(static_cast<std::size_t>(col) + 1);
    pending_t& p = pending_[static_cast<std::size_t>(col)];
    // A run goes on only with the same kind, in the very next row and below the batch limit. With
    // first_row 5 and count 3, only row 8 continues it; row 9, or row 8 again after a fourth
    // value, starts a new run.
    if (p.count != 0 && (p.kind != kind || p.first_row + static_cast<long long>(p.count) != row || p.count == batch_))
        flush__(col, p);
    if (p.count == 0) {
        // The column exists from its first value on, as when stored at once.
        table_.create_column_if_not_exists(col);
        p.kind = kind;
        p.first_row = row;
        if (!std::exchange(p.active, true)) active_.push_back(col);
    }
    // Counted before the value is there: the caller must append exactly one value to the array of
    // this kind.
    ++p.count;
    return p;
}

void imported_rows_store::flush__(int col, pending_t& p) {
    if (p.count == 0) return;
    Column& column = table_.create_column_if_not_exists(col);
    switch (p.kind) {
        case int32: column.set_values(p.first_row, p.int32s.data(), p.int32s.data() + p.count); break;
        case int64: column.set_values(p.first_row, p.int64s.data(), p.int64s.data() + p.count); break;
        case real: column.set_values(p.first_row, p.reals.data(), p.reals.data() + p.count); break;
        // Flags sit in a plain bool array because std::vector<bool> cannot hand out a bool
        // pointer.
        case flag: column.set_values(p.first_row, p.flags.get(), p.flags.get() + p.count); break;
        case text: column.set_values(p.first_row, p.texts.data(), p.texts.data() + p.count); break;
        case error: column.set_values(p.first_row, p.errors.data(), p.errors.data() + p.count); break;
        case none: break;
    }
    p.int32s.clear();
    p.int64s.clear();
    p.reals.clear();
    p.texts.clear();
    p.errors.clear();
    // active is left set, since the column is still listed in active_; only flush() resets both.
    p.count = 0;
    p.kind = none;
}

void imported_rows_store::add_style__(int row, int col, int style_id) {
    if (static_cast<std::size_t>(col) >= pending_.size()) pending_.resize(static_cast<std::size_t>(col) + 1);
    pending_t& p = pending_[static_cast<std::size_t>(col)];
    if (p.style_count != 0 &&
        (p.style_id != style_id || p.style_first + static_cast<long long>(p.style_count) != row || p.style_count == batch_))
        flush_style__(col, p);
    if (p.style_count == 0) {
        table_.create_column_if_not_exists(col);
        p.style_first = row;
        p.style_id = style_id;
        if (!std::exchange(p.styled, true)) styled_.push_back(col);
    }
    ++p.style_count;
}

void imported_rows_store::flush_style__(int col, pending_t& p) {
    if (p.style_count == 0) return;
    // The last row is inclusive: a run from row 3 with 4 rows ends at 6.
    const int last = p.style_first + static_cast<int>(p.style_count) - 1;
    table_.create_column_if_not_exists(col).set_style_id(p.style_first, last, static_cast<unsigned short>(p.style_id & 0xFFFF));
    p.style_count = 0;
}

void imported_rows_store::flush() {
    for (int c : active_) {
        pending_t& p = pending_[static_cast<std::size_t>(c)];
        flush__(c, p);
        p.active = false;
    }
    active_.clear();
    for (int c : styled_) {
        pending_t& p = pending_[static_cast<std::size_t>(c)];
        flush_style__(c, p);
        p.styled = false;
    }
    styled_.clear();
}

void imported_rows_store::add(const imported_row_cells& row) {
    for (std::size_t pos : row.value_cells()) {
        const cell_raw_t& raw = row.cells()[pos];
        switch (raw.kind) {
            case 1: pending_for__(raw.row, raw.col, int32).int32s.push_back(std::get<int>(*raw.value)); break;
            case 2: pending_for__(raw.row, raw.col, int64).int64s.push_back(std::get<long long>(*raw.value)); break;
            case 3:
            case 7: pending_for__(raw.row, raw.col, real).reals.push_back(std::get<double>(*raw.value)); break;
            case 4: pending_for__(raw.row, raw.col, text).texts.push_back({std::get<int>(*raw.value)}); break;
            case 6: {
                // Read before pending_for__() raises count, so a throw here leaves the run
                // unchanged.
                const bool value = std::get<bool>(*raw.value);
                pending_t& p = pending_for__(raw.row, raw.col, flag);
                // count already includes this flag, hence the count - 1 below. Room doubles from
                // 64 up to the batch: with a batch of 100 it goes 64, then 100, which suffices
                // because count never passes the batch.
                if (p.count > p.flag_room) {
                    const std::size_t room = std::min(batch_, std::max<std::size_t>(64, p.flag_room * 2));
                    auto grown = std::make_unique<bool[]>(room);
                    if (p.flags) std::copy(p.flags.get(), p.flags.get() + (p.count - 1), grown.get());
                    p.flags = std::move(grown);
                    p.flag_room = room;
                }
                p.flags[p.count - 1] = value;
                break;
            }
            case 9: {
                // An error code outside the enumeration is refused here, not when the cell is read.
                const int code = static_cast<int>(get_error_value_enum_value(int(std::get<error_value_enum>(*raw.value))));
                pending_for__(raw.row, raw.col, error).errors.push_back({code});
                break;
            }
            case 8: {
                // The formula goes in after the values and styles gathered before it in its column.
                if (static_cast<std::size_t>(raw.col) < pending_.size()) {
                    // Left pending, a run that covers the formula's own row would be written after
                    // it by a later flush.
                    flush__(raw.col, pending_[static_cast<std::size_t>(raw.col)]);
                    flush_style__(raw.col, pending_[static_cast<std::size_t>(raw.col)]);
                }
                formula_row_.clear();
                cell_raw_t copy = raw;
                formula_row_.append(copy);
                table_.set_imported_row_cells_(formula_row_);
                break;
            }
            default: throw mta_error("Unknown cell value type found when storing cell value.");
        }
    }
    for (const auto& run : row.styles()) {
        // A skipped row also ends the run: id 7 in rows 1 to 3 and 5 is stored as 1 to 3 and 5 to
        // 5.
        if (run.style_id == 0) continue;
        for (int c = run.first_col; c <= run.last_col; ++c) add_style__(row.row(), c, run.style_id);
    }
}

}  // namespace kiv::mta
