// One cell format as the styles part stores it (cellXfs and cellStyleXfs entries).
#pragma once

#include "mta/table/style/records/alignment.h"

#include <cstdint>
#include <string>

namespace kiv::mta {

// Apply flags of a cell format; the same values serve the style settings.
enum apply_flag : uint64_t {
    apply_number_format = 0x01,
    apply_font = 0x02,
    apply_fill = 0x04,
    apply_border = 0x08,
    apply_alignment = 0x10,
    apply_protection = 0x20,
    apply_all = 0x3F,
};

struct xf_t {
    // Bits of the bit byte. The style settings keep these two in the opposite order.
    enum bit : uint8_t { pivot_button = 0x01, quote_prefix = 0x02 };

    int xfId = 0;       // in cellXfs: index of the cell-style format it is based on
    int numFmtId = 0;   // number-format id
    int fontId = 0;     // index into the style sheet's fonts
    int fillId = 0;     // index into its fills
    int borderId = 0;   // index into its borders
    alignment_t alignment;
    Protection protection;
    uint8_t bits = 0;    // pivot_button, quote_prefix
    uint64_t apply = 0;  // apply_flag bits
    // The format's extLst as read (cell checkboxes and other features the
    // model does not hold), with the declarations of the prefixes it uses;
    // empty when it has none.
    std::string ext_lst;

    bool has(bit b) const { return (bits & b) != 0; }
    void set(bit b, bool on) { bits = on ? uint8_t(bits | b) : uint8_t(bits & ~b); }

    // Every field but xfId equal (the extLst text included).
    bool operator==(const xf_t& other) const;
};

}  // namespace kiv::mta
