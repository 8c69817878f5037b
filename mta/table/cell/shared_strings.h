// The process-wide store of texts that text cells index. Each distinct text
// is kept once; indexes never change while the process runs.
#pragma once

#include <memory>
#include <string_view>

#include "mta/types/cell_types.h"

namespace kiv::mta {

class shared_strings_t {
public:
    shared_strings_t();
    ~shared_strings_t();
    shared_strings_t(const shared_strings_t&) = delete;
    shared_strings_t& operator=(const shared_strings_t&) = delete;

    // The index of the entry holding `text`, added when new.
    int add(xml_space_enum space, std::string_view text);
    // The entry's text (and its xml:space setting when `space` is not null);
    // an empty view for a bad index.
    std::string_view get_string(int index, xml_space_enum* space = nullptr) const;
    // Number of distinct texts.
    unsigned long size() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::mta
