// A differential format: every part optional.
#pragma once

#include "mta/table/style/records/alignment.h"
#include "mta/table/style/records/border.h"
#include "mta/table/style/records/fill.h"
#include "mta/table/style/records/font.h"

#include <optional>
#include <string>
#include <utility>

namespace kiv::mta {

struct dxf_t {
    std::optional<std::pair<int, std::string>> numFmt;  // {id, code}
    std::optional<font_t> font;
    std::optional<fill_t> fill;
    std::optional<border_t> border;
    std::optional<alignment_t> alignment;
    std::optional<Protection> protection;
    // The format's extLst as read (a checkbox and other features the model
    // does not hold), with the declarations of the prefixes it uses; empty
    // when it has none.
    std::string ext_lst;

    // Part by part: two absent parts are equal, absent and present unequal, two
    // present parts compared by value (fills through same_fill); the extLst
    // texts equal.
    bool operator==(const dxf_t& other) const;
};

}  // namespace kiv::mta
