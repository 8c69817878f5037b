// The 77 part types of a package: their names, relationship types and class
// constants, and which type may sit under which.
#pragma once

#include <string_view>

namespace kiv {

// The constants of one part type. Texts are static; null where the type has none.
struct part_type_info_t {
    const char* name;               // for messages, as "WorkbookPart"
    const char* relationship_type;  // the relationship-type URI
    const char* content_type;       // the class's content type, or null
    const char* target_path;        // folder of the target, relative to the parent's
    const char* target_base;        // base name of the target
    const char* extension;          // the class's file-extension constant, or null
    const char* name_space;         // the namespace constant
};

// Number of part types; type ids run from 1 to part_type_count.
inline constexpr int part_type_count = 77;

// The constants of a type id; null outside 1..77.
const part_type_info_t* get_part_type_info(int type_id);

// Type ids the package layer names in code.
namespace part_type {
enum : int {
    workbook = 1,
    custom_xml = 2,
    calculation_chain = 4,
    shared_strings = 8,
    styles = 12,
    theme = 13,
    image = 14,
    thumbnail = 15,
    chartsheet = 17,
    printer_settings = 18,
    drawing = 19,
    chart = 20,
    vml_drawing = 33,
    worksheet = 44,
    worktable = 45,
    comments = 46,
    pivot_table = 47,
    pivot_cache_definition = 48,
    table_definition = 51,
    control_properties = 53,
    custom_property = 54,
    dialogsheet = 58,
    macro_sheet = 63,
    international_macro_sheet = 64,
    digital_signature_origin = 72,
    // Not a table row: a part read from a package under a relationship the
    // tables do not list (or do not allow under its parent), kept as it was read.
    kept = 78,
};
}  // namespace part_type

// The kind of sheet that a part of the type makes in the workbook's sheet
// list: 1 a worksheet, 2 a chart sheet, 3 a dialog or macro sheet, or a part
// of a type the tables do not list (kept as read); 0 a part that is no sheet.
int sheet_kind_of(int type_id);
// Whether parts of the type are sheets of the workbook's sheet list:
// worksheets, chart sheets, dialog sheets and macro sheets.
inline bool is_sheet_part_type(int type_id) { return type_id != part_type::kept && sheet_kind_of(type_id) != 0; }

// The relationship-type URIs the package layer names in code.
namespace relationship_type {
inline constexpr const char* workbook =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* styles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* shared_strings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr const char* worksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* worktable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worktable";
inline constexpr const char* image =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* drawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr const char* printer_settings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings";
inline constexpr const char* table =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr const char* calculation_chain =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
inline constexpr const char* pivot_table =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable";
inline constexpr const char* vml_drawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr const char* hyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
}  // namespace relationship_type

}  // namespace kiv
