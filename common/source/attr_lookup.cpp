/*
 * Looks up attributes in the linked list of a parsed XML element, by full name or by the name
 * after the prefix. find_attr and find_local_attr do the search; the public functions wrap the
 * result either as the bare value pointer or as an xml_value that also carries the element and
 * attribute. An absent attribute gives null, not an exception.
 */
#include "common/include/attr_lookup.h"

#include <cstring>

#include "common/source/xml/sxml_parser.h"

namespace kiv {

// Null matches nothing, not even another null, so callers can pass unset names and list entries.
bool name_is(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

int get_value_sn(const char* text, const char** list, std::size_t count) {
    if (!text || !list) return -1;
    for (std::size_t i = 0; i < count; ++i) {
        // With duplicate entries the lowest index wins.
        if (name_is(list[i], text)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

const xml::sxml::node_attr_t* find_attr(const char* name, const xml::sxml::node_attr_t* list) {
    if (!name) return nullptr;
    for (const auto* attr = list; attr; attr = attr->next) {
        if (name_is(attr->name, name)) return attr;
    }
    return nullptr;
}

// Matches "xmlns" and "xmlns:r" but not "xmlnsx". The name must not be null.
bool is_declaration(const char* name) {
    return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

const xml::sxml::node_attr_t* find_local_attr(const char* local, const xml::sxml::node_attr_t* list) {
    if (!local) return nullptr;
    for (const auto* attr = list; attr; attr = attr->next) {
        if (!attr->name) continue;
        // Without the declaration test, "xmlns:id" would answer a search for "id". Prefixes are
        // not compared, so of "id" and "r:id" the first in the list wins.
        if (!is_declaration(attr->name) && name_is(local_name_of(attr->name), local)) return attr;
    }
    return nullptr;
}

xml_value located_value(const xml::sxml::xml_node_t* element, const xml::sxml::node_attr_t* attr) {
    // A missing attribute still carries its element, so the place of the lookup is kept.
    return attr ? xml_value(attr->value, element, attr) : xml_value(nullptr, element, nullptr);
}

}  // namespace

const char* get_attr_value(const char* name, const xml::sxml::node_attr_t* list) {
    const auto* attr = find_attr(name, list);
    return attr ? attr->value : nullptr;
}

xml_value attribute_of(const xml::sxml::xml_node_t* element, const char* name) {
    return located_value(element, element ? find_attr(name, element->attributes) : nullptr);
}

xml_value local_attribute_of(const xml::sxml::xml_node_t* element, const char* local) {
    return located_value(element, element ? find_local_attr(local, element->attributes) : nullptr);
}

xml_value text_of(const xml::sxml::xml_node_t* element) {
    return xml_value(element ? element->value : nullptr, element, nullptr);
}

// `values` needs room for `count` entries; each is written, with a null value where the name is
// null or not found.
void attributes_of(const xml::sxml::xml_node_t* element, const char* const* names, std::size_t count,
                   xml_value* values) {
    const xml::sxml::node_attr_t* list = element ? element->attributes : nullptr;
    for (std::size_t i = 0; i < count; ++i) values[i] = located_value(element, find_attr(names[i], list));
}

const char* local_name_of(const char* name) {
    if (!name) return "";
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

const char* get_local_attr_value(const char* local, const xml::sxml::node_attr_t* list) {
    const auto* attr = find_local_attr(local, list);
    return attr ? attr->value : nullptr;
}

// `names` is both input and output: each name is replaced by its value or by null, so the array
// must be refilled before another call. Asking for "r" and "s" where only s="3" exists leaves null
// and "3" and returns 1.
int get_attr_value(const char** names, std::size_t count, const xml::sxml::node_attr_t* list) {
    if (!names) return 0;
    int found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!names[i]) continue;
        names[i] = list ? get_attr_value(names[i], list) : nullptr;
        if (names[i]) ++found;
    }
    return found;
}

}  // namespace kiv
