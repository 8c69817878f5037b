// Writing a cell table as CSV: UTF-8 with a byte-order mark, rows separated
// by line feeds, the cells of a row separated by commas. Every line has one
// field per written column (trailing empty cells included), so the file is
// a rectangle that reads back as the same grid.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "common/include/errors.h"
#include "common/source/file_replacement.h"
#include "mta/table/table.h"
#include "mta/table/table_runs.h"

namespace kiv {

std::string current_working_directory() {
    try {
        return std::filesystem::current_path().string();
    } catch (const std::filesystem::filesystem_error& e) {
        runtime_message::get().add_msg(e.what());
        return {};
    }
}

}  // namespace kiv

namespace kiv::mta {

namespace {

// The sheet name as one file-name component: separators and control
// characters become '_', so the file always lands in the given folder.
std::string file_name_component(std::string_view name) {
    std::string out;
    for (char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        out.push_back(ch == '/' || ch == '\\' || u < 0x20 ? '_' : ch);
    }
    if (out.empty() || out == "." || out == "..") out = "Sheet";
    return out;
}

// The bytes of the file: a buffer written out whenever it fills. A failed
// write throws.
class csv_sink {
public:
    explicit csv_sink(file_replacement_t& file) : file_(file), buf_(capacity) {}

    // Room for n more bytes at the returned place; commit() what was used.
    char* room(std::size_t n) {
        if (used_ + n > buf_.size()) make_room__(n);
        return buf_.data() + used_;
    }
    void commit(std::size_t n) { used_ += n; }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void fill(std::size_t n, char c) {
        std::memset(room(n), c, n);
        used_ += n;
    }
    void flush() {
        if (used_ != 0) file_.write(buf_.data(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t capacity = std::size_t{1} << 20;

    // Kept out of room(), which every field calls.
    [[gnu::noinline]] void make_room__(std::size_t n) {
        flush();
        if (n > buf_.size()) buf_.resize(n);
    }

    file_replacement_t& file_;
    std::vector<char> buf_;
    std::size_t used_ = 0;
};

// A text field, enclosed in quotes (inner quotes doubled) only when it holds
// a comma, a quote, CR or LF.
void put_text(csv_sink& out, std::string_view text) {
    bool needs_quotes = false;
    for (char ch : text) {
        if (ch == ',' || ch == '"' || ch == '\n' || ch == '\r') {
            needs_quotes = true;
            break;
        }
    }
    if (!needs_quotes) {
        out.put(text);
        return;
    }
    out.put('"');
    for (std::size_t from = 0;;) {
        const std::size_t q = text.find('"', from);
        if (q == std::string_view::npos) {
            out.put(text.substr(from));
            break;
        }
        out.put(text.substr(from, q + 1 - from));
        out.put('"');
        from = q + 1;
    }
    out.put('"');
}

// The double as printf's %.15g writes it. When the shortest digits that
// read back as the same double number 15 or fewer, they are the digits of
// the value rounded to 15 places (the value lies within half a unit of the
// last place of them), so they are laid out as %g would; otherwise the
// rounding is done in full.
void append_double(csv_sink& out, double v) {
    char buf[64];
    const double mag = std::fabs(v);
    if (std::isfinite(v) && (mag == 0 || mag >= 1e-300)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific);
        // buf holds d[.ddd]e(+|-)xx
        const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)));
        char digits[20];
        std::size_t k = 0;
        for (const char* p = buf; p < e; ++p) {
            if (*p != '.' && k < sizeof digits) digits[k++] = *p;
        }
        int exp = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
        if (k <= 15) {
            if (std::signbit(v)) out.put('-');
            if (exp < -4 || exp >= 15) {
                out.put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
            } else if (exp >= 0) {
                const std::size_t whole = static_cast<std::size_t>(exp) + 1;
                if (k <= whole) {
                    out.put(std::string_view(digits, k));
                    out.fill(whole - k, '0');
                } else {
                    out.put(std::string_view(digits, whole));
                    out.put('.');
                    out.put(std::string_view(digits + whole, k - whole));
                }
            } else {
                out.put("0.");
                out.fill(static_cast<std::size_t>(-exp - 1), '0');
                out.put(std::string_view(digits, k));
            }
            return;
        }
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    out.put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void append_integer(csv_sink& out, long long v) {
    char* p = out.room(24);
    out.commit(static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - p));
}

using shown_t = num_fmt_t::datetime_shown_enum;

// What of a date-time a double shows under its cell's style (nothing, a
// date, a time of day, an elapsed time). A code without conditions picks its
// section by the value's sign alone, so the first cell of a style looks its
// number format up and decides the four answers (positive, negative, zero,
// not a number) at once; every later cell of the style reads one of them.
class date_styles {
public:
    explicit date_styles(const Table& table) : styles_(table.get_style_manager()) {}

    shown_t shown(unsigned short style_id, double value) {
        if (style_id < answers_.size()) {
            const std::uint32_t a = answers_[style_id];
            // Most styles show no value as a date: one look answers them.
            if (a == 0) return shown_t::none;
            const std::uint32_t k = (a >> (8 * sign_class(value))) & 0xFFu;
            if (k <= max_shown) return static_cast<shown_t>(k);
        }
        return decide__(style_id, value);
    }

private:
    // The answers of a style, a byte per sign class; all four are none (0)
    // for a style that shows no value as a date.
    static constexpr std::uint32_t max_shown = static_cast<std::uint32_t>(shown_t::elapsed);
    static constexpr std::uint32_t unknown = 0xFFFFFFFFu;  // not looked up yet
    static constexpr std::uint32_t ask = 0xFEFEFEFEu;      // conditions: each value decides

    static unsigned sign_class(double value) { return value > 0 ? 0 : value < 0 ? 1 : value == 0 ? 2 : 3; }

    shown_t decide__(unsigned short style_id, double value) {
        if (style_id >= answers_.size()) answers_.resize(style_id + 1u, unknown);
        std::uint32_t& a = answers_[style_id];
        if (a == unknown) a = look_up__(style_id);
        if (a == ask) return styles_.datetime_shown(conditional_codes_[style_id], value);
        return static_cast<shown_t>((a >> (8 * sign_class(value))) & 0xFFu);
    }

    std::string code_of__(unsigned short style_id) const {
        const style_settings_t s = styles_.get_style_by_id(style_id);
        return s.get_numfmt_code().empty() ? std::string(styles_.get_numfmt_code(s.get_numfmt_id()))
                                            : std::string(s.get_numfmt_code());
    }

    std::uint32_t look_up__(unsigned short style_id) {
        std::string code = code_of__(style_id);
        if (code.empty()) return 0;
        for (std::size_t i = 0; i + 1 < code.size(); ++i) {
            const char next = code[i + 1];
            if (code[i] == '[' && (next == '<' || next == '>' || next == '=')) {
                conditional_codes_.resize(answers_.size());
                conditional_codes_[style_id] = std::move(code);
                return ask;
            }
        }
        const double by_sign[4] = {1.0, -1.0, 0.0, std::numeric_limits<double>::quiet_NaN()};
        std::uint32_t a = 0;
        for (unsigned i = 0; i < 3; ++i) {
            a |= static_cast<std::uint32_t>(styles_.datetime_shown(code, by_sign[i])) << (8 * i);
        }
        // A code whose signed values show no date shows none for any value.
        if (a != 0) a |= static_cast<std::uint32_t>(styles_.datetime_shown(code, by_sign[3])) << 24;
        return a;
    }

    const style_manager_t& styles_;
    std::vector<std::uint32_t> answers_;           // by style id
    std::vector<std::string> conditional_codes_;  // by style id, for the codes with conditions
};

template <typename Block, typename Data>
auto block_element(const Data* data, std::size_t i) {
    return *(Block::cbegin(*data) + static_cast<std::ptrdiff_t>(i));
}

void two_digits(char* p, std::int64_t v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// A count of microseconds as hh:mm:ss, with ".ffffff" (trailing zeros
// dropped) when there is a fraction of a second; the hours take two digits
// or as many as they need (an elapsed time of 100 hours and more). Written
// at p (room for clock_room bytes); returns the end.
constexpr std::size_t clock_room = 40;

inline char* write_clock(char* p, std::int64_t micros) {
    const std::int64_t seconds = micros / 1000000;
    const std::int64_t hours = seconds / 3600;
    if (hours < 100) {
        two_digits(p, hours);
        p += 2;
    } else {
        char digits[20];
        std::size_t k = sizeof digits;
        for (std::int64_t h = hours; h != 0; h /= 10) digits[--k] = static_cast<char>('0' + h % 10);
        std::memcpy(p, digits + k, sizeof digits - k);
        p += sizeof digits - k;
    }
    p[0] = ':';
    two_digits(p + 1, seconds / 60 % 60);
    p[3] = ':';
    two_digits(p + 4, seconds % 60);
    p += 6;
    std::int64_t fraction = micros % 1000000;
    if (fraction != 0) {
        *p++ = '.';
        char digits[6];
        for (int i = 5; i >= 0; --i, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
        std::size_t keep = 6;
        while (digits[keep - 1] == '0') --keep;
        std::memcpy(p, digits, keep);
        p += keep;
    }
    return p;
}

void append_clock(csv_sink& out, std::int64_t micros) {
    char* p = out.room(clock_room);
    out.commit(static_cast<std::size_t>(write_clock(p, micros) - p));
}

// The text of a date-time as to_utc_string() gives it; the date part is
// kept per day, as a sheet's dates repeat.
class date_texts {
public:
    void append(csv_sink& out, const datetime_base_t<1900, true>& value) {
        const std::int64_t day = floor_div(value.micros, kiv::detail::datetime::micros_per_day);
        entry_t& e = cache_[static_cast<std::size_t>(day) & (cache_size - 1)];
        if (!e.filled || e.day != day) {
            const std::string text =
                datetime_base_t<1900, true>::from_micros(day * kiv::detail::datetime::micros_per_day).to_utc_string();
            if (text.size() > sizeof e.text) {
                out.put(value.to_utc_string());
                return;
            }
            e.filled = true;
            e.day = day;
            e.size = static_cast<std::uint8_t>(text.size());
            std::memcpy(e.text, text.data(), text.size());
        }
        // The date, then " hh:mm:ss" when the time is not midnight.
        char* const p = out.room(sizeof e.text + 1 + clock_room);
        std::memcpy(p, e.text, sizeof e.text);
        char* end = p + e.size;
        const std::int64_t time_of_day = value.micros - day * kiv::detail::datetime::micros_per_day;
        if (time_of_day != 0) {
            *end++ = ' ';
            end = write_clock(end, time_of_day);
        }
        out.commit(static_cast<std::size_t>(end - p));
    }

private:
    static constexpr std::size_t cache_size = 8192;
    struct entry_t {
        bool filled = false;
        std::uint8_t size = 0;
        std::int64_t day = 0;
        char text[14];
    };

    static std::int64_t floor_div(std::int64_t a, std::int64_t b) {
        const std::int64_t q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    }

    std::vector<entry_t> cache_ = std::vector<entry_t>(cache_size);
};

// Writes the cells of the written columns row after row. The cells of a
// chunk of rows are read column by column first (each column keeps its
// place in its cell blocks and style runs, as rows only grow), and the
// chunk's texts are fetched from the string store in one batch.
class row_writer {
public:
    row_writer(const Table& table, int first_col, int last_col) : table_(table), dates_(table) {
        for (int c = first_col; c <= last_col; ++c) {
            cursor_t cur;
            if (c <= table.columns().size()) {
                const Column& column = table.columns()[c];
                cur.column = &column;
                cur.block = column.cells().begin();
                cur.end = column.cells().end();
            }
            cursors_.push_back(cur);
        }
        chunk_rows_ = std::max<std::size_t>(1, chunk_cells / std::max<std::size_t>(1, cursors_.size()));
        slots_.resize(chunk_rows_ * cursors_.size());
    }

    // The rows of a chunk: at most this many are read at once.
    std::size_t chunk_rows() const { return chunk_rows_; }

    // Reads rows first..last (at most chunk_rows() of them).
    void read_chunk(int first, int last) {
        first_ = first;
        rows_ = static_cast<std::size_t>(last - first + 1);
        texts_.clear();
        text_slots_.clear();
        for (std::size_t c = 0; c < cursors_.size(); ++c) read_column__(c);
        views_.resize(texts_.size());
        table_.string_store().get_strings(texts_.data(), texts_.size(), views_.data());
        for (std::size_t i = 0; i < text_slots_.size(); ++i) text_slots_[i]->text = views_[i];
    }

    // Every written cell of a row of the chunk read last, commas between them.
    void append_row(csv_sink& out, int row) {
        const std::size_t k = static_cast<std::size_t>(row - first_);
        for (std::size_t c = 0; c < cursors_.size(); ++c) {
            if (c != 0) out.put(',');
            append_slot__(out, slots_[c * chunk_rows_ + k]);
        }
    }

private:
    static constexpr std::size_t chunk_cells = 16384;

    struct cursor_t {
        const Column* column = nullptr;  // null: the column is not held
        cell_store_t::const_iterator block, end;
        std::size_t style_run = 0;
    };

    // One cell read ahead of writing.
    struct slot_t {
        mdds::mtv::element_t type = mdds::mtv::element_type_empty;
        unsigned short style_id = 0;  // numbers and formulas only
        union {
            long long integer;
            double real;
            bool boolean;
            int code;
            const formula::formula_cell* formula;
        };
        std::string_view text;
    };

    unsigned short style_id__(cursor_t& cur, std::size_t pos) const {
        const auto& runs = cur.column->styles().array().runs();
        const int key = static_cast<int>(pos);
        while (cur.style_run + 1 < runs.size() && runs[cur.style_run + 1].start <= key) ++cur.style_run;
        return runs[cur.style_run].value;
    }

    void read_column__(std::size_t c) {
        cursor_t& cur = cursors_[c];
        slot_t* out = slots_.data() + c * chunk_rows_;
        std::size_t pos = static_cast<std::size_t>(first_ - 1);
        const std::size_t end = pos + rows_;
        while (pos < end) {
            if (cur.column) {
                while (cur.block != cur.end && cur.block->position + cur.block->size <= pos) ++cur.block;
            }
            if (!cur.column || cur.block == cur.end) {
                for (; pos < end; ++pos, ++out) out->type = mdds::mtv::element_type_empty;
                return;
            }
            const std::size_t offset = pos - cur.block->position;
            const std::size_t n = std::min(end - pos, cur.block->size - offset);
            const auto* data = cur.block->data;
            const auto type = cur.block->type;
            for (std::size_t i = 0; i < n; ++i, ++out) {
                out->type = type;
                switch (type) {
                    case mdds::mtv::element_type_int32:
                        out->integer = block_element<mdds::mtv::int32_element_block>(data, offset + i);
                        out->style_id = style_id__(cur, pos + i);
                        break;
                    case mdds::mtv::element_type_int64:
                        out->integer = block_element<mdds::mtv::int64_element_block>(data, offset + i);
                        out->style_id = style_id__(cur, pos + i);
                        break;
                    case mdds::mtv::element_type_double:
                        out->real = block_element<mdds::mtv::double_element_block>(data, offset + i);
                        out->style_id = style_id__(cur, pos + i);
                        break;
                    case element_type_string_index:
                        texts_.push_back(block_element<string_index_block>(data, offset + i).index);
                        text_slots_.push_back(out);
                        break;
                    case mdds::mtv::element_type_boolean:
                        out->boolean = block_element<mdds::mtv::boolean_element_block>(data, offset + i);
                        break;
                    case element_type_error:
                        out->code = block_element<error_block>(data, offset + i).code;
                        break;
                    case element_type_formula:
                        out->formula = block_element<formula::formula_block>(data, offset + i);
                        out->style_id = style_id__(cur, pos + i);
                        break;
                    default:
                        break;
                }
            }
            pos += n;
        }
    }

    // What of a date-time a number shows: as Table::is_date_number tells a
    // date-time, with the format's answer kept per style.
    shown_t shown__(unsigned short style_id, double value) {
        const shown_t shown = dates_.shown(style_id, value);
        return shown == shown_t::none || table_.is_date_serial(value) ? shown : shown_t::none;
    }

    // A number that shows as a date-time is written as the format shows it:
    // a format that shows a date as the date and time of the serial read in
    // the workbook's date system; one that shows a time alone as that time
    // of day; an elapsed format ([h]:mm:ss) as the hours, minutes and
    // seconds the serial counts. False for a number that shows no date-time.
    bool append_datetime__(csv_sink& out, unsigned short style_id, double serial) {
        const shown_t shown = shown__(style_id, serial);
        if (shown == shown_t::none) return false;
        if (shown == shown_t::date) {
            date_texts_.append(out, table_.serial_to_datetime(serial));
            return true;
        }
        // The serial in microseconds, whichever day it counts from.
        const std::int64_t micros =
            datetime_base_t<1900, true>(serial).micros - datetime_base_t<1900, true>::serial_zero_micros;
        append_clock(out, shown == shown_t::elapsed ? micros : micros % kiv::detail::datetime::micros_per_day);
        return true;
    }

    void append_number__(csv_sink& out, unsigned short style_id, double value) {
        if (!append_datetime__(out, style_id, value)) append_double(out, value);
    }

    void append_integer__(csv_sink& out, unsigned short style_id, long long value) {
        if (!append_datetime__(out, style_id, static_cast<double>(value))) append_integer(out, value);
    }

    void append_slot__(csv_sink& out, const slot_t& s) {
        switch (s.type) {
            case mdds::mtv::element_type_int32:
            case mdds::mtv::element_type_int64: append_integer__(out, s.style_id, s.integer); break;
            case mdds::mtv::element_type_double: append_number__(out, s.style_id, s.real); break;
            case element_type_string_index: put_text(out, s.text); break;
            case mdds::mtv::element_type_boolean: out.put(s.boolean ? "true" : "false"); break;
            case element_type_error:
                out.put(error_value_text(static_cast<int>(get_error_value_enum_value(s.code))));
                break;
            case element_type_formula: append_formula__(out, s.style_id, s.formula); break;
            default: break;
        }
    }

    // A formula writes its cached result.
    void append_formula__(csv_sink& out, unsigned short style_id, const formula::formula_cell* f) {
        if (!f || !f->get_formula_value()) return;
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, double>) {
                    append_number__(out, style_id, v);
                } else if constexpr (std::is_same_v<V, std::string>) {
                    put_text(out, v);
                } else if constexpr (std::is_same_v<V, bool>) {
                    out.put(v ? "true" : "false");
                } else if constexpr (std::is_same_v<V, datetime_base_t<1900, true>>) {
                    // A cached date-time is a serial, written as a stored one is.
                    const double serial = table_.datetime_to_serial(v);
                    if (shown__(style_id, serial) == shown_t::date) {
                        date_texts_.append(out, v);  // its own microseconds
                    } else {
                        append_number__(out, style_id, serial);
                    }
                } else if constexpr (requires { v.get_err_value(); }) {
                    out.put(error_value_text(static_cast<int>(v.get_err_value())));
                }
            },
            *f->get_formula_value());
    }

    const Table& table_;
    date_styles dates_;
    date_texts date_texts_;
    std::vector<cursor_t> cursors_;
    std::size_t chunk_rows_ = 1;
    std::vector<slot_t> slots_;        // column by column, chunk_rows_ each
    std::vector<int> texts_;           // string indexes of the chunk
    std::vector<slot_t*> text_slots_;  // where their views go
    std::vector<std::string_view> views_;
    int first_ = 1;
    std::size_t rows_ = 0;
};

}  // namespace

bool Table::save_to_csv__(std::string_view path) const {
    std::filesystem::path file;
    if (path.empty()) {
        const std::string dir = current_working_directory();
        if (dir.empty()) {
            add_msg("Failed to retrieve the current working directory.");
            return false;
        }
        file = std::filesystem::path(dir) / (file_name_component(name_) + ".csv");
    } else {
        file = std::filesystem::path(std::string(path));
    }
    // The rows go into a new file beside the file the path leads to (its
    // missing folders made first), which takes its place (and keeps its
    // permissions) once they are all written.
    std::optional<file_replacement_t> replacement;
    try {
        replacement.emplace(file.string(), true);
    } catch (const file_replacement_error& e) {
        // The usual text, then what stopped it (the folder and the system's reason).
        std::string message = e.kind() == file_replacement_error::kind_t::refused
                                  ? std::string(e.what())
                                  : "Failed to open file. " + std::string(e.what());
        runtime_message::get().add_msg(message);
        return false;
    }
    csv_sink out(*replacement);
    out.put("\xEF\xBB\xBF");
    table_row_set rows;
    rows(*this);
    const auto& runs = rows.runs();
    // Up to the last column holding data: columns the table made room for
    // and emptied since (by a clear, a column delete or a shift left) add no
    // fields.
    const int last_data = last_data_col(1, max_rows);
    const int first_col = std::min(first_data_col(), last_data);
    const int last_col = std::max(first_data_col(), last_data);
    int current_row = 1;
    int previous_last = 0;
    bool written = false;
    const int written_first = std::max(first_col, 1);
    row_writer writer(*this, written_first, last_col);
    // An empty row inside the data has as many (empty) fields as any other.
    const std::size_t separators = last_col > written_first ? static_cast<std::size_t>(last_col - written_first) : 0;
    for (auto it = runs.begin(); it != runs.end() && first_col > 0; ++it) {
        if (!it->value.cells) continue;
        const int s = it->start, e = runs.run_end(it);
        if (written) {
            for (int r = previous_last + 1; r < s; ++r) {
                out.put('\n');
                out.fill(separators, ',');
                current_row = r;
            }
        }
        for (int chunk = s; chunk <= e;) {
            const int chunk_end =
                static_cast<int>(std::min<long long>(e, chunk + static_cast<long long>(writer.chunk_rows()) - 1));
            writer.read_chunk(chunk, chunk_end);
            for (int r = chunk; r <= chunk_end; ++r) {
                if (r != current_row) {
                    out.put('\n');
                    current_row = r;
                }
                writer.append_row(out, r);
            }
            chunk = chunk_end + 1;
        }
        previous_last = e;
        written = true;
    }
    out.flush();
    replacement->commit();
    return true;
}

bool Table::save_to_csv(std::string_view path, const csv::csv_policy_t* /*policy*/) const {
    try {
        // A save that fails half-way leaves the file it would have replaced
        // as it was.
        return save_to_csv__(path);
    } catch (const std::exception& e) {
        add_msg(e.what());
        return false;
    }
}

}  // namespace kiv::mta
