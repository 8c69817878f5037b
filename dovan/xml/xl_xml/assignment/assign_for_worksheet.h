// The reader of a worksheet part's settings: views, custom views, page
// setup, print options, margins, breaks, header and footer and the sheet
// format. The worksheet component offers every node to its worktable's grid
// reader first and passes here the nodes that reader leaves.
#pragma once

#include <string>

#include "dovan/core/components/src/part_readers.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"

namespace kiv {

class worksheet_t;
struct worksheet_data_t;

class assign_for_worksheet_t final : public shared_xml_assignment {
public:
    // Fills `sheet`'s settings (not owned).
    explicit assign_for_worksheet_t(worksheet_t& sheet);

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // Skipped for a node of no settings element; the conversion errors of
    // the attributes otherwise.
    status_t assign_node__(const xml_node_t* node) override;

public:
    status_t assign_sheetViews(const xml_node_t* node);
    status_t assign_customSheetViews(const xml_node_t* node);
    status_t assign_pageSetup(const xml_node_t* node);
    status_t assign_printOptions(const xml_node_t* node);
    status_t assign_pageMargins(const xml_node_t* node);
    status_t assign_rowBreaks(const xml_node_t* node);
    status_t assign_colBreaks(const xml_node_t* node);
    status_t assign_headerFooter(const xml_node_t* node);
    status_t assign_sheetFormatPr(const xml_node_t* node);

protected:
    // "Sheet \"<name>\": " (nothing while the sheet has no name).
    std::string message_origin__() const override;
    std::string part_name__() const override;

private:
    // One element inside customSheetViews; `part` is the child of the view
    // that holds it (level 4), null for a node above that level.
    status_t read_custom_view__(const xml_node_t* node, const xml_node_t* part);

    worksheet_t& m_sheet;
    worksheet_data_t& m_data;
    bool m_views_read = false;
};

}  // namespace kiv
