// The writer of a worksheet part.
#pragma once

#include "common/source/xml/xml_writer.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

class worksheet_part_xml : public output_handler {
public:
    explicit worksheet_part_xml(const worksheet_part_t& part) : part_(part) {}
    // Takes the part's XML writer and writes a worksheet element whose
    // sheetData is empty: the sheet's cells and settings are not written yet,
    // but the entry is a sheet that other programs open.
    void output() const override {
        writer_ = part_.get_xml_writer();
        if (!writer_) return;
        writer_->label("worksheet");
        writer_->attr("xmlns", "http://schemas.openxmlformats.org/spreadsheetml/2006/main");
        writer_->attr("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
        writer_->close();
        writer_->label("sheetData");
        writer_->self_close();
        writer_->close("worksheet");
    }

private:
    const worksheet_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
