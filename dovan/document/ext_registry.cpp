/*
 * Keeps references into other workbooks in two linked maps: a key of three names leads to a
 * negative id, and the id leads to an R-tree of the rectangles recorded for it. A caller gets the
 * id from add_ext_key first and then hands it to add_ext_ref. The range and cell queries follow
 * the same path through tree_of, while the group and key queries look at the names alone.
 */
#include "dovan/document/ext_registry.h"

#include <algorithm>
#include <functional>
#include <mdds/rtree.hpp>

#include "mta/table/table/table_registry.h"

namespace kiv {

namespace {

using rtree_t = mdds::rtree<int, int>;

// Points hold the column first and the row second, here and in contains_ext_ref; swapping them in
// one place would make searches miss. Columns 2 to 3 with rows 5 to 9 become (2,5) to (3,9).
rtree_t::extent_type to_extent(const range_t& range) {
    return rtree_t::extent_type{rtree_t::point_type{{range.first.col, range.first.row}},
                                rtree_t::point_type{{range.last.col, range.last.row}}};
}

}  // namespace

struct ext_registry_t::data {
    int counter = 0;
    std::unordered_map<ref_key, int, key_hash> keys;
    std::unordered_map<int, mta::Table*> tables;  // not owned
    std::unordered_map<int, rtree_t> ranges;

    // Null stands both for an unknown key and for a key without a tree; the queries answer false
    // for either.
    const rtree_t* tree_of(const ref_key& key) const {
        const auto found = keys.find(key);
        if (found == keys.end()) return nullptr;
        const auto tree = ranges.find(found->second);
        return tree == ranges.end() ? nullptr : &tree->second;
    }
};

size_t ext_registry_t::key_hash::operator()(const ref_key& key) const noexcept {
    const std::hash<std::string> hash;
    size_t seed = 0;
    for (const std::string* part : {&key.file, &key.sheet, &key.grid})
        seed ^= hash(*part) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    return seed;
}

ext_registry_t::ext_registry_t()
    : tables_(std::make_unique<mta::table_registry_t>()), data_(std::make_unique<data>()) {}

ext_registry_t::~ext_registry_t() = default;

int ext_registry_t::add_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) {
    ref_key key{file, sheet, grid};
    const auto found = data_->keys.find(key);
    if (found != data_->keys.end()) return found->second;
    const int id = --data_->counter;
    data_->keys.emplace(std::move(key), id);
    // The empty tree must exist from the start: add_ext_ref looks the id up in ranges, not in
    // keys, and drops the rectangle when it finds no tree.
    data_->ranges.try_emplace(id);
    return id;
}

void ext_registry_t::add_ext_ref(int key_id, const range_t& range) {
    const auto tree = data_->ranges.find(key_id);
    // The searches only ask whether something matched, so the stored value 0 carries nothing.
    if (tree != data_->ranges.end()) tree->second.insert(to_extent(range), 0);
}

bool ext_registry_t::contains_ext_group(const std::string& file, const std::string& sheet) const {
    return std::any_of(data_->keys.begin(), data_->keys.end(), [&](const auto& entry) {
        return entry.first.file == file && entry.first.sheet == sheet;
    });
}

bool ext_registry_t::contains_ext_key(const std::string& file, const std::string& sheet,
                                      const std::string& grid) const {
    return data_->keys.contains(ref_key{file, sheet, grid});
}

bool ext_registry_t::contains_ext_range(const std::string& file, const std::string& sheet, const std::string& grid,
                                        const range_t& range) const {
    const rtree_t* tree = data_->tree_of(ref_key{file, sheet, grid});
    if (!tree) return false;
    const auto found = tree->search(to_extent(range), rtree_t::search_type::overlap);
    return found.begin() != found.end();
}

bool ext_registry_t::contains_ext_ref(const std::string& file, const std::string& sheet, const std::string& grid,
                                      const coord_t& cell) const {
    const rtree_t* tree = data_->tree_of(ref_key{file, sheet, grid});
    if (!tree) return false;
    const rtree_t::point_type point{{cell.col, cell.row}};
    const auto found = tree->search(point, rtree_t::search_type::overlap);
    return found.begin() != found.end();
}

void ext_registry_t::remove_all_ext_keys() {
    for (auto it = data_->keys.begin(); it != data_->keys.end();) {
        if (!it->first.file.empty()) {
            data_->tables.erase(it->second);
            it = data_->keys.erase(it);
        } else {
            ++it;
        }
    }
    data_->ranges.clear();
    // Keys that stay keep their ids: the counter restarts only when none is
    // left, so no id is handed out twice while a key holds it.
    int lowest = 0;
    // Ids are negative, so the minimum is the latest one still held: if -1 and -3 stay, the
    // counter becomes -3 and the next new key gets -4. With no keys left it is 0 and numbering
    // starts at -1 again.
    for (const auto& entry : data_->keys) lowest = std::min(lowest, entry.second);
    data_->counter = lowest;
}

const std::unordered_map<ext_registry_t::ref_key, int, ext_registry_t::key_hash>& ext_registry_t::get_keys() const {
    return data_->keys;
}

}  // namespace kiv
