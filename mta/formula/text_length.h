// The length limit of stored formula texts, for the edits and renames that
// rewrite texts: they refuse, naming the text, rather than store one that
// other programs cannot read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mta/formula/parser/formula_syntax.h"

namespace kiv::mta::formula {

// The characters of a UTF-8 text (its bytes that begin a character).
std::size_t text_characters(std::string_view text);

// Whether a text of `bytes` bytes may pass max_formula_length once an edit
// of rows or columns moves its references: a reference grows at most
// fivefold (A1 to XFD1048576, 1:1 to 1048576:1048576, A1 to #REF!), so a
// shorter text never does and is not printed to be measured.
inline bool may_outgrow_limit(std::size_t bytes) { return bytes * 5 > max_formula_length; }

// Empty when `after`, what an edit makes of the stored text `before`,
// fits max_formula_length or is no longer than `before` (a text read
// longer does not block an edit that leaves it so); else the refusal of
// the edit: "This operation would make " + `what` + " N characters long as
// stored; a formula may have at most 8,192.".
std::string grown_text_fault(std::string_view what, std::string_view before, std::string_view after);

// The measuring pass of an edit over the texts it rewrites: each text is
// given with what the edit would make of it, and the first that
// grown_text_fault refuses is kept as the edit's refusal. Nothing is
// measured once a text is refused.
class text_measure_t {
public:
    bool refused() const { return !fault_.empty(); }
    const std::string& fault() const { return fault_; }
    // `what` names the text, asked for only when it is refused.
    template <class What>
    void measure(std::string_view before, std::string_view after, const What& what) {
        if (refused() || !grows_past_limit(before, after)) return;
        fault_ = grown_text_fault(what(), before, after);
    }

private:
    static bool grows_past_limit(std::string_view before, std::string_view after) {
        return after.size() > max_formula_length && after.size() > before.size();
    }
    std::string fault_;
};

}  // namespace kiv::mta::formula
