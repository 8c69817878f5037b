// Table::load_csv: what each CSV field becomes in the table.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/include/ascii.h"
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

inline bool is_pct_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "50%", " +7.5 %", "-1e2%": a decimal number with the decimal symbol (so
// "12,5%" under ",") and an optional exponent, then "%", blanks around; the
// value divided by 100.
std::optional<double> parse_percentage(std::string_view t, char decimal) {
    const std::size_t n = t.size();
    std::size_t i = 0;
    while (i < n && is_pct_blank(t[i])) ++i;
    if (i < n && t[i] == '+') ++i;
    const std::size_t start = i;
    if (i < n && t[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < n && is_ascii_digit(t[i])) ++i, ++digits;
    if (i < n && t[i] == decimal) {
        ++i;
        while (i < n && is_ascii_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        const std::size_t exp_begin = j;
        while (j < n && is_ascii_digit(t[j])) ++j;
        if (j > exp_begin) i = j;
    }
    const std::size_t end = i;
    while (i < n && is_pct_blank(t[i])) ++i;
    if (i == n || t[i] != '%') return std::nullopt;
    ++i;
    while (i < n && is_pct_blank(t[i])) ++i;
    if (i != n) return std::nullopt;
    double d = 0;
    const auto r = fast_float::from_chars_advanced(t.data() + start, t.data() + end, d,
                                                   fast_float::parse_options(fast_float::chars_format::general, decimal));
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
        // The reader tells how much of the input is left while it lasts.
        reader_ = &reader;
        try {
            run__(reader);
        } catch (...) {
            reader_ = nullptr;
            throw;
        }
        reader_ = nullptr;
    }

    void run__(csv::csv_reader_t& reader) {
        std::vector<std::string_view> row;
        int r = 0;
        while (reader.read_row(row)) {
            rows_read_ = ++r;
            // The reader dropped the fields past the last column.
            if (reader.dropped_content()) report_out_of_range__();
            if (r > table_.row_count()) {
                // No row past the last one can be stored: once one would
                // have been, the load has nothing more to do.
                if (would_store__(row)) {
                    report_out_of_range__();
                    return;
                }
                continue;
            }
            begin_row__(row.size());
            classify_row__(row);
            int c = 0;
            for (std::string_view field : row) {
                ++c;
                if (!policy_) {
                    // Without a policy every field is kept as the text it is.
                    if (!field.empty()) put_text__(r, c, field);
                    continue;
                }
                const csv::field_value_t& v = values_[static_cast<std::size_t>(c - 1)];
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
        flush_all__();
        for (int c : reserved_columns_) table_.columns()[c].trim_blocks();
        reserved_columns_.clear();
        for (const auto& [col, settings] : styled_columns_) table_.set_col_style(col, settings);
        styled_columns_.clear();
    }

    // Whether a field was left out for lying past the sheet's last row or column.
    bool out_of_range_reported() const { return out_of_range_reported_; }

    static constexpr const char* out_of_range = "Cell coordinate out of range.";

private:
    void report_out_of_range__() {
        add_msg(out_of_range);
        out_of_range_reported_ = true;
    }

    // ---- Batched stores ----
    // While no table, merged area or row or column style can refuse or
    // restyle a written cell, the table's setters would only store the
    // values: each column's values for consecutive rows are gathered and
    // stored in one step. The cells come out as the setters would leave
    // them, one at a time.
    enum kind_t : int { none, int32, int64, real, flag, text };
    struct pending_t {
        kind_t kind = none;
        int first_row = 0;
        std::size_t count = 0;
        std::vector<std::int32_t> int32s;
        std::vector<std::int64_t> int64s;
        std::vector<double> reals;
        std::unique_ptr<bool[]> flags;
        std::size_t flag_room = 0;
        std::vector<mtv_string_type> texts;
    };
    // Cells gathered at most before everything is stored.
    static constexpr std::size_t batch_cells = 65536;

    // Whether the setters would only store values into the table.
    bool only_stores__() const {
        range_t merged;
        if (table_.get_tabledef_manager().size() != 0 || table_.get_merge_cell_manager().get_bounds(merged)) {
            return false;
        }
        for (const auto& run : table_.row_attrs().runs()) {
            if (run.value.style_id != 0) return false;
        }
        for (const auto& run : table_.col_attrs().runs()) {
            if (run.value.style_id != 0) return false;
        }
        return true;
    }

    void begin_row__(std::size_t width) {
        widest_ = std::max(widest_, width);
        const std::size_t rows = std::clamp<std::size_t>(batch_cells / std::max<std::size_t>(widest_, 1), 1, 4096);
        if (++rows_gathered_ > rows) flush_all__();
        const bool fast = only_stores__();
        if (!fast) flush_all__();
        fast_ = fast;
    }

    // The column's pending values, after storing those that cannot be
    // continued by a value of `kind` at row r.
    pending_t& pending_for__(int r, int c, kind_t kind) {
        if (static_cast<std::size_t>(c) >= pending_.size()) pending_.resize(static_cast<std::size_t>(c) + 1);
        pending_t& p = pending_[static_cast<std::size_t>(c)];
        if (p.count != 0 && (p.kind != kind || p.first_row + static_cast<long long>(p.count) != r)) flush__(c, p);
        if (p.count == 0) {
            // The column exists from its first value on, as with the setters.
            table_.create_column_if_not_exists(c);
            p.kind = kind;
            p.first_row = r;
            active_.push_back(c);
        }
        return p;
    }

    void flush__(int c, pending_t& p) {
        if (p.count == 0) return;
        resolve_texts__();
        Column& column = table_.create_column_if_not_exists(c);
        switch (p.kind) {
            case int32: column.set_values(p.first_row, p.int32s.data(), p.int32s.data() + p.count); break;
            case int64: column.set_values(p.first_row, p.int64s.data(), p.int64s.data() + p.count); break;
            case real: column.set_values(p.first_row, p.reals.data(), p.reals.data() + p.count); break;
            case flag: column.set_values(p.first_row, p.flags.get(), p.flags.get() + p.count); break;
            case text: column.set_values(p.first_row, p.texts.data(), p.texts.data() + p.count); break;
            case none: break;
        }
        reserve_ahead__(c, column, p.first_row + static_cast<int>(p.count) - 1);
        p.int32s.clear();
        p.int64s.clear();
        p.reals.clear();
        p.texts.clear();
        p.count = 0;
        p.kind = none;
    }

    // A column's block that holds most of its rows so far will likely take
    // the rows to the end of the file: it gets room for the rows the input
    // still holds (reckoned from the bytes read per row), so that it is not
    // moved again and again as it grows. Blocks left with much unused room
    // give it back in finish().
    void reserve_ahead__(int c, Column& column, int last) {
        if (!reader_ || reader_->input_bytes() == 0 || reader_->bytes_consumed() == 0) return;
        if (static_cast<std::size_t>(c) >= reserved_.size()) reserved_.resize(static_cast<std::size_t>(c) + 1);
        reserved_t& mark = reserved_[static_cast<std::size_t>(c)];
        const auto pos = column.data_block(last);
        const int start = static_cast<int>(pos.first->position) + 1;
        if (start == mark.start && last < mark.end) return;
        if (pos.first->size * 2 < static_cast<std::size_t>(last)) return;
        const double rows_per_byte = static_cast<double>(rows_read_) / static_cast<double>(reader_->bytes_consumed());
        const double rows = rows_per_byte * static_cast<double>(reader_->input_bytes()) * 1.02 + 16;
        const int end = static_cast<int>(std::min(rows, static_cast<double>(table_.row_count())));
        if (end <= last) return;
        if (mark.start == 0) reserved_columns_.push_back(c);
        column.reserve_block(last, static_cast<std::size_t>(end - start + 1));
        mark = {start, end};
    }

    void flush_all__() {
        resolve_texts__();
        for (int c : active_) flush__(c, pending_[static_cast<std::size_t>(c)]);
        active_.clear();
        rows_gathered_ = 0;
    }

    bool put__(int r, int c, int value) {
        if (!fast_) return table_.set_value<int>(r, c, value);
        pending_t& p = pending_for__(r, c, int32);
        p.int32s.push_back(value);
        ++p.count;
        return true;
    }
    bool put__(int r, int c, long long value) {
        if (!fast_) return table_.set_value<long long>(r, c, value);
        pending_t& p = pending_for__(r, c, int64);
        p.int64s.push_back(value);
        ++p.count;
        return true;
    }
    bool put__(int r, int c, double value) {
        if (!fast_) return table_.set_value<double>(r, c, value);
        pending_t& p = pending_for__(r, c, real);
        p.reals.push_back(value);
        ++p.count;
        return true;
    }
    bool put__(int r, int c, bool value) {
        if (!fast_) return table_.set_value<bool>(r, c, value);
        pending_t& p = pending_for__(r, c, flag);
        if (p.count == p.flag_room) {
            const std::size_t room = std::max<std::size_t>(64, p.flag_room * 2);
            auto grown = std::make_unique<bool[]>(room);
            std::copy(p.flags.get(), p.flags.get() + p.count, grown.get());
            p.flags = std::move(grown);
            p.flag_room = room;
        }
        p.flags[p.count++] = value;
        return true;
    }
    // A text through the string store, as the text setter stores it.
    bool put_text__(int r, int c, std::string_view value) {
        if (!fast_ || value.empty()) {
            if (static_cast<std::size_t>(c) < pending_.size()) flush__(c, pending_[static_cast<std::size_t>(c)]);
            return table_.set_string(r, c, value);
        }
        // The texts of many rows go to the string store together; they are
        // copied, as the reader's fields last only until its next row.
        pending_t& p = pending_for__(r, c, text);
        p.texts.push_back(mtv_string_type{-1});
        ++p.count;
        unresolved_.push_back({c, p.texts.size() - 1, unresolved_bytes_.size(), value.size()});
        unresolved_bytes_.append(value);
        unresolved_spaces_.push_back(value.front() == ' ' ? xml_space_enum::preserve : xml_space_enum::___default);
        return true;
    }

    // The string indexes of the texts gathered since the last call.
    void resolve_texts__() {
        if (unresolved_.empty()) return;
        unresolved_texts_.clear();
        for (const unresolved_t& u : unresolved_) {
            unresolved_texts_.emplace_back(unresolved_bytes_.data() + u.offset, u.size);
        }
        indexes_.resize(unresolved_.size());
        table_.string_store().add_many(unresolved_texts_.data(), unresolved_spaces_.data(), unresolved_.size(),
                                       indexes_.data());
        for (std::size_t i = 0; i < unresolved_.size(); ++i) {
            const unresolved_t& u = unresolved_[i];
            pending_[static_cast<std::size_t>(u.column)].texts[u.place].index = indexes_[i];
        }
        unresolved_.clear();
        unresolved_bytes_.clear();
        unresolved_spaces_.clear();
    }

    // Whether storing the row would try to write a cell: without a policy
    // any field that is not empty; with one a field with more than blanks,
    // or any field of a column kept as text.
    bool would_store__(const std::vector<std::string_view>& row) {
        if (!policy_) {
            return std::any_of(row.begin(), row.end(), [](std::string_view field) { return !field.empty(); });
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int action = rule__(static_cast<int>(i) + 1);
            if (action == csv::column_skip) continue;
            if (action == csv::column_as_text) return true;
            if (csv::classify_field(row[i]).kind != csv::field_kind_enum::empty) return true;
        }
        return false;
    }

    // Classifies the row's fields into values_ (skipped and as-text columns
    // are not classified).
    void classify_row__(const std::vector<std::string_view>& row) {
        if (!policy_) return;  // every field stays text
        if (values_.size() < row.size()) values_.resize(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int action = rule__(static_cast<int>(i) + 1);
            if (action == csv::column_skip || action == csv::column_as_text) continue;
            values_[i] = csv::classify_field(row[i]);
        }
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
        // From here on the column's style goes to each cell written.
        flush_all__();
        fast_ = false;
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
                put__(r, c, v.boolean);
                return;
            case csv::field_kind_enum::int32:
                put__(r, c, static_cast<int>(v.integer));
                return;
            case csv::field_kind_enum::int64:
                put__(r, c, static_cast<long long>(v.integer));
                return;
            case csv::field_kind_enum::floating:
                // Under another decimal symbol "." is no decimal point.
                if (policy_->decimal_symbol != '.') break;
                put__(r, c, v.real);
                return;
            case csv::field_kind_enum::datetime:
                store_datetime__(r, c, field, from_unix_millis(v.integer), column_format);
                return;
            case csv::field_kind_enum::big_integer:
            case csv::field_kind_enum::out_of_range:
                // No number holds it: the digits are kept as text.
                put_text__(r, c, field);
                return;
            case csv::field_kind_enum::text:
                break;
        }
        store_text__(r, c, field, column_format);
    }

    // False when the text holds a character that none of the number,
    // percentage and fraction readers accepts: digits, signs, the decimal
    // and thousands characters, exponents, parentheses, "%", "/", blanks
    // and the characters of the currency sign.
    bool may_be_number__(std::string_view field) {
        if (!number_chars_ready_) {
            for (const char* ch = "0123456789+-.eE%/() \t\n\v\f\r"; *ch; ++ch) {
                number_chars_[static_cast<unsigned char>(*ch)] = true;
            }
            number_chars_[static_cast<unsigned char>(policy_->decimal_symbol)] = true;
            number_chars_[static_cast<unsigned char>(policy_->thousands_separator)] = true;
            for (char ch : policy_->currency_sign) number_chars_[static_cast<unsigned char>(ch)] = true;
            number_chars_ready_ = true;
        }
        for (char ch : field) {
            if (!number_chars_[static_cast<unsigned char>(ch)]) return false;
        }
        return true;
    }

    void store_text__(int r, int c, std::string_view field, bool column_format) {
        const csv::csv_policy_t& p = *policy_;
        if (!p.datetime_format.empty()) {
            // A field out of its range (month 13, 30 February) is no date:
            // the rules below decide what it is.
            if (const auto dt = datetime_base_t<1900, true>::m_parser.parse_in_calendar(field, p.datetime_format)) {
                store_datetime__(r, c, field, *dt, column_format);
                return;
            }
        }
        if (!may_be_number__(field)) {
            put_text__(r, c, field);
            return;
        }
        double x = 0;
        if (parse::parse_number(x, field, p.decimal_symbol, p.accounting, p.currency_sign, p.thousands_separator,
                                p.group_size)) {
            if (store_number__(r, c, x) && !column_format) give_format__(r, c, numfmt_number);
            return;
        }
        if (const auto pct = parse_percentage(field, p.decimal_symbol)) {
            if (put__(r, c, *pct) && !column_format) give_format__(r, c, numfmt_percent);
            return;
        }
        if (const auto frac = parse::parse_fraction_strict(field)) {
            if (put__(r, c, *frac) && !column_format) give_format__(r, c, numfmt_fraction);
            return;
        }
        put_text__(r, c, field);
    }

    // Whole numbers of the 64-bit range as integers, the rest as doubles.
    bool store_number__(int r, int c, double x) {
        constexpr double two63 = 9223372036854775808.0;
        if (std::isfinite(x) && x == std::trunc(x) && x >= -two63 && x < two63) {
            const long long i = static_cast<long long>(x);
            if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) {
                return put__(r, c, static_cast<int>(i));
            }
            return put__(r, c, i);
        }
        return put__(r, c, x);
    }

    // The day serial with a date format: the table's date setter gives the
    // cell format 14, which the custom date code (or the column's format)
    // then replaces; storing the serial and giving the final format at once
    // ends the same, without registering a format that no cell keeps.
    // A date before 1900-01-01, the first day of the 1900 system the file
    // loads into, or past 9999-12-31 has no serial: the field keeps its text.
    void store_datetime__(int r, int c, std::string_view field, const datetime_base_t<1900, true>& value,
                          bool column_format) {
        constexpr std::int64_t day = kiv::detail::datetime::micros_per_day;
        constexpr std::int64_t first = datetime_base_t<1900, true>::serial_zero_micros + day;  // serial 1
        constexpr std::int64_t end = datetime_base_t<1900, true>::serial_zero_micros + 2958466 * day;
        if (value.micros < first || value.micros >= end) {
            put_text__(r, c, field);
            return;
        }
        // The serial in the workbook's date system.
        if (!put__(r, c, table_.datetime_to_serial(value))) return;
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
        // A column's cells mostly ask what the cell above asked.
        if (static_cast<std::size_t>(c) >= last_styled_.size()) {
            last_styled_.resize(static_cast<std::size_t>(c) + 1, {~std::uint64_t{0}, 0});  // no key yet
        }
        auto& [last_key, last_id] = last_styled_[static_cast<std::size_t>(c)];
        if (key == last_key) {
            column.set_style_id(r, last_id);
            return;
        }
        last_key = key;
        if (const auto it = styled_.find(key); it != styled_.end()) {
            last_id = it->second;
            column.set_style_id(r, last_id);
            return;
        }
        style_settings_t settings;
        settings.set_numfmt_id(numfmt_id);
        table_.set_cell_style(r, c, settings);
        last_id = column.get_style_id(r);
        styled_.emplace(key, last_id);
    }

    Table& table_;
    const csv::csv_policy_t* policy_;
    std::vector<int> rules_;                  // cached column actions, by column
    std::vector<csv::field_value_t> values_;  // the current row's classified fields
    std::vector<bool> column_styled_;         // by column
    std::vector<std::pair<int, style_settings_t>> styled_columns_;
    std::unordered_map<std::uint64_t, unsigned short> styled_;  // (own style, format) -> style
    std::vector<std::pair<std::uint64_t, unsigned short>> last_styled_;  // by column: the last key and its style
    int date_id_ = -1;
    int datetime_id_ = -1;
    bool out_of_range_reported_ = false;
    bool number_chars_[256] = {};
    bool number_chars_ready_ = false;
    bool fast_ = false;              // the row's values are gathered
    std::vector<pending_t> pending_;  // by column
    std::vector<int> active_;         // columns with pending values
    std::size_t widest_ = 0;          // the longest row so far
    // Texts gathered for the string store: their column, their place in the
    // column's pending texts and their bytes in unresolved_bytes_.
    struct unresolved_t {
        int column;
        std::size_t place;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<unresolved_t> unresolved_;
    std::string unresolved_bytes_;
    std::vector<std::string_view> unresolved_texts_;
    std::vector<xml_space_enum> unresolved_spaces_;
    std::vector<int> indexes_;
    std::size_t rows_gathered_ = 0;
    // Room reserved in the columns' blocks: the rows of the block reserved last.
    struct reserved_t {
        int start = 0;
        int end = 0;
    };
    const csv::csv_reader_t* reader_ = nullptr;
    int rows_read_ = 0;
    std::vector<reserved_t> reserved_;  // by column
    std::vector<int> reserved_columns_;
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
    // The fields land in cells from A1 on, each on its own: a table holding
    // an array formula of several cells or a data table takes none.
    if (!can_write_cells_(range_t{{0, 1, 1, true, false, false}, {0, max_rows, max_cols, true, false, false}}))
        return false;
    csv_loader loader(*this, policy);
    try {
        // Without a policy the first line names the columns and every row
        // after it is data, whatever its length (a guessed header would drop
        // the rows before it).
        csv::csv_format_t format = policy ? policy->format : csv::csv_format_t().header_row(0);
        // Fields past the last column cannot be stored: the reader drops them.
        format.max_fields(static_cast<std::size_t>(std::max(col_count_, 0)));
        csv::csv_reader_t reader(path, format);
        loader.run(reader);
        loader.finish();
        // No text that is not UTF-8 is stored: the reader took such a file
        // as Windows-1252 from its first line that is not UTF-8, and put
        // U+FFFD for each code unit of a UTF-16 or UTF-32 file that is no
        // character.
        std::string message;
        if (const long long line = reader.not_utf8_line()) {
            message = "Line " + std::to_string(line) +
                      " of the file is not UTF-8: the file is read as Windows-1252 from that line on.";
        } else if (const long long faults = reader.wide_faults()) {
            message = "Line " + std::to_string(reader.wide_fault_line()) + " of the " + reader.encoding_name() +
                      (reader.encoding_name() == std::string_view("UTF-16")
                           ? " file holds a surrogate without its pair or a byte left over at the end: "
                           : " file holds a value that is no character or bytes left over at the end: ") +
                      (faults == 1 ? std::string("it is") : std::to_string(faults) + " such are") +
                      " read as U+FFFD.";
        }
        if (!message.empty()) {
            if (loader.out_of_range_reported()) message += std::string(" ") + csv_loader::out_of_range;
            runtime_message::get().add_msg(message);
        }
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
