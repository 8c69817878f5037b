#include "common/include/column_name.h"


namespace kiv {

std::string to_column_name(int column) {
    std::string name;
    append_column_name(name, column);
    return name;
}

void append_column_name(std::string& out, int column) {
    char letters[8];  // an int has at most 7 letters
    char* first = letters + sizeof letters;
    // Unsigned arithmetic keeps the largest int well defined.
    for (unsigned c = column > 0 ? static_cast<unsigned>(column) : 0u; c > 0; c = (c - 1) / 26) {
        *--first = static_cast<char>('A' + (c - 1) % 26);
    }
    out.append(first, letters + sizeof letters);
}

}  // namespace kiv
