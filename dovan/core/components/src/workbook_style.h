// The content of the styles part: the style sheet read from it, kept until
// the first sheet read takes it.
#pragma once

#include <memory>

#include "dovan/core/components/src/component_base.h"

namespace kiv {

class assign_for_workbook_style_t;
class workbook_t;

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
    // while the part is being read.
    std::unique_ptr<mta::style_sheet> deliver();
    // The style sheet being read or not yet delivered; null when none.
    const mta::style_sheet* get_style_sheet() const { return sheet_.get(); }
    // The workbook component of the styles part's parent; null when the part
    // has no parent.
    workbook_t* get_workbook() const { return workbook_; }

private:
    workbook_t* workbook_;
    std::unique_ptr<mta::style_sheet> sheet_;
    std::unique_ptr<assign_for_workbook_style_t> reader_;
};

}  // namespace kiv
