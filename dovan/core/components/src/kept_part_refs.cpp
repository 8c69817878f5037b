/*
 * Remembers which sheets and tables the charts and pivot caches kept as raw bytes name, and lets
 * an edit rewrite just the texts it concerns. walk_kept_part_texts gets the current entries from
 * entries(), drops those outside the scope and hands the texts of the rest to the visitor; a
 * changed text goes back through store(), which replaces the bytes and scans them again. Entries
 * are matched to parts by the identity of their byte buffer, so unchanged bytes are not parsed
 * twice. One sheet_lookup_t serves a whole pass and supplies the worktable whose formula model
 * does the parsing.
 */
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
    // The type the part carries wins; the constant is only a fallback for a part that carries
    // none.
    if (type.empty() && part.content_type_constant()) type = part.content_type_constant();
    if (type == chart_type || type == chartex_type) return kept_kind::chart;
    if (type == pivot_cache_type) return kept_kind::pivot_cache;
    return kept_kind::none;
}

// Packed bytes are inflated for the text alone.
std::string text_of(const xml_part_t& part) { return part.raw_text(); }

// The tokens of a chart's formula text, read at A1 on no sheet; empty when
// it does not parse.
std::vector<token_t> tokens_of(worktable_t& reader, const std::string& text) {
    try {
        return reader.get_formula_model().parse_a1_expr(coord_t{0, 1, 1}, text);
    } catch (const std::exception&) {
        // A text that does not parse counts as naming nothing, so one bad formula does not stop
        // the scan of the others.
        return {};
    }
}

// Three outcomes matter to callers: null when the attribute is absent, an empty optional when its
// value was taken away, else the value. The pointer goes into the list itself, so adding an
// attribute may invalidate it.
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
        // A source given by a table's name alone has no ref to overwrite, so one is added. This
        // comes last, after the pointers into the list have been used.
        attrs.emplace_back("ref", ref_error);
    }
}

// The source of a pivot cache in another workbook (r:id names it) names
// none of this workbook's sheets.
bool external_source(const kept_attrs_t& attrs) {
    return std::any_of(attrs.begin(), attrs.end(), [](const auto& attr) {
        const std::string& name = attr.first;
        // The size test keeps the offset valid and asks for a prefix: "r:id" has 4 characters, so
        // its last 3 are compared from offset 1, while a bare ":id" does not match.
        return attr.second && (name == "id" || (name.size() > 3 && name.compare(name.size() - 3, 3, ":id") == 0));
    });
}

// A sheet name from a reference's prefix: its quotes taken off, the quotes
// inside undoubled.
std::string sheet_of_prefix(std::string_view prefix) {
    if (prefix.size() < 2 || prefix.front() != '\'' || prefix.back() != '\'') return std::string(prefix);
    std::string out;
    // For 'It''s' the loop runs over indexes 1 to 5, leaving out the outer quotes; at index 3 it
    // writes one quote and skips index 4, giving It's.
    for (std::size_t i = 1; i + 1 < prefix.size(); ++i) {
        out += prefix[i];
        if (prefix[i] == '\'' && prefix[i + 1] == '\'') ++i;
    }
    return out;
}

// Runs `visit` over the texts of a pivot cache's sources, as formulas: the
// range on its sheet ('My Sheet'!A1:B5) and the table (or name) it names.
// A text turned #REF! leaves the source without sheet, name and range
// (ref="#REF!"); another takes its sheet, range or name from the text.
bool edit_pivot_sources(std::string& xml, const std::function<void(std::string& text)>& visit) {
    return edit_kept_attributes(xml, source_element, [&](kept_attrs_t& attrs) {
        // Left untouched, since its sheet name could equal one of this workbook's by chance.
        if (external_source(attrs)) return;
        auto* sheet = attr_of(attrs, "sheet");
        auto* ref = attr_of(attrs, "ref");
        if (sheet && *sheet && ref && *ref) {
            const std::string before = mta::formula::sheet_prefix_text(**sheet) + "!" + **ref;
            std::string text = before;
            visit(text);
            // The last mark is the separator, because a quoted sheet name may hold one too:
            // 'A!B'!A1:B5 splits before A1. The split is used only after the #REF! test below, as
            // #REF! itself ends in that mark.
            const std::size_t mark = text.rfind('!');
            if (text == before) {
                // as it was
            } else if (text.find(ref_error) != std::string::npos) {
                return source_gone(attrs);
            } else if (mark != std::string::npos && mark > 0) {
                const std::string now = sheet_of_prefix(std::string_view(text).substr(0, mark));
                // A sheet differing only in letter case keeps the spelling the part had.
                if (!same_text_nocase(now, **sheet)) *sheet = now;
                *ref = text.substr(mark + 1);
            }
        }
        auto* name = attr_of(attrs, "name");
        if (name && *name) {
            std::string text = **name;
            visit(text);
            if (text == **name) return;
            if (text.find(ref_error) != std::string::npos) return source_gone(attrs);
            *name = text;
        }
    });
}

}  // namespace

std::vector<kept_part_refs_t::entry_t>& kept_part_refs_t::entries(sheet_lookup_t& lookup) {
    // The parts of the kinds that name sheets, by their bytes; while the
    // tree has not changed, those the last walk found.
    std::vector<std::pair<kept_kind, xml_part_t*>> found;
    const uint64_t tree = workbook_.get_part().raw_tree_changes();
    // walked_at_ starts at UINT64_MAX, so the first call takes the full walk. Later, with an equal
    // count, the remembered pointers are reused and the stack below stays empty.
    if (tree == walked_at_) {
        found.reserve(walked_.size());
        for (const auto& walked : walked_) found.emplace_back(kind_of(*walked.first), walked.first);
    }
    std::vector<xml_part_t*> stack;
    if (tree != walked_at_) stack.push_back(&workbook_.get_part());
    walked_at_ = tree;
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
               found[i].second->raw_identity() == entries_[walked_[i].second].bytes.get();
    };
    // The sizes are compared first because same(i) indexes walked_ by positions of found.
    bool unchanged = found.size() == walked_.size();
    for (size_t i = 0; unchanged && i < found.size(); ++i) unchanged = same(i);
    if (unchanged) return entries_;
    walked_.clear();
    std::unordered_map<const void*, entry_t*> known;
    // These pointers aim into entries_, which must stay as it is until the loop below has moved
    // out what it reuses.
    for (entry_t& entry : entries_) known.emplace(entry.bytes.get(), &entry);
    std::vector<entry_t> now;
    std::unordered_map<const void*, size_t> by_bytes;
    std::vector<size_t> unread;
    for (const auto& [kind, part] : found) {
        const void* bytes = part->raw_identity();
        // Parts sharing bytes get one entry: the first adds index now.size(), later ones find it.
        // Indexes are used because `now` may reallocate as it grows.
        const auto [it, added] = by_bytes.try_emplace(bytes, now.size());
        if (added) {
            const auto seen = known.find(bytes);
            if (seen != known.end()) {
                now.push_back(std::move(*seen->second));
                // What the bytes name is still true, but the old parts may be gone, so the list is
                // refilled from this walk.
                now.back().parts.clear();
            } else {
                now.emplace_back();
                // Owning the buffer keeps its address from being reused for other bytes, which the
                // comparison by identity relies on.
                now.back().bytes = part->raw_owner();
                now.back().pivot_cache = kind == kept_kind::pivot_cache;
                unread.push_back(it->second);
            }
        }
        now[it->second].parts.push_back(part);
        walked_.emplace_back(part, it->second);
    }
    entries_ = std::move(now);
    // Scanning waits until the parts are listed, since scan__ reads the text from the first part
    // and gives up on an entry without one.
    for (const size_t i : unread) scan__(entries_[i], lookup);
    return entries_;
}

void kept_part_refs_t::store(entry_t& entry, const std::string& text, sheet_lookup_t& lookup) {
    // One new buffer goes to every part, so they still share a single entry. The extra byte holds
    // the terminating zero and is not counted in the size passed on.
    xml_part_t::raw_buffer_t bytes(new char[text.size() + 1]);
    std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    for (xml_part_t* part : entry.parts) part->set_raw_data(bytes, text.size());
    // Taking the same buffer lets the next entries() call recognise the parts as unchanged.
    entry.bytes = std::move(bytes);
    scan__(entry, lookup);
}

void kept_part_refs_t::sheet_added(std::string_view name) {
    // Texts not read yet are read with the sheet there; the parts are
    // walked only when a text read before names it.
    const std::string folded = folded_nocase(name);
    if (std::none_of(entries_.begin(), entries_.end(),
                     [&folded](const entry_t& entry) { return entry.unknown.count(folded) != 0; }))
        return;
    // Made after the sheet was added, so the scan sees it. The test is repeated below because
    // entries() may have rebuilt the list.
    sheet_lookup_t lookup(workbook_);
    for (entry_t& entry : entries(lookup))
        if (entry.unknown.count(folded)) scan__(entry, lookup);
}

void kept_part_refs_t::scan__(entry_t& entry, sheet_lookup_t& lookup) {
    entry.sheets.clear();
    entry.tables.clear();
    entry.unknown.clear();
    worktable_t* reader = lookup.reader();
    // Without a worktable to parse with, or without a part, the three sets stay empty.
    if (!reader || entry.parts.empty()) return;
    std::string text = text_of(*entry.parts.front());
    const message_keeper keep;
    // A text's references are read as a cell's formula reads them.
    std::vector<std::string> unknown;
    const auto read = [&](const std::string& formula) {
        const std::vector<token_t> tokens = tokens_of(*reader, formula);
        // Despite its name, this collects the ids of the sheets the formula reads; table names are
        // taken from the tokens below.
        mta::formula::collect_tables_read(tokens, entry.sheets);
        for (const token_t& token : tokens) {
            mta::formula::add_kept_sheets(token, unknown);
            if (token.get_opcode() == mta::formula::opcode_t::table_ref)
                entry.tables.insert(folded_nocase(std::get<mta::tabledef_ref>(token.get_value()).table_name));
        }
    };
    if (entry.pivot_cache) {
        // The editing helper serves as a reader here: the callback changes nothing and the text is
        // a local copy.
        edit_kept_attributes(text, source_element, [&](kept_attrs_t& attrs) {
            if (external_source(attrs)) return;
            const auto* sheet = attr_of(attrs, "sheet");
            const auto* ref = attr_of(attrs, "ref");
            if (sheet && *sheet && ref && *ref) read(mta::formula::sheet_prefix_text(**sheet) + "!" + **ref);
            if (const auto* name = attr_of(attrs, "name"); name && *name) entry.tables.insert(folded_nocase(**name));
        });
    } else {
        edit_kept_formulas(text, 0, [&](std::string& formula, const coord_t&) { read(formula); });
    }
    entry.unknown.insert(unknown.begin(), unknown.end());
}

worktable_t* kept_part_refs_t::sheet_lookup_t::reader() {
    // The flag, not an empty list, records the lookup, so a workbook without sheets is asked only
    // once.
    if (!read_) {
        read_ = true;
        sheets_ = workbook_.get_all_worktables();
    }
    return sheets_.empty() ? nullptr : sheets_.front();
}

namespace {

bool entry_in_scope(const kept_part_refs_t::entry_t& entry, const kept_part_scope_t& scope) {
    if (entry.parts.empty()) return false;
    if (scope.gone) {
        // Every part must lie below `gone`: if one sharing the bytes is elsewhere, the text lives
        // on and still needs the edit. The climb starts at the part itself.
        const bool below = std::all_of(entry.parts.begin(), entry.parts.end(), [&scope](const xml_part_t* part) {
            for (const xml_part_t* p = part; p; p = p->get_parent())
                if (p == scope.gone) return true;
            return false;
        });
        if (below) return false;
    }
    // From here one match is enough, and a scope left at its defaults matches nothing.
    if (scope.sheet != INT_MIN && entry.sheets.count(scope.sheet)) return true;
    if (!scope.unknown.empty() && entry.unknown.count(folded_nocase(scope.unknown))) return true;
    if (entry.tables.empty()) return false;
    if (scope.any_table) return true;
    return std::any_of(scope.tables.begin(), scope.tables.end(),
                       [&entry](const std::string& name) { return entry.tables.count(folded_nocase(name)) != 0; });
}

}  // namespace

void walk_kept_part_texts(workbook_t& workbook, const kept_part_scope_t& scope,
                          const std::function<void(std::string& text, const kept_part_text_t& place)>& visit,
                          bool store) {
    kept_part_refs_t& refs = workbook.kept_part_refs__();
    kept_part_refs_t::sheet_lookup_t lookup(workbook);
    std::vector<kept_part_refs_t::entry_t>& entries = refs.entries(lookup);
    if (entries.empty() || !lookup.reader()) return;
    // `visit` must not lead to another entries() call that rebuilds the list, as this loop holds
    // references into it. store() is fine here, since it changes an entry without resizing the
    // list.
    for (kept_part_refs_t::entry_t& entry : entries) {
        if (!entry_in_scope(entry, scope)) continue;
        std::string text = text_of(*entry.parts.front());
        kept_part_text_t place{entry.pivot_cache, entry.parts.front()->get_target()};
        bool changed = false;
        if (entry.pivot_cache) {
            changed = edit_pivot_sources(text, [&](std::string& source) { visit(source, place); });
        } else {
            const message_keeper keep;
            changed = edit_kept_formulas(text, 0, [&](std::string& formula, const coord_t&) { visit(formula, place); });
        }
        // In a measuring pass the edited copy is simply dropped.
        if (changed && store) refs.store(entry, text, lookup);
    }
}

}  // namespace kiv
