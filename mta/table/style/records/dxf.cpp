/*
 * Compares two differential formats part by part, where a part that is left out differs from one
 * given with default values.
 */
#include "mta/table/style/records/dxf.h"

namespace kiv::mta {

namespace {
template <class T, class Eq>
bool same_part(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
    if (a.has_value() != b.has_value()) return false;
    // Presence already matches here, so a set `a` means `b` is set too and both can be
    // dereferenced.
    return !a || eq(*a, *b);
}
}  // namespace

bool dxf_t::operator==(const dxf_t& o) const {
    auto by_value = [](const auto& x, const auto& y) { return x == y; };
    return same_part(numFmt, o.numFmt, by_value) && same_part(font, o.font, by_value) &&
           same_part(fill, o.fill, same_fill) && same_part(border, o.border, by_value) &&
           same_part(alignment, o.alignment, by_value) && same_part(protection, o.protection, by_value) &&
           ext_lst == o.ext_lst;
}

}  // namespace kiv::mta
