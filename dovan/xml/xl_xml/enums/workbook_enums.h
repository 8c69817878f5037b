// Enumerations of the workbook part and of a sheet's visibility.
#pragma once

#include "common/include/enum_names.h"

namespace kiv::mta {

KIV_XML_ENUM(conformance_class_enum, strict, transitional);
KIV_XML_ENUM(sheet_state_enum, visible, hidden, veryHidden);
KIV_XML_ENUM(calc_mode_enum, ___auto, autoNoTable, manual);
KIV_XML_ENUM(ref_mode_enum, A1, R1C1);
KIV_XML_ENUM(comments_enum, commIndAndComment, commIndicator, commNone);
KIV_XML_ENUM(objects_enum, none, all, placeholders);
KIV_XML_ENUM(smart_tag_show_enum, none, all, noIndicator);
KIV_XML_ENUM(target_screen_size_enum, ___544x376, ___640x480, ___800x600, ___720x512, ___1024x768, ___1152x882,
             ___1152x900, ___1280x1024, ___1600x1200, ___1800x1440, ___1920x1200);
KIV_XML_ENUM(update_links_enum, always, never, userSet);

// Lookups of XML names; each throws std::runtime_error for a name not in its list.
KIV_XML_ENUM_READ(conformance_class_enum)
KIV_XML_ENUM_READ(sheet_state_enum)
KIV_XML_ENUM_READ(calc_mode_enum)
KIV_XML_ENUM_READ(ref_mode_enum)
KIV_XML_ENUM_READ(comments_enum)
KIV_XML_ENUM_READ(objects_enum)
KIV_XML_ENUM_READ(smart_tag_show_enum)
KIV_XML_ENUM_READ(target_screen_size_enum)
KIV_XML_ENUM_READ(update_links_enum)

}  // namespace kiv::mta
