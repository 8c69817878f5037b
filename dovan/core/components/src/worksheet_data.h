// The sheet-level records of a worksheet part: views with panes and
// selections, custom views, format properties, page breaks, print options,
// margins, page setup and header/footer, as the worksheet reader fills them
// and the worksheet writer writes them. Field names follow the XML attribute
// names. Every record moves member by member; those without an owned
// sub-record (a custom view's autoFilter) also copy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/include/coord.h"
#include "dovan/core/components/src/workbook_data.h"
#include "dovan/core/components/src/workbook_enums.h"
#include "mta/table/style/rc/rc_attr.h"
#include "mta/table/utils/table_definition/auto_filter.h"

namespace kiv {

// Bits of sheet_view::flags.
namespace sheet_view_flag {
enum : uint16_t {
    defaultGridColor = 0x001,
    rightToLeft = 0x002,
    showFormulas = 0x004,
    showGridLines = 0x008,
    showOutlineSymbols = 0x010,
    showRowColHeaders = 0x020,
    showRuler = 0x040,
    showWhiteSpace = 0x080,
    showZeros = 0x100,
    tabSelected = 0x200,
    windowProtection = 0x400,
};
// What a view that leaves the flags out has: default grid colour, grid
// lines, outline symbols, headers, ruler, white space and zeros shown.
inline constexpr uint16_t defaults = 0x1f9;
}  // namespace sheet_view_flag

// The pane element of a view.
struct view_pane {
    mta::pane_enum activePane = mta::pane_enum::topLeft;
    mta::pane_state_enum state = mta::pane_state_enum::split;
    coord_t topLeftCell;  // row and column 0: unset
    double xSplit = 0;
    double ySplit = 0;
};

// The numbers of the view elements that the file format gives as unsigned
// 32-bit are held wider, so that what a file gives is kept as read.

// A selection element of a view. activeCellId counts the ranges of sqref as
// the file lists them; the set does not keep that order, so the range it
// named is kept too, and the writer counts to it in the order it writes.
struct view_selection {
    int pane = 0;  // mta::pane_enum
    int active_row = 0;
    int active_col = 0;
    int64_t activeCellId = 0;
    range_set_t sqref;
    std::optional<range_t> active_range;  // the range activeCellId named; none when it named none
};

// Bits of Reference::flags.
namespace reference_flag {
enum : uint16_t {
    avgSubtotal = 0x0001,
    byPosition = 0x0002,
    countASubtotal = 0x0004,
    countSubtotal = 0x0008,
    defaultSubtotal = 0x0010,
    maxSubtotal = 0x0020,
    minSubtotal = 0x0040,
    productSubtotal = 0x0080,
    relative = 0x0100,
    selected = 0x0200,
    stdDevPSubtotal = 0x0400,
    stdDevSubtotal = 0x0800,
    sumSubtotal = 0x1000,
    varPSubtotal = 0x2000,
    varSubtotal = 0x4000,
};
}  // namespace reference_flag

// A reference element of a pivot area; x is the value of its last x child.
struct Reference {
    uint16_t flags = 0;  // reference_flag bits
    int64_t field = 0;   // 4294967294 names the data field
    int64_t count = 0;
    int64_t x = 0;
};

// A pivotArea element.
struct pivot_area {
    bool cacheIndex = false;
    bool collapsedLevelsAreSubtotals = false;
    bool dataOnly = false;
    bool grandRow = false;
    bool grandCol = false;
    bool labelOnly = false;
    bool outline = false;
    mta::axis_enum axis = mta::axis_enum::axisValues;
    mta::pivot_area_type_enum type = mta::pivot_area_type_enum::none;
    range_t offset;
    int64_t fieldPosition = 0;
    int field = 0;
    std::vector<Reference> references;
};

// A pivotSelection element of a view.
struct pivot_view_selection {
    bool data = false;
    bool extendable = false;
    bool label = false;
    bool showHeader = false;
    std::string rid;
    mta::axis_enum axis = mta::axis_enum::axisValues;
    mta::pane_enum pane = mta::pane_enum::topLeft;
    int64_t activeRow = 0;
    int64_t activeCol = 0;
    int64_t click = 0;
    int64_t count = 0;
    int64_t dimension = 0;
    int64_t max = 0;
    int64_t min = 0;
    int64_t previousRow = 0;
    int64_t previousCol = 0;
    int64_t start = 0;
    std::optional<pivot_area> area;
};

// A sheetView element.
struct sheet_view {
    uint16_t flags = 0;  // sheet_view_flag bits
    int view = 0;        // mta::sheet_view_type_enum
    coord_t topLeftCell;
    int64_t colorId = 64;  // the grid colour's index where defaultGridColor is off
    int64_t workbookViewId = 0;
    int64_t zoomScale = 0;  // 0: unset
    int64_t zoomScaleNormal = 0;
    int64_t zoomScalePageLayoutView = 0;
    int64_t zoomScaleSheetLayoutView = 0;
    std::optional<view_pane> pane;
    std::vector<pivot_view_selection> pivot_selections;
    std::vector<view_selection> selections;
    std::optional<xml_attributes_t> extension;
};

// The value stored under a manual break's id (the lines before the break).
struct page_break {
    bool manual = false;
    bool pt = false;
    int max = 0;
    int min = 0;
};

// Manual breaks by id: a break above row (or left of column) r has id r - 1.
using page_breaks_t = std::unordered_map<int, page_break>;

// The printOptions element. Gridlines print where both gridLines and
// gridLinesSet are on; gridLinesSet is on where the element leaves it out.
struct print_options_t {
    uint8_t gridLinesSet = 1;
    uint8_t gridLines = 0;
    uint8_t headings = 0;
    uint8_t horizontalCentered = 0;
    uint8_t verticalCentered = 0;
};

// The pageMargins element, in inches.
struct page_margins_t {
    double left = 0.07;
    double right = 0.07;
    double top = 0.075;
    double bottom = 0.075;
    double header = 0.03;
    double footer = 0.03;

    friend bool operator==(const page_margins_t&, const page_margins_t&) = default;
};

// A length with its unit, as paperWidth and paperHeight give it ("297mm").
struct universal_measure {
    mta::universal_measure_enum unit = mta::universal_measure_enum::mm;
    double value = 0;
};

// Bits of page_setup_t::flags.
namespace page_setup_flag {
enum : uint8_t {
    blackAndWhite = 0x01,
    draft = 0x02,
    useFirstPageNumber = 0x04,
    usePrinterDefaults = 0x08,
};
}  // namespace page_setup_flag

// Bits of page_setup_t::written, one per attribute of the pageSetup element.
namespace page_setup_attr {
enum : uint32_t {
    blackAndWhite = 1u << 0,
    draft = 1u << 1,
    useFirstPageNumber = 1u << 2,
    usePrinterDefaults = 1u << 3,
    cellComments = 1u << 4,
    errors = 1u << 5,
    orientation = 1u << 6,
    pageOrder = 1u << 7,
    copies = 1u << 8,
    firstPageNumber = 1u << 9,
    fitToHeight = 1u << 10,
    fitToWidth = 1u << 11,
    horizontalDpi = 1u << 12,
    verticalDpi = 1u << 13,
    paperSize = 1u << 14,
    scale = 1u << 15,
    rid = 1u << 16,
    paperHeight = 1u << 17,
    paperWidth = 1u << 18,
    // The element itself was read: it is written even when nothing differs
    // from the defaults.
    element = 1u << 31,
};
}  // namespace page_setup_attr

// The pageSetup element. The numbers are unsigned 32-bit in the file format;
// they are held wider so that any value a file gives is written back as read.
// The values are those an element that leaves them out means, but the paper
// of a sheet made here: A4 (9) where a file's pageSetup without paperSize
// means letter (1).
struct page_setup_t {
    uint8_t flags = page_setup_flag::usePrinterDefaults;
    std::string rid;  // r:id of the printer settings; empty when none
    mta::print_comments_enum cellComments = mta::print_comments_enum::none;
    mta::print_error_enum errors = mta::print_error_enum::displayed;
    mta::orientation_enum orientation = mta::orientation_enum::___default;
    mta::page_order_enum pageOrder = mta::page_order_enum::downThenOver;
    int64_t paperSize = 9;
    int64_t copies = 1;
    int64_t firstPageNumber = 1;
    int64_t fitToWidth = 1;
    int64_t fitToHeight = 1;
    int64_t horizontalDpi = 600;
    int64_t verticalDpi = 600;
    int64_t scale = 100;
    mta::universal_measure_enum paper_width_unit = mta::universal_measure_enum::mm;
    double paperWidth = 0;
    mta::universal_measure_enum paper_height_unit = mta::universal_measure_enum::mm;
    double paperHeight = 0;
    // The attributes written whatever their value (page_setup_attr bits): a
    // read element's own attributes, and paperSize and pageOrder of a sheet
    // made here. The others are written where they differ from the values
    // above.
    uint32_t written = page_setup_attr::paperSize | page_setup_attr::pageOrder;

    // Field by field, measures exactly.
    friend bool operator==(const page_setup_t&, const page_setup_t&) = default;
};

// The headerFooter element; by default it aligns with the margins and scales
// with the document.
struct header_footer {
    bool alignWithMargins = true;
    bool differentFirst = false;
    bool differentOddEven = false;
    bool scaleWithDoc = true;
    std::string firstHeader;
    std::string firstFooter;
    std::string oddHeader;
    std::string oddFooter;
    std::string evenHeader;
    std::string evenFooter;

    friend bool operator==(const header_footer&, const header_footer&) = default;
};

// The sheetFormatPr element; numbers are 0, and the sizes empty, where the
// element leaves them out (a width or height of 0 hides the lines).
struct sheet_format_pr {
    std::optional<int64_t> baseColWidth;  // unsigned 32-bit in the file format, kept as read
    bool customHeight = false;
    std::optional<double> defaultColWidth;
    std::optional<double> defaultRowHeight;
    int outlineLevelCol = 0;
    int outlineLevelRow = 0;
    bool thickBottom = false;
    bool thickTop = false;
    bool zeroHeight = false;

    // The attribute word of the rows a sheet part does not list: hidden
    // under zeroHeight, with thick borders under thickTop and thickBottom.
    mta::detail::row_attr_t row_defaults() const {
        mta::detail::row_attr_t attr;
        if (zeroHeight) attr.flags |= 0x10;
        if (thickTop) attr.flags |= 0x40;
        if (thickBottom) attr.flags |= 0x80;
        return attr;
    }
};

// A customSheetView element with its own settings.
struct custom_sheet_view {
    int64_t colorId = 0;
    bool filter = false;
    bool filterUnique = false;
    bool fitToPage = false;
    std::string guid;
    bool hiddenColumns = false;
    bool hiddenRows = false;
    bool outlineSymbols = true;
    bool printArea = false;
    int64_t scale = 100;
    bool showAutoFilter = false;
    bool showFormulas = false;
    bool showGridLines = true;
    bool showPageBreaks = false;
    bool showRowCol = true;
    bool showRuler = true;
    mta::sheet_state_enum state = mta::sheet_state_enum::visible;
    coord_t topLeftCell;
    int view = 0;  // mta::sheet_view_type_enum
    bool zeroValues = true;
    std::optional<view_pane> pane;
    std::optional<view_selection> selection;
    std::unique_ptr<mta::auto_filter_t> auto_filter;
    page_breaks_t row_breaks;
    page_breaks_t col_breaks;
    print_options_t print_options;
    page_margins_t page_margins;
    page_setup_t page_setup;
    header_footer header_footer_;
};

// The sheet-level records of one worksheet.
struct worksheet_data_t {
    std::vector<sheet_view> views;
    std::vector<custom_sheet_view> custom_views;
    std::string custom_views_xml;  // the customSheetViews element as read, written back whole
    std::optional<sheet_format_pr> format_pr;
    page_breaks_t row_breaks;
    page_breaks_t col_breaks;
    print_options_t print_options;
    page_margins_t page_margins;
    page_setup_t page_setup;
    header_footer header_footer_;
};

}  // namespace kiv
