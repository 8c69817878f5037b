/*
 * Reads one worksheet part into a cell table and keeps the table, its records and the package
 * parts hanging under it in step. Nodes arrive through a reader that lives for the length of one
 * part; after_loading__ then resolves hyperlinks, styles and note shapes, which need data from
 * outside the sheet's own XML. Table and picture edits change a manager of the mta table and a
 * child part together, and undo or refuse when one side cannot follow. Lookups of table parts go
 * through a name index stamped with the child list's change counter, and the public picture edits
 * hold the image manager's mutex throughout.
 */
#include "dovan/core/components/src/worktable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/drawings.h"
#include "dovan/core/components/src/pivot_table.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/document/external_document.h"
#include "dovan/document/xml_doc_access.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/table/formula_model/sheet_formulas.h"
#include "mta/table/style/records/style_sheet.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

constexpr const char* invalid_range = "The range is invalid.";
constexpr const char* no_such_index = "Index out of range.";
// The mask leaves the two lowest bits clear. protect keeps 15 bits of it, so the flags stored are
// 0xfffc & 0x7fff = 0x7ffc.
constexpr int protect_all_but_selection = 0xfffc;

// The workbook part above the part (the top-level part of type 1); null
// for a part outside a workbook.
xml_part_t* workbook_part_above(const xml_part_t& part) {
    // The walk starts at the parent and judges only the topmost part, so a workbook part passed in
    // itself gives null, as does a chain whose top is of another type.
    for (xml_part_t* p = part.get_parent(); p; p = p->get_parent())
        if (!p->get_parent()) return p->get_type_id() == part_type::workbook ? p : nullptr;
    return nullptr;
}

// Null both where no workbook part is above and where that part's component is not a workbook_t;
// callers have to handle a sheet that stands alone.
const workbook_t* workbook_above(const xml_part_t& part) {
    const xml_part_t* workbook_part = workbook_part_above(part);
    return workbook_part ? dynamic_cast<const workbook_t*>(workbook_part->get_component()) : nullptr;
}

// ASCII letters, digits and the punctuation !"#$%&'()*+,-./:;<=>?@[\]^_{|}.
bool allowed_password_byte(unsigned char c) {
    // The ranges leave out the space (0x20), the backquote (0x60), the tilde (0x7E) and every byte
    // from 0x7F up, so a UTF-8 letter outside ASCII is refused by its first byte. The parameter is
    // unsigned because a plain char may be negative for such bytes.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x21 && c <= 0x2F) ||
           (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5F) || (c >= 0x7B && c <= 0x7D);
}

mta::style_settings_t lock_only(bool locked) {
    mta::style_settings_t settings;
    settings.set_lock(locked);
    return settings;
}

// Of several children of the type, the first in the order of the child list is taken. The pointer
// is borrowed from that list and must not be used once the child is erased.
xml_part_t* first_child_of_type(const xml_part_t& part, int type) {
    for (const auto& child : *part.get_child_parts())
        if (child->get_type_id() == type) return child.get();
    return nullptr;
}

// A part of the drawing type as what it is: the part classes make that
// type as drawings_part_t alone.
drawings_part_t* as_drawing(xml_part_t* part) {
    return part && part->get_type_id() == part_type::drawing ? static_cast<drawings_part_t*>(part) : nullptr;
}

}  // namespace

// The table starts with an empty area and the full row and column limits. What depends on the
// workbook is set afterwards, in the body: the id source is installed first, so a table outside a
// workbook has one too, while registration, the shared table register and the date system need the
// workbook part and are passed over without it.
worktable_t::worktable_t(xml_part_t& part)
    : component_base_t(part), mta::Table(Rect<long long>{}, max_rows, max_cols) {
    // Table ids are unique in the workbook, loaded ones included: they are
    // counted in the register the workbook's sheets share.
    get_tabledef_manager().set_id_source([this] {
        // The lambda runs when an id is wanted, not here, so it sees the register as it is by
        // then. Once share_register has been given one, its ids cover the whole workbook and the
        // walk over the sheets below is not needed.
        if (const mta::tabledef_register_t* shared = get_tabledef_manager().shared_register())
            return mta::tabledef_manager_t::next_id_in(shared->ids);
        std::vector<const mta::tabledef_manager_t*> managers;
        if (const workbook_t* workbook = workbook_above(get_part()))
            for (const worktable_t* table : workbook->get_all_worktables())
                managers.push_back(&table->get_tabledef_manager());
        // The workbook's list may lack this sheet. Its own manager is then added by hand, since
        // otherwise an id already used here could be given out again; the search keeps it from
        // being counted twice.
        if (std::find(managers.begin(), managers.end(), &get_tabledef_manager()) == managers.end())
            managers.push_back(&get_tabledef_manager());
        return mta::tabledef_manager_t::next_id_among(managers);
    });
    xml_part_t* workbook_part = workbook_part_above(part);
    if (!workbook_part) return;
    const xml_part_t* sheet_part = part.get_parent();
    Register(sheet_part ? sheet_part->get_sequence_number() : 0, workbook_part->get_sequence_number());
    const auto* workbook = dynamic_cast<const workbook_t*>(workbook_part->get_component());
    if (workbook) get_tabledef_manager().share_register(workbook->get_table_register());
    // The table reads and writes date-times in its workbook's date system.
    if (workbook) set_date1904(workbook->is_date1904());
    if (xml_document_t* document = workbook ? workbook->get_document() : nullptr)
        set_doc_model_access(*std::make_unique<xml_doc_access>(*document).release());
}

worktable_t::~worktable_t() {
    // A pivot table outliving its sheet (its part destroyed after it) no
    // longer tells the sheet it goes.
    for (pivot_table_t* pivot : pivot_tables_) pivot->sheet_gone__();
}

// ---- reading ----

status_t worktable_t::assign_node_(const xml::sxml::xml_node_t* node) {
    // The end node still goes to the reader, which has to finish its work, and only then is the
    // reader dropped. A later reading of the part therefore starts with a new reader and none of
    // the old state.
    if (is_part_end_(node)) {
        // The reader tells how many values of the part it left out.
        if (reader_) reader_->assign_node(node);
        reader_.reset();
        return status_t::done;
    }
    // The reader is made at the first node and not in the constructor, because it needs the
    // workbook's shared strings and date system as they stand when reading begins. Later nodes of
    // the same part find it in place, so the style sheet is also asked for once per reading.
    if (!reader_) {
        const workbook_t* workbook = workbook_above(get_part());
        reader_ = std::make_unique<assign_for_worktable>(*this, get_shared_strings__(),
                                                         workbook && workbook->is_date1904());
        // The first sheet read takes the style sheet of the styles part, which
        // the workbook's tables share.
        if (workbook_style_t* styles = workbook ? workbook->get_workbook_styles() : nullptr)
            if (auto sheet = styles->deliver()) get_style_manager().import_from(std::move(sheet));
    }
    if (get_part().is_created()) return reader_->assign_node(node);
    // A worktable of an external document reads its cells only.
    const xml::sxml::xml_node_t* top = top_node_below_root_(node);
    // The choice is made by the element directly below the root, so everything nested in sheetData
    // passes, rows and cells alike. A node under another top element, mergeCells for instance, is
    // answered with done and never reaches the reader.
    if (top && top->name && std::strcmp(top->name, "sheetData") == 0) return reader_->assign_node(node);
    return status_t::done;
}

size_t worktable_t::read_content_(const xml::sxml::xml_node_t* element, const char* text, size_t length) {
    // Without a reader, before the first node or after the end of the part, no text is taken and
    // the answer is 0.
    return reader_ ? reader_->read_content(element, text, length) : 0;
}

bool worktable_t::accepts_external_row__(int row) const {
    const workbook_t* workbook = workbook_above(get_part());
    const external_document_t* external = workbook ? workbook->get_external_document() : nullptr;
    if (!external) return true;
    // The range spans column 1 to max_cols of the one row, so the host workbook is asked about the
    // row as a whole: a row is accepted or refused entire, never cell by cell. A sheet that is not
    // of an external document has already been accepted above.
    const range_t whole_row{{0, row, 1}, {0, row, max_cols}};
    return external->get_host_access().contains_ext_range(workbook->get_ext_doc_name(),
                                                          std::string(get_group_name__()), get_name(), whole_row);
}

// Gives the workbook's string table and makes one where the package has none. The first call that
// makes it also stores it in the workbook, so the next sheet finds it at the first test and all
// sheets share one table.
shared_string_table_t* worktable_t::get_shared_strings__() const {
    const workbook_t* workbook = workbook_above(get_part());
    if (!workbook) return nullptr;
    if (shared_string_table_t* strings = workbook->get_shared_string_table()) return strings;
    // This test has to come before the creation below: an external document is only read from, and
    // must not get a new part.
    if (workbook->get_external_document()) return nullptr;
    // A package without a shared-strings part (its texts are inline strings)
    // gets one when a sheet is read: the sheet's texts are kept there and
    // saved there.
    xml_part_t* workbook_part = workbook_part_above(get_part());
    if (!workbook_part) return nullptr;
    xml_part_t* strings = workbook_part->create_child_part(relationship_type::shared_strings, nullptr);
    auto* table = strings ? static_cast<shared_string_table_t*>(strings->get_component()) : nullptr;
    // The method is const for the sheet, but the workbook has to learn of the new table; without
    // this, each sheet read would ask for another part. If no part could be made, null is stored
    // and returned.
    const_cast<workbook_t*>(workbook)->set_shared_string_table__(table);
    return table;
}

// The context goes up to the component of the workbook part, which passes it on from there. A
// sheet outside a workbook has nobody to tell, and the call does nothing.
void worktable_t::broadcast(context_t& context) const {
    if (const xml_part_t* workbook_part = workbook_part_above(get_part()))
        if (const component_base_t* workbook = workbook_part->get_component()) workbook->broadcast(context);
}

void worktable_t::update(context_t&) {}

// Runs once the part is read, since it needs what the workbook and the other parts supply: the
// number of cell formats, the relationships that hyperlinks name, and the shapes of the notes.
// Faults found in the sheet are reported with add_msg and mended, so the result is true even then.
bool worktable_t::after_loading__() {
    // A cell format past the workbook's list (its styles part lists fewer,
    // or no relationship reaches it) would be saved as an index the saved
    // styles part does not hold.
    const std::size_t formats = get_style_manager().cell_xf_size();
    // The limit is at least 1 so that format 0 stays valid even where the workbook holds no
    // formats. With 0 formats the limit is 1 and a cell naming format 3 falls back to 0; with 5
    // formats the ids 0 to 4 stay as they are.
    if (const unknown_styles_t unknown = reset_unknown_style_ids_(std::max<std::size_t>(formats, 1)); unknown.runs)
        add_msg(("Sheet \"" + std::string(get_group_name__()) + "\" names the cell format " +
                 std::to_string(unknown.first_id) + ", which the workbook's styles do not hold (they hold " +
                 std::to_string(formats) + "); format 0 is used instead" +
                 (unknown.runs > 1 ? " (in " + std::to_string(unknown.runs) + " runs of cells, rows or columns)" : "") +
                 ".")
                    .c_str());
    // The relationships by id; of two with one id the first counts. In a
    // package the sheet's hyperlink relationships were handed to this part;
    // an external one of another type that a link names (Type "abc") is
    // the link's target all the same, found among the sheet's.
    std::unordered_map<std::string_view, const relationship_t*> items;
    // The map is built only when there are links to resolve. Its keys are views into the
    // relationship items, and its values point at them, so no relationship may be added or removed
    // until the loop over the links is done.
    if (!data_.hyperlinks.empty()) {
        for (const relationship_t& item : get_part().rels_items()) items.try_emplace(item.id, &item);
        // The address tells whether the relationships sit at the sheet part or at this one; if
        // they are the same part, its items are in the map already. Of the sheet's items only
        // those that name no part are taken, because a part cannot be a link's target.
        if (const xml_part_t& sheet = relationships_part(); &sheet != &get_part())
            for (const relationship_t& item : sheet.rels_items())
                if (!item.names_part()) items.try_emplace(item.id, &item);
    }
    // While loading, external holds a relationship id and is empty for a link within the workbook.
    // A link to a place inside another file, with id "rId3", location "A5" and a relationship
    // target "book2.xlsx", ends with location "book2.xlsx" and target_location "A5".
    for (auto& link : data_.hyperlinks) {
        bool external = !link.external.empty();
        if (external) {
            const auto found = items.find(link.external);
            const relationship_t* item = found == items.end() ? nullptr : found->second;
            if (item && item->type != relationship_type::hyperlink)
                add_msg(("Sheet \"" + std::string(get_group_name__()) + "\", cell " +
                         to_a1(link.range.first.row, link.range.first.col) + ": the hyperlink's relationship " +
                         link.external + " has the type " + item->type +
                         "; it is read as the link's target and saved as a hyperlink's relationship.")
                            .c_str());
            if (!item) {
                // The target is lost; the link keeps what the sheet gave it.
                const std::string message = "Sheet \"" + std::string(get_group_name__()) + "\", cell " +
                                            to_a1(link.range.first.row, link.range.first.col) +
                                            ": the hyperlink's relationship " + link.external +
                                            " is missing; the link is kept without its target.";
                // The link goes on as an internal one, with its location untouched. Left external,
                // it would have no target to point to.
                add_msg(message.c_str());
                external = false;
            } else {
                // The location read beside the target is a place inside it.
                link.target_location = std::move(link.location);
                // The order matters: the old location has been moved out by the line above, and
                // would be lost if the target were stored first.
                link.location = item->target;
            }
        }
        // A link that set_hyperlink_ takes becomes the last one of the manager, which is why its
        // texts are set at index size() - 1. For a refused link that index would belong to an
        // earlier one, so the texts are set only on success.
        if (set_hyperlink_(link.range, link.location, external)) {
            mta::table_hyperlink_manager& links = get_hyperlink_manager();
            links.set_display(links.size() - 1, link.display);
            links.set_tooltip(links.size() - 1, link.tooltip);
            links.set_target_location(links.size() - 1, link.target_location);
        }
    }
    // The manager holds the links from here on. The records read are dropped so that they are not
    // applied a second time.
    data_.hyperlinks.clear();
    apply_note_shapes__();
    return true;
}

// Finds the first VML child whose parsed drawing is marked as holding notes. A child without a
// parsed drawing is passed over, and null means that the notes have no drawing yet.
const vml_drawing_part* worktable_t::get_notes_drawing_part__() const {
    for (const auto& child : *get_part().get_child_parts()) {
        if (child->get_type_id() != part_type::vml_drawing) continue;
        const auto* part = dynamic_cast<const vml_drawing_part*>(child.get());
        const vml_drawing_t* drawing = part ? part->get_vml_drawing() : nullptr;
        if (drawing && drawing->holds_notes()) return part;
    }
    return nullptr;
}

// Sees to it that a sheet with comments has a comments part and a VML drawing marked for notes. It
// can be called again at no cost: what the first call made or marked is found by the second, which
// then changes nothing.
void worktable_t::prepare_comment_parts__() {
    if (get_comments().size() == 0) return;
    if (!first_child_of_type(get_part(), part_type::comments))
        get_part().create_child_part(get_part_type_info(part_type::comments)->relationship_type, nullptr);
    if (get_notes_drawing_part__()) return;
    // The sheet refers to one drawing of its own: the notes join the one of
    // its form controls. A drawing of pictures (a header's, saved as read)
    // keeps them alone, and the notes get a part of their own.
    for (const auto& child : *get_part().get_child_parts()) {
        // Left out here are drawings still held as raw data, to which no note shape could be
        // added, and the one that the header and footer use.
        if (child->get_type_id() != part_type::vml_drawing || child->has_raw_data() ||
            is_header_footer_drawing__(*child))
            continue;
        auto* part = dynamic_cast<vml_drawing_part*>(child.get());
        if (vml_drawing_t* drawing = part ? part->get_vml_drawing() : nullptr) {
            drawing->set_holds_notes(true);
            return;
        }
    }
    auto* made = dynamic_cast<vml_drawing_part*>(get_part().create_child_part(relationship_type::vml_drawing, nullptr));
    if (made && made->get_vml_drawing()) made->get_vml_drawing()->set_holds_notes(true);
}

void worktable_t::apply_note_shapes__() {
    mta::utils::cell_comment& comments = get_comments();
    for (const auto& child : *get_part().get_child_parts()) {
        if (child->get_type_id() != part_type::vml_drawing) continue;
        const auto* part = dynamic_cast<const vml_drawing_part*>(child.get());
        const vml_drawing_t* drawing = part ? part->get_vml_drawing() : nullptr;
        if (!drawing) continue;
        for (const vml_drawing_t::shape_t& shape : drawing->get_shapes()) {
            // Shapes count rows and columns from 0 and comments count from 1, hence the + 1: a
            // shape at row 4, column 1 belongs to the note of cell B5. An empty anchor or box
            // leaves the comment's own in place, while the visibility is set in every case.
            comments.show(shape.row + 1, shape.col + 1, shape.visible);
            if (!shape.anchor.empty()) comments.set_anchor(shape.row + 1, shape.col + 1, shape.anchor);
            if (shape.box) comments.set_box(shape.row + 1, shape.col + 1, shape.box);
        }
    }
}

const char* worktable_t::get_ext_shared_string(int row, int col) const {
    if (!valid_coord(row, col)) return nullptr;
    const mta::cell_t cell = get_cell(row, col);
    // Only a cell of role 3 has its string_index looked up here. A cell of another role gives
    // null, as does a coordinate outside the sheet.
    if (cell.get_cell_role() != 3) return nullptr;
    const workbook_t* workbook = workbook_above(get_part());
    const mta::shared_strings_t* strings = workbook ? workbook->get_ext_shared_strings() : nullptr;
    if (!strings) return nullptr;
    const std::string_view text = strings->get_string(cell.string_index());
    // Null is kept for "no such string", so a view without data is answered with a pointer that is
    // not null.
    return text.data() ? text.data() : "";
}

// ---- the package around it ----

const xml_part_t& worktable_t::relationships_part() const {
    // In an xlsx package the relationships belong to the worksheet part above this one. In other
    // formats, or with no worksheet part as the parent, this part answers for itself; callers
    // compare addresses to tell the two cases apart.
    const xml_part_t* sheet = get_part().get_parent();
    return sheet && sheet->get_type_id() == part_type::worksheet &&
                   get_part().get_current_file_format() == file_format_enum::xlsx
               ? *sheet
               : get_part();
}

worksheet_t* worktable_t::get_worksheet__() const {
    xml_part_t* parent = get_part().get_parent();
    return parent ? dynamic_cast<worksheet_t*>(parent->get_component()) : nullptr;
}

std::string_view worktable_t::get_group_name__() const {
    const worksheet_t* worksheet = get_worksheet__();
    return worksheet ? worksheet->get_name() : std::string_view{};
}

worktable_t* worktable_t::get_worktable_by_name__(const std::string&) const { return nullptr; }

void worktable_t::lines_edited_(const mta::formula::line_edit_t& edit) {
    // Records of any sheet may read the edited one.
    std::vector<worktable_t*> tables;
    // The sheet adds itself when the workbook does not list it, or when there is no workbook, so
    // that its own records follow the edit in any case.
    if (const workbook_t* workbook = workbook_above(get_part())) tables = workbook->get_all_worktables();
    if (std::find(tables.begin(), tables.end(), this) == tables.end()) tables.push_back(this);
    const std::string edited_sheet(get_group_name__());
    // Every sheet is told, together with the name of the edited one, because a formula on another
    // sheet may name it. What follows concerns only things lying on the edited sheet itself, and
    // is therefore guarded by the table id.
    for (worktable_t* table : tables) table->follow_line_edit__(edit, edited_sheet);
    if (edit.table_id == get_table_id()) {
        move_kept_part_texts__(edit);
        move_pivot_tables__(edit);
        move_kept_tables__(edit);
    }
    // The drawing's anchors kept as read (charts, shapes) follow their cells
    // as its pictures do.
    if (edit.table_id == get_table_id())
        if (xml_part_t* drawing = first_child_of_type(get_part(), part_type::drawing))
            if (auto* drawings = dynamic_cast<drawings_t*>(drawing->get_component()))
                drawings->move_kept_anchors(edit.rows, edit.insert, edit.band_first, edit.band_last, edit.at,
                                            edit.count);
}

// ---- protection ----

std::string worktable_t::password_hash__(std::string_view password) {
    // Each byte is rotated left within 15 bits by its place counted from 1, the places are
    // combined by XOR, and the length and a constant are mixed in last. For "a" (0x61): rotated by
    // 1 it is 0xC2, with length 1 it becomes 0xC3, and XOR 0xCE4B gives "CE88".
    unsigned hash = 0;
    for (size_t i = 0; i < password.size(); ++i) {
        unsigned value = static_cast<unsigned char>(password[i]);
        value <<= static_cast<unsigned>(i + 1) % 15;
        // This completes the rotation: bits pushed past bit 14 come back in at the bottom. The
        // shift is at most 14, so a byte never needs more than 22 bits, and at the fifteenth place
        // it is 0 and the byte stays as it is.
        value = (value & 0x7fff) | (value >> 15);
        hash ^= value;
    }
    hash ^= static_cast<unsigned>(password.size());
    hash ^= 0xCE4B;
    char text[8];
    // The mask keeps the text at four hex digits whatever the length mixed in, which with the
    // closing zero fits the buffer.
    std::snprintf(text, sizeof text, "%04X", hash & 0xffff);
    return text;
}

// A null password and an empty one both mean protection without a password. Illegal characters
// refuse the call before anything is changed; otherwise the whole record is replaced, so a
// password or flags set earlier do not survive a second call.
bool worktable_t::protect(int items, const char* password) {
    const std::string_view text = password ? std::string_view(password) : std::string_view{};
    if (!std::all_of(text.begin(), text.end(), [](char c) { return allowed_password_byte(static_cast<unsigned char>(c)); })) {
        add_msg("The password contains illegal characters.\n"
                "Use strong passwords that combine uppercase and lowercase letters, numbers, and symbols.");
        return false;
    }
    sheet_protection record;
    record.flags = items & 0x7fff;
    record.sheet = true;
    if (!text.empty()) record.password = password_hash__(text);
    data_.protection = std::move(record);
    return true;
}

void worktable_t::unprotect() {
    if (!data_.protection.sheet) return;
    // Every cell goes back to locked, which undoes the unlocking that protect_range does across
    // the sheet. On a sheet that is not protected the early return leaves the lock styles alone.
    set_table_style(lock_only(true));
    data_.protection = sheet_protection{};
}

bool worktable_t::protect_range(const range_t& range) {
    if (!valid_range(range)) {
        add_msg(invalid_range);
        return false;
    }
    // First the whole sheet is unlocked, then the range is locked on top of it. In the other order
    // the sheet-wide setting would come last and the range would not stand out. Protection is then
    // switched on without a password, in place of any record from before.
    set_table_style(lock_only(false));
    set_range_style(range, lock_only(true));
    return protect(protect_all_but_selection, nullptr);
}

std::string worktable_t::generate_allowing_edit_range_name__() const {
    const std::optional<int> largest = data_.protected_ranges.largest_range_number();
    // One past the largest number in use: after "Range 1" and "Range 3" comes "Range 4", the gap
    // staying open, and the first is "Range 1". The sum is done in long long because adding 1 to
    // the largest int would overflow.
    return "Range " + std::to_string(largest ? static_cast<long long>(*largest) + 1 : 1);
}

bool worktable_t::set_editable_range(const range_t& range) {
    if (!valid_range(range)) {
        add_msg(invalid_range);
        return false;
    }
    protected_range record;
    record.sqref = range;
    // The generated name is not taken yet, which matters because try_emplace would leave an
    // existing entry as it is and drop the new range.
    data_.protected_ranges.try_emplace(generate_allowing_edit_range_name__(), std::move(record));
    return protect(protect_all_but_selection, nullptr);
}

const char* worktable_t::get_editable_range(int index, int* first_row, int* first_col, int* last_row,
                                            int* last_col) const {
    // The index is a position in the order of the container, not the number in the range's name.
    // Negative values are refused before the cast, which would turn them into very large ones.
    if (index < 0 || static_cast<size_t>(index) >= data_.protected_ranges.size()) {
        add_msg(no_such_index);
        return nullptr;
    }
    const auto entry = std::next(data_.protected_ranges.begin(), index);
    const range_t& r = entry->second.sqref;
    if (first_row) *first_row = r.first.row;
    if (first_col) *first_col = r.first.col;
    if (last_row) *last_row = r.last.row;
    if (last_col) *last_col = r.last.col;
    // The text belongs to the entry and is valid only as long as the entry is; callers copy it
    // before they delete ranges. Each of the coordinate pointers may be null when its value is not
    // wanted.
    return entry->first.c_str();
}

bool worktable_t::delete_editable_range(int index) {
    if (index < 0 || static_cast<size_t>(index) >= data_.protected_ranges.size()) {
        add_msg(no_such_index);
        return false;
    }
    // The ranges behind the erased one move up by one index, so a caller deleting several should
    // go from the highest index down.
    data_.protected_ranges.erase(std::next(data_.protected_ranges.begin(), index));
    return true;
}

// ---- tables ----

xml_part_t* worktable_t::find_tabledef_part__(std::string_view name) const {
    // Answers from the name index when that is current and its entry still bears the name.
    // Otherwise, also when a current index lacks the name, all children are walked and the index
    // is built anew.
    const part_container& children = *get_part().get_child_parts();
    if (tabledef_parts_indexed__()) {
        const auto it = tabledef_part_of_.find(std::string(name));
        // A part whose table took another name by other means is looked for anew.
        if (it != tabledef_part_of_.end()) {
            const auto* table = dynamic_cast<const table_definition_t*>(it->second->get_component());
            if (table && table->get_tabledef_name() == name) return it->second;
        }
    }
    tabledef_part_of_.clear();
    xml_part_t* found = nullptr;
    // The walk goes on after a match because the index needs every table part. Of two parts with
    // one name the first counts, both in the index and in the result.
    for (const auto& child : children) {
        if (child->get_type_id() != part_type::table_definition) continue;
        const auto* table = dynamic_cast<const table_definition_t*>(child->get_component());
        if (!table) continue;
        tabledef_part_of_.try_emplace(std::string(table->get_tabledef_name()), child.get());
        if (!found && table->get_tabledef_name() == name) found = child.get();
    }
    // The stamp ties the index to this state of the child list; any later adding or erasing of
    // children moves the counter and makes the index stale.
    tabledef_parts_at_ = children.changes();
    return found;
}

bool worktable_t::tabledef_parts_indexed__() const {
    // Equal counters mean that no child came or went since the index was stamped. A table renamed
    // inside its part does not show here, which is why find_tabledef_part__ checks the name again.
    return tabledef_parts_at_ == get_part().get_child_parts()->changes();
}

// Carries one change into the index instead of building it anew. fresh must tell whether the index
// was current before the caller added or erased a child, as that step moves the counter. After a
// deletion part may point to something already destroyed, so it is only compared here and never
// followed.
void worktable_t::note_tabledef_part__(xml_part_t* part, std::string_view was, std::string_view now, bool fresh) {
    if (!fresh) {
        // A stale index cannot be mended by one entry. The largest counter value serves as a stamp
        // that no real state matches, so the next lookup walks the children.
        tabledef_parts_at_ = UINT64_MAX;
        return;
    }
    if (!was.empty()) {
        const auto it = tabledef_part_of_.find(std::string(was));
        // The entry may belong to another part of the same name, the first one found, and is then
        // left in place.
        if (it != tabledef_part_of_.end() && it->second == part) tabledef_part_of_.erase(it);
    }
    if (!now.empty() && part) tabledef_part_of_.try_emplace(std::string(now), part);
    tabledef_parts_at_ = get_part().get_child_parts()->changes();
}

// Erases the parts of tables that the manager no longer holds, for instance because their cells
// were cleared. The manager's change counter makes a repeated call cheap: with no change since the
// last run there can be no new orphans.
void worktable_t::drop_orphan_tabledef_parts__() {
    const unsigned long long changes = get_tabledef_manager().changes();
    if (changes == orphans_dropped_at_) return;
    orphans_dropped_at_ = changes;
    std::vector<xml_part_t*> orphans;
    for (const auto& child : *get_part().get_child_parts()) {
        // Parts still held as raw data are kept, since their table was never handed to the manager
        // and its absence there proves nothing. Below, a part whose table has no name yet is
        // spared as well.
        if (child->get_type_id() != part_type::table_definition || child->has_raw_data()) continue;
        const auto* table = dynamic_cast<const table_definition_t*>(child->get_component());
        if (table && !table->get_tabledef_name().empty() && !get_tabledef_manager().get_tabledef(table->get_tabledef_name()))
            orphans.push_back(child.get());
    }
    // The orphans were gathered first because erasing a child while walking the child list would
    // upset the walk. Each also leaves tabledef_parts_ before it is erased, so that no pointer to
    // it stays behind.
    for (xml_part_t* part : orphans) {
        std::erase(tabledef_parts_, part);
        get_part().erase_subpart(part);
    }
}

// Makes a table on the range together with its part. The refusals above the unmerging come before
// any change to the cells, each answered with null and most with a message of their own; the
// manager's entry, the part, the header texts and the formulas follow in that order.
mta::tabledef_t* worktable_t::add_tabledef(std::string_view name, const range_t& range, const char* style_name) {
    drop_orphan_tabledef_parts__();
    if (name.empty()) {
        add_msg("Table name can not be empty.");
        return nullptr;
    }
    if (!valid_range(range)) {
        add_msg("Table range is out of scope.");
        return nullptr;
    }
    auto& tables = get_tabledef_manager();
    if (tables.get_tabledef(name)) {
        add_msg("Table already exists.");
        return nullptr;
    }
    // The corners are put in order, so that the tests below may rely on top <= bottom and left <=
    // right.
    const int top = std::min(range.first.row, range.last.row);
    const int left = std::min(range.first.col, range.last.col);
    const int right = std::max(range.first.col, range.last.col);
    // A table never lies over a pivot table's report, its header row there
    // or not: the report's cells are the pivot table's own.
    const int bottom = std::max(range.first.row, range.last.row);
    if (holds_kept_areas_() &&
        !kept_areas_untouched_(range_t{{0, top, left, true, false, false}, {0, bottom, right, true, false, false}}))
        return nullptr;
    // Nor over a table kept as read: tables never share a cell.
    for (const kept_table_t& kept : kept_tables_) {
        const range_t& k = kept.range;
        // Two areas meet when they overlap both in rows and in columns, edges included. A kept
        // table on rows 3 to 6 refuses a new one on rows 6 to 9 in the same columns, since 3 <= 9
        // and 6 <= 6, but not one on rows 7 to 9.
        if (kept.placed && k.first.row <= bottom && top <= k.last.row && k.first.col <= right && left <= k.last.col) {
            add_msg("The range intersects with other ranges.");
            return nullptr;
        }
    }
    // Merged areas wholly inside the table's range are unmerged; one that
    // crosses its edge refuses the table.
    auto& merges = get_merge_cell_manager();
    if (!merges.can_unmerge(range)) {
        add_msg("The range of the table conflicts with a merged cell range.");
        return nullptr;
    }
    // The header texts are written into the first row's cells: none of them
    // may lie in an array formula of several cells or a data table's results.
    if (!can_write_cells_(range_t{{0, top, left, true, false, false}, {0, top, right, true, false, false}}))
        return nullptr;
    // The merges are dissolved only here, after the tests above, because this already changes the
    // sheet.
    merges.unmerge(range);

    mta::tabledef_t* table = tables.add_tabledef(mta::tabledef_type_enum::worksheet, name, range);
    if (!table) return nullptr;
    if (style_name) table->set_style_name(style_name);
    // Whether the index is current must be read before the part is created: the creation moves the
    // counter, and the index would look stale afterwards even if it had been in order.
    const bool indexed = tabledef_parts_indexed__();
    if (xml_part_t* part = get_part().create_child_part(relationship_type::table, nullptr)) {
        auto* component = dynamic_cast<table_definition_t*>(part->get_component());
        if (component) component->set_tabledef_name(name);
        note_tabledef_part__(part, {}, component ? name : std::string_view{}, indexed);
    }
    // There is one text per column, both ends included: for columns B to D (2 to 4) i runs from 0
    // to 2. The texts come from the table itself, so that header cells and column names agree.
    for (int i = 0; i <= right - left; ++i)
        set_string(top, left + i, table->get_column_name(static_cast<size_t>(i)), true);
    // Structured references written before the table existed now read it,
    // and so do formulas that named it alone.
    table_refs_changed__({std::string(name), std::string(table->get_display_name())});
    mta::formula::follow_table_added(*this, name);
    return table;
}

mta::tabledef_t* worktable_t::rename_tabledef(std::string_view old_name, std::string_view new_name) {
    drop_orphan_tabledef_parts__();
    auto& tables = get_tabledef_manager();
    // The manager answers the refusals; the part is looked for before
    // anything is renamed.
    if (old_name.empty() || new_name.empty() || !tables.get_tabledef(old_name))
        return tables.rename_tabledef(old_name, new_name);
    // Looking for the part also brings the index up to date, so that the entry can simply be moved
    // from the old name to the new one further down.
    xml_part_t* part = find_tabledef_part__(old_name);
    if (!part)
        throw dovan_error("The table " + std::string(old_name) + " has no table part to rename.");
    // Formulas know the table by its name when its display name is the name
    // (or it has none): the texts naming it must still fit once they name it
    // anew.
    const bool known_by_name = tables.get_tabledef(old_name)->reference_name() == old_name;
    // The fit is tested only while the new name is free; if it is taken, the manager's refusal
    // below is the answer. A table known to formulas by a different display name changes no
    // formula text and needs no test.
    if (known_by_name && !tables.get_tabledef(new_name) && !table_rename_fits__(old_name, new_name)) return nullptr;
    mta::tabledef_t* table = tables.rename_tabledef(old_name, new_name);
    if (!table) return nullptr;
    auto* component = static_cast<table_definition_t*>(part->get_component());
    component->set_tabledef_name(new_name);
    // A rename adds or erases no child, so the counter stands still and the state of the index can
    // be read right here, unlike in add_tabledef.
    note_tabledef_part__(part, old_name, new_name, tabledef_parts_indexed__());
    // A display name that went with the name follows it, and so do the
    // structured references, which name the table by its display name.
    if (known_by_name) {
        table->set_display_name(new_name);
        rename_table_refs__(old_name, new_name);
    }
    return table;
}

// Renames a table and its part, and sets the display name if one is given. Unlike rename_tabledef
// it starts no rewriting of formulas, drops no orphaned parts, and answers a missing part with
// false instead of an exception.
bool worktable_t::rename_loaded_table__(std::string_view old_name, std::string_view new_name,
                                        std::string_view display) {
    auto& tables = get_tabledef_manager();
    xml_part_t* part = find_tabledef_part__(old_name);
    mta::tabledef_t* table = tables.get_tabledef(old_name);
    if (!part || !table) return false;
    if (new_name != old_name) {
        if (!tables.rename_tabledef(old_name, new_name)) return false;
        static_cast<table_definition_t*>(part->get_component())->set_tabledef_name(new_name);
        note_tabledef_part__(part, old_name, new_name, tabledef_parts_indexed__());
    }
    if (!display.empty()) table->set_display_name(display);
    return true;
}

// Refusals come first: an unknown part, formula texts that would grow too long, or cells that may
// not be cleared. Then the cells, the part, the manager's entry and finally the references go. A
// part whose table the manager no longer has is still erased.
bool worktable_t::delete_tabledef(std::string_view name) {
    xml_part_t* part = find_tabledef_part__(name);
    if (!part) return false;
    auto& tables = get_tabledef_manager();
    // The parts of removed tables stay as they were dropped, when they were:
    // this table and its part alone go.
    const bool orphans_dropped = orphans_dropped_at_ == tables.changes();
    // The texts name it by the name formulas know it by.
    std::vector<std::string> names;
    if (const mta::tabledef_t* table = tables.get_tabledef(name)) {
        names.emplace_back(table->reference_name());
        // A text the deletion would make longer than a file may hold
        // refuses it, before anything changes.
        if (!table_removal_fits__(*table)) return false;
        // The range is copied, as the names were above, because clearing the cells can remove the
        // table from the manager; table must not be used after that.
        const range_t range = table->get_range();
        // Its cells are cleared: not when that would cut an array or a data table.
        if (!delete_range_value(range)) return false;
        delete_range_style(range);
    }
    // Read before the part is erased, since the erasing moves the counter of the child list.
    const bool indexed = tabledef_parts_indexed__();
    std::erase(tabledef_parts_, part);
    get_part().erase_subpart(part);
    note_tabledef_part__(part, name, {}, indexed);
    // Clearing the whole range has already dropped the table from the manager.
    tables.delete_tabledef(name);
    // This deletion moved the manager's counter but left no orphan. If the orphans had been
    // dropped up to that point, the stamp is carried forward; if not, it stays old, so that the
    // next add or rename still cleans up.
    if (orphans_dropped) orphans_dropped_at_ = tables.changes();
    // The structured references to it read #REF!, as references to its
    // deleted cells would.
    drop_table_refs__(names);
    table_refs_changed__(names);
    return true;
}

// ---- pictures ----

namespace {

using mta::image::edit_as_enum;
using mta::image::table_image_manager;

// The lock is held until the caller's variable goes out of scope. The mutex is not recursive, so
// helpers such as place_picture__ and remove_image__ take no lock themselves and expect the caller
// to hold it.
std::unique_lock<std::mutex> lock_pictures(table_image_manager& images) {
    return std::unique_lock<std::mutex>(images.mutex());
}

}  // namespace

int worktable_t::place_picture__(int id, image_part_t* image_part) {
    // A result that is no valid id comes straight from a failed add and is passed on, which lets
    // the callers wrap the add call directly.
    if (id <= 0) return id;
    auto& images = get_image_manager();
    const mta::image::table_image_t* picture = images.get_table_image_by_id(id);
    const img::image_t* image = picture ? picture->image().get() : nullptr;
    if (!image) return id;
    drawings_part_t* drawing = as_drawing(create_drawings_part_if_not_exists__());
    // Pictures of the sheet that show the same image share its part: the
    // part of the newest other such picture that the drawing holds (not the
    // background picture, whose part hangs under the worktable part). An
    // image that no other picture shows has none yet.
    if (!image_part && drawing)
        images.find_older_alike(*picture,
                                [&](int other) { return (image_part = drawing->picture_part(other)) != nullptr; });
    // If the image cannot be filed, the picture made just before is taken back, and so is a
    // drawing part that holds nothing else. The sheet is then as it was before the add, and the
    // caller gets -1.
    if (!drawing || !drawing->set_image(static_cast<int>(image->get_type()), id, image->bytes(), image_part)) {
        images.delete_table_image_by_id(id);
        if (drawing && drawing->empty()) get_part().erase_subpart(drawing);
        add_msg("The drawing part of the picture cannot be made.");
        return -1;
    }
    return id;
}

// Stores the image of the picture in the sheet's background part, making that part if needed.
// False tells the caller to take the picture back.
bool worktable_t::set_bg_image_part__(int id) {
    auto* part = dynamic_cast<image_part_t*>(create_bg_image_part_if_not_exists__());
    const auto* picture = get_image_manager().get_table_image_by_id(id);
    const img::image_t* image = picture ? picture->image().get() : nullptr;
    if (!part || !image) return false;
    // Bytes the part holds already (read from the package) are kept as they are.
    if (!image->holds(part->image_bytes())) part->set_image_bytes(image->bytes());
    const int type = static_cast<int>(image->get_type());
    // For an image type without a known content type the part keeps the content type and extension
    // it has.
    if (const char* content_type = image_part_t::content_type_of_image(type)) {
        part->set_content_type(content_type);
        part->set_file_extension(part->file_extension_of_image(type));
    }
    // The ids are copied because removing them changes the list being walked. Afterwards the part
    // answers to the new picture alone, as a sheet has one background.
    const std::vector<int> former(part->get_image_ids().begin(), part->get_image_ids().end());
    for (int old : former) part->remove_image_id(old);
    part->add_image_id(id);
    return true;
}

// The picture is made in the image manager first, since the part needs its id and bytes. If the
// part fails, the picture is deleted again, so that the two never disagree.
int worktable_t::set_background_picture(std::string_view path, bool) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    const int id = images.set_background_picture(get_table_id(), path);
    if (id < 0) return -1;
    if (!set_bg_image_part__(id)) {
        images.delete_table_image_by_id(id);
        return -1;
    }
    return id;
}

int worktable_t::set_background_picture(const char* bytes, uint32_t size, bool unused) {
    if (!bytes) return -1;
    return set_background_picture(img::image_bytes_t::borrowed(bytes, size), unused);
}

int worktable_t::set_background_picture(const img::image_bytes_t& bytes, bool) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    const int id = images.set_background_picture(get_table_id(), bytes);
    if (id < 0) return -1;
    if (!set_bg_image_part__(id)) {
        images.delete_table_image_by_id(id);
        return -1;
    }
    return id;
}

void worktable_t::remove_background() {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    const int id = images.get_backgroun_image_id(get_table_id());
    if (id <= 0) return;
    // The part is known by the picture's id, so this has to happen while the id is still at hand.
    // The loop must end right after the erasing, because the list it walks has changed.
    for (const auto& child : *get_part().get_child_parts()) {
        const auto* part = dynamic_cast<const image_part_t*>(child.get());
        if (part && part->has_image_id(id)) {
            get_part().erase_subpart(child.get());
            break;
        }
    }
    images.delete_table_image_by_id(id);
}

int worktable_t::add_image_with_two_cells(edit_as_enum edit_as, std::string_view path, int from_row, int from_col,
                                          int to_row, int to_col, int64_t from_row_offset, int64_t from_col_offset,
                                          int64_t to_row_offset, int64_t to_col_offset, image_part_t* image_part) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    // The manager checks and makes the picture, and place_picture__ files its image in the drawing
    // part. Both steps run under the one lock, so no other thread holding to it sees a picture
    // without its part.
    return place_picture__(images.add_image_with_two_cells(get_table_id(), edit_as, path, from_row, from_col, to_row,
                                                           to_col, from_row_offset, from_col_offset, to_row_offset,
                                                           to_col_offset),
                           image_part);
}

int worktable_t::add_mem_image_with_two_cells(edit_as_enum edit_as, const char* bytes, uint32_t size, int from_row,
                                              int from_col, int to_row, int to_col, int64_t from_row_offset,
                                              int64_t from_col_offset, int64_t to_row_offset, int64_t to_col_offset,
                                              image_part_t* image_part) {
    const mta::image::two_cell_region_t region{from_row,        from_col,        to_row,        to_col,
                                               from_row_offset, from_col_offset, to_row_offset, to_col_offset};
    return add_mem_image_with_two_cells(edit_as, img::image_bytes_t::borrowed(bytes, size), region, image_part);
}

int worktable_t::add_mem_image_with_two_cells(edit_as_enum edit_as, const img::image_bytes_t& bytes,
                                              const mta::image::two_cell_region_t& region, image_part_t* image_part) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    // Bytes of an image part read from a package are kept in any format.
    return place_picture__(
        images.add_mem_image_with_two_cells(get_table_id(), edit_as, bytes, region, image_part != nullptr),
        image_part);
}

int worktable_t::add_xml_mem_image_with_two_cells(edit_as_enum edit_as, const char* bytes, uint32_t size,
                                                  int from_row, int from_col, int to_row, int to_col,
                                                  int64_t from_row_offset, int64_t from_col_offset,
                                                  int64_t to_row_offset, int64_t to_col_offset) {
    const mta::image::two_cell_region_t region{from_row,        from_col,        to_row,        to_col,
                                               from_row_offset, from_col_offset, to_row_offset, to_col_offset};
    return add_xml_mem_image_with_two_cells(edit_as, img::image_bytes_t::borrowed(bytes, size), region);
}

int worktable_t::add_xml_mem_image_with_two_cells(edit_as_enum edit_as, const img::image_bytes_t& bytes,
                                                  const mta::image::two_cell_region_t& region) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    // Only the picture is made: no drawing part is touched, and the caller has the image filed
    // separately, as file_picture__ does for a given id. The last argument is true in every case
    // here, whereas the other overloads tie it to a given image part.
    return images.add_mem_image_with_two_cells(get_table_id(), edit_as, bytes, region, true);
}

int worktable_t::add_image_with_one_cell(std::string_view path, int row, int col, int width, int height,
                                         double scale, int64_t col_offset, int64_t row_offset,
                                         image_part_t* image_part) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    // The region takes the column offset before the row offset, unlike the two-cell region. Both
    // are int64_t, so the compiler would not notice them being swapped.
    const mta::image::one_cell_region_t region{row, col, col_offset, row_offset, width, height, scale};
    return place_picture__(images.add_image_with_one_cell(get_table_id(), path, region), image_part);
}

int worktable_t::add_mem_image_with_one_cell(const char* bytes, uint64_t size, int row, int col, int width,
                                             int height, double scale, int64_t col_offset, int64_t row_offset,
                                             image_part_t* image_part) {
    const mta::image::one_cell_region_t region{row, col, col_offset, row_offset, width, height, scale};
    return add_mem_image_with_one_cell(img::image_bytes_t::borrowed(bytes, size), region, image_part);
}

int worktable_t::add_mem_image_with_one_cell(const img::image_bytes_t& bytes,
                                             const mta::image::one_cell_region_t& region, image_part_t* image_part) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    // As with two cells, bytes that come with an image part are marked for the manager, and the
    // part is handed on so that the picture uses it instead of a new one.
    return place_picture__(images.add_mem_image_with_one_cell(get_table_id(), bytes, region, image_part != nullptr),
                           image_part);
}

int worktable_t::add_absolute_image(std::string_view path, int x, int y, int width, int height, double scale,
                                    image_part_t* image_part) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    const mta::image::absolute_region_t region{x, y, width, height, scale};
    return place_picture__(images.add_absolute_image(get_table_id(), path, region), image_part);
}

int worktable_t::add_mem_absolute_image(const char* bytes, uint64_t size, int x, int y, int width, int height,
                                        double scale, image_part_t* image_part) {
    const mta::image::absolute_region_t region{x, y, width, height, scale};
    return add_mem_absolute_image(img::image_bytes_t::borrowed(bytes, size), region, image_part);
}

int worktable_t::add_mem_absolute_image(const img::image_bytes_t& bytes, const mta::image::absolute_region_t& region,
                                        image_part_t* image_part) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    return place_picture__(images.add_absolute_memory_image(get_table_id(), bytes, region, image_part != nullptr),
                           image_part);
}

image_part_t* worktable_t::find_picture_part__(int picture_id) const {
    // Only the drawing part is searched. The background picture hangs under the worktable part
    // itself and is therefore not found here.
    const drawings_part_t* drawing = as_drawing(first_child_of_type(get_part(), part_type::drawing));
    return drawing ? drawing->picture_part(picture_id) : nullptr;
}

bool worktable_t::remove_image__(int id) {
    auto& images = get_image_manager();
    // A picture without a part in the drawing is refused before anything is deleted. That includes
    // the background, which goes through remove_background.
    if (!images.get_table_image_by_id(id) || !find_picture_part__(id)) return false;
    images.delete_table_image_by_id(id);
    return remove_picture_parts__(id);
}

bool worktable_t::remove_image_by_id(int id) {
    const auto lock = lock_pictures(get_image_manager());
    return remove_image__(id);
}

bool worktable_t::remove_image_by_index(int index) {
    auto& images = get_image_manager();
    const auto lock = lock_pictures(images);
    int id = -1;
    // The index is turned into an id under the same lock as the removal, so that it cannot shift
    // between the two steps. A negative one is refused before the cast to unsigned.
    if (index < 0 || !images.get_table_image_by_index(get_table_id(), static_cast<uint64_t>(index), &id)) return false;
    return remove_image__(id);
}

xml_part_t* worktable_t::create_drawings_part_if_not_exists__() {
    // All pictures of the sheet share one drawing part, so a new one is made only when there is
    // none.
    if (xml_part_t* found = first_child_of_type(get_part(), part_type::drawing)) return found;
    return get_part().create_child_part(relationship_type::drawing, nullptr);
}

xml_part_t* worktable_t::create_bg_image_part_if_not_exists__() {
    if (xml_part_t* found = get_background_image_part__()) return found;
    return get_part().create_child_part(relationship_type::image, nullptr);
}

xml_part_t* worktable_t::get_background_image_part__() const {
    // Images of the worktable part made here are backgrounds; of those read,
    // only the one the picture element named.
    xml_part_t* named = nullptr;
    for (const auto& child : *get_part().get_child_parts()) {
        if (child->get_type_id() != part_type::image) continue;
        const auto* image = dynamic_cast<const image_part_t*>(child.get());
        const std::string_view read_id = child->get_original_read_id();
        // An image that shows a picture, or that has no id from reading and so was made here, is
        // the background at once. An image that was read and matches background_rid is only
        // remembered, and serves if the walk finds none of the first kind.
        if ((image && !image->get_image_ids().empty()) || read_id.empty()) return child.get();
        if (!named && !data_.background_rid.empty() && data_.background_rid == read_id) named = child.get();
    }
    return named;
}

bool worktable_t::is_header_footer_drawing__(const xml_part_t& part) const {
    // The test for an empty id is needed because parts made here have an empty read id as well;
    // without it, a sheet with no header drawing would match all of them.
    return !data_.legacy_drawing_hf_rid.empty() && data_.legacy_drawing_hf_rid == part.get_original_read_id();
}

bool worktable_t::names_header_footer_drawing_only__(std::string_view id) const {
    // True only if the header and footer element names the id and the sheet's own drawing does
    // not. An id that both name counts as the sheet's drawing.
    return !id.empty() && data_.drawing_hf && data_.drawing_hf->rid == id && data_.drawing_rid != id;
}

bool worktable_t::get_pic_rect_to__(const Point<long long>&, const Point<long long>&, const Point<long long>&) const {
    return false;
}

image_part_t* worktable_t::file_picture__(int picture_id, int image_type, const img::image_bytes_t& bytes,
                                          image_part_t* image_part) {
    // Files the image under a picture id that already exists. Unlike place_picture__ it neither
    // looks for a part with the same image nor takes the picture back on failure; null tells the
    // caller that there is no part.
    drawings_part_t* drawing = as_drawing(create_drawings_part_if_not_exists__());
    return drawing ? drawing->set_image(image_type, picture_id, bytes, image_part) : nullptr;
}

bool worktable_t::remove_picture_parts__(int picture_id) {
    image_part_t* holder = find_picture_part__(picture_id);
    if (!holder) return false;
    xml_part_t* drawing = holder->get_parent();
    // An image that other pictures show, or that an anchor kept as read
    // names, stays.
    const auto* drawings = dynamic_cast<const drawings_t*>(drawing->get_component());
    if (holder->get_image_ids().size() > 1 ||
        (drawings && drawings->kept_anchors_refer_to(holder->get_original_read_id()))) {
        // Only the link between picture and part goes. With pictures 4 and 7 on one part, removing
        // 4 leaves the part to 7, and removing 7 later erases it unless a kept anchor names it.
        holder->remove_image_id(picture_id);
        return true;
    }
    // The image part goes first, as only then can the drawing turn out to be empty and be erased
    // too. Neither holder nor drawing may be used after its own erasing.
    drawing->erase_subpart(holder);
    if (drawing->empty()) get_part().erase_subpart(drawing);
    return true;
}

}  // namespace kiv
