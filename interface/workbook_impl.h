// The workbook object of a document: its worksheet objects, keyed by sheet
// name, and the style and rich-text objects it hands out.
//
// Locks: every operation holds the document lock shared, then this object's
// mutex (the workbook lock). The workbook lock also guards the sheet list and
// the managers that all cell tables of the workbook share (styles, defined
// names, pictures). Objects below the workbook (worksheets, worktables,
// styles, rich texts) take it after their own mutex, never before, and the
// workbook never calls into them while it holds it: one order everywhere,
// object, then workbook, then the last message.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interface/handle_memory.h"
#include "interface/interfaces.h"

namespace kiv {

class cell_object_store;
class iDocument_impl;
class iRichtext_impl;
class iStyle_impl;
class iTabledef_impl;
class iWorksheet_impl;
class workbook_t;
class worktable_t;

namespace mta {
class style_manager_t;
}

// The refusal of style and name operations while the workbook has no worksheet.
inline constexpr const char* no_worksheet_message = "At least one worksheet is required, please add a worksheet first.";

class iWorkbook_impl final : public iWorkbook, public handle_allocated<handle_memory::kind_t::workbook> {
public:
    // One worksheet object per worksheet of the document's workbook; of two
    // sheets with one name the first keeps its object.
    explicit iWorkbook_impl(iDocument_impl& document);
    // Rich texts first, then styles, then worksheets.
    ~iWorkbook_impl() override;
    iWorkbook_impl(const iWorkbook_impl&) = delete;
    iWorkbook_impl& operator=(const iWorkbook_impl&) = delete;

    bool is_date1904() const override;
    void set_date1904(bool flag) override;
    bool is_a1_ref_mode() const override;
    void set_a1_ref_mode(bool flag) override;
    CalcTypeEnum get_calc_mode() const override;
    // CALC_AUTO, CALC_MANUAL and CALC_AUTO_NO_TABLE; others leave the
    // CalcTypeEnum message for "type".
    void set_calc_mode(CalcTypeEnum mode) override;
    // The model refuses a name of more than 31 characters ("Worksheet name
    // cannot contain more than 31 characters."), a name other programs
    // refuse and a name a sheet has, letter case ignored ("Duplicate sheet
    // name."); an exception leaves "Failed to add a worksheet: " and its text.
    iWorksheet* add_worksheet(const char* name) override;
    iWorksheet* insert_worksheet(int position, const char* name) override;
    void shift_sheet(int from, int to) override;
    // Deletes by position, so of two sheets with one name the right one
    // goes, with its worksheet object (and the objects below it): the
    // document is held alone meanwhile, so no call on them is under way, and
    // their handles are refused from then on.
    void delete_sheet(int position) override;
    // The same, for a caller that holds the document lock alone.
    void delete_sheet_locked__(int position);
    int sheet_count() const override;
    iWorksheet* get_sheet(int position) const override;
    int sheet_type(int position) const override;
    SheetStateEnum get_sheet_state(int position) const override;
    void set_sheet_state(int position, SheetStateEnum state) override;
    // Points into this object's storage; valid while the sheet keeps its name.
    const char* sheet_name(int position) const override;
    void rename_sheet(int position, const char* name) override;
    int get_active_sheet() const override;
    bool set_active_sheet(int position) override;
    // "Cannot define a name as there is no worksheet available." without worksheet.
    bool set_defined_name(const char* name, const char* expr, const char* scope) override;
    int defined_mame_num() const override;
    const char* get_defined_mame(int index, bool* local) const override;
    const char* get_local_mame(int index) const override;
    const char* get_defined_mame_expr(int index) const override;
    // Removes the index-th name only.
    void delete_defined_name(int index) override;
    iStyle* get_named_style(const char* name) override;
    iStyle* add_custom_style(const char* name, iStyle* style) override;
    bool modify_named_style(const char* name, const iStyle* style) override;
    iStyle* make_normal_style() override;
    iRichtext* make_richtext() override;

    workbook_t* get_workbook() { return m_workbook; }
    const workbook_t* get_workbook() const { return m_workbook; }
    iDocument_impl& get_idocument_impl() const { return *m_document; }
    // The worksheet object that stands first in the map; null when none.
    // Takes the workbook lock only (callers hold the document lock).
    iWorksheet_impl* get_any_iworksheet_impl__() const;

    // ---- cell objects and sheet renames of the worksheet objects ----
    // The style and rich-text objects handed out to clients.
    cell_object_store& cell_objects() { return *m_cell_objects; }
    // Re-keys the worksheet object from the old sheet name to the new one;
    // call with the workbook lock held.
    void rekey_worksheet__(const std::string& old_name, const std::string& new_name);

    // ---- for the objects below the workbook (callers hold the document
    // lock and may hold their own mutex, never the workbook lock) ----

    // The workbook lock: hold it while reading the sheet list or using a
    // shared manager.
    std::unique_lock<std::mutex> lock_workbook() const { return std::unique_lock(m_mutex); }
    // The style manager of the workbook's cell tables; null when there is no
    // worktable. Call with the workbook lock held.
    mta::style_manager_t* style_manager__() const;
    // A new style object of the named style, owned here; null without message
    // when there is no such style, with no_worksheet_message without worktable.
    iStyle_impl* make_named_style__(std::string_view name);
    // Destroys the style (rich text) when this workbook's store holds it;
    // false otherwise. Call with the document lock held alone.
    bool release_istyle(iStyle_impl* style);
    bool release_irich_text(iRichtext_impl* richtext);

    // Table objects whose table is gone: they refuse every call and wait
    // here until the document is next held alone (a save, a release of an
    // object, a sheet's deletion), which destroys them. Retiring takes the
    // workbook lock held; sweeping, the document lock held alone.
    void retire_tabledef__(std::unique_ptr<iTabledef_impl> table);
    void sweep_retired__();

private:
    // Runs `body` under the document lock (shared) and the workbook lock.
    template <class F>
    auto locked__(F&& body) const;
    // The same inside the error boundary: an exception leaves its text and
    // gives `failure`.
    template <class R, class F>
    R locked__(R failure, F&& body) const;
    template <class F>
    void locked_void__(F&& body) const;
    // Adds a worksheet at the model position (past the end: appended).
    iWorksheet* add_worksheet__(const char* name, size_t position);
    // The worktable that serves the defined-name operations (the first
    // worksheet object's); null when there is none. Workbook lock held.
    worktable_t* names_table__() const;
    // The worksheet object of the sheet at the position, when it has one.
    // Workbook lock held.
    iWorksheet_impl* object_at__(size_t position) const;

    mutable std::mutex m_mutex;
    workbook_t* m_workbook;
    iDocument_impl* m_document;
    std::unordered_map<std::string, std::unique_ptr<iWorksheet_impl>> m_worksheets;
    std::unique_ptr<cell_object_store> m_cell_objects;
    std::vector<std::unique_ptr<iTabledef_impl>> m_retired_tabledefs;
};

}  // namespace kiv
