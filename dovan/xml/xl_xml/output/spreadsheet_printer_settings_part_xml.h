// The writer of a printer-settings part: the part's bytes are written raw by
// the part itself, so the writer only takes the part's XML writer.
#pragma once

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

class spreadsheet_printer_settings_part_xml : public output_handler {
public:
    explicit spreadsheet_printer_settings_part_xml(const spreadsheet_printer_settings_part_t& part)
        : part_(part) {}
    // Writes nothing.
    void output() const override { writer_ = part_.get_xml_writer(); }

private:
    const spreadsheet_printer_settings_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
