/*
 * Answers which content type and file extension a custom XML, thumbnail or custom property part
 * has for a given kind number. Each class has a pair of parallel tables indexed by that number,
 * read through one bounds-checked lookup. The static methods serve callers that have no part
 * object, and the overrides answer the same question through the base class.
 */
#include "dovan/parts/internal/src/typed_parts.h"

#include <iterator>

namespace kiv {

namespace {

// The entry at index, or null outside the table.
template <size_t N>
const char* lookup(const char* const (&table)[N], int index) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // With the four custom XML types, index 3 gives the ink type, while 4 and -1 give null.
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : nullptr;
}

// The position is the kind number, so this table and the extensions table must keep the same
// length and order.
constexpr const char* custom_xml_types[] = {"application/xml", "application/xml", "application/xml",
                                            "application/inkml+xml"};
constexpr const char* custom_xml_extensions[] = {".xml", ".xml", ".xml", ".xml"};
constexpr const char* thumbnail_types[] = {"application/xml", "application/xml", "application/xml"};
constexpr const char* thumbnail_extensions[] = {".xml", ".xml", ".xml"};
constexpr const char* custom_property_types[] = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.customProperty", "application/xml"};
constexpr const char* custom_property_extensions[] = {".xml", ".xml"};

}  // namespace

// ---- custom XML ----

custom_xml_part_t::custom_xml_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::custom_xml)) {}
custom_xml_part_t::~custom_xml_part_t() = default;

const char* custom_xml_part_t::get_content_type_by_type(custom_xml_part_type_enum type) {
    return lookup(custom_xml_types, type);
}
// Ignores the kind, so a number outside the enum still gets ".xml" here, where
// get_file_extension_by_id returns null.
const char* custom_xml_part_t::get_file_extension_by_type(custom_xml_part_type_enum) { return ".xml"; }
const char* custom_xml_part_t::get_content_type_by_id(int id) const { return lookup(custom_xml_types, id); }
const char* custom_xml_part_t::get_file_extension_by_id(int id) const {
    return lookup(custom_xml_extensions, id);
}

// ---- thumbnail ----

thumbnail_part_t::thumbnail_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::thumbnail)) {}
thumbnail_part_t::~thumbnail_part_t() = default;

// Takes a plain int and not the enum, so any number may arrive and the lookup has to reject those
// past 2.
const char* thumbnail_part_t::get_content_type_by_type(int type) { return lookup(thumbnail_types, type); }
const char* thumbnail_part_t::get_file_extension_by_type(int type) {
    return lookup(thumbnail_extensions, type);
}
const char* thumbnail_part_t::get_content_type_by_id(int id) const { return lookup(thumbnail_types, id); }
const char* thumbnail_part_t::get_file_extension_by_id(int id) const {
    return lookup(thumbnail_extensions, id);
}

// ---- custom property ----

custom_property_part_t::custom_property_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::custom_property)) {}
custom_property_part_t::~custom_property_part_t() = default;

const char* custom_property_part_t::get_content_type_by_type(Enum_CustomPropertyPartType type) {
    return lookup(custom_property_types, type);
}
// Without a range check, unlike get_file_extension_by_id: kind 2 gives ".xml" here and null there.
const char* custom_property_part_t::get_file_extension_by_type(Enum_CustomPropertyPartType) {
    return ".xml";
}
const char* custom_property_part_t::get_content_type_by_id(int id) const {
    return lookup(custom_property_types, id);
}
const char* custom_property_part_t::get_file_extension_by_id(int id) const {
    return lookup(custom_property_extensions, id);
}

}  // namespace kiv
