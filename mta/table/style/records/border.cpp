/*
 * Decides when two border records count as the same; the header derives line_style's == by
 * negating the != defined here.
 */
#include "mta/table/style/records/border.h"

namespace kiv::mta {

bool line_style::operator!=(const line_style& o) const {
    return style != o.style || !kiv::same_color(color, o.color);
}

bool border_t::operator==(const border_t& o) const {
    // Keeps a border with a NaN tint equal to itself.
    if (this == &o) return true;
    return left == o.left && right == o.right && top == o.top && bottom == o.bottom && horizontal == o.horizontal &&
           vertical == o.vertical && diagonal == o.diagonal && (flags & used_bits) == (o.flags & used_bits);
}

}  // namespace kiv::mta
