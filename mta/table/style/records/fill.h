// A cell fill: a pattern with two colours, and a gradient.
#pragma once

#include "mta/table/style/records/color.h"

#include <vector>

namespace kiv::mta {

// The gradient part of a fill.
struct gradien_fill {
    // One gradient stop.
    struct Stop {
        kiv::color_t color;
        double position = 0.0;
    };

    int type = 0;          // gradient_type_enum: 0 linear, 1 path
    double left = 0.0;     // path gradient box
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    double degree = 0.0;   // angle of a linear gradient
    std::vector<Stop> stops;  // in document order

    // Same type, the five numbers within 1e-6 of each other, and the same stops
    // (same colour, exactly the same position) in the same order.
    bool operator==(const gradien_fill& other) const;
};

struct fill_t {
    int patternType = 0;   // pattern_type_enum: 0 none, 1 solid, 11 gray125
    kiv::color_t fgColor;  // pattern foreground
    kiv::color_t bgColor;  // pattern background
    gradien_fill gradient;
    // Whether a differential format gives its pattern type also when it is
    // "none": such a fill takes the cell's pattern away, where one without a
    // type keeps the cell's (and a colour alone then reads as solid). Only
    // differential formats read from a styles part set it.
    bool pattern_given = false;

    // Whether the fill gives a pattern type: one other than none, or none given.
    bool has_pattern() const { return patternType != 0 || pattern_given; }

    // True for a fill equal to a default one: no pattern type given, no
    // colours, default gradient.
    bool empty() const;
};

// Whether two fills are the same: pattern type (a type none given differs from
// none left out), both colours, then the gradient.
// Fills have no operator== of their own; deduplication compares through this.
bool same_fill(const fill_t& a, const fill_t& b);

}  // namespace kiv::mta
