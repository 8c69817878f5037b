/*
 * Passes the nodes of a table part to a reader and later answers questions about the table that
 * came of it. The two halves meet in the stored name: no pointer to the table is kept, so each
 * query goes through the parent part's worktable to its table manager and finds what is there
 * under that name at the time. The free function at the end goes the other way, from a name used
 * in a formula through the workbook's register to a table.
 */
#include "dovan/core/components/src/table_definition.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "mta/table/utils/table_definition/tabledef.h"
#include "dovan/xml/xl_xml/assignment/assign_for_table_definition.h"

namespace kiv {

using xml::sxml::status_t;

table_definition_t::table_definition_t(xml_part_t& part) : component_base_t(part) {}

table_definition_t::~table_definition_t() = default;

status_t table_definition_t::assign_node_(const xml::sxml::xml_node_t* node) {
    // Tested before a reader is made, so a part that ends with no reader makes none and still
    // reports done.
    if (is_part_end_(node)) {
        if (reader_) reader_->assign_node(node);
        reader_.reset();
        return status_t::done;
    }
    if (!reader_) {
        const auto make = get_part_reader_makers().table_definition;
        xml_part_t* parent = get_part().get_parent();
        // A parent without a component and one of another kind both give null here; the reader
        // then stays unset and the next node tries again.
        auto* worktable = parent ? dynamic_cast<worktable_t*>(parent->get_component()) : nullptr;
        if (!worktable) return status_t::skipped;
        // A reader maker installed (by a test) takes the place of the table reader.
        if (make)
            reader_ = make(*this, *worktable);
        else
            reader_ = std::make_unique<assign_for_table_definition>(*this, *worktable);
        if (!reader_) return status_t::skipped;
    }
    return reader_->assign_node(node);
}

const mta::tabledef_t* table_definition_t::get_tabledef() const {
    const xml_part_t* parent = get_part().get_parent();
    const auto* worktable = parent ? dynamic_cast<const worktable_t*>(parent->get_component()) : nullptr;
    return worktable && !name_.empty() ? worktable->get_tabledef_manager().get_tabledef(name_) : nullptr;
}

range_set_t table_definition_t::get_ref_range(const coord_t& cell, mta::tabledef_item_enum item,
                                              std::string_view first_column, std::string_view last_column) const {
    const mta::tabledef_t* table = get_tabledef();
    if (!table) return {};
    // Of the formula's cell only the row is passed on, so its column has no influence on the
    // ranges.
    return table->ref_ranges(static_cast<int>(item), cell.row, first_column, last_column);
}

std::string_view table_definition_t::reference_name() const {
    const mta::tabledef_t* table = get_tabledef();
    return table ? table->reference_name() : std::string_view{};
}

void table_definition_t::set_tabledef_name(std::string_view name) {
    name_ = name;
}

const mta::tabledef_t* find_reference_table(const workbook_t& workbook, std::string_view name) {
    if (name.empty()) return nullptr;
    const std::vector<const mta::tabledef_t*>* known = workbook.get_table_register()->tables_known_as(name);
    if (!known || known->empty()) return nullptr;
    if (known->size() == 1) return known->front();
    // Until a load makes the names distinct, the first table part, sheet by
    // sheet, holding one of them.
    for (const worktable_t* sheet : workbook.get_all_worktables()) {
        for (xml_part_t* part : sheet->get_tabledef_parts()) {
            const auto* definition = dynamic_cast<const table_definition_t*>(part->get_component());
            const mta::tabledef_t* table = definition ? definition->get_tabledef() : nullptr;
            // Matched by address against the register's list, so the sheet order decides between
            // the candidates, not their order in that list.
            if (table && std::find(known->begin(), known->end(), table) != known->end()) return table;
        }
    }
    // Reached when no part holds a candidate; the register's first entry then answers.
    return known->front();
}

}  // namespace kiv
