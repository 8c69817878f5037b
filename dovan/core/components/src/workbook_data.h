// The records of the workbook part: the workbook settings, the workbook
// views, the sheet list and the protection, as the workbook reader fills
// them and the workbook writer writes them. Field names follow the XML
// attribute names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dovan/core/components/src/workbook_enums.h"
#include "mta/table/utils/defined_name/defined_name_key.h"

namespace kiv {

class worksheet_t;

// Attributes kept as read (name, value), for records the model does not interpret.
using xml_attributes_t = std::vector<std::pair<std::string, std::string>>;

// One entry of the workbook's sheet list, in tab order.
struct Sheet {
    int sheet_id = 0;      // sheetId; 0 before the entry is filed
    int kind = 1;          // 1 worksheet, 2 chart sheet, 3 dialog or macro sheet (by its part, after loading)
    int state = 0;         // mta::sheet_state_enum: 0 visible, 1 hidden, 2 veryHidden
    std::string rid;       // r:id of the sheet element; empty for a sheet added in memory
    std::string name;      // unique within the workbook
    worksheet_t* worksheet = nullptr;  // not owned (the worksheet part owns it); null until bound
};

// The workbookPr element. Each field starts at the value an absent attribute
// means, so that a new workbook writes none of them.
struct workbook_properties_t {
    bool allowRefreshQuery = false;
    bool autoCompressPictures = true;
    bool backupFile = false;
    bool checkCompatibility = false;
    bool date1904 = false;  // the 1904 date system
    bool dateCompatibility = true;
    bool filterPrivacy = false;
    bool hidePivotFieldList = false;
    bool promptedSolutions = false;
    bool publishItems = false;
    bool refreshAllConnections = false;
    bool saveExternalLinkValues = true;
    bool showBorderUnselectedTables = true;
    bool showInkAnnotation = true;
    bool showPivotChartFilter = false;
    mta::objects_enum showObjects = mta::objects_enum::all;
    mta::update_links_enum updateLinks = mta::update_links_enum::userSet;
    int defaultThemeVersion = 0;
    std::string codeName;
};

// The calcPr element; each field starts at the value an absent attribute means.
struct calc_properties_t {
    bool fullCalcOnLoad = false;
    bool concurrentCalc = true;
    bool fullPrecision = true;
    bool iterate = false;
    bool calcCompleted = true;
    bool forceFullCalc = false;
    bool calcOnSave = true;
    mta::calc_mode_enum calcMode = mta::calc_mode_enum::___auto;
    int refMode = 0;  // mta::ref_mode_enum: 0 A1, 1 R1C1
    int calcId = 0;                 // 0: absent
    int concurrentManualCount = 0;  // 0: absent
    int iterateCount = 100;
    double iterateDelta = 0.001;
};

// One workbookView element; activeTab is the 0-based position of the active sheet.
struct workbook_view {
    // The attributes of the element, one bit each, in the order the schema gives them.
    enum attr_t : uint16_t {
        attr_visibility = 1 << 0,
        attr_minimized = 1 << 1,
        attr_showHorizontalScroll = 1 << 2,
        attr_showVerticalScroll = 1 << 3,
        attr_showSheetTabs = 1 << 4,
        attr_xWindow = 1 << 5,
        attr_yWindow = 1 << 6,
        attr_windowWidth = 1 << 7,
        attr_windowHeight = 1 << 8,
        attr_tabRatio = 1 << 9,
        attr_firstSheet = 1 << 10,
        attr_activeTab = 1 << 11,
        attr_autoFilterDateGrouping = 1 << 12,
    };
    // The attributes the file gave (attr_t bits), written back as they were;
    // a view made here gives none, and only the active tab is written for it.
    // The window size and tab ratio are unsigned 32-bit in the file format:
    // they are held wider so that what a file gives is written back as read.
    // The tab positions are held as ints: one past int's range is past the
    // last sheet anyway.
    // The other fields start at what an absent attribute means.
    uint16_t given = 0;
    int activeTab = 0;
    bool autoFilterDateGrouping = true;
    int firstSheet = 0;
    bool minimized = false;
    bool showHorizontalScroll = true;
    bool showSheetTabs = true;
    bool showVerticalScroll = true;
    int64_t tabRatio = 600;
    mta::sheet_state_enum visibility = mta::sheet_state_enum::visible;
    int64_t windowHeight = 0;
    int64_t windowWidth = 0;
    int xWindow = 0;
    int yWindow = 0;
};

// The workbookProtection element. The lock flags are read; the passwords,
// hashes, algorithm names, salts and spin counts are kept as the file holds
// them (empty: absent) and written back unchanged, never recomputed.
struct workbook_protection {
    bool lockStructure = false;
    bool lockWindows = false;
    bool lockRevision = false;
    std::string workbookPassword;  // the legacy 16-bit hash, hexadecimal
    std::string workbookPasswordCharacterSet;
    std::string revisionsPassword;
    std::string revisionsPasswordCharacterSet;
    std::string revisionsAlgorithmName;
    std::string revisionsHashValue;
    std::string revisionsSaltValue;
    std::string revisionsSpinCount;
    std::string workbookAlgorithmName;
    std::string workbookHashValue;
    std::string workbookSaltValue;
    std::string workbookSpinCount;
};

// One pivotCache element: the cache id as read and the r:id of its definition part.
struct pivot_cache_ref_t {
    std::string cacheId;
    std::string rid;
};

// The settings of the workbook part.
struct workbook_data {
    mta::conformance_class_enum conformance = mta::conformance_class_enum::transitional;
    workbook_properties_t workbook_pr;
    calc_properties_t calc_pr;
    std::vector<workbook_view> views;            // bookViews; the first holds the active tab
    std::vector<Sheet> sheets;                   // the sheet list in tab order
    std::unique_ptr<workbook_protection> protection;  // null: not protected
    std::vector<pivot_cache_ref_t> pivot_caches;      // pivotCaches
    std::vector<std::string> external_references;     // the r:id of each externalReference
    // Children of the workbook element that are not modelled (fileVersion,
    // fileSharing, extLst, ...), each kept whole as read: (element name, XML
    // text). The writer puts each in its place among the modelled ones.
    std::vector<std::pair<std::string, std::string>> kept_elements;
};

// A definedName element as read, kept until the names go to the cell tables.
struct loaded_name_t {
    mta::defined_name_prop props;
    std::string name;
    int local_sheet_id = -1;  // localSheetId; -1 for workbook scope
    std::string expression;
};

}  // namespace kiv
