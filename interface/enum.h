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

#endif /* KIV_INTERFACE_ENUM_H */
