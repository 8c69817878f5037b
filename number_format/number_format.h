// The parser of number-format codes such as "#,##0.00" or "[Red][<0]0.0;0.0":
// a code becomes a list of sections, each with its bracket items and rule.
#pragma once

#include "number_format/rule.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kiv::numfmt {

// Kind of a section, following from its rule's kind.
enum class section_kind_enum : int32_t { other = 0, general = 1, number = 2, text = 3, error = 4 };

// One section of a code; owns its bracket items and its rule.
struct section_t {
    section_kind_enum kind = section_kind_enum::other;
    std::unique_ptr<international_t> international;  // "[$...]"
    std::unique_ptr<switch_t> switch_;                // "[DBNum1]" to "[DBNum4]"
    std::unique_ptr<condition_t> condition;          // "[>=100]"
    std::unique_ptr<color_t> color;                  // "[Red]", "[Color7]"
    rule_ptr rule;                                   // never null in a finished section

    section_t();
    ~section_t();

    // True unless the rule is a text rule.
    bool is_number_section() const;
    // The rule's kind, none without a rule.
    rule_kind_enum rule_kind() const { return rule ? rule->kind : rule_kind_enum::none; }
};

using section_ptr = std::unique_ptr<section_t>;
using section_list = std::vector<section_ptr>;

// The section kind that follows from a rule kind.
section_kind_enum section_kind_of(rule_kind_enum rule);

// A parsed number-format code.
class number_format_t {
public:
    // Copies and parses the code. A code that breaks the format rules leaves no
    // sections (is_valid false). Throws numfmt_error "Invalid character in format
    // code." for malformed UTF-8 or a trailing "\", "*" or "_", and "parsing
    // error." for a condition whose value is not a number.
    explicit number_format_t(std::string_view code);
    ~number_format_t();
    number_format_t(const number_format_t&) = delete;
    number_format_t& operator=(const number_format_t&) = delete;

    // True when there is at least one section and the first is no error section.
    bool is_valid() const;
    // The parsed sections, in code order.
    const section_list& sections() const;
    // Moves the sections out; the object keeps an empty list.
    section_list take_sections();
    // Rule kind of the section that would show `value`; none without sections.
    int32_t get_format_type(double value) const;

    struct impl;

private:
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::numfmt
