#include "mta/table/style/records/font.h"

namespace kiv::mta {

bool font_t::operator==(const font_t& o) const {
    if (this == &o) return true;
    return name == o.name && sz == o.sz && kiv::same_color(color, o.color) && family == o.family &&
           scheme == o.scheme && charset == o.charset && underline == o.underline && vertAlign == o.vertAlign &&
           b == o.b && i == o.i && strike == o.strike && outline == o.outline && shadow == o.shadow &&
           condense == o.condense && extend == o.extend;
}

}  // namespace kiv::mta
