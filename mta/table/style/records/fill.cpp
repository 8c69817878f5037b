/*
 * Compares fills and tells whether one gives anything at all; gradient geometry is matched with a
 * tolerance, colours and stop positions exactly.
 */
#include "mta/table/style/records/fill.h"

#include <algorithm>
#include <cmath>

namespace kiv::mta {

namespace {
// Absolute, not relative; NaN is near nothing, itself included.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-06; }
}  // namespace

bool gradien_fill::operator==(const gradien_fill& o) const {
    return type == o.type && near(degree, o.degree) && near(left, o.left) && near(right, o.right) &&
           near(top, o.top) && near(bottom, o.bottom) &&
           std::equal(stops.begin(), stops.end(), o.stops.begin(), o.stops.end(), [](const Stop& a, const Stop& b) {
               return kiv::same_color(a.color, b.color) && a.position == b.position;
           });
}

bool fill_t::empty() const {
    // The gradient test inherits the tolerance, so an angle of 0.0000005 still counts as empty.
    return !has_pattern() && fgColor.is_none() && bgColor.is_none() && gradient == gradien_fill{};
}

bool same_fill(const fill_t& a, const fill_t& b) {
    return a.patternType == b.patternType && a.has_pattern() == b.has_pattern() &&
           kiv::same_color(a.fgColor, b.fgColor) && kiv::same_color(a.bgColor, b.bgColor) && a.gradient == b.gradient;
}

}  // namespace kiv::mta
