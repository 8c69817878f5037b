#include "mta/table/utils/comment/cell_comment.h"

#include <algorithm>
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

void cell_comment::shift_left_or_up__(const range_t& range, bool left) {
    int r1, c1, r2, c2;
    corners(range, r1, c1, r2, c2);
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
