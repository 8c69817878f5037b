// Name and attribute look-ups that the XML readers use on parsed nodes.
#pragma once

#include <cstddef>

namespace kiv::xml::sxml {
struct node_attr_t;
struct xml_node_t;
}

namespace kiv {

// A value a reader reads from a part: an attribute of an element, or the
// element's text (no attribute). The conversions of the readers take it, so
// that a value they cannot use says where it lies, and the reading leaves
// out that attribute (or that text) itself. A value made from a text alone
// lies nowhere: one the library cannot use fails the reading.
struct xml_value {
    xml_value() = default;
    explicit xml_value(const char* text_) : text(text_) {}
    xml_value(const char* text_, const xml::sxml::xml_node_t* element_, const xml::sxml::node_attr_t* attribute_)
        : text(text_), element(element_), attribute(attribute_) {}

    // The text, as other look-ups give it.
    operator const char*() const { return text; }

    const char* text = nullptr;                         // null when absent
    const xml::sxml::xml_node_t* element = nullptr;     // the element it belongs to; null for none
    const xml::sxml::node_attr_t* attribute = nullptr;  // the attribute; null for the element's text
};

// The attribute of `element` named `name` exactly (as get_attr_value finds
// it); a value with null text, of the element, when there is none.
xml_value attribute_of(const xml::sxml::xml_node_t* element, const char* name);
// The attribute whose name without prefix is `local` (as
// get_local_attr_value finds it).
xml_value local_attribute_of(const xml::sxml::xml_node_t* element, const char* local);
// The element's text; null text when it has none.
xml_value text_of(const xml::sxml::xml_node_t* element);
// For each i below count, values[i] is the attribute of `element` named
// names[i] (null text for a null name or none of that name).
void attributes_of(const xml::sxml::xml_node_t* element, const char* const* names, std::size_t count,
                   xml_value* values);

// True when both names are non-null and equal byte for byte.
bool name_is(const char* a, const char* b);

// The name without its namespace prefix ("ns0:Row" gives "Row"); "" for null.
const char* local_name_of(const char* name);

// Value of the first attribute whose name without prefix equals `local`,
// namespace declarations (xmlns, xmlns:*) left out; null when none.
const char* get_local_attr_value(const char* local, const xml::sxml::node_attr_t* list);

// Index of the first non-null entry of list[0..count) equal to text; -1 when
// text is null or nothing matches.
int get_value_sn(const char* text, const char** list, std::size_t count);

// Value of the first attribute along the list whose qualified name equals
// `name` exactly (prefix included; attributes without a name are skipped);
// null when name or list is null or nothing matches. The value points into
// the parser's arena.
const char* get_attr_value(const char* name, const xml::sxml::node_attr_t* list);

// For each i below count, a non-null names[i] is replaced by the value of
// the attribute of that exact name, or by null when there is none; null
// entries stay null. Returns how many names were found. A null list sets
// every slot to null and returns 0.
int get_attr_value(const char** names, std::size_t count, const xml::sxml::node_attr_t* list);

}  // namespace kiv
