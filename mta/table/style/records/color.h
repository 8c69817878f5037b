// A colour reference of the style records: automatic, indexed, theme or ARGB, with a tint.
#pragma once

#include <cstdint>

namespace kiv {

struct color_t {
    // Marks of the parts a colour gives although their value is 0: theme 0,
    // indexed 0 and rgb 00000000 are colours of their own (the first theme
    // colour, the first palette entry, transparent black). A part with a value
    // other than 0 is given without its mark.
    enum given_t : uint8_t { given_indexed = 1, given_theme = 2, given_rgb = 4 };

    bool auto_ = false;     // automatic colour (XML "auto")
    uint8_t given = 0;      // given_t marks
    uint16_t indexed = 0;   // index into the indexed colour palette
    uint16_t theme = 0;     // theme colour index
    uint64_t rgb = 0;       // ARGB in the low 32 bits, alpha in the top byte
    double tint = 0.0;      // tint applied to the colour

    bool has_indexed() const { return indexed != 0 || (given & given_indexed) != 0; }
    bool has_theme() const { return theme != 0 || (given & given_theme) != 0; }
    bool has_rgb() const { return rgb != 0 || (given & given_rgb) != 0; }

    // The palette entry, given also when it is 0.
    void set_indexed(uint16_t index) {
        indexed = index;
        given |= given_indexed;
    }
    // A theme colour, given also when it is 0; the colour has no rgb value then.
    void set_theme(uint16_t index) {
        theme = index;
        rgb = 0;
        given = uint8_t((given | given_theme) & ~given_rgb);
    }
    // An ARGB value, given also when it is 0; the colour names no theme colour then.
    void set_rgb(uint64_t argb) {
        rgb = argb;
        theme = 0;
        given = uint8_t((given | given_rgb) & ~given_theme);
    }

    // True when the colour gives nothing: not automatic, no indexed, theme or
    // rgb part, tint 0.
    bool is_none() const { return !auto_ && !has_indexed() && !has_theme() && !has_rgb() && tint == 0.0; }
};

// Whether two colours are the same: every field equal, the tint exactly (a NaN tint
// is never the same), and the same parts given. Colours have no operator==: the
// records that hold them compare through this.
inline bool same_color(const color_t& a, const color_t& b) {
    return a.auto_ == b.auto_ && a.indexed == b.indexed && a.rgb == b.rgb && a.theme == b.theme &&
           a.tint == b.tint && a.has_indexed() == b.has_indexed() && a.has_theme() == b.has_theme() &&
           a.has_rgb() == b.has_rgb();
}

}  // namespace kiv
