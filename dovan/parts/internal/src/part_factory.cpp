/*
 * Turns a numeric part type id into a new part object. A constant table holds one function pointer
 * per id, each an instance of the make template for one part class, and make_part checks the id
 * and calls through the table. Adding a part type takes a class that can be built from the parent
 * alone, an entry at the right place and a matching part_type_count.
 */
#include "dovan/parts/internal/src/part_factory.h"

#include <string>

#include "common/include/errors.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/plain_parts.h"
#include "dovan/parts/internal/src/typed_parts.h"
#include "dovan/parts/internal/src/workbook_part.h"

namespace kiv {

namespace {

using maker_t = std::unique_ptr<xml_part_t> (*)(xml_part_t*);

// Gives the part classes one common signature, since a constructor's address cannot be stored in a
// table.
template <class Part>
std::unique_ptr<xml_part_t> make(xml_part_t* parent) {
    // The pointer to Part converts to a pointer to the base on return, so the caller owns the
    // object without knowing its class.
    return std::make_unique<Part>(parent);
}

// Indexed by type id minus 1.
constexpr maker_t makers[] = {
    &make<workbook_part_t>,  // 1
    &make<custom_xml_part_t>,  // 2
    &make<custom_xml_properties_part_t>,  // 3
    &make<calculation_chain_part_t>,  // 4
    &make<cell_metadata_part_t>,  // 5
    &make<connections_part_t>,  // 6
    &make<custom_xml_mappings_part_t>,  // 7
    &make<shared_string_table_part_t>,  // 8
    &make<workbook_revision_header_part_t>,  // 9
    &make<workbook_revision_log_part_t>,  // 10
    &make<workbook_user_data_part_t>,  // 11
    &make<workbook_styles_part_t>,  // 12
    &make<theme_part_t>,  // 13
    &make<image_part_t>,  // 14
    &make<thumbnail_part_t>,  // 15
    &make<volatile_dependencies_part_t>,  // 16
    &make<chartsheet_part_t>,  // 17
    &make<spreadsheet_printer_settings_part_t>,  // 18
    &make<drawings_part_t>,  // 19
    &make<chart_part_t>,  // 20
    &make<chart_drawing_part_t>,  // 21
    &make<embedded_package_part_t>,  // 22
    &make<theme_override_part_t>,  // 23
    &make<chart_style_part_t>,  // 24
    &make<chart_color_style_part_t>,  // 25
    &make<diagram_colors_part_t>,  // 26
    &make<diagram_data_part_t>,  // 27
    &make<slide_part_t>,  // 28
    &make<diagram_persist_layout_part_t>,  // 29
    &make<diagram_layout_definition_part_t>,  // 30
    &make<diagram_style_part_t>,  // 31
    &make<embedded_object_part_t>,  // 32
    &make<vml_drawing_part>,  // 33
    &make<legacy_diagram_text_part_t>,  // 34
    &make<embedded_control_persistence_binary_data_part_t>,  // 35
    &make<notes_slide_part_t>,  // 36
    &make<notes_master_part_t>,  // 37
    &make<user_defined_tags_part_t>,  // 38
    &make<slide_layout_part_t>,  // 39
    &make<slide_master_part_t>,  // 40
    &make<embedded_control_persistence_part_t>,  // 41
    &make<slide_sync_data_part_t>,  // 42
    &make<web_extension_part_t>,  // 43
    &make<worksheet_part_t>,  // 44
    &make<worktable_part_t>,  // 45
    &make<worktable_comments_part>,  // 46
    &make<pivot_table_part_t>,  // 47
    &make<pivot_table_cache_definition_part_t>,  // 48
    &make<pivot_table_cache_records_part_t>,  // 49
    &make<single_cell_table_part_t>,  // 50
    &make<table_definition_part_t>,  // 51
    &make<query_table_part_t>,  // 52
    &make<control_properties_part_t>,  // 53
    &make<custom_property_part_t>,  // 54
    &make<worksheet_sort_map_part_t>,  // 55
    &make<slicers_part_t>,  // 56
    &make<time_line_part_t>,  // 57
    &make<dialogsheet_part_t>,  // 58
    &make<external_workbook_part_t>,  // 59
    &make<excel_attached_toolbars_part_t>,  // 60
    &make<vba_project_part_t>,  // 61
    &make<vba_data_part_t>,  // 62
    &make<macro_sheet_part_t>,  // 63
    &make<international_macro_sheet_part_t>,  // 64
    &make<custom_data_properties_part_t>,  // 65
    &make<custom_data_part_t>,  // 66
    &make<slicer_cache_part_t>,  // 67
    &make<time_line_cache_part_t>,  // 68
    &make<core_file_properties_part_t>,  // 69
    &make<extended_file_properties_part_t>,  // 70
    &make<custom_file_properties_part_t>,  // 71
    &make<digital_signature_origin_part_t>,  // 72
    &make<xml_signature_part_t>,  // 73
    &make<quick_access_toolbar_customizations_part_t>,  // 74
    &make<ribbon_extensibility_part_t>,  // 75
    &make<ribbon_and_backstage_customizations_part_t>,  // 76
    &make<web_ex_taskpanes_part_t>,  // 77
};
// Checks only the number of entries: two swapped lines would still compile and give each id the
// other's class. With equal counts, the range test in make_part admits just the ids that have an
// entry.
static_assert(sizeof(makers) / sizeof(makers[0]) == part_type_count);

}  // namespace

// kept_part_t has no entry, because its constructor also needs a relationship type and an entry
// name.
std::unique_ptr<xml_part_t> make_part(int type_id, xml_part_t* parent) {
    // Has to come before the lookup, as the array access checks nothing: id 0 would read
    // makers[-1], and id 78 would read makers[77], one past the end.
    if (type_id < 1 || type_id > part_type_count)
        throw part_container_error("Part type " + std::to_string(type_id) + " does not exist.");
    // Id 44, for example, calls makers[43], which is make<worksheet_part_t>.
    return makers[type_id - 1](parent);
}

}  // namespace kiv
