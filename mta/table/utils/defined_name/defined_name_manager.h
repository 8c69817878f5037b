// The defined names of a workbook, shared by the tables of one group.
#pragma once

namespace kiv::mta {

class defined_name_manager {
public:
    defined_name_manager() = default;
    defined_name_manager(const defined_name_manager&) = delete;
    defined_name_manager& operator=(const defined_name_manager&) = delete;
};

}  // namespace kiv::mta
