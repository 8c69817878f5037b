// The writer of the shared-strings part.
#pragma once

#include <string_view>

#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

namespace mta {
class rich_text;
}

class shared_string_table_part_xml : public output_handler {
public:
    explicit shared_string_table_part_xml(const shared_string_table_part_t& part) : part_(part) {}
    // Writes the strings of the component's export list in its order (one empty
    // item when the list is empty) into the part's XML writer; nothing without one.
    void output() const override;
    // One rich item: <si>, one <r> per run, the phonetic XML as read, </si>.
    void write_richtext_(const mta::rich_text* text, std::string_view phonetic = {}) const;

private:
    const shared_string_table_part_t& part_;
    mutable xml::xml_writer* writer_ = nullptr;
};

}  // namespace kiv
