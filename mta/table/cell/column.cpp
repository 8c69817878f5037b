/*
 * Keeps one table column as two parallel records: a block vector of cell values, with row r at
 * position r - 1, and a run array of style ids. Values enter through set_value or set_values,
 * texts by way of the table's string store and dates as serials. The vector groups neighbours of
 * one type into blocks, and the queries, copies and trimming walk these blocks instead of single
 * cells. Style changes read settings from the table's style manager, alter them and register the
 * result for an id. Inserting or deleting rows must change both records alike and then renumber
 * the formula cells, a walk that may_hold_formulas_ can spare.
 */
#include "mta/table/cell/column.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "common/include/memory_hint.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

// Formula, error and text blocks count as values too; only the vector's empty stretches do not.
bool block_type_is_value(mdds::mtv::element_t type) { return type != mdds::mtv::element_type_empty; }

// Formula cells have one owner. The vector would refuse their block only
// after cloning the blocks before it, and leak those clones, so the refusal
// is made before anything is copied.
const cell_store_t& copyable(const cell_store_t& cells) {
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (it->type == element_type_formula) {
            throw mdds::mtv::element_block_error("attempted to clone a noncopyable element block.");
        }
    }
    // Handing the same store back lets the check run inside a member initializer, ahead of the
    // vector's own copy.
    return cells;
}

// The storage of an element block: the blocks give their vector's capacity
// and shrinking but no reserve.
template <typename Block>
struct block_storage : Block {
    // Naming m_array through the derived struct satisfies protected access, while the member
    // pointer still has the type of the class that declares it and so applies to a plain block. No
    // block_storage object is needed.
    static auto& of(mdds::mtv::base_element_block& block) { return Block::get(block).*(&block_storage::m_array); }
};

// f<Block>(block) for the blocks of numbers, booleans and texts.
template <template <typename> class F>
void for_value_block(mdds::mtv::base_element_block* block, auto&&... args) {
    // An empty stretch of the vector has no element block, so null is a normal case here.
    if (!block) return;
    switch (mdds::mtv::get_block_type(*block)) {
        case mdds::mtv::element_type_double: F<mdds::mtv::double_element_block>{}(*block, args...); break;
        case mdds::mtv::element_type_int32: F<mdds::mtv::int32_element_block>{}(*block, args...); break;
        case mdds::mtv::element_type_int64: F<mdds::mtv::int64_element_block>{}(*block, args...); break;
        case mdds::mtv::element_type_boolean: F<mdds::mtv::boolean_element_block>{}(*block, args...); break;
        case element_type_string_index: F<string_index_block>{}(*block, args...); break;
        // Formula and error blocks end here and are left as they are.
        default: break;
    }
}

template <typename Block>
struct reserve_fn {
    void operator()(mdds::mtv::base_element_block& block, std::size_t count) const {
        auto& values = block_storage<Block>::of(block);
        // The count is the total measured from the block's start, not room on top of what is
        // there.
        if (values.capacity() >= count) return;
        values.reserve(count);
        // Packed bool storage has no element pointer to pass on, so boolean blocks get the room
        // without the page advice. The advice covers the capacity, not the size, because the room
        // is filled later.
        if constexpr (!std::is_same_v<typename Block::value_type, bool>) {
            advise_huge_pages(values.data(), values.capacity() * sizeof(typename Block::value_type));
        }
    }
};

// The threshold at which the vector shrinks a block it resizes.
template <typename Block>
struct trim_fn {
    void operator()(mdds::mtv::base_element_block& block) const {
        // The halving is integer division: with a capacity of 100, a block of 49 values shrinks
        // and one of 50 stays; with a capacity of 3, a single value stays.
        if (Block::size(block) < Block::capacity(block) / 2) Block::shrink_to_fit(block);
    }
};

}  // namespace

// A negative count would turn into a huge size_t, hence the clamp to 0. The style array gets at
// least one row even then, but size() follows the value vector and reports 0.
Column::Column(Table& table, int rows)
    : cells_(static_cast<std::size_t>(std::max(rows, 0))), table_(&table), styles_(std::max(rows, 1)) {}

// The copy belongs to the same table as the source until rebind__ points it elsewhere.
Column::Column(const Column& other)
    : cells_(copyable(other.cells_)),
      table_(other.table_),
      styles_(other.styles_),
      may_hold_formulas_(other.may_hold_formulas_) {}

Column::Column(Column&& other) noexcept
    : cells_(std::move(other.cells_)),
      table_(other.table_),
      styles_(std::move(other.styles_)),
      may_hold_formulas_(other.may_hold_formulas_) {}

Column& Column::operator=(const Column& other) {
    if (this != &other) {
        // The copy is built before anything is changed, so a refusal over formula cells leaves
        // this column as it was. After the swap the old cells go away with the local.
        store_t copy(copyable(other.cells_));
        cells_.swap(copy);
        table_ = other.table_;
        styles_ = other.styles_;
        may_hold_formulas_ = other.may_hold_formulas_;
    }
    return *this;
}

Column& Column::operator=(Column&& other) noexcept {
    // Swapping hands this column's old cells to the other column, which frees them in its own
    // time. The formula flag is swapped below as well, because it must stay with the cells it
    // describes.
    cells_.swap(other.cells_);
    table_ = other.table_;
    styles_ = std::move(other.styles_);
    std::swap(may_hold_formulas_, other.may_hold_formulas_);
    return *this;
}

Column::~Column() = default;

template <typename T>
Column::iterator Column::set_value(int row, const T& value) {
    // There is no range check here: row 0 wraps to the largest size_t, which lies outside the
    // vector.
    const auto pos = static_cast<std::size_t>(row - 1);
    if constexpr (std::is_same_v<T, long long>) {
        // The vector picks the block type from the argument's type, and std::int64_t may be long
        // rather than long long, so the value is cast to the exact type the block is made for.
        return cells_.set(pos, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_same_v<T, int>) {
        return cells_.set(pos, static_cast<std::int32_t>(value));
    } else {
        // Raised before the store, so that a failing set can at worst leave the flag true without
        // need. That costs one extra walk, whereas a false flag over a formula cell would leave
        // its row number stale.
        if constexpr (std::is_same_v<T, formula::formula_cell*>) may_hold_formulas_ = true;
        return cells_.set(pos, value);
    }
}

// The template bodies live in this file and the header declares these instantiations extern, so a
// new value type needs a line in both places.
template Column::iterator Column::set_value<int>(int, const int&);
template Column::iterator Column::set_value<long long>(int, const long long&);
template Column::iterator Column::set_value<double>(int, const double&);
template Column::iterator Column::set_value<bool>(int, const bool&);
template Column::iterator Column::set_value<mtv_error_type>(int, const mtv_error_type&);
template Column::iterator Column::set_value<mtv_string_type>(int, const mtv_string_type&);
template Column::iterator Column::set_value<formula::formula_cell*>(int, formula::formula_cell* const&);

template <typename T>
void Column::set_values(int row, const T* first, const T* last) {
    // This path does not raise may_hold_formulas_, so it must not be instantiated for formula
    // cells.
    if (first != last) cells_.set(static_cast<std::size_t>(row - 1), first, last);
}

void Column::reserve_block(int row, std::size_t count) {
    if (row < 1 || row > size()) return;
    // The offset inside the block is dropped, since the room counts from the block's start: for a
    // block beginning at row 11, row 15 and a count of 100 give room for rows 11 to 110.
    for_value_block<reserve_fn>(cells_.position(static_cast<std::size_t>(row - 1)).first->data, count);
}

void Column::trim_blocks() {
    for (auto it = cells_.begin(); it != cells_.end(); ++it) for_value_block<trim_fn>(it->data);
}

template void Column::set_values<std::int32_t>(int, const std::int32_t*, const std::int32_t*);
template void Column::set_values<std::int64_t>(int, const std::int64_t*, const std::int64_t*);
template void Column::set_values<double>(int, const double*, const double*);
template void Column::set_values<bool>(int, const bool*, const bool*);
template void Column::set_values<mtv_string_type>(int, const mtv_string_type*, const mtv_string_type*);
template void Column::set_values<mtv_error_type>(int, const mtv_error_type*, const mtv_error_type*);

void Column::set_string(int row, std::string_view text) {
    if (text.empty()) {
        // An empty text does not reach the string store; the cell loses its value and keeps its
        // style.
        clear_range_value(row, row);
        return;
    }
    const auto space = text.front() == ' ' ? xml_space_enum::preserve : xml_space_enum::___default;
    set_value(row, mtv_string_type{table_->string_store().add(space, text)});
}

void Column::set_rich_string(int row, rich_text& text) {
    set_value(row, mtv_string_type{table_->string_store().add_rich_text(text)});
}

void Column::set_datetime(int row, const datetime_base_t<1900, true>& value) {
    // The cell holds just a number afterwards; that it is a date shows only in the number format
    // given next.
    set_value(row, table_->datetime_to_serial(value));
    give_date_format(row);
}

void Column::give_date_format(int row) {
    auto& styles = table_->get_style_manager();
    // Style ids are shared between cells, so the settings are changed in a copy and registered
    // again instead of being edited under the old id.
    style_settings_t s = styles.get_style_by_id(get_style_id(row));
    s.set_numfmt_id(14);
    set_style_id(row, styles.apply_style(s));
}

style_settings_t Column::get_style(int row) const { return table_->get_style_manager().get_style_by_id(get_style_id(row)); }

void Column::apply_style(int a, int b, const style_settings_t& settings) {
    const int first = std::min(a, b), last = std::max(a, b);
    auto& styles = table_->get_style_manager();
    // Without this flag all rows can share one id. With it the top, inner and bottom rows need
    // different settings: for rows 3 to 7 these are row 3, rows 4 to 6 and row 7.
    if ((settings.get_apply_flags() & 0x08) == 0) {
        set_style_id(first, last, styles.apply_style(settings));
        return;
    }
    // The row's style is read afresh on each call. When the range is a single row, both calls
    // below hit that row, and the second must build on what the first stored.
    auto merged = [&](int row, const style_settings_t& part) {
        style_settings_t s = get_style(row);
        s.apply_cell_settings(part);
        set_style_id(row, styles.apply_style(s));
    };
    // Two adjacent rows, or a single one, have no inner rows, and the range would come out
    // reversed.
    if (last > first + 1) set_style_id(first + 1, last - 1, styles.apply_style(settings.internal_cell_on_single_col_settings()));
    merged(first, settings.top_cell_on_single_col_settings());
    merged(last, settings.bottom_cell_on_single_col_settings());
}

void Column::apply_style_to_non_default(const style_settings_t& settings) {
    auto& styles = table_->get_style_manager();
    const auto runs = styles_.array().runs();  // a copy: the loop changes the runs
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Runs of id 0 are left to the second pass, which styles only those rows that hold a
        // value.
        if (runs[i].value == 0) continue;
        const int from = runs[i].start;
        // A run stores only its start, so its end comes from the next one: starts 0, 5 and 9 with
        // a highest key of 19 give 0..4, 5..8 and 9..19.
        const int to = i + 1 < runs.size() ? runs[i + 1].start - 1 : styles_.array().highest();
        style_settings_t s = styles.get_style_by_id(runs[i].value);
        s.apply_cell_settings(settings);
        styles_.set_style_id(from, to, styles.apply_style(s));
    }
    // Cells holding a value without a style of their own; equal settings
    // register once, so the id is computed once.
    std::optional<unsigned short> plain_id;
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        if (it->type == mdds::mtv::element_type_empty) continue;
        const int first = static_cast<int>(it->position);
        const int last = static_cast<int>(it->position + it->size - 1);
        // The unstyled stretches are collected first, because set_style_id changes the very runs
        // being walked.
        std::vector<std::pair<int, int>> unstyled;
        const auto& arr = styles_.array();
        for (auto r = arr.find_run(first); r != arr.end() && r->start <= last; ++r) {
            // The run is cut to the block: a run 5..12 of id 0 against a value block 10..20 yields
            // 10..12.
            if (r->value == 0) unstyled.emplace_back(std::max(r->start, first), std::min(arr.run_end(r), last));
        }
        for (const auto& [from, to] : unstyled) {
            if (!plain_id) {
                style_settings_t s = styles.get_style_by_id(0);
                s.apply_cell_settings(settings);
                plain_id = styles.apply_style(s);
            }
            styles_.set_style_id(from, to, *plain_id);
        }
    }
}

void Column::clear_range_value(int first, int last) {
    // Both ends are inclusive.
    cells_.set_empty(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - 1));
}

Column::const_position_type Column::data_block(int row) const {
    return cells_.position(static_cast<std::size_t>(row - 1));
}

int Column::get_element_type(int position) const {
    return cells_.get_type(static_cast<std::size_t>(position));
}

int Column::get_cell_role(int row) const {
    // These kinds are this program's own numbering, not the block ids that get_element_type
    // returns. A date stored by set_datetime reports the kind of its number.
    switch (cells_.get_type(static_cast<std::size_t>(row - 1))) {
        case mdds::mtv::element_type_int32: return 1;
        case mdds::mtv::element_type_int64: return 2;
        case mdds::mtv::element_type_double: return 3;
        case element_type_string_index: return 4;
        case mdds::mtv::element_type_boolean: return 6;
        case element_type_formula: return 8;
        case element_type_error: return 9;
        default: return 0;
    }
}

formula::formula_cell* Column::get_formula_cell(int row) const {
    if (row < 1 || row > max_rows || row > size()) return nullptr;
    auto pos = cells_.position(static_cast<std::size_t>(row - 1));
    if (pos.first->type != element_type_formula) return nullptr;
    // The second part of the position is the offset within the block, not within the column.
    return formula::formula_block::at(*pos.first->data, pos.second);
}

formula::formula_cell* Column::release_formula_cell(int row) {
    // This settles both the row range and the type, so the release below runs only on a formula
    // cell. The flag may stay true after the last one has left; the next row edit's walk clears
    // it.
    if (!get_formula_cell(row)) return nullptr;
    formula::formula_cell* cell = nullptr;
    cells_.release(static_cast<std::size_t>(row - 1), cell);
    return cell;
}

unsigned short Column::get_style_id(int row) const {
    if (row < 1 || row > size()) return 0;
    return styles_.get_style_id(row - 1);
}

void Column::set_style_id(int first, int last, unsigned short id) { styles_.set_style_id(first - 1, last - 1, id); }

bool Column::is_value_empty() const {
    // The vector joins neighbouring empty stretches, so a column without values is one empty
    // block, or no block at all when it has no rows.
    return cells_.block_size() == 0 ||
           (cells_.block_size() == 1 && cells_.begin()->type == mdds::mtv::element_type_empty);
}

bool Column::is_value_empty(int position) const { return cells_.is_empty(static_cast<std::size_t>(position)); }

bool Column::is_style_empty() const { return !styles_.first_data_row().has_value(); }

bool Column::is_style_empty(int position) const {
    if (position < 0 || position >= size()) return true;
    return styles_.get_style_id(position) == 0;
}

bool Column::has_value(int first, int last) const {
    first = std::max(first, 1);
    last = std::min(last, size());
    if (first > last) return false;
    auto pos = cells_.position(static_cast<std::size_t>(first - 1));
    auto it = pos.first;
    // Counting starts at the block's own position, not at the asked row, so that adding the size
    // lands on the next block. With blocks 0..9 and 10..14 and rows 8 to 12, it goes 0, 10, 15 and
    // stops, being past position 11.
    std::size_t at = it->position;
    while (it != cells_.end() && at <= static_cast<std::size_t>(last - 1)) {
        if (block_type_is_value(it->type)) return true;
        at += it->size;
        ++it;
    }
    return false;
}

bool Column::has_style(int a, int b) const {
    // Keys are 0-based here, while has_value takes 1-based rows; has_data converts between the
    // two.
    int lo = std::max(std::min(a, b), 0);
    int hi = std::min(std::max(a, b), size() - 1);
    if (lo > hi) return false;
    const auto& arr = styles_.array();
    for (auto it = arr.find_run(lo); it != arr.end() && it->start <= hi; ++it) {
        if (it->value != 0) return true;
    }
    return false;
}

bool Column::has_data(int first, int last) const {
    return has_style(first - 1, last - 1) || has_value(first, last);
}

std::optional<int> Column::first_data_row() const {
    std::optional<int> result;
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        if (block_type_is_value(it->type)) {
            result = static_cast<int>(it->position);
            break;
        }
    }
    // A style may begin before the first value: values from position 4 and a style from position 2
    // give 2. last_data_row mirrors this with the larger position.
    if (auto s = styles_.first_data_row(); s && (!result || *s < *result)) result = s;
    return result;
}

std::optional<int> Column::last_data_row() const {
    std::optional<int> result;
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) {
        if (block_type_is_value(it->type)) {
            result = static_cast<int>(it->position + it->size - 1);
            break;
        }
    }
    if (auto s = styles_.last_data_row(); s && (!result || *s > *result)) result = s;
    return result;
}

bool Column::test_insert_row(int row, int n) const {
    auto last = last_data_row();
    // The last used position is 0-based, so row - 1 is the first position that would move. Data
    // wholly above it stays put, whatever n is.
    if (!last || *last < row - 1) return true;
    // With 100 rows and the last used position 95, opening 4 rows reaches 99 and fits, while 5
    // would reach 100 and fail. The sum is made in long long so that a large n can't overflow.
    return static_cast<long long>(*last) + n < size();
}

// Must run after the vector has moved its cells. insert_row(5, 2) passes 5 and 2, so rows from 7
// on are renumbered; delete_row(3, 5) passes 6 and -3, so rows from 3 on are.
void Column::shift_formula_rows__(int from_row, int delta) {
    if (!may_hold_formulas_) return;
    // The cells have moved: those from `first` on take the row of their
    // place, which a formula the formula model recorded again at once
    // already has.
    const int first = from_row + delta;
    // Blocks above the edit are visited too, so that the result holds for the whole column and can
    // replace the flag at the end.
    bool found = false;
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        if (it->type != element_type_formula) continue;
        found = true;
        const int block_first = static_cast<int>(it->position) + 1;
        // The sum is the row just after the block, so a block lying wholly above the first moved
        // row is skipped.
        if (block_first + static_cast<int>(it->size) <= first) continue;
        int row = block_first;
        auto* data = it->data;
        for (auto f = formula::formula_block::begin(*data); f != formula::formula_block::end(*data); ++f, ++row) {
            if (*f && row >= first) (*f)->set_row__(row);
        }
    }
    may_hold_formulas_ = found;
}

// Changes only the column number that the formula cells carry; the cells themselves stay where
// they are.
void Column::set_formula_col__(int first, int last, int col) {
    if (!may_hold_formulas_) return;
    for (auto it = cells_.begin(); it != cells_.end(); ++it) {
        if (it->type != element_type_formula) continue;
        const int block_first = static_cast<int>(it->position) + 1;
        auto* data = it->data;
        int row = block_first;
        for (auto f = formula::formula_block::begin(*data); f != formula::formula_block::end(*data); ++f, ++row) {
            if (row >= first && row <= last && *f) (*f)->set_col__(col);
        }
    }
}

void Column::insert_row(int row, int n) {
    if (n <= 0) return;
    styles_.insert_row(row - 1, n, 0);
    // The vector grows by n and is then cut back, which is what drops the overflow. With 10 rows,
    // opening 3 at row 4 moves row 7 to 10, where it stays, and row 8 to 11, where it is cut off.
    const std::size_t length = cells_.size();
    cells_.insert_empty(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(n));
    shift_formula_rows__(row, n);
    cells_.resize(length);
}

void Column::delete_row(int first, int last) {
    // Checked before the styles are touched, so the throw leaves the column unchanged.
    if (first > last) throw std::out_of_range("Start row is larger than the end row.");
    styles_.delete_row(first - 1, last - 1);
    const std::size_t length = cells_.size();
    cells_.erase(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - 1));
    // Formula cells that moved up keep their stored row equal to their place.
    shift_formula_rows__(last + 1, -(last - first + 1));
    // Restores the old row count with empty cells at the end: 10 rows less rows 3 to 5 leave 7,
    // and 3 empty ones follow.
    cells_.resize(length);
}

void Column::move_to(int first, int last, Column& target) {
    if (&target == this) {
        // Let the vector report the refusal before anything changes.
        cells_.transfer(static_cast<std::size_t>(first), static_cast<std::size_t>(last), target.cells_,
                        static_cast<std::size_t>(first));
        return;
    }
    styles_.move_to(first, last, target.styles_);
    // Without this the target's later row edits would skip the formula cells it receives. Their
    // stored column number is not changed here; set_formula_col__ does that.
    target.may_hold_formulas_ = target.may_hold_formulas_ || may_hold_formulas_;
    cells_.transfer(static_cast<std::size_t>(first), static_cast<std::size_t>(last), target.cells_,
                    static_cast<std::size_t>(first));
}

void Column::copy_to(int a, int b, Column& target) const {
    const int first = std::min(a, b);
    const int last = std::max(a, b);
    // A range that does not fit both columns copies nothing and reports nothing.
    if (first < 1 || last > max_rows || last > size() || last > target.size()) return;
    auto pos = cells_.position(static_cast<std::size_t>(first - 1));
    auto it = pos.first;
    std::size_t offset = pos.second;
    int row = first;
    while (row <= last && it != cells_.end()) {
        // Takes what is left of the block or of the range, whichever is less. For rows 4 to 12 and
        // a first block at 0..5, the offset is 3, so 3 of the 9 rows are copied and the next block
        // starts at row 7.
        const int count = std::min(static_cast<int>(it->size - offset), last - row + 1);
        const auto at = static_cast<std::size_t>(row - 1);
        // The tag object only carries the block type, so that values are read through the matching
        // typed iterator and stored in one step.
        auto copy_block = [&](auto block_tag) {
            using block_t = decltype(block_tag);
            auto b = block_t::begin(*it->data) + static_cast<std::ptrdiff_t>(offset);
            target.cells_.set(at, b, b + count);
        };
        switch (it->type) {
            // Empty source rows clear the target's values. The end is inclusive, hence the - 1.
            case mdds::mtv::element_type_empty: target.cells_.set_empty(at, at + count - 1); break;
            case mdds::mtv::element_type_boolean: copy_block(mdds::mtv::boolean_element_block{}); break;
            case mdds::mtv::element_type_int32: copy_block(mdds::mtv::int32_element_block{}); break;
            case mdds::mtv::element_type_int64: copy_block(mdds::mtv::int64_element_block{}); break;
            case mdds::mtv::element_type_double: copy_block(mdds::mtv::double_element_block{}); break;
            case element_type_string_index: copy_block(string_index_block{}); break;
            case element_type_error: copy_block(error_block{}); break;
            default: break;  // formula cells have one owner: the target rows stay as they were
        }
        row += count;
        // Only the first block can be entered midway; later ones are read from their start.
        offset = 0;
        ++it;
    }
}

}  // namespace kiv::mta
