#include "dovan/core/components/src/shared_string_table.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "common/source/xml/sxml_parser.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/assignment/assign_for_shared_string_table.h"
#include "mta/table/cell/shared_strings.h"
#include "mta/table/table.h"

namespace kiv {

namespace {

// The sequence number of the workbook part above the part (its tables'
// registration group); 0 outside a workbook.
int workbook_group(const xml_part_t& part) {
    for (const xml_part_t* p = part.get_parent(); p; p = p->get_parent()) {
        if (!p->get_parent()) return p->get_type_id() == part_type::workbook ? p->get_sequence_number() : 0;
    }
    return 0;
}

}  // namespace

shared_string_table_t::shared_string_table_t(xml_part_t& part)
    : component_base_t(part), store_(&mta::Table::m_shared_strings) {
    if (const int group = workbook_group(part); group > 0) {
        workbook_store_ = mta::Table::m_registry.string_store(group);
        store_ = workbook_store_.get();
    }
}

shared_string_table_t::~shared_string_table_t() = default;

void shared_string_table_t::set_string_store(mta::shared_strings_t* store) {
    store_ = store ? store : &mta::Table::m_shared_strings;
}

void shared_string_table_t::set_ext_strings(std::unique_ptr<mta::shared_strings_t> strings) {
    ext_strings_ = std::move(strings);
}

xml::sxml::status_t shared_string_table_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (is_part_end_(node)) {
        // The reader tells how many values of the part it left out.
        if (reader_) reader_->assign_node(node);
        reader_.reset();
        return xml::sxml::status_t::done;
    }
    if (!reader_) reader_ = std::make_unique<assign_for_shared_string_table_t>(*this);
    return reader_->assign_node(node);
}

void shared_string_table_t::map_import__(int position, int id) {
    if (position < 0) return;
    if (size_t(position) >= imported_.size()) imported_.resize(size_t(position) + 1, -1);
    if (imported_[size_t(position)] < 0) imported_[size_t(position)] = id;
}

int shared_string_table_t::add_imported_string__(mta::xml_space_enum space, std::string_view text, int position,
                                                 std::string phonetic) {
    const int id = phonetic.empty() ? store_->add(space, text)
                                    : store_->add_with_phonetic(space, text, nullptr, std::move(phonetic));
    map_import__(position, id);
    return id;
}

int shared_string_table_t::add_imported_rich_text__(mta::rich_text& text, int position, std::string phonetic) {
    const int id = phonetic.empty() ? store_->add_rich_text(text)
                                    : store_->add_with_phonetic(mta::xml_space_enum::___default, {}, &text,
                                                                std::move(phonetic));
    map_import__(position, id);
    return id;
}

int shared_string_table_t::ask_imported_id(int position) const {
    if (position < 0 || size_t(position) >= imported_.size() || imported_[size_t(position)] < 0) return INT_MAX;
    return imported_[size_t(position)];
}

int shared_string_table_t::ask_exported_id(int id) const {
    const auto [it, added] = exported_.emplace(id, int(export_list_.size()));
    if (added) export_list_.push_back(id);
    return it->second;
}

void shared_string_table_t::init_import_export_map() const {
    exported_.clear();
    export_list_.clear();
    reserve_kept_positions__();
}

void shared_string_table_t::reserve_kept_positions__() const {
    const xml_part_t* parent = get_part().get_parent();
    if (!parent || imported_.empty()) return;
    int highest = -1;
    // Every part beside this one that is saved as read: a macro or dialog
    // sheet, a sheet under a relationship of a type the tables do not list,
    // any other part whose text holds cells.
    for (const auto& child : *parent->get_child_parts()) {
        // Only XML holds cells; packed bytes are inflated for the scan alone.
        if (!child || !child->has_raw_data()) continue;
        if (const std::string_view type = child->get_content_type(); !type.empty() && !type.ends_with("xml")) continue;
        highest = std::max(highest, highest_shared_string_index(child->raw_text()));
    }
    // An index past the strings as read named nothing there either.
    const size_t count = std::min(imported_.size(), size_t(highest + 1));
    if (count == 0) return;
    export_list_.reserve(count);
    for (size_t position = 0; position < count; ++position) {
        int id = imported_[position];
        if (id < 0) id = store_->add(mta::xml_space_enum::___default, {});
        exported_.emplace(id, int(position));  // a text held twice keeps its first slot
        export_list_.push_back(id);
    }
}

namespace {

bool sst_scan_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The local name of the tag whose name starts at `at`, and the position after it.
std::string_view sst_scan_tag_name(std::string_view xml, size_t& at) {
    const size_t begin = at;
    while (at < xml.size() && !sst_scan_space(xml[at]) && xml[at] != '>' && xml[at] != '/') ++at;
    std::string_view name = xml.substr(begin, at - begin);
    if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name;
}

// Reads the attributes of the start tag from `at` (after its name) to its
// end; answers whether t="s" is among them, `empty` whether the tag closes
// itself. `at` ends after the tag; npos when the text ends first.
bool sst_scan_cell_tag(std::string_view xml, size_t& at, bool& empty) {
    bool shared = false;
    empty = false;
    while (at < xml.size()) {
        const char c = xml[at];
        if (sst_scan_space(c)) {
            ++at;
        } else if (c == '>') {
            ++at;
            return shared;
        } else if (c == '/') {
            empty = true;
            ++at;
        } else {
            const size_t name_begin = at;
            while (at < xml.size() && xml[at] != '=' && !sst_scan_space(xml[at]) && xml[at] != '>') ++at;
            const std::string_view name = xml.substr(name_begin, at - name_begin);
            while (at < xml.size() && (sst_scan_space(xml[at]) || xml[at] == '=')) ++at;
            if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\'')) continue;
            const char quote = xml[at++];
            const size_t end = xml.find(quote, at);
            if (end == std::string_view::npos) break;
            if (name == "t" && xml.substr(at, end - at) == "s") shared = true;
            at = end + 1;
        }
    }
    at = std::string_view::npos;
    return false;
}

}  // namespace

int highest_shared_string_index(std::string_view xml) {
    int highest = -1;
    size_t at = 0;
    // Inside a shared-string cell: its value is the next "v" before the cell ends.
    bool in_cell = false;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = xml.substr(at);
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[")) {
            const size_t end = xml.find(rest[2] == '-' ? "-->" : "]]>", at);
            if (end == std::string_view::npos) break;
            at = end + 3;
            continue;
        }
        ++at;
        if (at >= xml.size()) break;
        if (xml[at] == '?' || xml[at] == '!') continue;
        const bool closing = xml[at] == '/';
        if (closing) ++at;
        const std::string_view local = sst_scan_tag_name(xml, at);
        if (closing) {
            if (local == "c") in_cell = false;
            continue;
        }
        if (local == "c") {
            bool empty = false;
            in_cell = sst_scan_cell_tag(xml, at, empty) && !empty;
            if (at == std::string_view::npos) break;
            continue;
        }
        if (local != "v" || !in_cell) continue;
        const size_t tag_end = xml.find('>', at);
        if (tag_end == std::string_view::npos) break;
        in_cell = false;
        if (xml[tag_end - 1] == '/') {
            at = tag_end + 1;
            continue;
        }
        const size_t text_end = xml.find('<', tag_end + 1);
        std::string_view text = xml.substr(tag_end + 1, text_end == std::string_view::npos ? std::string_view::npos
                                                                                            : text_end - tag_end - 1);
        while (!text.empty() && sst_scan_space(text.front())) text.remove_prefix(1);
        while (!text.empty() && sst_scan_space(text.back())) text.remove_suffix(1);
        int index = -1;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
        if (error == std::errc() && end == text.data() + text.size() && index > highest) highest = index;
        at = tag_end + 1;
    }
    return highest;
}

}  // namespace kiv
