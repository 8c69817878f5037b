/*
 * Resolves number-format ids and code texts to each other and tells whether a value shown with a
 * code is a date, a time of day or an elapsed time. Built-in formats come from constant tables
 * built on first use; custom codes are parsed when added and kept with their sections in impl. The
 * slot strings own the custom texts and the entries map views them, so add__ and erase must change
 * both in a fixed order. The date queries try the built-in texts first, then the custom entries,
 * and let the value pick one section.
 */
#include "number_format/num_fmt_impl.h"

#include "common/include/errors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kiv::mta {

namespace {

using numfmt::rule_kind_enum;

constexpr int builtin_count = num_fmt_t::first_custom_id;

// Section kinds of a built-in code, one per possible section; empty marks a
// section the code does not have.
using section_kinds = std::array<rule_kind_enum, 4>;

struct builtin_code {
    int id;
    std::string_view code;
    section_kinds kinds;
};

constexpr auto G = rule_kind_enum::general;
constexpr auto N = rule_kind_enum::number;
constexpr auto D = rule_kind_enum::date;
constexpr auto T = rule_kind_enum::time;
constexpr auto DT = rule_kind_enum::datetime;
constexpr auto X = rule_kind_enum::exponential;
constexpr auto S = rule_kind_enum::text;
constexpr auto E = rule_kind_enum::empty;

// The distinct built-in codes (ids 0 to 22 and 37 to 49).
constexpr std::array<builtin_code, 36> distinct_codes{{
    {0, "General", {G, E, E, E}},
    {1, "0", {N, E, E, E}},
    {2, "0.00", {N, E, E, E}},
    {3, "#,##0", {N, E, E, E}},
    {4, "#,##0.00", {N, E, E, E}},
    {5, R"("$"#,##0_);("$"#,##0))", {N, N, E, E}},
    {6, R"("$"#,##0_);[Red]("$"#,##0))", {N, N, E, E}},
    {7, R"("$"#,##0.00_);("$"#,##0.00))", {N, N, E, E}},
    {8, R"("$"#,##0.00_);[Red]("$"#,##0.00))", {N, N, E, E}},
    {9, "0%", {N, E, E, E}},
    {10, "0.00%", {N, E, E, E}},
    {11, "0.00E+00", {N, E, E, E}},
    {12, "# ?/?", {N, E, E, E}},
    {13, "# ?\?/??", {N, E, E, E}},
    {14, "m/d/yyyy", {D, E, E, E}},
    {15, "d-mmm-yy", {D, E, E, E}},
    {16, "d-mmm", {D, E, E, E}},
    {17, "mmm-yy", {D, E, E, E}},
    {18, "h:mm AM/PM", {T, E, E, E}},
    {19, "h:mm:ss AM/PM", {T, E, E, E}},
    {20, "h:mm", {T, E, E, E}},
    {21, "h:mm:ss", {T, E, E, E}},
    {22, "m/d/yyyy h:mm", {DT, E, E, E}},
    {37, "#,##0_);(#,##0)", {N, N, E, E}},
    {38, "#,##0_);[Red](#,##0)", {N, N, E, E}},
    {39, "#,##0.00_);(#,##0.00)", {N, N, E, E}},
    {40, "#,##0.00_);[Red](#,##0.00)", {N, N, E, E}},
    {41, R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))", {N, N, S, S}},
    {42, R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))", {N, N, S, S}},
    {43, R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))", {N, N, S, S}},
    {44, R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))", {N, N, S, S}},
    {45, "mm:ss", {T, E, E, E}},
    {46, "[h]:mm:ss", {T, E, E, E}},
    {47, "mm:ss.0", {T, E, E, E}},
    {48, "##0.0E+0", {X, E, E, E}},
    {49, "@", {S, E, E, E}},
}};

// Ids that repeat earlier codes: ids first..last take the code of `source`, or with
// `step` the codes of source, source + 1, ... one to one.
struct repeat_range { int first; int last; int source; bool step; };
// With step, id 61 in the range 59 to 68 takes code 1 + (61 - 59) = 3, "#,##0"; without it, ids 27
// to 31 share code 14. A source must already hold its text when the range is copied, and here the
// sources are ids of distinct_codes. Together the two tables cover 0 to 163; an id left out would
// yield an empty text.
constexpr std::array<repeat_range, 12> repeated_ids{{
    {23, 26, 0, false}, {27, 31, 14, false}, {32, 35, 21, false}, {36, 36, 14, false},
    {50, 58, 14, false}, {59, 68, 1, true}, {69, 70, 12, true}, {71, 72, 14, false},
    {73, 75, 15, true}, {76, 78, 20, true}, {79, 81, 45, true}, {82, 163, 0, false},
}};

// The three read-only built-in tables.
struct builtin_tables {
    std::vector<std::string_view> builtin_numfmt_codes;
    std::unordered_map<std::string_view, int> builtin_numfmt_code_id_map;
    std::unordered_map<std::string_view, section_kinds> builtin_numfmt_code_section_types;

    static const builtin_tables& get() {
        static const builtin_tables tables;
        return tables;
    }

private:
    builtin_tables() : builtin_numfmt_codes(builtin_count) {
        for (const builtin_code& c : distinct_codes) {
            builtin_numfmt_codes[size_t(c.id)] = c.code;
            // The maps take the distinct codes and not the repeats, so a text leads back to its
            // lowest id: "m/d/yyyy" gives 14, although id 27 has the same text.
            builtin_numfmt_code_id_map.emplace(c.code, c.id);
            builtin_numfmt_code_section_types.emplace(c.code, c.kinds);
        }
        for (const repeat_range& r : repeated_ids) {
            for (int id = r.first; id <= r.last; ++id) {
                const int source = r.step ? r.source + (id - r.first) : r.source;
                builtin_numfmt_codes[size_t(id)] = builtin_numfmt_codes[size_t(source)];
            }
        }
    }
};

bool is_datetime_kind(int kind) {
    return kind == int(rule_kind_enum::date) || kind == int(rule_kind_enum::time) ||
           kind == int(rule_kind_enum::datetime);
}

// Section taken by a value when no condition decides, for a code of n sections.
int default_section(size_t n, double value) {
    // Zero falls to the third section, and so does NaN, for which both comparisons are false.
    // Index 3 is not returned for a number.
    if (n == 3 || n == 4) return value > 0 ? 0 : value < 0 ? 1 : 2;
    if (n == 2) return (value < 0 || std::isnan(value)) ? 1 : 0;
    return 0;
}

}  // namespace

// ---- built-in formats ------------------------------------------------------------

std::string_view num_fmt_t::get_builtin_numfmt_code(int id) {
    if (id < 0 || id >= builtin_count) return {};
    return builtin_tables::get().builtin_numfmt_codes[size_t(id)];
}

int num_fmt_t::get_builtin_numfmt_id(std::string_view code) {
    const auto& map = builtin_tables::get().builtin_numfmt_code_id_map;
    const auto it = map.find(code);
    return it == map.end() ? -1 : it->second;
}

int num_fmt_t::get_builtin_numfmt_type(int id, double value) {
    if (id < 0 || id >= builtin_count) return int(rule_kind_enum::none);
    return impl::get_builtin_rule_type(get_builtin_numfmt_code(id), value);
}

int num_fmt_t::impl::get_builtin_rule_type(std::string_view code, double value) {
    const auto& map = builtin_tables::get().builtin_numfmt_code_section_types;
    const auto it = map.find(code);
    if (it == map.end()) return int(rule_kind_enum::none);
    const section_kinds& kinds = it->second;
    // The first section is counted without a test, the later ones when their kind is not empty.
    // For id 41 the kinds N, N, S, S give n = 4, so a value of 0 lands in section 2 and counts as
    // text.
    const size_t n = 1 + size_t(std::count_if(kinds.begin() + 1, kinds.end(),
                                              [](rule_kind_enum k) { return k != rule_kind_enum::empty; }));
    return int(kinds[size_t(default_section(n, value))]);
}

int num_fmt_t::impl::get_value_section(const numfmt::section_list& sections, double value) {
    if (sections.empty()) return -1;
    // A code that begins with a text section shows numbers through it too, so neither conditions
    // nor signs are looked at.
    if (sections.front()->kind == numfmt::section_kind_enum::text) return 0;
    // Conditions are tried in section order and the first that holds wins, ahead of the choice by
    // sign.
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i]->condition && sections[i]->condition->holds(value)) return int(i);
    }
    return default_section(sections.size(), value);
}

// ---- the table ---------------------------------------------------------------------

num_fmt_t::num_fmt_t() : impl_(std::make_unique<impl>()) {}
// Defaulted here, where impl is a complete type, as the unique_ptr needs in order to delete it.
num_fmt_t::~num_fmt_t() = default;
// The other table is left with a null impl_, which is why the members below test the pointer
// before using it.
num_fmt_t::num_fmt_t(num_fmt_t&& other) noexcept = default;
num_fmt_t& num_fmt_t::operator=(num_fmt_t&& other) noexcept = default;

int num_fmt_t::add(std::string_view code) { return add__(code, false); }

int num_fmt_t::add_from_part(std::string_view code) { return add__(code, true); }

int num_fmt_t::add__(std::string_view code, bool from_part) {
    if (code.empty()) {
        kiv::add_msg("Number format code cannot be empty.");
        return -1;
    }
    // A caller's built-in text is the built-in format, even when a part brought
    // the same text in as a custom code.
    if (!from_part) {
        if (const int id = get_builtin_numfmt_id(code); id >= 0) return id;
    }
    // This lookup comes before parsing, so an invalid text that a part brought in is answered with
    // its id here, even when a caller adds it.
    if (const int id = get(code); id >= 0) return id;
    const bool keep_invalid = from_part;

    numfmt::section_list sections;
    try {
        numfmt::number_format_t parsed(code);
        if (parsed.is_valid()) sections = parsed.take_sections();
    } catch (const numfmt::numfmt_error&) {
        // For a part the error is swallowed and sections stays empty, so the code is registered
        // without a parse. A caller gets the exception before the table has changed.
        if (!keep_invalid) throw;
    }
    if (sections.empty() && !keep_invalid) {
        kiv::add_msg("The number format code is not valid.");
        return -1;
    }
    if (!impl_) impl_ = std::make_unique<impl>();  // a moved-from table starts again empty
    size_t slot = impl_->slots.size();
    // Freed slots are refilled before the deque grows, lowest first: after erasing 165 and 170,
    // the next new code gets 165.
    if (impl_->free_slots.empty()) {
        // Growing a deque at its end leaves the existing strings where they are. The map keys view
        // them, including short texts held inside the string object itself, so a container that
        // moves its elements would break the keys.
        impl_->slots.emplace_back(code);
    } else {
        slot = size_t(impl_->free_slots.front());
        impl_->free_slots.erase(impl_->free_slots.begin());
        impl_->slots[slot].assign(code);
    }
    const int id = first_custom_id + int(slot);
    // The key must view the stored slot and not the code argument, whose characters may belong to
    // a temporary of the caller.
    impl_->entries.emplace(std::string_view(impl_->slots[slot]), impl::map_entry{id, std::move(sections)});
    return id;
}

void num_fmt_t::erase(int id) {
    if (!impl_ || id < first_custom_id) return;
    const size_t slot = size_t(id - first_custom_id);
    // An empty slot is already free. Without this test a second erase would list the slot twice,
    // and two codes would later share one id.
    if (slot >= impl_->slots.size() || impl_->slots[slot].empty()) return;
    // The entry goes first, while its key still reads the slot's text; once the slot is cleared
    // the lookup could not find it.
    impl_->entries.erase(std::string_view(impl_->slots[slot]));
    impl_->slots[slot].clear();
    impl_->free_slots.push_back(int(slot));
    // add__ takes the front of this list, so it must stay ascending for the lowest id to be reused
    // first.
    std::sort(impl_->free_slots.begin(), impl_->free_slots.end());
}

int num_fmt_t::size() const { return impl_ ? int(impl_->entries.size()) : 0; }

int num_fmt_t::get(std::string_view code) const {
    if (!impl_) return -1;
    const auto it = impl_->entries.find(code);
    return it == impl_->entries.end() ? -1 : it->second.id;
}

std::string_view num_fmt_t::get(int id) const {
    if (!impl_ || id < first_custom_id) return {};
    const size_t slot = size_t(id - first_custom_id);
    if (slot >= impl_->slots.size()) return {};
    return impl_->slots[slot];
}

std::vector<std::pair<int, std::string_view>> num_fmt_t::sorted_numfmts() const {
    std::vector<std::pair<int, std::string_view>> out;
    if (!impl_) return out;
    out.reserve(impl_->entries.size());
    for (const auto& [code, entry] : impl_->entries) out.emplace_back(entry.id, code);
    std::sort(out.begin(), out.end());
    return out;
}

bool num_fmt_t::is_datetime(std::string_view code, double value) const {
    // A built-in text is answered from the constant table even when a part registered it as a
    // custom code.
    if (const int kind = impl::get_builtin_rule_type(code, value); kind != int(rule_kind_enum::none)) {
        return is_datetime_kind(kind);
    }
    if (!impl_) return false;
    const auto it = impl_->entries.find(code);
    if (it == impl_->entries.end()) return false;
    const int section = impl::get_value_section(it->second.sections, value);
    // A code kept from a part without a valid parse has no sections; its index is -1 and it counts
    // as no date.
    return section >= 0 && is_datetime_kind(int(it->second.sections[size_t(section)]->rule_kind()));
}

num_fmt_t::datetime_shown_enum num_fmt_t::datetime_shown(std::string_view code, double value) const {
    using shown = datetime_shown_enum;
    if (const int kind = impl::get_builtin_rule_type(code, value); kind != int(rule_kind_enum::none)) {
        if (kind != int(rule_kind_enum::time)) return is_datetime_kind(kind) ? shown::date : shown::none;
        // The one built-in elapsed time is "[h]:mm:ss".
        return code.find('[') != std::string_view::npos ? shown::elapsed : shown::time_of_day;
    }
    if (!impl_) return shown::none;
    const auto it = impl_->entries.find(code);
    if (it == impl_->entries.end()) return shown::none;
    const int index = impl::get_value_section(it->second.sections, value);
    if (index < 0) return shown::none;
    const numfmt::section_t& section = *it->second.sections[size_t(index)];
    if (!is_datetime_kind(int(section.rule_kind()))) return shown::none;
    // The parts decide: the minutes after a bracketed time item ("[h]:mm")
    // are date-part tokens that name a minute.
    using part_t = numfmt::datetime_part_enum;
    // A date item decides at once, whatever else the section holds, while an elapsed item is just
    // remembered because a date may still follow it. So "[h]:mm" ends as elapsed and "h:mm" as a
    // time of day.
    bool elapsed = false;
    for (const numfmt::token_ptr& token : section.rule->tokens) {
        if (token->kind != numfmt::token_kind_enum::date_part && token->kind != numfmt::token_kind_enum::time_part)
            continue;
        const part_t part = numfmt::as_datetime(*token).part;
        if (token->kind == numfmt::token_kind_enum::date_part && part != part_t::minute) return shown::date;
        if (part == part_t::hours_total || part == part_t::minutes_total || part == part_t::seconds_total) elapsed = true;
    }
    return elapsed ? shown::elapsed : shown::time_of_day;
}

}  // namespace kiv::mta
