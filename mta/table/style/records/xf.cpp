/*
 * Compares cell formats without xfId, so two that differ only in the cell style they are based on
 * are equal.
 */
#include "mta/table/style/records/xf.h"

namespace kiv::mta {

bool xf_t::operator==(const xf_t& o) const {
    return numFmtId == o.numFmtId && fontId == o.fontId && fillId == o.fillId && borderId == o.borderId &&
           alignment == o.alignment && protection == o.protection && bits == o.bits && apply == o.apply &&
           ext_lst == o.ext_lst;
}

}  // namespace kiv::mta
