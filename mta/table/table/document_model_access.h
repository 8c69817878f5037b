// The abstract view through which a cell table and the formula engine reach
// their document: reference mode, sheet names, structured-reference ranges
// and references into other workbooks. The table owns the object it is given
// and deletes it through the virtual destructor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "mta/formula/parser/tabledef_ref.h"

namespace kiv::mta {

class document_model_access {
public:
    // The document's formula reference mode: 3 A1, 4 R1C1.
    virtual int get_ref_mode() const = 0;
    // The name of the worksheet holding the table with that id; empty when none.
    virtual std::string_view get_group_name(int table_id) const = 0;
    // The cell ranges of a structured table reference as seen from the cell;
    // empty when the table name is unknown.
    virtual range_set_t get_table_ref_range(const coord_t& cell, std::string_view table_name,
                                            tabledef_item_enum item, std::string_view first_column,
                                            std::string_view last_column) const = 0;
    // Whether the workbook has a table (list object) that structured
    // references may name so (its name or display name, letters in any case).
    virtual bool has_table_named(std::string_view name) const {
        (void)name;
        return false;
    }
    // The table ids of the workbook's sheets in tab order; empty when the
    // document cannot tell.
    virtual std::vector<int> sheet_order() const { return {}; }
    // Forgets every registered reference into other workbooks.
    virtual void init() = 0;
    // Loads every other workbook that registered references name; false
    // when one cannot be created.
    virtual bool load_all_ext_ref() = 0;
    // Registers a (file, sheet, grid) key of another workbook, or finds it; its id.
    virtual int add_ext_key(const std::string& file, const std::string& sheet, const std::string& grid) = 0;
    // Records a range referenced under a key.
    virtual void add_ext_ref(int key_id, range_t range) = 0;
    virtual bool contains_ext_group(const std::string& file, const std::string& sheet) const = 0;
    virtual bool contains_ext_key(const std::string& file, const std::string& sheet,
                                  const std::string& grid) const = 0;
    // Whether the range overlaps a registered range of that key.
    virtual bool contains_ext_range(const std::string& file, const std::string& sheet, const std::string& grid,
                                    const range_t& range) const = 0;
    // Whether the cell lies in a registered range of that key.
    virtual bool contains_ext_ref(const std::string& file, const std::string& sheet, const std::string& grid,
                                  const coord_t& cell) const = 0;
    // Removes all keys.
    virtual void remove_all_ext_keys() = 0;
    virtual ~document_model_access() = default;
};

}  // namespace kiv::mta
