// Comparing names (sheets, tables, columns) without letter case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace kiv {

// Whether two texts are equal once letters are compared without case.
inline bool same_text_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether `part` occurs in `text`, letters compared without case.
inline bool contains_nocase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (same_text_nocase(text.substr(i, part.size()), part)) return true;
    return false;
}

// The text with its letters in lower case: a key under which names that
// differ only in letter case meet.
inline std::string folded_nocase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace kiv
