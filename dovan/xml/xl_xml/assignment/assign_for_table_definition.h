// The reader of a table part: builds the pending table from the part's XML
// and adds it to the sheet's table manager when the part's root element ends.
// Element names are matched without their namespace prefix.
#pragma once

#include <string>

#include "dovan/core/components/src/part_readers.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kiv {

class table_definition_t;
class worktable_t;

class assign_for_table_definition final : public shared_xml_assignment {
public:
    // Fills the table manager of `table` and names the table in `part` (neither owned).
    assign_for_table_definition(table_definition_t& part, worktable_t& table);

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // The root element is read on its first visit and the table added on its
    // end; tableColumns, tableStyleInfo, autoFilter and sortState go to their
    // readers; the extLst is kept whole as read; anything else is skipped. A value that cannot be used
    // is left out with a message (the entry, assign_node), a table whose ref names
    // no range with its part; a column count other than the table's width
    // throws mta_error.
    status_t assign_node__(const xml_node_t* node) override;
    // The table's part ("xl/tables/table1.xml").
    std::string part_name__() const override;

private:
    void read_table__(const xml_node_t* node);
    status_t assign_tableColumns__(const xml_node_t* node);
    status_t assign_tableStyleInfo__(const xml_node_t* node);
    // The table's extLst, kept as read once it has closed (with the
    // declarations of the prefixes it uses); one nesting too deep is left
    // out with a message.
    status_t assign_extLst__(const xml_node_t* node);
    // Adds the pending table; a table the manager refuses is left out and
    // its message stays.
    void add_table__();

    table_definition_t& m_part;
    mta::tabledef_manager_t& m_manager;
    std::string m_name;
    std::string m_ref_left_out;  // the message that the table's ref does not read; empty when it does
    mta::tabledef_data_t m_data;
    mta::tabledef_style_info_t m_style{std::string(mta::default_table_style)};
    bool m_style_read = false;
    uint8_t m_style_given = 0;  // mta::style_info_part bits of what the element gave
    bool m_added = false;
};

}  // namespace kiv
