/* The public enumerations keep the size of an int in a C program built with
   enumerations as small as their values allow (-fshort-enums), the size the
   library was built with. The checks fail at compile time. */
#include <stddef.h>

#include "interface/kiv.h"

#define SIZE_OF_INT(type) typedef char type##_is_int[sizeof(type) == sizeof(int) ? 1 : -1]

SIZE_OF_INT(CalcTypeEnum);
SIZE_OF_INT(SheetStateEnum);
SIZE_OF_INT(ErrorCodeEnum);
SIZE_OF_INT(PageOrientEnum);
SIZE_OF_INT(PrintErrorEnum);
SIZE_OF_INT(RowHeightUnitEnum);
SIZE_OF_INT(ColWidthUnitEnum);
SIZE_OF_INT(BorderIndexEnum);
SIZE_OF_INT(BorderStyleEnum);
SIZE_OF_INT(PatternTypeEnum);
SIZE_OF_INT(HAlignEnum);
SIZE_OF_INT(VAlignEnum);
SIZE_OF_INT(UnderlineEnum);
SIZE_OF_INT(VertAlignRunEnum);
SIZE_OF_INT(TotalsFuncEnum);
SIZE_OF_INT(SheetProtectEnum);

int main(void) {
    /* An enumeration argument still reaches the library intact. */
    kiv_document* doc = doc_create();
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "Data");
    int ok = ws_set_error(ws, 1, 1, ERROR_NA) == 1 && ws_get_error(ws, 1, 1) == ERROR_NA;
    ok = ok && ws_protect(ws, PROTECT_ALL, NULL) == 1;
    doc_release(doc);
    return ok ? 0 : 1;
}
