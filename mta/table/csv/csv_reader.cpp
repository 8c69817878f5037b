/*
 * Splits delimited text from a file or from memory into rows of fields, and sorts single fields
 * into numbers, dates, booleans and text. Construction reads a first sample, refuses zip and OLE
 * input, settles the encoding and picks delimiter and header row; read_row then does the rest. It
 * scans buf_ from pos_ to end_, and when a row is cut short, refill__ shifts the remainder to the
 * front, reads more, and the row is scanned again. Text is brought to UTF-8 before rows are
 * scanned. Returned views point into buf_, so they hold only until the next read_row.
 */
#include "mta/table/csv/csv_reader.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <unordered_map>

#include <sys/stat.h>

#include "common/include/ascii.h"
#include "common/include/convert.h"
#include "common/include/datetime.h"
#include "common/include/errors.h"
#include "common/include/memory_hint.h"
#include "common/source/xml/xml_text.h"

namespace kiv::mta::csv {

namespace {

// Bytes looked at when guessing the header row and the delimiter.
constexpr std::size_t guess_bytes = 500000;

// Plain char may be signed, so without this cast a byte such as 0xE9 could index trim_ or special_
// with a negative number.
inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

bool is_blank(const char* p, const char* end) {
    for (; p < end; ++p) {
        if (!is_c_space(*p)) return false;
    }
    return true;
}

std::string_view trim_space(std::string_view t) {
    std::size_t a = 0, b = t.size();
    while (a < b && is_c_space(t[a])) ++a;
    while (b > a && is_c_space(t[b - 1])) --b;
    return t.substr(a, b - a);
}

bool equals_ignore_case(std::string_view t, std::string_view lower) {
    if (t.size() != lower.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// A decimal integer or floating-point number; false for anything else.
bool classify_number(std::string_view t, field_value_t& out) {
    const std::size_t n = t.size();
    std::size_t i = 0;
    // t must not be empty; classify_field returns earlier for a blank text. out is written only on
    // the paths that return true, so after a failure the same object can go to classify_datetime.
    if (t[0] == '+' || t[0] == '-') ++i;
    const std::size_t int_begin = i;
    while (i < n && is_ascii_digit(t[i])) ++i;
    const std::size_t int_digits = i - int_begin;
    // std::from_chars and fast_float take a "-" but no "+".
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const char* last = t.data() + n;
    if (i == n) {
        if (int_digits == 0) return false;
        long long v = 0;
        const auto r = std::from_chars(first, last, v);
        // The digits are in order but need more than 64 bits, as 9223372036854775808 does: only
        // the kind is set, out.integer is not.
        if (r.ec == std::errc::result_out_of_range) {
            out.kind = field_kind_enum::big_integer;
            return true;
        }
        if (r.ec != std::errc() || r.ptr != last) return false;
        out.integer = v;
        out.kind = (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                       ? field_kind_enum::int32
                       : field_kind_enum::int64;
        return true;
    }
    std::size_t frac_digits = 0;
    bool dot = false;
    if (t[i] == '.') {
        dot = true;
        ++i;
        while (i < n && is_ascii_digit(t[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return false;
    bool exponent = false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t exp_begin = i;
        while (i < n && is_ascii_digit(t[i])) ++i;
        if (i == exp_begin) return false;
        exponent = true;
    }
    // A remainder means the text is no number. "2024-01-31" stops at its first "-" with i at 4 and
    // gives false here, and classify_field goes on to try it as a date.
    if (i != n || !(dot || exponent)) return false;
    double d = 0;
    const auto r = fast_float::from_chars(first, last, d);
    if (r.ec != std::errc() || r.ptr != last) return false;
    if (std::isinf(d)) {
        out.kind = field_kind_enum::out_of_range;
        return true;
    }
    out.kind = field_kind_enum::floating;
    out.real = d;
    return true;
}

// Reads exactly `count` digits at t[i]; false when they are not there.
bool read_digits(std::string_view t, std::size_t& i, std::size_t count, int& value) {
    // i and value change only when all the digits are there. The length is checked first, so the
    // loop stays inside t.
    if (i + count > t.size()) return false;
    int v = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char c = t[i + k];
        if (!is_ascii_digit(c)) return false;
        v = v * 10 + (c - '0');
    }
    i += count;
    value = v;
    return true;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// YYYY-MM-DD[(T| )hh:mm[:ss[.fff]][Z|+hh:mm|+hhmm|-hh:mm|-hhmm]]; whether a
// date system holds the date is the loader's to say.
bool classify_datetime(std::string_view t, field_value_t& out) {
    std::size_t i = 0;
    int year = 0, month = 0, day = 0;
    if (!read_digits(t, i, 4, year) || i >= t.size() || t[i++] != '-') return false;
    if (!read_digits(t, i, 2, month) || i >= t.size() || t[i++] != '-') return false;
    if (!read_digits(t, i, 2, day)) return false;
    // The month is tested first because days_in_month uses it as an index into 12 entries.
    // 2023-02-29 fails here, 2024-02-29 passes.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    long long ms = 0;
    if (i < t.size()) {
        if (t[i] != 'T' && t[i] != ' ') return false;
        ++i;
        int hour = 0, minute = 0, second = 0, milli = 0;
        if (!read_digits(t, i, 2, hour) || i >= t.size() || t[i++] != ':') return false;
        if (!read_digits(t, i, 2, minute)) return false;
        if (i < t.size() && t[i] == ':') {
            ++i;
            if (!read_digits(t, i, 2, second)) return false;
            if (i < t.size() && t[i] == '.') {
                ++i;
                const std::size_t begin = i;
                int weight = 100;
                // The weights run 100, 10, 1, then 0: ".5" gives 500 and ".1239" gives 123, so
                // digits past the third are accepted but cut off, not rounded.
                while (i < t.size() && is_ascii_digit(t[i])) {
                    milli += (t[i] - '0') * weight;
                    weight /= 10;
                    ++i;
                }
                if (i == begin) return false;
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return false;
        int offset_minutes = 0;
        if (i < t.size()) {
            const char z = t[i++];
            if (z == 'Z') {
                // UTC
            } else if (z == '+' || z == '-') {
                int oh = 0, om = 0;
                if (!read_digits(t, i, 2, oh)) return false;
                if (i < t.size() && t[i] == ':') ++i;
                if (!read_digits(t, i, 2, om)) return false;
                if (oh > 23 || om > 59) return false;
                offset_minutes = (oh * 60 + om) * (z == '-' ? -1 : 1);
            } else {
                return false;
            }
            if (i != t.size()) return false;
        }
        // Subtracting the offset gives UTC, and the time part may then be negative or exceed a
        // day: 00:30+02:00 gives 30 - 120 = -90 minutes, or -5400000 ms, which together with the
        // day's own count lands on 22:30 of the day before. A text without an offset is taken as
        // it stands, just like one with Z.
        ms = ((hour * 60LL + minute - offset_minutes) * 60 + second) * 1000 + milli;
    }
    ms += kiv::detail::datetime::days_from_civil(year, month, day) * 86400000LL;
    out.kind = field_kind_enum::datetime;
    out.integer = ms;
    return true;
}

// The occurrences of a byte in [p, end): memchr leaps over the bytes between
// them, as lines are long.
std::uint64_t count_byte(const char* p, const char* end, char c) {
    std::uint64_t n = 0;
    while (p < end) {
        const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
        if (!found) break;
        ++n;
        p = static_cast<const char*>(found) + 1;
    }
    return n;
}

// The UTF-8 form of Windows-1252 text. The bytes 0x80 to 0x9F are the
// characters that encoding puts there; the five it leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) are the control characters of the same number, and
// 0xA0 to 0xFF are U+00A0 to U+00FF.
std::string windows1252_to_utf8(std::string_view text) {
    static constexpr std::uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        const unsigned c = uc(ch);
        if (c < 0x80) {
            out.push_back(ch);
            continue;
        }
        const std::uint32_t cp = c < 0xA0 ? high[c - 0x80] : c;
        ::kiv::xml::append_utf8(out, cp);
    }
    return out;
}

[[noreturn]] void bad_format(const char* text) { throw loading_error(text); }

// "<text> <path>: <the system's reason>".
[[noreturn]] void io_failure(const char* text, const std::string& path, int error_number) {
    std::string message = std::string(text) + " " + path;
    if (error_number != 0) message += ": " + std::generic_category().message(error_number);
    throw loading_error(message);
}

}  // namespace

// ---- csv_format_t ----

csv_format_t& csv_format_t::delimiter(char delim) {
    delims_.assign(1, delim);
    return *this;
}

csv_format_t& csv_format_t::delimiter(const std::vector<char>& delims) {
    delims_ = delims;
    return *this;
}

// Naming a quote character also turns quoting on, so quote(false) has to come after this call to
// keep quoting off.
csv_format_t& csv_format_t::quote(char quote_char) {
    quote_ = quote_char;
    quoting_ = true;
    return *this;
}

csv_format_t& csv_format_t::quote(bool on) {
    quoting_ = on;
    return *this;
}

csv_format_t& csv_format_t::trim(const std::vector<char>& chars) {
    trim_ = chars;
    return *this;
}

csv_format_t& csv_format_t::header_row(int row) {
    // Values below -1 are stored as -1. Any call marks the header row as set, even one with -1,
    // and so keeps start__ from guessing it.
    header_ = row < -1 ? -1 : row;
    header_set_ = true;
    return *this;
}

csv_format_t& csv_format_t::chunk_size(std::size_t bytes) {
    chunk_ = bytes;
    return *this;
}

csv_format_t& csv_format_t::max_fields(std::size_t count) {
    max_fields_ = count;
    return *this;
}

// ---- classification ----

field_value_t classify_field(std::string_view text) {
    field_value_t out;
    const std::string_view t = trim_space(text);
    if (t.empty()) return out;
    const char c = t[0];
    // The first character rules out most texts cheaply. A number is tried before a date, and a
    // date needs at least the 10 characters of YYYY-MM-DD; what fails both can still be a boolean
    // or text.
    if ((is_ascii_digit(c) || c == '+' || c == '-' || c == '.') && classify_number(t, out)) return out;
    if (t.size() >= 10 && is_ascii_digit(c) && classify_datetime(t, out)) return out;
    if (equals_ignore_case(t, "true") || equals_ignore_case(t, "false")) {
        out.kind = field_kind_enum::boolean;
        out.boolean = t.size() == 4;
        return out;
    }
    out.kind = field_kind_enum::text;
    return out;
}

// ---- csv_reader_t ----

void csv_reader_t::file_closer::operator()(std::FILE* f) const {
    if (f) std::fclose(f);
}

csv_reader_t::csv_reader_t(std::string_view path, const csv_format_t& format)
    : csv_reader_t(platform_related_pathfile(path), std::string(), false, format) {}

csv_reader_t csv_reader_t::from_memory(std::string_view bytes, const csv_format_t& format) {
    return csv_reader_t(std::string(), std::string(bytes), true, format);
}

csv_reader_t::csv_reader_t(std::string path, std::string bytes, bool in_memory, const csv_format_t& format)
    : path_(std::move(path)), memory_(std::move(bytes)) {
    const auto& delims = format.get_delimiters();
    if (delims.empty()) bad_format("The CSV format has no delimiter.");
    for (char d : delims) {
        if (d == '\r' || d == '\n') bad_format("A line break cannot be the CSV delimiter.");
        // With one character for both, a delimiter at the start of a field would be taken for an
        // opening quote.
        if (format.is_quoting() && d == format.get_quote_char()) {
            bad_format("The CSV delimiter and the quote character must differ.");
        }
    }
    if (!in_memory) {
        errno = 0;
        file_.reset(std::fopen(path_.c_str(), "rb"));
        if (!file_) io_failure("Cannot open file", path_, errno);
        struct stat info {};
        if (::fstat(::fileno(file_.get()), &info) == 0 && S_ISREG(info.st_mode)) {
            input_bytes_ = static_cast<std::uint64_t>(info.st_size);
        }
    } else {
        input_bytes_ = memory_.size();
    }
    start__(format);
}

csv_reader_t::csv_reader_t(csv_reader_t&&) noexcept = default;
csv_reader_t& csv_reader_t::operator=(csv_reader_t&&) noexcept = default;
csv_reader_t::~csv_reader_t() = default;

void csv_reader_t::start__(const csv_format_t& format) {
    quote_ = format.get_quote_char();
    quoting_ = format.is_quoting();
    const auto& delims = format.get_delimiters();
    delim_ = delims.front();
    for (char t : format.get_trim_chars()) trim_[uc(t)] = true;
    // A trim character never swallows a line break, a delimiter or the quote.
    trim_[uc('\r')] = trim_[uc('\n')] = false;
    for (char d : delims) trim_[uc(d)] = false;
    if (quoting_) trim_[uc(quote_)] = false;

    max_fields_ = format.get_max_fields();
    // At least 1, because refill__ grows the buffer by doubling and a size of 0 would stay 0.
    chunk_ = std::max<std::size_t>(format.get_chunk_size(), 1);
    // A reader from memory needs no block larger than its bytes.
    if (!file_) chunk_ = std::min(chunk_, memory_.size() + 1);
    buf_.reserve(chunk_);
    advise_huge_pages(buf_.data(), buf_.capacity());
    buf_.resize(chunk_);
    const bool guess = delims.size() > 1 || !format.header_is_set();
    // Enough data for the byte-order mark, a package's signature and first
    // entry name, and for guessing.
    const std::size_t wanted = guess ? guess_bytes : 64;
    // The first bytes are looked at as they are, before they are checked
    // for UTF-8.
    checking_ = false;
    while (!eof_ && end_ - pos_ < wanted) refill__();
    refuse_package__();
    checking_ = true;
    const unsigned char* first = reinterpret_cast<const unsigned char*>(buf_.data() + pos_);
    const std::size_t have = end_ - pos_;
    // The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so it has to be
    // tested first, or such input would be read as UTF-16.
    if (have >= 4 && std::memcmp(first, "\xFF\xFE\0\0", 4) == 0) {
        encoding_ = encoding_enum::utf32le;
    } else if (have >= 4 && std::memcmp(first, "\0\0\xFE\xFF", 4) == 0) {
        encoding_ = encoding_enum::utf32be;
    } else if (have >= 2 && first[0] == 0xFF && first[1] == 0xFE) {
        encoding_ = encoding_enum::utf16le;
    } else if (have >= 2 && first[0] == 0xFE && first[1] == 0xFF) {
        encoding_ = encoding_enum::utf16be;
    }
    if (encoding_ != encoding_enum::utf8) {
        // Converted text can be much shorter than the bytes read: ASCII in UTF-32 shrinks to a
        // quarter. The loop after this call therefore reads on until the wanted amount is there
        // again.
        start_wide__();
        while (!eof_ && end_ - pos_ < wanted) refill__();
    } else {
        check_utf8__();
    }
    if (end_ - pos_ >= 3 && std::memcmp(buf_.data() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;

    header_ = format.header_is_set() ? format.get_header_row() : -1;
    if (guess) guess__(format);
    // guess__ leaves special_ set for the last delimiter it tried, which need not be the winner in
    // delim_, so the table is set anew here.
    set_delimiter__(delim_);
}

void csv_reader_t::set_delimiter__(char delim) {
    std::fill(std::begin(special_), std::end(special_), false);
    special_[uc(delim)] = special_[uc('\r')] = special_[uc('\n')] = true;
}

bool csv_reader_t::refill__() {
    // False means the input had already ended; true does not promise that bytes were added. The
    // buffer may move and its content shift, so views and offsets taken before the call no longer
    // hold.
    if (eof_) return false;
    if (pos_ > 0) {
        // The line breaks of the bytes let go, while a line may still have
        // to be named.
        if (not_utf8_line_ == 0) {
            const char* b = buf_.data();
            dropped_lf_ += count_byte(b, b + pos_, '\n');
            // Once an LF has been let go, LFs alone number the lines, so CRs are counted only
            // while there was none.
            if (dropped_lf_ == 0) dropped_cr_ += count_byte(b, b + pos_, '\r');
        }
        dropped_bytes_ += pos_;
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        checked_ -= std::min(checked_, pos_);
        pos_ = 0;
    }
    // The buffer is full when the row at pos_, or the sample start__ wants, is longer than it.
    // Doubling lets a row outgrow the block size.
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    const std::size_t room = buf_.size() - end_;
    if (encoding_ != encoding_enum::utf8) {
        // UTF-16 or UTF-32: after the bytes the last block left, to UTF-8.
        raw_.resize(wide_carry_ + room);
        // The new bytes go after the carried ones. This read also settles eof_, which
        // wide_to_utf8__ needs to decide whether a cut character is kept for the next block or
        // marked as faulty.
        const std::size_t got = read_input__(raw_.data() + wide_carry_, room);
        wide_to_utf8__(wide_carry_ + got);
        if (end_ + text_.size() > buf_.size()) buf_.resize(end_ + text_.size());
        std::memcpy(buf_.data() + end_, text_.data(), text_.size());
        end_ += text_.size();
        checked_ = end_;
        return true;
    }
    if (not_utf8_line_ == 0) {
        end_ += read_input__(buf_.data() + end_, room);
        // checking_ is off while start__ gathers its sample, since that may turn out to be UTF-16
        // or UTF-32, which is not to be judged as UTF-8.
        if (checking_) check_utf8__();
        return true;
    }
    // Windows-1252 from here on: each byte of 0x80 and up becomes two or
    // three bytes of UTF-8.
    raw_.resize(room);
    const std::size_t got = read_input__(raw_.data(), room);
    const std::string text = windows1252_to_utf8(std::string_view(raw_.data(), got));
    if (end_ + text.size() > buf_.size()) buf_.resize(end_ + text.size());
    std::memcpy(buf_.data() + end_, text.data(), text.size());
    end_ += text.size();
    checked_ = end_;
    return true;
}

std::size_t csv_reader_t::read_input__(char* to, std::size_t room) {
    std::size_t got = 0;
    if (file_) {
        errno = 0;
        got = std::fread(to, 1, room, file_.get());
        // A full read leaves eof_ unset even at the exact end of the file; the next call then gets
        // 0 bytes and sets it. Memory input knows its size and sets eof_ with its last byte.
        if (got < room) {
            if (std::ferror(file_.get())) io_failure("Cannot read file", path_, errno);
            eof_ = true;
        }
    } else {
        got = std::min(room, memory_.size() - memory_pos_);
        std::memcpy(to, memory_.data() + memory_pos_, got);
        memory_pos_ += got;
        if (memory_pos_ == memory_.size()) eof_ = true;
    }
    return got;
}

void csv_reader_t::check_utf8__() {
    char* b = buf_.data();
    std::size_t limit = end_;
    if (!eof_) {
        // A sequence cut by the end of the block is checked with the next one.
        std::size_t k = limit;
        while (k > checked_ && limit - k < 3 && (uc(b[k - 1]) & 0xC0) == 0x80) --k;
        // When the block ends in E2 82, k steps back over 82 and finds the lead E2, which needs 3
        // bytes while 2 are there, so limit moves before it. At the end of the input nothing is
        // held back, and a cut sequence counts as invalid.
        if (k > checked_ && uc(b[k - 1]) >= 0xC0) {
            const unsigned lead = uc(b[k - 1]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (limit - (k - 1) < need) limit = k - 1;
        }
    }
    const std::size_t bad = ::kiv::xml::invalid_utf8_offset(std::string_view(b + checked_, limit - checked_));
    if (bad == std::string_view::npos) {
        checked_ = limit;
        return;
    }
    const std::size_t at = checked_ + bad;
    // The line of the byte: the LFs before it end lines (a CR LF counts
    // once); in input without LF before it, the CRs do.
    const std::uint64_t lf = dropped_lf_ + count_byte(b, b + at, '\n');
    const std::uint64_t breaks = lf != 0 ? lf : dropped_cr_ + count_byte(b, b + at, '\r');
    not_utf8_line_ = static_cast<long long>(breaks) + 1;
    // That line and the rest of the block, as Windows-1252 (a byte-order mark
    // at the start of the input stays, for start__ to drop).
    std::size_t from = at;
    const bool bom = dropped_bytes_ == 0 && end_ >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0;
    // The walk back to the start of the line must not enter the bytes before pos_, which are
    // already consumed, nor the mark. Valid UTF-8 characters earlier in the same line are
    // converted along with the bad byte.
    const std::size_t floor = bom ? std::max<std::size_t>(pos_, 3) : pos_;
    while (from > floor && b[from - 1] != '\n' && b[from - 1] != '\r') --from;
    const std::string text = windows1252_to_utf8(std::string_view(b + from, end_ - from));
    if (from + text.size() > buf_.size()) buf_.resize(from + text.size());
    std::memcpy(buf_.data() + from, text.data(), text.size());
    end_ = from + text.size();
    checked_ = end_;
}

const char* csv_reader_t::encoding_name() const {
    switch (encoding_) {
        case encoding_enum::utf8: return "UTF-8";
        case encoding_enum::utf16le:
        case encoding_enum::utf16be: return "UTF-16";
        case encoding_enum::utf32le:
        case encoding_enum::utf32be: return "UTF-32";
    }
    return "UTF-8";
}

std::size_t csv_reader_t::unit_width__() const {
    return encoding_ == encoding_enum::utf32le || encoding_ == encoding_enum::utf32be ? 4 : 2;
}

void csv_reader_t::start_wide__() {
    // The bytes read so far, after the byte-order mark (one code unit).
    const std::size_t mark = unit_width__();
    const std::size_t read = end_ - pos_ - mark;
    // The bytes move to raw_ because wide_to_utf8__ reads from there and leaves a cut character at
    // its front for refill__ to complete.
    raw_.assign(buf_.data() + pos_ + mark, buf_.data() + end_);
    wide_to_utf8__(read);
    if (pos_ + text_.size() > buf_.size()) buf_.resize(pos_ + text_.size());
    std::memcpy(buf_.data() + pos_, text_.data(), text_.size());
    end_ = pos_ + text_.size();
    checked_ = end_;
    // The progress counts UTF-8 bytes: the input's size in them, reckoned
    // from this block.
    if (read > 0) {
        // If 1002 bytes, mark included, gave 500 bytes of text, an input of 2000000 bytes counts
        // as about 998000. An input that is nothing but the mark keeps its size, where the ratio
        // would make it 0.
        input_bytes_ = static_cast<std::uint64_t>(static_cast<double>(input_bytes_) *
                                                  static_cast<double>(text_.size()) / static_cast<double>(read + mark));
    }
}

void csv_reader_t::wide_to_utf8__(std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(raw_.data());
    const bool little = encoding_ == encoding_enum::utf16le || encoding_ == encoding_enum::utf32le;
    const std::size_t width = unit_width__();
    auto unit = [&](std::size_t i) -> std::uint32_t {
        if (width == 2) return little ? p[i] | (std::uint32_t{p[i + 1]} << 8) : (std::uint32_t{p[i]} << 8) | p[i + 1];
        if (little) {
            return p[i] | (std::uint32_t{p[i + 1]} << 8) | (std::uint32_t{p[i + 2]} << 16) |
                   (std::uint32_t{p[i + 3]} << 24);
        }
        return (std::uint32_t{p[i]} << 24) | (std::uint32_t{p[i + 1]} << 16) | (std::uint32_t{p[i + 2]} << 8) |
               p[i + 3];
    };
    auto fault = [&] {
        // Every fault is counted, but only the line of the first is kept. As in check_utf8__, LFs
        // number the lines, and CRs do so only while no LF has been seen.
        if (wide_faults_++ == 0) {
            wide_fault_line_ = static_cast<long long>(wide_lf_ != 0 ? wide_lf_ : wide_cr_) + 1;
        }
        ::kiv::xml::append_utf8(text_, 0xFFFD);
    };
    text_.clear();
    text_.reserve(width == 2 ? n + n / 2 : n);
    std::size_t i = 0;
    while (i + width <= n) {
        const std::uint32_t u = unit(i);
        if (u < 0x80) {
            text_.push_back(static_cast<char>(u));
            if (u == '\n') {
                ++wide_lf_;
            } else if (u == '\r') {
                ++wide_cr_;
            }
            i += width;
            continue;
        }
        if ((u < 0xD800 || u > 0xDFFF) && u <= 0x10FFFF) {
            ::kiv::xml::append_utf8(text_, u);
            i += width;
            continue;
        }
        if (width == 2 && u <= 0xDBFF) {
            if (i + 4 <= n) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second unit
                // is no low surrogate, only the first is marked as a fault and the second gets its
                // own turn in the loop.
                const std::uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    ::kiv::xml::append_utf8(text_, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    i += 4;
                    continue;
                }
            } else if (!eof_) {
                break;  // its pair comes with the next block
            }
        }
        fault();  // a surrogate without its pair, or past U+10FFFF
        i += width;
    }
    if (eof_ && i < n) {
        fault();  // bytes left over at the end
        i = n;
    }
    // At most 3 bytes stay: part of a UTF-32 unit, or a high surrogate and one byte of its
    // partner.
    wide_carry_ = n - i;
    if (wide_carry_ != 0) std::memmove(raw_.data(), raw_.data() + i, wide_carry_);
}

void csv_reader_t::refuse_package__() const {
    const char* b = buf_.data() + pos_;
    const std::size_t n = end_ - pos_;
    std::string what;
    if (n >= 4 && b[0] == 'P' && b[1] == 'K' &&
        ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8))) {
        // The first entry of a local file header names what the archive is.
        std::string_view first;
        if (n >= 30 && b[2] == 3) {
            // The name's length is a little-endian 16-bit number at offset 26, and the name starts
            // at 30. "[Content_Types].xml" has 19 characters and so ends at 49, within the 64
            // bytes start__ gathers unless the input is shorter. A name that is not wholly there
            // leaves first empty, and the general zip message is used.
            const std::size_t length = uc(b[26]) | (static_cast<std::size_t>(uc(b[27])) << 8);
            if (n >= 30 + length) first = std::string_view(b + 30, length);
        }
        if (first == "mimetype") {
            what = "a zip archive holding an OpenDocument file (such as an ods workbook)";
        } else if (first == "[Content_Types].xml" || first.starts_with("_rels/") || first.starts_with("xl/") ||
                   first.starts_with("docProps/")) {
            what = "a zip archive holding an Office Open XML package (such as an xlsx workbook)";
        } else {
            what = "a zip archive (such as an xlsx or ods workbook)";
        }
    } else if (n >= 8 && std::memcmp(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        what = "an OLE compound file (such as an xls workbook)";
    } else {
        return;
    }
    const std::string name = file_ ? "The file " + path_ : std::string("The input");
    throw loading_error(name + " is " + what + ", not comma-separated text: it is not loaded as CSV.");
}

csv_reader_t::scan_enum csv_reader_t::scan_row__(std::size_t p, std::size_t limit, bool at_end, char delim,
                                                 std::size_t& next) {
    // The scan leaves buf_ unchanged and records fields as offsets, so an incomplete row can be
    // scanned again after refill__. set_delimiter__ must have been called with the same delim:
    // unquoted fields stop at special_, the text after a closing quote stops at delim. next is set
    // only when a row or an empty line is returned.
    spans_.clear();
    dropped_content_ = false;
    const char* b = buf_.data();
    if (p >= limit) return at_end ? scan_enum::end : scan_enum::incomplete;
    // A line break ends the row (CR LF counts once); at the end of the data a
    // lone CR is only known to be one when no LF can follow.
    auto line_end = [&](std::size_t at) -> bool {
        if (b[at] == '\n') {
            next = at + 1;
            return true;
        }
        if (at + 1 == limit) {
            if (!at_end) return false;
            next = at + 1;
            return true;
        }
        next = b[at + 1] == '\n' ? at + 2 : at + 1;
        return true;
    };
    // This is tested before any trimming, so a line holding only trim characters is a row with one
    // empty field, not an empty line.
    if (b[p] == '\r' || b[p] == '\n') return line_end(p) ? scan_enum::empty_line : scan_enum::incomplete;

    for (;;) {
        span_t s{};
        while (p < limit && trim_[uc(b[p])]) ++p;
        // Only a quote at the start of a field, after any trim characters, opens a quoted field;
        // further in, as in ab"c, it is plain content.
        if (quoting_ && p < limit && b[p] == quote_) {
            s.begin = ++p;
            for (;;) {
                const void* q = std::memchr(b + p, quote_, limit - p);
                if (!q) {
                    // An unclosed quote runs to the end of the data.
                    if (!at_end) return scan_enum::incomplete;
                    s.end = p = limit;
                    break;
                }
                const std::size_t qi = static_cast<std::size_t>(static_cast<const char*>(q) - b);
                if (qi + 1 < limit) {
                    if (b[qi + 1] == quote_) {
                        s.escaped = true;
                        p = qi + 2;
                        continue;
                    }
                } else if (!at_end) {
                    // A quote in the last byte may be the first of a doubled pair, so the row has
                    // to wait for the next block.
                    return scan_enum::incomplete;
                }
                s.end = qi;
                p = qi + 1;
                break;
            }
            // Text between the closing quote and the delimiter is kept.
            s.tail_begin = p;
            while (p < limit && b[p] != delim && b[p] != '\r' && b[p] != '\n') ++p;
            // Only the far end of this text is trimmed: "ab" c with its quotes gives ab c, the
            // space between kept even if it is a trim character.
            s.tail_end = p;
            while (s.tail_end > s.tail_begin && trim_[uc(b[s.tail_end - 1])]) --s.tail_end;
        } else {
            s.begin = p;
            while (p < limit && !special_[uc(b[p])]) ++p;
            s.end = p;
            while (s.end > s.begin && trim_[uc(b[s.end - 1])]) --s.end;
            s.tail_begin = s.tail_end = s.end;
        }
        if (p == limit && !at_end) return scan_enum::incomplete;
        // Fields past max_fields_ are still scanned, because the end of the row has to be found,
        // but they are not kept; dropped_content_ records whether one of them held more than
        // blanks.
        if (spans_.size() < max_fields_) {
            spans_.push_back(s);
        } else if (!dropped_content_) {
            dropped_content_ = !is_blank(b + s.begin, b + s.end) || !is_blank(b + s.tail_begin, b + s.tail_end);
        }
        if (p == limit) {
            next = p;
            return scan_enum::row;
        }
        if (b[p] == delim) {
            // Another field follows a delimiter even when no bytes do, so "a," at the end of the
            // data gives "a" and an empty field.
            ++p;
            continue;
        }
        return line_end(p) ? scan_enum::row : scan_enum::incomplete;
    }
}

void csv_reader_t::guess__(const csv_format_t& format) {
    const std::size_t limit = std::min(end_, pos_ + guess_bytes);
    const bool at_end = eof_ && limit == end_;
    long long best_score = -1;
    std::size_t best_len = 0;
    std::vector<std::size_t> best_lengths;
    std::vector<std::size_t> lengths;
    std::unordered_map<std::size_t, std::size_t> tally;
    for (char d : format.get_delimiters()) {
        set_delimiter__(d);
        lengths.clear();
        tally.clear();
        std::size_t p = pos_, next = 0;
        for (;;) {
            const scan_enum r = scan_row__(p, limit, at_end, d, next);
            if (r == scan_enum::incomplete || r == scan_enum::end) break;
            p = next;
            if (r == scan_enum::empty_line) {
                // Empty lines stay in lengths so that an index there matches the row count of
                // read_row, which counts them too. They are left out of tally and so cannot set
                // the usual row length.
                lengths.push_back(0);
                continue;
            }
            lengths.push_back(spans_.size());
            ++tally[spans_.size()];
        }
        std::size_t len = 0;
        long long score = 0;
        for (const auto& [l, count] : tally) {
            // The score is the number of fields covered: ten rows of 3 make 30 and beat two rows
            // of 4, which make 8. On equal scores the longer row wins, so the result does not
            // depend on the order of the map.
            const long long s = static_cast<long long>(l * count);
            if (s > score || (s == score && l > len)) {
                score = s;
                len = l;
            }
        }
        // The first delimiter beats the starting -1 even without a whole row, and a later one has
        // to score higher, so on a tie the one listed first stays.
        if (score > best_score) {
            best_score = score;
            best_len = len;
            best_lengths = lengths;
            delim_ = d;
        }
    }
    if (format.header_is_set()) return;
    if (best_lengths.empty()) {
        header_ = -1;  // no whole row to judge by: every row is data
    } else if (best_lengths.front() >= best_len) {
        header_ = 0;
    } else {
        // Lengths 1, 0, 4, 4, 4 give best_len 4 and header_ 2, so the title and the empty line
        // above the header are skipped with it. The search succeeds because best_len exceeds the
        // first length and so came from a counted row.
        header_ = std::find(best_lengths.begin(), best_lengths.end(), best_len) - best_lengths.begin();
    }
}

std::string_view csv_reader_t::finish_field__(const span_t& s) {
    char* b = buf_.data();
    std::size_t out = s.end;
    if (s.escaped) {
        // Every quote inside the content is doubled: keep the first of each pair.
        std::size_t w = s.begin;
        // This works in place, with w never ahead of r: a""b becomes a"b, the second quote being
        // stepped over. A span may be finished only once, since a second pass would take the
        // shortened bytes for raw ones.
        for (std::size_t r = s.begin; r < s.end; ++r) {
            b[w++] = b[r];
            if (b[r] == quote_) ++r;
        }
        out = w;
    }
    // The text after the closing quote slides down to join the content. out is never past
    // tail_begin, so the bytes of the next field are not touched.
    if (s.tail_end > s.tail_begin) {
        std::memmove(b + out, b + s.tail_begin, s.tail_end - s.tail_begin);
        out += s.tail_end - s.tail_begin;
    }
    return {b + s.begin, out - s.begin};
}

bool csv_reader_t::read_row(std::vector<std::string_view>& row) {
    row.clear();
    for (;;) {
        std::size_t next = 0;
        const scan_enum r = scan_row__(pos_, end_, eof_, delim_, next);
        // The next round scans the row again from pos_, which refill__ may have set to 0. Once
        // eof_ is set, scan_row__ no longer returns incomplete, so the loop ends.
        if (r == scan_enum::incomplete) {
            refill__();
            continue;
        }
        if (r == scan_enum::end) return false;
        // pos_ now lies past the row, but the row's bytes stay in place until a later refill__, so
        // finish_field__ can still work on them and the views can be returned.
        pos_ = next;
        // An empty line is a row without fields.
        if (row_index_++ <= header_) continue;
        for (const span_t& s : spans_) row.push_back(finish_field__(s));
        return true;
    }
}

}  // namespace kiv::mta::csv
