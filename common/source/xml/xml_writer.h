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

// Writes XML text into a sink. Checks nothing about well-formedness: only
// attribute values and texts given to value() are escaped. Escaping: the five
// markup characters as entities; characters XML 1.0 cannot carry (control
// characters, U+FFFE, U+FFFF) as _xHHHH_; a '_' that would begin such a
// sequence as _x005F_; CR as &#13;, and in attribute values TAB and LF as
// &#9; and &#10;, so that every character reads back as written.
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
    void attr(std::string_view name, std::string_view value);   // ' name="value"', value escaped
    void attr(const sxml::node_attr_t* attributes);             // every attribute of a list, in list order
    void close();                                               // ">"
    void self_close();                                          // "/>"
    void close(std::string_view name);                          // "</name>"
    void text(std::string_view text);                           // as given, not escaped
    void value(std::string_view text);                          // escaped element text (no flush test)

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
    void escape__(std::string_view text, bool attribute);
    const sxml::xml_node_t* walk_up__(const sxml::xml_node_t* node);

    std::string buffer_;
    sink_t sink_;
};

}  // namespace kiv::xml
