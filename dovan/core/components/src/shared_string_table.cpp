#include "dovan/core/components/src/shared_string_table.h"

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
}

}  // namespace kiv
