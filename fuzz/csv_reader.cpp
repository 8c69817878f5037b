// Arbitrary bytes through the CSV reader. The first byte picks the format;
// every field is classified and tried by the number parsers; the rows read
// in blocks of a few bytes must equal those read in one block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/errors.h"
#include "mta/table/csv/csv_number_parsers.h"
#include "mta/table/csv/csv_reader.h"

namespace {

using kiv::mta::csv::csv_format_t;
using kiv::mta::csv::csv_reader_t;

std::vector<std::vector<std::string>> read_all(std::string_view bytes, const csv_format_t& format, bool parse) {
    std::vector<std::vector<std::string>> rows;
    auto reader = csv_reader_t::from_memory(bytes, format);
    std::vector<std::string_view> row;
    while (reader.read_row(row)) {
        rows.emplace_back(row.begin(), row.end());
        if (!parse) continue;
        for (std::string_view field : row) {
            (void)kiv::mta::csv::classify_field(field);
            double out = 0;
            (void)kiv::parse::parse_number(out, field, '.', true, "EUR", ',', 3);
            (void)kiv::parse::parse_number(out, field, ',', true, "", '.', 3);
            (void)kiv::parse::parse_fraction_strict(field);
        }
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    csv_format_t format;
    if (flags & 0x01) format.delimiter(std::vector<char>{',', ';', '\t', '|'});
    if (flags & 0x02) format.quote(false);
    if (flags & 0x04) format.trim({' ', '\t'});
    if (flags & 0x08) format.quote('\'');
    // Without a header row set, the header is guessed.
    if (flags & 0x10) format.header_row((flags >> 5) - 1);
    try {
        const auto whole = read_all(bytes, format, true);
        // Guessing reads ahead, so blocks only matter with a fixed layout.
        if ((flags & 0x11) == 0x10) {
            format.chunk_size(1 + (flags >> 5));
            if (read_all(bytes, format, false) != whole) std::abort();
        }
    } catch (const kiv::loading_error&) {
        // Formats whose delimiter is the quote character are refused.
    }
    return 0;
}
