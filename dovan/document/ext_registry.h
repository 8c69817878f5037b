// The register of references into other workbooks: keys of three names
// (workbook file, sheet, grid) with ids counting down from -1, and per key
// the rectangles of cells the formulas reference.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/include/coord.h"

namespace kiv {

namespace mta {
class Table;
class table_registry_t;
}  // namespace mta

// One register per document access object; not thread-safe (the access
// object is used by one thread at a time).
class ext_registry_t {
public:
    // A key of a referenced grid: workbook file name, sheet name, grid name.
    struct ref_key {
        std::string file;
        std::string sheet;
        std::string grid;
        friend bool operator==(const ref_key&, const ref_key&) = default;
    };
    struct key_hash {
        size_t operator()(const ref_key& key) const noexcept;
    };
    struct data;

    ext_registry_t();
    ~ext_registry_t();
    ext_registry_t(const ext_registry_t&) = delete;
    ext_registry_t& operator=(const ext_registry_t&) = delete;

    // The key's id: an existing key answers its id; a new one gets the next
    // id below every id handed out so far (-1, -2, ...).
    int add_ext_key(const std::string& file, const std::string& sheet, const std::string& grid);
    // Records the range's rectangle under a key id; nothing for an id that
    // has no key.
    void add_ext_ref(int key_id, const range_t& range);
    // Some key has this file and sheet, whatever its grid.
    bool contains_ext_group(const std::string& file, const std::string& sheet) const;
    bool contains_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) const;
    // A rectangle of the key meets the range (a shared border counts).
    bool contains_ext_range(const std::string& file, const std::string& sheet, const std::string& grid,
                            const range_t& range) const;
    // A rectangle of the key holds the cell, borders included.
    bool contains_ext_ref(const std::string& file, const std::string& sheet, const std::string& grid,
                          const coord_t& cell) const;
    // Forgets the keys of other workbooks (file name not empty) and every
    // rectangle. Ids handed out before are never handed out again while a
    // key holds one.
    void remove_all_ext_keys();
    // The keys with their ids, in the map's order.
    const std::unordered_map<ref_key, int, key_hash>& get_keys() const;
    const data* get_data() const { return data_.get(); }

private:
    std::unique_ptr<mta::table_registry_t> tables_;
    std::unique_ptr<data> data_;
};

}  // namespace kiv
