/*
 * Counts UTF-8 characters and words the refusal of an edit that grows a formula past the limit.
 */
#include "mta/formula/text_length.h"

namespace kiv::mta::formula {

std::size_t text_characters(std::string_view text) {
    std::size_t characters = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return characters;
}

std::string grown_text_fault(std::string_view what, std::string_view before, std::string_view after) {
    // Bytes are never fewer than characters, so a text within the limit in bytes needs no count;
    // 10,000 bytes of two-byte letters are 5,000 characters and pass below.
    if (after.size() <= max_formula_length || after.size() <= before.size()) return {};
    const std::size_t characters = text_characters(after);
    static_assert(max_formula_length == 8192, "the message names the limit");
    if (characters <= max_formula_length || characters <= text_characters(before)) return {};
    return "This operation would make " + std::string(what) + " " + std::to_string(characters) +
           " characters long as stored; a formula may have at most 8,192.";
}

}  // namespace kiv::mta::formula
