/*
 * Unescapes one column name of a structured reference and stores it in the first free column,
 * changing nothing when it fails.
 */
#include "mta/formula/parser/tabledef_ref.h"

namespace kiv::mta {

bool tabledef_ref::set_column(std::string_view text) {
    if (text.empty()) return false;
    if (!first_column.empty() && !last_column.empty()) return false;
    std::string copy;
    copy.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            if (i + 1 >= text.size()) return false;
            const char next = text[i + 1];
            if (next != '#' && next != '\'' && next != '[' && next != ']') return false;
            // Skips the escape so that the character after it is copied: Price'# gives Price#.
            ++i;
        }
        copy.push_back(text[i]);
    }
    (first_column.empty() ? first_column : last_column) = std::move(copy);
    return true;
}

}  // namespace kiv::mta
