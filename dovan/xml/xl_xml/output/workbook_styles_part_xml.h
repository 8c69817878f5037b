// The writer of the styles part.
#pragma once

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

namespace mta {
struct style_sheet;
}

class workbook_styles_part_xml : public output_handler {
public:
    explicit workbook_styles_part_xml(const workbook_styles_part_t& part) : part_(part) {}
    // Writes the style sheet into the part's XML writer (nothing without one).
    // Throws kiv::dovan_error when no style sheet was given (set_style_sheet).
    void output() const override;
    // The style sheet to write (not owned): the workbook's style manager's.
    void set_style_sheet(const mta::style_sheet* sheet) { sheet_ = sheet; }

    // The groups, in the order output() writes them.
    void write_numFmts() const;
    void write_fonts() const;
    void write_fills() const;
    void write_borders() const;
    void write_cellStyleXfs() const;
    void write_cellXfs() const;
    void write_cellStyles() const;
    void write_dxfs() const;
    void write_tableStyles() const;
    void write_colors() const;

private:
    const workbook_styles_part_t& part_;
    const mta::style_sheet* sheet_ = nullptr;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
