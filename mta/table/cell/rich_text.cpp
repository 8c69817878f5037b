/*
 * Edits, compares and joins the runs of a rich_text, passing each run that is added through mark
 * first.
 */
#include "mta/table/cell/rich_text.h"

#include "common/include/errors.h"

namespace kiv::mta {

namespace {

// Only sets the flag and does not reset it, so a run that arrives with 1 keeps it. Tabs and line
// breaks at the ends do not count.
void mark(rich_text_run& run) {
    if (!run.text.empty() && (run.text.front() == ' ' || run.text.back() == ' ')) run.space_preserve = 1;
}

}  // namespace

bool rich_text::operator==(const rich_text& other) const {
    if (runs_.size() != other.runs_.size()) return false;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const auto& a = runs_[i];
        const auto& b = other.runs_[i];
        if (a.space_preserve != b.space_preserve || a.text != b.text || !(a.font == b.font)) return false;
    }
    return true;
}

void rich_text::append(rich_text_run& run) {
    mark(run);
    runs_.push_back(run);
}

void rich_text::insert(unsigned long i, rich_text_run& run) {
    mark(run);
    if (i >= runs_.size()) {
        runs_.push_back(run);
    } else {
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i), run);
    }
}

void rich_text::remove(unsigned long i) {
    if (i >= runs_.size()) {
        add_msg("Sequence number error.");
        return;
    }
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
}

void rich_text::modify(unsigned long i, rich_text_run& run) {
    if (i >= runs_.size()) {
        add_msg("Sequence number error.");
        return;
    }
    // If i was the last run, it equals the size after the removal, and insert then appends, so the
    // position is kept.
    remove(i);
    insert(i, run);
}

bool rich_text::is_plain_string() const { return runs_.size() == 1 && runs_.front().font == font_t{}; }

std::string_view rich_text::get_string() const {
    // Rebuilds the shared buffer although the method is const, so two threads must not call it on
    // one object at once.
    concatenation_.clear();
    for (const auto& run : runs_) concatenation_ += run.text;
    return concatenation_;
}

}  // namespace kiv::mta
