#include "mta/table/utils/comment/cell_comment.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "mta/table/table.h"

namespace kiv::mta::utils {

namespace {

using search_type = mdds::detail::rtree::search_type;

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
        if ((comma == std::string_view::npos) != (k + 1 == v.size())) return;
        std::string_view field = rest.substr(0, comma);
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front()))) field.remove_prefix(1);
        while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.remove_suffix(1);
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v[k]);
        if (ec != std::errc() || end != field.data() + field.size()) return;
        if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
    }
    bool changed = false;
    for (const std::size_t k : rows ? std::array<std::size_t, 2>{2, 6} : std::array<std::size_t, 2>{0, 4}) {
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
    authors_.emplace_back(name);
    author_index_.emplace(std::string_view(authors_.back()), pos);
    return pos;
}

cell_comment::comment_t* cell_comment::find__(int row, int col) const {
    auto found = comments_.search({row, col}, search_type::match);
    auto it = found.cbegin();
    return it == found.cend() ? nullptr : it->get();
}

void cell_comment::add(int row, int col, const rich_text& text, const char* author) {
    erase(row, col);
    auto record = std::make_unique<comment_t>();
    record->text = text;
    record->author = add_author__(author);
    comments_.insert({row, col}, std::move(record));
}

void cell_comment::add(int row, int col, std::string_view text, const char* author) {
    rich_text rt;
    rich_text_run run;
    run.text = std::string(text);
    rt.append(run);
    add(row, col, rt, author);
}

void cell_comment::erase(int row, int col) {
    auto found = comments_.search({row, col}, search_type::match);
    if (found.begin() != found.end()) comments_.erase(found.begin());
}

void cell_comment::erase(const range_t& range) {
    int r1, c1, r2, c2;
    corners(range, r1, c1, r2, c2);
    take__({{r1, c1}, {r2, c2}});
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
    if (comments_.empty()) return cells;
    auto found = comments_.search({{1, 1}, {table_->row_count(), table_->col_count()}}, search_type::overlap);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        cells.push_back(coord_t{0, it.extent().start.d[0], it.extent().start.d[1]});
    }
    return cells;
}

std::size_t cell_comment::size() const { return comments_.size(); }

std::vector<std::pair<cell_comment::tree_t::point_type, std::unique_ptr<cell_comment::comment_t>>>
cell_comment::take__(const tree_t::extent_type& area) {
    std::vector<std::pair<tree_t::point_type, std::unique_ptr<comment_t>>> taken;
    if (comments_.empty()) return taken;
    while (true) {
        auto found = comments_.search(area, search_type::overlap);
        auto it = found.begin();
        if (it == found.end()) break;
        taken.emplace_back(it.extent().start, std::move(*it));
        comments_.erase(it);
    }
    return taken;
}

template <typename Move>
void cell_comment::move_anchors__(bool rows, int band_first, int band_last, Move move) {
    if (comments_.empty()) return;
    // The notes of the band's cells, wherever their boxes are.
    const tree_t::extent_type band = rows ? tree_t::extent_type{{1, band_first}, {table_->row_count(), band_last}}
                                          : tree_t::extent_type{{band_first, 1}, {band_last, table_->col_count()}};
    auto found = comments_.search(band, search_type::overlap);
    for (auto it = found.begin(); it != found.end(); ++it)
        if (comment_t* c = it->get(); c && !c->anchor.empty()) move_anchor(c->anchor, rows, move);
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
    take__({{r1, c1}, {r2, c2}});
    // Everything behind the range within its rows (left) or columns (up).
    const tree_t::extent_type behind = left ? tree_t::extent_type{{r1, c2 + 1}, {r2, table_->col_count()}}
                                            : tree_t::extent_type{{r2 + 1, c1}, {table_->row_count(), c2}};
    const int by = left ? c2 - c1 + 1 : r2 - r1 + 1;
    for (auto& [pt, record] : take__(behind)) {
        tree_t::point_type moved = pt;
        moved.d[left ? 1 : 0] -= by;
        comments_.insert(moved, std::move(record));
    }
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
    const tree_t::extent_type from_range = right ? tree_t::extent_type{{r1, c1}, {r2, table_->col_count()}}
                                                 : tree_t::extent_type{{r1, c1}, {table_->row_count(), c2}};
    const int by = right ? c2 - c1 + 1 : r2 - r1 + 1;
    for (auto& [pt, record] : take__(from_range)) {
        tree_t::point_type moved = pt;
        moved.d[right ? 1 : 0] += by;
        if (table_->valid_coord(moved.d[0], moved.d[1])) comments_.insert(moved, std::move(record));
    }
}

}  // namespace kiv::mta::utils
