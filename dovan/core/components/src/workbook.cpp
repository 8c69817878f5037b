#include "dovan/core/components/src/workbook.h"

#include <algorithm>
#include <unordered_set>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <locale.h>
#include <wctype.h>

#include "common/include/convert.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/kept_part_refs.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/sheet_references.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/external_document.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/assignment/assign_for_workbook.h"
#include "mta/table/formula_model/sheet_formulas.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

constexpr const char* name_too_long = "Worksheet name cannot contain more than 31 characters.";
constexpr const char* index_out_of_range = "Index out of range.";

// Sheet names hold at most 31 characters (not bytes).
bool name_too_long_for_sheet(std::string_view name) { return utf8_strlen(name) >= 32; }

// The upper-case mapping of the C.UTF-8 locale; without that locale only
// ASCII letters are folded.
class upper_case {
public:
    upper_case() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {}
    ~upper_case() {
        if (locale_) freelocale(locale_);
    }
    upper_case(const upper_case&) = delete;
    upper_case& operator=(const upper_case&) = delete;

    char32_t operator()(char32_t c) const {
        if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        return locale_ ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale_)) : c;
    }

private:
    locale_t locale_;
};

// The next character of UTF-8 text at i, i moved past it; a byte that starts
// no well-formed sequence stands for itself (above the code points).
char32_t next_char(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 1) return text[i++];
    bool whole = length != 0 && i + length <= text.size();
    char32_t c = whole ? lead & (0x7F >> length) : 0;
    for (size_t k = 1; whole && k < length; ++k) {
        whole = (byte(i + k) & 0xC0) == 0x80;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (!whole) return 0x110000 + byte(i++);
    i += length;
    return c;
}

// A sheet name as other programs compare names: letter case ignored, so
// two names are the same when these forms are equal.
std::u32string folded_name(std::string_view name) {
    static const upper_case upper;
    std::u32string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) out.push_back(upper(next_char(name, i)));
    return out;
}

bool same_sheet_name(std::string_view a, std::string_view b) { return folded_name(a) == folded_name(b); }

// Why other programs would refuse a sheet name (a character that references
// use, an apostrophe that would end a quoted reference, the name they keep
// for their change history); null for a name they take.
const char* refused_sheet_name(std::string_view name) {
    if (name.find_first_of("[]:*?/\\") != std::string_view::npos)
        return "Worksheet name cannot contain any of the characters [ ] : * ? / \\.";
    if (!name.empty() && (name.front() == '\'' || name.back() == '\''))
        return "Worksheet name cannot begin or end with an apostrophe.";
    if (same_sheet_name(name, "History")) return "Worksheet name \"History\" is reserved.";
    return nullptr;
}

// The number after a prefix as the standard string-to-int conversion reads
// it (leading blanks and a sign accepted, stops at the first non-digit);
// false when there are no digits or the value does not fit.
bool number_after(std::string_view text, size_t prefix_length, int& out) {
    const std::string rest(text.substr(prefix_length));
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || errno == ERANGE || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(value);
    return true;
}

// N of a name "SheetN" (digits after "Sheet", as the standard conversion
// reads them); 0 for any other name.
int sheet_number_of(const std::string& name) {
    int number = 0;
    if (name.size() <= 5 || name.compare(0, 5, "Sheet") != 0 || !number_after(name, 5, number)) return 0;
    return std::max(number, 0);
}

}  // namespace

// ---- name_manager_t ----

name_manager_t::name_manager_t() { entries_.max_load_factor(1.0f); }

name_manager_t::~name_manager_t() = default;

table_definition_t* name_manager_t::get_object(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(std::string(name));
    return found == entries_.end() ? nullptr : found->second->object;
}

void name_manager_t::add_object(std::string_view name, table_definition_t* object) {
    std::lock_guard lock(mutex_);
    entries_[std::string(name)] = std::make_unique<entry_t>(entry_t{object});
}

void name_manager_t::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    entries_.erase(std::string(name));
}

// ---- workbook_t ----

workbook_t::workbook_t(xml_part_t& part)
    : component_base_t(part),
      names_(std::make_unique<name_manager_t>()),
      table_register_(std::make_shared<mta::tabledef_register_t>()) {}

workbook_t::~workbook_t() = default;

kept_part_refs_t& workbook_t::kept_part_refs__() {
    if (!kept_part_refs_) kept_part_refs_ = std::make_unique<kept_part_refs_t>(*this);
    return *kept_part_refs_;
}

status_t workbook_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (is_part_end_(node)) {
        // The reader tells how many values of the part it left out.
        if (reader_) reader_->assign_node(node);
        reader_.reset();
        return status_t::done;
    }
    if (!reader_) reader_ = std::make_unique<assign_for_workbook_t>(*this);
    if (get_part().is_created()) return reader_->assign_node(node);
    const xml::sxml::xml_node_t* top = top_node_below_root_(node);
    if (top && top->name && std::strcmp(top->name, "sheets") == 0) return reader_->assign_sheets(node);
    if (top && top->name && std::strcmp(top->name, "definedNames") == 0) return reader_->assign_definedNames(node);
    return status_t::skipped;
}

std::string workbook_t::get_ext_doc_name() const {
    return external_document_ ? external_document_->name() : std::string();
}

// ---- sheets ----

worksheet_t* workbook_t::create_worksheet_part__(Sheet& entry) {
    xml_part_t* part = get_part().create_child_part(relationship_type::worksheet, nullptr);
    if (!part) return nullptr;
    if (entry.name.empty()) entry.name = auto_sheetname__();
    entry.sheet_id = generate_sheet_id__();
    part->set_sequence_number(entry.sheet_id);
    part->set_name(entry.name);
    entry.worksheet = dynamic_cast<worksheet_t*>(part->get_component());
    return entry.worksheet;
}

bool workbook_t::same_sheet_name(std::string_view a, std::string_view b) { return kiv::same_sheet_name(a, b); }

std::u32string workbook_t::sheet_name_key(std::string_view name) { return folded_name(name); }

worksheet_t* workbook_t::add_worksheet(std::string_view name, size_t position) {
    if (name_too_long_for_sheet(name)) {
        add_msg(name_too_long);
        return nullptr;
    }
    if (const char* refused = refused_sheet_name(name)) {
        add_msg(refused);
        return nullptr;
    }
    if (!name.empty() && name_taken_any_case__(name, data_.sheets.size())) {
        add_msg("Duplicate sheet name.");
        return nullptr;
    }
    Sheet entry;
    entry.kind = 1;
    entry.state = 0;
    entry.name = name;
    worksheet_t* worksheet = create_worksheet_part__(entry);
    if (!worksheet) return nullptr;

    const size_t p = std::min(position, data_.sheets.size());
    // The indexes of the list take the new sheet in.
    const size_t before = data_.sheets.size();
    if (folded_size_ == before) {
        ++folded_names_[folded_name(entry.name)];
        folded_size_ = before + 1;
    }
    if (sheet_number_size_ == before) {
        sheet_number_max_ = std::max(sheet_number_max_, sheet_number_of(entry.name));
        sheet_number_size_ = before + 1;
    }
    sheet_id_added__(entry.sheet_id, before);
    data_.sheets.insert(data_.sheets.begin() + static_cast<std::ptrdiff_t>(p), std::move(entry));
    // The first sheet is the active one, also in the views of a workbook
    // loaded without sheets.
    if (data_.views.empty() || data_.sheets.size() == 1) {
        if (data_.views.empty()) data_.views.emplace_back();
        for (workbook_view& view : data_.views) view.activeTab = static_cast<int>(p);
        worksheet->set_tab_selected(true);
        return worksheet;
    }
    // The active sheet stays active when a sheet comes in before it.
    for (workbook_view& view : data_.views)
        if (view.activeTab >= static_cast<int>(p)) ++view.activeTab;
    return worksheet;
}

void workbook_t::sheet_added(worksheet_t& worksheet) {
    for (const auto& [rid, table] : worksheet.get_worktables()) {
        if (!table) continue;
        mta::formula::follow_sheet_added(*table);
        kept_part_refs__().sheet_added(table->get_name());
    }
}

worksheet_t* workbook_t::add_worksheet(Sheet& entry, int position) {
    worksheet_t* worksheet = create_worksheet_part__(entry);
    if (!worksheet) return nullptr;
    size_t p = position <= 0 ? 0 : static_cast<size_t>(position);
    p = std::min(p, data_.sheets.size());
    sheet_id_added__(entry.sheet_id, data_.sheets.size());
    data_.sheets.insert(data_.sheets.begin() + static_cast<std::ptrdiff_t>(p), entry);
    return worksheet;
}

bool workbook_t::rename_worksheet(size_t position, std::string_view name) {
    if (name.empty()) {
        add_msg("The new name can not be empty.");
        return false;
    }
    if (name_too_long_for_sheet(name)) {
        add_msg(name_too_long);
        return false;
    }
    if (const char* refused = refused_sheet_name(name)) {
        add_msg(refused);
        return false;
    }
    if (position >= data_.sheets.size()) {
        add_msg("Sheet index out of range.");
        return false;
    }
    // The sheet may take another letter case of its own name, but not the
    // same name again.
    if (data_.sheets[position].name == name || name_taken_any_case__(name, position)) {
        add_msg("Duplicate new sheet name.");
        return false;
    }
    Sheet& entry = data_.sheets[position];
    const std::string old_name = entry.name;
    // The cell tables named after the sheet follow it, so that references
    // and scoped names that give the sheet's name keep finding them.
    std::vector<worktable_t*> renamed;
    if (entry.worksheet) {
        for (const auto& [rid, table] : entry.worksheet->get_worktables()) {
            if (!table || table->get_name() != entry.name) continue;
            table->set_name(name);
            renamed.push_back(table);
        }
    }
    entry.name = name;
    sheet_renamed__(old_name, name);
    // A text the new name would make longer than a file may hold refuses
    // the rename: the old name comes back, and nothing else changed.
    for (worktable_t* table : renamed) {
        const std::string fault = sheet_rename_fault(*this, *table, old_name);
        if (fault.empty()) continue;
        for (worktable_t* back : renamed) back->set_name(old_name);
        entry.name = old_name;
        sheet_renamed__(name, old_name);
        add_msg(fault.c_str());
        return false;
    }
    // Every text naming the sheet takes its new name.
    for (worktable_t* table : renamed) follow_sheet_rename(*this, *table, old_name);
    return true;
}

bool workbook_t::delete_sheet(size_t position) {
    if (position >= data_.sheets.size()) return false;
    const auto entry = data_.sheets.begin() + static_cast<std::ptrdiff_t>(position);
    if (entry->worksheet) {
        // A text that the deletion would make longer than a file may hold
        // refuses it, before anything changes.
        for (const auto& [rid, table] : entry->worksheet->get_worktables()) {
            if (!table) continue;
            const std::string fault = sheet_delete_fault(*this, *table);
            if (fault.empty()) continue;
            add_msg(fault.c_str());
            return false;
        }
        // References to the sheet become #REF! while its cells can still
        // be told apart from everything else.
        for (const auto& [rid, table] : entry->worksheet->get_worktables())
            if (table) follow_sheet_delete(*this, *table);
        get_part().erase_subpart(&entry->worksheet->get_part());
    }
    data_.sheets.erase(entry);
    sheet_list_changed__();
    sheets_reordered__();
    // The views' tabs keep their sheets: those after the deleted one move
    // up; an active sheet that went leaves its place to the next visible
    // sheet, else to the nearest visible one before it.
    const int gone = static_cast<int>(position);
    const int count = static_cast<int>(data_.sheets.size());
    const bool active_gone = !data_.views.empty() && data_.views.front().activeTab == gone;
    for (workbook_view& view : data_.views) {
        const bool was_active = view.activeTab == gone;
        if (view.activeTab > gone) --view.activeTab;
        if (view.firstSheet > gone) --view.firstSheet;
        if (view.activeTab >= count) view.activeTab = count > 0 ? count - 1 : 0;
        if (view.firstSheet >= count) view.firstSheet = count > 0 ? count - 1 : 0;
        if (was_active) view.activeTab = visible_neighbour__(view.activeTab);
    }
    if (active_gone && count > 0) {
        // The sheet that takes over is selected, as a sheet made active is.
        worksheet_t* now_active = data_.sheets[static_cast<size_t>(data_.views.front().activeTab)].worksheet;
        if (now_active) now_active->set_tab_selected(true);
    }
    return true;
}

bool workbook_t::delete_sheet(std::string_view name) {
    if (name.empty()) return false;
    const int found = find_name__(name);
    return found >= 0 && delete_sheet(static_cast<size_t>(found));
}

void workbook_t::sheets_reordered__() {
    if (worktable_t* any = get_any_worktable()) any->get_formula_model().sheets_changed__();
}

void workbook_t::move_entry__(size_t from, size_t to) {
    Sheet entry = std::move(data_.sheets[from]);
    data_.sheets.erase(data_.sheets.begin() + static_cast<std::ptrdiff_t>(from));
    const size_t at = std::min(to - 1, data_.sheets.size());
    data_.sheets.insert(data_.sheets.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    // Each view's active tab follows its sheet: the moved one goes to `at`,
    // the ones between close up behind it or make room before it.
    const auto f = static_cast<long long>(from), a = static_cast<long long>(at);
    for (workbook_view& view : data_.views) {
        const long long tab = view.activeTab;
        if (tab == f)
            view.activeTab = static_cast<int>(a);
        else if (f < tab && tab <= a)
            view.activeTab = static_cast<int>(tab - 1);
        else if (a <= tab && tab < f)
            view.activeTab = static_cast<int>(tab + 1);
    }
    sheets_reordered__();
}

namespace {

// A position or place as the caller gave it: a negative int widened to
// size_t reads as the negative number again.
std::string signed_text(size_t value) { return std::to_string(static_cast<long long>(value)); }

}  // namespace

void workbook_t::move_position(size_t from, size_t to) {
    const size_t count = data_.sheets.size();
    if (from >= count) {
        add_msg_text(count == 0 ? std::string("Index out of range: the workbook has no sheet to move.")
                                : "Index out of range: no sheet at position " + signed_text(from) +
                                      " (positions 0 to " + std::to_string(count - 1) + ").");
        return;
    }
    if (to == 0 || to > count) {
        add_msg_text("Index out of range: no place " + signed_text(to) + " to move a sheet to (places 1 to " +
                     std::to_string(count) + ").");
        return;
    }
    if (to == from + 1) return;  // it stands there already
    move_entry__(from, to);
}

void workbook_t::move_position(int from, int to) {
    move_position(static_cast<size_t>(static_cast<long long>(from)), static_cast<size_t>(static_cast<long long>(to)));
}

void workbook_t::move_position(const char* name, int to) {
    const int found = name ? find_name__(name) : -1;
    if (found < 0) {
        add_msg_text(std::string("No sheet named ") + (name ? name : "") + ".");
        return;
    }
    move_position(static_cast<size_t>(found), static_cast<size_t>(static_cast<long long>(to)));
}

int workbook_t::get_active_sheet_id() const {
    if (data_.views.empty()) {
        add_msg("There are no sheets yet.");
        return -1;
    }
    return data_.views.front().activeTab;
}

bool workbook_t::set_active_sheet(int position) {
    if (position < 0 || static_cast<size_t>(position) >= data_.sheets.size()) {
        add_msg("Invalid sheet tab or no sheet yet available.");
        return false;
    }
    // A workbook read without views gets its first view here.
    if (data_.views.empty()) data_.views.emplace_back();
    data_.views.front().activeTab = position;
    // Only the active sheet's tab stays selected: a group of selected tabs
    // read from a file ends here, as it does when another tab is clicked.
    for (size_t i = 0; i < data_.sheets.size(); ++i)
        if (worksheet_t* worksheet = data_.sheets[i].worksheet)
            worksheet->set_tab_selected(i == static_cast<size_t>(position));
    return true;
}

worksheet_t* workbook_t::get_active_sheet() {
    const int active = active_position__();
    if (active < 0 || static_cast<size_t>(active) >= data_.sheets.size()) return nullptr;
    const Sheet& entry = data_.sheets[static_cast<size_t>(active)];
    return entry.kind == 1 ? entry.worksheet : nullptr;
}

const worksheet_t* workbook_t::get_active_sheet() const { return const_cast<workbook_t*>(this)->get_active_sheet(); }

worktable_t* workbook_t::get_active_worktable() {
    worksheet_t* worksheet = get_active_sheet();
    return worksheet ? worksheet->get_active_worktable() : nullptr;
}

const worktable_t* workbook_t::get_active_worktable() const {
    return const_cast<workbook_t*>(this)->get_active_worktable();
}

worktable_t* workbook_t::get_any_worktable() {
    auto* part = dynamic_cast<workbook_part_t*>(&get_part());
    return part ? part->get_any_worktable() : nullptr;
}

const worktable_t* workbook_t::get_any_worktable() const {
    const auto* part = dynamic_cast<const workbook_part_t*>(&get_part());
    if (!part) throw dovan_error("Fatal internal error: Please check function workbook_part_t::get_any_worktable().");
    return part->get_any_worktable();
}

std::vector<worktable_t*> workbook_t::get_all_worktables() const {
    const auto* part = dynamic_cast<const workbook_part_t*>(&get_part());
    return part ? part->get_all_worktables() : std::vector<worktable_t*>{};
}

worksheet_t* workbook_t::get_worksheet(size_t position) const {
    return position < data_.sheets.size() ? data_.sheets[position].worksheet : nullptr;
}

worksheet_t* workbook_t::get_worksheet(std::string_view name) const {
    if (name.empty()) return nullptr;
    const int found = find_name__(name);
    return found >= 0 ? data_.sheets[static_cast<size_t>(found)].worksheet : nullptr;
}

int workbook_t::get_worksheet_index(int sheet_id) const {
    for (size_t i = 0; i < data_.sheets.size(); ++i)
        if (data_.sheets[i].sheet_id == sheet_id) return static_cast<int>(i);
    return -1;
}

int workbook_t::get_worksheet_index(std::string_view name) const { return find_name__(name); }

int workbook_t::get_worksheet_index(const worksheet_t* worksheet) const { return find_worksheet__(worksheet); }

std::string_view workbook_t::get_sheet_name(size_t position) const {
    return position < data_.sheets.size() ? std::string_view(data_.sheets[position].name) : std::string_view{};
}

std::string_view workbook_t::get_sheet_name(int position) const {
    return position < 0 ? std::string_view{} : get_sheet_name(static_cast<size_t>(position));
}

std::string_view workbook_t::get_sheet_name(const char* rid) const {
    if (!rid || !*rid) return {};
    const int found = find_rid__(rid);
    return found >= 0 ? std::string_view(data_.sheets[static_cast<size_t>(found)].name) : std::string_view{};
}

std::string_view workbook_t::get_sheet_name(const void* worksheet) const {
    if (!worksheet) return {};
    const int found = find_worksheet__(worksheet);
    return found >= 0 ? std::string_view(data_.sheets[static_cast<size_t>(found)].name) : std::string_view{};
}

std::string_view workbook_t::get_sheet_name_by_id(int sheet_id) const {
    const int found = get_worksheet_index(sheet_id);
    return found >= 0 ? std::string_view(data_.sheets[static_cast<size_t>(found)].name) : std::string_view{};
}

int workbook_t::get_sheet_type(size_t position) const {
    return position < data_.sheets.size() ? data_.sheets[position].kind : 0;
}

int workbook_t::get_sheet_type(std::string_view name) const {
    const int found = find_name__(name);
    return found >= 0 ? data_.sheets[static_cast<size_t>(found)].kind : 0;
}

int workbook_t::get_sheet_state(size_t position) const {
    if (position >= data_.sheets.size()) {
        add_msg(index_out_of_range);
        return 0;
    }
    return data_.sheets[position].state;
}

void workbook_t::set_sheet_state(size_t position, mta::sheet_state_enum state) {
    if (position >= data_.sheets.size()) {
        add_msg(index_out_of_range);
        return;
    }
    data_.sheets[position].state = static_cast<int>(state);
}

bool workbook_t::sheet_hidden(size_t position) const {
    if (position >= data_.sheets.size()) {
        add_msg(index_out_of_range);
        return false;
    }
    return data_.sheets[position].state != 0;
}

// Worksheets are mostly asked for in the order of the list (while a package
// loads) or one after another for the same sheet (the one just added): the
// search starts where the last one was found. A worksheet stands in one
// entry only.
int workbook_t::find_worksheet__(const void* worksheet) const {
    const size_t count = data_.sheets.size();
    if (!worksheet) {
        for (size_t i = 0; i < count; ++i)
            if (!data_.sheets[i].worksheet) return static_cast<int>(i);
        return -1;
    }
    const size_t start = worksheet_hint_.load(std::memory_order_relaxed);
    for (size_t k = 0; k < count; ++k) {
        const size_t i = (start + k) % count;
        if (data_.sheets[i].worksheet == worksheet) {
            worksheet_hint_.store(i, std::memory_order_relaxed);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first entry of a relationship id, from an index of the list made again
// when the list has changed in size or an answer no longer holds (ids are
// given only while the workbook is read).
int workbook_t::find_rid__(std::string_view rid) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 || rid_index_size_ != data_.sheets.size()) {
            rid_index_.clear();
            for (size_t i = 0; i < data_.sheets.size(); ++i)
                if (!data_.sheets[i].rid.empty()) rid_index_.try_emplace(data_.sheets[i].rid, static_cast<int>(i));
            rid_index_size_ = data_.sheets.size();
        }
        const auto found = rid_index_.find(std::string(rid));
        if (found == rid_index_.end()) {
            if (attempt == 0) continue;
            return -1;
        }
        if (data_.sheets[static_cast<size_t>(found->second)].rid == rid) return found->second;
    }
    return -1;
}

int workbook_t::visible_neighbour__(int position) const {
    const int count = static_cast<int>(data_.sheets.size());
    if (position < 0 || position >= count || data_.sheets[static_cast<size_t>(position)].state == 0) return position;
    for (int i = position + 1; i < count; ++i)
        if (data_.sheets[static_cast<size_t>(i)].state == 0) return i;
    for (int i = position - 1; i >= 0; --i)
        if (data_.sheets[static_cast<size_t>(i)].state == 0) return i;
    return position;
}

int workbook_t::find_name__(std::string_view name) const {
    for (size_t i = 0; i < data_.sheets.size(); ++i)
        if (data_.sheets[i].name == name) return static_cast<int>(i);
    return -1;
}

// The names are counted by their letter-case-free form, from an index that
// is made again when the list changed in size or after an edit of the list
// that drops it (a rename or a deletion); adding a sheet updates it.
bool workbook_t::name_taken_any_case__(std::string_view name, size_t skipped) const {
    if (folded_size_ != data_.sheets.size()) {
        folded_names_.clear();
        for (const Sheet& entry : data_.sheets) ++folded_names_[folded_name(entry.name)];
        folded_size_ = data_.sheets.size();
    }
    const std::u32string key = folded_name(name);
    const auto found = folded_names_.find(key);
    if (found == folded_names_.end()) return false;
    const bool skipped_is_it = skipped < data_.sheets.size() && folded_name(data_.sheets[skipped].name) == key;
    return found->second > (skipped_is_it ? 1 : 0);
}

// ---- settings ----

void workbook_t::set_date1904(bool value) {
    data_.workbook_pr.date1904 = value;
    for (worktable_t* table : get_all_worktables()) table->set_date1904(value);
}

// ---- styles and shared strings ----

mta::shared_strings_t* workbook_t::get_ext_shared_strings() const {
    return shared_strings_ ? shared_strings_->get_ext_strings() : nullptr;
}

void workbook_t::add_workbook_styles_() {
    xml_part_t* part = get_part().create_child_part(relationship_type::styles, nullptr);
    if (part) styles_ = dynamic_cast<workbook_style_t*>(part->get_component());
}

// ---- helpers ----

void workbook_t::sheet_renamed__(std::string_view from, std::string_view to) const {
    const size_t folded = folded_size_;
    sheet_list_changed__();
    if (folded != data_.sheets.size()) return;
    if (const auto it = folded_names_.find(folded_name(from)); it != folded_names_.end() && --it->second <= 0)
        folded_names_.erase(it);
    ++folded_names_[folded_name(to)];
    folded_size_ = folded;
}

void workbook_t::sheet_list_changed__() const {
    folded_size_ = static_cast<size_t>(-1);
    sheet_number_size_ = static_cast<size_t>(-1);
    sheet_id_size_ = static_cast<size_t>(-1);
}

// The smallest positive id no sheet has. The index of ids is made again
// when the list changed in size or after an edit that is no addition; the
// smallest free id only grows while sheets are added, so its search goes on
// from where the last one ended. Once the entries were handed out for change
// (an id may then change in place unseen), the ids are read afresh each time:
// among n sheets the answer is at most n + 1, so marking the ids up to that
// suffices.
int workbook_t::generate_sheet_id__() const {
    if (sheet_ids_handed_out_) {
        std::vector<bool> used(data_.sheets.size() + 2, false);
        for (const Sheet& entry : data_.sheets)
            if (entry.sheet_id > 0 && static_cast<size_t>(entry.sheet_id) < used.size())
                used[static_cast<size_t>(entry.sheet_id)] = true;
        int i = 1;
        while (used[static_cast<size_t>(i)]) ++i;
        return i;
    }
    if (sheet_id_size_ != data_.sheets.size()) {
        sheet_id_counts_.clear();
        for (const Sheet& entry : data_.sheets)
            if (entry.sheet_id > 0) ++sheet_id_counts_[entry.sheet_id];
        sheet_id_first_free_ = 1;
        sheet_id_size_ = data_.sheets.size();
    }
    while (sheet_id_counts_.count(sheet_id_first_free_) != 0) ++sheet_id_first_free_;
    return sheet_id_first_free_;
}

void workbook_t::sheet_id_added__(int sheet_id, size_t before) const {
    if (sheet_id_size_ != before) return;
    if (sheet_id > 0) ++sheet_id_counts_[sheet_id];
    sheet_id_size_ = before + 1;
}

std::string workbook_t::auto_sheetname__() const {
    if (sheet_number_size_ != data_.sheets.size()) {
        sheet_number_max_ = 0;
        for (const Sheet& entry : data_.sheets) sheet_number_max_ = std::max(sheet_number_max_, sheet_number_of(entry.name));
        sheet_number_size_ = data_.sheets.size();
    }
    // "SHEET3" takes the place of "Sheet3" for other programs.
    long long number = static_cast<long long>(sheet_number_max_) + 1;
    while (name_taken_any_case__("Sheet" + std::to_string(number), data_.sheets.size())) ++number;
    return "Sheet" + std::to_string(number);
}

bool workbook_t::get_sheet_id__(const char* name, int& out) const {
    if (!name) return false;
    const int found = find_name__(name);
    if (found < 0) return false;
    out = data_.sheets[static_cast<size_t>(found)].sheet_id;
    return true;
}

int workbook_t::get_worksheet_id__(const char* rid) const {
    if (!rid || !*rid) return -1;
    const int found = find_rid__(rid);
    return found >= 0 ? data_.sheets[static_cast<size_t>(found)].sheet_id : -1;
}

int workbook_t::match_worksheet__(worksheet_t* worksheet, const char* rid) {
    if (!worksheet) return -1;
    const int count = static_cast<int>(data_.sheets.size());
    if (!rid || !*rid) {
        const int found = get_worksheet_index(worksheet);
        return found >= 0 ? found + 1 : count;
    }
    const int found = find_rid__(rid);
    if (found < 0) return count;
    data_.sheets[static_cast<size_t>(found)].worksheet = worksheet;
    return found + 1;
}

int workbook_t::get_worksheet_sn__(int table_id) const {
    for (const auto& sheet_part : *get_part().get_child_parts()) {
        if (sheet_part->get_type_id() != part_type::worksheet) continue;
        for (const auto& table_part : *sheet_part->get_child_parts()) {
            if (table_part->get_type_id() != part_type::worktable) continue;
            const auto* table = dynamic_cast<const worktable_t*>(table_part->get_component());
            if (!table || table->get_table_id() != table_id) continue;
            const int found = find_name__(table->get_name());
            if (found >= 0) return found;
        }
    }
    return -1;
}

std::unordered_map<int, int> workbook_t::get_worksheet_sns__() const {
    std::unordered_map<std::string_view, int> first_of_name;
    for (size_t i = 0; i < data_.sheets.size(); ++i)
        first_of_name.try_emplace(data_.sheets[i].name, static_cast<int>(i));
    std::unordered_map<int, int> positions;
    for (const auto& sheet_part : *get_part().get_child_parts()) {
        if (sheet_part->get_type_id() != part_type::worksheet) continue;
        for (const auto& table_part : *sheet_part->get_child_parts()) {
            if (table_part->get_type_id() != part_type::worktable) continue;
            const auto* table = dynamic_cast<const worktable_t*>(table_part->get_component());
            if (!table) continue;
            const auto found = first_of_name.find(table->get_name());
            if (found != first_of_name.end()) positions.try_emplace(table->get_table_id(), found->second);
        }
    }
    return positions;
}

bool workbook_t::after_loading__() {
    if (!styles_) get_part().create_child_part(relationship_type::styles, nullptr);
    if (!shared_strings_) get_part().create_child_part(relationship_type::shared_strings, nullptr);
    // A workbook read without bookViews still has a first view to hold the
    // active sheet.
    if (data_.views.empty() && !data_.sheets.empty()) data_.views.emplace_back();

    // The child parts by the relationship id they were read under.
    std::unordered_map<std::string_view, const xml_part_t*> named_parts;
    for (const auto& child : *get_part().get_child_parts())
        if (const char* id = child->get_original_read_id(); id && *id) named_parts.try_emplace(id, child.get());
    const auto part_named = [&named_parts](const std::string& rid) -> const xml_part_t* {
        const auto found = named_parts.find(rid);
        return found == named_parts.end() ? nullptr : found->second;
    };

    // A sheet whose relationship leads to no part (the package could not
    // hold it, and it was left out), or to a part that is no sheet (the
    // theme, the styles), leaves the list; the positions after it, which the
    // names and views count in, move up. The list is walked once, and the
    // positions are moved once, from old to new (-1 for a sheet gone).
    std::vector<int> moved_to(data_.sheets.size(), -1);
    std::unordered_set<std::string_view> relationship_ids;
    if (get_part().is_created())
        for (const relationship_t& item : get_part().rels_items()) relationship_ids.insert(item.id);
    // The workbook's relationship file, when it was cut short.
    const std::string& cut_file = get_part().get_child_parts()->cut_relationship_file();
    size_t kept = 0;
    std::vector<std::string> left_out;  // the messages, the first entry's told last
    for (size_t k = 0; k < data_.sheets.size(); ++k) {
        Sheet& entry = data_.sheets[k];
        const xml_part_t* named = entry.worksheet ? nullptr : part_named(entry.rid);
        // A part of a type the tables do not list is kept as read, and so is
        // its entry.
        if (!get_part().is_created() || entry.worksheet || (named && sheet_kind_of(named->get_type_id()) != 0)) {
            moved_to[k] = static_cast<int>(kept);
            if (kept != k) data_.sheets[kept] = std::move(entry);
            ++kept;
            continue;
        }
        // A part left out said why; a sheet that names none says it here.
        if (named)
            left_out.push_back("The sheet " + entry.name + " names the relationship " + entry.rid + ", whose part " +
                               named->get_target() + " is no sheet (" +
                               std::string(part_container::get_part_name(named->get_type_id())) + "); it is left out.");
        else if (entry.rid.empty())
            left_out.push_back("The sheet " + entry.name + " names no relationship (its r:id is empty); it is left out.");
        else if (!relationship_ids.contains(entry.rid) && !cut_file.empty())
            left_out.push_back("The sheet " + entry.name + " names the relationship " + entry.rid + ", which " +
                               cut_file + " does not hold: the file is cut short, and the relationships past the "
                               "cut are lost; the sheet is left out.");
        else if (!relationship_ids.contains(entry.rid))
            left_out.push_back("The sheet " + entry.name + " names the relationship " + entry.rid +
                               ", which the workbook does not have; it is left out.");
    }
    for (auto message = left_out.rbegin(); message != left_out.rend(); ++message) add_msg(message->c_str());
    if (kept != data_.sheets.size()) {
        data_.sheets.resize(kept);
        sheet_list_changed__();
        // A name local to a sheet gone goes with it; a position counts the
        // sheets left before it (a sheet gone hands its place to the next
        // one left), and one past the list stays past it.
        std::vector<int> kept_before(moved_to.size() + 1, 0);
        for (size_t k = 0; k < moved_to.size(); ++k) kept_before[k + 1] = kept_before[k] + (moved_to[k] >= 0 ? 1 : 0);
        const int count_read = static_cast<int>(moved_to.size());
        const auto moved = [&kept_before, count_read](int position) {
            if (position < 0) return position;
            if (position >= count_read) return position - (count_read - kept_before.back());
            return kept_before[static_cast<size_t>(position)];
        };
        std::erase_if(loaded_names_, [&moved_to](const loaded_name_t& name) {
            return name.local_sheet_id >= 0 && static_cast<size_t>(name.local_sheet_id) < moved_to.size() &&
                   moved_to[static_cast<size_t>(name.local_sheet_id)] < 0;
        });
        for (loaded_name_t& name : loaded_names_) name.local_sheet_id = moved(name.local_sheet_id);
        for (workbook_view& view : data_.views) {
            view.activeTab = moved(view.activeTab);
            view.firstSheet = moved(view.firstSheet);
        }
    }
    if (!data_.views.empty()) {
        const int count = static_cast<int>(data_.sheets.size());
        int& active = data_.views.front().activeTab;
        if (active >= count) active = count > 0 ? count - 1 : 0;
    }

    // A sheet without worksheet content is of the kind its part gives.
    for (Sheet& entry : data_.sheets) {
        if (entry.worksheet) continue;
        if (const xml_part_t* named = part_named(entry.rid))
            if (const int kind = sheet_kind_of(named->get_type_id())) entry.kind = kind;
    }

    for (const Sheet& entry : data_.sheets)
        if (entry.kind == 1 && entry.worksheet) entry.worksheet->set_table_name__(entry.name);

    // A name local to a position past the list is read in the workbook's
    // scope, as a name whose localSheetId is no number is.
    bool ok = true;
    for (loaded_name_t& name : loaded_names_) {
        if (name.local_sheet_id < -1 || name.local_sheet_id >= static_cast<int>(data_.sheets.size())) {
            add_msg(("The defined name \"" + name.name + "\" is local to the sheet at position " +
                     std::to_string(name.local_sheet_id) + " (localSheetId), which the workbook does not have (it has " +
                     std::to_string(data_.sheets.size()) + " sheets); the name is read in the workbook's scope.")
                        .c_str());
            name.local_sheet_id = -1;
        }
        worktable_t* target = nullptr;
        int local_id = -1;
        std::string problem;
        if (name.local_sheet_id == -1) {
            target = get_any_worktable();
            if (!target) problem = "the workbook has no worksheet to hold it";
        } else {
            const Sheet& entry = data_.sheets[static_cast<size_t>(name.local_sheet_id)];
            if (entry.worksheet) target = entry.worksheet->get_worktable(entry.name);
            if (target)
                local_id = target->get_table_id();
            else
                problem = "it is local to the sheet " + entry.name + ", which is no worksheet";
        }
        if (target && !target->set_defined_name_(name.name, name.expression, name.props, local_id))
            problem = "an earlier name of its scope has the same name";
        if (!problem.empty()) {
            add_msg(("The defined name \"" + name.name + "\" cannot be read: " + problem + "; it is left out.").c_str());
            ok = false;
        }
    }
    loaded_names_.clear();

    // Cell formulas name other sheets and defined names: they are parsed
    // once every sheet and name of the file exists.
    for (const Sheet& entry : data_.sheets) {
        if (entry.kind != 1 || !entry.worksheet) continue;
        if (worktable_t* table = entry.worksheet->get_worktable(entry.name)) table->parse_loaded_formulas_();
    }
    // With the formulas parsed, so that the references to a renamed table can follow it.
    settle_loaded_tables__();

    for (const Sheet& entry : data_.sheets) {
        if (entry.kind != 1 || !entry.worksheet) continue;
        // Only names may fail and leave the load going: a sheet that cannot
        // be finished fails it.
        if (!entry.worksheet->after_loading__())
            throw loading_error("The sheet \"" + entry.name + "\" could not be finished after loading.");
    }
    // A workbook without sheets loads (a caller may add one), but cannot be
    // saved as it is: it says so.
    if (data_.sheets.empty() && get_part().is_created())
        add_msg(("The workbook " + std::string(get_part().get_target()) +
                 " lists no sheet; it loads without sheets, and a sheet must be added before it is saved.")
                    .c_str());
    return ok;
}

}  // namespace kiv
