/*
 * Finds, drops, narrows and renames what a formula refers to, in parsed tokens and in raw text.
 * Tokens that resolved to a table are matched by its id, through token_reads_table and
 * collect_tables_read. Error tokens that still own their text are matched by sheet name instead,
 * and prefixed_sheets scans those names out of the text. The functions that edit tokens overwrite
 * them in place, so the vector keeps its length and order, and they return whether anything
 * changed.
 */
#include "mta/formula/sheet_references.h"

#include <algorithm>
#include <cctype>

#include "common/include/text_case.h"
#include "mta/formula/parser/formula_lexer.h"
#include "mta/formula/parser/formula_printer.h"

namespace kiv::mta::formula {

namespace {

// An empty part matches nothing here, so a blank sheet or table name never counts as found.
bool contains_nocase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (same_text_nocase(text.substr(i, part.size()), part)) return true;
    return false;
}

}  // namespace

bool token_reads_table(const token_t& token, int table_id) {
    // Ids belong to this workbook, so a token with an external path must be ruled out before its
    // table id is compared; an equal number there would mean nothing.
    if (token.ext_path()) return false;
    const token_value_t& value = token.get_value();
    switch (token.get_opcode()) {
        case opcode_t::reference: return std::get<ref_t>(value).table_id == table_id;
        case opcode_t::range: {
            const range_t& r = std::get<range_t>(value);
            return r.first.table_id == table_id || r.last.table_id == table_id;
        }
        // One range on the table is enough, so drop_table_references turns the whole set into a
        // single #REF!, its ranges on other sheets included.
        case opcode_t::multi_range:
            for (const range_t& r : std::get<range_set_t>(value))
                if (r.first.table_id == table_id || r.last.table_id == table_id) return true;
            return false;
        case opcode_t::defined_name: return std::get<defined_name_key>(value).local_sheet_id == table_id;
        default: return false;
    }
}

bool reads_table(const std::vector<token_t>& tokens, int table_id) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [table_id](const token_t& t) { return token_reads_table(t, table_id); });
}

namespace {

// A 3-D reference whose first or last sheet goes keeps the sheets between:
// that end moves to the next sheet inward. False when the range is no 3-D
// reference ending on the sheet, or the order does not hold its sheets.
bool narrow_span(range_t& r, int table_id, const std::vector<int>& order) {
    // With both ends on one sheet there is nothing to narrow to; the caller then falls back to
    // #REF!.
    if (r.first.table_id == r.last.table_id) return false;
    if (r.first.table_id != table_id && r.last.table_id != table_id) return false;
    // A reference into r, so the assignment below edits the caller's range; the other end's id is
    // copied first.
    int& end = r.first.table_id == table_id ? r.first.table_id : r.last.table_id;
    const int other = r.first.table_id == table_id ? r.last.table_id : r.first.table_id;
    const auto gone = std::find(order.begin(), order.end(), table_id);
    const auto kept = std::find(order.begin(), order.end(), other);
    if (gone == order.end() || kept == order.end()) return false;
    // The step goes toward the kept end. With order {1, 2, 3} and the range 1 to 3, dropping 1
    // gives 2 to 3 and dropping 3 gives 1 to 2. The two ids differ and both were found, so the
    // neighbour on that side exists and is at furthest the kept end.
    end = kept > gone ? *(gone + 1) : *(gone - 1);
    return true;
}

}  // namespace

// Follows the same cases as token_reads_table, and a new opcode there needs its case here too. For
// a 3-D range only the two end sheets are added, not those between them.
void collect_tables_read(const std::vector<token_t>& tokens, std::unordered_set<int>& ids) {
    for (const token_t& token : tokens) {
        if (token.ext_path()) continue;
        const token_value_t& value = token.get_value();
        switch (token.get_opcode()) {
            case opcode_t::reference: ids.insert(std::get<ref_t>(value).table_id); break;
            case opcode_t::range: {
                const range_t& r = std::get<range_t>(value);
                ids.insert(r.first.table_id);
                ids.insert(r.last.table_id);
                break;
            }
            case opcode_t::multi_range:
                for (const range_t& r : std::get<range_set_t>(value)) {
                    ids.insert(r.first.table_id);
                    ids.insert(r.last.table_id);
                }
                break;
            case opcode_t::defined_name: ids.insert(std::get<defined_name_key>(value).local_sheet_id); break;
            default: break;
        }
    }
}

bool drop_table_references(std::vector<token_t>& tokens, int table_id, const std::vector<std::string>& tables,
                           const std::vector<int>& order) {
    bool changed = false;
    for (token_t& token : tokens) {
        // Narrowing has to be tried before token_reads_table, which answers true for a range with
        // either end on the table and would lose the remaining sheets. With the default empty
        // order narrow_span returns false, and such a range becomes #REF!.
        if (token.get_opcode() == opcode_t::range && !token.ext_path()) {
            range_t& r = std::get<range_t>(token.get_value());
            if (narrow_span(r, table_id, order)) {
                changed = true;
                // Down to one sheet: a cell of it reads as the reference it is.
                if (r.first.table_id == r.last.table_id && r.first == r.last) token = token_t(ref_t(r.first));
                continue;
            }
        }
        bool gone = token_reads_table(token, table_id);
        // A structured reference carries a table name and no sheet id, so it is matched against
        // the names the caller lists.
        if (!gone && token.get_opcode() == opcode_t::table_ref) {
            const std::string& name = std::get<tabledef_ref>(token.get_value()).table_name;
            gone = std::any_of(tables.begin(), tables.end(),
                               [&](const std::string& table) { return same_text_nocase(table, name); });
        }
        if (!gone) continue;
        token = token_t(formula_error(error_value_enum::ref));
        changed = true;
    }
    return changed;
}

bool drop_structured_references(std::vector<token_t>& tokens, const std::function<bool(tabledef_ref&)>& gone) {
    bool changed = false;
    for (token_t& token : tokens) {
        if (token.get_opcode() != opcode_t::table_ref) continue;
        auto& ref = std::get<tabledef_ref>(token.get_value());
        // Only a span of columns can narrow.
        const bool span = !ref.last_column.empty();
        // The callback may edit ref in place, so the column names are copied beforehand; comparing
        // them afterwards is the only sign that a span was narrowed.
        const std::string first = span ? ref.first_column : std::string();
        const std::string last = span ? ref.last_column : std::string();
        if (gone(ref)) {
            token = token_t(formula_error(error_value_enum::ref));
            changed = true;
        } else if (span && (ref.first_column != first || ref.last_column != last)) {
            changed = true;  // a span narrowed to the columns it kept
        }
    }
    return changed;
}

bool rename_bare_name(std::string& text, std::string_view from, std::string_view to) {
    // The plain search spares the lexer for texts that cannot hold the name.
    if (from.empty() || !contains_nocase(text, from)) return false;
    formula_lexer_t lexer(text);
    lexer.tokenize();
    const std::vector<lexer_token_t>& tokens = lexer.lexer_tokens();
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].get_lexer_opcode() != lexer_opcode_t::name) continue;
        const std::string_view name = tokens[i].text_in(text);
        // The token's stop is the index of its last character, so this is the first position after
        // it.
        const std::size_t stop = tokens[i].stop() + 1;
        if (!same_text_nocase(name, from) || (stop < text.size() && (text[stop] == '(' || text[stop] == ':'))) continue;
        // An end of a range (T:T, the column; Sheet1:T!A1) is no table.
        if (tokens[i].start() > 0 && text[tokens[i].start() - 1] == ':') continue;
        // Copies the untouched text since the last replacement, then the new name. For SUM(Table1)
        // the name spans 4 to 9: "SUM(" is copied, the new name follows, copied becomes 10, and
        // the tail after the loop adds ")".
        out.append(text, copied, tokens[i].start() - copied);
        out.append(to);
        copied = stop;
    }
    // A replaced name ends at position 1 or later, so 0 can only mean that nothing was replaced,
    // and text is left as it was.
    if (copied == 0) return false;
    out.append(text, copied, std::string::npos);
    // Assigned only after the loop, because the names compared there are views into text.
    text = std::move(out);
    return true;
}

// Both forms are tried because quoting changes the name: Q1's stands in a formula as 'Q1''s'!A1,
// where the plain form is not found. This is a substring test, so Sheet1 is also found in
// Sheet10!A1, and an exact answer needs prefixed_sheets.
bool text_names_sheet(std::string_view text, std::string_view sheet) {
    return contains_nocase(text, sheet) || contains_nocase(text, sheet_prefix_text(sheet));
}

// An error token that owns its text is what marks a reference kept as written. Names are appended
// as they come, and duplicates are not removed.
void add_kept_sheets(const token_t& token, std::vector<std::string>& out) {
    if (token.get_opcode() != opcode_t::error || !token.owned_text()) return;
    for (const std::string& sheet : prefixed_sheets(*token.owned_text())) out.push_back(folded_nocase(sheet));
}

bool holds_kept_reference(const std::vector<token_t>& tokens, std::string_view sheet) {
    for (const token_t& token : tokens)
        if (token.get_opcode() == opcode_t::error && token.owned_text() && text_names_sheet(*token.owned_text(), sheet))
            return true;
    return false;
}

bool drop_kept_references(std::vector<token_t>& tokens, std::string_view sheet) {
    bool changed = false;
    for (token_t& token : tokens) {
        const std::string* text = token.get_opcode() == opcode_t::error ? token.owned_text() : nullptr;
        // No sheet name holds a bracket: a kept text holding one names
        // another workbook.
        if (!text || text->find('[') != std::string::npos || !text_names_sheet(*text, sheet)) continue;
        // The test above also lets Sheet10!A1 through for Sheet1, so the names are taken out of
        // the prefix and compared whole before the token is given up.
        const std::vector<std::string> sheets = prefixed_sheets(*text);
        if (std::none_of(sheets.begin(), sheets.end(),
                         [&](const std::string& named) { return same_text_nocase(named, sheet); }))
            continue;
        token = token_t(formula_error(error_value_enum::ref));
        changed = true;
    }
    return changed;
}

namespace {

// The sheets of one prefix (what stands before the "!"), as prefixed_sheets
// gives them.
void add_prefix_sheets(std::string_view prefix, std::vector<std::string>& out) {
    // Only what follows the bracket is a sheet: [1]Data leaves Data, and an unclosed bracket
    // leaves nothing.
    if (!prefix.empty() && prefix.front() == '[') {
        const std::size_t close = prefix.find(']');
        prefix = close == std::string_view::npos ? std::string_view() : prefix.substr(close + 1);
    }
    // No sheet name holds a colon: one separates the ends of a span.
    while (!prefix.empty()) {
        // S1:S3 gives S1, then S3. A colon at the front would give an empty name and is skipped.
        const std::size_t colon = prefix.find(':');
        if (colon != 0) out.emplace_back(prefix.substr(0, colon));
        if (colon == std::string_view::npos) break;
        prefix.remove_prefix(colon + 1);
    }
}

// Colons and square brackets are left out on purpose, so that S1:S3 and [1]Data stay one run. The
// cast is needed because isspace is undefined for negative values, which bytes of UTF-8 text can
// be where char is signed.
bool ends_prefix_run(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || std::string_view("(),;+-*/^&=<>%{}").find(c) != std::string_view::npos;
}

}  // namespace

// One pass that remembers where the current unquoted word began and uses it only when a "!"
// follows. In S1:S3!A1 the run starts at 0 and the "!" at 5 yields S1:S3; A1 then starts a run
// that no "!" ends, so it is dropped.
std::vector<std::string> prefixed_sheets(std::string_view text) {
    std::vector<std::string> out;
    constexpr std::size_t none = std::string_view::npos;
    std::size_t run = none;  // where the unquoted word before the cursor begins
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A doubled quote inside stays inside.
            std::size_t j = i + 1;
            while (j < text.size()) {
                if (text[j] != '"') {
                    ++j;
                } else if (j + 1 < text.size() && text[j + 1] == '"') {
                    j += 2;
                } else {
                    break;
                }
            }
            // Lands on the closing quote, which the loop then steps over; an unclosed text ends
            // the scan.
            i = j;
            run = none;
        } else if (c == '\'') {
            std::string name;
            std::size_t j = i + 1;
            for (; j < text.size(); ++j) {
                if (text[j] != '\'') {
                    name += text[j];
                } else if (j + 1 < text.size() && text[j + 1] == '\'') {
                    name += '\'';
                    ++j;
                } else {
                    break;
                }
            }
            i = j;
            // Quoted text is a sheet prefix only when "!" comes right after it. Clearing the run
            // keeps the "!" branch from adding anything more for it.
            if (i + 1 < text.size() && text[i + 1] == '!') add_prefix_sheets(name, out);
            run = none;
        } else if (c == '!') {
            if (run != none) add_prefix_sheets(text.substr(run, i - run), out);
            run = none;
        } else if (ends_prefix_run(c)) {
            run = none;
        } else if (run == none) {
            run = i;
        }
    }
    return out;
}

}  // namespace kiv::mta::formula
