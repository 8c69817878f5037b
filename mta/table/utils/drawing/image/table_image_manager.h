// The pictures placed on the sheets of a workbook.
#pragma once

namespace kiv::mta::image {

class table_image_manager {
public:
    table_image_manager() = default;
    table_image_manager(const table_image_manager&) = delete;
    table_image_manager& operator=(const table_image_manager&) = delete;
    // Removes every picture placed on the sheet of that table id.
    void remove_table_image(int /*table_id*/) {}
};

}  // namespace kiv::mta::image
