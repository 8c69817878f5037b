// The incremental XML parser: node records, the node arena and the parser
// that reads XML text chunk by chunk and hands every node to a handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "common/include/errors.h"

namespace kiv::xml::sxml {

// One attribute of a parsed node. Texts are NUL-terminated copies in the arena.
struct node_attr_t {
    uint32_t prefix_length;  // bytes before the first ':'; 0 without one and for "xml:"/"xmlns:" names
    char* name;              // qualified name as written
    char* value;             // value after reference decoding
    node_attr_t* next;       // next attribute of the node (the list runs last-written first)
};

// One parsed node. Only kinds 0, 1 and 2 are linked into the tree.
struct xml_node_t {
    uint32_t type;           // 0 document element, 1 element, 2 text data, 3 CDATA, 4 comment,
                             // 5 XML declaration, 6 DOCTYPE, 7 processing instruction
    uint32_t status;         // the handler's last answer for this node; 2 before the first call
    uint8_t closed;          // 1 once the element is complete (text-data nodes are created closed)
    uint8_t has_prefix;      // 1 when the element name holds a ':'
    uint8_t alternate;       // markup compatibility: the alternate_* bits below
    uint8_t wrappers;        // this node and its ancestors that are alternate_wrapper (at most 255)
    uint32_t prefix_length;  // bytes before the first ':' of the name; 0 without prefix
    uint32_t depth;          // linked nodes: 1 for a node without parent, else the parent's depth + 1;
                             // 0 for a node never linked
    char* name;              // qualified name as written; PI target; null when none
    char* value;             // decoded element text, or the body of a comment, CDATA, PI, DOCTYPE
    node_attr_t* attributes; // head of the attribute list, null when none
    xml_node_t* parent;
    xml_node_t* first_child;
    xml_node_t* previous_sibling;
    xml_node_t* next_sibling;
    xml_node_t* top;         // the ancestor (or the node itself) at depth 2; null at depth 0 and 1
};

// Markup compatibility (mc:AlternateContent) inside the part's records, below
// the root's children: a block is read once, through the first mc:Choice
// whose Requires names only namespaces the readers read, else through its
// mc:Fallback. The parser marks the block's elements as it links them; the
// tree keeps them all, so that a block kept as read is kept whole. Only
// elements of the mc namespace are looked at: a node of a part without
// blocks takes no more than its parent's marks.
// An mc:AlternateContent at depth 3 or more, or its mc:Choice or mc:Fallback:
// readers see its children as children of the element holding the block.
inline constexpr uint8_t alternate_wrapper = 1;
// A node in a branch the block is not read through.
inline constexpr uint8_t alternate_passed = 2;
// On an mc:AlternateContent: one of its branches is read.
inline constexpr uint8_t alternate_chosen = 4;
// On an mc:AlternateContent: a Choice came before the branch read (or there
// is none) that requires a namespace the readers do not read. What is read
// stands in for content the model cannot hold: a reader that keeps elements
// as read keeps the element holding the block whole (holds_unread_choice).
inline constexpr uint8_t alternate_unread = 8;

// The parser's bump arena: blocks of 16384 bytes (or of the request's size when
// larger) chained from the oldest to the newest. Memory goes back only by
// rewinding to a node, by clear(), by handing the chain out or by destruction.
// An exhausted allocator surfaces as its own exception; the arena is then unchanged.
struct xml_pool_t {
    // The header at the start of every block (8-byte aligned in the raw allocation).
    struct header_t {
        char* raw;           // start of the block's raw allocation
        size_t size;         // the block's nominal size
        header_t* previous;  // older block or null
        header_t* next;      // newer block or null
    };

    using allocate_fn = void* (*)(size_t);
    using free_fn = void (*)(void*);

    allocate_fn allocate_hook = nullptr;  // null: new char[]
    free_fn free_hook = nullptr;          // null: delete[]
    size_t block_size = 16384;
    header_t* first_block = nullptr;
    header_t* current_block = nullptr;
    char* fill_position = nullptr;

    xml_pool_t() = default;
    ~xml_pool_t();
    xml_pool_t(const xml_pool_t&) = delete;
    xml_pool_t& operator=(const xml_pool_t&) = delete;

    // Installs the hooks used by every later block allocation and release.
    void set_allocator(allocate_fn allocate, free_fn release);
    // Raw memory of n bytes through the hook, else new char[n].
    void* allocate_raw__(size_t n);
    // n bytes of arena space at the given alignment (a power of two, at most 8).
    // Sizes whose block would not fit a size_t throw std::bad_alloc, as every
    // request below does; the arena is then unchanged.
    void* allocate_aligned__(size_t alignment, size_t n);
    // A zeroed node with type 1 and status 2.
    xml_node_t* allocate_node();
    // Copies length bytes plus a NUL into the arena as the node's name.
    bool allocate_node_name(xml_node_t* node, const char* text, size_t length);
    // The same for the node's value.
    void allocate_node_value(xml_node_t* node, const char* text, size_t length);
    // A new attribute at the head of the node's list with NUL-terminated copies;
    // null (and nothing allocated) when node is null. prefix_length is left 0.
    node_attr_t* allocate_attribute(xml_node_t* node, const char* name, size_t name_length,
                                    const char* value, size_t value_length);
    // length bytes holding a copy of text (no terminator added); length 0 copies
    // the NUL-terminated text with its NUL; a null text gives uninitialised space.
    char* allocate_string(const char* text, size_t length);
    // Rewinds the arena to the node: it and everything allocated after it are released.
    // Nothing changes when the node does not lie in this arena's chain.
    void erase_node(xml_node_t* node);
    // Releases every block; hooks and block_size stay.
    void clear();
    // Hands the whole chain to the caller and leaves the arena empty (null when empty).
    header_t* shift_out_allocated_space();
    // Releases a chain taken by shift_out_allocated_space (null is ignored).
    void free_allocated_space(header_t* chain);
    // Bytes reserved by the blocks of the chain (nominal sizes added up).
    size_t reserved_size() const;

private:
    void free_block__(header_t* block);
};

// The handler's answer, stored in the node's status. Any other value acts as kept.
enum class status_t : uint32_t {
    kept = 0,     // the node stays in the tree
    done = 1,     // the node is consumed and released once it is closed
    skipped = 2,  // as kept; the initial status of every node
    stop = 3,     // parse returns at once
    failed = 4,   // parse throws a parsing_error
};

// Option flags of the parser (bits of the constructor's int). A CDATA
// section inside an element is text: its content, as written but for its
// line ends, joins the text around it in order ("a<![CDATA[b]]>c" reads
// "abc"), trimming and collapsing leave it alone, and it makes no node of
// its own; only one outside every element is a CDATA node (kind 3, without
// sxml_no_text_nodes) or is skipped. A comment or processing instruction
// inside an element that the flags make no node of (without
// sxml_comment_nodes, sxml_pi_nodes) is no part of the text: the text on
// either side of it joins ("a<!--x-->b" reads "ab"). Text that
// shares an element with child elements (mixed content, "Multi<br/>Line") is
// always made text-data nodes among the children, whatever the flags, so
// that a tree written out again keeps it; those nodes are not handed to the
// handler, and the element itself has no value.
enum : int {
    sxml_no_text_nodes = 0x001,
    sxml_no_element_values = 0x002,
    sxml_no_references = 0x004,
    sxml_byte_references = 0x008,
    sxml_declaration_node = 0x010,
    sxml_comment_nodes = 0x020,
    sxml_doctype_node = 0x040,
    sxml_pi_nodes = 0x080,
    sxml_check_prefixes = 0x100,
    sxml_check_end_tags = 0x200,
    sxml_trim_text = 0x400,
    sxml_collapse_spaces = 0x800,
    // Names are read by namespace: every element and attribute name takes the
    // prefix that its namespace's URI has in the list of known namespaces
    // (xml_namespaces.h), whatever prefix the text binds it to ("x:worksheet"
    // bound to the spreadsheet namespace reads "worksheet", "ns1:id" bound to
    // the relationships namespace "r:id"). A prefix of the list bound to
    // another URI, and a default namespace that is not the listed one, take
    // the prefix with "_" after it ("ns_" for the default), so that their
    // names match no known one. Declarations (and the prefix lists of
    // markup-compatibility attributes) are renamed alike, so that a parsed
    // tree written out again means what the text meant. Elements without any
    // namespace keep their names.
    sxml_canonical_prefixes = 0x1000,
};

// A failure of the parser. what() reads
// "XML parsing error(line:<line> column:<column>): <text>".
class parsing_error : public general_error {
public:
    parsing_error(size_t line, size_t column, const std::string& text,
                  const kiv::source_location& location = kiv::source_location::current());
    size_t line;
    size_t column;
};

using SXML_NODE_HANDLER = std::function<status_t(const xml_node_t*)>;

// Reads the children of an open element straight from the text, in place of
// the parser, where the handler's owner knows a common form of them well.
class content_reader {
public:
    virtual ~content_reader() = default;
    // Called when `element` is the current node, open and without children,
    // and its content goes on with text[0, length). Answers how many bytes it
    // took from the front: whole child elements only (with the white space
    // between them), never the element's end tag nor a construct it cannot
    // see end; 0 leaves everything to the parser. Taken children make no
    // nodes and do not reach the handler, so the reader does what the
    // handler would have done with them; it must take nothing whose
    // handling could fail, so that the parser reports such a failure.
    virtual size_t read_content(const xml_node_t* element, const char* text, size_t length) = 0;
};

// Reads a document as a series of chunks. For each document: init(), a current
// node variable set to null, then parse() once per chunk, each chunk starting
// with the bytes the previous call left over. Not for use by two threads at once;
// two parsers may run on two threads.
class sxml_parser {
public:
    class impl;

    explicit sxml_parser(int flags);
    ~sxml_parser();
    sxml_parser(const sxml_parser&) = delete;
    sxml_parser& operator=(const sxml_parser&) = delete;

    // Prepares for a new document: clears the arena and forgets the declared prefixes.
    void init();

    // Parses the chunk up to the last point where complete markup ends, calling the
    // handler for every node. leftover receives the number of bytes at the chunk's
    // end that were not parsed (they start the next chunk); it may equal length
    // when no complete construct fits yet: the caller then appends more bytes.
    // A null chunk is the end-of-document call: it fails unless leftover is 0.
    // Throws parsing_error.
    void parse(const char* part_name, const char* chunk, size_t length, size_t& leftover,
               xml_node_t*& current, const SXML_NODE_HANDLER& handler);

    // Parses the last bytes of a document (the final leftover) to their end and
    // checks that every element has closed; fails with "incomplete xml text: "
    // otherwise. A stop answer of the handler ends it early without the check.
    void finish(const char* part_name, const char* chunk, size_t length, xml_node_t*& current,
                const SXML_NODE_HANDLER& handler);

    // Reads a whole document through reader (which fills up to n bytes at dest and
    // returns the count, 0 at the end), growing its window for long constructs up to
    // max_window bytes, past which it fails with "incomplete xml text: ".
    // Returns false when the handler answered stop, true otherwise.
    using reader_fn = std::function<size_t(char* dest, size_t n)>;
    bool parse_stream(const char* part_name, const reader_fn& reader, xml_node_t*& current,
                      const SXML_NODE_HANDLER& handler,
                      size_t max_window = default_max_window);
    static constexpr size_t default_max_window = size_t{64} << 20;

    // Installs the reader of open elements' content (null: none, the default);
    // init() keeps it.
    void set_content_reader(content_reader* reader);

    // Hands every node built so far to the caller (see xml_pool_t::shift_out_allocated_space).
    xml_pool_t::header_t* shift_nodes_out();
    // Releases a chain taken by shift_nodes_out.
    void remove_nodes(xml_pool_t::header_t* chain);

    // Bytes the arena holds in blocks now.
    size_t arena_size() const;

    // With sxml_canonical_prefixes: the namespace URI of the current
    // document's element, once its start tag has been read; empty before and
    // for an element without namespace.
    std::string_view document_namespace() const;

    impl& get_impl() { return *impl_; }

private:
    std::unique_ptr<impl> impl_;
};

}  // namespace kiv::xml::sxml
