// The grid-level records of a worktable that the cell table does not model:
// the hyperlinks as read, the sheet protection and protected ranges, and the
// further records of the sheet XML kept for the sheet reader and writer.
// Field names follow the XML attribute names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/include/coord.h"
#include "dovan/core/components/src/workbook_data.h"
#include "mta/table/utils/hyperlink/table_hyperlink_manager.h"

namespace kiv {

class xml_part_t;

// The actions a protected sheet still allows (bits of sheet_protection::flags).
enum protect_items_enum : int {
    protect_select_locked_cells = 0x1,
    protect_select_unlocked_cells = 0x2,
    protect_objects = 0x4,
    protect_scenarios = 0x8,
    protect_auto_filter = 0x10,
    protect_insert_columns = 0x20,
    protect_insert_rows = 0x40,
    protect_insert_hyperlinks = 0x80,
    protect_delete_columns = 0x100,
    protect_delete_rows = 0x200,
    protect_format_cells = 0x400,
    protect_format_columns = 0x800,
    protect_format_rows = 0x1000,
    protect_sort = 0x2000,
    protect_pivot_tables = 0x4000,
};

// The sheetProtection element.
struct sheet_protection {
    int algorithmName = 0;
    int spinCount = 0;
    std::string password;  // the legacy hash as four uppercase hex digits, or empty
    std::string hashValue;
    std::string saltValue;
    bool sheet = false;  // the sheet is protected
    int flags = 0;       // allowed actions, the low 15 bits of protect_items_enum
};

// A protectedRange element.
struct protected_range {
    int algorithmName = 0;
    std::string hashValue;
    std::string saltValue;
    int spinCount = 0;
    range_t sqref;
    std::vector<std::string> securityDescriptor;
};

// A dataValidation element.
struct data_validation {
    bool allowBlank = false;
    std::string error;
    int errorStyle = 0;
    std::string errorTitle;
    int imeMode = 0;
    int operator_ = 0;
    std::string prompt;
    std::string promptTitle;
    bool showDropDown = false;
    bool showErrorMessage = false;
    bool showInputMessage = false;
    range_set_t sqref;
    int type = 0;
    std::string formula1;
    std::string formula2;
};

// A cfRule element; colour scales, data bars and icon sets are kept as read.
struct cf_rule {
    bool aboveAverage = true;
    bool equalAverage = false;
    bool percent = false;
    bool bottom = false;
    bool stopIfTrue = false;
    int operator_ = 0;
    int timePeriod = 0;
    int type = 0;
    std::string text;
    int dxfId = -1;
    int rank = 0;
    int priority = 0;
    int stdDev = 0;
    std::vector<std::string> formulas;
    std::optional<xml_attributes_t> color_scale;
    std::optional<xml_attributes_t> data_bar;
    std::optional<xml_attributes_t> icon_set;
};

// A conditionalFormatting element.
struct conditional_format {
    bool pivot = false;
    range_set_t sqref;
    std::vector<cf_rule> rules;
};

// The objectPr element of an OLE object.
struct object_prop {
    std::string rid;
    xml_attributes_t attributes;
    xml_part_t* part = nullptr;  // the child part it names, once bound (not owned)
};

// An oleObject element.
struct ole_object {
    bool autoLoad = false;
    int dvAspect = 0;
    std::string rid;
    std::string link;
    int oleUpdate = 0;
    std::string progId;
    int shapeId = 0;
    std::optional<object_prop> object_pr;
    xml_part_t* part = nullptr;  // the child part it names, once bound (not owned)
};

// A smartTag cell property (a key and a value).
struct cell_smart_tag {
    std::string key;
    std::string val;
};

// The grid-level records of one worktable.
struct worktable_data {
    // Hyperlinks as read: the relationship id sits in the external field.
    std::vector<mta::table_hyperlink_manager::Hyperlink> hyperlinks;
    sheet_protection protection;
    std::unordered_map<std::string, protected_range> protected_ranges;
    // Further records, kept as read.
    std::optional<xml_attributes_t> sheet_pr;
    std::string dimension;
    std::optional<xml_attributes_t> sheet_calc_pr;
    std::optional<xml_attributes_t> sort_state;
    std::optional<xml_attributes_t> auto_filter;
    std::optional<xml_attributes_t> data_consolidate;
    std::vector<data_validation> data_validations;
    std::vector<conditional_format> conditional_formats;
    std::vector<xml_attributes_t> ignored_errors;
    std::vector<ole_object> ole_objects;
    std::vector<xml_attributes_t> controls;
    std::vector<std::vector<cell_smart_tag>> smart_tags;
    std::vector<xml_attributes_t> scenarios;
    std::vector<std::string> cell_watches;
    std::vector<xml_attributes_t> custom_properties;
    std::optional<xml_attributes_t> phonetic_pr;
    std::vector<xml_attributes_t> web_publish_items;

    worktable_data() { protected_ranges.max_load_factor(1.0f); }
};

}  // namespace kiv
