// The base of every part's in-memory content: it receives the part's parsed
// XML nodes and can read the part's raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kiv {

class xml_part_t;
class xml_document_t;
class workbook_t;

namespace xml::sxml {
struct xml_node_t;
enum class status_t : uint32_t;
}  // namespace xml::sxml

// Handed along by broadcast and update; carries nothing.
struct context_t {};

// A part's content. Owned by its part and lives exactly as long.
class component_base_t {
public:
    explicit component_base_t(xml_part_t& part);
    virtual ~component_base_t();
    component_base_t(const component_base_t&) = delete;
    component_base_t& operator=(const component_base_t&) = delete;

    // Takes one parsed node of the part's XML; answers the parser status.
    virtual xml::sxml::status_t assign_node_(const xml::sxml::xml_node_t* node) = 0;
    // Takes children of the open element straight from the part's text, as
    // the parser's content reader does; here none (0).
    virtual size_t read_content_(const xml::sxml::xml_node_t* element, const char* text, size_t length);
    // Calls update with the context on the component of each child part, in order.
    virtual void broadcast(context_t& context) const;
    // Nothing here.
    virtual void update(context_t& context);
    // Calls `named` with each relationship id of the part that XML the
    // component keeps as read names (and writes back as read): the saver
    // keeps those ids as they are. None here.
    virtual void kept_relationship_ids(const std::function<void(std::string_view id)>& named) const;

    xml_part_t& get_part() const { return part_; }
    // The part's document; null when its workbook part has no component.
    // Throws general_error when the part is not below the workbook part.
    xml_document_t* get_document_() const;
    // The part's workbook component; throws like get_document_.
    workbook_t* get_workbook_() const;

    // Copies up to element_size * count bytes of the part's raw bytes from the
    // read position on, advances the position by the bytes copied, and answers
    // the number of whole elements copied (0 for a null destination or an
    // empty request, and at or past the end).
    size_t read_(void* destination, size_t element_size, size_t count);
    // Moves the read position: origin 0 from the start, 1 from the current
    // position, 2 from the end. False without raw bytes or for another origin.
    bool seek_(int64_t offset, int origin);
    uint64_t get_read_position() const { return read_position_; }

    // True for the node that ends the part's XML: the root element (no
    // parent) reported closed.
    static bool is_part_end_(const xml::sxml::xml_node_t* node);
    // The node's top-most ancestor below the root element (the node itself
    // when it is a child of the root); null for the root and for null.
    static const xml::sxml::xml_node_t* top_node_below_root_(const xml::sxml::xml_node_t* node);

private:
    xml_part_t& part_;
    uint64_t read_position_ = 0;
};

}  // namespace kiv
