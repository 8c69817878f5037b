#include "dovan/core/components/src/kept_part_refs.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/parser/tabledef_ref.h"
#include "mta/formula/parser/token.h"
#include "mta/formula/sheet_references.h"
#include "mta/table/formula_model/table_formula_model.h"

namespace kiv {

namespace {

using mta::formula::token_t;

constexpr std::string_view chart_type = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view chartex_type = "application/vnd.ms-office.chartex+xml";
constexpr std::string_view pivot_cache_type =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
// The element of a pivot cache naming its source.
constexpr std::string_view source_element = "worksheetSource";
constexpr const char* ref_error = "#REF!";

enum class kept_kind { none, chart, pivot_cache };

kept_kind kind_of(const xml_part_t& part) {
    if (!part.has_raw_data()) return kept_kind::none;
    std::string_view type = part.get_content_type();
    if (type.empty() && part.content_type_constant()) type = part.content_type_constant();
    if (type == chart_type || type == chartex_type) return kept_kind::chart;
    if (type == pivot_cache_type) return kept_kind::pivot_cache;
    return kept_kind::none;
}

std::string text_of(const xml_part_t& part) { return std::string(part.get_raw_data(), part.get_raw_size()); }

// The tokens of a chart's formula text, read at A1 on no sheet; empty when
// it does not parse.
std::vector<token_t> tokens_of(worktable_t& reader, const std::string& text) {
    try {
        return reader.get_formula_model().parse_a1_expr(coord_t{0, 1, 1}, text);
    } catch (const std::exception&) {
        return {};
    }
}

// A chart's formula texts edited through their tokens: `edit` reports a
// change and the text is printed anew. True when one changed.
bool edit_chart_formulas(std::string& xml, worktable_t& reader,
                         const std::function<bool(std::vector<token_t>&)>& edit) {
    const message_keeper keep;
    return edit_kept_formulas(xml, 0, [&](std::string& text, const coord_t&) {
        std::vector<token_t> tokens = tokens_of(reader, text);
        if (!tokens.empty() && edit(tokens)) text = mta::formula::print_formula(tokens, coord_t{0, 1, 1});
    });
}

std::optional<std::string>* attr_of(kept_attrs_t& attrs, std::string_view name) {
    for (auto& [key, value] : attrs)
        if (key == name) return &value;
    return nullptr;
}

// A pivot cache's source reads #REF!: its range is gone, and so is the
// sheet or table naming it.
void source_gone(kept_attrs_t& attrs) {
    for (const char* name : {"sheet", "name"})
        if (auto* value = attr_of(attrs, name)) value->reset();
    if (auto* ref = attr_of(attrs, "ref")) {
        *ref = ref_error;
    } else {
        attrs.emplace_back("ref", ref_error);
    }
}

bool names_table(const std::unordered_set<std::string>& tables, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return tables.count(folded_nocase(name)) != 0; });
}

}  // namespace

std::vector<kept_part_refs_t::entry_t>& kept_part_refs_t::entries(sheet_lookup_t& lookup) {
    // The parts of the kinds that name sheets, by their bytes.
    std::vector<std::pair<kept_kind, xml_part_t*>> found;
    std::vector<xml_part_t*> stack{&workbook_.get_part()};
    while (!stack.empty()) {
        xml_part_t* part = stack.back();
        stack.pop_back();
        for (const auto& child : *part->get_child_parts()) stack.push_back(child.get());
        const kept_kind kind = kind_of(*part);
        if (kind != kept_kind::none) found.emplace_back(kind, part);
    }
    // The same parts holding the same bytes: nothing to read.
    const auto same = [&](size_t i) {
        return found[i].second == walked_[i].first &&
               found[i].second->get_raw_data() == entries_[walked_[i].second].bytes.get();
    };
    bool unchanged = found.size() == walked_.size();
    for (size_t i = 0; unchanged && i < found.size(); ++i) unchanged = same(i);
    if (unchanged) return entries_;
    walked_.clear();
    std::unordered_map<const char*, entry_t*> known;
    for (entry_t& entry : entries_) known.emplace(entry.bytes.get(), &entry);
    std::vector<entry_t> now;
    std::unordered_map<const char*, size_t> by_bytes;
    std::vector<size_t> unread;
    for (const auto& [kind, part] : found) {
        const char* bytes = part->get_raw_data();
        const auto [it, added] = by_bytes.try_emplace(bytes, now.size());
        if (added) {
            const auto seen = known.find(bytes);
            if (seen != known.end()) {
                now.push_back(std::move(*seen->second));
                now.back().parts.clear();
            } else {
                now.emplace_back();
                now.back().bytes = part->get_shared_raw_data();
                now.back().pivot_cache = kind == kept_kind::pivot_cache;
                unread.push_back(it->second);
            }
        }
        now[it->second].parts.push_back(part);
        walked_.emplace_back(part, it->second);
    }
    entries_ = std::move(now);
    for (const size_t i : unread) scan__(entries_[i], lookup);
    return entries_;
}

void kept_part_refs_t::store(entry_t& entry, const std::string& text, sheet_lookup_t& lookup) {
    xml_part_t::raw_buffer_t bytes(new char[text.size() + 1]);
    std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    for (xml_part_t* part : entry.parts) part->set_raw_data(bytes, text.size());
    entry.bytes = std::move(bytes);
    scan__(entry, lookup);
}

void kept_part_refs_t::scan__(entry_t& entry, sheet_lookup_t& lookup) {
    entry.sheets.clear();
    entry.tables.clear();
    worktable_t* reader = lookup.reader();
    if (!reader || entry.parts.empty()) return;
    std::string text = text_of(*entry.parts.front());
    if (entry.pivot_cache) {
        edit_kept_attributes(text, source_element, [&](kept_attrs_t& attrs) {
            if (const auto* sheet = attr_of(attrs, "sheet"); sheet && *sheet) {
                if (const int id = lookup.id_of(**sheet); id >= 0) entry.sheets.insert(id);
            }
            if (const auto* name = attr_of(attrs, "name"); name && *name) entry.tables.insert(folded_nocase(**name));
        });
        return;
    }
    const message_keeper keep;
    edit_kept_formulas(text, 0, [&](std::string& formula, const coord_t&) {
        const std::vector<token_t> tokens = tokens_of(*reader, formula);
        mta::formula::collect_tables_read(tokens, entry.sheets);
        for (const token_t& token : tokens)
            if (token.get_opcode() == mta::formula::opcode_t::table_ref)
                entry.tables.insert(folded_nocase(std::get<mta::tabledef_ref>(token.get_value()).table_name));
    });
}

worktable_t* kept_part_refs_t::sheet_lookup_t::reader() {
    if (!read_) {
        read_ = true;
        sheets_ = workbook_.get_all_worktables();
    }
    return sheets_.empty() ? nullptr : sheets_.front();
}

int kept_part_refs_t::sheet_lookup_t::id_of(std::string_view name) {
    if (!reader()) return -1;
    if (ids_.empty())
        for (const worktable_t* t : sheets_) ids_.try_emplace(folded_nocase(t->get_name()), t->get_table_id());
    const auto found = ids_.find(folded_nocase(name));
    return found == ids_.end() ? -1 : found->second;
}

namespace {

// Runs over the kept parts reading the sheet: a pivot cache whose source
// names it has `source` run over its source's attributes, a chart's formulas
// are each given to `rewrite`.
void follow_sheet_in_kept_parts(workbook_t& workbook, const worktable_t& table, const kept_text_rewrite_t& rewrite,
                                const std::function<void(kept_attrs_t&)>& source) {
    kept_part_refs_t& refs = workbook.kept_part_refs__();
    kept_part_refs_t::sheet_lookup_t lookup(workbook);
    const int id = table.get_table_id();
    const std::string name(table.get_name());
    for (kept_part_refs_t::entry_t& entry : refs.entries(lookup)) {
        if (!entry.sheets.count(id)) continue;
        std::string text = text_of(*entry.parts.front());
        bool changed = false;
        if (entry.pivot_cache) {
            changed = edit_kept_attributes(text, source_element, source);
        } else {
            const message_keeper keep;
            changed = edit_kept_formulas(text, 0, [&](std::string& formula, const coord_t&) { rewrite(formula); });
        }
        if (!changed) continue;
        refs.store(entry, text, lookup);
    }
}

}  // namespace

void follow_sheet_rename_in_kept_parts(workbook_t& workbook, worktable_t& table, std::string_view old_name,
                                       const kept_text_rewrite_t& rewrite) {
    const std::string new_name(table.get_name());
    follow_sheet_in_kept_parts(workbook, table, rewrite, [&](kept_attrs_t& attrs) {
        if (auto* sheet = attr_of(attrs, "sheet"); sheet && *sheet && same_text_nocase(**sheet, old_name))
            *sheet = new_name;
    });
}

void follow_sheet_delete_in_kept_parts(workbook_t& workbook, worktable_t& table, const kept_text_rewrite_t& rewrite) {
    const std::string name(table.get_name());
    follow_sheet_in_kept_parts(workbook, table, rewrite, [&](kept_attrs_t& attrs) {
        if (const auto* sheet = attr_of(attrs, "sheet"); sheet && *sheet && same_text_nocase(**sheet, name))
            source_gone(attrs);
    });
}

void follow_table_rename_in_kept_parts(workbook_t& workbook, std::string_view from, std::string_view to) {
    kept_part_refs_t& refs = workbook.kept_part_refs__();
    kept_part_refs_t::sheet_lookup_t lookup(workbook);
    worktable_t* reader = lookup.reader();
    if (!reader) return;
    const std::string key = folded_nocase(from);
    for (kept_part_refs_t::entry_t& entry : refs.entries(lookup)) {
        if (!entry.tables.count(key)) continue;
        std::string text = text_of(*entry.parts.front());
        bool changed = false;
        if (entry.pivot_cache) {
            changed = edit_kept_attributes(text, source_element, [&](kept_attrs_t& attrs) {
                if (auto* name = attr_of(attrs, "name"); name && *name && same_text_nocase(**name, from))
                    *name = std::string(to);
            });
        } else {
            changed = edit_chart_formulas(text, *reader, [&](std::vector<token_t>& tokens) {
                bool renamed = false;
                for (token_t& token : tokens) {
                    if (token.get_opcode() != mta::formula::opcode_t::table_ref) continue;
                    auto& ref = std::get<mta::tabledef_ref>(token.get_value());
                    if (!same_text_nocase(ref.table_name, from)) continue;
                    ref.table_name = std::string(to);
                    renamed = true;
                }
                return renamed;
            });
        }
        if (!changed) continue;
        refs.store(entry, text, lookup);
    }
}

void follow_table_removal_in_kept_parts(workbook_t& workbook, const std::vector<std::string>& tables) {
    if (tables.empty()) return;
    kept_part_refs_t& refs = workbook.kept_part_refs__();
    kept_part_refs_t::sheet_lookup_t lookup(workbook);
    worktable_t* reader = lookup.reader();
    if (!reader) return;
    const auto gone = [&tables](std::string_view name) {
        return std::any_of(tables.begin(), tables.end(),
                           [name](const std::string& t) { return !t.empty() && same_text_nocase(t, name); });
    };
    for (kept_part_refs_t::entry_t& entry : refs.entries(lookup)) {
        if (!names_table(entry.tables, tables)) continue;
        std::string text = text_of(*entry.parts.front());
        bool changed = false;
        if (entry.pivot_cache) {
            changed = edit_kept_attributes(text, source_element, [&](kept_attrs_t& attrs) {
                if (const auto* name = attr_of(attrs, "name"); name && *name && gone(**name)) source_gone(attrs);
            });
        } else {
            changed = edit_chart_formulas(text, *reader, [&](std::vector<token_t>& tokens) {
                return mta::formula::drop_structured_references(
                    tokens, [&gone](const mta::tabledef_ref& ref) { return gone(ref.table_name); });
            });
        }
        if (!changed) continue;
        refs.store(entry, text, lookup);
    }
}

}  // namespace kiv
