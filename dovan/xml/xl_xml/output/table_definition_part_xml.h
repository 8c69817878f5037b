// The writer of a table part.
#pragma once

#include <cstdint>

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

namespace mta {
class tabledef_t;
struct tabledef_style_info_t;
}  // namespace mta

class table_definition_part_xml : public output_handler {
public:
    explicit table_definition_part_xml(const table_definition_part_t& part) : part_(part) {}
    // Writes the table the part names (found in the table manager of the
    // part's parent worktable); nothing when there is none.
    void output() const override;
    // The tableColumns element with one tableColumn per column.
    void write_tableColumns(const mta::tabledef_t& table) const;
    // The tableStyleInfo element with its name and the flags `parts`
    // (mta::style_info_part bits) names.
    void write_tableStyleInfo(const mta::tabledef_style_info_t& info, uint8_t parts) const;

private:
    const table_definition_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
