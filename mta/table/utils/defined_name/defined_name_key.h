// The key and the optional properties of a defined name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::mta {

// A defined name as callers name it: the name (a view, not owned) and its
// scope, -1 for the workbook or the id of a sheet (the table id of its grid).
struct defined_name_key {
    std::string_view name;
    int local_sheet_id = -1;
};

// Properties kept with a defined name; stored and copied, never interpreted.
struct defined_name_prop {
    // bit 0 function, 1 hidden, 2 publishToServer, 3 workbookParameter,
    // 4 xlm, 5 space-preserving marker
    std::uint32_t flags = 0;
    int function_group_id = -1;  // -1: none
    std::string comment;
    std::string custom_menu;
    std::string description;
    std::string help;
    std::string shortcut_key;
    std::string status_bar;
};

}  // namespace kiv::mta
