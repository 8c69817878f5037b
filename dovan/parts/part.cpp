#include "dovan/parts/part.h"

#include <algorithm>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/include/errors.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/component_base.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/document/document.h"
#include "dovan/parts/part_types.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

namespace {

bool ends_with(const char* text, std::string_view tail) {
    return text && std::string_view(text).ends_with(tail);
}

}  // namespace

std::string relationship_ids_t::next() {
    std::string id;
    do id = "rId" + std::to_string(number_++);
    while (taken_ && taken_->contains(id));
    return id;
}

xml_part_t::xml_part_t(xml_part_t* parent, const char* name_space, const char* relationship_type,
                       const char* content_type, const char* target_path, const char* target_base,
                       const char* file_extension)
    : relationship_type_c_(relationship_type),
      content_type_c_(content_type),
      target_path_c_(target_path),
      target_base_c_(target_base),
      file_extension_c_(file_extension),
      namespace_c_(name_space),
      parent_(parent),
      children_(this) {}

xml_part_t::xml_part_t(xml_part_t* parent, const part_type_info_t& constants)
    : xml_part_t(parent, constants.name_space, constants.relationship_type, constants.content_type,
                 constants.target_path, constants.target_base, constants.extension) {}

xml_part_t::~xml_part_t() {
    // A part being destroyed writes nothing: its sink may be gone already.
    empty_xml_writer_stream();
    release_nodes__();
}

bool xml_part_t::match_read_id_(const xml_part_t*) const { return false; }

bool xml_part_t::init() { return true; }

bool xml_part_t::is_same_as(const xml_part_t* part) const {
    // Parts that share one buffer read from one entry are saved as that entry.
    return part && part != this && has_raw_data() && part->raw_identity() == raw_identity() &&
           part->get_raw_size() == get_raw_size() && part->content_type_ == content_type_;
}

void xml_part_t::handle_readin_subpart(xml_part_t*) {}

const char* xml_part_t::get_content_type_by_id(int) const { return nullptr; }

const char* xml_part_t::get_file_extension_by_id(int) const { return nullptr; }

xml::sxml::status_t xml_part_t::assign_node(const xml::sxml::xml_node_t* node) {
    if (!component_) return xml::sxml::status_t::skipped;
    // A markup-compatibility block is read once, through the branch chosen:
    // its wrappers and the branches passed over stay in the tree (a block
    // kept as read is kept whole) and reach no reader.
    if (node->alternate & (xml::sxml::alternate_wrapper | xml::sxml::alternate_passed))
        return xml::sxml::status_t::skipped;
    return component_->assign_node_(node);
}

char* xml_part_t::alloc_data_buffer(size_t size) {
    raw_data_ = std::make_shared_for_overwrite<char[]>(size);
    raw_size_ = size;
    packed_.reset();
    return raw_data_.get();
}

bool xml_part_t::data_handler() { return true; }

void xml_part_t::handle_subparts_read() {}

void xml_part_t::reorder_subparts(bool) {}

size_t xml_part_t::get_rels_size(file_format_enum) const {
    // A part keeps the relationships its kept text names that no part
    // stands for (an external link's path to the other workbook, a place in
    // the workbook), also when it has no child parts; one saved as its read
    // bytes keeps its relationship file when what it listed was left out at
    // load: some readers expect one of a chart sheet.
    size_t size = children_.size() + kept_relationship_items().size();
    if (has_raw_data() && size == 0 && !children_.rels_items().empty()) size = 1;
    return size;
}

void xml_part_t::create_output_resolver(file_format_enum) {}

void xml_part_t::output() const {
    if (packed_) {
        if (!xml_writer_) throw dovan_error("No XML writer for the part " + target_ + ".");
        packed_->stream([this](const char* text, size_t length) {
            xml_writer_->submit(text, static_cast<uint32_t>(length));
            return true;
        });
    } else if (raw_data_) {
        if (!xml_writer_) throw dovan_error("No XML writer for the part " + target_ + ".");
        xml_writer_->submit(raw_data_.get(), raw_size_);
    } else if (output_handler_) {
        output_handler_->output();
    }
}

xml_part_t* xml_part_t::create_child_part(const char* relationship_type, const char* read_id) {
    return children_.create_part(this, relationship_type ? relationship_type : "", read_id, created_);
}

void xml_part_t::set_from(const xml_part_t* part) {
    if (!part || part == this || !part->has_raw_data()) return;
    raw_data_ = part->raw_data_;
    raw_size_ = part->raw_size_;
    packed_ = part->packed_;
    if (content_type_.empty()) content_type_ = part->content_type_;
    if (file_extension_.empty()) file_extension_ = part->file_extension_;
}

void xml_part_t::add_sub_part(std::unique_ptr<xml_part_t> part, bool at_front) {
    children_.add_existing_part(std::move(part), at_front);
}

bool xml_part_t::keeps_read_bytes() const { return false; }

bool xml_part_t::holds_packed_bytes() const { return !component_; }

bool xml_part_t::empty() const { return false; }

void xml_part_t::erase_subpart(xml_part_t* part) { children_.remove_part(part); }

void xml_part_t::erase_subpart(unsigned int sequence_number) { children_.remove_part(sequence_number); }

size_t xml_part_t::generate_child_read_id() {
    std::unordered_set<std::string> kept;
    kept_relationship_ids(kept);
    std::vector<xml_part_t*> parts;
    parts.reserve(children_.size());
    for (const auto& child : children_) parts.push_back(child.get());
    return number_relationships__(parts, std::move(kept), has_raw_data());
}

void xml_part_t::kept_relationship_ids(std::unordered_set<std::string>& ids) const {
    if (has_raw_data()) {
        // Raw bytes name their children by the ids they were read with.
        for (const auto& child : children_)
            if (!child->original_read_id_.empty()) ids.insert(child->original_read_id_);
        for (const relationship_t& item : children_.rels_items()) ids.insert(item.id);
        return;
    }
    if (component_)
        component_->kept_relationship_ids([&ids](std::string_view id) { ids.emplace(id); });
}

size_t xml_part_t::number_relationships__(const std::vector<xml_part_t*>& parts, std::unordered_set<std::string> kept,
                                         bool every_part) {
    // A part kept as read for its relationship's type keeps the id it was
    // read under, as what names it keeps it: an element kept as read, or a
    // record of the model that names its part by that id (a page setup's
    // printer settings, an embedded object).
    for (const xml_part_t* part : parts)
        if (part->type_id_ == part_type::kept && !part->original_read_id_.empty())
            kept.insert(part->original_read_id_);
    if (kept.empty()) {
        // Nothing keeps an id: the parts are numbered from 1 in order.
        kept_ids_.reset();
        size_t number = 0;
        for (xml_part_t* part : parts)
            part->set_read_id(!every_part && part->empty() && !part->has_raw_data() ? std::string()
                                                                                     : "rId" + std::to_string(++number));
        return number;
    }
    std::unordered_set<std::string> given;
    size_t number = 0;
    size_t count = 0;
    for (xml_part_t* part : parts) {
        if (!every_part && part->empty() && !part->has_raw_data()) {
            part->set_read_id({});
            continue;
        }
        ++count;
        const std::string& original = part->original_read_id_;
        if (!original.empty() && kept.contains(original) && given.insert(original).second) {
            part->set_read_id(original);
            continue;
        }
        std::string id;
        do id = "rId" + std::to_string(++number);
        while (kept.contains(id) || given.contains(id));
        given.insert(id);
        part->set_read_id(std::move(id));
    }
    auto ids = std::make_unique<kept_ids_t>();
    if (!has_raw_data()) {
        // Bytes kept as read lost their references at load; a modelled
        // part's kept text loses them as it is written.
        std::unordered_set<std::string_view> outside;
        for (const relationship_t& item : children_.rels_items())
            if (!item.names_part()) outside.insert(item.id);
        for (const std::string& id : kept)
            if (!given.contains(id) && !outside.contains(id)) ids->lost.insert(id);
    }
    ids->named = std::move(kept);
    kept_ids_ = std::move(ids);
    return count;
}

bool xml_part_t::lost_relationship(std::string_view id) const {
    return kept_ids_ && !kept_ids_->lost.empty() && kept_ids_->lost.contains(std::string(id));
}

std::vector<std::string> xml_part_t::lost_relationships() const {
    if (!kept_ids_) return {};
    return {kept_ids_->lost.begin(), kept_ids_->lost.end()};
}

std::vector<const relationship_t*> xml_part_t::kept_relationship_items() const {
    std::vector<const relationship_t*> items;
    if (!kept_ids_) return items;
    std::unordered_set<std::string_view> listed;
    for (const relationship_t& item : children_.rels_items())
        if (!item.names_part() && kept_ids_->named.contains(item.id) && listed.insert(item.id).second)
            items.push_back(&item);
    return items;
}

void xml_part_t::set_unsaved_subpart() {}

std::optional<uint32_t> xml_part_t::get_child_sn(const xml_part_t* part) const {
    // The parts below the workbook count among the workbook's; those of
    // another top-level part (the signatures of a signature origin) among
    // that part's.
    const xml_part_t* top = this;
    while (top->parent_) top = top->parent_;
    return top->serial_in_tree__(part);
}

struct xml_part_t::serials_t {
    uint64_t changes = 0;  // the tree's count of changes they were made at
    std::unordered_map<const xml_part_t*, uint32_t> of;
};

// The serials as generate_overall_order gives them one by one: each part
// counts the parts of its type before it in the pre-order walk.
std::optional<uint32_t> xml_part_t::serial_in_tree__(const xml_part_t* part) const {
    if (!part || !part->multiple_) return std::nullopt;
    if (!serials_ || serials_->changes != tree_changes_) {
        auto made = std::make_unique<serials_t>();
        made->changes = tree_changes_;
        std::unordered_map<int32_t, uint32_t> counts;
        const auto walk = [&made, &counts](const xml_part_t& node, const auto& self) -> void {
            for (const auto& child : node.children_) {
                made->of.emplace(child.get(), counts[child->type_id_]++);
                self(*child, self);
            }
        };
        walk(*this, walk);
        serials_ = std::move(made);
    }
    const auto found = serials_->of.find(part);
    if (found == serials_->of.end()) return std::nullopt;
    return found->second;
}

const char* xml_part_t::target_file_extension_constant() const {
    return file_extension_.empty() ? file_extension_c_ : file_extension_.c_str();
}

const char* xml_part_t::generate_target() {
    target_ = target_path_c_ ? target_path_c_ : "";
    target_ += '/';
    if (target_base_c_) target_ += target_base_c_;
    if (ends_with(content_type_c_, "+xml")) target_ += ".xml";
    return target_.c_str();
}

const char* xml_part_t::get_child_read_id(const char* original_id) const {
    if (!original_id) return nullptr;
    for (const auto& child : children_)
        if (child->original_read_id_ == original_id) return child->get_read_id();
    return nullptr;
}

int xml_part_t::get_parent_type() const { return parent_ ? parent_->type_id_ : 0; }

bool xml_part_t::overall_order__(const xml_part_t& node, const xml_part_t& part, uint32_t& counter) {
    for (const auto& child : node.children_) {
        if (child->type_id_ == part.type_id_) {
            if (child.get() == &part) return true;
            ++counter;
        }
        if (overall_order__(*child, part, counter)) return true;
    }
    return false;
}

std::optional<uint32_t> xml_part_t::generate_overall_order(const xml_part_t* part) const {
    if (!part || !part->multiple_) return std::nullopt;
    uint32_t counter = 0;
    if (overall_order__(*this, *part, counter)) return counter;
    return std::nullopt;
}

xml_part_t* xml_part_t::get_workbook_part() const {
    for (const xml_part_t* p = this; p; p = p->parent_) {
        if (p->type_id_ == part_type::workbook) {
            if (!p->parent_) return const_cast<xml_part_t*>(p);
            break;
        }
    }
    throw general_error(
        std::string("Serious error: This part is not a child part of the workbook. ") +
        "Except for the workbook, all part should be sub part of the workbook, " +
        "and the workbook must be the top-level parent component.");
}

workbook_t* xml_part_t::get_workbook() const {
    return static_cast<workbook_t*>(get_workbook_part()->component_.get());
}

xml_document_t* xml_part_t::get_document() const {
    workbook_t* workbook = get_workbook();
    return workbook ? workbook->get_document() : nullptr;
}

xml_document_t* xml_part_t::find_document() const noexcept {
    const xml_part_t* top = this;
    while (top->parent_) top = top->parent_;
    if (top->type_id_ != part_type::workbook) return nullptr;
    const auto* workbook = dynamic_cast<const workbook_t*>(top->component_.get());
    return workbook ? workbook->get_document() : nullptr;
}

file_format_enum xml_part_t::get_current_file_format() const noexcept {
    const xml_document_t* document = find_document();
    return document ? document->get_current_file_format() : file_format_enum::none;
}

void xml_part_t::take_nodes_mem(xml::sxml::xml_pool_t::header_t* chain,
                                const xml::sxml::xml_node_t* root) {
    if (chain != nodes_mem_) release_nodes__();
    nodes_mem_ = chain;
    root_node_ = root;
}

void xml_part_t::release_nodes__() {
    if (nodes_mem_) {
        xml::sxml::xml_pool_t pool;  // the parser's blocks are plain arrays
        pool.free_allocated_space(nodes_mem_);
    }
    nodes_mem_ = nullptr;
    root_node_ = nullptr;
}

uint64_t xml_part_t::tree_changes() const {
    const xml_part_t* top = this;
    while (top->parent_) top = top->parent_;
    return top->tree_changes_;
}

uint64_t xml_part_t::raw_tree_changes() const {
    const xml_part_t* top = this;
    while (top->parent_) top = top->parent_;
    return top->raw_tree_changes_;
}

void xml_part_t::raw_changed__() {
    xml_part_t* top = this;
    while (top->parent_) top = top->parent_;
    ++top->raw_tree_changes_;
}

bool xml_part_t::holds_raw_data() const {
    if (has_raw_data()) return true;
    return std::any_of(children_.begin(), children_.end(), [](const auto& child) { return child->holds_raw_data(); });
}

void xml_part_t::set_raw_data(raw_buffer_t data, size_t size) {
    // Bytes replacing bytes leave the part where it was.
    if (has_raw_data() != (data != nullptr)) raw_changed__();
    raw_data_ = std::move(data);
    raw_size_ = raw_data_ ? size : 0;
    packed_.reset();
}

void xml_part_t::set_packed_data(packed_bytes_t packed, std::string entry) {
    set_packed_content(std::make_shared<const packed_content_t>(std::move(packed), std::move(entry)));
}

void xml_part_t::set_packed_content(std::shared_ptr<const packed_content_t> packed) {
    if (has_raw_data() != (packed != nullptr)) raw_changed__();
    raw_data_.reset();
    raw_size_ = 0;
    packed_ = std::move(packed);
}

const char* xml_part_t::get_raw_data() const { return get_shared_raw_data().get(); }

size_t xml_part_t::get_raw_size() const { return packed_ ? static_cast<size_t>(packed_->size()) : raw_size_; }

const xml_part_t::raw_buffer_t& xml_part_t::get_shared_raw_data() const {
    return packed_ ? packed_->plain() : raw_data_;
}

const void* xml_part_t::raw_identity() const {
    return packed_ ? static_cast<const void*>(packed_.get()) : static_cast<const void*>(raw_data_.get());
}

std::shared_ptr<const void> xml_part_t::raw_owner() const {
    if (packed_) return packed_;
    return raw_data_;
}

std::string xml_part_t::raw_text() const {
    if (!packed_) return raw_data_ ? std::string(raw_data_.get(), raw_size_) : std::string();
    std::string text;
    text.reserve(static_cast<size_t>(packed_->size()));
    packed_->stream([&text](const char* bytes, size_t length) {
        text.append(bytes, length);
        return true;
    });
    return text;
}

void xml_part_t::release_output_handler() { output_handler_.reset(); }

void xml_part_t::set_xml_writer(sink_t sink) {
    auto writer = std::make_unique<xml::xml_writer>(std::move(sink));
    xml_writer_ = std::move(writer);
}

void xml_part_t::release_xml_writer() { xml_writer_.reset(); }

void xml_part_t::empty_xml_writer_stream() {
    if (xml_writer_) xml_writer_->empty_stream();
}

void xml_part_t::set_component(std::unique_ptr<component_base_t> component) {
    component_ = std::move(component);
}

void xml_part_t::set_output_handler(std::unique_ptr<output_handler> handler) {
    output_handler_ = std::move(handler);
}

}  // namespace kiv
