// The buffered XML writer: builds the text of one part piece by piece and
// hands it to a sink in runs of about 4096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kiv::xml {

namespace sxml {
struct xml_node_t;
struct node_attr_t;
}  // namespace sxml

// Writes XML text into a sink. Checks nothing about the markup it is given:
// only attribute values and element texts are escaped, in two forms.
//
// Plain (attr, value), for names, ids, numbers and every text that the format
// does not define as an escaped string: the five markup characters as
// entities; CR as &#13;, and in attribute values TAB and LF as &#9; and &#10;,
// so that those characters read back as written. A character XML 1.0 cannot
// carry (a control character, U+FFFE, U+FFFF) and every byte of invalid UTF-8
// become U+FFFD, so the part stays well-formed whatever text it is given.
//
// Escaped string (xstring_attr, xstring_value), for the texts the format
// defines as escaped strings (cell texts, rich-text runs, formulas, names read
// back through xstring_decode): as plain, but a character XML 1.0 cannot carry
// is written _xHHHH_ and a '_' that begins such a sequence as _x005F_, so
// that every valid UTF-8 text reads back as written. The escape of a lone
// surrogate (_xD801_), which reads as the text it is, is written as it is.
class xml_writer {
public:
    // Receives a run of text (valid only during the call) and its length.
    using sink_t = std::function<void(const char* text, uint32_t length)>;

    explicit xml_writer(sink_t sink = {});
    // Hands the rest of the buffer to the sink; a sink failure here is left in
    // the last-message store (call submit() first to learn of it).
    ~xml_writer();
    xml_writer(const xml_writer&) = delete;
    xml_writer& operator=(const xml_writer&) = delete;

    void label(std::string_view name);                          // "<name"
    void attr(std::string_view name, std::string_view value);   // ' name="value"', value escaped (plain)
    void xstring_attr(std::string_view name, std::string_view value);  // the same, value as an escaped string
    void attr(const sxml::node_attr_t* attributes);             // every attribute of a parsed node, in document order
    void close();                                               // ">"
    void self_close();                                          // "/>"
    void close(std::string_view name);                          // "</name>"
    void text(std::string_view text);                           // as given, not escaped
    void value(std::string_view text);                          // escaped element text, plain (no flush test)
    void xstring_value(std::string_view text);                  // element text as an escaped string

    // Hands the buffer to the sink and empties it (nothing without a sink).
    void submit();
    // Hands the bytes straight to the sink, bypassing the buffer; throws
    // std::runtime_error "no xml stream writer." without a sink.
    void submit(const char* data, size_t length);
    // Drops the buffered text without handing it over.
    void empty_stream() { buffer_.clear(); }
    // A copy of the sink, so that another writer can fill the same destination.
    sink_t get_handler() const { return sink_; }
    // The text not yet handed over.
    std::string_view buffered() const { return buffer_; }

    // Finishes a kept parsed node whose label and attributes the caller wrote;
    // returns the next node to emit, null when the tree is done.
    const sxml::xml_node_t* write_next_node(const sxml::xml_node_t* node);
    // Leaves the node out; returns the next node to emit, null after the root.
    const sxml::xml_node_t* skip(const sxml::xml_node_t* node);

    static constexpr size_t flush_size = 4096;

private:
    void add_string__(std::string_view text);
    void output_buffer__();
    void escape__(std::string_view text, bool attribute, bool xstring);
    const sxml::xml_node_t* walk_up__(const sxml::xml_node_t* node);

    std::string buffer_;
    sink_t sink_;
};

}  // namespace kiv::xml
