// The part-type table, the relationship table and the look-ups over them.
#include "dovan/parts/part_types.h"

#include <string>
#include <unordered_map>

#include "dovan/parts/subpart_container.h"

namespace kiv {

namespace {

// Namespace text shared by the rows of the table below except row 19 (DrawingsPart), which carries
// an empty text instead. It is constexpr, so the whole table is a compile-time constant and can be
// read even while other static objects are still being constructed. In the rows, a nullptr in the
// third column means the type has no fixed content type (images and embedded packages, for
// instance), and a nullptr in the sixth means it names no file extension of its own.
constexpr const char* main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Indexed by type id minus 1.
constexpr part_type_info_t part_types[part_type_count] = {
    {"WorkbookPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
     "xl", "workbook", nullptr, main_ns},  // 1 workbook_part_t
    {"CustomXmlPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml", nullptr,
     "../customXML", "item", nullptr, main_ns},  // 2 custom_xml_part_t
    {"CustomXmlPropertiesPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps", "application/vnd.openxmlformats-officedocument.customXmlProperties+xml",
     ".", "itemProps", nullptr, main_ns},  // 3 custom_xml_properties_part_t
    {"CalculationChainPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain", "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml",
     ".", "calcChain", nullptr, main_ns},  // 4 calculation_chain_part_t
    {"CellMetadataPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml",
     ".", "metadata", nullptr, main_ns},  // 5 cell_metadata_part_t
    {"ConnectionsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/connections", "application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml",
     ".", "connections", nullptr, main_ns},  // 6 connections_part_t
    {"CustomXmlMappingsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/xmlMaps", "application/xml",
     ".", "xmlMaps", nullptr, main_ns},  // 7 custom_xml_mappings_part_t
    {"SharedStringTablePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
     ".", "sharedStrings", nullptr, main_ns},  // 8 shared_string_table_part_t
    {"WorkbookRevisionHeaderPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/revisionHeaders", "application/vnd.openxmlformats-officedocument.spreadsheetml.revisionHeaders+xml",
     "revisions", "revisionHeaders", nullptr, main_ns},  // 9 workbook_revision_header_part_t
    {"WorkbookRevisionLogPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/revisionLog", "application/vnd.openxmlformats-officedocument.spreadsheetml.revisionLog+xml",
     ".", "revisionLog", nullptr, main_ns},  // 10 workbook_revision_log_part_t
    {"WorkbookUserDataPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/usernames", "application/vnd.openxmlformats-officedocument.spreadsheetml.userNames+xml",
     "revisions", "userNames", nullptr, main_ns},  // 11 workbook_user_data_part_t
    {"WorkbookStylesPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
     ".", "styles", nullptr, main_ns},  // 12 workbook_styles_part_t
    {"ThemePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme", "application/vnd.openxmlformats-officedocument.theme+xml",
     "theme", "theme", nullptr, main_ns},  // 13 theme_part_t
    {"ImagePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", nullptr,
     "../media", "image", ".bin", main_ns},  // 14 image_part_t
    {"ThumbnailPart", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail", nullptr,
     "docProps", "thumbnail", ".bin", main_ns},  // 15 thumbnail_part_t
    {"VolatileDependenciesPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/volatileDependencies", "application/vnd.openxmlformats-officedocument.spreadsheetml.volatileDependencies+xml",
     ".", "volatileDependencies", nullptr, main_ns},  // 16 volatile_dependencies_part_t
    {"ChartsheetPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml",
     "chartsheets", "sheet", nullptr, main_ns},  // 17 chartsheet_part_t
    {"SpreadsheetPrinterSettingsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings",
     "../printerSettings", "printerSettings", ".bin", main_ns},  // 18 spreadsheet_printer_settings_part_t
    {"DrawingsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing", "application/vnd.openxmlformats-officedocument.drawing+xml",
     "../drawings", "drawing", nullptr, ""},  // 19 drawings_part_t
    {"ChartPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml",
     "charts", "chart", nullptr, main_ns},  // 20 chart_part_t
    {"ChartDrawingPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartUserShapes", "application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml",
     "../drawings", "drawing", nullptr, main_ns},  // 21 chart_drawing_part_t
    {"EmbeddedPackagePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package", nullptr,
     "embeddings", "package", ".bin", main_ns},  // 22 embedded_package_part_t
    {"ThemeOverridePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/themeOverride", "application/vnd.openxmlformats-officedocument.themeOverride+xml",
     "theme", "themeoverride", nullptr, main_ns},  // 23 theme_override_part_t
    {"ChartStylePart", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "application/vnd.ms-office.chartstyle+xml",
     ".", "style", nullptr, main_ns},  // 24 chart_style_part_t
    {"ChartColorStylePart", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle", "application/vnd.ms-office.chartcolorstyle+xml",
     ".", "colors", nullptr, main_ns},  // 25 chart_color_style_part_t
    {"DiagramColorsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramColors", "application/vnd.openxmlformats-officedocument.drawingml.diagramColors+xml",
     "../graphics", "colors", nullptr, main_ns},  // 26 diagram_colors_part_t
    {"DiagramDataPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramData", "application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml",
     "../graphics", "data", nullptr, main_ns},  // 27 diagram_data_part_t
    {"SlidePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml",
     "slides", "slide", nullptr, main_ns},  // 28 slide_part_t
    {"DiagramPersistLayoutPart", "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing", "application/vnd.ms-office.drawingml.diagramDrawing+xml",
     "../diagrams", "drawing", nullptr, main_ns},  // 29 diagram_persist_layout_part_t
    {"DiagramLayoutDefinitionPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramLayout", "application/vnd.openxmlformats-officedocument.drawingml.diagramLayout+xml",
     "../graphics", "layout", nullptr, main_ns},  // 30 diagram_layout_definition_part_t
    {"DiagramStylePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramQuickStyle", "application/vnd.openxmlformats-officedocument.drawingml.diagramStyle+xml",
     "../graphics", "quickStyle", nullptr, main_ns},  // 31 diagram_style_part_t
    {"EmbeddedObjectPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject", nullptr,
     "embeddings", "embeddedObject", ".bin", main_ns},  // 32 embedded_object_part_t
    {"VmlDrawingPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing", "application/vnd.openxmlformats-officedocument.vmlDrawing",
     "../drawings", "vmldrawing", ".vml", main_ns},  // 33 vml_drawing_part
    {"LegacyDiagramTextPart", "http://schemas.microsoft.com/office/2006/relationships/legacyDiagramText", "application/vnd.ms-office.legacyDiagramText",
     ".", "legacyDiagramText", ".bin", main_ns},  // 34 legacy_diagram_text_part_t
    {"EmbeddedControlPersistenceBinaryDataPart", "http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary", nullptr,
     ".", "ActiveXControl", ".bin", main_ns},  // 35 embedded_control_persistence_binary_data_part_t
    {"NotesSlidePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide", "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml",
     "../notesSlides", "notesSlide", nullptr, main_ns},  // 36 notes_slide_part_t
    {"NotesMasterPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster", "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml",
     "notesMasters", "notesMaster", nullptr, main_ns},  // 37 notes_master_part_t
    {"UserDefinedTagsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tags", "application/vnd.openxmlformats-officedocument.presentationml.tags+xml",
     "tags", "tag", nullptr, main_ns},  // 38 user_defined_tags_part_t
    {"SlideLayoutPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout", "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml",
     "../slideLayouts", "slideLayout", nullptr, main_ns},  // 39 slide_layout_part_t
    {"SlideMasterPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster", "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml",
     "slideMasters", "slideMaster", nullptr, main_ns},  // 40 slide_master_part_t
    {"EmbeddedControlPersistencePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/control", nullptr,
     "embeddings", "control", ".bin", main_ns},  // 41 embedded_control_persistence_part_t
    {"SlideSyncDataPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideUpdateInfo", "application/vnd.openxmlformats-officedocument.presentationml.slideUpdateInfo+xml",
     "slideUpdateInfo", "slideUpdateInfo", nullptr, main_ns},  // 42 slide_sync_data_part_t
    {"WebExtensionPart", "http://schemas.microsoft.com/office/2011/relationships/webextension", "application/vnd.ms-office.webextension+xml",
     "../webextensions", "webextension", nullptr, main_ns},  // 43 web_extension_part_t
    {"WorksheetPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
     "worksheets", "sheet", nullptr, main_ns},  // 44 worksheet_part_t
    {"WorktablePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worktable", "application/vnd.openxmlformats-officedocument.spreadsheetml.worktable+xml",
     "../table", "table", nullptr, main_ns},  // 45 worktable_part_t
    {"WorksheetCommentsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments", "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml",
     "..", "comments", nullptr, main_ns},  // 46 worktable_comments_part
    {"PivotTablePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable", "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml",
     "../pivotTables", "pivotTable", nullptr, main_ns},  // 47 pivot_table_part_t
    {"PivotTableCacheDefinitionPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition", "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml",
     "../pivotCache", "pivotCacheDefinition", nullptr, main_ns},  // 48 pivot_table_cache_definition_part_t
    {"PivotTableCacheRecordsPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheRecords", "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml",
     ".", "pivotCacheRecords", nullptr, main_ns},  // 49 pivot_table_cache_records_part_t
    {"SingleCellTablePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableSingleCells", "application/vnd.openxmlformats-officedocument.spreadsheetml.tableSingleCells+xml",
     "../tables", "tableSingleCells", nullptr, main_ns},  // 50 single_cell_table_part_t
    {"TableDefinitionPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
     "../tables", "table", nullptr, main_ns},  // 51 table_definition_part_t
    {"QueryTablePart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/queryTable", "application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml",
     "../queryTables", "queryTable", nullptr, main_ns},  // 52 query_table_part_t
    {"ControlPropertiesPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/ctrlProp", "application/vnd.ms-excel.controlproperties+xml",
     "../ctrlProps", "ctrlProp", nullptr, main_ns},  // 53 control_properties_part_t
    {"CustomPropertyPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customProperty", nullptr,
     ".", "customProperty", ".bin", main_ns},  // 54 custom_property_part_t
    {"WorksheetSortMapPart", "http://schemas.microsoft.com/office/2006/relationships/wsSortMap", "application/vnd.ms-excel.wsSortMap+xml",
     ".", "wsSortMap", nullptr, main_ns},  // 55 worksheet_sort_map_part_t
    {"SlicersPart", "http://schemas.microsoft.com/office/2007/relationships/slicer", "application/vnd.ms-excel.slicer+xml",
     "../slicers", "slicer", nullptr, main_ns},  // 56 slicers_part_t
    {"TimeLinePart", "http://schemas.microsoft.com/office/2011/relationships/timeline", "application/vnd.ms-excel.timeline+xml",
     "../timelines", "timeline", nullptr, main_ns},  // 57 time_line_part_t
    {"DialogsheetPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/dialogsheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml",
     "dialogsheets", "sheet", nullptr, main_ns},  // 58 dialogsheet_part_t
    {"ExternalWorkbookPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink", "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml",
     "externalReferences", "externalReference", nullptr, main_ns},  // 59 external_workbook_part_t
    {"ExcelAttachedToolbarsPart", "http://schemas.microsoft.com/office/2006/relationships/attachedToolbars", "application/vnd.ms-excel.attachedToolbars",
     ".", "attachedToolbars", nullptr, main_ns},  // 60 excel_attached_toolbars_part_t
    {"VbaProjectPart", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "application/vnd.ms-office.vbaProject",
     ".", "vbaProject", ".bin", main_ns},  // 61 vba_project_part_t
    {"VbaDataPart", "http://schemas.microsoft.com/office/2006/relationships/wordVbaData", "application/vnd.ms-word.vbaData+xml",
     ".", "vbaData", nullptr, main_ns},  // 62 vba_data_part_t
    {"MacroSheetPart", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "application/vnd.ms-excel.macrosheet+xml",
     "macrosheets", "sheet", nullptr, main_ns},  // 63 macro_sheet_part_t
    {"InternationalMacroSheetPart", "http://schemas.microsoft.com/office/2006/relationships/xlIntlMacrosheet", "application/vnd.ms-excel.intlmacrosheet+xml",
     "macrosheets", "intlsheet", nullptr, main_ns},  // 64 international_macro_sheet_part_t
    {"CustomDataPropertiesPart", "http://schemas.microsoft.com/office/2007/relationships/customDataProps", "application/vnd.ms-excel.customDataProperties+xml",
     "customData", "customDataProps", nullptr, main_ns},  // 65 custom_data_properties_part_t
    {"CustomDataPart", "http://schemas.microsoft.com/office/2007/relationships/customData", "application/binary",
     "customData", "customData", nullptr, main_ns},  // 66 custom_data_part_t
    {"SlicerCachePart", "http://schemas.microsoft.com/office/2007/relationships/slicerCache", "application/vnd.ms-excel.slicerCache+xml",
     "slicerCaches", "slicerCache", nullptr, main_ns},  // 67 slicer_cache_part_t
    {"TimeLineCachePart", "http://schemas.microsoft.com/office/2011/relationships/timelineCache", "application/vnd.ms-excel.timelineCache+xml",
     "timelineCaches", "timelineCache", nullptr, main_ns},  // 68 time_line_cache_part_t
    {"CoreFilePropertiesPart", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "application/vnd.openxmlformats-package.core-properties+xml",
     "docProps", "core", nullptr, main_ns},  // 69 core_file_properties_part_t
    {"ExtendedFilePropertiesPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties", "application/vnd.openxmlformats-officedocument.extended-properties+xml",
     "docProps", "app", nullptr, main_ns},  // 70 extended_file_properties_part_t
    {"CustomFilePropertiesPart", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties", "application/vnd.openxmlformats-officedocument.custom-properties+xml",
     "docProps", "custom", nullptr, main_ns},  // 71 custom_file_properties_part_t
    {"DigitalSignatureOriginPart", "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin", "application/vnd.openxmlformats-package.digital-signature-origin",
     "_xmlsignatures", "origin", ".sigs", main_ns},  // 72 digital_signature_origin_part_t
    {"XmlSignaturePart", "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/signature", "application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml",
     "_xmlsignatures", "sig", nullptr, main_ns},  // 73 xml_signature_part_t
    {"QuickAccessToolbarCustomizationsPart", "http://schemas.microsoft.com/office/2006/relationships/ui/userCustomization", "application/xml",
     "userCustomization", "customUI", nullptr, main_ns},  // 74 quick_access_toolbar_customizations_part_t
    {"RibbonExtensibilityPart", "http://schemas.microsoft.com/office/2006/relationships/ui/extensibility", "application/xml",
     "customUI", "customUI", nullptr, main_ns},  // 75 ribbon_extensibility_part_t
    {"RibbonAndBackstageCustomizationsPart", "http://schemas.microsoft.com/office/2007/relationships/ui/extensibility", "application/xml",
     "customUI", "customUI", nullptr, main_ns},  // 76 ribbon_and_backstage_customizations_part_t
    {"WebExTaskpanesPart", "http://schemas.microsoft.com/office/2011/relationships/webextensiontaskpanes", "application/vnd.ms-office.webextensiontaskpanes+xml",
     "../webextensions", "taskpanes", nullptr, main_ns},  // 77 web_ex_taskpanes_part_t
};

// The relationship rows: child type id, parent type id (0 = root), multiple flag.
struct relationship_row_t {
    // Type id of the contained part, from 1 to 77, matching a row of part_types. An id may stand
    // in more than one row, one for each type it may hang under.
    int child;
    // Type id of the direct container, not of an ancestor further up. 0 stands for the package
    // root, which has no row in part_types; rows 1, 70 to 72 and 74 to 77 use it.
    int parent;
    // Used as a truth value: 1 when the parent may hold several parts of the child type, 0 when it
    // may hold one. It belongs to the pair and not to the child alone, although the two rows of a
    // child with two parents agree at present.
    int multiple;
};

// The rows form the containment graph of the package. Read upwards, {36, 28, 0}, {28, 27, 0}, {27,
// 19, 1}, {19, 44, 1}, {44, 1, 1} and {1, 0, 0} lead from a notes slide through a slide, diagram
// data, a drawing and a worksheet to the workbook at the root. Each id from 1 to 77 has at least
// one row; an id without any could not be placed under a parent. The ids are plain numbers, so
// renumbering part_types means changing them here too.
constexpr relationship_row_t relationship_rows[] = {
    {1, 0, 0}, {2, 1, 1}, {3, 2, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 0},
    {7, 1, 0}, {8, 1, 0}, {9, 1, 0}, {10, 9, 1}, {11, 1, 0}, {12, 1, 0},
    {13, 1, 1}, {14, 19, 1}, {14, 45, 1}, {15, 1, 0}, {16, 1, 0}, {17, 1, 1},
    {18, 44, 1}, {18, 45, 1}, {19, 44, 1}, {19, 45, 1}, {20, 19, 1}, {21, 20, 0},
    {22, 44, 1}, {22, 45, 1}, {23, 20, 0}, {24, 20, 1}, {25, 20, 1}, {26, 19, 1},
    {27, 19, 1}, {28, 27, 0}, {29, 19, 1}, {30, 19, 1}, {31, 19, 1}, {32, 44, 1},
    {32, 45, 1}, {33, 44, 1}, {33, 45, 1}, {34, 33, 1}, {35, 41, 1}, {36, 28, 0},
    {37, 36, 0}, {38, 28, 1}, {39, 28, 0}, {40, 39, 0}, {41, 44, 1}, {41, 45, 1},
    {42, 28, 0}, {43, 19, 1}, {44, 1, 1}, {45, 44, 1}, {46, 44, 1}, {46, 45, 1},
    {47, 44, 1}, {47, 45, 1}, {48, 47, 1}, {49, 48, 0}, {50, 44, 0}, {50, 45, 0},
    {51, 44, 1}, {51, 45, 1}, {52, 51, 1}, {53, 44, 1}, {53, 45, 1}, {54, 44, 1},
    {54, 45, 1}, {55, 44, 0}, {55, 45, 0}, {56, 44, 1}, {56, 45, 1}, {57, 44, 1},
    {57, 45, 1}, {58, 1, 1}, {59, 1, 1}, {60, 1, 0}, {61, 1, 0}, {62, 61, 0},
    {63, 1, 1}, {64, 1, 1}, {65, 1, 1}, {66, 65, 0}, {67, 1, 1}, {68, 1, 1},
    {69, 1, 0}, {70, 0, 0}, {71, 0, 0}, {72, 0, 0}, {73, 72, 1}, {74, 0, 0},
    {75, 0, 0}, {76, 0, 0}, {77, 0, 0},
};
// The array takes its size from its initializer, so a dropped or doubled row would otherwise
// compile unnoticed. The number must be changed together with the rows. It adds up as 77 types
// plus 16 second rows for the types allowed under two parents. It checks the count only: a wrong
// id or flag inside a row still passes.
static_assert(sizeof(relationship_rows) / sizeof(relationship_rows[0]) == 93);

// Relationship-type URI to type id.
const std::unordered_map<std::string_view, int>& part_type_table() {
    // Built by the lambda on the first call and kept until the program ends. The language
    // guarantees that the initialization of a local static runs once even when several threads
    // arrive together, and afterwards the const map is only read, so look-ups need no lock.
    static const std::unordered_map<std::string_view, int> table = [] {
        // The keys are views, not copies: they point at the string literals of part_types, which
        // live as long as the program. A key made from a temporary string would dangle here.
        std::unordered_map<std::string_view, int> map;
        // Ids start at 1, so no entry ever maps to 0 and which_part can use 0 for an unknown URI.
        // The row of an id is at id - 1. The URIs must differ from each other: emplace leaves an
        // existing key alone, so of two rows with one URI only the lower id could be found from
        // it.
        for (int id = 1; id <= part_type_count; ++id)
            map.emplace(part_types[id - 1].relationship_type, id);
        return map;
    }();
    // Hands out a reference to the one shared map, so a call after the first costs no rebuilding,
    // and const keeps callers from adding entries while others read.
    return table;
}

// Child type id to its rows.
const std::unordered_multimap<int, relationship_prop>& relationship_table() {
    // Same build-once scheme as the URI map, but a multimap, because 16 child types have two rows.
    // Type 46 (WorksheetCommentsPart), for example, is filed twice, once with parent 44 and once
    // with parent 45; a plain map would keep just the first and refuse the other parent.
    static const std::unordered_multimap<int, relationship_prop> table = [] {
        std::unordered_multimap<int, relationship_prop> map;
        // The parent and the flag go into the value and the child becomes the key, so the order of
        // relationship_rows has no effect on look-ups. The int flag turns into a bool here.
        for (const auto& row : relationship_rows)
            map.emplace(row.child, relationship_prop{row.parent, row.multiple != 0});
        return map;
    }();
    // The map does not change after it is built, so pointers to its values, such as those find_row
    // returns, stay valid for the rest of the run.
    return table;
}

// Finds the one row for a child and parent pair; belong_to and is_multiple both rest on it. No
// pair occurs twice in relationship_rows, so the first match is the only one, whatever order the
// map keeps equal keys in. The result points into the static table and must not be freed; it is
// null when the pair has no row.
const relationship_prop* find_row(int child_type, int parent_type) {
    // The range holds the rows of this child alone, at most two of them at present. For a child id
    // without rows (0, -1 or 78) both ends are equal and the loop below does not run.
    auto [first, last] = relationship_table().equal_range(child_type);
    // A linear scan is enough for so short a range. For child 19 and parent 45 the range holds the
    // parents 44 and 45, and the entry for 45 is returned whichever comes first.
    for (; first != last; ++first)
        if (first->second.parent == parent_type) return &first->second;
    // Reached when the child is unknown or may not hang under this parent: child 20 (ChartPart)
    // has a row for parent 19 only, so asking with parent 44 ends here.
    return nullptr;
}

}  // namespace

// Gives the constants of a type id, or null for an id outside the table, so a caller must test the
// result before using it. The row is static and not owned by the caller.
const part_type_info_t* get_part_type_info(int type_id) {
    // Turns away the ids that stand for no row: 0, which is the package root and also which_part's
    // answer for an unknown URI, and -1, the id of a part that has been given no type. Without the
    // lower bound, 0 would read the element before the array.
    if (type_id < 1 || type_id > part_type_count) return nullptr;
    // Id 1 reads element 0 and id 77 element 76. The position in the table is the id, so a new
    // type goes at the end; a row inserted in the middle would shift the ids after it away from
    // the numbers in relationship_rows.
    return &part_types[type_id - 1];
}

// Maps a relationship type URI, as a relationship file gives it, to the type id, and answers 0
// when no row has it. The parameter is a view taken by value, so cutting it at a NUL shortens the
// local view and leaves the caller's text untouched.
int part_container::which_part(std::string_view relationship_type) {
    // The text counts up to its first NUL, as a C string would.
    if (const auto nul = relationship_type.find('\0'); nul != std::string_view::npos)
        relationship_type = relationship_type.substr(0, nul);
    // The keys were made from C strings and hold no NUL, so the view has to be cut before the
    // look-up: the hash and the comparison cover its full length, and a buffer passed with its
    // terminator counted in would match nothing.
    const auto& table = part_type_table();
    // The match is exact and case-sensitive over the whole URI, with no trimming and no comparison
    // by last segment. The URI ending in "/comments" under the right prefix gives 46, while the
    // bare word "comments" gives 0, as an empty text does.
    const auto found = table.find(relationship_type);
    // 0 is not a type id. Passed on as a child type it has no row, so belong_to answers false;
    // passed on as a parent type it would mean the package root, so a caller must check for it
    // first.
    return found == table.end() ? 0 : found->second;
}

// Whether a part of the child type may sit directly under one of the parent type. The order of the
// arguments matters: (45, 44) is true, while (44, 45) is false. Containment through a part in
// between does not count, so a chart (20) belongs to a drawing (19) but not to the worksheet (44)
// that holds the drawing.
bool part_container::belong_to(int child_type, int parent_type) {
    return find_row(child_type, parent_type) != nullptr;
}

// Whether the parent type may hold several children of the child type. False has two meanings, a
// single child or a pair that is not allowed at all, and belong_to tells them apart.
bool part_container::is_multiple(int child_type, int parent_type) {
    // For (46, 44) the row carries the flag 1 and the answer is true; for (50, 44) the row exists
    // with flag 0; for (46, 1) there is no row, which also gives false.
    const relationship_prop* row = find_row(child_type, parent_type);
    // The null test comes first, so the flag is not read when the pair has no row.
    return row && row->multiple;
}

// The name column of the type's row, such as "ChartPart" for 20. The view refers to static text
// and stays valid without a copy.
std::string_view part_container::get_part_name(int type_id) {
    const part_type_info_t* info = get_part_type_info(type_id);
    // An id outside the table gives an empty view whose data() is null, so test it with empty()
    // before handing the pointer to anything that expects a C string. Both branches are spelled as
    // string_view to give the conditional one common type.
    return info ? std::string_view(info->name) : std::string_view();
}

// Sorts a type id into one of three kinds of sheet, or 0 for a part that is not a sheet, so the
// result can serve as a plain yes or no test too. It uses none of the tables, so a new sheet type
// has to be added to the switch by hand.
int sheet_kind_of(int type_id) {
    switch (type_id) {
        case part_type::worksheet: return 1;
        case part_type::chartsheet: return 2;
        // These four types share kind 3, so the kind alone does not tell a dialog sheet from a
        // macro sheet; a caller that needs the difference must look at the type id itself.
        case part_type::dialogsheet:
        case part_type::macro_sheet:
        case part_type::international_macro_sheet:
        // A part of the kept type counts as a sheet here, with the same kind as the dialog and
        // macro sheets, and is not treated as a worksheet.
        case part_type::kept: return 3;
        // Takes in the ids that are no type as well, such as 0 and -1, so the function can be
        // called without checking the id first.
        default: return 0;
    }
}

}  // namespace kiv
