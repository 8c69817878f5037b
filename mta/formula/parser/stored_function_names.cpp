#include "mta/formula/parser/stored_function_names.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kiv::mta::formula {

namespace {

// Ordered by the name after the prefix, so that a typed name is found by a
// binary search. Functions of the first edition, and CEILING.PRECISE's
// relatives ECMA.CEILING, ISO.CEILING, NETWORKDAYS.INTL and WORKDAY.INTL,
// are stored bare and are not listed. Two stored forms stand for operators:
// _xlfn.ANCHORARRAY(A1) for A1# and _xlfn.SINGLE(x) for @x.
constexpr std::string_view stored_names[] = {
    "_xlfn.ACOT", "_xlfn.ACOTH", "_xlfn.AGGREGATE", "_xlfn.ARABIC", "_xlfn.ARRAYTOTEXT", "_xlfn.BASE",
    "_xlfn.BETA.DIST", "_xlfn.BETA.INV", "_xlfn.BINOM.DIST", "_xlfn.BINOM.DIST.RANGE", "_xlfn.BINOM.INV",
    "_xlfn.BITAND", "_xlfn.BITLSHIFT", "_xlfn.BITOR", "_xlfn.BITRSHIFT", "_xlfn.BITXOR", "_xlfn.BYCOL",
    "_xlfn.BYROW", "_xlfn.CEILING.MATH", "_xlfn.CEILING.PRECISE", "_xlfn.CHISQ.DIST", "_xlfn.CHISQ.DIST.RT",
    "_xlfn.CHISQ.INV", "_xlfn.CHISQ.INV.RT", "_xlfn.CHISQ.TEST", "_xlfn.CHOOSECOLS", "_xlfn.CHOOSEROWS",
    "_xlfn.COMBINA", "_xlfn.CONCAT", "_xlfn.CONFIDENCE.NORM", "_xlfn.CONFIDENCE.T", "_xlfn.COT", "_xlfn.COTH",
    "_xlfn.COVARIANCE.P", "_xlfn.COVARIANCE.S", "_xlfn.CSC", "_xlfn.CSCH", "_xlfn.DAYS", "_xlfn.DECIMAL",
    "_xlfn.DROP", "_xlfn.ENCODEURL", "_xlfn.ERF.PRECISE", "_xlfn.ERFC.PRECISE", "_xlfn.EXPAND",
    "_xlfn.EXPON.DIST", "_xlfn.F.DIST", "_xlfn.F.DIST.RT", "_xlfn.F.INV", "_xlfn.F.INV.RT", "_xlfn.F.TEST",
    "_xlfn.FIELDVALUE", "_xlfn._xlws.FILTER", "_xlfn.FILTERXML", "_xlfn.FLOOR.MATH", "_xlfn.FLOOR.PRECISE",
    "_xlfn.FORECAST.ETS", "_xlfn.FORECAST.ETS.CONFINT", "_xlfn.FORECAST.ETS.SEASONALITY",
    "_xlfn.FORECAST.ETS.STAT", "_xlfn.FORECAST.LINEAR", "_xlfn.FORMULATEXT", "_xlfn.GAMMA", "_xlfn.GAMMA.DIST",
    "_xlfn.GAMMA.INV", "_xlfn.GAMMALN.PRECISE", "_xlfn.GAUSS", "_xlfn.GROUPBY", "_xlfn.HSTACK",
    "_xlfn.HYPGEOM.DIST", "_xlfn.IFNA", "_xlfn.IFS", "_xlfn.IMAGE", "_xlfn.IMCOSH", "_xlfn.IMCOT",
    "_xlfn.IMCSC", "_xlfn.IMCSCH", "_xlfn.IMSEC", "_xlfn.IMSECH", "_xlfn.IMSINH", "_xlfn.IMTAN",
    "_xlfn.ISFORMULA", "_xlfn.ISOMITTED", "_xlfn.ISOWEEKNUM", "_xlfn.LAMBDA", "_xlfn.LET", "_xlfn.LOGNORM.DIST",
    "_xlfn.LOGNORM.INV", "_xlfn.MAKEARRAY", "_xlfn.MAP", "_xlfn.MAXIFS", "_xlfn.MINIFS", "_xlfn.MODE.MULT",
    "_xlfn.MODE.SNGL", "_xlfn.MUNIT", "_xlfn.NEGBINOM.DIST", "_xlfn.NORM.DIST", "_xlfn.NORM.INV",
    "_xlfn.NORM.S.DIST", "_xlfn.NORM.S.INV", "_xlfn.NUMBERVALUE", "_xlfn.PDURATION", "_xlfn.PERCENTILE.EXC",
    "_xlfn.PERCENTILE.INC", "_xlfn.PERCENTOF", "_xlfn.PERCENTRANK.EXC", "_xlfn.PERCENTRANK.INC",
    "_xlfn.PERMUTATIONA", "_xlfn.PHI", "_xlfn.PIVOTBY", "_xlfn.POISSON.DIST", "_xlfn.PQSOURCE",
    "_xlfn._xlws.PY", "_xlfn.PYTHON_STR", "_xlfn.PYTHON_TYPE", "_xlfn.PYTHON_TYPENAME", "_xlfn.QUARTILE.EXC",
    "_xlfn.QUARTILE.INC", "_xlfn.QUERYSTRING", "_xlfn.RANDARRAY", "_xlfn.RANK.AVG", "_xlfn.RANK.EQ",
    "_xlfn.REDUCE", "_xlfn.REGEXEXTRACT", "_xlfn.REGEXREPLACE", "_xlfn.REGEXTEST", "_xlfn.RRI", "_xlfn.SCAN",
    "_xlfn.SEC", "_xlfn.SECH", "_xlfn.SEQUENCE", "_xlfn.SHEET", "_xlfn.SHEETS", "_xlfn.SKEW.P",
    "_xlfn._xlws.SORT", "_xlfn.SORTBY", "_xlfn.STDEV.P", "_xlfn.STDEV.S", "_xlfn.STOCKHISTORY", "_xlfn.SWITCH",
    "_xlfn.T.DIST", "_xlfn.T.DIST.2T", "_xlfn.T.DIST.RT", "_xlfn.T.INV", "_xlfn.T.INV.2T", "_xlfn.T.TEST",
    "_xlfn.TAKE", "_xlfn.TEXTAFTER", "_xlfn.TEXTBEFORE", "_xlfn.TEXTJOIN", "_xlfn.TEXTSPLIT", "_xlfn.TOCOL",
    "_xlfn.TOROW", "_xlfn.TRIMRANGE", "_xlfn.UNICHAR", "_xlfn.UNICODE", "_xlfn.UNIQUE", "_xlfn.VALUETOTEXT",
    "_xlfn.VAR.P", "_xlfn.VAR.S", "_xlfn.VSTACK", "_xlfn.WEBSERVICE", "_xlfn.WEIBULL.DIST", "_xlfn.WRAPCOLS",
    "_xlfn.WRAPROWS", "_xlfn.XLOOKUP", "_xlfn.XMATCH", "_xlfn.XOR", "_xlfn.Z.TEST",
};

constexpr std::string_view without_prefix(std::string_view stored) {
    for (std::string_view prefix : {std::string_view("_xlfn."), std::string_view("_xlws.")}) {
        if (stored.substr(0, prefix.size()) == prefix) stored.remove_prefix(prefix.size());
    }
    return stored;
}

constexpr bool ordered() {
    for (std::size_t i = 1; i < std::size(stored_names); ++i) {
        if (!(without_prefix(stored_names[i - 1]) < without_prefix(stored_names[i]))) return false;
    }
    return true;
}
static_assert(ordered(), "stored_names must be ordered by the name after the prefix");

// The longest name after its prefix; longer names are none of these.
constexpr std::size_t longest() {
    std::size_t n = 0;
    for (std::string_view s : stored_names) n = std::max(n, without_prefix(s).size());
    return n;
}

}  // namespace

std::string_view stored_function_name(std::string_view name) {
    constexpr std::size_t max = longest();
    if (name.empty() || name.size() > max) return {};
    std::array<char, max> upper{};
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view key(upper.data(), name.size());
    const auto* end = std::end(stored_names);
    const auto* it = std::lower_bound(std::begin(stored_names), end, key,
                                      [](std::string_view s, std::string_view k) { return without_prefix(s) < k; });
    return it != end && without_prefix(*it) == key ? *it : std::string_view{};
}

std::span<const std::string_view> stored_function_names() { return stored_names; }

}  // namespace kiv::mta::formula
