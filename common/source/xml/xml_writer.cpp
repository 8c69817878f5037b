// The buffered XML writer.
#include "common/source/xml/xml_writer.h"

#include <array>
#include <vector>
#include <stdexcept>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_text.h"

namespace kiv::xml {

namespace {

// What a byte needs when escaped.
enum escape_enum : uint8_t {
    plain = 0,
    entity,      // one of the five markup characters
    control,     // a character XML 1.0 cannot carry
    char_ref,    // written as a character reference (CR; TAB and LF in attribute values)
    underscore,  // '_': escaped in an escaped string when it begins an _xHHHH_ sequence
    multibyte,   // 0x80..0xFF: part of a UTF-8 sequence, checked
};

constexpr std::array<uint8_t, 256> make_escape_table(bool attribute) {
    std::array<uint8_t, 256> t{};
    // Fills the whole control range first; TAB, LF and CR are then overwritten, so the order
    // matters.
    for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = control;
    // An XML reader turns a literal TAB or LF in an attribute value into a space, and a literal CR
    // anywhere into LF; character references survive.
    t['\t'] = attribute ? char_ref : plain;
    t['\n'] = attribute ? char_ref : plain;
    t['\r'] = char_ref;
    t['&'] = t['<'] = t['>'] = t['"'] = t['\''] = entity;
    t['_'] = underscore;
    for (int c = 0x80; c < 0x100; ++c) t[static_cast<size_t>(c)] = multibyte;
    return t;
}

constexpr auto text_table = make_escape_table(false);
constexpr auto attribute_table = make_escape_table(true);

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Writes exactly four digits, so code must not exceed 0xFFFF: 0x0B becomes _x000B_.
void append_x_escape(std::string& out, unsigned code) {
    static constexpr char digits[] = "0123456789ABCDEF";
    char text[7] = {'_', 'x', digits[(code >> 12) & 15], digits[(code >> 8) & 15],
                    digits[(code >> 4) & 15], digits[code & 15], '_'};
    out.append(text, 7);
}

}  // namespace

// With an empty sink nothing is ever flushed, and the buffer collects the whole output.
xml_writer::xml_writer(sink_t sink) : sink_(std::move(sink)) { buffer_.reserve(flush_size); }

// Sends what is still buffered. A sink failure is only reported here, because a destructor must
// not throw; call submit() first to have the exception reach the caller.
xml_writer::~xml_writer() {
    try {
        output_buffer__();
    } catch (const std::exception& e) {
        kiv::add_msg(e.what());
    } catch (...) {
        kiv::add_msg("xml writer: the final output failed.");
    }
}

void xml_writer::add_string__(std::string_view text) {
    // Flushes before appending, never in the middle of a text; a text longer than flush_size still
    // goes into the buffer whole.
    if (sink_ && !buffer_.empty() && buffer_.size() + text.size() > flush_size) output_buffer__();
    buffer_.append(text);
}

void xml_writer::output_buffer__() {
    if (!sink_ || buffer_.empty()) return;
    // The sink takes 32-bit lengths: a longer buffer goes over in pieces.
    constexpr size_t piece = size_t{1} << 30;
    const char* data = buffer_.data();
    size_t rest = buffer_.size();
    // A buffer of 2.5 GiB goes over as 1, 1 and 0.5 GiB. If the sink throws, the pieces it took
    // earlier are already erased, so a later flush does not send them twice.
    while (rest) {
        const size_t n = rest < piece ? rest : piece;
        sink_(data, static_cast<uint32_t>(n));
        data += n;
        rest -= n;
        if (rest) {
            buffer_.erase(0, n);  // keep only what the sink has not taken
            data = buffer_.data();
        }
    }
    buffer_.clear();
}

void xml_writer::submit() { output_buffer__(); }

// Goes straight to the sink, ahead of anything still buffered; call submit() first to keep the
// output in order.
void xml_writer::submit(const char* data, size_t length) {
    if (!sink_) throw std::runtime_error("no xml stream writer.");
    constexpr size_t piece = size_t{1} << 30;
    while (length) {
        const size_t n = length < piece ? length : piece;
        sink_(data, static_cast<uint32_t>(n));
        data += n;
        length -= n;
    }
}

// Copies each run of plain bytes in one go, then handles the single byte or sequence that stopped
// it. It appends without a flush check, so the buffer can outgrow flush_size until a later call
// that checks.
void xml_writer::escape__(std::string_view text, bool attribute, bool xstring) {
    const auto& table = attribute ? attribute_table : text_table;
    std::string& out = buffer_;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && table[static_cast<unsigned char>(*p)] == plain) ++p;
        out.append(run, p);
        if (p == end) break;
        const char c = *p;
        switch (table[static_cast<unsigned char>(c)]) {
        case entity:
            switch (c) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            case '"': out.append("&quot;"); break;
            default: out.append("&apos;"); break;
            }
            ++p;
            break;
        case control:
            // 0x01 becomes _x0001_, which a reader can turn back; without xstring the character is
            // lost to U+FFFD.
            if (xstring)
                append_x_escape(out, static_cast<unsigned char>(c));
            else
                out.append(replacement);
            ++p;
            break;
        case char_ref:
            out.append(c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;");
            ++p;
            break;
        // The text "_x0041_" is written as "_x005F_x0041_", which xstring_decode reads back as
        // "_x0041_".
        case underscore:
            // Only a sequence a reader turns into a character: the escape of
            // a lone surrogate, kept as text when read, goes back as it was.
            if (xstring && x_escape_decodes_at(p, end))
                out.append("_x005F_");
            else
                out += '_';
            ++p;
            break;
        default: {  // a UTF-8 sequence: U+FFFE, U+FFFF and invalid bytes are no XML characters
            uint32_t cp = 0;
            const size_t n = utf8_sequence_length(p, end, &cp);
            // Skips one byte, not the whole broken sequence, which matches replace_invalid_utf8.
            if (n == 0) {
                out.append(replacement);
                ++p;
            } else if (cp == 0xFFFE || cp == 0xFFFF) {
                if (xstring)
                    append_x_escape(out, cp);
                else
                    out.append(replacement);
                p += n;
            } else {
                out.append(p, n);
                p += n;
            }
            break;
        }
        }
    }
}

// Leaves the start tag open: attributes may follow, and then close() or self_close() has to end
// it.
void xml_writer::label(std::string_view name) {
    if (sink_ && !buffer_.empty() && buffer_.size() + name.size() + 1 > flush_size) output_buffer__();
    buffer_ += '<';
    buffer_.append(name);
}

void xml_writer::attr(std::string_view name, std::string_view value) {
    // The 4 stands for the space, the equals sign and the two quotes. The value is counted
    // unescaped, so the real length may be greater.
    if (sink_ && !buffer_.empty() && buffer_.size() + name.size() + value.size() + 4 > flush_size)
        output_buffer__();
    buffer_ += ' ';
    buffer_.append(name);
    buffer_.append("=\"");
    escape__(value, true, false);
    buffer_ += '"';
}

void xml_writer::xstring_attr(std::string_view name, std::string_view value) {
    if (sink_ && !buffer_.empty() && buffer_.size() + name.size() + value.size() + 4 > flush_size)
        output_buffer__();
    buffer_ += ' ';
    buffer_.append(name);
    buffer_.append("=\"");
    // Control characters take the _xHHHH_ form here, but TAB, LF and CR still go out as character
    // references.
    escape__(value, true, true);
    buffer_ += '"';
}

void xml_writer::attr(const sxml::node_attr_t* attributes) {
    // The parser's list runs last-written first: write them in document order.
    std::vector<const sxml::node_attr_t*> order;
    for (const sxml::node_attr_t* a = attributes; a; a = a->next) order.push_back(a);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        attr((*it)->name ? (*it)->name : "", (*it)->value ? (*it)->value : "");
}

// Ends a start tag, whereas close(name) writes an end tag.
void xml_writer::close() { add_string__(">"); }
void xml_writer::self_close() { add_string__("/>"); }

void xml_writer::close(std::string_view name) {
    if (sink_ && !buffer_.empty() && buffer_.size() + name.size() + 3 > flush_size) output_buffer__();
    buffer_.append("</");
    buffer_.append(name);
    buffer_ += '>';
}

// Written as it stands, so the caller must pass text that is already escaped or is markup.
void xml_writer::text(std::string_view text) { add_string__(text); }

void xml_writer::value(std::string_view text) { escape__(text, false, false); }

void xml_writer::xstring_value(std::string_view text) { escape__(text, false, true); }

// Expects the node's own output to be finished. It climbs until a node has a next sibling, writing
// the end tag of each parent it leaves. In <a><b><c/></b><d/></a>, starting at c, it closes b and
// returns d; from d it closes a and returns null.
const sxml::xml_node_t* xml_writer::walk_up__(const sxml::xml_node_t* node) {
    while (node && !node->next_sibling) {
        node = node->parent;
        if (node) close(node->name ? node->name : "");
    }
    return node ? node->next_sibling : nullptr;
}

// Takes one step through a tree: the caller has written the node's label and attributes, and this
// ends the start tag and returns the node to write next. A node with a value gets no visit to its
// children.
const sxml::xml_node_t* xml_writer::write_next_node(const sxml::xml_node_t* node) {
    if (!node) return nullptr;
    const std::string_view name = node->name ? node->name : "";
    if (node->value) {
        close();
        value(node->value);
        close(name);
    } else if (node->first_child) {
        close();
        // The end tag is not written yet; walk_up__ writes it after the last child.
        return node->first_child;
    } else {
        close();
        close(name);
    }
    return walk_up__(node);
}

// Writes nothing for the node itself, but when it is a last child the end tags of its finished
// parents still go out, which keeps the output balanced.
const sxml::xml_node_t* xml_writer::skip(const sxml::xml_node_t* node) { return walk_up__(node); }

}  // namespace kiv::xml
