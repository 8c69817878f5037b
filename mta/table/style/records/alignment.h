// Cell alignment and cell protection.
#pragma once

namespace kiv::mta {

struct alignment_t {
    int relativeIndent = 0;
    int indent = 0;
    int readingOrder = 0;
    int textRotation = 0;
    int horizontal = 0;       // h_align_enum
    int vertical = 0;         // v_align_enum
    bool wrapText = false;
    bool shrinkToFit = false;
    bool justifyLastLine = false;

    // All nine fields equal.
    bool operator==(const alignment_t&) const = default;
};

struct Protection {
    bool hidden = false;
    bool locked = true;

    bool operator==(const Protection&) const = default;
};

}  // namespace kiv::mta
