// The parts a package holds that the library keeps as read but that name
// the workbook's sheets and tables: the charts (the formulas of their
// series, categories, values and labels) and the pivot caches (the sheet,
// range or table of their source). Their texts are formulas like any other
// of the workbook: every edit that rewrites texts (a sheet renamed or
// deleted, a table or a column renamed or removed, rows and columns
// inserted, deleted or shifted) measures them and rewrites them through
// walk_kept_part_texts, by the rule it applies to the formulas of cells; a
// text is rewritten in place, and every other byte stays as read.
//
// A workbook remembers which of these parts name which sheets and tables:
// each text is read once, at the first change that may concern it, and a
// change then reads again only the texts of the parts naming what it
// changes (a change finds the parts in a walk of the part tree, which reads
// no text). A text names sheets as a cell's formula does: one naming a
// sheet the workbook lacks keeps that reference as written, and the sheet
// added under its name is the one it reads from then on (sheet_added),
// while a sheet renamed to its name is not (the reference reads #REF!).
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kiv {

class workbook_t;
class worktable_t;
class xml_part_t;

class kept_part_refs_t {
public:
    // One text kept as read: the parts that share its bytes (one package
    // entry read under two relationships), the bytes, and what its texts
    // name. The entry holds the bytes, so that bytes met again are known
    // to be the same.
    struct entry_t {
        std::vector<xml_part_t*> parts;
        std::shared_ptr<const void> bytes;
        bool pivot_cache = false;                // else a chart
        std::unordered_set<int> sheets;          // table ids of the sheets its texts read
        std::unordered_set<std::string> unknown; // sheets its texts name that the workbook lacked, in lower case
        std::unordered_set<std::string> tables;  // table names, in lower case
    };

    // The workbook's sheets for one change, gathered at the first need: a
    // worktable whose formula model reads the texts (null without sheets).
    class sheet_lookup_t {
    public:
        explicit sheet_lookup_t(const workbook_t& workbook) : workbook_(workbook) {}
        worktable_t* reader();

    private:
        const workbook_t& workbook_;
        bool read_ = false;
        std::vector<worktable_t*> sheets_;
    };

    explicit kept_part_refs_t(workbook_t& workbook) : workbook_(workbook) {}

    // The entries of the parts the workbook holds now: those whose bytes
    // were read before keep what they name, the others are read.
    std::vector<entry_t>& entries(sheet_lookup_t& lookup);
    std::vector<entry_t>& entries() {
        sheet_lookup_t lookup(workbook_);
        return entries(lookup);
    }
    // The entry's parts take the text as their bytes, and what it names is
    // read again.
    void store(entry_t& entry, const std::string& text, sheet_lookup_t& lookup);
    // A sheet of the name has just been added: the texts read before that
    // named it when the workbook lacked it read it from then on.
    void sheet_added(std::string_view name);

private:
    // Reads what the entry's texts name.
    void scan__(entry_t& entry, sheet_lookup_t& lookup);

    workbook_t& workbook_;
    std::vector<entry_t> entries_;
    // The parts the last walk found, with the index of their entries, and
    // the count of changes of the parts holding bytes it was made at
    // (xml_part_t::raw_tree_changes: a table's part added or removed
    // leaves the walk as it was).
    std::vector<std::pair<xml_part_t*, size_t>> walked_;
    uint64_t walked_at_ = UINT64_MAX;
};

// Which kept parts a walk visits: those naming the sheet of table id
// `sheet`, those naming a table of `tables` (letter case aside) and, with
// `any_table`, those naming any table, and those naming a sheet of the name
// `unknown` that the workbook lacked (a sheet taking the name by a rename
// turns such a reference into #REF!). Parts below `gone` (the part of a
// sheet about to be deleted, with its charts) are left out.
struct kept_part_scope_t {
    int sheet = INT_MIN;
    std::string unknown;
    std::vector<std::string> tables;
    bool any_table = false;
    const xml_part_t* gone = nullptr;
};

// A text of a kept part as the walk gives it: a chart's formula, read at A1
// on no sheet, or a pivot cache's source written as a formula naming it (a
// range with its sheet, Data!A1:C5 or 'My Sheet'!A1:B5, or a table's name
// alone); `part` names the part in the package.
struct kept_part_text_t {
    bool pivot_source = false;
    std::string_view part;
};

// Runs `visit` over the texts of the kept parts in `scope`; `visit` may
// rewrite a text. With `store` the parts take the texts it changed (a pivot
// cache's source reading #REF! loses its sheet, name and range, and reads
// ref="#REF!"); without it nothing changes (a measuring pass).
void walk_kept_part_texts(workbook_t& workbook, const kept_part_scope_t& scope,
                          const std::function<void(std::string& text, const kept_part_text_t& place)>& visit,
                          bool store);

}  // namespace kiv
