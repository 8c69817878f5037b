#include "mta/formula/sheet_references.h"

#include <algorithm>
#include <cctype>

#include "common/include/text_case.h"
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

bool drop_table_references(std::vector<token_t>& tokens, int table_id, const std::vector<std::string>& tables) {
    bool changed = false;
    for (token_t& token : tokens) {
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

bool drop_structured_references(std::vector<token_t>& tokens, const std::function<bool(const tabledef_ref&)>& gone) {
    bool changed = false;
    for (token_t& token : tokens) {
        if (token.get_opcode() != opcode_t::table_ref || !gone(std::get<tabledef_ref>(token.get_value()))) continue;
        token = token_t(formula_error(error_value_enum::ref));
        changed = true;
    }
    return changed;
}

bool text_names_sheet(std::string_view text, std::string_view sheet) {
    return contains_nocase(text, sheet) || contains_nocase(text, sheet_prefix_text(sheet));
}

}  // namespace kiv::mta::formula
