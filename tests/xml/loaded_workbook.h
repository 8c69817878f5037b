// A workbook part read from its XML text into a document as the package
// loader reads it, and written back as the saver writes it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/include/rect.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part_types.h"
#include "part_test_util.h"

namespace xml_test {

// A document whose workbook part is read from a text as the package loader
// reads it: the part's XML first, then one worksheet part (with its
// worktable) per sheet relationship, then the after-loading step.
struct loaded_book {
    kiv::xml_document_t doc;
    kiv::workbook_part_t* part = nullptr;
    kiv::workbook_t* wb = nullptr;

    // `relationships`: the (type, id) of each relationship of the workbook
    // part (a type not allowed under it makes a kept part); empty: one
    // worksheet relationship per sheet entry.
    explicit loaded_book(const std::string& xml,
                         std::vector<std::pair<std::string, std::string>> relationships = {}) {
        doc.set_current_file_format(kiv::file_format_enum::xlsx);
        part = static_cast<kiv::workbook_part_t*>(doc.create_main_part(kiv::relationship_type::workbook));
        wb = doc.get_workbook();
        feed_to(xml, *part, "xl/workbook.xml");
        if (relationships.empty())
            for (const kiv::Sheet& entry : wb->get_sheets())
                relationships.emplace_back(kiv::relationship_type::worksheet, entry.rid);
        for (const auto& [type, id] : relationships) {
            kiv::xml_part_t* child = nullptr;
            try {
                child = part->create_child_part(type.c_str(), id.c_str());
            } catch (const kiv::part_container_error&) {
                // A type the part tables do not allow here is kept as read, as the loader keeps it.
                child = part->get_child_parts()->create_kept_part(part, type, id.c_str(), "xl/kept/" + id + ".xml");
                child->set_read_id(id);
            }
            if (auto* sheet = dynamic_cast<kiv::worksheet_part_t*>(child))
                sheet->get_worksheet()->add_worktable(kiv::Rect<long long>{});
        }
        wb->after_loading__();
    }

    kiv::worktable_t* table(size_t i) const { return wb->get_worksheet(i)->get_active_worktable(); }

    // The part as the saver writes it: children ordered and numbered first.
    std::string write() {
        part->reorder_subparts(true);
        part->generate_child_read_id();
        part->create_output_resolver(kiv::file_format_enum::xlsx);
        std::string out;
        part->set_xml_writer([&](const char* text, uint32_t n) { out.append(text, n); });
        part->output();
        part->release_xml_writer();
        return out;
    }
};

}  // namespace xml_test
