// The CSV policy functions of the C layer: arguments and results pass
// through unchanged; a null handle, and one of a released document, is
// refused with a message and the failure value ('\0', false, 0 or null).
#include "interface/boundary.h"
#include "interface/handle_registry.h"
#include "interface/kiv.h"

namespace {

// Shared by all the functions below, so that a null policy gives the same message whichever one is
// called.
constexpr const char* null_policy = "The CSV policy handle is null.";

}  // namespace

extern "C" {

char get_delimiter(const kiv_csv_policy* policy) {
    // The macro itself returns from the function when it refuses the handle, so it must stand
    // before the first use of the policy.
    KIV_CALL_ON(policy, null_policy, '\0');
    return policy->get_delimiter();
}

bool set_delimiter(kiv_csv_policy* policy, char delimiter) {
    KIV_CALL_ON(policy, null_policy, false);
    // False can mean a refused handle, an overlap with the quote or trim characters, or an
    // exception; the last message tells them apart.
    return policy->set_delimiter(delimiter);
}

char get_quote(const kiv_csv_policy* policy) {
    KIV_CALL_ON(policy, null_policy, '\0');
    return policy->get_quote();
}

void set_quote(kiv_csv_policy* policy, char quote) {
    // The third argument is left empty because the function returns nothing, but its comma has to
    // stay.
    KIV_CALL_ON(policy, null_policy, );
    policy->set_quote(quote);
}

void set_no_quote(kiv_csv_policy* policy) {
    KIV_CALL_ON(policy, null_policy, );
    policy->set_no_quote();
}

bool is_quote_enabled(const kiv_csv_policy* policy) {
    // A refused handle reads like a policy with quoting switched off; only the message shows the
    // difference.
    KIV_CALL_ON(policy, null_policy, false);
    return policy->is_quote_enabled();
}

void add_trim_char(kiv_csv_policy* policy, char c) {
    KIV_CALL_ON(policy, null_policy, );
    // Adds to the trim characters already set; clear_trim_chars is the way to start over.
    policy->add_trim_char(c);
}

void clear_trim_chars(kiv_csv_policy* policy) {
    KIV_CALL_ON(policy, null_policy, );
    policy->clear_trim_chars();
}

void ignore_column(kiv_csv_policy* policy, int column) {
    KIV_CALL_ON(policy, null_policy, );
    policy->ignore_column(column);
}

char decimal_symbol(const kiv_csv_policy* policy) {
    KIV_CALL_ON(policy, null_policy, '\0');
    return policy->decimal_symbol();
}

void set_decimal_symbol(kiv_csv_policy* policy, char c) {
    KIV_CALL_ON(policy, null_policy, );
    policy->set_decimal_symbol(c);
}

char thousand_separator(const kiv_csv_policy* policy) {
    KIV_CALL_ON(policy, null_policy, '\0');
    return policy->thousand_separator();
}

void set_thousand_separator(kiv_csv_policy* policy, char c) {
    KIV_CALL_ON(policy, null_policy, );
    policy->set_thousand_separator(c);
}

int group_size(const kiv_csv_policy* policy) {
    // Zero is also what a policy returns after set_group_size was given 0, since sizes are stored
    // unchecked.
    KIV_CALL_ON(policy, null_policy, 0);
    return policy->group_size();
}

void set_group_size(kiv_csv_policy* policy, int size) {
    KIV_CALL_ON(policy, null_policy, );
    policy->set_group_size(size);
}

const char* currency_sign(const kiv_csv_policy* policy) {
    KIV_CALL_ON(policy, null_policy, nullptr);
    // The pointer leads into the policy's own string: copy the text before changing the sign or
    // releasing the policy. With no sign set it is an empty text, not null.
    return policy->currency_sign();
}

void set_currency_sign(kiv_csv_policy* policy, const char* sign) {
    KIV_CALL_ON(policy, null_policy, );
    // A null sign leaves a message, while an empty one is ignored silently; both keep the sign
    // already set.
    policy->set_currency_sign(sign);
}

const char* datetime_format(const kiv_csv_policy* policy) {
    // Null is also the answer of a valid policy that has no date-time format.
    KIV_CALL_ON(policy, null_policy, nullptr);
    return policy->datetime_format();
}

void set_datetime_format(kiv_csv_policy* policy, const char* format) {
    KIV_CALL_ON(policy, null_policy, );
    // Null and empty formats are ignored, so a format once set can be replaced here but not
    // removed.
    policy->set_datetime_format(format);
}

}  // extern "C"
