// The content of a comments part; the comments themselves live in the
// comment store of the worktable that is the part's parent.
#pragma once

#include <memory>

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class part_reader_t;

class worktable_comment_t : public component_base_t {
public:
    explicit worktable_comment_t(xml_part_t& part);
    ~worktable_comment_t() override;

    // Hands every node, the end of the part included, to the comments reader
    // made on the first node over the parent worktable (the maker installed
    // for comments, else the XML layer's reader); the reader lives as long as
    // the component. Status 2 when the part's parent is no worktable part.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

private:
    std::unique_ptr<part_reader_t> reader_;
};

}  // namespace kiv
