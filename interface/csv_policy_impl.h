// The CSV policy object: the settings of one CSV import, as the cell table's
// CSV loader reads them. No lock: a policy is not changed while it is used.
#pragma once

#include "interface/handle_memory.h"
#include "interface/interfaces.h"
#include "mta/table/csv/csv_policy.h"

namespace kiv {

class iCSVPolicy_impl final : public iCSVPolicy, public handle_allocated<handle_memory::kind_t::policy> {
public:
    // Comma, double quote with quoting on, no trim characters, every line a
    // row, "." decimal symbol, "," separator in groups of 3, no currency sign,
    // no date-time format.
    iCSVPolicy_impl() = default;
    iCSVPolicy_impl(const iCSVPolicy_impl&) = default;
    iCSVPolicy_impl(iCSVPolicy_impl&&) = default;
    iCSVPolicy_impl& operator=(const iCSVPolicy_impl&) = default;
    iCSVPolicy_impl& operator=(iCSVPolicy_impl&&) = default;
    ~iCSVPolicy_impl() override;

    char get_delimiter() const override;
    bool set_delimiter(char delimiter) override;
    char get_quote() const override;
    void set_quote(char quote) override;
    void set_no_quote() override;
    bool is_quote_enabled() const override;
    void add_trim_char(char c) override;
    void clear_trim_chars() override;
    void ignore_column(int column) override;
    char decimal_symbol() const override;
    void set_decimal_symbol(char c) override;
    char thousand_separator() const override;
    void set_thousand_separator(char c) override;
    int group_size() const override;
    void set_group_size(int size) override;
    const char* currency_sign() const override;
    void set_currency_sign(const char* sign) override;
    const char* datetime_format() const override;
    void set_datetime_format(const char* format) override;

    // The settings the CSV loader reads.
    const mta::csv::csv_policy_t& get_policy() const { return m_policy; }

private:
    // The characters that the quote, the delimiters and the trim characters
    // share, or none; leaves the overlap message and answers false when some.
    bool check_overlap__() const;

    mta::csv::csv_policy_t m_policy;
};

}  // namespace kiv
