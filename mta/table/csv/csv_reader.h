// Reading comma-separated text: the format settings, the row reader and the
// classification of a field's text into a typed value.
// Quoting follows RFC 4180 (doubled quotes, delimiters and line breaks inside
// quoted fields); CR, LF and CR LF end a row; a leading UTF-8 byte-order mark
// is dropped; an empty line is a row without fields.
// The text delivered is always UTF-8: input that begins with a UTF-32
// byte-order mark (FF FE 00 00 little-endian, 00 00 FE FF big-endian) is
// read as UTF-32, one that begins with a UTF-16 mark (FF FE, FE FF) as
// UTF-16, in that byte order (see wide_faults); other input is read as
// UTF-8 up to the first line that is not, and from that line on as
// Windows-1252, the legacy encoding such files nearly always use (see
// not_utf8_line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::mta::csv {

// How a file is split into rows and fields.
class csv_format_t {
public:
    // Comma, double quote with quoting on, no trim characters, header row
    // guessed (see csv_reader_t), blocks of 10,000,000 bytes.
    csv_format_t() = default;

    // One delimiter, or a list to guess from (the first of equal scores wins).
    csv_format_t& delimiter(char delim);
    csv_format_t& delimiter(const std::vector<char>& delims);
    // The quote character; quoting is switched on.
    csv_format_t& quote(char quote_char);
    // Switches quoting on or off (off: the quote character is plain text).
    csv_format_t& quote(bool on);
    // Characters cut from both ends of every field (outside the quotes).
    csv_format_t& trim(const std::vector<char>& chars);
    // 0-based row of the header: that row and the rows before it are not
    // delivered; -1: no header, every row is data.
    csv_format_t& header_row(int row);
    // Bytes read from the file at a time (a row longer than that grows the block).
    csv_format_t& chunk_size(std::size_t bytes);
    // Fields past the first `count` of a row are dropped as they are read
    // (the reader only notes whether one of them held more than blanks).
    csv_format_t& max_fields(std::size_t count);

    const std::vector<char>& get_delimiters() const { return delims_; }
    char get_quote_char() const { return quote_; }
    bool is_quoting() const { return quoting_; }
    const std::vector<char>& get_trim_chars() const { return trim_; }
    // The header row set; meaningful only when header_is_set().
    int get_header_row() const { return header_; }
    bool header_is_set() const { return header_set_; }
    std::size_t get_chunk_size() const { return chunk_; }
    std::size_t get_max_fields() const { return max_fields_; }

private:
    std::vector<char> delims_{','};
    char quote_ = '"';
    bool quoting_ = true;
    std::vector<char> trim_;
    int header_ = 0;
    bool header_set_ = false;
    std::size_t chunk_ = 10000000;
    std::size_t max_fields_ = static_cast<std::size_t>(-1);
};

// Kinds of a field's value.
enum class field_kind_enum : int {
    empty = 0,         // nothing but ASCII white space
    text = 1,          // anything not listed below
    boolean = 2,       // "true" or "false" in any letter case
    int32 = 3,         // a decimal integer within 32 bits
    int64 = 4,         // a decimal integer within 64 bits
    floating = 5,      // a decimal number with "." or an exponent
    datetime = 6,      // an ISO 8601 date (and time), years 0000 to 9999
    big_integer = 7,   // a decimal integer beyond 64 bits (kept as its text)
    out_of_range = 8,  // a decimal number beyond the double range
};

// A classified field.
struct field_value_t {
    field_kind_enum kind = field_kind_enum::empty;
    bool boolean = false;
    long long integer = 0;  // int32, int64; datetime: milliseconds since 1970-01-01 UTC (negative before)
    double real = 0;        // floating
};

// Classifies a field; ASCII white space around it is ignored. Numbers come
// before dates and dates before booleans. Dates read YYYY-MM-DD with an
// optional "T" or space, hh:mm[:ss[.fff]] and zone ("Z", +hh:mm, +hhmm,
// -hh:mm, -hhmm); the value may lie before 1970 (a negative count).
field_value_t classify_field(std::string_view text);

// Delivers the rows of a file (or of bytes in memory) one at a time. The file
// is read in large blocks; fields are views into the block, valid until the
// next read_row. Without an explicit header row the header is guessed from
// the first 500 KB: the row length L with the largest L x (rows of length L)
// wins, and the header is the first row of length L (row 0 when the first
// row is at least that long). A delimiter list of more than one is guessed
// the same way, the best score winning.
class csv_reader_t {
public:
    // Opens the file. Throws kiv::loading_error "Cannot open file <path>:
    // <the system's reason>" when it cannot be opened, for a format whose
    // delimiter is missing, a line break or the quote character, and for
    // input that is a zip archive or an OLE compound file (a workbook, not
    // comma-separated text), saying which.
    csv_reader_t(std::string_view path, const csv_format_t& format);
    // Reads from a copy of `bytes`.
    static csv_reader_t from_memory(std::string_view bytes, const csv_format_t& format);
    csv_reader_t(csv_reader_t&&) noexcept;
    csv_reader_t& operator=(csv_reader_t&&) noexcept;
    ~csv_reader_t();

    // The next data row into `row` (cleared first, capacity kept). False when
    // the input is exhausted. Throws kiv::loading_error when reading fails.
    bool read_row(std::vector<std::string_view>& row);

    // Whether the row read last had fields past the format's max_fields()
    // holding more than ASCII white space.
    bool dropped_content() const { return dropped_content_; }

    // Bytes of the input up to the end of the row read last, and the size
    // of the whole input (0 when the file's size is unknown): the reader's
    // progress. Input read in another encoding counts in the UTF-8 bytes it
    // became, its size reckoned from its first block.
    std::uint64_t bytes_consumed() const { return dropped_bytes_ + pos_; }
    std::uint64_t input_bytes() const { return input_bytes_; }

    // The 1-based line of the input where the first byte that is not UTF-8
    // was met (LF and CR LF end lines; in input without LF, CR does), from
    // which the input is
    // read as Windows-1252; 0 while every byte read is UTF-8. It is known as
    // soon as the block holding that line is read: no row of that line or
    // after it has been delivered as UTF-8 then.
    long long not_utf8_line() const { return not_utf8_line_; }

    // Whether the input is UTF-16 or UTF-32 (it began with a byte-order
    // mark), and the name of its encoding ("UTF-8", "UTF-16" or "UTF-32").
    bool is_wide() const { return encoding_ != encoding_enum::utf8; }
    const char* encoding_name() const;
    // The code units of UTF-16 or UTF-32 input that were no character (a
    // surrogate without its pair, a value past U+10FFFF, bytes left over at
    // the end), each read as U+FFFD, and the 1-based line of the first; both
    // 0 when there was none. Known once the block holding them is read.
    long long wide_faults() const { return wide_faults_; }
    long long wide_fault_line() const { return wide_fault_line_; }

    // The delimiter in use (after guessing).
    char delimiter() const { return delim_; }
    // The 0-based header row in use; -1 when none.
    long long header_row() const { return header_; }

private:
    struct span_t {
        std::size_t begin;      // content start (after the opening quote)
        std::size_t end;        // content end
        std::size_t tail_begin; // text after a closing quote, up to tail_end
        std::size_t tail_end;
        bool escaped;           // doubled quotes inside the content
    };
    enum class scan_enum { row, empty_line, incomplete, end };

    csv_reader_t(std::string path, std::string bytes, bool in_memory, const csv_format_t& format);
    void start__(const csv_format_t& format);
    // The bytes that end an unquoted field: the delimiter, CR and LF.
    void set_delimiter__(char delim);
    // Reads more bytes, keeping [pos_, end_); false at the end of the input.
    bool refill__();
    // Reads up to `room` bytes of the input to `to`; sets eof_ at the end.
    std::size_t read_input__(char* to, std::size_t room);
    // Checks the bytes read last, from checked_ on, for UTF-8 (a sequence
    // cut by the end of the block waits for the next one); at the first byte
    // that is not, reads the rest of the block as Windows-1252 from the
    // start of its line on.
    void check_utf8__();
    // Refuses input that is a zip archive or a compound file.
    void refuse_package__() const;
    // Takes input that begins with a UTF-16 or UTF-32 byte-order mark in
    // that encoding: the bytes read so far become UTF-8, and refill__
    // converts the rest.
    void start_wide__();
    // The bytes of one code unit of the input's encoding: 2 or 4.
    std::size_t unit_width__() const;
    // Converts the first n bytes of raw_ from UTF-16 or UTF-32 to UTF-8 into
    // text_; what the next block completes (part of a code unit, a high
    // surrogate at the end) is moved to the front of raw_ (wide_carry_ bytes).
    void wide_to_utf8__(std::size_t n);
    // Scans one row at `p` into spans_ (delimiter `delim`, which set_delimiter__
    // was given); `next` receives the position after it.
    scan_enum scan_row__(std::size_t p, std::size_t limit, bool at_end, char delim, std::size_t& next);
    void guess__(const csv_format_t& format);
    std::string_view finish_field__(const span_t& s);

    struct file_closer {
        void operator()(std::FILE* f) const;
    };
    std::unique_ptr<std::FILE, file_closer> file_;
    std::string path_;
    std::string memory_;        // bytes of a reader from memory
    std::size_t memory_pos_ = 0;
    std::vector<char> buf_;
    std::size_t pos_ = 0;       // start of the unread data in buf_
    std::size_t end_ = 0;       // end of the data in buf_
    std::uint64_t dropped_bytes_ = 0;  // input bytes moved out of buf_
    std::uint64_t input_bytes_ = 0;
    std::size_t chunk_ = 0;
    bool eof_ = false;
    char delim_ = ',';
    char quote_ = '"';
    bool quoting_ = true;
    bool trim_[256] = {};
    bool special_[256] = {};    // bytes that stop an unquoted field
    long long header_ = -1;
    long long row_index_ = 0;   // rows scanned so far, empty lines included
    std::vector<span_t> spans_;
    std::size_t max_fields_ = static_cast<std::size_t>(-1);
    bool dropped_content_ = false;  // of the row scanned last
    // UTF-8 checking: the first byte of buf_ not checked yet; the LFs of
    // the input moved out of buf_ before the first byte that is not UTF-8
    // (and its CRs while it had no LF); then that byte's line, after which
    // the input is read as Windows-1252 through raw_.
    bool checking_ = true;  // off while start__ looks at the first bytes as they are
    std::size_t checked_ = 0;
    std::uint64_t dropped_lf_ = 0;
    std::uint64_t dropped_cr_ = 0;
    long long not_utf8_line_ = 0;
    std::vector<char> raw_;
    // UTF-16 and UTF-32 input: its width and byte order, the bytes of raw_
    // kept for the next block, the LFs and CRs converted (to name the line
    // of a fault), the faults and the line of the first, and the text
    // converted last.
    enum class encoding_enum : unsigned char { utf8, utf16le, utf16be, utf32le, utf32be };
    encoding_enum encoding_ = encoding_enum::utf8;
    std::size_t wide_carry_ = 0;
    std::uint64_t wide_lf_ = 0;
    std::uint64_t wide_cr_ = 0;
    long long wide_faults_ = 0;
    long long wide_fault_line_ = 0;
    std::string text_;
};

}  // namespace kiv::mta::csv
