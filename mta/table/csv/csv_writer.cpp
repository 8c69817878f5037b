/*
 * Appends one field in two passes: a scan that stops at the first character needing quotes, then a
 * plain or quoted copy.
 */
#include "mta/table/csv/csv_writer.h"

namespace kiv::mta::csv {

void append_csv_field(std::string& out, std::string_view text, char delimiter, char quote) {
    bool needs_quotes = false;
    for (char ch : text) {
        if (ch == delimiter || ch == quote || ch == '\n' || ch == '\r') {
            needs_quotes = true;
            break;
        }
    }
    if (!needs_quotes) {
        out.append(text);
        return;
    }
    out.push_back(quote);
    for (char ch : text) {
        // Doubled, an inner quote cannot end the field early: a"b becomes "a""b".
        if (ch == quote) out.push_back(quote);
        out.push_back(ch);
    }
    out.push_back(quote);
}

}  // namespace kiv::mta::csv
