/*
 * Carries out the workbook operations by checking arguments, taking the document lock and then the
 * workbook mutex, and forwarding to the model workbook. Sheets are addressed by position in the
 * model but their objects are stored by name, so adding, renaming and deleting must change the
 * model and the map together under one hold of the mutex. Defined names and styles are reached
 * through a worktable, so they need at least one worksheet. Style and rich-text objects are built
 * here and handed to the cell object store, which owns them from then on.
 */
#include "interface/workbook_impl.h"

#include <limits>
#include <string>
#include <utility>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/boundary.h"
#include "interface/cell_objects.h"
#include "interface/defined_names.h"
#include "interface/document_impl.h"
#include "interface/enum_message.h"
#include "interface/richtext_impl.h"
#include "interface/style_impl.h"
#include "interface/tabledef_impl.h"
#include "interface/worksheet_impl.h"
#include "mta/table/style/manager/style_manager.h"

namespace kiv {

using interface_detail::enum_message;
using interface_detail::guard;
using interface_detail::guard_void;
using interface_detail::invalid_utf8;
using interface_detail::widen;

iWorkbook::~iWorkbook() = default;

// Builds the worksheet objects from the model's sheet list. With sheets named A, B, A, positions 0
// and 1 get objects and position 2 gets none.
iWorkbook_impl::iWorkbook_impl(iDocument_impl& document)
    : m_workbook(document.workbook()), m_document(&document), m_cell_objects(std::make_unique<cell_object_store>()) {
    m_worksheets.max_load_factor(1.0f);
    const auto count = static_cast<size_t>(m_workbook->get_worksheet_count());
    for (size_t i = 0; i < count; ++i) {
        worksheet_t* worksheet = m_workbook->get_worksheet(i);
        if (!worksheet) continue;
        std::string name(m_workbook->get_sheet_name(i));
        // Tested before the object is made, so that no second worksheet object is built only to be
        // thrown away by emplace.
        if (m_worksheets.count(name)) continue;
        m_worksheets.emplace(std::move(name), std::make_unique<iWorksheet_impl>(*this, *worksheet));
    }
    // Registered last: the handle can be looked up only once the object is complete, and a
    // constructor that throws earlier leaves no entry behind, which matters because the destructor
    // would not run to remove it. The cast fixes the address used as key; the destructor must use
    // the same one.
    handle_registry::get().add(static_cast<const iWorkbook*>(this), handle_kind::workbook, document.control());
}

iWorkbook_impl::~iWorkbook_impl() {
    // The handle goes out of the registry before anything is torn down, so a later lookup no
    // longer finds a half-destroyed workbook.
    handle_registry::get().remove(static_cast<const iWorkbook*>(this));
    // Retired table objects hold references to worktable objects, so they must go before the
    // worksheets do.
    m_retired_tabledefs.clear();
    m_cell_objects.reset();
    m_worksheets.clear();
}

// The document lock is taken first and released last, as locals are destroyed in reverse order.
// There is no error boundary here: an exception releases both locks and travels on to the caller.
// The mutex is not recursive, so `body` must not call anything that locks the workbook again.
template <class F>
auto iWorkbook_impl::locked__(F&& body) const {
    const auto doc = m_document->share_lock();
    std::lock_guard lock(m_mutex);
    return body();
}

// The boundary sits inside the locks, so an exception's text is recorded while they are still
// held. Callers whose failure value is nullptr name R explicitly, because it would otherwise be
// deduced as nullptr_t.
template <class R, class F>
R iWorkbook_impl::locked__(R failure, F&& body) const {
    return locked__([&] { return guard(failure, std::forward<F>(body)); });
}

template <class F>
void iWorkbook_impl::locked_void__(F&& body) const {
    locked__([&] { guard_void(std::forward<F>(body)); });
}

// ---- settings ----

bool iWorkbook_impl::is_date1904() const {
    return locked__([&] { return m_workbook->is_date1904(); });
}

void iWorkbook_impl::set_date1904(bool flag) {
    locked__([&] { m_workbook->set_date1904(flag); });
}

bool iWorkbook_impl::is_a1_ref_mode() const {
    return locked__([&] { return m_workbook->is_a1_ref_mode(); });
}

void iWorkbook_impl::set_a1_ref_mode(bool flag) {
    locked__([&] { m_workbook->set_a1_ref_mode(flag); });
}

CalcTypeEnum iWorkbook_impl::get_calc_mode() const {
    // The locks cover only the read; the mapping works on the returned value. The default case
    // takes in the automatic mode and anything else the model may report.
    switch (locked__([&] { return m_workbook->get_calc_mode(); })) {
        case mta::calc_mode_enum::manual: return CALC_MANUAL;
        case mta::calc_mode_enum::autoNoTable: return CALC_AUTO_NO_TABLE;
        default: return CALC_AUTO;
    }
}

void iWorkbook_impl::set_calc_mode(CalcTypeEnum mode) {
    mta::calc_mode_enum model;
    // Switches on the int because a C caller can pass a number outside the enumeration. The
    // default case returns before any lock is taken, so `model` is always set when it is used
    // below.
    switch (static_cast<int>(mode)) {
        case CALC_AUTO: model = mta::calc_mode_enum::___auto; break;
        case CALC_MANUAL: model = mta::calc_mode_enum::manual; break;
        case CALC_AUTO_NO_TABLE: model = mta::calc_mode_enum::autoNoTable; break;
        default: enum_message("type", "CalcTypeEnum"); return;
    }
    locked__([&] { m_workbook->set_calc_mode(model); });
}

// ---- sheets ----

iWorksheet* iWorkbook_impl::add_worksheet__(const char* name, size_t position) {
    // Shared by append and insert. The locks are taken by hand instead of through locked__ because
    // exceptions here get their own message prefix.
    if (invalid_utf8(name)) return nullptr;
    const auto doc = m_document->share_lock();
    std::lock_guard lock(m_mutex);
    try {
        // A null name reaches the model as empty text; what becomes of it is the model's decision.
        worksheet_t* worksheet = m_workbook->add_worksheet(name ? name : "", position);
        if (!worksheet) return nullptr;
        auto object = std::make_unique<iWorksheet_impl>(*this, *worksheet);
        m_workbook->sheet_added(*worksheet);  // once the sheet has its cell table
        // The plain pointer is taken before the move, after which `object` is empty.
        iWorksheet_impl* result = object.get();
        // The key is the name the model stored, not the argument, because object_at__ later looks
        // up with the model's name.
        m_worksheets.insert_or_assign(std::string(worksheet->get_name()), std::move(object));
        return result;
    } catch (const std::exception& e) {
        std::string message = std::string("Failed to add a worksheet: ") + interface_detail::exception_text(e);
        runtime_message::get().add_msg(message);
    } catch (...) {
        add_msg("Failed to add a worksheet: Unknown error occurred.");
    }
    return nullptr;
}

iWorksheet* iWorkbook_impl::add_worksheet(const char* name) {
    // The largest size_t lies past any real position, which makes the model append.
    return add_worksheet__(name, std::numeric_limits<size_t>::max());
}

iWorksheet* iWorkbook_impl::insert_worksheet(int position, const char* name) {
    return add_worksheet__(name, widen(position));
}

void iWorkbook_impl::shift_sheet(int from, int to) {
    locked_void__([&] { m_workbook->move_position(widen(from), widen(to)); });
}

// Goes from position to name in the model, then from name to object in the map. With A, B, A,
// position 2 finds the object of position 0; the worktables differ, so the answer is null and not
// the wrong sheet.
iWorksheet_impl* iWorkbook_impl::object_at__(size_t position) const {
    const worksheet_t* worksheet = m_workbook->get_worksheet(position);
    if (!worksheet) return nullptr;
    const auto it = m_worksheets.find(std::string(m_workbook->get_sheet_name(position)));
    // Of two sheets with one name only the first has an object.
    if (it == m_worksheets.end() || it->second->get_worktable() != worksheet->get_active_worktable()) return nullptr;
    return it->second.get();
}

void iWorkbook_impl::delete_sheet(int position) {
    const auto doc = m_document->sole_lock();
    delete_sheet_locked__(position);
}

void iWorkbook_impl::delete_sheet_locked__(int position) {
    // Allowed because the document is held alone. It has to come before the worksheet object is
    // destroyed, since retired table objects may refer to its worktable object.
    sweep_retired__();
    // Destroyed after the workbook lock is left, as the last thing.
    std::unique_ptr<iWorksheet_impl> deleted;
    std::lock_guard lock(m_mutex);
    // Checked while still signed, so a negative position cannot turn into a huge size_t. With
    // three sheets, 0 to 2 pass.
    if (position < 0 || position >= m_workbook->get_worksheet_count()) {
        add_msg("Index out of range.");
        return;
    }
    guard_void([&] {
        const auto p = static_cast<size_t>(position);
        // A sheet without an object of its own is left alone. Past this point the name is known to
        // be in the map, so the find below needs no check.
        if (!object_at__(p)) return;
        // Copied, because the model's own text may go with the sheet.
        const std::string name(m_workbook->get_sheet_name(p));
        if (!m_workbook->delete_sheet(p)) return;
        const auto it = m_worksheets.find(name);
        // Moved out before the erase, which would otherwise destroy the worksheet object while the
        // mutex is held.
        deleted = std::move(it->second);
        m_worksheets.erase(it);
    });
}

void iWorkbook_impl::retire_tabledef__(std::unique_ptr<iTabledef_impl> table) {
    try {
        // If the vector cannot grow, push_back throws before it takes the pointer, so `table`
        // still owns the object when the handler runs.
        m_retired_tabledefs.push_back(std::move(table));
    } catch (...) {
        // Kept alive without a place: a call on it may be under way.
        (void)table.release();
    }
}

void iWorkbook_impl::sweep_retired__() { m_retired_tabledefs.clear(); }

int iWorkbook_impl::sheet_count() const {
    // Counts worksheet objects and not model positions: sheets that share a name count once.
    return locked__([&] { return static_cast<int>(m_worksheets.size()); });
}

iWorksheet* iWorkbook_impl::get_sheet(int position) const {
    return locked__<iWorksheet*>(nullptr, [&]() -> iWorksheet* {
        if (position < 0 || position >= m_workbook->get_worksheet_count()) {
            add_msg("Index out of range.");
            return nullptr;
        }
        return object_at__(static_cast<size_t>(position));
    });
}

int iWorkbook_impl::sheet_type(int position) const {
    const int kind = locked__([&] { return m_workbook->get_sheet_type(widen(position)); });
    // Only the kinds 1 to 3 pass through; any other number from the model, 4 for instance, becomes
    // 0.
    return kind >= 1 && kind <= 3 ? kind : 0;
}

SheetStateEnum iWorkbook_impl::get_sheet_state(int position) const {
    const int state = locked__([&] { return m_workbook->get_sheet_state(widen(position)); });
    return state == SHEET_HIDDEN || state == SHEET_VERY_HIDDEN ? static_cast<SheetStateEnum>(state) : SHEET_VISIBLE;
}

void iWorkbook_impl::set_sheet_state(int position, SheetStateEnum state) {
    const int value = static_cast<int>(state);
    // The value is cast to the model's enumeration by number below, so the two enumerations must
    // keep the same numbering.
    if (value < SHEET_VISIBLE || value > SHEET_VERY_HIDDEN) {
        enum_message("state", "SheetStateEnum");
        return;
    }
    locked__([&] { m_workbook->set_sheet_state(widen(position), static_cast<mta::sheet_state_enum>(value)); });
}

const char* iWorkbook_impl::sheet_name(int position) const {
    return locked__<const char*>(nullptr, [&]() -> const char* {
        const std::string_view name = m_workbook->get_sheet_name(position);
        if (name.empty()) return nullptr;
        // Returns the map's key instead of the model's view: it is null-terminated, and an
        // unordered_map keeps its elements in place when it rehashes. The pointer ends with the
        // entry, on rename or deletion.
        const auto it = m_worksheets.find(std::string(name));
        return it == m_worksheets.end() ? nullptr : it->first.c_str();
    });
}

// The old name is read under the same lock as the rename, so that no other
// change of the sheet list comes between them.
void iWorkbook_impl::rename_sheet(int position, const char* name) {
    if (!name) {
        add_msg("The new name can not be empty.");
        return;
    }
    if (invalid_utf8(name)) return;
    locked_void__([&] {
        // An empty name from the model is taken to mean that there is no sheet at this position.
        if (position < 0 || m_workbook->get_sheet_name(position).empty()) {
            add_msg("Sheet index out of range.");
            return;
        }
        const auto p = static_cast<size_t>(position);
        // Looked up before the rename, while the model's name still matches the map's key.
        iWorksheet_impl* object = object_at__(p);
        const std::string old_name(m_workbook->get_sheet_name(p));
        if (!m_workbook->rename_worksheet(p, name)) return;
        // The old name may be the key of another sheet that shares it, so without an object of its
        // own this sheet must not touch the map.
        if (!object) return;
        const auto it = m_worksheets.find(old_name);
        // Only the owner moves; the worksheet object keeps its address, and so handles given out
        // for it stay good.
        auto moved = std::move(it->second);
        m_worksheets.erase(it);
        m_worksheets.emplace(std::string(name), std::move(moved));
    });
}

int iWorkbook_impl::get_active_sheet() const {
    return locked__([&] { return m_workbook->get_active_sheet_id(); });
}

bool iWorkbook_impl::set_active_sheet(int position) {
    return locked__(false, [&] { return m_workbook->set_active_sheet(position); });
}

// The map is unordered, so this need not be the sheet at position 0. The pointer outlives the
// mutex here; the caller's document lock is what keeps a deletion from destroying the object.
iWorksheet_impl* iWorkbook_impl::get_any_iworksheet_impl__() const {
    std::lock_guard lock(m_mutex);
    return m_worksheets.empty() ? nullptr : m_worksheets.begin()->second.get();
}

void iWorkbook_impl::rekey_worksheet__(const std::string& old_name, const std::string& new_name) {
    // Extracting the node changes the key without moving the worksheet object. `new_name` must not
    // be in the map already: the insert would then fail and the object would be destroyed with the
    // node.
    auto node = m_worksheets.extract(old_name);
    if (node.empty()) return;
    node.key() = new_name;
    m_worksheets.insert(std::move(node));
}

// ---- defined names ----

worktable_t* iWorkbook_impl::names_table__() const {
    // Any worksheet will do, since the cell tables of a workbook share one set of defined names.
    return m_worksheets.empty() ? nullptr : m_worksheets.begin()->second->get_worktable();
}

bool iWorkbook_impl::set_defined_name(const char* name, const char* expr, const char* scope) {
    // All three texts are checked before a lock is taken, so bad encoding is refused without
    // touching the model.
    if (invalid_utf8(name) || invalid_utf8(expr) || invalid_utf8(scope)) return false;
    return locked__(false, [&] {
        worktable_t* table = names_table__();
        if (!table) {
            add_msg("Cannot define a name as there is no worksheet available.");
            return false;
        }
        return interface_detail::define_name(*table, name, expr, scope);
    });
}

int iWorkbook_impl::defined_mame_num() const {
    return locked__([&] {
        const worktable_t* table = names_table__();
        return table ? interface_detail::defined_name_count(*table) : 0;
    });
}

const char* iWorkbook_impl::get_defined_mame(int index, bool* local) const {
    return locked__<const char*>(nullptr, [&]() -> const char* {
        const worktable_t* table = names_table__();
        // Without a worksheet `local` is not written; callers must set it beforehand.
        return table ? interface_detail::defined_name(*table, index, local) : nullptr;
    });
}

const char* iWorkbook_impl::get_local_mame(int index) const {
    return locked__<const char*>(nullptr, [&]() -> const char* {
        const worktable_t* table = names_table__();
        return table ? interface_detail::defined_name_scope(*table, index) : nullptr;
    });
}

const char* iWorkbook_impl::get_defined_mame_expr(int index) const {
    return locked__<const char*>(nullptr, [&]() -> const char* {
        const worktable_t* table = names_table__();
        return table ? interface_detail::defined_name_expr(*table, index) : nullptr;
    });
}

void iWorkbook_impl::delete_defined_name(int index) {
    locked_void__([&] {
        worktable_t* table = names_table__();
        // With no worksheet there is nothing to delete, and unlike set_defined_name this leaves no
        // message.
        if (table) interface_detail::delete_defined_name(*table, index);
    });
}

// ---- named styles ----

mta::style_manager_t* iWorkbook_impl::style_manager__() const {
    worktable_t* table = m_workbook->get_any_worktable();
    return table ? &table->get_style_manager() : nullptr;
}

iStyle_impl* iWorkbook_impl::make_named_style__(std::string_view name) {
    // Takes the workbook mutex itself, so callers must hold only the document lock; a caller
    // already holding the mutex would lock up.
    std::lock_guard lock(m_mutex);
    return guard<iStyle_impl*>(nullptr, [&]() -> iStyle_impl* {
        const mta::style_manager_t* manager = style_manager__();
        if (!manager) {
            add_msg(no_worksheet_message);
            return nullptr;
        }
        const auto settings = manager->get_named_style(name);
        if (!settings) return nullptr;
        auto object = std::make_unique<iStyle_impl>(*this);
        // The settings are copied into a new object on each call, so two requests for one name
        // give two separate style objects.
        object->get_style_settings() = *settings;  // not handed out yet: no lock needed
        return m_cell_objects->adopt(std::move(object));
    });
}

iStyle* iWorkbook_impl::get_named_style(const char* name) {
    if (!name) {
        add_msg("The name of style cannot be empty.");
        return nullptr;
    }
    const auto doc = m_document->share_lock();
    return make_named_style__(name);
}

// The style object's settings are copied under its own mutex before the
// workbook lock is taken, and the new style's index is written back after it
// is released: the workbook lock never waits for a style object.
iStyle* iWorkbook_impl::add_custom_style(const char* name, iStyle* style) {
    if (!name) {
        add_msg("The name of style cannot be empty.");
        return nullptr;
    }
    if (!style) {
        add_msg("Style pointer cannot be empty.");
        return nullptr;
    }
    if (invalid_utf8(name)) return nullptr;
    auto* source = static_cast<iStyle_impl*>(style);
    const auto doc = m_document->share_lock();
    // Not const: the manager works on this copy, and the index read from it after the call is the
    // one the source style takes over.
    mta::style_settings_t settings = source->settings_for(*this);
    // The lambda exists to end the lock's scope before the lines that follow: adopt_cell_style
    // works on the style object, and make_named_style__ takes the same mutex again. The document
    // lock stays held across all three steps.
    const bool added = [&] {
        std::lock_guard lock(m_mutex);
        return guard(false, [&] {
            mta::style_manager_t* manager = style_manager__();
            if (!manager) {
                add_msg(no_worksheet_message);
                return false;
            }
            return manager->add_custom_style(name, settings);
        });
    }();
    if (!added) return nullptr;
    source->adopt_cell_style(settings.get_xfId());
    return make_named_style__(name);
}

bool iWorkbook_impl::modify_named_style(const char* name, const iStyle* style) {
    const auto doc = m_document->share_lock();
    const auto* source = static_cast<const iStyle_impl*>(style);
    // A null style gets default settings as a placeholder, so its refusal can wait until below.
    // The order of messages is therefore missing worksheet, then missing name, then missing style.
    const mta::style_settings_t settings = source ? source->settings_for(*this) : mta::style_settings_t{};
    std::lock_guard lock(m_mutex);
    return guard(false, [&] {
        mta::style_manager_t* manager = style_manager__();
        if (!manager) {
            add_msg(no_worksheet_message);
            return false;
        }
        if (!name) {
            add_msg("The name of style cannot be empty.");
            return false;
        }
        if (!source) {
            add_msg("Style pointer cannot be empty.");
            return false;
        }
        return manager->modify_named_style(name, settings);
    });
}

iStyle* iWorkbook_impl::make_normal_style() {
    const auto doc = m_document->share_lock();
    return make_named_style__("normal");
}

// Takes no workbook mutex; the document being held alone is what keeps other calls away from the
// store.
bool iWorkbook_impl::release_istyle(iStyle_impl* style) { return m_cell_objects->drop(style); }

// ---- rich texts ----

iRichtext* iWorkbook_impl::make_richtext() {
    // Unlike the style operations this works in a workbook without worksheets, as no style manager
    // is needed.
    return locked__<iRichtext*>(nullptr, [&]() -> iRichtext* {
        auto object = std::make_unique<iRichtext_impl>(*this);
        return m_cell_objects->adopt(std::move(object));
    });
}

bool iWorkbook_impl::release_irich_text(iRichtext_impl* richtext) {
    // An exception while dropping is answered as false, the same as a rich text that this store
    // does not hold.
    return guard(false, [&] { return m_cell_objects->drop(richtext); });
}

}  // namespace kiv
