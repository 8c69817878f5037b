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

constexpr std::size_t name_count = std::size(stored_names);

// The names after their prefix, in the same order: the prefix is stripped
// once, when the library is built.
constexpr std::array<std::string_view, name_count> bare_names = [] {
    std::array<std::string_view, name_count> bare{};
    for (std::size_t i = 0; i < name_count; ++i) bare[i] = without_prefix(stored_names[i]);
    return bare;
}();

constexpr bool ordered() {
    for (std::size_t i = 1; i < name_count; ++i) {
        if (!(bare_names[i - 1] < bare_names[i])) return false;
    }
    return true;
}
static_assert(ordered(), "stored_names must be ordered by the name after the prefix");

constexpr bool upper_case() {
    for (std::string_view bare : bare_names) {
        if (bare.empty() || bare[0] < 'A' || bare[0] > 'Z') return false;
        for (char c : bare)
            if (c >= 'a' && c <= 'z') return false;
    }
    return true;
}
static_assert(upper_case(), "the names after the prefix begin with a capital letter and hold no small one");

// The longest name after its prefix; longer names are none of these.
constexpr std::size_t longest = [] {
    std::size_t n = 0;
    for (std::string_view bare : bare_names) n = std::max(n, bare.size());
    return n;
}();

// For each first letter A..Z, where its names begin in bare_names (and, at
// 26, the end): a typed name is looked for among a handful.
constexpr std::array<std::size_t, 27> first_of_letter = [] {
    std::array<std::size_t, 27> first{};
    std::size_t i = 0;
    for (std::size_t letter = 0; letter < 26; ++letter) {
        while (i < name_count && static_cast<std::size_t>(bare_names[i][0] - 'A') < letter) ++i;
        first[letter] = i;
    }
    first[26] = name_count;
    return first;
}();

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The order of `bare` against `name` with its letters taken as capitals
// (<0, 0, >0), without copying either.
int compare_nocase(std::string_view bare, std::string_view name) {
    const std::size_t n = std::min(bare.size(), name.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(bare[i]);
        const auto b = static_cast<unsigned char>(upper(name[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return bare.size() == name.size() ? 0 : (bare.size() < name.size() ? -1 : 1);
}

}  // namespace

std::string_view stored_function_name(std::string_view name) {
    if (name.empty() || name.size() > longest) return {};
    const char first = upper(name[0]);
    if (first < 'A' || first > 'Z') return {};
    const auto letter = static_cast<std::size_t>(first - 'A');
    // A binary search among the names of that first letter.
    std::size_t low = first_of_letter[letter];
    std::size_t high = first_of_letter[letter + 1];
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const int order = compare_nocase(bare_names[mid], name);
        if (order == 0) return stored_names[mid];
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return {};
}

std::span<const std::string_view> stored_function_names() { return stored_names; }

}  // namespace kiv::mta::formula
