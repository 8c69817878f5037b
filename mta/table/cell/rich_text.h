// Formatted text: a sequence of runs, each a piece of UTF-8 text with its font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mta/table/style/records/font.h"

namespace kiv::mta {

struct rich_text_run {
    // 1 when the text must be written with xml:space "preserve".
    int space_preserve = 0;
    std::string text;
    font_t font{};
};

class rich_text {
public:
    rich_text() = default;
    // Copies and moves carry the runs only; the cached concatenation starts empty.
    rich_text(const rich_text& other) : runs_(other.runs_) {}
    rich_text(rich_text&& other) noexcept : runs_(std::move(other.runs_)) { other.runs_.clear(); }
    rich_text& operator=(const rich_text& other) {
        runs_ = other.runs_;
        return *this;
    }
    rich_text& operator=(rich_text&& other) noexcept {
        runs_ = std::move(other.runs_);
        other.runs_.clear();
        return *this;
    }
    ~rich_text() = default;

    // Same number of runs, each with the same flag, text and font.
    bool operator==(const rich_text& other) const;

    // Removes all runs.
    void init() { runs_.clear(); }
    // Marks the run (a text starting or ending with a blank gets its
    // space-preserve flag, in `run` too) and adds a copy at the end.
    void append(rich_text_run& run);
    // As append, before run i; at or past the end it appends.
    void insert(unsigned long i, rich_text_run& run);
    // Removes run i; past the end: "Sequence number error." and no change.
    void remove(unsigned long i);
    // Replaces run i; past the end: "Sequence number error." and no change.
    void modify(unsigned long i, rich_text_run& run);
    // One run with the value-initialised font.
    bool is_plain_string() const;
    // The runs' texts joined; valid until the next call or change.
    std::string_view get_string() const;
    // Run i, or null past the end.
    const rich_text_run* get_run(unsigned long i) const { return i < runs_.size() ? &runs_[i] : nullptr; }
    unsigned long size() const { return runs_.size(); }

private:
    std::vector<rich_text_run> runs_;
    mutable std::string concatenation_;
};

}  // namespace kiv::mta
