#include "dovan/core/components/src/table_definition.h"

#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/assignment/assign_for_table_definition.h"

namespace kiv {

using xml::sxml::status_t;

table_definition_t::table_definition_t(xml_part_t& part) : component_base_t(part) {}

table_definition_t::~table_definition_t() = default;

status_t table_definition_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (is_part_end_(node)) {
        if (reader_) reader_->assign_node(node);
        reader_.reset();
        return status_t::done;
    }
    if (!reader_) {
        const auto make = get_part_reader_makers().table_definition;
        xml_part_t* parent = get_part().get_parent();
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

range_set_t table_definition_t::get_ref_range(const coord_t&, mta::tabledef_item_enum, std::string_view,
                                              std::string_view) const {
    return {};
}

}  // namespace kiv
