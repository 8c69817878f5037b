// The parts a package holds that the library keeps as read but that name
// the workbook's sheets and tables: the charts (the formulas of their
// series, categories, values and labels) and the pivot caches (the sheet,
// range or table of their source). They follow a rename or a deletion of a
// sheet and a rename or a removal of a table as formulas do: their texts
// are rewritten in place, a reference to what went becoming #REF!, and
// every other byte stays as read. Row and column edits do not move them.
//
// A workbook remembers which of these parts name which sheets and tables:
// each text is read once, at the first change that may concern it, and a
// change then reads again only the texts it rewrites (a change finds the
// parts in a walk of the part tree, which reads no text).
#pragma once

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
        std::shared_ptr<char[]> bytes;
        bool pivot_cache = false;                // else a chart
        std::unordered_set<int> sheets;          // table ids of the sheets its texts read
        std::unordered_set<std::string> tables;  // table names, in lower case
    };

    // The workbook's sheets for one change, gathered at the first need: a
    // worktable whose formula model reads the texts (null without sheets),
    // and the sheets' ids by their names, letters compared without case.
    class sheet_lookup_t {
    public:
        explicit sheet_lookup_t(const workbook_t& workbook) : workbook_(workbook) {}
        worktable_t* reader();
        int id_of(std::string_view name);  // -1 for no sheet

    private:
        const workbook_t& workbook_;
        bool read_ = false;
        std::vector<worktable_t*> sheets_;
        std::unordered_map<std::string, int> ids_;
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

private:
    // Reads what the entry's texts name.
    void scan__(entry_t& entry, sheet_lookup_t& lookup);

    workbook_t& workbook_;
    std::vector<entry_t> entries_;
    // The parts the last walk found, with the index of their entries.
    std::vector<std::pair<xml_part_t*, size_t>> walked_;
};

// A formula text's rewrite for a sheet change, read at A1 on no sheet.
using kept_text_rewrite_t = std::function<void(std::string& text)>;

// The sheet of `table` was renamed from `old_name` (the table carries its
// new name): the kept parts naming it take the new name; `rewrite` rewrites
// their formulas. The caller has the parts read (kept_part_refs_t::entries)
// while the sheet still answers to its old name.
void follow_sheet_rename_in_kept_parts(workbook_t& workbook, worktable_t& table, std::string_view old_name,
                                       const kept_text_rewrite_t& rewrite);
// The sheet of `table` is about to go with its parts: the other kept parts
// naming it read #REF! (`rewrite` makes their formulas do so).
void follow_sheet_delete_in_kept_parts(workbook_t& workbook, worktable_t& table, const kept_text_rewrite_t& rewrite);
// The table known as `from` (names compared without letter case) is now `to`.
void follow_table_rename_in_kept_parts(workbook_t& workbook, std::string_view from, std::string_view to);
// The tables of these names went: the kept parts naming them read #REF!.
void follow_table_removal_in_kept_parts(workbook_t& workbook, const std::vector<std::string>& tables);

}  // namespace kiv
