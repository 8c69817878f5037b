#include "dovan/parts/subpart_container.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "common/include/attr_lookup.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/parts/internal/src/kept_part.h"
#include "dovan/parts/internal/src/part_factory.h"
#include "dovan/parts/part.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

// The relationship types that always name a file outside the package: the
// other workbook of an external link, as written, missing or found in a
// folder the program searches.
bool names_outside_file(std::string_view type) {
    constexpr std::string_view external_book = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath";
    constexpr std::string_view other_paths = "http://schemas.microsoft.com/office/2006/relationships/xlExternalLinkPath/";
    return type == external_book || type.starts_with(other_paths);
}

}  // namespace

part_container::part_container(xml_part_t* owner) : owner_(owner) {}

// The owner is going as well: its tree counted the change that removed it.
part_container::~part_container() {
    items_.clear();
    places_.clear();
    while (!parts_.empty()) parts_.pop_back();
}

void part_container::init() {
    changed__();
    items_.clear();
    places_.clear();
    places_stale_ = false;
    while (!parts_.empty()) parts_.pop_back();
}

void part_container::changed__(bool raw) {
    ++changes_;
    xml_part_t* top = owner_;
    if (!top) return;
    while (top->parent_) top = top->parent_;
    ++top->tree_changes_;
    if (raw) ++top->raw_tree_changes_;
}

part_container::part_list& part_container::get_part_list() {
    changed__();
    // Its user may move parts to other nodes, or to another container.
    places_.clear();
    places_stale_ = true;
    return parts_;
}

void part_container::place__(part_list::iterator at) { places_[at->get()] = at; }

void part_container::erase__(part_list::iterator at) {
    changed__(*at && (*at)->holds_raw_data());
    places_.erase(at->get());
    parts_.erase(at);
}

void part_container::empty_relationships() {
    items_.clear();
    ids_.clear();
    skipped_.clear();
    cut_file_.clear();
}

bool part_container::has_main_part() const {
    return std::any_of(items_.begin(), items_.end(),
                       [](const relationship_t& item) { return item.type == m_main_part_rels_type; });
}

xml_part_t* part_container::create_part(xml_part_t* parent, std::string_view relationship_type,
                                        const char* read_id, bool created) {
    const int type = which_part(relationship_type);
    if (type == 0)
        throw part_container_error("Relationship type " + std::string(relationship_type) +
                                   " does not exist.");
    const int parent_type = parent ? parent->get_type_id() : 0;
    if (parent && !belong_to(type, parent_type))
        throw part_container_error(std::string(get_part_name(type)) + " cannot be a subpart of " +
                                   std::string(get_part_name(parent_type)) + ".");
    // At the package root a type the table places only under other parts
    // (custom XML data, which belongs to the workbook) may come more than
    // once: each relationship makes a part of its own.
    const bool multiple = is_multiple(type, parent_type) || (!parent && !belong_to(type, 0));
    if (!multiple) {
        for (const auto& part : parts_)
            if (part->type_id_ == type) return part.get();
    }

    std::unique_ptr<xml_part_t> part = make_part__(type, parent, read_id, created, multiple);
    xml_part_t* const made = part.get();
    if (parent)
        parent->add_sub_part(std::move(part), false);
    else
        add_existing_part(std::move(part), false);
    return made;
}

bool part_container::kept_as_read(std::string_view relationship_type, int parent_type) {
    const int type = which_part(relationship_type);
    return type == 0 || (parent_type != 0 && !belong_to(type, parent_type));
}

bool part_container::names_kept_part(std::string_view id, int parent_type) const {
    for (const relationship_t& item : items_)
        if (item.id == id) return item.names_part() && !item.type.empty() && kept_as_read(item.type, parent_type);
    return false;
}

std::unique_ptr<xml_part_t> part_container::make_part__(int type, xml_part_t* parent, const char* read_id,
                                                       bool created, bool multiple) {
    std::unique_ptr<xml_part_t> part = make_part(type, parent);
    if (!created) part->created_ = false;
    if (const char* content_type = part->content_type_constant()) part->content_type_ = content_type;
    part->type_id_ = type;
    part->multiple_ = multiple;
    part->set_original_read_id(read_id);
    part->generate_target();
    return part;
}

std::unique_ptr<xml_part_t> part_container::create_unfiled_part(xml_part_t* parent, std::string_view relationship_type,
                                                                const char* read_id, bool created) {
    const int type = which_part(relationship_type);
    if (type == 0)
        throw part_container_error("Relationship type " + std::string(relationship_type) + " does not exist.");
    return make_part__(type, parent, read_id, created, is_multiple(type, parent ? parent->get_type_id() : 0));
}

void part_container::adopt_parts(part_container& from) {
    changed__();
    from.changed__();
    const auto moved = static_cast<std::ptrdiff_t>(from.parts_.size());
    parts_.splice(parts_.end(), from.parts_);
    from.places_.clear();
    from.places_stale_ = false;
    for (auto at = std::prev(parts_.end(), moved); at != parts_.end(); ++at) {
        if (!*at) continue;
        (*at)->parent_ = owner_;
        place__(at);
    }
}

xml_part_t* part_container::create_kept_part(xml_part_t* parent, std::string_view relationship_type,
                                             const char* read_id, std::string_view entry_name) {
    auto part = std::make_unique<kept_part_t>(parent, relationship_type, entry_name);
    if (parent && !parent->is_created()) part->created_ = false;
    part->type_id_ = part_type::kept;
    part->multiple_ = false;
    part->set_original_read_id(read_id);
    part->set_target(entry_name);
    xml_part_t* const made = part.get();
    add_existing_part(std::move(part), false);
    return made;
}

void part_container::add_existing_part(std::unique_ptr<xml_part_t> part, bool at_front) {
    if (!part) return;
    changed__(part->holds_raw_data());
    if (at_front) {
        parts_.push_front(std::move(part));
        place__(parts_.begin());
    } else {
        parts_.push_back(std::move(part));
        place__(std::prev(parts_.end()));
    }
}

void part_container::remove_part(xml_part_t* part) {
    if (!part) return;
    if (places_stale_) {
        for (auto at = parts_.begin(); at != parts_.end(); ++at)
            if (*at) place__(at);
        places_stale_ = false;
    }
    const auto place = places_.find(part);
    if (place == places_.end()) return;
    erase__(place->second);
}

void part_container::remove_part(std::string_view relationship_type) {
    changed__();
    for (auto at = parts_.begin(); at != parts_.end();) {
        const char* type = *at ? (*at)->relationship_type_constant() : nullptr;
        if (!type || relationship_type != type) {
            ++at;
            continue;
        }
        places_.erase(at->get());
        at = parts_.erase(at);
    }
}

void part_container::remove_part(unsigned int sequence_number) {
    const auto found = std::find_if(parts_.begin(), parts_.end(), [sequence_number](const auto& p) {
        return static_cast<unsigned int>(p->get_sequence_number()) == sequence_number;
    });
    if (found == parts_.end()) return;
    erase__(found);
}

size_t part_container::make_child_read_id() {
    // A part with nothing to say gets no id: it is neither written nor listed.
    size_t number = 0;
    for (auto& part : parts_)
        part->set_read_id(part->empty() && !part->has_raw_data() ? std::string() : "rId" + std::to_string(++number));
    return number;
}

std::string part_container::made_relationship_id(size_t& number,
                                                 const std::function<bool(const std::string&)>& taken) {
    std::string id;
    do id = "rIdMade" + std::to_string(++number);
    while (taken(id));
    return id;
}

status_t part_container::assign_node_for_relationships(const xml::sxml::xml_node_t* node) {
    if (!node || !node->name) return status_t::failed;
    if (std::strcmp(node->name, "Relationships") == 0) return status_t::done;
    if (std::strcmp(node->name, "Relationship") != 0) return status_t::failed;
    // An element with an end tag is offered again when it closes: it was
    // recorded at its start tag already.
    if (node->closed && node->status == static_cast<uint32_t>(status_t::done)) return status_t::done;

    const char* id = get_attr_value("Id", node->attributes);
    const char* type = get_attr_value("Type", node->attributes);
    const char* target = get_attr_value("Target", node->attributes);
    const char* mode = get_attr_value("TargetMode", node->attributes);
    // The path of an external workbook names a file outside the package
    // whatever its TargetMode says.
    const bool external = (mode && std::strcmp(mode, "External") == 0) || (type && names_outside_file(type));
    const bool has_id = id && *id;
    const bool has_type = type && *type;
    // An internal relationship without Id or Type still leads to a part: the
    // loader reads it when nothing names it by its Id (a part found by its
    // type) and finds its type by the part's content type. One listed again
    // under an Id already read is the same relationship, read once.
    const bool repeated = has_id && !ids_.insert(id).second;
    if (repeated || !target || !*target || (external && (!has_id || !has_type))) {
        // Nothing can refer to it, or it leads nowhere: it is left out.
        if (skipped_.empty()) {
            skipped_ = repeated ? "listed before" : "without ";
            if (!repeated) skipped_ += !has_id ? "Id" : !has_type ? "Type" : "Target";
            std::string known;
            for (const auto& [attr, value] : {std::pair{"Id", id}, std::pair{"Type", type}, std::pair{"Target", target}}) {
                if (!value || !*value) continue;
                known += known.empty() ? " (" : ", ";
                known += std::string(attr) + " " + value;
            }
            skipped_ += known.empty() ? known : known + ")";
        }
        return status_t::done;
    }
    relationship_t item;
    item.internal = !external;
    item.type = has_type ? type : "";
    item.id = has_id ? id : "";
    item.target = target;
    items_.push_back(std::move(item));
    return status_t::done;
}

}  // namespace kiv
