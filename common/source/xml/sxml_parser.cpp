// The incremental XML parser: chunk driving, handler calls, release of
// consumed nodes and error positions.
#include "common/source/xml/sxml_parser.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/include/ascii.h"
#include "common/source/xml/sxml_parser_impl.h"

namespace kiv::xml::sxml {

namespace {

constexpr size_t excerpt_limit = 512;  // bytes of input quoted in an error message
constexpr size_t first_window = size_t{64} << 10;

std::string make_message(size_t line, size_t column, const std::string& text) {
    std::string message = "XML parsing error(line:";
    message += std::to_string(line);
    message += " column:";
    message += std::to_string(column);
    message += "): ";
    message += text;
    return message;
}

}  // namespace

parsing_error::parsing_error(size_t line_, size_t column_, const std::string& text,
                             const kiv::source_location& location)
    : general_error(make_message(line_, column_, text), location), line(line_), column(column_) {}

// ---------------------------------------------------------------- sxml_parser

sxml_parser::sxml_parser(int flags) : impl_(std::make_unique<impl>(flags)) {}
sxml_parser::~sxml_parser() = default;

void sxml_parser::init() { impl_->init(); }

void sxml_parser::parse(const char* part_name, const char* chunk, size_t length, size_t& leftover,
                        xml_node_t*& current, const SXML_NODE_HANDLER& handler) {
    impl_->parse(part_name, chunk, length, leftover, current, handler);
}

void sxml_parser::finish(const char* part_name, const char* chunk, size_t length,
                         xml_node_t*& current, const SXML_NODE_HANDLER& handler) {
    impl_->finish(part_name, chunk, length, current, handler);
}

// Fills a window from the reader, parses it, moves the unconsumed tail to the front and reads on
// behind it. A reader result of 0 ends the input and hands the rest to finish. Returns false when
// the handler stopped the parse, true when the document ended; malformed input throws.
bool sxml_parser::parse_stream(const char* part_name, const reader_fn& reader,
                               xml_node_t*& current, const SXML_NODE_HANDLER& handler,
                               size_t max_window) {
    if (max_window == 0) max_window = 1;
    size_t capacity = std::min(first_window, max_window);
    std::unique_ptr<char[]> window(new char[capacity]);
    size_t filled = 0;
    for (;;) {
        // A window still full after a parse means that nothing in it could be consumed, so it must
        // grow or the input is refused.
        if (filled == capacity) {
            if (capacity >= max_window) {
                // parse__ clears these pointers when it returns, but fail__ needs them for the
                // column and excerpt__ for the end of the quoted text.
                impl_->m_chunk = window.get();
                impl_->m_end = window.get() + filled;
                impl_->m_counted = 0;
                impl_->fail__(window.get(),
                              "incomplete xml text: a construct is longer than " +
                                  std::to_string(max_window) + " bytes: " +
                                  impl_->excerpt__(window.get()));
            }
            // Comparing with half the maximum caps the last step and keeps the doubling from
            // overflowing: at a maximum of 100 KiB, 64 KiB grows to 100 KiB, not 128 KiB.
            const size_t grown = capacity > max_window / 2 ? max_window : capacity * 2;
            std::unique_ptr<char[]> bigger(new char[grown]);
            std::memcpy(bigger.get(), window.get(), filled);
            window = std::move(bigger);
            capacity = grown;
        }
        const size_t n = reader(window.get() + filled, capacity - filled);
        if (n == 0) {
            impl_->finish(part_name, window.get(), filled, current, handler);
            return !impl_->m_stopped;
        }
        filled += std::min(n, capacity - filled);
        size_t leftover = 0;
        impl_->parse(part_name, window.get(), filled, leftover, current, handler);
        if (impl_->m_stopped) return false;
        if (leftover && leftover != filled)
            std::memmove(window.get(), window.get() + filled - leftover, leftover);
        filled = leftover;
    }
}

void sxml_parser::set_content_reader(content_reader* reader) { impl_->m_reader = reader; }

xml_pool_t::header_t* sxml_parser::shift_nodes_out() { return impl_->shift_nodes_out(); }
void sxml_parser::remove_nodes(xml_pool_t::header_t* chain) { impl_->remove_nodes(chain); }
size_t sxml_parser::arena_size() const { return impl_->m_pool.reserved_size(); }
std::string_view sxml_parser::document_namespace() const { return impl_->m_document_namespace; }

// ---------------------------------------------------------------- driver

void sxml_parser::impl::init() {
    m_pool.clear();
    m_prefixes.clear();
    m_prefix_set.clear();
    m_bindings.clear();
    m_binding_top.clear();
    m_renamed = 0;
    m_document_namespace.clear();
    m_stopped = false;
}

// Tells how many bytes at the end to hold back, by scanning backwards for a place where markup
// ends. After "/>", "?>", "-->" or a complete end tag the cut falls behind the '>'; a start tag is
// held back from its '<', and without such a place everything is. "<a><b>x</b>yy" gives 2, so
// constructs may start up to the end of "</b>"; "<a>x" gives 4, so nothing is started yet.
size_t sxml_parser::impl::get_cut_size__(const char* text, size_t length) {
    if (length == 0) return 0;
    if (length >> (sizeof(size_t) * 8 - 1)) return length;
    size_t remembered = length;  // index of the remembered '>', length when none
    for (size_t i = length; i-- > 0;) {
        const char c = text[i];
        if (c == '>') {
            if (i > 0) {
                const char before = text[i - 1];
                if (before == '/' || before == '?') return length - (i + 1);
                if (before == '<') return length - (i - 1);
                if (before == '-' && i > 1 && text[i - 2] == '-') return length - (i + 1);
            }
            // An earlier '>' replaces a later one, so the '<' found next is paired with the
            // nearest '>' after it.
            remembered = i;
        } else if (c == '<' && remembered != length) {
            if (i + 1 < length && text[i + 1] == '/') return length - (remembered + 1);
            return length - i;
        }
    }
    return length;
}

void sxml_parser::impl::parse(const char* part_name, const char* chunk, size_t length,
                              size_t& leftover, xml_node_t*& current,
                              const SXML_NODE_HANDLER& handler) {
    m_stopped = false;
    // Without a chunk the call only asks whether earlier input is still pending: a leftover of 0
    // passes, otherwise the text ended too soon. leftover is therefore read here as well as
    // written.
    if (!chunk) {
        if (leftover == 0) return;
        m_chunk = m_end = m_cursor = nullptr;
        m_counted = 0;
        fail__(nullptr, "incomplete xml text: ");
    }
    m_chunk = chunk;
    m_end = chunk + length;
    m_counted = 0;
    if (length == 0 || (length >> (sizeof(size_t) * 8 - 1))) {
        leftover = length;
        m_end = chunk;
        fail__(chunk, "incomplete xml text: ");
    }
    parse__(part_name, chunk, length, leftover, current, handler, false);
}

void sxml_parser::impl::finish(const char* part_name, const char* chunk, size_t length,
                               xml_node_t*& current, const SXML_NODE_HANDLER& handler) {
    m_stopped = false;
    // A consumed document element returns early: what follows it is read too.
    while (chunk && length) {
        size_t leftover = 0;
        // In final mode an incomplete construct throws, so bytes are left over only after a stop
        // or after a released document element, and each turn makes progress.
        parse__(part_name, chunk, length, leftover, current, handler, true);
        if (m_stopped) return;
        chunk += length - leftover;
        length = leftover;
    }
    // Every element must have closed: a truncated document is no document.
    if (current && (!current->closed || current->parent)) {
        // A closed node with a parent means that the parent still waits for its end tag, so the
        // parent is named.
        const xml_node_t* open = current->closed ? current->parent : current;
        m_cursor = m_end;
        fail__(m_end, std::string("incomplete xml text: element ") + (open->name ? open->name : "") +
                          " is not closed");
    }
}

// Reads one construct per turn until the chunk, the hint or the handler ends the loop. leftover
// counts the bytes the caller must pass again at the front of the next chunk; an incomplete
// construct is rolled back to its first byte and read again from there.
void sxml_parser::impl::parse__(const char* part_name, const char* chunk, size_t length,
                                size_t& leftover, xml_node_t*& current,
                                const SXML_NODE_HANDLER& handler, bool final) {
    m_part_name = part_name;
    m_chunk = chunk;
    m_end = chunk + length;
    m_counted = 0;
    m_stopped = false;
    // Constructs are started only before the hint; each one is read to its real end.
    const size_t hint = final ? length : length - get_cut_size__(chunk, length);
    const char* p = chunk;
    const char* const end = m_end;
    for (;;) {
        const char* const blanks = p;
        while (p < end && is_xml_space(*p)) ++p;
        if (p == end) {
            // Blanks among an open element's children may begin its text.
            const bool inside = current && (!current->closed || current->parent);
            leftover = !final && inside ? static_cast<size_t>(end - blanks) : 0;
            break;
        }
        if (static_cast<size_t>(p - chunk) >= hint) {
            // A text among children keeps the blanks it begins with (a
            // CDATA section, comment or processing instruction too, so "<!"
            // and "<?" keep them).
            const bool text = *p != '<' || end - p < 2 || p[1] == '!' || p[1] == '?';
            leftover = static_cast<size_t>(end - (text ? blanks : p));
            break;
        }
        // The reader knows names without prefix, so not where those are renamed.
        if (m_reader && current && !current->closed && !current->first_child && current->type <= 1 &&
            !default_renamed__()) {
            // A result of 0 means that the reader declined and the normal path goes on; a larger
            // count is clamped so that p cannot pass the end. The reader is asked only while the
            // open element has no child yet.
            const size_t taken = m_reader->read_content(current, p, static_cast<size_t>(end - p));
            if (taken) {
                p += std::min(taken, static_cast<size_t>(end - p));
                m_cursor = p;
                continue;
            }
        }
        // A CDATA section inside an element is text like any other, and a
        // comment or processing instruction that makes no node is passed
        // over within the text, which keeps the blanks before it.
        const bool inside = current && (!current->closed || current->parent);
        bool in_text = false;
        if (*p == '<' && inside) {
            try {
                in_text = text_markup_at__(p) != text_markup::none;
            } catch (const incomplete_data&) {
                m_cursor = blanks;
                if (final) fail__(blanks, "incomplete xml text: " + excerpt__(blanks));
                leftover = static_cast<size_t>(end - blanks);
                break;
            }
        }
        if (*p != '<' || in_text) {
            // Text among an open element's children (mixed content) is read
            // with the blanks before it; elsewhere it is an error.
            if (!inside) {
                m_cursor = p;
                fail__(p, "expected <: " + excerpt__(chunk));
            }
            const char* text = blanks;
            try {
                parse_mixed_text__(current, text);
            } catch (const incomplete_data&) {
                m_cursor = blanks;
                if (final) fail__(blanks, "incomplete xml text: " + excerpt__(blanks));
                leftover = static_cast<size_t>(end - blanks);
                break;
            }
            p = text;
            m_cursor = p;
            continue;
        }
        const char* const start = p;
        // Restored when the construct is incomplete, so that rereading it from its '<' does not
        // start from a half-updated position in the tree.
        xml_node_t* const saved = current;
        xml_node_t* node = nullptr;
        try {
            ++p;
            node = parse_node__(current, p);
        } catch (const incomplete_data&) {
            current = saved;
            m_cursor = start;
            if (final) fail__(start, "incomplete xml text: " + excerpt__(start));
            leftover = static_cast<size_t>(end - start);
            break;
        }
        m_cursor = p;
        if (!node) continue;
        if (node->type == 0 && !node->closed) {
            // The line on which the document element's start tag ends is line 1.
            count_lines_to__(m_tag_end);
            m_line = 1;
        }
        assign_node__(part_name, handler, node);
        const uint32_t status = node->status;
        if (status == static_cast<uint32_t>(status_t::done)) {
            // Only a closed node is released; one reported done while still open is kept for the
            // content that follows. True comes back for the document element alone and ends this
            // call.
            if (node->closed && release__(node, current)) {
                leftover = static_cast<size_t>(end - p);
                break;
            }
        } else if (status == static_cast<uint32_t>(status_t::stop)) {
            m_stopped = true;
            leftover = static_cast<size_t>(end - p);
            break;
        } else if (status == static_cast<uint32_t>(status_t::failed)) {
            std::string text = "An error occurred while assigning node: ";
            if (current && current->name) text += current->name;
            fail__(p, std::move(text));
        }
    }
    // Count the consumed bytes' line breaks and move the line start to the next
    // chunk's frame, where the leftover begins at offset 0.
    const size_t consumed = length - leftover;
    count_lines_to__(chunk + consumed);
    // With 80 bytes consumed and the last line starting at offset 70, m_line_start becomes -10, so
    // offset 0 of the next chunk is column 11.
    m_line_start -= static_cast<ptrdiff_t>(consumed);
    m_counted = 0;
    m_chunk = nullptr;
    m_end = nullptr;
}

// Unlinks a node the handler is done with, then climbs: a closed parent that is also done and has
// just lost its first child goes too. current ends at the node from which parsing continues: the
// previous sibling, the open parent or a closed ancestor not yet done, and null when no node
// remains. Returns true only for the document element, whose release clears the whole pool.
bool sxml_parser::impl::release__(xml_node_t* node, xml_node_t*& current) {
    if (node->type == 0) {
        m_pool.clear();
        current = nullptr;
        return true;
    }
    while (node->status == static_cast<uint32_t>(status_t::done)) {
        if (node->previous_sibling) {
            node->previous_sibling->next_sibling = nullptr;
            current = node->previous_sibling;
            return false;
        }
        xml_node_t* parent = node->parent;
        if (!parent) {
            m_pool.erase_node(node);
            current = nullptr;
            return false;
        }
        parent->first_child = nullptr;
        m_pool.erase_node(node);
        if (!parent->closed) {
            current = parent;
            return false;
        }
        node = parent;
    }
    current = node;
    return false;
}

// Releases a node only if it is both closed and marked done, and returns the node that then takes
// its place as current. An open or undone node comes back unchanged, and null gives null.
xml_node_t* sxml_parser::impl::erase_node__(xml_node_t* node) {
    if (!node) return nullptr;
    if (!node->closed) return node;
    xml_node_t* current = node;
    if (node->status == static_cast<uint32_t>(status_t::done))
        release__(node, current);
    return current;
}

void sxml_parser::impl::assign_node__(const char* part_name, const SXML_NODE_HANDLER& handler,
                                      xml_node_t* node) {
    // The message is built inside the catch blocks but thrown after them, so the handler's
    // exception is already gone when fail__ raises its own, carrying the position just past the
    // node.
    std::string failure;
    try {
        node->status = static_cast<uint32_t>(handler(node));
        return;
    } catch (const std::exception& e) {
        failure = e.what();
        failure += " ---at: ";
        failure += print_node__(part_name, node);
    } catch (...) {
        failure = print_node__(part_name, node);
        failure += "unknown error.";
    }
    fail__(m_cursor, std::move(failure));
}

std::string sxml_parser::impl::print_node__(const char* part_name, const xml_node_t* node) {
    // Asked first because column_at__ also brings m_line up to date; printing the line before it
    // could show an older number.
    const size_t column = column_at__(m_cursor);
    std::string text = part_name ? part_name : "";
    text += " line ";
    text += std::to_string(m_line);
    text += ", column ";
    text += std::to_string(column);
    text += " <";
    if (node && node->name) text += node->name;
    for (const node_attr_t* a = node ? node->attributes : nullptr; a; a = a->next) {
        text += ' ';
        text += a->name;
        text += "=\"";
        text += a->value;
        text += '"';
    }
    text += ">: ";
    return text;
}

// ---------------------------------------------------------------- positions

void sxml_parser::impl::count_lines_to__(const char* position) {
    if (!m_chunk || !position || position < m_chunk) return;
    const size_t target = static_cast<size_t>(position - m_chunk);
    // Counting only moves forward from m_counted, so repeated calls within one chunk do not count
    // a break twice, and a position already passed changes nothing.
    if (target <= m_counted) return;
    const char* from = m_chunk + m_counted;
    const char* to = position;
    // memchr skips the long runs without a line break quickly.
    size_t breaks = 0;
    for (const char brk : {'\n', '\r'}) {
        for (const char* p = from; p < to; ++p) {
            p = static_cast<const char*>(std::memchr(p, brk, static_cast<size_t>(to - p)));
            if (!p) break;
            ++breaks;
        }
    }
    if (breaks) {
        m_line += breaks;
        // Walks back to the byte after the last break: for "ab\ncd" and a position of 5, the line
        // starts at 3 and the column is 5 - 3 + 1 = 3.
        const char* last = to;
        while (last > from && last[-1] != '\n' && last[-1] != '\r') --last;
        m_line_start = last - m_chunk;
    }
    m_counted = target;
}

size_t sxml_parser::impl::column_at__(const char* position) {
    // Between chunks there is no position to measure, so the column comes from the carried line
    // start: -7 gives column 8. The min keeps a positive start from yielding a number below 1.
    if (!m_chunk || !position) return static_cast<size_t>(1 - std::min<ptrdiff_t>(m_line_start, 0));
    count_lines_to__(position);
    const ptrdiff_t offset = position - m_chunk;
    return static_cast<size_t>(offset - m_line_start + 1);
}

std::string sxml_parser::impl::excerpt__(const char* from) const {
    if (!from || !m_end || from >= m_end) return {};
    const char* stop = from;
    const char* limit = m_end - from > static_cast<ptrdiff_t>(excerpt_limit) ? from + excerpt_limit : m_end;
    while (stop < limit && *stop) ++stop;
    return std::string(from, stop);
}

void sxml_parser::impl::fail__(const char* position, std::string text,
                               const kiv::source_location& location) {
    // Must come before the throw reads m_line, because column_at__ counts the breaks up to the
    // position.
    const size_t column = column_at__(position);
    throw parsing_error(m_line, column, text, location);
}

}  // namespace kiv::xml::sxml
