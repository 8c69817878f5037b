// The part classes that only carry their part type's constants: no content
// component, no writer; a package's bytes for them are kept and written back
// unchanged.
#pragma once

#include "dovan/parts/part.h"

namespace kiv {

// Declares a part class with only a constructor and a destructor; both need a definition in a
// source file for each name used. The constructor takes just the parent, which is how the
// factory's make template calls it, so a class that needs more arguments cannot be declared this
// way. The macro ends without a semicolon, and each use supplies the one that closes the class.
#define KIV_PLAIN_PART(name)                \
    class name : public xml_part_t {        \
    public:                                 \
        explicit name(xml_part_t* parent);  \
        ~name() override;                   \
    }

// The number after each line is the type id, which is the class's place in the factory's makers
// table counted from 1: id 3 is found at makers[2]. Nothing compiled ties the two, so a change to
// one has to be carried to the other by hand. Ids missing from the run, such as 1, 2 and 8, belong
// to classes declared in other headers.
KIV_PLAIN_PART(custom_xml_properties_part_t);  // 3
KIV_PLAIN_PART(calculation_chain_part_t);  // 4
KIV_PLAIN_PART(cell_metadata_part_t);  // 5
KIV_PLAIN_PART(connections_part_t);  // 6
KIV_PLAIN_PART(custom_xml_mappings_part_t);  // 7
KIV_PLAIN_PART(workbook_revision_header_part_t);  // 9
KIV_PLAIN_PART(workbook_revision_log_part_t);  // 10
KIV_PLAIN_PART(workbook_user_data_part_t);  // 11
KIV_PLAIN_PART(theme_part_t);  // 13
KIV_PLAIN_PART(volatile_dependencies_part_t);  // 16
KIV_PLAIN_PART(chartsheet_part_t);  // 17
KIV_PLAIN_PART(chart_part_t);  // 20
KIV_PLAIN_PART(chart_drawing_part_t);  // 21
KIV_PLAIN_PART(embedded_package_part_t);  // 22
KIV_PLAIN_PART(theme_override_part_t);  // 23
KIV_PLAIN_PART(chart_style_part_t);  // 24
KIV_PLAIN_PART(chart_color_style_part_t);  // 25
KIV_PLAIN_PART(diagram_colors_part_t);  // 26
KIV_PLAIN_PART(diagram_data_part_t);  // 27
KIV_PLAIN_PART(slide_part_t);  // 28
KIV_PLAIN_PART(diagram_persist_layout_part_t);  // 29
KIV_PLAIN_PART(diagram_layout_definition_part_t);  // 30
KIV_PLAIN_PART(diagram_style_part_t);  // 31
KIV_PLAIN_PART(embedded_object_part_t);  // 32
// Id 33 is left out, as vml_drawing_part, the factory's class for it, is not declared here.
KIV_PLAIN_PART(legacy_diagram_text_part_t);  // 34
KIV_PLAIN_PART(embedded_control_persistence_binary_data_part_t);  // 35
KIV_PLAIN_PART(notes_slide_part_t);  // 36
KIV_PLAIN_PART(notes_master_part_t);  // 37
KIV_PLAIN_PART(user_defined_tags_part_t);  // 38
KIV_PLAIN_PART(slide_layout_part_t);  // 39
KIV_PLAIN_PART(slide_master_part_t);  // 40
KIV_PLAIN_PART(embedded_control_persistence_part_t);  // 41
KIV_PLAIN_PART(slide_sync_data_part_t);  // 42
KIV_PLAIN_PART(web_extension_part_t);  // 43
// Ids 44 to 47 are left out: the workbook's sheets and what hangs below them have classes of their
// own.
KIV_PLAIN_PART(pivot_table_cache_definition_part_t);  // 48
KIV_PLAIN_PART(pivot_table_cache_records_part_t);  // 49
KIV_PLAIN_PART(single_cell_table_part_t);  // 50
KIV_PLAIN_PART(query_table_part_t);  // 52
KIV_PLAIN_PART(control_properties_part_t);  // 53
KIV_PLAIN_PART(worksheet_sort_map_part_t);  // 55
KIV_PLAIN_PART(slicers_part_t);  // 56
KIV_PLAIN_PART(time_line_part_t);  // 57
KIV_PLAIN_PART(dialogsheet_part_t);  // 58
KIV_PLAIN_PART(external_workbook_part_t);  // 59
KIV_PLAIN_PART(excel_attached_toolbars_part_t);  // 60
KIV_PLAIN_PART(vba_project_part_t);  // 61
KIV_PLAIN_PART(vba_data_part_t);  // 62
KIV_PLAIN_PART(macro_sheet_part_t);  // 63
KIV_PLAIN_PART(international_macro_sheet_part_t);  // 64
KIV_PLAIN_PART(custom_data_properties_part_t);  // 65
KIV_PLAIN_PART(custom_data_part_t);  // 66
KIV_PLAIN_PART(slicer_cache_part_t);  // 67
KIV_PLAIN_PART(time_line_cache_part_t);  // 68
KIV_PLAIN_PART(core_file_properties_part_t);  // 69
KIV_PLAIN_PART(extended_file_properties_part_t);  // 70
KIV_PLAIN_PART(custom_file_properties_part_t);  // 71
KIV_PLAIN_PART(digital_signature_origin_part_t);  // 72
KIV_PLAIN_PART(xml_signature_part_t);  // 73
KIV_PLAIN_PART(quick_access_toolbar_customizations_part_t);  // 74
KIV_PLAIN_PART(ribbon_extensibility_part_t);  // 75
KIV_PLAIN_PART(ribbon_and_backstage_customizations_part_t);  // 76
KIV_PLAIN_PART(web_ex_taskpanes_part_t);  // 77

#undef KIV_PLAIN_PART

}  // namespace kiv
