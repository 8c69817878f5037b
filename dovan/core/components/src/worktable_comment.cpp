/*
 * Passes each parsed node of a comments part on to a single reader bound to the parent part's
 * worktable, which is looked up when the first node arrives.
 */
#include "dovan/core/components/src/worktable_comment.h"

#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable_comment.h"

namespace kiv {

using xml::sxml::status_t;

worktable_comment_t::worktable_comment_t(xml_part_t& part) : component_base_t(part) {}

// Defaulted here because the header only forward-declares part_reader_t, and destroying the
// unique_ptr needs the complete type.
worktable_comment_t::~worktable_comment_t() = default;

status_t worktable_comment_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (!reader_) {
        xml_part_t* parent = get_part().get_parent();
        if (!parent || parent->get_type_id() != part_type::worktable) return status_t::skipped;
        // Null both when the parent has no component yet and when its component is of another
        // class.
        auto* worktable = dynamic_cast<worktable_t*>(parent->get_component());
        if (!worktable) return status_t::skipped;
        // A maker installed (by a test) wins over the XML layer's reader.
        if (const auto make = get_part_reader_makers().comments)
            reader_ = make(*worktable);
        else
            reader_ = std::make_unique<assign_for_worktable_comment>(*worktable, &get_part());
        // An installed maker may return null; reader_ then stays empty, so the next node repeats
        // the whole lookup.
        if (!reader_) return status_t::skipped;
    }
    return reader_->assign_node(node);
}

}  // namespace kiv
