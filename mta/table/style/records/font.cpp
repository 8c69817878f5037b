/*
 * Compares font records, counting the marks of properties given as off only where they have an
 * effect.
 */
#include "mta/table/style/records/font.h"

#include <iterator>

namespace kiv::mta {

bool font_t::operator==(const font_t& o) const {
    if (this == &o) return true;
    return name == o.name && sz == o.sz && kiv::same_color(color, o.color) && family == o.family &&
           scheme == o.scheme && charset == o.charset && underline == o.underline && vertAlign == o.vertAlign &&
           b == o.b && i == o.i && strike == o.strike && outline == o.outline && shadow == o.shadow &&
           condense == o.condense && extend == o.extend && given_off() == o.given_off();
}

uint16_t font_t::given_off() const {
    if (!given) return 0;
    uint16_t on = 0;
    // The order must follow the bits of given_t: entry k stands for bit 1 << k, so underline at
    // index 7 matches 0x080.
    const bool values[] = {b,         i,          strike,         outline,     shadow,      condense,
                           extend,    underline != 0, vertAlign != 0, scheme != 0, family != 0, charset != 0};
    for (size_t k = 0; k < std::size(values); ++k)
        if (values[k]) on = uint16_t(on | 1u << k);
    // With given 0x003, b true and i false, only 0x002 (italic off) remains.
    return uint16_t(given & ~on);
}

}  // namespace kiv::mta
