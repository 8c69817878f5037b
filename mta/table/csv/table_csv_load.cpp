// Table::load_csv: what each CSV field becomes in the table.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/include/datetime.h"
#include "common/include/datetime_parser.h"
#include "common/include/errors.h"
#include "mta/table/csv/csv_number_parsers.h"
#include "mta/table/csv/csv_policy.h"
#include "mta/table/csv/csv_reader.h"
#include "mta/table/style/settings/style_settings.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

// Built-in number formats given to converted fields.
constexpr int numfmt_number = 4;       // "#,##0.00"
constexpr int numfmt_percent = 10;     // "0.00%"
constexpr int numfmt_fraction = 12;    // "# ?/?"
constexpr int date_numfmt = 14;        // the table's date format
constexpr const char* date_code = "yyyy-mm-dd";
constexpr const char* datetime_code = "yyyy-mm-dd hh:mm:ss";

// Column actions cached per column: not looked up yet, and no rule.
constexpr int rule_unknown = std::numeric_limits<int>::min();
constexpr int no_rule = rule_unknown + 1;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_pct_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "50%", " +7.5 %", "-1e2%": a decimal number with "." and an optional
// exponent, then "%", blanks around; the value divided by 100.
std::optional<double> parse_percentage(std::string_view t) {
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n && is_pct_blank(t[i])) ++i;
    if (i < n && t[i] == '+') ++i;
    const std::size_t start = i;
    if (i < n && t[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < n && is_digit(t[i])) ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        const std::size_t exp_begin = j;
        while (j < n && is_digit(t[j])) ++j;
        if (j > exp_begin) i = j;
    }
    const std::size_t end = i;
    while (i < n && is_pct_blank(t[i])) ++i;
    if (i == n || t[i] != '%') return std::nullopt;
    ++i;
    while (i < n && is_pct_blank(t[i])) ++i;
    if (i != n) return std::nullopt;
    double d = 0;
    const auto r = fast_float::from_chars(t.data() + start, t.data() + end, d);
    if (r.ec != std::errc() || r.ptr != t.data() + end || !std::isfinite(d)) return std::nullopt;
    return d / 100;
}

// The date-time of the 1900 system for a count of milliseconds since
// 1970-01-01 (serial 25569). Serials before 1900-03-01 are one lower, as the
// system counts a 1900-02-29 (serial 60) that the calendar has not.
datetime_base_t<1900, true> from_unix_millis(long long ms) {
    constexpr std::int64_t day = kiv::detail::datetime::micros_per_day;
    constexpr std::int64_t unix_epoch_micros = 25569 * day + datetime_base_t<1900, true>::serial_zero_micros;
    constexpr long long march_1900_ms = -25508LL * 86400000;  // 1900-03-01
    const std::int64_t micros = ms * 1000 + unix_epoch_micros;
    return datetime_base_t<1900, true>::from_micros(ms < march_1900_ms ? micros - day : micros);
}

class csv_loader {
public:
    csv_loader(Table& table, const csv::csv_policy_t* policy) : table_(table), policy_(policy) {}

    void run(csv::csv_reader_t& reader) {
        std::vector<std::string_view> row;
        int r = 0;
        while (reader.read_row(row)) {
            ++r;
            // The reader dropped the fields past the last column.
            if (reader.dropped_content()) add_msg(out_of_range);
            if (r > table_.row_count()) {
                // No row past the last one can be stored: once one would
                // have been, the load has nothing more to do.
                if (would_store__(row)) {
                    add_msg(out_of_range);
                    return;
                }
                continue;
            }
            classify_row__(row);
            int c = 0;
            for (std::string_view field : row) {
                ++c;
                const csv::field_value_t& v = values_[static_cast<std::size_t>(c - 1)];
                if (!policy_) {
                    store_field__(r, c, field, v, false);
                    continue;
                }
                policy_->columns.current = c;
                const int action = rule__(c);
                if (action == csv::column_skip) continue;
                if (action == csv::column_as_text) {
                    table_.set_string(r, c, field);
                    continue;
                }
                const bool column_format = action >= 0;
                if (column_format) style_column_once__(c, action);
                store_field__(r, c, field, v, column_format);
            }
        }
    }

    // A column's number format goes over every cell of the column, those
    // that were given a format of their own while loading included.
    void finish() {
        for (const auto& [col, settings] : styled_columns_) table_.set_col_style(col, settings);
        styled_columns_.clear();
    }

private:
    static constexpr const char* out_of_range = "Cell coordinate out of range.";

    // Whether storing the row would try to write a cell: a field with more
    // than blanks, or any field of a column kept as text.
    bool would_store__(const std::vector<std::string_view>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int action = policy_ ? rule__(static_cast<int>(i) + 1) : no_rule;
            if (action == csv::column_skip) continue;
            if (action == csv::column_as_text) return true;
            if (csv::classify_field(row[i]).kind != csv::field_kind_enum::empty) return true;
        }
        return false;
    }

    // Classifies the row's fields into values_ (skipped and as-text columns
    // are not classified) and warms the string store for the fields that
    // will likely be stored as text, so their lookups overlap.
    void classify_row__(const std::vector<std::string_view>& row) {
        if (values_.size() < row.size()) values_.resize(row.size());
        texts_.clear();
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int action = policy_ ? rule__(static_cast<int>(i) + 1) : no_rule;
            if (action == csv::column_skip) continue;
            if (action == csv::column_as_text) {
                if (!row[i].empty()) texts_.push_back(row[i]);
                continue;
            }
            values_[i] = csv::classify_field(row[i]);
            switch (values_[i].kind) {
                case csv::field_kind_enum::text:
                case csv::field_kind_enum::big_integer:
                case csv::field_kind_enum::out_of_range:
                    texts_.push_back(row[i]);
                    break;
                default:
                    break;
            }
        }
        if (!texts_.empty()) Table::m_shared_strings.prefetch(texts_.data(), texts_.size());
    }

    int rule__(int c) {
        if (policy_->columns.actions.empty()) return no_rule;
        if (static_cast<std::size_t>(c) >= rules_.size()) rules_.resize(static_cast<std::size_t>(c) + 1, rule_unknown);
        int& cached = rules_[static_cast<std::size_t>(c)];
        if (cached == rule_unknown) {
            const auto it = policy_->columns.actions.find(c);
            cached = it == policy_->columns.actions.end() ? no_rule : it->second;
        }
        return cached;
    }

    // The column takes its number format when its first field is met; the
    // cells stored after that get it through finish().
    void style_column_once__(int c, int numfmt_id) {
        if (static_cast<std::size_t>(c) >= column_styled_.size()) column_styled_.resize(static_cast<std::size_t>(c) + 1);
        if (column_styled_[static_cast<std::size_t>(c)]) return;
        style_settings_t settings = table_.get_col_style(c);
        settings.set_numfmt_id(numfmt_id);
        table_.set_col_style(c, settings);
        column_styled_[static_cast<std::size_t>(c)] = true;
        styled_columns_.emplace_back(c, std::move(settings));
    }

    void store_field__(int r, int c, std::string_view field, const csv::field_value_t& v, bool column_format) {
        switch (v.kind) {
            case csv::field_kind_enum::empty:
                return;
            case csv::field_kind_enum::boolean:
                table_.set_value<bool>(r, c, v.boolean);
                return;
            case csv::field_kind_enum::int32: {
                const int i = static_cast<int>(v.integer);
                table_.set_value<int>(r, c, i);
                return;
            }
            case csv::field_kind_enum::int64: {
                const long long i = v.integer;
                table_.set_value<long long>(r, c, i);
                return;
            }
            case csv::field_kind_enum::floating:
                // Under another decimal symbol "." is no decimal point.
                if (policy_ && policy_->decimal_symbol != '.') break;
                table_.set_value<double>(r, c, v.real);
                return;
            case csv::field_kind_enum::datetime:
                store_datetime__(r, c, from_unix_millis(v.integer), column_format);
                return;
            case csv::field_kind_enum::big_integer:
            case csv::field_kind_enum::out_of_range:
                // No number holds it: the digits are kept as text.
                table_.set_string(r, c, field);
                return;
            case csv::field_kind_enum::text:
                break;
        }
        store_text__(r, c, field, column_format);
    }

    void store_text__(int r, int c, std::string_view field, bool column_format) {
        if (!policy_) {
            table_.set_string(r, c, field);
            return;
        }
        const csv::csv_policy_t& p = *policy_;
        if (!p.datetime_format.empty()) {
            if (const auto dt = datetime_base_t<1900, true>::m_parser.parse(field, p.datetime_format)) {
                store_datetime__(r, c, *dt, column_format);
                return;
            }
        }
        double x = 0;
        if (parse::parse_number(x, field, p.decimal_symbol, p.accounting, p.currency_sign, p.thousands_separator,
                                p.group_size)) {
            if (store_number__(r, c, x) && !column_format) give_format__(r, c, numfmt_number);
            return;
        }
        if (const auto pct = parse_percentage(field)) {
            if (table_.set_value<double>(r, c, *pct) && !column_format) give_format__(r, c, numfmt_percent);
            return;
        }
        if (const auto frac = parse::parse_fraction_strict(field)) {
            if (table_.set_value<double>(r, c, *frac) && !column_format) give_format__(r, c, numfmt_fraction);
            return;
        }
        table_.set_string(r, c, field);
    }

    // Whole numbers of the 64-bit range as integers, the rest as doubles.
    bool store_number__(int r, int c, double x) {
        constexpr double two63 = 9223372036854775808.0;
        if (std::isfinite(x) && x == std::trunc(x) && x >= -two63 && x < two63) {
            const long long i = static_cast<long long>(x);
            if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) {
                const int small = static_cast<int>(i);
                return table_.set_value<int>(r, c, small);
            }
            return table_.set_value<long long>(r, c, i);
        }
        return table_.set_value<double>(r, c, x);
    }

    // The day serial with a date format: the table's date setter gives the
    // cell format 14, which the custom date code (or the column's format)
    // then replaces; storing the serial and giving the final format at once
    // ends the same, without registering a format that no cell keeps.
    void store_datetime__(int r, int c, const datetime_base_t<1900, true>& value, bool column_format) {
        const double serial = static_cast<double>(value.micros - datetime_base_t<1900, true>::serial_zero_micros) /
                              static_cast<double>(kiv::detail::datetime::micros_per_day);
        if (!table_.set_value<double>(r, c, serial)) return;
        if (column_format) return;  // the column's format goes over it
        const bool whole_day = value.micros % kiv::detail::datetime::micros_per_day == 0;
        int& id = whole_day ? date_id_ : datetime_id_;
        if (id < 0) id = table_.get_style_manager().add_numfmt_code(whole_day ? date_code : datetime_code);
        give_format__(r, c, id >= 0 ? id : date_numfmt);
    }

    // set_cell_style with a number format alone: the resulting style depends
    // only on the cell's own style and the format, so the answer is kept.
    // The cell was just stored, so its column exists.
    void give_format__(int r, int c, int numfmt_id) {
        Column& column = table_.columns()[c];
        const unsigned short own = column.get_style_id(r);
        const std::uint64_t key = (static_cast<std::uint64_t>(own) << 32) | static_cast<std::uint32_t>(numfmt_id);
        if (const auto it = styled_.find(key); it != styled_.end()) {
            column.set_style_id(r, it->second);
            return;
        }
        style_settings_t settings;
        settings.set_numfmt_id(numfmt_id);
        table_.set_cell_style(r, c, settings);
        styled_.emplace(key, column.get_style_id(r));
    }

    Table& table_;
    const csv::csv_policy_t* policy_;
    std::vector<int> rules_;                  // cached column actions, by column
    std::vector<csv::field_value_t> values_;  // the current row's classified fields
    std::vector<std::string_view> texts_;     // the current row's likely texts
    std::vector<bool> column_styled_;         // by column
    std::vector<std::pair<int, style_settings_t>> styled_columns_;
    std::unordered_map<std::uint64_t, unsigned short> styled_;  // (own style, format) -> style
    int date_id_ = -1;
    int datetime_id_ = -1;
};

}  // namespace

bool Table::load_csv(std::string_view path, const csv::csv_policy_t* policy) {
    if (path.empty() || path.front() == '\0') {
        add_msg("The file name can not be empty.");
        return false;
    }
    if (policy && policy->decimal_symbol == policy->thousands_separator) {
        add_msg("The decimal point and the thousands separator cannot use the same character.");
        return false;
    }
    csv_loader loader(*this, policy);
    try {
        // Fields past the last column cannot be stored: the reader drops them.
        csv::csv_format_t format = policy ? policy->format : csv::csv_format_t();
        format.max_fields(static_cast<std::size_t>(std::max(col_count_, 0)));
        csv::csv_reader_t reader(path, format);
        loader.run(reader);
        loader.finish();
        return true;
    } catch (const std::exception& e) {
        std::string message = e.what();
        // The cells stored so far stay, with their column formats.
        try {
            loader.finish();
        } catch (const std::exception&) {
        }
        runtime_message::get().add_msg(message);
        return false;
    }
}

}  // namespace kiv::mta
