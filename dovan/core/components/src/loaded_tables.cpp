// The end of a load makes the workbook's tables distinct where other
// programs need them distinct: a table's name on its sheet, the name
// formulas know it by (its display name) in the workbook, beside the defined
// names, and its id in the workbook, each in any letter case. Tables of
// different sheets may share a name. This is the one place where a load
// changes what the file says.
#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kiv {

namespace {

// The first of base_1, base_2, ... that `taken` lacks (compared without
// letter case), at most 255 bytes: a long base is cut, never inside a
// UTF-8 sequence.
std::string fresh_name(std::string_view base, const std::unordered_set<std::string>& taken) {
    for (long long n = 1;; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        std::string_view head = base;
        if (head.size() + suffix.size() > 255) {
            std::size_t cut = 255 - suffix.size();
            while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;
            head = head.substr(0, cut);
        }
        std::string candidate = std::string(head) + suffix;
        if (!taken.count(folded_nocase(candidate))) return candidate;
    }
}

struct loaded_table_t {
    worktable_t* sheet;
    table_definition_t* part;
    mta::tabledef_t* table;
};

}  // namespace

void workbook_t::settle_loaded_tables__() {
    // The tables in the order of the file: sheet by sheet, each sheet's
    // table parts in the order they were read.
    std::vector<loaded_table_t> tables;
    for (worktable_t* sheet : get_all_worktables()) {
        sheet->find_kept_tables__();
        for (xml_part_t* part : sheet->get_tabledef_parts()) {
            auto* definition = dynamic_cast<table_definition_t*>(part->get_component());
            if (!definition) continue;
            mta::tabledef_t* table = sheet->get_tabledef_manager().get_tabledef(definition->get_tabledef_name());
            if (table) tables.push_back({sheet, definition, table});
        }
    }
    if (tables.empty()) return;

    // Every name a new one must differ from: the tables' names and display
    // names and the defined names.
    std::unordered_set<std::string> taken;
    std::unordered_set<std::string> defined;
    // The tables kept as read keep their names and ids: new ones differ
    // from them too.
    std::set<int> kept_ids;
    for (const worktable_t* sheet : get_all_worktables()) {
        for (const worktable_t::kept_table_t& kept : sheet->kept_tables()) {
            if (!kept.name.empty()) taken.insert(folded_nocase(kept.name));
            if (!kept.display_name.empty()) taken.insert(folded_nocase(kept.display_name));
            if (kept.id > 0) kept_ids.insert(kept.id);
        }
    }
    for (const loaded_table_t& t : tables) {
        taken.insert(folded_nocase(t.part->get_tabledef_name()));
        taken.insert(folded_nocase(t.table->get_display_name()));
    }
    if (const worktable_t* any = get_any_worktable()) {
        const auto& names = any->get_defined_name_manager();
        for (unsigned long i = 0; i < names.size(); ++i) defined.insert(folded_nocase(names.get_name(i)));
        taken.insert(defined.begin(), defined.end());
    }

    // The first table keeps its names. A later one gets a new name when an
    // earlier table of its sheet has its name, and a new display name when
    // an earlier table of the workbook is known to formulas by the name it
    // is known by, or a defined name has it.
    std::string notes;  // the changes, one sentence each, left as one message at the end
    auto note = [&notes](const std::string& sentence) { notes += (notes.empty() ? "" : " ") + sentence; };
    // The tables come sheet by sheet: the names of the earlier tables of the
    // sheet at hand, and the names formulas know every earlier table by.
    const worktable_t* sheet = nullptr;
    std::unordered_set<std::string> names_of_sheet;
    std::unordered_set<std::string> known;
    std::vector<std::pair<std::string, std::string>> renamed_refs;  // reference name before, after
    for (const loaded_table_t& t : tables) {
        if (t.sheet != sheet) {
            sheet = t.sheet;
            names_of_sheet.clear();
        }
        const std::string stored(t.part->get_tabledef_name());
        // A table filed under a provisional name clashes by its file's name.
        const bool provisional = !t.part->get_clashing_name().empty();
        const std::string name = provisional ? std::string(t.part->get_clashing_name()) : stored;
        const std::string display(t.table->get_display_name());
        const bool display_is_name = display.empty() || same_text_nocase(display, name) ||
                                     display.find('\n') != std::string::npos;
        std::string folded_name = folded_nocase(name);
        std::string new_name = stored;
        std::string new_display;
        if (provisional || names_of_sheet.count(folded_name)) {
            new_name = fresh_name(name, taken);
            folded_name = folded_nocase(new_name);
            taken.insert(folded_name);
            note("Table name " + name + " is already used; renamed to " + new_name + ".");
            if (display_is_name) new_display = new_name;
        }
        const std::string before = display_is_name ? name : display;
        std::string folded_known = folded_nocase(before);
        if (new_display.empty() && (known.count(folded_known) || defined.count(folded_known))) {
            new_display = fresh_name(before, taken);
            taken.insert(folded_nocase(new_display));
            note("Table display name " + before + " is already used; renamed to " + new_display + ".");
        }
        if (new_name != stored || !new_display.empty()) {
            if (!t.sheet->rename_loaded_table__(stored, new_name, new_display)) continue;
            const std::string_view after = t.part->reference_name();
            if (!same_text_nocase(before, after)) renamed_refs.emplace_back(before, std::string(after));
            folded_known = folded_nocase(after);
        } else if (!display.empty() && !same_text_nocase(before, display)) {
            folded_known = folded_nocase(display);  // a display name the load read beside the name
        }
        names_of_sheet.insert(std::move(folded_name));
        known.insert(std::move(folded_known));
    }
    // The structured references that named a renamed table follow it, as
    // they follow a table renamed by an edit. Where an earlier table keeps
    // the name, which of the two a reference meant cannot be told: it keeps
    // naming the earlier table, the one that kept the name.
    for (const auto& [before, after] : renamed_refs) {
        if (find_reference_table(*this, before)) continue;
        tables.front().sheet->rename_table_refs__(before, after);
    }
    if (!renamed_refs.empty()) {
        std::vector<std::string> names;
        for (const auto& [before, after] : renamed_refs) {
            names.push_back(before);
            names.push_back(after);
        }
        tables.front().sheet->table_refs_changed__(names);
    }

    // Ids: a kept table and the first table keep their ids, a later one
    // with the same id gets one above every id of the workbook.
    std::set<int> ids = kept_ids;
    for (const loaded_table_t& t : tables) ids.insert(t.table->get_id());
    std::set<int> kept = kept_ids;
    for (const loaded_table_t& t : tables) {
        const int id = t.table->get_id();
        if (kept.insert(id).second) continue;
        int fresh = *ids.rbegin() < INT_MAX ? *ids.rbegin() + 1 : 1;
        while (ids.count(fresh)) ++fresh;
        ids.insert(fresh);
        kept.insert(fresh);
        mta::tabledef_attr_t attr = t.table->get_attr();
        attr.id = fresh;
        t.table->set_attr(attr);
        note("Table id " + std::to_string(id) + " of table " + std::string(t.part->get_tabledef_name()) +
             " is already used; the table gets id " + std::to_string(fresh) + ".");
    }
    if (!notes.empty()) add_msg(notes.c_str());
}

}  // namespace kiv
