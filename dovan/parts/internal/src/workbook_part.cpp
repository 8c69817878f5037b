#include "dovan/parts/internal/src/workbook_part.h"

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/output/workbook_part_xml.h"
#include "dovan/xml/xl_xml/output/worksheet_part_xml.h"
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"

namespace kiv {

// ---- workbook_part_t ----

std::atomic<int> workbook_part_t::m_seq_num{0};

workbook_part_t::workbook_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::workbook)) {
    create_workbook__();
    set_sequence_number(m_seq_num.fetch_add(1, std::memory_order_relaxed) + 1);
}

workbook_part_t::~workbook_part_t() = default;

void workbook_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<workbook_part_xml>(*this));
}

workbook_t* workbook_part_t::create_workbook__() {
    auto component = std::make_unique<workbook_t>(*this);
    workbook_t* made = component.get();
    set_component(std::move(component));
    return made;
}

// ---- worksheet_part_t ----

worksheet_part_t::worksheet_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::worksheet)) {
    create_worksheet__();
}

worksheet_part_t::~worksheet_part_t() = default;

void worksheet_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<worksheet_part_xml>(*this));
}

worksheet_t* worksheet_part_t::create_worksheet__() {
    auto component = std::make_unique<worksheet_t>(*this);
    worksheet_t* made = component.get();
    set_component(std::move(component));
    return made;
}

worksheet_t* worksheet_part_t::get_worksheet() const { return static_cast<worksheet_t*>(get_component()); }

// ---- worktable_part_t ----

worktable_part_t::worktable_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::worktable)) {
    create_worktable__();
}

worktable_part_t::~worktable_part_t() = default;

void worktable_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<worktable_part_xml>(*this));
}

worktable_t* worktable_part_t::create_worktable__() {
    auto component = std::make_unique<worktable_t>(*this);
    worktable_t* made = component.get();
    set_component(std::move(component));
    return made;
}

worktable_t* worktable_part_t::get_worktable_() const {
    return static_cast<worktable_t*>(get_component());
}

}  // namespace kiv
