/*
 * Holds the settings of one CSV import in a single policy value, which the setters change in place
 * and the loader reads through get_policy. Setting a delimiter, a quote or trim characters applies
 * the change first and then runs check_overlap__, which reports a clash but does not undo it.
 * Setters that may allocate run inside a guard, so an exception becomes the last message; plain
 * character and number fields are assigned directly.
 */
#include "interface/csv_policy_impl.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "common/include/errors.h"
#include "interface/boundary.h"
#include "interface/handle_registry.h"

namespace kiv {

using interface_detail::guard;
using interface_detail::guard_void;

iCSVPolicy::~iCSVPolicy() = default;

// The cast fixes which address is removed: that of the interface part, which in an object with two
// bases need not be the address of the whole.
iCSVPolicy_impl::~iCSVPolicy_impl() { handle_registry::get().remove(static_cast<const iCSVPolicy*>(this)); }

bool iCSVPolicy_impl::check_overlap__() const {
    const auto& format = m_policy.format;
    // Sets give set_intersection the sorted input it requires, and list a repeated character once.
    const std::set<char> delims(format.get_delimiters().begin(), format.get_delimiters().end());
    const std::set<char> trims(format.get_trim_chars().begin(), format.get_trim_chars().end());
    std::set<char> offending;
    std::set_intersection(delims.begin(), delims.end(), trims.begin(), trims.end(),
                          std::inserter(offending, offending.end()));
    const char quote = format.get_quote_char();
    // The quote is a single character, so it is looked up in both sets separately. With ',' as
    // both quote and delimiter, the offending set is just ','.
    if (delims.count(quote) || trims.count(quote)) offending.insert(quote);
    if (offending.empty()) return true;

    std::string message =
        "There should be no overlap between the quote character, the set of possible delimiters and the set of "
        "whitespace characters. Offending characters: ";
    bool first = true;
    for (char c : offending) {
        // The comma goes before each character but the first, giving ',', ';' for two of them, in
        // the order of the set.
        if (!first) message += ", ";
        first = false;
        message += '\'';
        message += c;
        message += '\'';
    }
    message += '.';
    runtime_message::get().add_msg(message);
    return false;
}

char iCSVPolicy_impl::get_delimiter() const {
    const auto& delims = m_policy.format.get_delimiters();
    // The format may hold several possible delimiters; the first stands for them, and a comma when
    // there are none.
    return delims.empty() ? ',' : delims.front();
}

bool iCSVPolicy_impl::set_delimiter(char delimiter) {
    return guard(false, [&] {
        m_policy.format.delimiter(delimiter);
        // When this finds an overlap, the answer is false but the new delimiter stays set.
        return check_overlap__();
    });
}

char iCSVPolicy_impl::get_quote() const { return m_policy.format.get_quote_char(); }

void iCSVPolicy_impl::set_quote(char quote) {
    guard_void([&] {
        m_policy.format.quote(quote);
        // The result is dropped because this setter returns nothing; a caller learns of an overlap
        // only from the message.
        check_overlap__();
    });
}

void iCSVPolicy_impl::set_no_quote() { m_policy.format.quote(false); }

bool iCSVPolicy_impl::is_quote_enabled() const { return m_policy.format.is_quoting(); }

void iCSVPolicy_impl::add_trim_char(char c) {
    guard_void([&] {
        // The work is done on a copy, so running out of memory here leaves the policy as it was.
        // The list then goes through set_trim_chars because the overlap check reads the format's
        // trim characters, not this member.
        std::vector<char> chars = m_policy.trim_chars;
        chars.push_back(c);
        m_policy.set_trim_chars(chars);
        check_overlap__();
    });
}

void iCSVPolicy_impl::clear_trim_chars() {
    guard_void([&] {
        m_policy.set_trim_chars({});
        check_overlap__();
    });
}

void iCSVPolicy_impl::ignore_column(int column) {
    guard_void([&] { m_policy.ignore_column(column); });
}

char iCSVPolicy_impl::decimal_symbol() const { return m_policy.decimal_symbol; }

void iCSVPolicy_impl::set_decimal_symbol(char c) { m_policy.decimal_symbol = c; }

char iCSVPolicy_impl::thousand_separator() const { return m_policy.thousands_separator; }

void iCSVPolicy_impl::set_thousand_separator(char c) { m_policy.thousands_separator = c; }

int iCSVPolicy_impl::group_size() const { return m_policy.group_size; }

void iCSVPolicy_impl::set_group_size(int size) { m_policy.group_size = size; }

const char* iCSVPolicy_impl::currency_sign() const { return m_policy.currency_sign.c_str(); }

void iCSVPolicy_impl::set_currency_sign(const char* sign) {
    // Tested before the text is read: both the check of its first character and the assignment
    // need a valid pointer.
    if (!sign) {
        add_msg("The currency symbol cannot be empty.");
        return;
    }
    // The sign is copied into the policy, so the caller's text need not outlive the call.
    if (*sign) guard_void([&] { m_policy.currency_sign = sign; });
}

const char* iCSVPolicy_impl::datetime_format() const {
    // An empty string stands for no format and is given out as null, so callers must test for it
    // before reading.
    return m_policy.datetime_format.empty() ? nullptr : m_policy.datetime_format.c_str();
}

void iCSVPolicy_impl::set_datetime_format(const char* format) {
    if (format && *format) guard_void([&] { m_policy.datetime_format = format; });
}

}  // namespace kiv
