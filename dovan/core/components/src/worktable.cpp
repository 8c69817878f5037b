#include "dovan/core/components/src/worktable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/workbook_style.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/document/xml_doc_access.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/table/style/records/style_sheet.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

constexpr const char* invalid_range = "The range is invalid.";
constexpr const char* index_out_of_range = "Index out of range.";
constexpr int protect_all_but_selection = 0xfffc;

// The workbook part above the part (the top-level part of type 1); null
// for a part outside a workbook.
xml_part_t* workbook_part_above(const xml_part_t& part) {
    for (xml_part_t* p = part.get_parent(); p; p = p->get_parent())
        if (!p->get_parent()) return p->get_type_id() == part_type::workbook ? p : nullptr;
    return nullptr;
}

const workbook_t* workbook_above(const xml_part_t& part) {
    const xml_part_t* workbook_part = workbook_part_above(part);
    return workbook_part ? dynamic_cast<const workbook_t*>(workbook_part->get_component()) : nullptr;
}

// ASCII letters, digits and the punctuation !"#$%&'()*+,-./:;<=>?@[\]^_{|}.
bool allowed_password_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x21 && c <= 0x2F) ||
           (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5F) || (c >= 0x7B && c <= 0x7D);
}

mta::style_settings_t lock_only(bool locked) {
    mta::style_settings_t settings;
    settings.set_lock(locked);
    return settings;
}

xml_part_t* first_child_of_type(const xml_part_t& part, int type) {
    for (const auto& child : *part.get_child_parts())
        if (child->get_type_id() == type) return child.get();
    return nullptr;
}

}  // namespace

worktable_t::worktable_t(xml_part_t& part)
    : component_base_t(part), mta::Table(Rect<long long>{}, max_rows, max_cols) {
    xml_part_t* workbook_part = workbook_part_above(part);
    if (!workbook_part) return;
    const xml_part_t* sheet_part = part.get_parent();
    Register(sheet_part ? sheet_part->get_sequence_number() : 0, workbook_part->get_sequence_number());
    const auto* workbook = dynamic_cast<const workbook_t*>(workbook_part->get_component());
    if (xml_document_t* document = workbook ? workbook->get_document() : nullptr)
        set_doc_model_access(*std::make_unique<xml_doc_access>(*document).release());
}

worktable_t::~worktable_t() = default;

// ---- reading ----

status_t worktable_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (is_part_end_(node)) {
        reader_.reset();
        return status_t::done;
    }
    if (!reader_) {
        if (const auto make = get_part_reader_makers().worktable) reader_ = make(*this);
        // The first sheet read takes the style sheet of the styles part, which
        // the workbook's tables share.
        const workbook_t* workbook = workbook_above(get_part());
        if (workbook_style_t* styles = workbook ? workbook->get_workbook_styles() : nullptr)
            if (auto sheet = styles->deliver()) get_style_manager().import_from(std::move(sheet));
        if (!reader_) return status_t::skipped;
    }
    if (get_part().is_created()) return reader_->assign_node(node);
    // A worktable of an external document reads its cells only.
    const xml::sxml::xml_node_t* top = top_node_below_root_(node);
    if (top && top->name && std::strcmp(top->name, "sheetData") == 0) return reader_->assign_node(node);
    return status_t::done;
}

void worktable_t::broadcast(context_t& context) const {
    if (const xml_part_t* workbook_part = workbook_part_above(get_part()))
        if (const component_base_t* workbook = workbook_part->get_component()) workbook->broadcast(context);
}

void worktable_t::update(context_t&) {}

bool worktable_t::after_loading__() {
    const auto& items = get_part().rels_items();
    for (auto& link : data_.hyperlinks) {
        const bool external = !link.external.empty();
        if (external) {
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&](const relationship_t& r) { return r.id == link.external; });
            if (item == items.end()) throw vantor_error("External hyperlink target not found.");
            link.location = item->target;
        }
        set_hyperlink_(link.range, link.location, external);
    }
    data_.hyperlinks.clear();
    return true;
}

const char* worktable_t::get_ext_shared_string(int row, int col) const {
    if (!valid_coord(row, col)) return nullptr;
    const mta::cell_t cell = get_cell(row, col);
    if (cell.get_cell_role() != 3) return nullptr;
    const workbook_t* workbook = workbook_above(get_part());
    const mta::shared_strings_t* strings = workbook ? workbook->get_ext_shared_strings() : nullptr;
    if (!strings) return nullptr;
    const std::string_view text = strings->get_string(cell.string_index());
    return text.data() ? text.data() : "";
}

// ---- the package around it ----

worksheet_t* worktable_t::get_worksheet__() const {
    xml_part_t* parent = get_part().get_parent();
    return parent ? dynamic_cast<worksheet_t*>(parent->get_component()) : nullptr;
}

std::string_view worktable_t::get_group_name__() const {
    const worksheet_t* worksheet = get_worksheet__();
    return worksheet ? worksheet->get_name() : std::string_view{};
}

worktable_t* worktable_t::get_worktable_by_name__(const std::string&) const { return nullptr; }

// ---- protection ----

std::string worktable_t::password_hash__(std::string_view password) {
    unsigned hash = 0;
    for (size_t i = 0; i < password.size(); ++i) {
        unsigned value = static_cast<unsigned char>(password[i]);
        value <<= static_cast<unsigned>(i + 1) % 15;
        value = (value & 0x7fff) | (value >> 15);
        hash ^= value;
    }
    hash ^= static_cast<unsigned>(password.size());
    hash ^= 0xCE4B;
    char text[8];
    std::snprintf(text, sizeof text, "%04X", hash & 0xffff);
    return text;
}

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
    set_table_style(lock_only(true));
    data_.protection = sheet_protection{};
}

bool worktable_t::protect_range(const range_t& range) {
    if (!valid_range(range)) {
        add_msg(invalid_range);
        return false;
    }
    set_table_style(lock_only(false));
    set_range_style(range, lock_only(true));
    return protect(protect_all_but_selection, nullptr);
}

std::string worktable_t::generate_allowing_edit_range_name__() const {
    int largest = 0;
    bool found = false;
    for (const auto& [name, range] : data_.protected_ranges) {
        if (name.size() <= 6 || name.compare(0, 6, "Range ") != 0) continue;
        const std::string rest = name.substr(6);
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || errno == ERANGE || value > std::numeric_limits<int>::max() ||
            value < std::numeric_limits<int>::min())
            continue;
        largest = found ? std::max(largest, static_cast<int>(value)) : static_cast<int>(value);
        found = true;
    }
    return "Range " + std::to_string(found ? static_cast<long long>(largest) + 1 : 1);
}

bool worktable_t::set_editable_range(const range_t& range) {
    if (!valid_range(range)) {
        add_msg(invalid_range);
        return false;
    }
    protected_range record;
    record.sqref = range;
    data_.protected_ranges.try_emplace(generate_allowing_edit_range_name__(), std::move(record));
    return protect(protect_all_but_selection, nullptr);
}

const char* worktable_t::get_editable_range(int index, int* first_row, int* first_col, int* last_row,
                                            int* last_col) const {
    if (index < 0 || static_cast<size_t>(index) >= data_.protected_ranges.size()) {
        add_msg(index_out_of_range);
        return nullptr;
    }
    const auto entry = std::next(data_.protected_ranges.begin(), index);
    const range_t& r = entry->second.sqref;
    if (first_row) *first_row = r.first.row;
    if (first_col) *first_col = r.first.col;
    if (last_row) *last_row = r.last.row;
    if (last_col) *last_col = r.last.col;
    return entry->first.c_str();
}

bool worktable_t::delete_editable_range(int index) {
    if (index < 0 || static_cast<size_t>(index) >= data_.protected_ranges.size()) {
        add_msg(index_out_of_range);
        return false;
    }
    data_.protected_ranges.erase(std::next(data_.protected_ranges.begin(), index));
    return true;
}

// ---- tables ----

xml_part_t* worktable_t::find_tabledef_part__(std::string_view name) const {
    for (const auto& child : *get_part().get_child_parts()) {
        if (child->get_type_id() != part_type::table_definition) continue;
        const auto* table = dynamic_cast<const table_definition_t*>(child->get_component());
        if (table && table->get_tabledef_name() == name) return child.get();
    }
    return nullptr;
}

mta::tabledef_t* worktable_t::add_tabledef(std::string_view name, const range_t& range, const char*) {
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
    const int top = std::min(range.first.row, range.last.row);
    const int bottom = std::max(range.first.row, range.last.row);
    const int left = std::min(range.first.col, range.last.col);
    const int right = std::max(range.first.col, range.last.col);
    auto& merges = get_merge_cell_manager();
    std::vector<range_t> inside;
    for (const range_t& area : merges.get_merge_cells()) {
        const bool meets = area.first.row <= bottom && area.last.row >= top && area.first.col <= right &&
                           area.last.col >= left;
        if (!meets) continue;
        const bool within = area.first.row >= top && area.last.row <= bottom && area.first.col >= left &&
                            area.last.col <= right;
        if (!within) {
            add_msg("The range of the table conflicts with a merged cell range.");
            return nullptr;
        }
        inside.push_back(area);
    }
    for (const range_t& area : inside) merges.unmerge(area.first.row, area.first.col);

    mta::tabledef_t* table = tables.add_tabledef(mta::tabledef_type_enum::worksheet, name, range);
    if (!table) return nullptr;
    // The table's style name waits for the table record to carry one.
    if (xml_part_t* part = get_part().create_child_part(relationship_type::table, nullptr))
        if (auto* component = dynamic_cast<table_definition_t*>(part->get_component()))
            component->set_tabledef_name(name);
    for (int i = 0; i <= right - left; ++i)
        set_string(top, left + i, table->get_column_name(static_cast<size_t>(i)), true);
    return table;
}

mta::tabledef_t* worktable_t::rename_tabledef(std::string_view, std::string_view) {
    // The table manager does not rename tables yet.
    add_msg("Renaming tables is not available yet.");
    return nullptr;
}

bool worktable_t::delete_tabledef(std::string_view name) {
    xml_part_t* part = find_tabledef_part__(name);
    if (!part) return false;
    auto& tables = get_tabledef_manager();
    if (const mta::tabledef_t* table = tables.get_tabledef(name)) {
        const range_t range = table->get_range();
        delete_range_value(range);
        delete_range_style(range);
    }
    std::erase(tabledef_parts_, part);
    get_part().erase_subpart(part);
    tables.delete_tabledef(name);
    return true;
}

// ---- pictures ----

int worktable_t::refuse_pictures__() {
    add_msg("Pictures are not available yet.");
    return -1;
}

int worktable_t::set_background_picture(std::string_view, bool) { return refuse_pictures__(); }

int worktable_t::set_background_picture(const char*, uint32_t, bool) { return refuse_pictures__(); }

void worktable_t::remove_background() {}

int worktable_t::add_image_with_two_cells(int, std::string_view, int, int, int, int, int64_t, int64_t, int64_t,
                                          int64_t, image_part_t*) {
    return refuse_pictures__();
}

int worktable_t::add_mem_image_with_two_cells(int, const char*, uint32_t, int, int, int, int, int64_t, int64_t,
                                              int64_t, int64_t, image_part_t*) {
    return refuse_pictures__();
}

int worktable_t::add_xml_mem_image_with_two_cells(int, const char*, uint32_t, int, int, int, int, int64_t, int64_t,
                                                  int64_t, int64_t) {
    return refuse_pictures__();
}

int worktable_t::add_image_with_one_cell(std::string_view, int, int, int, int, double, int, int, image_part_t*) {
    return refuse_pictures__();
}

int worktable_t::add_mem_image_with_one_cell(const char*, uint64_t, int, int, int, int, double, int, int,
                                             image_part_t*) {
    return refuse_pictures__();
}

int worktable_t::add_absolute_image(std::string_view, int, int, int, int, double, image_part_t*) {
    return refuse_pictures__();
}

int worktable_t::add_mem_absolute_image(const char*, uint64_t, int, int, int, int, double, image_part_t*) {
    return refuse_pictures__();
}

bool worktable_t::remove_image_by_id(int) { return refuse_pictures__() >= 0; }

bool worktable_t::remove_image_by_index(int) { return refuse_pictures__() >= 0; }

xml_part_t* worktable_t::create_drawings_part_if_not_exists__() {
    if (xml_part_t* found = first_child_of_type(get_part(), part_type::drawing)) return found;
    return get_part().create_child_part(relationship_type::drawing, nullptr);
}

xml_part_t* worktable_t::create_bg_image_part_if_not_exists__() {
    if (xml_part_t* found = first_child_of_type(get_part(), part_type::image)) return found;
    return get_part().create_child_part(relationship_type::image, nullptr);
}

bool worktable_t::get_pic_rect_to__(const Point<long long>&, const Point<long long>&, const Point<long long>&) const {
    return false;
}

image_part_t* worktable_t::file_picture__(int picture_id, int image_type, const char* bytes, uint32_t size,
                                          image_part_t* image_part) {
    auto* drawing = dynamic_cast<drawings_part_t*>(create_drawings_part_if_not_exists__());
    return drawing ? drawing->set_image(image_type, picture_id, bytes, size, image_part) : nullptr;
}

bool worktable_t::remove_picture_parts__(int picture_id) {
    xml_part_t* drawing = first_child_of_type(get_part(), part_type::drawing);
    if (!drawing) return false;
    image_part_t* holder = nullptr;
    for (const auto& child : *drawing->get_child_parts()) {
        auto* image = child->get_type_id() == part_type::image ? dynamic_cast<image_part_t*>(child.get()) : nullptr;
        if (image && image->has_image_id(picture_id)) {
            holder = image;
            break;
        }
    }
    if (!holder) return false;
    if (holder->get_image_ids().size() > 1) {
        holder->remove_image_id(picture_id);
        return true;
    }
    drawing->erase_subpart(holder);
    if (drawing->empty()) get_part().erase_subpart(drawing);
    return true;
}

}  // namespace kiv
