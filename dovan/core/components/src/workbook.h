// The content of the workbook part: the sheet list with ids, names, states
// and their worksheets, the workbook settings and views, the defined names
// read from the file until the cell tables take them, and the styles and
// shared-strings components of the workbook.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovan/core/components/src/component_base.h"
#include "dovan/core/components/src/workbook_data.h"

namespace kiv {

class kept_part_refs_t;
class external_document_t;
class shared_string_table_t;
class table_definition_t;
class assign_for_workbook_t;
class workbook_style_t;
class worksheet_t;
class worktable_t;

namespace mta {
class shared_strings_t;
struct tabledef_register_t;
}

// A name-to-object register of the workbook: the table definitions that
// structured references may name. Safe across threads.
class name_manager_t {
public:
    name_manager_t();
    ~name_manager_t();
    name_manager_t(const name_manager_t&) = delete;
    name_manager_t& operator=(const name_manager_t&) = delete;

    // The table definition registered under the name; null when none.
    table_definition_t* get_object(std::string_view name) const;
    // Registers the table definition under the name, replacing any other.
    void add_object(std::string_view name, table_definition_t* object);
    // Erases the entry of that name when present.
    void remove(std::string_view name);

private:
    struct entry_t {
        table_definition_t* object;  // not owned
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<entry_t>> entries_;
};

// Refusals leave their message in the last-message store and answer false,
// null or -1; faults of the part layer and the readers are thrown. Takes no
// locks: the interface object that owns the document serialises the calls.
class workbook_t : public component_base_t {
public:
    explicit workbook_t(xml_part_t& part);
    ~workbook_t() override;

    // Hands the node to the workbook reader (made on the first node); the end
    // of the part drops the reader (status 1). An external document's
    // workbook reads only the sheets and definedNames elements (other nodes:
    // status 2). The reader's exceptions pass out.
    xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) override;
    // The ids the workbook elements kept as read name.
    void kept_relationship_ids(const std::function<void(std::string_view id)>& named) const override;

    // ---- the document ----
    // The document that owns the workbook part (not owned); null until set.
    xml_document_t* get_document() const { return document_; }
    void set_document(xml_document_t* document) { document_ = document; }
    // The external document this workbook was read for (not owned); null for a host workbook.
    external_document_t* get_external_document() const { return external_document_; }
    void set_external_document(external_document_t* document) { external_document_ = document; }
    // The external document's file name; empty for a host workbook.
    std::string get_ext_doc_name() const;

    // ---- sheets ----
    // Adds a worksheet named `name` (empty: the next free "SheetN") at the
    // position (past the end: appended) and answers it. Refuses a name of 32
    // or more characters ("Worksheet name cannot contain more than 31
    // characters."), a name other programs refuse (one of [ ] : * ? / \, an
    // apostrophe at either end, "History") and a name a sheet has already,
    // letter case ignored ("Duplicate sheet name."). The first sheet of a
    // workbook without views makes the view and becomes active and selected;
    // a sheet inserted before the active one leaves that one active. Null
    // without a message when the part cannot be made.
    worksheet_t* add_worksheet(std::string_view name, size_t position);
    // A sheet a caller added has its cell table: formulas and names that
    // kept a reference to a sheet of its name (none existing then) read it.
    void sheet_added(worksheet_t& worksheet);
    // Adds a worksheet for a prepared entry (its name may be empty: the next
    // free "SheetN"); the entry gets a new sheet id. Position 0 or less:
    // first; past the end: appended. No checks and no view handling.
    worksheet_t* add_worksheet(Sheet& entry, int position);
    // Renames the sheet at the position and the cell tables named after it.
    // Refuses an empty name ("The new name can not be empty."), one of 32 or
    // more characters, one other programs refuse (as add_worksheet), a bad
    // position ("Sheet index out of range.") and a name another sheet has,
    // letter case ignored, or the sheet's own name unchanged ("Duplicate new
    // sheet name."); another letter case of its own name is taken.
    bool rename_worksheet(size_t position, std::string_view name);
    // Deletes the sheet with its part; false for a bad position or an unknown
    // name. The active sheet stays active; when it is the one deleted, the
    // next visible sheet (else the nearest visible one before it) becomes
    // active and selected.
    bool delete_sheet(size_t position);
    bool delete_sheet(std::string_view name);
    // Moves the sheet at `from` (0-based) to the 1-based place `to`, 1 to
    // the count: place 1 makes it the first sheet, the count the last.
    // Nothing happens when the sheet already stands there (to == from + 1);
    // a position or place out of range leaves a message ("Index out of
    // range: ...") and changes nothing. The active sheet stays the active
    // one wherever it moves to.
    void move_position(size_t from, size_t to);
    void move_position(int from, int to);
    // The same for the first sheet of that name; an unknown name leaves "No
    // sheet named ...".
    void move_position(const char* name, int to);

    // The active sheet's position; -1 with "There are no sheets yet." when
    // the workbook has no view.
    int get_active_sheet_id() const;
    // Makes the sheet at the position active and its tab the only selected
    // one; false with "Invalid sheet tab or no sheet yet available." unless
    // 0 <= position < count.
    bool set_active_sheet(int position);
    // The active sheet's worksheet; null when there is none or it is no worksheet.
    worksheet_t* get_active_sheet();
    const worksheet_t* get_active_sheet() const;
    // The active sheet's active worktable; null when there is none.
    worktable_t* get_active_worktable();
    const worktable_t* get_active_worktable() const;
    // The first worktable of the first worksheet that has one; null when
    // none. The const form throws dovan_error when there is none.
    worktable_t* get_any_worktable();
    const worktable_t* get_any_worktable() const;
    // Every worktable, worksheet by worksheet.
    std::vector<worktable_t*> get_all_worktables() const;
    // The register of the tables of all the workbook's worktables, which
    // their table managers share.
    const std::shared_ptr<mta::tabledef_register_t>& get_table_register() const { return table_register_; }

    int get_worksheet_count() const { return static_cast<int>(data_.sheets.size()); }
    // Null when out of range.
    worksheet_t* get_worksheet(size_t position) const;
    // The first sheet of that name; null for an empty name or none.
    worksheet_t* get_worksheet(std::string_view name) const;
    // Positions; -1 when not found.
    int get_worksheet_index(int sheet_id) const;
    int get_worksheet_index(std::string_view name) const;
    int get_worksheet_index(const worksheet_t* worksheet) const;
    // Names; an empty view when not found.
    std::string_view get_sheet_name(size_t position) const;
    std::string_view get_sheet_name(int position) const;
    // By relationship id; empty for null or empty ids.
    std::string_view get_sheet_name(const char* rid) const;
    std::string_view get_sheet_name(const void* worksheet) const;
    std::string_view get_sheet_name_by_id(int sheet_id) const;
    // Kind of the sheet (1 worksheet); 0 when not found.
    int get_sheet_type(size_t position) const;
    int get_sheet_type(std::string_view name) const;
    // State (mta::sheet_state_enum as int); 0 with "Index out of range." for a bad position.
    int get_sheet_state(size_t position) const;
    // "Index out of range." for a bad position.
    void set_sheet_state(size_t position, mta::sheet_state_enum state);
    // True when not visible; false with "Index out of range." for a bad position.
    bool sheet_hidden(size_t position) const;
    // The sheet list in tab order, for the workbook reader and writer. The
    // entries handed out for change may get other sheet ids at any time, so
    // from then on each new id is found by a pass over the list.
    const std::vector<Sheet>& get_sheets() const { return data_.sheets; }
    std::vector<Sheet>& get_sheets() {
        sheet_ids_handed_out_ = true;
        return data_.sheets;
    }
    // Whether two sheet names are the same name as other programs compare
    // them (letter case ignored).
    static bool same_sheet_name(std::string_view a, std::string_view b);
    // The form of a sheet name that same_sheet_name compares: two names are
    // the same name when their keys are equal.
    static std::u32string sheet_name_key(std::string_view name);
    // Appends an entry read from the workbook part.
    void add_read_sheet__(Sheet entry) { data_.sheets.push_back(std::move(entry)); }

    // ---- settings ----
    // The 1904 date-system flag (workbookPr date1904).
    bool is_date1904() const { return data_.workbook_pr.date1904; }
    // Sets the flag and hands it to every cell table of the workbook, which
    // then reads and writes date-times in that system; stored serials stay.
    void set_date1904(bool value);
    // True when references are A1 (refMode 0).
    bool is_a1_ref_mode() const { return data_.calc_pr.refMode == 0; }
    void set_a1_ref_mode(bool a1) { data_.calc_pr.refMode = a1 ? 0 : 1; }
    mta::calc_mode_enum get_calc_mode() const { return data_.calc_pr.calcMode; }
    void set_calc_mode(mta::calc_mode_enum mode) { data_.calc_pr.calcMode = mode; }
    // Every record of the workbook part (settings, views, sheets, protection).
    // Like the sheet list, it makes each new sheet id come from a pass.
    workbook_data& get_data() {
        sheet_ids_handed_out_ = true;
        return data_;
    }
    // The records for the workbook reader, which adds sheet entries only
    // through add_read_sheet__.
    workbook_data& data_for_reader__() { return data_; }
    const workbook_data& get_data() const { return data_; }
    std::vector<workbook_view>& get_views() { return data_.views; }
    const std::vector<workbook_view>& get_views() const { return data_.views; }

    // ---- defined names read from the file ----
    // Keeps a definedName element until after_loading__ hands it to a cell table.
    void add_loaded_name(loaded_name_t name) { loaded_names_.push_back(std::move(name)); }
    const std::vector<loaded_name_t>& get_loaded_names() const { return loaded_names_; }

    // ---- named objects ----
    table_definition_t* get_object_by_name(std::string_view name) const { return names_->get_object(name); }
    void remove_name(std::string_view name) { names_->remove(name); }
    name_manager_t& get_name_manager() { return *names_; }

    // ---- styles and shared strings ----
    // The styles component (not owned); null until the styles part is filed.
    workbook_style_t* get_workbook_styles() const { return styles_; }
    void set_workbook_styles__(workbook_style_t* styles) { styles_ = styles; }
    // The shared-strings component (not owned); null until that part is filed.
    shared_string_table_t* get_shared_string_table() const { return shared_strings_; }
    void set_shared_string_table__(shared_string_table_t* table) { shared_strings_ = table; }
    // The strings of a linked external workbook; null when there are none.
    mta::shared_strings_t* get_ext_shared_strings() const;
    // Creates a styles part under the workbook part and takes its component.
    void add_workbook_styles_();

    // ---- helpers of the part layer and the readers ----
    // The smallest sheet id not in use, counting from 1.
    int generate_sheet_id__() const;
    // Takes the id of an entry just added to a list of `before` entries into
    // the index of ids.
    void sheet_id_added__(int sheet_id, size_t before) const;
    // "Sheet" and one more than the largest number after "Sheet" in the names.
    std::string auto_sheetname__() const;
    // Drops the indexes of the sheet list after an edit that is no addition.
    void sheet_list_changed__() const;
    // A sheet's name `from` became `to`: the index of folded names, when
    // whole, follows it (a rename costs the name, not the list); the other
    // indexes go as sheet_list_changed__ drops them.
    void sheet_renamed__(std::string_view from, std::string_view to) const;
    // The sheet id of the first sheet of that name; false for null or none.
    bool get_sheet_id__(const char* name, int& out) const;
    // The sheet id of the first sheet with that relationship id; -1 for null, empty or none.
    int get_worksheet_id__(const char* rid) const;
    // Binds a worksheet to the sheet with that relationship id and answers its
    // 1-based position; the count when none has it; -1 for a null worksheet.
    // Without an id: the 1-based position of the sheet bound to it.
    int match_worksheet__(worksheet_t* worksheet, const char* rid);
    // The position of the sheet whose worktable has that table id; -1 when none.
    int get_worksheet_sn__(int table_id) const;
    // The same for every worktable at once, by table id (one walk, for
    // writers that ask for many tables).
    std::unordered_map<int, int> get_worksheet_sns__() const;
    // The sheets' tab order changed, or a sheet got its cells: the formulas
    // reading spans of sheets (3-D references) follow.
    void sheets_reordered__();
    // Finishes a load: creates missing styles and shared-strings parts, drops
    // the sheets whose relationship leads to no part, names the tables, hands
    // the defined names to the cell tables and finishes the worksheets.
    // False, with "Failed to parse definition name.", when a name could not
    // be applied (the rest still runs); throws loading_error when a worksheet
    // cannot be finished, and passes its errors on.
    bool after_loading__();
    // What the parts kept as read (charts, pivot caches) name of the
    // workbook's sheets and tables, remembered for the renames and
    // deletions that reach them (kept_part_refs.h).
    kept_part_refs_t& kept_part_refs__();

private:
    // After a load, letter case aside: a table whose name an earlier table
    // of its sheet has gets a new name; one known to formulas (by its display
    // name) by a name an earlier table of the workbook or a defined name has
    // gets a new display name; one whose id an earlier table has gets a new
    // id. Each change leaves a message; names shared across sheets stay.
    void settle_loaded_tables__();
    // The active position as stored; -1 without a view.
    int active_position__() const { return data_.views.empty() ? -1 : data_.views.front().activeTab; }
    // The position of the first sheet of that name, or -1.
    int find_name__(std::string_view name) const;
    // The position itself when its sheet is visible, else the next visible
    // sheet, else the nearest visible one before it, else the position.
    int visible_neighbour__(int position) const;
    // The position of the entry holding the worksheet (of the first entry
    // without one for null), or -1.
    int find_worksheet__(const void* worksheet) const;
    // The position of the first entry with that relationship id, or -1.
    int find_rid__(std::string_view rid) const;
    // Whether a sheet other than the one at `skipped` has the name `name`
    // when letter case is ignored.
    bool name_taken_any_case__(std::string_view name, size_t skipped) const;
    // Creates the worksheet part of a new sheet; null when the part layer answers null.
    worksheet_t* create_worksheet_part__(Sheet& entry);
    void move_entry__(size_t from, size_t to);

    xml_document_t* document_ = nullptr;
    external_document_t* external_document_ = nullptr;
    workbook_style_t* styles_ = nullptr;
    shared_string_table_t* shared_strings_ = nullptr;
    workbook_data data_;
    std::unique_ptr<name_manager_t> names_;
    std::vector<loaded_name_t> loaded_names_;
    std::unique_ptr<assign_for_workbook_t> reader_;
    // Where find_worksheet__ starts; calls on different sheets may read and
    // move it at once, and any value is right.
    mutable std::atomic<size_t> worksheet_hint_{0};
    mutable std::unordered_map<std::string, int> rid_index_;
    mutable size_t rid_index_size_ = static_cast<size_t>(-1);
    // The sheet names' letter-case-free forms with their counts, for the
    // list of that size (none: -1).
    mutable std::unordered_map<std::u32string, int> folded_names_;
    mutable size_t folded_size_ = static_cast<size_t>(-1);
    std::unique_ptr<kept_part_refs_t> kept_part_refs_;
    // The largest number N of the names "SheetN", after which the automatic
    // names go on, for the list of that size (none: -1).
    mutable int sheet_number_max_ = 0;
    mutable size_t sheet_number_size_ = static_cast<size_t>(-1);
    // The sheet ids in use (id -> entries having it) and the smallest id
    // that may be free, for a list of sheet_id_size_ entries; unused once the
    // entries were handed out for change.
    mutable std::unordered_map<int, int> sheet_id_counts_;
    mutable int sheet_id_first_free_ = 1;
    mutable size_t sheet_id_size_ = static_cast<size_t>(-1);
    bool sheet_ids_handed_out_ = false;
    std::shared_ptr<mta::tabledef_register_t> table_register_;
};

}  // namespace kiv
