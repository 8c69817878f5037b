// The content of the styles part: the style sheet read from it until a sheet takes it.
#pragma once

#include <memory>

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class assign_for_workbook_style_t;

namespace mta {
struct style_sheet;
}

class workbook_style_t : public component_base_t {
public:
    explicit workbook_style_t(xml_part_t& part);
    ~workbook_style_t() override;

    // On the first node creates an empty style sheet and the part's reader over it;
    // hands the reader every node, the closing root element included, and then
    // ends the reader (answering done).
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;

    // The style sheet read from the part, handed over once; null afterwards and
    // before a part was read.
    std::unique_ptr<mta::style_sheet> deliver();

private:
    std::unique_ptr<mta::style_sheet> sheet_;
    std::unique_ptr<assign_for_workbook_style_t> reader_;
};

}  // namespace kiv
