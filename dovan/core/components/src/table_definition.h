// The content of a table part: the name of the table definition it holds.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/include/coord.h"
#include "dovan/core/components/src/component_base.h"
#include "mta/formula/parser/tabledef_ref.h"

namespace kiv {

namespace mta {
class tabledef_t;
}

class part_reader_t;

class table_definition_t : public component_base_t {
public:
    explicit table_definition_t(xml_part_t& part);
    ~table_definition_t() override;

    // Hands the node to the table reader (made on the first node over this
    // component and the worktable of the part's parent: the reader maker's
    // when one is installed, else assign_for_table_definition); the end of
    // the part goes to the reader too, which adds the table there, and then
    // drops it (status 1). Status 2 without a reader or without a parent worktable.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // The name of the table the part stands for; empty while none (a part
    // whose table the manager refused).
    void set_tabledef_name(std::string_view name);
    std::string_view get_tabledef_name() const { return name_; }
    // The name the file gave a loaded table that its sheet already had (the
    // table was filed under a provisional name until the load settles the
    // workbook's table names); empty otherwise.
    void set_clashing_name(std::string_view name) { clashing_name_ = name; }
    std::string_view get_clashing_name() const { return clashing_name_; }
    // The table the part holds, from its worktable's manager; null while
    // the part has no name or its table is gone.
    const mta::tabledef_t* get_tabledef() const;
    // The name structured references use for the table: its display name,
    // or its name when it has none; empty while the table is gone.
    std::string_view reference_name() const;
    // The ranges of a structured reference into this table (see
    // tabledef_t::ref_ranges): `item` is a set of tabledef_item_enum bits,
    // none meaning the data rows; `cell` is the formula's cell. Empty when
    // the table is gone or lacks what the reference names.
    range_set_t get_ref_range(const coord_t& cell, mta::tabledef_item_enum item, std::string_view first_column,
                              std::string_view last_column) const;

private:
    std::unique_ptr<part_reader_t> reader_;
    std::string name_;
    std::string clashing_name_;
};

class workbook_t;
// The table of the workbook that structured references know by `name`
// (letter case aside): the first, sheet by sheet, when more than one is;
// null when none. The workbook's table register keeps the tables by that
// name as their names change.
const mta::tabledef_t* find_reference_table(const workbook_t& workbook, std::string_view name);

}  // namespace kiv
