/*
 * Handles the text side of enumerations: finds a name's position in a comma-separated list, strips
 * a "___" prefix from stored names, and throws the errors for unknown names and out-of-range
 * values.
 */
#include "common/include/enum_names.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "common/include/errors.h"

namespace kiv {

std::string compiler_string::to_string_() const {
    if (!ptr || len <= 0) return {};
    std::string_view s(ptr, size_t(len));
    if (s.starts_with("___")) s.remove_prefix(3);
    return std::string(s);
}

// Returns the zero-based position, or -1 when the name is absent or a pointer is null. Spaces in
// the list are dropped, even inside an entry.
int get_enum_value_position(const char* list, const char* text) {
    if (!list || !text) return -1;
    const std::string_view wanted(text);
    std::string entry;
    int position = 0;
    for (const char* p = list;; ++p) {
        if (*p == ' ') continue;
        if (*p != ',' && *p != '\0') {
            entry.push_back(*p);
            continue;
        }
        const std::string_view e(entry);
        // In "___a, b" both "a" and "___a" are found at 0.
        if (e == wanted || (e.size() >= 4 && e.starts_with("___") && e.substr(3) == wanted)) return position;
        if (*p == '\0') return -1;
        ++position;
        entry.clear();
    }
}

void throw_invalid_enum_name(const xml_value& value) {
    throw value_error(value, unknown_name_problem,
                      std::string("invalid enumeration string value: \"") + (value.text ? value.text : "") + "\"");
}

void throw_enum_out_of_bounds(int value) {
    throw std::runtime_error("Enumeration subscript out of bounds: " + std::to_string(value) + "\"");
}

}  // namespace kiv
