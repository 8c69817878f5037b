/*
 * Stores a sheet's notes in a map of columns, each a map of rows, so that a cell is found with two
 * lookups and a block is walked by column, then row. The count changes wherever an entry enters or
 * leaves the maps. An edit of rows or columns runs in a fixed order: the box anchors are remapped
 * while the notes still sit at their old cells, then the affected entries are taken out into a
 * shared buffer, and then they are put back at their new cells. Each author name is kept once and
 * referred to by position.
 */
#include "mta/table/utils/comment/cell_comment.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "mta/table/table.h"

namespace kiv::mta::utils {

namespace {

// The range's corners in order.
void corners(const range_t& r, int& r1, int& c1, int& r2, int& c2) {
    r1 = std::min(r.first.row, r.last.row);
    r2 = std::max(r.first.row, r.last.row);
    c1 = std::min(r.first.col, r.last.col);
    c2 = std::max(r.first.col, r.last.col);
}

// A note box's anchor after an edit of rows (or columns). The anchor holds
// eight numbers: left column and offset, top row and offset, right column
// and offset, bottom row and offset, lines counted from 0. `move` gives a
// 1-based line's line after the edit and whether that line was deleted (an
// edge on a deleted line moves to the start of the line after the gap). An
// anchor of another form stays as it is.
template <typename Move>
void move_anchor(std::string& anchor, bool rows, Move move) {
    std::array<long long, 8> v{};
    std::string_view rest = anchor;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const std::size_t comma = rest.find(',');
        // The first seven fields must end in a comma and the eighth must not, so text with seven
        // or nine numbers returns here with the anchor untouched.
        if ((comma == std::string_view::npos) != (k + 1 == v.size())) return;
        std::string_view field = rest.substr(0, comma);
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.remove_suffix(1);
        // from_chars skips no blanks, hence the trimming above, and it stops at the first
        // character that is no digit, so the end check below turns away a field such as 12x.
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v[k]);
        if (ec != std::errc() || end != field.data() + field.size()) return;
        if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
    }
    bool changed = false;
    // Positions 2 and 6 are the top and bottom rows, 0 and 4 the left and right columns; the
    // offset of each edge follows at k + 1.
    for (const std::size_t k : rows ? std::array<std::size_t, 2>{2, 6} : std::array<std::size_t, 2>{0, 4}) {
        // The upper bound keeps the line + 1 passed to move within int.
        if (v[k] < 0 || v[k] >= std::numeric_limits<int>::max()) continue;
        const auto [line, deleted] = move(static_cast<int>(v[k]) + 1);
        if (line - 1 == v[k] && !deleted) continue;
        v[k] = line - 1;
        if (deleted) v[k + 1] = 0;
        changed = true;
    }
    if (!changed) return;
    std::string text;
    for (const long long n : v) {
        if (!text.empty()) text += ", ";
        text += std::to_string(n);
    }
    anchor = std::move(text);
}

}  // namespace

cell_comment::cell_comment(const Table& table) : table_(&table) {}

cell_comment::~cell_comment() = default;

int cell_comment::add_author__(const char* name) {
    if (!name) return -1;
    if (auto it = author_index_.find(std::string_view(name)); it != author_index_.end()) return it->second;
    const int pos = static_cast<int>(authors_.size());
    // The name is stored first and the index key views the stored string; a key viewing the
    // argument would dangle once the caller's buffer is gone.
    authors_.emplace_back(name);
    author_index_.emplace(std::string_view(authors_.back()), pos);
    return pos;
}

cell_comment::comment_t* cell_comment::find__(int row, int col) const {
    const auto column = columns_.find(col);
    if (column == columns_.end()) return nullptr;
    const auto it = column->second.find(row);
    return it == column->second.end() ? nullptr : it->second.get();
}

void cell_comment::put__(int row, int col, std::unique_ptr<comment_t> record) {
    column_t& column = columns_[col];
    // The size differs by 1 for a new row and by 0 for a replaced one, so count_ stays right in
    // both cases.
    const auto before = column.size();
    column.insert_or_assign(row, std::move(record));
    count_ += column.size() - before;
}

void cell_comment::put__(int row, int col, column_t::node_type entry) {
    column_t& column = columns_[col];
    entry.key() = row;
    // Comments come back in order, mostly after those staying in the column.
    const auto it = column.insert(column.end(), std::move(entry));
    // The insertion empties the handle when it succeeds. If the row was already taken, the handle
    // keeps its record and the iterator names the present entry, whose record is replaced.
    if (entry.empty())
        ++count_;
    else
        it->second = std::move(entry.mapped());
}

void cell_comment::add(int row, int col, const rich_text& text, const char* author) {
    auto record = std::make_unique<comment_t>();
    record->text = text;
    record->author = add_author__(author);
    put__(row, col, std::move(record));
}

void cell_comment::add(int row, int col, std::string_view text, const char* author) {
    rich_text rt;
    rich_text_run run;
    run.text = std::string(text);
    rt.append(run);
    add(row, col, rt, author);
}

void cell_comment::erase(int row, int col) {
    const auto column = columns_.find(col);
    if (column == columns_.end() || column->second.erase(row) == 0) return;
    --count_;
    if (column->second.empty()) columns_.erase(column);
}

void cell_comment::erase(const range_t& range) {
    int r1, c1, r2, c2;
    corners(range, r1, c1, r2, c2);
    taken_t taken;
    take__(r1, c1, r2, c2, taken);
}

void cell_comment::show(int row, int col, bool visible) {
    if (comment_t* c = find__(row, col)) c->visible = visible;
}

void cell_comment::set_anchor(int row, int col, std::string_view anchor) {
    if (comment_t* c = find__(row, col)) c->anchor = std::string(anchor);
}

std::string_view cell_comment::anchor(int row, int col) const {
    const comment_t* c = find__(row, col);
    return c ? std::string_view(c->anchor) : std::string_view();
}

void cell_comment::set_box(int row, int col, std::shared_ptr<const note_box> box) {
    if (comment_t* c = find__(row, col)) c->box = std::move(box);
}

const note_box* cell_comment::box(int row, int col) const {
    const comment_t* c = find__(row, col);
    return c ? c->box.get() : nullptr;
}

const rich_text* cell_comment::richtext(int row, int col) const {
    const comment_t* c = find__(row, col);
    return c ? &c->text : nullptr;
}

std::string cell_comment::get_text(int row, int col) const {
    const comment_t* c = find__(row, col);
    return c ? std::string(c->text.get_string()) : std::string();
}

std::string_view cell_comment::get_author(int row, int col) const {
    const comment_t* c = find__(row, col);
    if (!c || c->author < 0) return {};
    return authors_[static_cast<std::size_t>(c->author)];
}

int cell_comment::get_author_id(int row, int col) const {
    const comment_t* c = find__(row, col);
    return c ? c->author : -1;
}

bool cell_comment::visible(int row, int col) const {
    const comment_t* c = find__(row, col);
    return c && c->visible;
}

std::vector<std::string_view> cell_comment::get_authors() const {
    return std::vector<std::string_view>(authors_.begin(), authors_.end());
}

std::vector<coord_t> cell_comment::get_comment_coords() const {
    std::vector<coord_t> cells;
    cells.reserve(count_);
    const int rows = table_->row_count();
    for (auto column = columns_.lower_bound(1); column != columns_.end() && column->first <= table_->col_count();
         ++column) {
        for (auto it = column->second.lower_bound(1); it != column->second.end() && it->first <= rows; ++it)
            cells.push_back(coord_t{0, it->first, column->first});
    }
    return cells;
}

std::size_t cell_comment::size() const { return count_; }

void cell_comment::take__(int r1, int c1, int r2, int c2, taken_t& taken) {
    // An empty block is a normal case: a range that reaches the last column makes
    // shift_left_or_up__ ask for columns from c2 + 1 to c2.
    if (r1 > r2 || c1 > c2) return;
    for (auto column = columns_.lower_bound(c1); column != columns_.end() && column->first <= c2;) {
        column_t& rows = column->second;
        for (auto it = rows.lower_bound(r1); it != rows.end() && it->first <= r2;) {
            // The next position is read before the extraction, since extracting the entry
            // invalidates its iterator.
            const auto next = std::next(it);
            taken.emplace_back(column->first, rows.extract(it));
            it = next;
            --count_;
        }
        column = rows.empty() ? columns_.erase(column) : std::next(column);
    }
}

template <typename Move>
void cell_comment::move_anchors__(bool rows, int band_first, int band_last, Move move) {
    // The notes of the band's cells, wherever their boxes are.
    const int c1 = rows ? band_first : 1, c2 = rows ? band_last : table_->col_count();
    // The band limits one axis and the other spans the table, so a note above the edited rows is
    // included too, as its box may reach them.
    const int r1 = rows ? 1 : band_first, r2 = rows ? table_->row_count() : band_last;
    for (auto column = columns_.lower_bound(c1); column != columns_.end() && column->first <= c2; ++column) {
        for (auto it = column->second.lower_bound(r1); it != column->second.end() && it->first <= r2; ++it)
            if (comment_t* c = it->second.get(); c && !c->anchor.empty()) move_anchor(c->anchor, rows, move);
    }
}

void cell_comment::shift_left_or_up__(const range_t& range, bool left) {
    int r1, c1, r2, c2;
    corners(range, r1, c1, r2, c2);
    // Box edges on the deleted lines go to the start of the line after them.
    const int first = left ? c1 : r1, last = left ? c2 : r2;
    move_anchors__(!left, left ? r1 : c1, left ? r2 : c2, [&](int line) {
        if (line < first) return std::pair{line, false};
        if (line > last) return std::pair{line - (last - first + 1), false};
        return std::pair{first, true};
    });
    moving_.clear();
    take__(r1, c1, r2, c2, moving_);
    // Clearing frees the notes of the deleted cells; left in the buffer, they would be put back by
    // the loop below.
    moving_.clear();
    // Everything behind the range within its rows (left) or columns (up).
    const int by = left ? c2 - c1 + 1 : r2 - r1 + 1;
    if (left)
        take__(r1, c2 + 1, r2, table_->col_count(), moving_);
    else
        take__(r2 + 1, c1, table_->row_count(), c2, moving_);
    for (auto& [col, entry] : moving_) {
        // The row is read before the call, because the handle is moved from while the arguments
        // are evaluated and might be empty when its key is asked for.
        const int row = entry.key();
        put__(left ? row : row - by, left ? col - by : col, std::move(entry));
    }
    moving_.clear();
}

void cell_comment::shift_right_or_down__(const range_t& range, bool right) {
    int r1, c1, r2, c2;
    corners(range, r1, c1, r2, c2);
    // Box edges from the first inserted line on move by the count, to the
    // table's last line at most.
    const int at = right ? c1 : r1, count = right ? c2 - c1 + 1 : r2 - r1 + 1;
    const int limit = right ? table_->col_count() : table_->row_count();
    move_anchors__(!right, right ? r1 : c1, right ? r2 : c2, [&](int line) {
        if (line < at) return std::pair{line, false};
        return std::pair{static_cast<int>(std::min<long long>(static_cast<long long>(line) + count, limit)), false};
    });
    const int by = right ? c2 - c1 + 1 : r2 - r1 + 1;
    moving_.clear();
    if (right)
        take__(r1, c1, r2, table_->col_count(), moving_);
    else
        take__(r1, c1, table_->row_count(), c2, moving_);
    for (auto& [column, entry] : moving_) {
        // Both targets are widened so that they can be compared with the table's size before the
        // casts back to int; for an insertion to the right only the column changes.
        const long long row = entry.key() + (right ? 0LL : by), col = column + (right ? by : 0LL);
        if (row <= table_->row_count() && col <= table_->col_count() &&
            table_->valid_coord(static_cast<int>(row), static_cast<int>(col)))
            put__(static_cast<int>(row), static_cast<int>(col), std::move(entry));
    }
    // Entries not put back are still held here and are freed now; the vector keeps its capacity
    // for the next edit.
    moving_.clear();
}

}  // namespace kiv::mta::utils
