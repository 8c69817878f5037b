// Name and attribute look-ups that the XML readers use on parsed nodes.
#pragma once

#include <cstddef>

namespace kiv::xml::sxml {
struct node_attr_t;
}

namespace kiv {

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
