// The writer of a pivot-table part.
#pragma once

#include "dovan/core/components/src/pivot_table.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

class pivot_table_part_xml : public output_handler {
public:
    explicit pivot_table_part_xml(const pivot_table_part_t& part) : part_(part) {}
    // Writes the part's kept parse tree back with its current location
    // (nothing without a kept tree or an XML writer).
    void output() const override {
        writer_ = part_.get_xml_writer();
        if (writer_ && part_.get_pivot_table()) part_.get_pivot_table()->write_kept_tree(*writer_);
    }

private:
    const pivot_table_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
