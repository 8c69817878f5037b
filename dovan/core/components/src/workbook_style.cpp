/*
 * Reads the nodes of the styles part into a style sheet and keeps it for one taker. Sheet and
 * reader are made together on the first node, and the reader's presence marks a read in progress.
 * The closing root element drops the reader, and only then can the sheet be delivered.
 */
#include "dovan/core/components/src/workbook_style.h"

#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/assignment/assign_for_workbook_style.h"
#include "mta/table/style/records/style_sheet.h"

namespace kiv {

using xml::sxml::status_t;

workbook_style_t::workbook_style_t(xml_part_t& part)
    : component_base_t(part),
      workbook_(part.get_parent() ? dynamic_cast<workbook_t*>(part.get_parent()->get_component()) : nullptr) {}

workbook_style_t::~workbook_style_t() = default;

status_t workbook_style_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (!reader_) {
        sheet_ = std::make_unique<mta::style_sheet>();
        reader_ = std::make_unique<assign_for_workbook_style_t>(*sheet_, &get_part());
    }
    // The reader runs its end-of-part checks on the closing root element.
    const status_t status = reader_->assign_node(node);
    if (is_part_end_(node)) {
        reader_.reset();
        return status_t::done;
    }
    return status;
}

std::unique_ptr<mta::style_sheet> workbook_style_t::deliver() {
    if (reader_) return nullptr;  // still reading
    // The move leaves sheet_ null, so a second call answers null.
    return std::move(sheet_);
}

}  // namespace kiv
