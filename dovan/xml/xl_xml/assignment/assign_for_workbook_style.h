// The reader of the styles part: fills a style sheet from the part's nodes.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/style/records/style_sheet.h"

namespace kiv {

class xml_part_t;

class assign_for_workbook_style_t final : public shared_xml_assignment {
public:
    // Fills `sheet` (not owned), which must outlive the reader; `part`, when
    // given, is the styles part that messages name.
    explicit assign_for_workbook_style_t(mta::style_sheet& sheet, const xml_part_t* part = nullptr);
    ~assign_for_workbook_style_t() override;

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // Entry for every node of the part, on open and on close. Dispatches on the
    // node's level-2 ancestor; the closing root element ends the part (below).
    // A value that cannot be used is left out with a message
    // (the entry, assign_node), a numFmt whose id cannot be used whole; an attribute that alignment,
    // gradientFill or stop may not carry is left out with a message.
    status_t assign_node__(const xml_node_t* node) override;

public:
    // The end of the part: cell formats get the ids their number formats were
    // registered under, and indexes into the font, fill, border, number-format and
    // cell-style-format lists that lead nowhere fall back to 0 with a last message.
    // Called by assign_node for the closing root element.
    void end_of_part();

    // Group handlers, each given every node below the level-2 element of its name.
    status_t assign_numFmts(const xml_node_t* node);
    status_t assign_fonts(const xml_node_t* node);
    status_t assign_fills(const xml_node_t* node);
    status_t assign_borders(const xml_node_t* node);
    status_t assign_colors(const xml_node_t* node);
    status_t assign_cellStyleXfs(const xml_node_t* node);
    status_t assign_cellXfs(const xml_node_t* node);
    status_t assign_cellStyles(const xml_node_t* node);
    status_t assign_dxfs(const xml_node_t* node);
    status_t assign_tableStyles(const xml_node_t* node);
    // The extLst element, kept as read once it has closed.
    status_t assign_extLst(const xml_node_t* node);

    // Element readers: one node into one record.
    status_t assign_numFmt(std::pair<int, std::string>& numfmt, const xml_node_t* node);
    status_t assign_font(mta::font_t& font, const xml_node_t* node);
    status_t assign_fill(mta::fill_t& fill, const xml_node_t* node);
    status_t assign_border(mta::border_t& border, const xml_node_t* node);
    status_t assign_xf(mta::xf_t& xf, const xml_node_t* node);
    status_t assign_alignment(mta::alignment_t& alignment, const xml_node_t* node);
    status_t assign_protection(mta::Protection& protection, const xml_node_t* node);

protected:
    // The styles part ("xl/styles.xml"), or "The styles part" without one.
    std::string part_name__() const override;

private:
    status_t assign_xfs__(std::vector<mta::xf_t>& list, uint64_t default_apply, const xml_node_t* node);
    // Resets the border and reads the diagonal and outline flags of a border element.
    void open_border__(mta::border_t& border, const xml_node_t* node);
    void check_indexes__();
    // The palette entry of an rgbColor element's "rgb" value; a value that is
    // no colour keeps the default palette's colour at that index (opaque black
    // past it), with a message.
    uint64_t palette_entry__(const xml_node_t* node, const char* rgb) const;
    // An attribute of alignment, gradientFill or stop that the reader does not
    // know: left out with a message; a namespace declaration silently.
    void unknown_attribute__(const xml_node_t* node, const xml::sxml::node_attr_t* attribute) const;
    // Leaves the message that the element nests too deep to be kept.
    void refuse_deep__(const xml_node_t* node) const;

    mta::style_sheet& m_sheet;
    const xml_part_t* m_part;
    std::pair<int, std::string> m_numfmt;
    mta::font_t m_font;
    mta::fill_t m_fill;
    mta::border_t m_border;
    mta::alignment_t m_alignment;
    mta::Protection m_protection;
    // The extLst of the differential format being read, as read; and whether
    // one is open (the nodes below it wait in the tree until it closes).
    std::string m_dxf_ext;
    bool m_in_dxf_ext = false;
    std::unordered_map<int, int> m_numfmt_ids;  // id in the file -> id in the number-format table
};

}  // namespace kiv
