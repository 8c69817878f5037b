// Internals of the number-format table, shared with its tests.
#pragma once

#include "number_format/num_fmt.h"
#include "number_format/number_format.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv::mta {

struct num_fmt_t::impl {
    // One registered custom code with its parsed sections.
    struct map_entry {
        int id = 0;
        numfmt::section_list sections;
    };

    std::deque<std::string> slots;                             // slot s holds custom id 164 + s; "" when free
    // Keys view the slots. A key may be a built-in text only when a styles part
    // registered it (num_fmt_t::add_from_part); add() finds the built-in id first.
    std::unordered_map<std::string_view, map_entry> entries;
    std::vector<int> free_slots;                               // ascending

    impl() { entries.max_load_factor(1.0f); }

    // Rule kind with which a built-in code text shows `value`; 0 for other texts.
    static int get_builtin_rule_type(std::string_view code, double value);
    // Index of the section that shows `value`, -1 without sections.
    static int get_value_section(const numfmt::section_list& sections, double value);
};

}  // namespace kiv::mta
