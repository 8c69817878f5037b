// A workbook's style service: turns cell settings into style ids and back.
// A style id is the 16-bit index of a cell format, 0 being "normal".
#pragma once

namespace kiv::mta {

class style_manager_t {
public:
    style_manager_t() = default;
    virtual ~style_manager_t() = default;
    style_manager_t(const style_manager_t&) = delete;
    style_manager_t& operator=(const style_manager_t&) = delete;
};

}  // namespace kiv::mta
