// The grid-level records of a worktable that the cell table does not model:
// the hyperlinks as read, the sheet protection and protected ranges, and the
// further records of the sheet XML kept for the sheet reader and writer.
// Field names follow the XML attribute names.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/coord.h"
#include "dovan/core/components/src/workbook_data.h"
#include "dovan/xml/xl_xml/assignment/element_records.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"
#include "mta/table/style/records/color.h"
#include "mta/table/utils/hyperlink/table_hyperlink_manager.h"
#include "mta/table/utils/table_definition/auto_filter.h"

namespace kiv {

class xml_part_t;

namespace mta {
// The phoneticPr element.
struct phonetic_prop {
    phonetic_type_enum type = phonetic_type_enum::noConversion;
    phonetic_alignment_enum alignment = phonetic_alignment_enum::noControl;
    int fontId = 0;
};
}  // namespace mta

// The actions of a protected sheet (bits of sheet_protection::flags): a set
// bit means the action is not allowed while the sheet is protected.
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
    int flags = 0;       // protected actions, the low 15 bits of protect_items_enum
};

// A protectedRange element.
struct protected_range {
    std::string password;  // the legacy 16-bit hash of the range's password, as read (hex digits)
    int algorithmName = 0;
    std::string hashValue;
    std::string saltValue;
    int spinCount = 0;
    range_t sqref;
    std::vector<range_t> more_sqref;  // the further ranges of an sqref that lists several
    std::vector<std::string> securityDescriptor;
};

// The protected ranges of a sheet by name, in the order they were read or
// added: callers address them by index, and a saved file keeps its order.
// Names are looked up by hash; the numbers of the names "Range N" are kept
// counted, for the next such name. An entry's name is not to be changed in
// place.
class protected_range_list {
public:
    using entry = std::pair<std::string, protected_range>;
    using iterator = std::vector<entry>::iterator;
    using const_iterator = std::vector<entry>::const_iterator;

    // Adds the record under a name not yet in use; false, keeping the
    // former record, when the name is taken.
    bool try_emplace(const std::string& name, protected_range record) {
        if (positions_.contains(name)) return false;
        append__(name, std::move(record));
        return true;
    }
    // The record of the name, added empty when missing.
    protected_range& operator[](const std::string& name) {
        const auto it = positions_.find(name);
        if (it != positions_.end()) return entries_[it->second].second;
        return append__(name, protected_range{});
    }
    // Throws std::out_of_range for a name not in use.
    const protected_range& at(const std::string& name) const {
        const auto it = positions_.find(name);
        if (it == positions_.end()) throw std::out_of_range("No protected range of that name.");
        return entries_[it->second].second;
    }
    bool contains(const std::string& name) const { return positions_.contains(name); }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    iterator erase(const_iterator it) {
        const auto at = static_cast<size_t>(it - entries_.cbegin());
        unindexed__(entries_[at].first);
        const auto next = entries_.erase(it);
        for (size_t i = at; i < entries_.size(); ++i) positions_[entries_[i].first] = i;
        return next;
    }
    // Lets `keep` update each record in order and drops those it answers
    // false for, in one pass.
    template <typename Keep>
    void keep_if(Keep keep) {
        size_t kept = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!keep(entries_[i].second)) {
                unindexed__(entries_[i].first);
                continue;
            }
            if (kept != i) {
                entries_[kept] = std::move(entries_[i]);
                positions_[entries_[kept].first] = kept;
            }
            ++kept;
        }
        entries_.resize(kept);
    }
    // The largest N of the names "Range N" in use (N as strtol reads the
    // text after "Range ", names it reads no int from left out); none
    // without such a name.
    std::optional<int> largest_range_number() const {
        if (range_numbers_.empty()) return std::nullopt;
        return range_numbers_.rbegin()->first;
    }

private:
    // The number of a name "Range N"; none for a name of another form.
    static std::optional<int> range_number(const std::string& name) {
        if (name.size() <= 6 || name.compare(0, 6, "Range ") != 0) return std::nullopt;
        const char* rest = name.c_str() + 6;
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(rest, &end, 10);
        if (end == rest || errno == ERANGE || value > std::numeric_limits<int>::max() ||
            value < std::numeric_limits<int>::min())
            return std::nullopt;
        return static_cast<int>(value);
    }
    protected_range& append__(const std::string& name, protected_range record) {
        positions_.emplace(name, entries_.size());
        if (const auto number = range_number(name)) ++range_numbers_[*number];
        return entries_.emplace_back(name, std::move(record)).second;
    }
    void unindexed__(const std::string& name) {
        positions_.erase(name);
        if (const auto number = range_number(name)) {
            const auto it = range_numbers_.find(*number);
            if (it != range_numbers_.end() && --it->second == 0) range_numbers_.erase(it);
        }
    }

    std::vector<entry> entries_;
    std::unordered_map<std::string, size_t> positions_;  // name -> index in entries_
    std::map<int, size_t> range_numbers_;                // N of the names "Range N" -> names with it
};

// A dataValidation element. Enumerations hold their position in the name
// lists of cf_enums.h; each starts at the format's default.
struct data_validation {
    bool allowBlank = false;
    bool showDropDown = false;  // true hides the list's drop-down arrow
    bool showErrorMessage = false;
    bool showInputMessage = false;
    int type = 0;       // data_validation_type_enum, none
    int operator_ = 6;  // data_validation_operator_enum, between
    int imeMode = 1;    // data_validation_ime_mode_enum, noControl
    int errorStyle = 1; // data_validation_error_style_enum, stop
    range_set_t sqref;
    std::string prompt;
    std::string promptTitle;
    std::string error;
    std::string errorTitle;
    std::string formula1;
    std::string formula2;
};

// The dataValidations element.
struct data_validations {
    bool disablePrompts = false;
    int64_t xWindow = 0;  // unsigned 32-bit in the file format, kept as read
    int64_t yWindow = 0;
    std::vector<data_validation> list;  // in document order
};

// A colorScale element: two or three thresholds and as many colours.
struct color_scale {
    std::vector<Cfvo> cfvos;
    std::vector<color_t> colors;
};

// A dataBar element: two thresholds and the bar's colour.
struct data_bar {
    bool showValue = true;
    int minLength = 10;
    int maxLength = 90;
    std::vector<Cfvo> cfvos;
    std::vector<color_t> colors;
};

// A formula of a cfRule: its text and its xml:space attribute.
struct formula_rule {
    std::string text;
    std::string space;
};

// A cfRule element. Enumerations hold their position in the name lists of
// cf_enums.h, -1 when absent.
struct cf_rule {
    bool aboveAverage = true;
    bool equalAverage = false;
    bool percent = false;
    bool bottom = false;
    bool stopIfTrue = false;
    int operator_ = -1;   // cf_operator_enum
    int timePeriod = -1;  // time_period_enum
    int type = 0;         // cf_type_enum
    std::string text;
    int dxfId = -1;  // -1: none
    int rank = 0;
    int priority = 0;
    int stdDev = 0;
    std::vector<formula_rule> formulas;  // up to three, in document order
    std::optional<color_scale> colorScale;
    std::optional<data_bar> dataBar;
    std::optional<icon_set> iconSet;
    // The rule's extLst as read (the link to its newer form in the sheet's
    // extLst), written back last; empty when none.
    std::string ext_lst;
};

// A conditionalFormatting element: its rules apply to every range of sqref.
struct conditional_formatting {
    bool pivot = false;
    range_set_t sqref;
    std::vector<cf_rule> rules;
};

// The objectPr element of an OLE object; flags start at the format's
// defaults for absent attributes.
struct object_prop {
    bool autoFill = true;
    bool autoLine = true;
    bool autoPict = true;
    bool dde = false;
    bool defaultSize = true;
    bool disabled = false;
    bool locked = true;
    bool print = true;
    bool uiObject = false;
    std::string rid;
    std::string altText;
    std::string macro;
    mta::Anchor anchor;
    xml_part_t* part = nullptr;  // the child part it names, once bound (not owned)
};

// An oleObject element.
struct ole_object {
    bool autoLoad = false;
    int dvAspect = 0;  // mta::data_view_aspect_type_enum
    std::string rid;
    std::string link;
    int oleUpdate = 0;  // mta::ole_update_enum
    std::string progId;
    int shapeId = 0;
    std::optional<object_prop> object_pr;
    xml_part_t* part = nullptr;  // the child part it names, once bound (not owned)
    // An object read from an alternate-content block (mc:Choice, for readers
    // that know its objectPr): the Choice's Requires text and the namespace
    // declarations (prefix, URI) it names; empty for an object read on its
    // own. It is written back in such a block, with itself without objectPr
    // as the fallback for other readers.
    std::string choice_requires;
    std::vector<std::pair<std::string, std::string>> choice_namespaces;
};

// The sheetPr element with its pageSetUpPr and tabColor children (its
// outlinePr goes to the cell table's outline settings); each flag starts at
// the value an absent attribute means.
struct sheet_prop {
    bool enableFormatConditionsCalculation = true;
    bool filterMode = false;
    bool published = true;
    bool syncHorizontal = false;
    bool syncVertical = false;
    bool transitionEntry = false;
    bool transitionEvaluation = false;
    std::string codeName;
    coord_t syncRef;
    bool autoPageBreaks = true;
    bool fitToPage = false;
    color_t tab_color;
};

// The drawingHF element: the header and footer drawing's r:id and the ids
// of its pictures by place (first, odd, even page; left, centre, right;
// header, footer).
struct drawing_HF {
    std::string rid;
    int cfe = 0, cff = 0, cfo = 0, che = 0, chf = 0, cho = 0;
    int lfe = 0, lff = 0, lfo = 0, lhe = 0, lhf = 0, lho = 0;
    int rfe = 0, rff = 0, rfo = 0, rhe = 0, rhf = 0, rho = 0;
};

// A webPublishItem element.
struct web_publish_item {
    bool autoRepublish = false;
    mta::web_source_type_enum sourceType = mta::web_source_type_enum::sheet;
    range_t sourceRef;
    int id = 0;
    std::string destinationFile;
    std::string divId;
    std::string sourceObject;
    std::string title;
};

// A smartTag cell property (a key and a value).
struct cell_smart_tag {
    std::string key;
    std::string val;
};

// An ignoredError element: the cells it covers (they move with row and
// column edits) and its other attributes as read.
struct ignored_error {
    range_set_t sqref;
    xml_attributes_t attributes;
};

// The ignoredErrors element: its ignoredError records and its extLst as read.
struct ignored_errors_t {
    std::vector<ignored_error> errors;
    std::string ext_xml;
};

// The grid-level records of one worktable.
struct worktable_data {
    // Column widths as the file wrote them, by the width the table keeps for
    // them (it rounds widths to its own unit): a column whose width is still
    // one of these is written with the file's value.
    std::unordered_map<double, double> col_widths_as_read;
    // Hyperlinks as read: the relationship id sits in the external field.
    std::vector<mta::table_hyperlink_manager::Hyperlink> hyperlinks;
    sheet_protection protection;
    protected_range_list protected_ranges;
    std::optional<sheet_prop> sheet_pr;
    std::optional<drawing_HF> drawing_hf;
    // The relationship ids as read of the background picture (picture) and
    // of the header and footer pictures' VML drawing (legacyDrawingHF);
    // empty when the sheet names none.
    std::string background_rid;
    std::string legacy_drawing_hf_rid;
    // The r:id of the sheet's drawing element as read; empty when none.
    std::string drawing_rid;
    std::unique_ptr<mta::auto_filter_t> auto_filter;
    std::unique_ptr<mta::sort_state_t> sort_state;
    std::optional<mta::phonetic_prop> phonetic_pr;
    std::vector<web_publish_item> web_publish_items;
    // Further records, kept as read.
    std::optional<range_t> dimension;  // the used range as read
    std::optional<xml_attributes_t> sheet_calc_pr;
    std::optional<xml_attributes_t> data_consolidate;
    std::optional<data_validations> validations;
    std::vector<conditional_formatting> conditional_formats;  // in document order
    std::optional<ignored_errors_t> ignored_errors;
    std::vector<ole_object> ole_objects;
    std::vector<xml_attributes_t> controls;
    std::vector<std::vector<cell_smart_tag>> smart_tags;
    std::vector<xml_attributes_t> scenarios;
    std::vector<std::string> cell_watches;
    std::vector<xml_attributes_t> custom_properties;
    // Elements kept whole as read and written back in their place: the
    // element's name and its XML text, in the order read.
    std::vector<std::pair<std::string, std::string>> kept_elements;
};

}  // namespace kiv
