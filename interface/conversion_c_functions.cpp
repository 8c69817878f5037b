// The conversion utilities of the C layer: texts copied into caller buffers
// and widened, A1 references, colours, and dates and times of the two date
// systems. They hold no state; an exception leaves its text and gives the
// function's failure value.
#include <cstring>
#include <string>

#include "common/include/a1_text.h"
#include "common/include/coord.h"
#include "common/include/datetime.h"
#include "common/include/xxstring.h"
#include "interface/boundary.h"
#include "interface/kiv.h"

using kiv::interface_detail::guard;
using kiv::interface_detail::guard_void;

namespace {

using datetime_1900 = kiv::datetime_base_t<1900, true>;
using datetime_1904 = kiv::datetime_base_t<1904, false>;

// Returns the length without the terminator, and with a null buffer does nothing else, so a caller
// can ask for the length first. The buffer must then hold that length plus one, since no capacity
// is passed in.
template <class C>
int copy_out(const std::basic_string<C>& text, C* buffer) {
    if (buffer) {
        std::memcpy(buffer, text.data(), text.size() * sizeof(C));
        buffer[text.size()] = C{};
    }
    return static_cast<int>(text.size());
}

// Returns 1 and fills the outputs only when both parts are positive: "B3" gives row 3 and column
// 2. Otherwise it returns 0 and leaves the outputs as they were. Either output may be null.
int parse_a1(const char* text, int* row, int* col) {
    kiv::coord_t cell;
    kiv::string_to_ref(text, cell);
    if (cell.row <= 0 || cell.col <= 0) return 0;
    if (row) *row = cell.row;
    if (col) *col = cell.col;
    return 1;
}

// Widening comes before the shifts, so that an alpha of 128 or more is not shifted into the sign
// bit of an int. Nothing is masked to a byte, so callers keep components within 0 to 255; a green
// of 256 would land in the red byte.
unsigned long widened(int component) { return static_cast<unsigned long>(static_cast<long>(component)); }

}  // namespace

extern "C" {

int to_ansi_string(const char* text, char* buffer) {
    if (!text) return -1;
    // The bytes are copied as they stand, with no change of encoding, and the result counts bytes.
    return guard(-1, [&] { return copy_out(std::string(text), buffer); });
}

int to_wide_string(const char* text, wchar_t* buffer) {
    if (!text) return -1;
    // The result counts wide characters, not bytes, so it can be smaller than the length of the
    // UTF-8 text.
    return guard(-1, [&] { return copy_out(kiv::xxstring().convert_utf8_to_utf32(text, std::strlen(text)), buffer); });
}

int a1_to_row_col(const char* ref, int* row, int* col) {
    if (!ref) {
        // A null reference clears the outputs, unlike a text that does not parse, which leaves
        // them untouched.
        if (row) *row = 0;
        if (col) *col = 0;
        return 0;
    }
    return guard(0, [&] { return parse_a1(ref, row, col); });
}

int wide_a1_to_row_col(const wchar_t* ref, int* row, int* col) {
    // Forwarded so that a null wide reference clears the outputs in the same way.
    if (!ref) return a1_to_row_col(nullptr, row, col);
    return guard(0, [&] { return parse_a1(kiv::xxstring(ref).c_str(), row, col); });
}

int row_col_to_a1(int row, int col, char* buffer) {
    // An exception gives 0, a length that no A1 reference has.
    return guard(0, [&] { return copy_out(kiv::to_a1(row, col), buffer); });
}

void decode_rgb(unsigned long color, int* red, int* green, int* blue) {
    // Red is the highest of the three bytes: 0x336699 gives 51, 102 and 153. Bits above the lowest
    // 24 are ignored, so a colour with alpha can be passed too. Null outputs are skipped.
    if (red) *red = static_cast<int>((color >> 16) & 0xff);
    if (green) *green = static_cast<int>((color >> 8) & 0xff);
    if (blue) *blue = static_cast<int>(color & 0xff);
}

unsigned long encode_rgb(int red, int green, int blue) {
    return (widened(red) << 16) | (widened(green) << 8) | widened(blue);
}

void decode_argb(unsigned long color, int* red, int* green, int* blue, int* alpha) {
    decode_rgb(color, red, green, blue);
    // Alpha sits above red: 0x80336699 gives 128.
    if (alpha) *alpha = static_cast<int>((color >> 24) & 0xff);
}

unsigned long encode_argb(int red, int green, int blue, int alpha) {
    // The inverse of decode_argb for components from 0 to 255: 51, 102, 153 with alpha 128 gives
    // 0x80336699.
    return (widened(alpha) << 24) | encode_rgb(red, green, blue);
}

void decode_date(double serial, int* year, int* month, int* day) {
    // The guard keeps an exception from crossing the C boundary; with no result to return, the
    // message is the only sign of failure.
    guard_void([&] { datetime_1900::decode_date(serial, year, month, day); });
}

void decode_date1904(double serial, int* year, int* month, int* day) {
    guard_void([&] { datetime_1904::decode_date(serial, year, month, day); });
}

void decode_time(double serial, int* hour, int* minute, int* second, int* millisecond) {
    kiv::decode_time_of_day(serial, hour, minute, second, millisecond);
}

// The serial is rounded to the millisecond once, and both the date and the
// time are read from that: a time rounded up to midnight gives the next day.
void decode_datetime(double serial, int* year, int* month, int* day, int* hour, int* minute, int* second,
                     int* millisecond) {
    const double rounded = kiv::round_to_millisecond(serial);
    decode_date(rounded, year, month, day);
    decode_time(rounded, hour, minute, second, millisecond);
}

void decode_datetime1904(double serial, int* year, int* month, int* day, int* hour, int* minute, int* second,
                         int* millisecond) {
    // Rounded once here too, before the split. The time of day is the fraction of the serial and
    // does not depend on the date system, so decode_time serves both.
    const double rounded = kiv::round_to_millisecond(serial);
    decode_date1904(rounded, year, month, day);
    decode_time(rounded, hour, minute, second, millisecond);
}

double encode_date(int year, int month, int day) { return datetime_1900::encode_date(year, month, day); }

// The same day has a serial 1462 lower in the 1904 system than in the 1900 one, so a serial must
// be decoded with the system that encoded it.
double encode_date1904(int year, int month, int day) { return datetime_1904::encode_date(year, month, day); }

double encode_time(int hour, int minute, int second, int millisecond) {
    // The result is a fraction of a day: 18:00 is 0.75.
    return kiv::encode_time_of_day(hour, minute, second, millisecond);
}

double encode_datetime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return datetime_1900::encode_datetime(year, month, day, hour, minute, second, millisecond);
}

double encode_datetime1904(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return datetime_1904::encode_datetime(year, month, day, hour, minute, second, millisecond);
}

}  // extern "C"
