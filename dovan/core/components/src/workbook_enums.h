// Enumerations of the workbook and worksheet records whose values occur in
// the XML of those parts; each is defined with the list of its XML names.
#pragma once

#include "dovan/xml/xl_xml/enums/sheet_enums.h"
#include "dovan/xml/xl_xml/enums/workbook_enums.h"
