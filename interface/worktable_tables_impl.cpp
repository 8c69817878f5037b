// The tables of a sheet through the worktable object, and the worksheet
// object's table operations, which forward to it.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/boundary.h"
#include "interface/document_impl.h"
#include "interface/tabledef_impl.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface/worktable_impl.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/table/utils/defined_name/defined_name_manager.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace kiv {

namespace {

// These messages are string literals, so table_name_refusal__ can return them as bare pointers
// that need no owner and stay valid for the whole run.
constexpr const char* table_exists = "Table already exists.";
constexpr const char* invalid_name =
    "The table name is invalid: it must start with a letter, '_' or '\\', and hold only letters, digits, '_', "
    "'.' and '\\'.";
constexpr const char* cell_name = "The table name is invalid: it reads as a cell reference.";
constexpr const char* logical_name = "The table name is invalid: TRUE and FALSE are logical values.";
constexpr const char* defined_name_taken = "The table name is taken by a defined name.";

}  // namespace

// ---- the worktable object ----

void iWorktable_impl::with_tables__(const std::function<void()>& body) const {
    // The document lock comes before the workbook lock, the order locked__ also uses; two
    // operations taking them in opposite orders could wait for each other forever. Both are held
    // until the body has returned.
    const auto doc = m_document.share_lock();
    const auto workbook = m_worksheet.get_iworkbook_impl().lock_workbook();
    interface_detail::guard_void([&] {
        // Pruning comes before the body, so that the counts, indexes and lookups made there do not
        // meet an object whose table has gone.
        prune_tabledefs__();
        body();
    });
}

// Makes an object for each table the sheet's manager already holds. Null tables and names that
// already have an object are passed over, so a repeated call keeps the existing objects and the
// pointers handed out to them. It takes no lock itself.
void iWorktable_impl::load_tabledefs__() {
    for (const auto& [stored, table] : m_worktable.get_tabledef_manager().tabledef()) {
        const std::string name(stored);
        if (!table || m_tabledefs.count(name)) continue;
        m_tabledefs.emplace(name, std::make_unique<iTabledef_impl>(*this, name, table));
    }
}

// Takes the object of one table out of use; a name without an object changes nothing. The object
// is moved to the workbook object, not destroyed here, because get_tabledef hands out raw pointers
// to it.
void iWorktable_impl::retire_tabledef__(const std::string& name) const {
    const auto it = m_tabledefs.find(name);
    if (it == m_tabledefs.end()) return;
    it->second->retire__();
    m_worksheet.get_iworkbook_impl().retire_tabledef__(std::move(it->second));
    // The move above has emptied this entry, so it must leave the map before the locks are
    // released. The erase comes last because the iterator is used up to here.
    m_tabledefs.erase(it);
}

// Retires the objects whose tables are gone. The map is walked only when the manager's change
// count differs from m_pruned_at: with both at 7 the call returns at once, while a count of 8
// causes one pass and is then remembered.
void iWorktable_impl::prune_tabledefs__() const {
    const unsigned long long changes = m_worktable.get_tabledef_manager().changes();
    if (changes == m_pruned_at) return;
    m_pruned_at = changes;
    for (auto it = m_tabledefs.begin(); it != m_tabledefs.end();) {
        if (it->second->alive__()) {
            ++it;
            continue;
        }
        it->second->retire__();
        m_worksheet.get_iworkbook_impl().retire_tabledef__(std::move(it->second));
        // The erase yields the following entry, so only the branch for live objects advances the
        // iterator itself.
        it = m_tabledefs.erase(it);
    }
}

int iWorktable_impl::tabledef_count() const {
    int count = 0;
    with_tables__([&] { count = static_cast<int>(m_tabledefs.size()); });
    return count;
}

// The index is a position in the iteration order of m_tabledefs, so adding, deleting or renaming a
// table can shift it. The result points into the entry's key, not to a copy, and must not be used
// once that entry is erased.
const char* iWorktable_impl::get_tabledef_name(int index) const {
    const char* result = nullptr;
    with_tables__([&] {
        if (index < 0 || static_cast<size_t>(index) >= m_tabledefs.size()) {
            add_msg("The index out of range.");
            return;
        }
        result = std::next(m_tabledefs.begin(), index)->first.c_str();
    });
    return result;
}

// The caller gets a pointer it does not own. After the table is deleted or renamed that pointer
// leads to a retired object, and the table has to be looked up again.
iTabledef* iWorktable_impl::get_tabledef(int index) const {
    iTabledef* result = nullptr;
    with_tables__([&] {
        if (index < 0 || static_cast<size_t>(index) >= m_tabledefs.size()) {
            add_msg("Index out of range.");
            return;
        }
        result = std::next(m_tabledefs.begin(), index)->second.get();
    });
    return result;
}

iTabledef* iWorktable_impl::get_tabledef_by_name(const char* name) const {
    // The null test has to precede the lookup, since a string cannot be built from a null pointer.
    if (!name) {
        add_msg("Name cannot be empty.");
        return nullptr;
    }
    iTabledef* result = nullptr;
    with_tables__([&] {
        const auto it = m_tabledefs.find(name);
        if (it == m_tabledefs.end()) {
            add_msg("No table named with the given name.");
            return;
        }
        result = it->second.get();
    });
    return result;
}

// With the locks held: whether a table of the workbook other than `self`
// has the name (or, with `display`, the display name) in some letter case.
static bool name_taken(const workbook_t& workbook, const worktable_t& sheet, std::string_view name,
                       const mta::tabledef_t* self, bool display = false) {
    // The sheets of a workbook count their tables' names in one register.
    const auto& tables = sheet.get_tabledef_manager();
    // One lookup in the register replaces the walk over the sheets, but only if this sheet counts
    // its names in this workbook's register. The second test keeps two null registers from passing
    // as a shared one.
    if (tables.shared_register() == workbook.get_table_register().get() && tables.shared_register())
        return display ? tables.display_name_taken_in_register(name, self) : tables.name_taken_in_register(name, self);
    std::vector<worktable_t*> sheets = workbook.get_all_worktables();
    // The sheet may be absent from the workbook's list; it is added so that its own tables are
    // compared too. The const_cast only fits the vector's element type, as the loop below reads
    // through const pointers.
    if (std::find(sheets.begin(), sheets.end(), &sheet) == sheets.end())
        sheets.push_back(const_cast<worktable_t*>(&sheet));
    for (const worktable_t* other : sheets) {
        const auto& manager = other->get_tabledef_manager();
        if (display ? manager.has_display_name_nocase(name, self) : manager.has_name_nocase(name, self)) return true;
    }
    return false;
}

// Returns the message of the first check that fails, or null when the name can be used. `self` is
// the table being renamed, left out of the comparison so that it does not clash with itself; a new
// table passes null.
const char* iWorktable_impl::table_name_refusal__(std::string_view name, const mta::tabledef_t* self) const {
    if (!mta::formula::has_name_form(name)) return invalid_name;
    // A1, R2, C or R1C1 would be read as the cell, never as the table.
    if (mta::formula::reads_as_cell_reference(name)) return cell_name;
    if (mta::formula::reads_as_logical_value(name)) return logical_name;
    const workbook_t* workbook = m_worksheet.get_iworkbook_impl().get_workbook();
    // Without a workbook the comparisons with other tables and defined names are left out, and the
    // form of the name alone decides.
    if (!workbook) return nullptr;
    if (name_taken(*workbook, m_worktable, name, self)) return table_exists;
    // Formulas name a table by its display name.
    if (name_taken(*workbook, m_worktable, name, self, true)) return table_exists;
    if (m_worktable.get_defined_name_manager().name_exists_nocase(name)) return defined_name_taken;
    return nullptr;
}

iTabledef* iWorktable_impl::add_tabledef(const char* name, int row1, int col1, int row2, int col2) {
    if (!name) {
        add_msg("The name cannot be empty.");
        return nullptr;
    }
    if (!is_valid_cell(row1, col1) || !is_valid_cell(row2, col2)) {
        add_msg("The table range is invalid.");
        return nullptr;
    }
    if (interface_detail::invalid_utf8(name)) return nullptr;
    const std::string_view text(name);
    // The form is checked here before any lock is taken. An empty name skips this check and the
    // refusal below, and goes to the worktable as it is.
    if (!text.empty() && !mta::formula::has_name_form(text)) {
        add_msg(invalid_name);
        return nullptr;
    }
    // The corners may come in any order: (5, 3) and (2, 7) give a range from row 2, column 3 to
    // row 5, column 7.
    range_t range;
    range.first.row = std::min(row1, row2);
    range.first.col = std::min(col1, col2);
    range.last.row = std::max(row1, row2);
    range.last.col = std::max(col1, col2);
    iTabledef* result = nullptr;
    with_tables__([&] {
        if (const char* refused = text.empty() ? nullptr : table_name_refusal__(text, nullptr)) {
            add_msg(refused);
            return;
        }
        mta::tabledef_t* table = m_worktable.add_tabledef(text, range, nullptr);
        if (!table) return;
        // The object is filed under the name as the manager stores it, not as the caller wrote it,
        // so the keys of m_tabledefs agree with those load_tabledefs__ makes.
        const std::string stored(m_worktable.get_tabledef_manager().get_tabledef_name(text));
        const auto [it, added] = m_tabledefs.emplace(stored, std::make_unique<iTabledef_impl>(*this, stored, table));
        if (added) result = it->second.get();
    });
    return result;
}

iTabledef* iWorktable_impl::set_tabledef_name(int index, const char* name) {
    if (!name) {
        add_msg("The oldName or newName is invalid.");
        return nullptr;
    }
    if (interface_detail::invalid_utf8(name)) return nullptr;
    const std::string_view text(name);
    if (!text.empty() && !mta::formula::has_name_form(text)) {
        add_msg(invalid_name);
        return nullptr;
    }
    iTabledef* result = nullptr;
    with_tables__([&] {
        if (index < 0 || static_cast<size_t>(index) >= m_tabledefs.size()) {
            add_msg("Index out of range.");
            return;
        }
        // This must be a copy: retire_tabledef__ erases the entry that owns the key, and the old
        // name is needed until then.
        const std::string old_name = std::next(m_tabledefs.begin(), index)->first;
        auto& tables = m_worktable.get_tabledef_manager();
        // Passing the table itself as `self` lets a change of letter case through, such as "sales"
        // to "Sales", which a comparison ignoring case would otherwise report as taken.
        const mta::tabledef_t* self = tables.get_tabledef(old_name);
        // The sheet's own table of exactly that name is the manager's refusal.
        const char* refused = nullptr;
        // This test stands apart from table_name_refusal__ because the branch below is skipped
        // when the sheet has a table of that exact name; a cell reference is refused even then.
        if (!text.empty() && mta::formula::reads_as_cell_reference(text))
            refused = cell_name;
        else if (!text.empty() && !tables.get_tabledef(text))
            refused = table_name_refusal__(text, self);
        if (refused) {
            add_msg(refused);
            return;
        }
        mta::tabledef_t* table = m_worktable.rename_tabledef(old_name, text);
        if (!table) return;
        const std::string stored(tables.get_tabledef_name(text));
        // The new object is built before the old one is retired, so if its construction throws,
        // the old entry is still in the map.
        auto renamed = std::make_unique<iTabledef_impl>(*this, stored, table);
        // The old entry goes first; were the stored name equal to the old one, emplace would find
        // the key occupied and add nothing.
        retire_tabledef__(old_name);
        const auto [it, added] = m_tabledefs.emplace(stored, std::move(renamed));
        if (added) result = it->second.get();
    });
    return result;
}

// Expects the caller to hold the locks, as delete_tabledef does through with_tables__. When the
// worktable refuses the deletion, the table's object stays in use.
bool iWorktable_impl::delete_tabledef_locked__(std::string_view name) {
    // This has to be read before the deletion moves the change count. If the count goes from 7 to
    // 8 and m_pruned_at was 7, it may follow to 8; if it was 5, it stays, and the next prune still
    // walks the map.
    const bool pruned = m_pruned_at == m_worktable.get_tabledef_manager().changes();
    const bool deleted = m_worktable.delete_tabledef(name);
    if (!deleted) return false;
    retire_tabledef__(std::string(name));
    // Tables do not overlap: the deletion took this table alone, whose
    // object is retired, so the others need no look (a deletion costs the
    // table, not the sheet's tables).
    if (pruned) m_pruned_at = m_worktable.get_tabledef_manager().changes();
    return true;
}

bool iWorktable_impl::delete_tabledef(const char* name) {
    if (!name) {
        add_msg("Name can not be empty.");
        return false;
    }
    bool deleted = false;
    with_tables__([&] { deleted = delete_tabledef_locked__(name); });
    return deleted;
}

// ---- the worksheet object ----

int iWorksheet_impl::tabledef_count() const { return m_cells->tabledef_count(); }
// Like the other forwarding methods here, this takes no lock; the worktable object's method does
// so in with_tables__.
const char* iWorksheet_impl::get_tabledef_name(int index) const { return m_cells->get_tabledef_name(index); }
iTabledef* iWorksheet_impl::set_tabledef_name(int index, const char* name) {
    return m_cells->set_tabledef_name(index, name);
}
iTabledef* iWorksheet_impl::get_tabledef(int index) const { return m_cells->get_tabledef(index); }
iTabledef* iWorksheet_impl::get_tabledef_by_name(const char* name) const {
    return m_cells->get_tabledef_by_name(name);
}
iTabledef* iWorksheet_impl::add_tabledef(const char* name, int row1, int col1, int row2, int col2) {
    return m_cells->add_tabledef(name, row1, col1, row2, col2);
}
bool iWorksheet_impl::delete_tabledef(const char* name) { return m_cells->delete_tabledef(name); }

}  // namespace kiv
