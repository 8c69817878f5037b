// The records of the workbook part: the workbook settings, the workbook
// views, the sheet list and the protection, as the workbook reader fills
// them and the workbook writer writes them. Field names follow the XML
// attribute names.
#pragma once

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
    int kind = 1;          // 1 worksheet; entries read from a file may carry other kinds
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

// The fileRecoveryPr element.
struct file_recovery_t {
    bool autoRecover = false;
    bool crashSave = false;
    bool dataExtractLoad = false;
    bool repairLoad = false;
};

// The fileSharing element.
struct file_sharing_t {
    bool readOnlyRecommended = false;
    mta::algorithm_name_enum algorithmName = mta::algorithm_name_enum::SHA256;
    int spinCount = 0;
    std::string hashValue;
    std::string saltValue;
    std::string userName;
    std::string reservationPassword;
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
    int activeTab = 0;
    bool autoFilterDateGrouping = false;
    int firstSheet = 0;
    bool minimized = false;
    bool showHorizontalScroll = false;
    bool showSheetTabs = false;
    bool showVerticalScroll = false;
    int tabRatio = 0;
    mta::sheet_state_enum visibility = mta::sheet_state_enum::visible;
    int windowHeight = 0;
    int windowWidth = 0;
    int xWindow = 0;
    int yWindow = 0;
};

// The workbookProtection element.
struct workbook_protection {
    bool lockRevision = false;
    bool lockStructure = false;
    bool lockWindows = false;
    mta::algorithm_name_enum revisionsAlgorithmName = mta::algorithm_name_enum::SHA256;
    std::string revisionsHashValue;
    std::string revisionsSaltValue;
    int revisionsSpinCount = 0;
    mta::algorithm_name_enum workbookAlgorithmName = mta::algorithm_name_enum::SHA256;
    std::string workbookHashValue;
    std::string workbookSaltValue;
    int workbookSpinCount = 0;
};

// The fileVersion element.
struct file_version_t {
    std::string appName;
    std::string codeName;
    std::string lastEdited;
    std::string lowestEdited;
    std::string rupBuild;
};

// One pivotCache element: the cache id and the r:id of its definition part.
struct pivot_cache_ref_t {
    int cacheId = 0;
    std::string rid;
};

// The settings of the workbook part.
struct workbook_data {
    mta::conformance_class_enum conformance = mta::conformance_class_enum::transitional;
    workbook_properties_t workbook_pr;
    file_recovery_t file_recovery;
    file_sharing_t file_sharing;
    calc_properties_t calc_pr;
    std::vector<workbook_view> views;            // bookViews; the first holds the active tab
    std::vector<Sheet> sheets;                   // the sheet list in tab order
    std::unique_ptr<workbook_protection> protection;  // null: not protected
    // Further records, kept for the reader and the writer.
    std::unique_ptr<file_version_t> file_version;
    std::vector<xml_attributes_t> custom_workbook_views;
    std::vector<pivot_cache_ref_t> pivot_caches;
    std::unique_ptr<xml_attributes_t> smart_tag_pr;
    std::vector<xml_attributes_t> smart_tag_types;
    std::unique_ptr<xml_attributes_t> web_publishing;
    std::vector<xml_attributes_t> web_publish_objects;
    std::string ole_size;  // the ref of oleSize; empty when absent
};

// A definedName element as read, kept until the names go to the cell tables.
struct loaded_name_t {
    mta::defined_name_prop props;
    std::string name;
    int local_sheet_id = -1;  // localSheetId; -1 for workbook scope
    std::string expression;
};

}  // namespace kiv
