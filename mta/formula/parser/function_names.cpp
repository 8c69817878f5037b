/*
 * Translates function names to numbers and back, and gives the prefix that a function's name
 * carries in a stored file. One constant table is the source: a row's position is its number, and
 * two lookup structures are derived from it before the first query. A hash map leads from name to
 * number; a vector indexed by number leads back to name and prefix. The vector is filled from the
 * map and borrows its keys, so the map must be built first and stay unchanged. An unknown name
 * gives 0, an unknown number an empty text.
 */
#include "mta/formula/parser/function_names.h"

#include "mta/formula/parser/stored_function_names.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace kiv::mta::formula {

namespace {

// One table row. The number is not written here but follows from the position: ABS is 1, ACCRINT
// 2, ACOT 6. Inserting, removing or moving a row therefore renumbers the rows after it, which
// matters to code that keeps or compares numbers.
struct function_row_t {
    // Must be in upper case, since lookups fold the searched name to upper case and then compare
    // exactly.
    const char* name;
    // Copied unchanged into the map entry; the lookups below do not read it.
    int flags;
};

// The built-in functions in number order: the first is number 1.
constexpr function_row_t function_rows[] = {
    {"ABS", 0}, {"ACCRINT", 0}, {"ACCRINTM", 0}, {"ACOS", 0}, {"ACOSH", 0}, {"ACOT", 2}, {"ACOTH", 2},
    {"AGGREGATE", 0}, {"ADDRESS", 0}, {"AMORDEGRC", 0}, {"AMORLINC", 0}, {"AND", 0}, {"ARABIC", 2},
    {"AREAS", 0}, {"ARRAYTOTEXT", 6}, {"ASC", 0}, {"ASIN", 0}, {"ASINH", 0}, {"ATAN", 0}, {"ATAN2", 0},
    {"ATANH", 0}, {"AVEDEV", 0}, {"AVERAGE", 0}, {"AVERAGEA", 0}, {"AVERAGEIF", 0}, {"AVERAGEIFS", 0},
    {"BAHTTEXT", 0}, {"BASE", 0}, {"BESSELI", 0}, {"BESSELJ", 0}, {"BESSELK", 0}, {"BESSELY", 0},
    {"BETADIST", 0}, {"BETA.DIST", 1}, {"BETAINV", 0}, {"BETA.INV", 1}, {"BIN2DEC", 0}, {"BIN2HEX", 0},
    {"BIN2OCT", 0}, {"BINOMDIST", 0}, {"BINOM.DIST", 1}, {"BINOM.DIST.RANGE", 2}, {"BINOM.INV", 1},
    {"BITAND", 2}, {"BITLSHIFT", 2}, {"BITOR", 2}, {"BITRSHIFT", 2}, {"BITXOR", 2}, {"CALL", 0}, {"CEILING", 0},
    {"CEILING.MATH", 2}, {"CEILING.PRECISE", 0}, {"CELL", 0}, {"CHAR", 0}, {"CHIDIST", 0}, {"CHIINV", 0},
    {"CHITEST", 0}, {"CHISQ.DIST", 1}, {"CHISQ.DIST.RT", 1}, {"CHISQ.INV", 1}, {"CHISQ.INV.RT", 1},
    {"CHISQ.TEST", 1}, {"CHOOSE", 0}, {"CLEAN", 0}, {"CODE", 0}, {"COLUMN", 0}, {"COLUMNS", 0}, {"COMBIN", 0},
    {"COMBINA", 2}, {"COMPLEX", 0}, {"CONCAT", 4}, {"CONCATENATE", 0}, {"CONFIDENCE", 0},
    {"CONFIDENCE.NORM", 1}, {"CONFIDENCE.T", 1}, {"CONVERT", 0}, {"CORREL", 0}, {"COS", 0}, {"COSH", 0},
    {"COT", 2}, {"COTH", 2}, {"COUNT", 0}, {"COUNTA", 0}, {"COUNTBLANK", 0}, {"COUNTIF", 0}, {"COUNTIFS", 0},
    {"COUPDAYBS", 0}, {"COUPDAYS", 0}, {"COUPDAYSNC", 0}, {"COUPNCD", 0}, {"COUPNUM", 0}, {"COUPPCD", 0},
    {"COVAR", 0}, {"COVARIANCE.P", 1}, {"COVARIANCE.S", 1}, {"CRITBINOM", 0}, {"CSC", 2}, {"CSCH", 2},
    {"CUBEKPIMEMBER", 0}, {"CUBEMEMBER", 0}, {"CUBEMEMBERPROPERTY", 0}, {"CUBERANKEDMEMBER", 0}, {"CUBESET", 0},
    {"CUBESETCOUNT", 0}, {"CUBEVALUE", 0}, {"CUMIPMT", 0}, {"CUMPRINC", 0}, {"DATE", 0}, {"DATEDIF", 0},
    {"DATEVALUE", 0}, {"DAVERAGE", 0}, {"DAY", 0}, {"DAYS", 2}, {"DAYS360", 0}, {"DB", 0}, {"DBCS", 2},
    {"DCOUNT", 0}, {"DCOUNTA", 0}, {"DDB", 0}, {"DEC2BIN", 0}, {"DEC2HEX", 0}, {"DEC2OCT", 0}, {"DECIMAL", 2},
    {"DEGREES", 0}, {"DELTA", 0}, {"DEVSQ", 0}, {"DGET", 0}, {"DISC", 0}, {"DMAX", 0}, {"DMIN", 0},
    {"DOLLAR", 0}, {"DOLLARDE", 0}, {"DOLLARFR", 0}, {"DPRODUCT", 0}, {"DSTDEV", 0}, {"DSTDEVP", 0},
    {"DSUM", 0}, {"DURATION", 0}, {"DVAR", 0}, {"DVARP", 0}, {"EDATE", 0}, {"EFFECT", 0}, {"ENCODEURL", 2},
    {"EOMONTH", 0}, {"ERF", 0}, {"ERF.PRECISE", 1}, {"ERFC", 0}, {"ERFC.PRECISE", 1}, {"ERROR.TYPE", 0},
    {"EUROCONVERT", 0}, {"EVEN", 0}, {"EXACT", 0}, {"EXP", 0}, {"EXPON.DIST", 1}, {"EXPONDIST", 0}, {"FACT", 0},
    {"FACTDOUBLE", 0}, {"FALSE", 0}, {"F.DIST", 1}, {"FDIST", 0}, {"F.DIST.RT", 1}, {"FILTER", 6},
    {"FILTERXML", 2}, {"FIND", 0}, {"FINDB", 0}, {"F.INV", 1}, {"F.INV.RT", 1}, {"FINV", 0}, {"FISHER", 0},
    {"FISHERINV", 0}, {"FIXED", 0}, {"FLOOR", 0}, {"FLOOR.MATH", 2}, {"FLOOR.PRECISE", 0}, {"FORECAST", 0},
    {"FORECAST.ETS", 3}, {"FORECAST.ETS.CONFINT", 3}, {"FORECAST.ETS.SEASONALITY", 3}, {"FORECAST.ETS.STAT", 3},
    {"FORECAST.LINEAR", 3}, {"FORMULATEXT", 2}, {"FREQUENCY", 0}, {"F.TEST", 1}, {"FTEST", 0}, {"FV", 0},
    {"FVSCHEDULE", 0}, {"GAMMA", 2}, {"GAMMA.DIST", 1}, {"GAMMADIST", 0}, {"GAMMA.INV", 1}, {"GAMMAINV", 0},
    {"GAMMALN", 0}, {"GAMMALN.PRECISE", 1}, {"GAUSS", 2}, {"GCD", 0}, {"GEOMEAN", 0}, {"GESTEP", 0},
    {"GETPIVOTDATA", 0}, {"GROWTH", 0}, {"HARMEAN", 0}, {"HEX2BIN", 0}, {"HEX2DEC", 0}, {"HEX2OCT", 0},
    {"HLOOKUP", 0}, {"HOUR", 0}, {"HYPERLINK", 0}, {"HYPGEOM.DIST", 0}, {"HYPGEOMDIST", 0}, {"IF", 0},
    {"IFERROR", 0}, {"IFNA", 2}, {"IFS", 4}, {"IMABS", 0}, {"IMAGINARY", 0}, {"IMARGUMENT", 0},
    {"IMCONJUGATE", 0}, {"IMCOS", 0}, {"IMCOSH", 2}, {"IMCOT", 2}, {"IMCSC", 2}, {"IMCSCH", 2}, {"IMDIV", 0},
    {"IMEXP", 0}, {"IMLN", 0}, {"IMLOG10", 0}, {"IMLOG2", 0}, {"IMPOWER", 0}, {"IMPRODUCT", 0}, {"IMREAL", 0},
    {"IMSEC", 2}, {"IMSECH", 2}, {"IMSIN", 0}, {"IMSINH", 2}, {"IMSQRT", 0}, {"IMSUB", 0}, {"IMSUM", 0},
    {"IMTAN", 2}, {"INDEX", 0}, {"INDIRECT", 0}, {"INFO", 0}, {"INT", 0}, {"INTERCEPT", 0}, {"INTRATE", 0},
    {"IPMT", 0}, {"IRR", 0}, {"ISBLANK", 0}, {"ISERR", 0}, {"ISERROR", 0}, {"ISEVEN", 0}, {"ISFORMULA", 2},
    {"ISLOGICAL", 0}, {"ISNA", 0}, {"ISNONTEXT", 0}, {"ISNUMBER", 0}, {"ISODD", 0}, {"ISREF", 0}, {"ISTEXT", 0},
    {"ISO.CEILING", 2}, {"ISOWEEKNUM", 2}, {"ISPMT", 0}, {"JIS", 0}, {"KURT", 0}, {"LARGE", 0}, {"LCM", 0},
    {"LEFT", 0}, {"LEFTB", 0}, {"LEN", 0}, {"LENB", 0}, {"LET", 6}, {"LINEST", 0}, {"LN", 0}, {"LOG", 0},
    {"LOG10", 0}, {"LOGEST", 0}, {"LOGINV", 0}, {"LOGNORM.DIST", 1}, {"LOGNORMDIST", 0}, {"LOGNORM.INV", 1},
    {"LOOKUP", 0}, {"LOWER", 0}, {"MATCH", 0}, {"MAX", 0}, {"MAXA", 0}, {"MAXIFS", 4}, {"MDETERM", 0},
    {"MDURATION", 0}, {"MEDIAN", 0}, {"MID", 0}, {"MIDB", 0}, {"MIN", 0}, {"MINIFS", 4}, {"MINA", 0},
    {"MINUTE", 0}, {"MINVERSE", 0}, {"MIRR", 0}, {"MMULT", 0}, {"MOD", 0}, {"MODE", 0}, {"MODE.MULT", 1},
    {"MODE.SNGL", 1}, {"MONTH", 0}, {"MROUND", 0}, {"MULTINOMIAL", 0}, {"MUNIT", 2}, {"N", 0}, {"NA", 0},
    {"NEGBINOM.DIST", 1}, {"NEGBINOMDIST", 0}, {"NETWORKDAYS", 0}, {"NETWORKDAYS.INTL", 1}, {"NOMINAL", 0},
    {"NORM.DIST", 1}, {"NORMDIST", 0}, {"NORMINV", 0}, {"NORM.INV", 1}, {"NORM.S.DIST", 1}, {"NORMSDIST", 0},
    {"NORM.S.INV", 1}, {"NORMSINV", 0}, {"NOT", 0}, {"NOW", 0}, {"NPER", 0}, {"NPV", 0}, {"NUMBERVALUE", 2},
    {"OCT2BIN", 0}, {"OCT2DEC", 0}, {"OCT2HEX", 0}, {"ODD", 0}, {"ODDFPRICE", 0}, {"ODDFYIELD", 0},
    {"ODDLPRICE", 0}, {"ODDLYIELD", 0}, {"OFFSET", 0}, {"OR", 0}, {"PDURATION", 2}, {"PEARSON", 0},
    {"PERCENTILE.EXC", 1}, {"PERCENTILE.INC", 1}, {"PERCENTILE", 0}, {"PERCENTRANK.EXC", 1},
    {"PERCENTRANK.INC", 1}, {"PERCENTRANK", 0}, {"PERMUT", 0}, {"PERMUTATIONA", 2}, {"PHI", 0}, {"PHONETIC", 0},
    {"PI", 0}, {"PMT", 0}, {"POISSON.DIST", 1}, {"POISSON", 0}, {"POWER", 0}, {"PPMT", 0}, {"PRICE", 0},
    {"PRICEDISC", 0}, {"PRICEMAT", 0}, {"PROB", 0}, {"PRODUCT", 0}, {"PROPER", 0}, {"PV", 0}, {"QUARTILE", 0},
    {"QUARTILE.EXC", 1}, {"QUARTILE.INC", 1}, {"QUOTIENT", 0}, {"RADIANS", 0}, {"RAND", 0}, {"RANDARRAY", 6},
    {"RANDBETWEEN", 0}, {"RANK.AVG", 1}, {"RANK.EQ", 1}, {"RANK", 0}, {"RATE", 0}, {"RECEIVED", 0},
    {"REGISTER.ID", 0}, {"REPLACE", 0}, {"REPLACEB", 0}, {"REPT", 0}, {"RIGHT", 0}, {"RIGHTB", 0}, {"ROMAN", 0},
    {"ROUND", 0}, {"ROUNDDOWN", 0}, {"ROUNDUP", 0}, {"ROW", 0}, {"ROWS", 0}, {"RRI", 2}, {"RSQ", 0}, {"RTD", 0},
    {"SEARCH", 0}, {"SEARCHB", 0}, {"SEC", 2}, {"SECH", 2}, {"SECOND", 0}, {"SEQUENCE", 6}, {"SERIESSUM", 0},
    {"SHEET", 2}, {"SHEETS", 2}, {"SIGN", 0}, {"SIN", 0}, {"SINH", 0}, {"SKEW", 0}, {"SKEW.P", 2}, {"SLN", 0},
    {"SLOPE", 0}, {"SMALL", 0}, {"SORT", 6}, {"SORTBY", 6}, {"SQRT", 0}, {"SQRTPI", 0}, {"STANDARDIZE", 0},
    {"STOCKHISTORY", 0}, {"STDEV", 0}, {"STDEV.P", 1}, {"STDEV.S", 1}, {"STDEVA", 0}, {"STDEVP", 0},
    {"STDEVPA", 0}, {"STEYX", 0}, {"SUBSTITUTE", 0}, {"SUBTOTAL", 0}, {"SUM", 0}, {"SUMIF", 0}, {"SUMIFS", 0},
    {"SUMPRODUCT", 0}, {"SUMSQ", 0}, {"SUMX2MY2", 0}, {"SUMX2PY2", 0}, {"SUMXMY2", 0}, {"SWITCH", 6},
    {"SYD", 0}, {"T", 0}, {"TAN", 0}, {"TANH", 0}, {"TBILLEQ", 0}, {"TBILLPRICE", 0}, {"TBILLYIELD", 0},
    {"T.DIST", 1}, {"T.DIST.2T", 1}, {"T.DIST.RT", 1}, {"TDIST", 0}, {"TEXT", 0}, {"TEXTJOIN", 4}, {"TIME", 0},
    {"TIMEVALUE", 0}, {"T.INV", 1}, {"T.INV.2T", 1}, {"TINV", 0}, {"TODAY", 0}, {"TRANSPOSE", 0}, {"TREND", 0},
    {"TRIM", 0}, {"TRIMMEAN", 0}, {"TRUE", 0}, {"TRUNC", 0}, {"T.TEST", 1}, {"TTEST", 0}, {"TYPE", 0},
    {"UNICHAR", 2}, {"UNICODE", 2}, {"UNIQUE", 6}, {"UPPER", 0}, {"VALUE", 0}, {"VALUETOTEXT", 6}, {"VAR", 0},
    {"VAR.P", 1}, {"VAR.S", 1}, {"VARA", 0}, {"VARP", 0}, {"VARPA", 0}, {"VDB", 0}, {"VLOOKUP", 0},
    {"WEBSERVICE", 2}, {"WEEKDAY", 0}, {"WEEKNUM", 0}, {"WEIBULL", 0}, {"WEIBULL.DIST", 1}, {"WORKDAY", 0},
    {"WORKDAY.INTL", 1}, {"XIRR", 0}, {"XLOOKUP", 6}, {"XMATCH", 6}, {"XNPV", 0}, {"XOR", 2}, {"YEAR", 0},
    {"YEARFRAC", 0}, {"YIELD", 0}, {"YIELDDISC", 0}, {"YIELDMAT", 0}, {"Z.TEST", 1}, {"ZTEST", 0},
};

using function_map_t = std::unordered_map<std::string, buildin_func::buildin_func_info_t>;

// Turns the table into the name-to-number map, counting rows from 1 so that 0 stays free to mean
// "no such function".
function_map_t build_functions() {
    function_map_t map;
    map.max_load_factor(1.0f);
    int number = 0;
    // The counter advances even when emplace finds the name already present and keeps the earlier
    // entry. A repeated name would thus leave its second number unused, without shifting the rows
    // after it.
    for (const auto& row : function_rows) map.emplace(row.name, buildin_func::buildin_func_info_t{row.flags, ++number});
    return map;
}

// What a number leads back to. Both members are views that own nothing: the name points at a key
// of the function map, the prefix into the text returned by stored_function_name, so both texts
// must live as long as the entry. A default entry, with an empty name, marks a number without a
// function.
struct number_entry_t {
    std::string_view name;
    std::string_view prefix;
};

// Folds only the text, so the prefix must be passed in upper case; a lower-case letter in it would
// never match. "_xlfn.concat" matches "_XLFN." because the underscore and the dot compare as they
// are. Only ASCII letters are folded, independent of the locale, and an empty prefix matches any
// text.
bool is_prefix_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

namespace buildin_func {
// Built when the library is loaded; read-only afterwards.
const function_map_t buildin_functions = build_functions();
}  // namespace buildin_func

namespace {

// Name and file prefix of each number, index 0 unused.
std::vector<number_entry_t> build_numbers() {
    // One slot more than there are rows, so that a number is used directly as an index and the
    // last one still fits.
    std::vector<number_entry_t> out(std::size(function_rows) + 1);
    for (const auto& [name, info] : buildin_func::buildin_functions) {
        // The stored name ends with the name itself.
        const std::string_view stored = stored_function_name(name);
        // Cuts the name off the end and keeps what stands before it: for a stored name
        // _xlfn.CONCAT, 12 characters less the 6 of CONCAT leave "_xlfn.". An empty stored name
        // gives an empty prefix.
        const std::string_view prefix = stored.substr(0, stored.empty() ? 0 : stored.size() - name.size());
        // The map is walked in no particular order, so the entry's own number decides the slot.
        out[static_cast<std::size_t>(info.number)] = {name, prefix};
    }
    return out;
}

// Must stay below the definition of buildin_functions: objects at namespace scope in one source
// file are initialized in the order they are defined, and this one reads the finished map.
const std::vector<number_entry_t> by_number = build_numbers();

// The single check of a number for both lookups by number. Null means 0, a number past the table,
// or a slot left empty; otherwise the pointer goes into the constant vector and stays valid.
const number_entry_t* entry_of(function_opcode_t number) {
    // A negative number becomes a huge unsigned one here, so the upper bound below rejects it too.
    const auto n = static_cast<std::size_t>(number);
    return n > 0 && n < by_number.size() && !by_number[n].name.empty() ? &by_number[n] : nullptr;
}

}  // namespace

// Finds a name in any mix of ASCII case: "concat" and "Concat" both reach CONCAT. The name must
// come without a file prefix; one that still carries it is not found and gives 0.
function_opcode_t formula_function::function_opcode(std::string_view name) {
    // A copy is needed both for folding the letters and because the map is keyed by std::string.
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto it = buildin_func::buildin_functions.find(upper);
    return function_opcode_t{it == buildin_func::buildin_functions.end() ? 0 : it->second.number};
}

// Accepts a name as a file writes it, prefixed or plain. Whether the prefix is the one that
// belongs to the function is not checked: "_xlfn.SUM" gives the same number as "SUM".
function_opcode_t formula_function::file_function_opcode(std::string_view name) {
    // The order matters, as each prefix is removed at most once. "_xlfn._xlws.FILTER" becomes
    // "_xlws.FILTER", then "FILTER"; with the two prefixes swapped in the text, "_xlfn.FILTER"
    // would remain and give 0.
    for (std::string_view prefix : {std::string_view("_XLFN."), std::string_view("_XLWS.")}) {
        if (is_prefix_nocase(name, prefix)) name.remove_prefix(prefix.size());
    }
    return function_opcode(name);
}

// Returns the table's upper-case spelling, whatever case the name was looked up with: "abs" gives
// 1, and 1 gives "ABS". The view points into the constant map, so callers need not copy it while
// the program runs.
std::string_view formula_function::get_function_name(function_opcode_t number) {
    const number_entry_t* entry = entry_of(number);
    return entry ? entry->name : std::string_view{};
}

// Put before the result of get_function_name, this gives the stored name again. An empty result
// has two meanings, a function stored without a prefix or an unknown number; an empty
// get_function_name for the same number tells the second from the first.
std::string_view formula_function::file_prefix(function_opcode_t number) {
    const number_entry_t* entry = entry_of(number);
    return entry ? entry->prefix : std::string_view{};
}

}  // namespace kiv::mta::formula
