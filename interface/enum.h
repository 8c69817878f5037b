/* Public enumerations of the library's interfaces (C and C++). */
#ifndef KIV_INTERFACE_ENUM_H
#define KIV_INTERFACE_ENUM_H

/* Every enumeration takes any int in C++ as in C, so that a value a C caller
   passes outside the list reaches the library's check intact. */
#ifdef __cplusplus
#define KIV_ENUM_OF_INT : int
#else
#define KIV_ENUM_OF_INT
#endif

/* The last enumerator of each enumeration (CALC_TYPE_ENUM_INT_SIZE and its
   kin) is no value any function accepts: it gives the type the size of an
   int in C too, where enumerations may be made as small as their values
   allow (-fshort-enums). */
#define KIV_ENUM_INT_SIZE 0x7fffffff

/* When formulas are recalculated. */
typedef enum CalcTypeEnum KIV_ENUM_OF_INT {
    CALC_AUTO = 0,          /* automatically */
    CALC_MANUAL = 1,        /* only on request */
    CALC_AUTO_NO_TABLE = 2, /* automatically, except data tables */
    CALC_TYPE_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} CalcTypeEnum;

/* Visibility of a sheet tab. */
typedef enum SheetStateEnum KIV_ENUM_OF_INT {
    SHEET_VISIBLE = 0,
    SHEET_HIDDEN = 1,      /* hidden; the user can show it again */
    SHEET_VERY_HIDDEN = 2, /* hidden; only a program can show it again */
    SHEET_STATE_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} SheetStateEnum;

/* ---- cells, sizes and sheet settings ---- */

/* Cell error values. */
typedef enum ErrorCodeEnum KIV_ENUM_OF_INT {
    ERROR_NULL = 1,         /* "#NULL!" */
    ERROR_DIV0 = 2,         /* "#DIV/0!" */
    ERROR_VALUE = 3,        /* "#VALUE!" */
    ERROR_REF = 4,          /* "#REF!" */
    ERROR_NAME = 5,         /* "#NAME?" */
    ERROR_NUM = 6,          /* "#NUM!" */
    ERROR_NA = 7,           /* "#N/A" */
    ERROR_GETTING_DATA = 8, /* "#GETTING_DATA" */
    ERROR_SPILL = 9,        /* "#SPILL!" */
    ERROR_CODE_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} ErrorCodeEnum;

/* Page orientation of printing. */
typedef enum PageOrientEnum KIV_ENUM_OF_INT {
    ORIENT_DEFAULT = 0,
    ORIENT_LANDSCAPE = 1,
    ORIENT_PORTRAIT = 2,
    PAGE_ORIENT_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} PageOrientEnum;

/* How cell errors are printed. */
typedef enum PrintErrorEnum KIV_ENUM_OF_INT {
    PRINT_ERROR_BLANK = 0,
    PRINT_ERROR_DASH = 1,
    PRINT_ERROR_DISPLAYED = 2,
    PRINT_ERROR_NA = 3,
    PRINT_ERROR_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} PrintErrorEnum;

/* Units of row heights. */
typedef enum RowHeightUnitEnum KIV_ENUM_OF_INT {
    ROW_HEIGHT_POINT = 0,
    ROW_HEIGHT_INCH = 1,
    ROW_HEIGHT_MM = 2,
    ROW_HEIGHT_UNIT_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} RowHeightUnitEnum;

/* Units of column widths; a width in characters counts 8 pixels a character
   plus 5 pixels of padding. */
typedef enum ColWidthUnitEnum KIV_ENUM_OF_INT {
    COL_WIDTH_CHAR = 0,
    COL_WIDTH_INCH = 1,
    COL_WIDTH_MM = 2,
    COL_WIDTH_UNIT_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} ColWidthUnitEnum;

/* ---- cell styles ---- */

/* The lines of a cell border; the last two name groups of lines. */
typedef enum BorderIndexEnum KIV_ENUM_OF_INT {
    BORDER_LEFT = 0,
    BORDER_RIGHT = 1,
    BORDER_TOP = 2,
    BORDER_BOTTOM = 3,
    BORDER_HORIZONTAL = 4,    /* between the rows of a range */
    BORDER_VERTICAL = 5,      /* between the columns of a range */
    BORDER_DIAGONAL_DOWN = 6, /* top left to bottom right */
    BORDER_DIAGONAL_UP = 7,   /* bottom left to top right */
    BORDER_OUTER = 8,         /* left, right, top and bottom */
    BORDER_INNER = 9,         /* horizontal and vertical */
    BORDER_INDEX_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} BorderIndexEnum;

/* How a border line is drawn. */
typedef enum BorderStyleEnum KIV_ENUM_OF_INT {
    BORDER_NONE = 0,
    BORDER_THIN = 1,
    BORDER_MEDIUM = 2,
    BORDER_THICK = 3,
    BORDER_DOUBLE = 4,
    BORDER_DASHED = 5,
    BORDER_MEDIUM_DASHED = 6,
    BORDER_DASH_DOT = 7,
    BORDER_MEDIUM_DASH_DOT = 8,
    BORDER_DASH_DOT_DOT = 9,
    BORDER_MEDIUM_DASH_DOT_DOT = 10,
    BORDER_SLANT_DASH_DOT = 11,
    BORDER_DOTTED = 12,
    BORDER_HAIR = 13,
    BORDER_STYLE_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} BorderStyleEnum;

/* The pattern of a cell fill. */
typedef enum PatternTypeEnum KIV_ENUM_OF_INT {
    PATTERN_NONE = 0,
    PATTERN_SOLID = 1,
    PATTERN_DARK_GRAY = 2,
    PATTERN_MEDIUM_GRAY = 3,
    PATTERN_LIGHT_GRAY = 4,
    PATTERN_GRAY_125 = 5,
    PATTERN_GRAY_0625 = 6,
    PATTERN_DARK_HORIZONTAL = 7,
    PATTERN_DARK_VERTICAL = 8,
    PATTERN_DARK_UP = 9,
    PATTERN_DARK_DOWN = 10,
    PATTERN_DARK_TRELLIS = 11,
    PATTERN_DARK_GRID = 12,
    PATTERN_LIGHT_HORIZONTAL = 13,
    PATTERN_LIGHT_VERTICAL = 14,
    PATTERN_LIGHT_UP = 15,
    PATTERN_LIGHT_DOWN = 16,
    PATTERN_LIGHT_TRELLIS = 17,
    PATTERN_LIGHT_GRID = 18,
    PATTERN_TYPE_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} PatternTypeEnum;

/* Horizontal alignment of cell text. */
typedef enum HAlignEnum KIV_ENUM_OF_INT {
    HALIGN_GENERAL = 0, /* text left, numbers right */
    HALIGN_LEFT = 1,
    HALIGN_CENTER = 2,
    HALIGN_RIGHT = 3,
    HALIGN_FILL = 4,
    HALIGN_JUSTIFY = 5,
    HALIGN_CENTER_CONTINUOUS = 6,
    HALIGN_DISTRIBUTED = 7,
    H_ALIGN_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} HAlignEnum;

/* Vertical alignment of cell text. */
typedef enum VAlignEnum KIV_ENUM_OF_INT {
    VALIGN_BOTTOM = 0,
    VALIGN_CENTER = 1,
    VALIGN_TOP = 2,
    VALIGN_JUSTIFY = 3,
    VALIGN_DISTRIBUTED = 4,
    V_ALIGN_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} VAlignEnum;

/* Underlining of a font. */
typedef enum UnderlineEnum KIV_ENUM_OF_INT {
    UNDERLINE_NONE = 0,
    UNDERLINE_SINGLE = 1,
    UNDERLINE_SINGLE_ACCOUNTING = 2,
    UNDERLINE_DOUBLE = 3,
    UNDERLINE_DOUBLE_ACCOUNTING = 4,
    UNDERLINE_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} UnderlineEnum;

/* Position of text against the baseline. */
typedef enum VertAlignRunEnum KIV_ENUM_OF_INT {
    VERTALIGN_BASELINE = 0,
    VERTALIGN_SUBSCRIPT = 1,
    VERTALIGN_SUPERSCRIPT = 2,
    VERT_ALIGN_RUN_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} VertAlignRunEnum;

/* Function of a table column's totals-row cell. */
typedef enum TotalsFuncEnum KIV_ENUM_OF_INT {
    TOTALS_FUNC_NONE = 0,
    TOTALS_FUNC_SUM = 1,
    TOTALS_FUNC_AVERAGE = 2,
    TOTALS_FUNC_COUNT = 3,
    TOTALS_FUNC_COUNT_NUMS = 4,
    TOTALS_FUNC_CUSTOM = 5,
    TOTALS_FUNC_MIN = 6,
    TOTALS_FUNC_MAX = 7,
    TOTALS_FUNC_STDDEV = 8,
    TOTALS_FUNC_VAR = 9,
    TOTALS_FUNC_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} TotalsFuncEnum;

/* Actions a protected sheet refuses, a bit set: a set bit protects the
   action, a clear one leaves it allowed. Values are not range-checked; bits
   from 15 up are ignored. PROTECT_DEFAULT protects everything but selecting
   cells, PROTECT_ALL everything. */
typedef enum SheetProtectEnum KIV_ENUM_OF_INT {
    PROTECT_NONE = 0,
    PROTECT_SELECT_LOCKED_CELLS = 1 << 0,
    PROTECT_SELECT_UNLOCKED_CELLS = 1 << 1,
    PROTECT_OBJECTS = 1 << 2,
    PROTECT_SCENARIOS = 1 << 3,
    PROTECT_FORMAT_CELLS = 1 << 4,
    PROTECT_FORMAT_COLUMNS = 1 << 5,
    PROTECT_FORMAT_ROWS = 1 << 6,
    PROTECT_INSERT_COLUMNS = 1 << 7,
    PROTECT_INSERT_ROWS = 1 << 8,
    PROTECT_INSERT_HYPERLINKS = 1 << 9,
    PROTECT_DELETE_COLUMNS = 1 << 10,
    PROTECT_DELETE_ROWS = 1 << 11,
    PROTECT_SORT = 1 << 12,
    PROTECT_AUTOFILTER = 1 << 13,
    PROTECT_PIVOTTABLES = 1 << 14,
    PROTECT_DEFAULT = 4095,
    PROTECT_ALL = 32767,
    SHEET_PROTECT_ENUM_INT_SIZE = KIV_ENUM_INT_SIZE
} SheetProtectEnum;

#endif /* KIV_INTERFACE_ENUM_H */
