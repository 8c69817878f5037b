// A colour reference of the style records: automatic, indexed, theme or ARGB, with a tint.
#pragma once

#include <cstdint>

namespace kiv {

struct color_t {
    bool auto_ = false;     // automatic colour (XML "auto")
    uint16_t indexed = 0;   // index into the indexed colour palette
    uint16_t theme = 0;     // theme colour index
    uint64_t rgb = 0;       // ARGB in the low 32 bits, alpha in the top byte; 0 means none
    double tint = 0.0;      // tint applied to the colour

    // True when every field is zero or false.
    bool is_none() const { return !auto_ && indexed == 0 && theme == 0 && rgb == 0 && tint == 0.0; }
};

// Whether two colours are the same: every field equal, the tint exactly (a NaN tint
// is never the same). Colours have no operator==: the records that hold them compare
// through this.
inline bool same_color(const color_t& a, const color_t& b) {
    return a.auto_ == b.auto_ && a.indexed == b.indexed && a.rgb == b.rgb && a.theme == b.theme &&
           a.tint == b.tint;
}

}  // namespace kiv
