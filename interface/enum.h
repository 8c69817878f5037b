/* Public enumerations of the library's interfaces (C and C++). */
#ifndef KIV_INTERFACE_ENUM_H
#define KIV_INTERFACE_ENUM_H

/* When formulas are recalculated. */
typedef enum CalcTypeEnum {
    CALC_AUTO = 0,          /* automatically */
    CALC_MANUAL = 1,        /* only on request */
    CALC_AUTO_NO_TABLE = 2  /* automatically, except data tables */
} CalcTypeEnum;

/* Visibility of a sheet tab. */
typedef enum SheetStateEnum {
    SHEET_VISIBLE = 0,
    SHEET_HIDDEN = 1,      /* hidden; the user can show it again */
    SHEET_VERY_HIDDEN = 2  /* hidden; only a program can show it again */
} SheetStateEnum;

/* ---- cells, sizes and sheet settings ---- */

/* The enumerations below take any int in C++ as in C, so that a value a C
   caller passes outside the list reaches the library's check intact. */
#ifdef __cplusplus
#define KIV_ENUM_OF_INT : int
#else
#define KIV_ENUM_OF_INT
#endif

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
    ERROR_SPILL = 9         /* "#SPILL!" */
} ErrorCodeEnum;

/* Page orientation of printing. */
typedef enum PageOrientEnum KIV_ENUM_OF_INT {
    ORIENT_DEFAULT = 0,
    ORIENT_LANDSCAPE = 1,
    ORIENT_PORTRAIT = 2
} PageOrientEnum;

/* How cell errors are printed. */
typedef enum PrintErrorEnum KIV_ENUM_OF_INT {
    PRINT_ERROR_BLANK = 0,
    PRINT_ERROR_DASH = 1,
    PRINT_ERROR_DISPLAYED = 2,
    PRINT_ERROR_NA = 3
} PrintErrorEnum;

/* Units of row heights. */
typedef enum RowHeightUnitEnum KIV_ENUM_OF_INT {
    ROW_HEIGHT_POINT = 0,
    ROW_HEIGHT_INCH = 1,
    ROW_HEIGHT_MM = 2
} RowHeightUnitEnum;

/* Units of column widths; a width in characters counts 8 pixels a character
   plus 5 pixels of padding. */
typedef enum ColWidthUnitEnum KIV_ENUM_OF_INT {
    COL_WIDTH_CHAR = 0,
    COL_WIDTH_INCH = 1,
    COL_WIDTH_MM = 2
} ColWidthUnitEnum;

#endif /* KIV_INTERFACE_ENUM_H */
