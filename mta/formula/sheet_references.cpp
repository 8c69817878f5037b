#include "mta/formula/sheet_references.h"

#include <algorithm>
#include <cctype>

#include "common/include/text_case.h"
#include "mta/formula/parser/formula_lexer.h"
#include "mta/formula/parser/formula_printer.h"

namespace kiv::mta::formula {

namespace {

bool contains_nocase(std::string_view text, std::string_view part) {
    if (part.empty() || part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (same_text_nocase(text.substr(i, part.size()), part)) return true;
    return false;
}

}  // namespace

bool token_reads_table(const token_t& token, int table_id) {
    if (token.ext_path()) return false;
    const token_value_t& value = token.get_value();
    switch (token.get_opcode()) {
        case opcode_t::reference: return std::get<ref_t>(value).table_id == table_id;
        case opcode_t::range: {
            const range_t& r = std::get<range_t>(value);
            return r.first.table_id == table_id || r.last.table_id == table_id;
        }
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
    if (r.first.table_id == r.last.table_id) return false;
    if (r.first.table_id != table_id && r.last.table_id != table_id) return false;
    int& end = r.first.table_id == table_id ? r.first.table_id : r.last.table_id;
    const int other = r.first.table_id == table_id ? r.last.table_id : r.first.table_id;
    const auto gone = std::find(order.begin(), order.end(), table_id);
    const auto kept = std::find(order.begin(), order.end(), other);
    if (gone == order.end() || kept == order.end()) return false;
    end = kept > gone ? *(gone + 1) : *(gone - 1);
    return true;
}

}  // namespace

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
    if (from.empty() || !contains_nocase(text, from)) return false;
    formula_lexer_t lexer(text);
    lexer.tokenize();
    const std::vector<lexer_token_t>& tokens = lexer.lexer_tokens();
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].get_lexer_opcode() != lexer_opcode_t::name) continue;
        const std::string_view name = tokens[i].text_in(text);
        const std::size_t stop = tokens[i].stop() + 1;
        if (!same_text_nocase(name, from) || (stop < text.size() && (text[stop] == '(' || text[stop] == ':'))) continue;
        // An end of a range (T:T, the column; Sheet1:T!A1) is no table.
        if (tokens[i].start() > 0 && text[tokens[i].start() - 1] == ':') continue;
        out.append(text, copied, tokens[i].start() - copied);
        out.append(to);
        copied = stop;
    }
    if (copied == 0) return false;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return true;
}

bool text_names_sheet(std::string_view text, std::string_view sheet) {
    return contains_nocase(text, sheet) || contains_nocase(text, sheet_prefix_text(sheet));
}

bool holds_kept_reference(const std::vector<token_t>& tokens, std::string_view sheet) {
    for (const token_t& token : tokens)
        if (token.get_opcode() == opcode_t::error && token.owned_text() && text_names_sheet(*token.owned_text(), sheet))
            return true;
    return false;
}

}  // namespace kiv::mta::formula
