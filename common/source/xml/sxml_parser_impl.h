// The parser's implementation: the chunk driver and the markup readers.
// Every member is usable on its own; the parser is the library's only caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/source/xml/sxml_parser.h"

namespace kiv::xml::sxml {

// Hashes std::string and std::string_view alike, so that sets and maps keyed
// by strings are searched with a view of the text.
struct text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

class sxml_parser::impl {
public:
    explicit impl(int flags) : m_flags(flags) {}

    static constexpr size_t npos = static_cast<size_t>(-1);
    // Up to this many declared prefixes or bindings are searched in turn,
    // past it through their hash tables.
    static constexpr size_t few_names = 16;

    xml_pool_t m_pool;                    // every node of the current document
    const int m_flags;                    // option flags, fixed for the parser's life
    std::vector<std::string> m_prefixes;  // namespace prefixes declared since init()
    // The same prefixes, searched once there are more than a few of them.
    std::unordered_set<std::string, text_hash, std::equal_to<>> m_prefix_set;
    const char* m_cursor = nullptr;       // next byte to read in the current chunk
    const char* m_end = nullptr;          // end of the current chunk

    // Line counters of this parser, for error positions only. Line breaks are
    // counted lazily up to the position an error or a node description needs.
    size_t m_line = 1;             // line number reached at m_counted
    ptrdiff_t m_line_start = 0;    // offset of the line's first byte from m_chunk (negative: an earlier chunk)
    const char* m_chunk = nullptr; // first byte of the current chunk
    size_t m_counted = 0;          // bytes of the chunk whose line breaks are counted
    bool m_stopped = false;        // the handler answered stop in the last call
    const char* m_tag_end = nullptr;  // just past the '>' of the last start tag read

    std::string m_scratch;         // the text or value being decoded
    std::string m_name_scratch;    // a name being renamed

    // Namespace declarations in scope (sxml_canonical_prefixes only), the
    // innermost last.
    // Its texts lie in the arena, in the declaring element's attribute (or
    // static), and live as long as that element is open, as the binding does.
    struct binding_t {
        std::string_view prefix;  // as written; empty for the default namespace
        std::string_view uri;
        std::string_view output;  // the prefix names bound to it take
        uint32_t depth;           // depth of the declaring element
        size_t shadowed;          // the binding of the same prefix it hides; npos when none
        bool renamed;             // settled with an output other than its prefix (counted in m_renamed)
        bool known;               // the namespace is a listed one, which gives the output
    };
    std::vector<binding_t> m_bindings;
    // Each prefix in scope to its innermost binding (an index into m_bindings),
    // so that a name finds its namespace at once however many are declared.
    std::unordered_map<std::string_view, size_t, text_hash, std::equal_to<>> m_binding_top;
    size_t m_renamed = 0;             // bindings whose output is not their prefix
    uint32_t m_declaring_depth = 0;   // depth of the element whose attributes are read; 0: none
    std::string m_document_namespace; // namespace of the document element
    const char* m_part_name = nullptr;   // the part being read, for messages
    // The attributes of the tag being read, for the look for repeats.
    std::vector<node_attr_t*> m_attribute_scratch;
    std::unordered_set<std::string_view, text_hash, std::equal_to<>> m_attribute_names;
    content_reader* m_reader = nullptr;  // takes open elements' content where it can

    // Thrown inside a chunk when a construct runs past the chunk's end; the
    // driver rolls back to the construct's start and keeps it as leftover.
    struct incomplete_data {};

    // ---- driver ----
    void init();
    void parse(const char* part_name, const char* chunk, size_t length, size_t& leftover,
               xml_node_t*& current, const SXML_NODE_HANDLER& handler);
    // final: parse to the chunk's end; a construct running past it is an error.
    void parse__(const char* part_name, const char* chunk, size_t length, size_t& leftover,
                 xml_node_t*& current, const SXML_NODE_HANDLER& handler, bool final);
    void finish(const char* part_name, const char* chunk, size_t length, xml_node_t*& current,
                const SXML_NODE_HANDLER& handler);
    xml_pool_t::header_t* shift_nodes_out() { return m_pool.shift_out_allocated_space(); }
    void remove_nodes(xml_pool_t::header_t* chain) { m_pool.free_allocated_space(chain); }

    // Bytes after the last point where markup can be seen to end by a backward
    // scan: 3 for "<x/>abc" and "</x>abc", 6 for "<x>abc", the length when there
    // is none (or when the length has its top bit set), 0 for an empty text.
    static size_t get_cut_size__(const char* text, size_t length);
    // Releases a consumed closed node and returns the new current node.
    xml_node_t* erase_node__(xml_node_t* node);
    // Calls the handler and stores its answer in node->status; exceptions become parsing_error.
    void assign_node__(const char* part_name, const SXML_NODE_HANDLER& handler, xml_node_t* node);
    // "<part> line <l>, column <c> <name a="v" ...>: "
    std::string print_node__(const char* part_name, const xml_node_t* node);

    // ---- markup readers (cursor arguments are advanced past what they read) ----
    xml_node_t* parse_node__(xml_node_t*& current, const char*& cursor);
    xml_node_t* parse_element__(xml_node_t*& current, const char*& cursor);
    void parse_node_attributes__(xml_node_t* node, const char*& cursor);
    // An attribute written more than once in one start tag: the first
    // written is kept and the others are taken out of the node, with one
    // message for the element. In one pass, so that a tag of many repeats
    // costs as much as its length.
    void drop_repeated_attributes__(xml_node_t* node, size_t count, const char* position);
    void parse_node_contents__(xml_node_t* node, const char*& cursor);
    const char* parse_node_data__(xml_node_t* node, const char*& cursor, const char* content);
    // Reads text from content up to the next '<' (or NUL), decoded as the
    // flags ask; the cursor ends there. The text may live in m_scratch.
    std::string_view read_text__(const char*& cursor, const char* content);
    // An element whose text is followed by a child: the text becomes a
    // text-data node, its first child, and the element has no value.
    void as_mixed_content__(xml_node_t* node);
    // Text between the children of an open element (mixed content) becomes
    // a text-data node after the current node; white space alone makes none.
    void parse_mixed_text__(xml_node_t*& current, const char*& cursor);
    bool parse_end_label__(xml_node_t* element, const char*& cursor);
    // What the '<' at p begins inside an element, as its text sees it: a
    // CDATA section (text), a comment or processing instruction that the
    // flags make no node of (skipped, so that the text around it joins), or
    // other markup, which ends the text. Throws incomplete_data when the
    // chunk ends before that can be told.
    enum class text_markup : int { none = 0, cdata, comment, pi };
    text_markup text_markup_at__(const char* p) const;
    // Past the comment or processing instruction at p (a '<'); throws
    // incomplete_data when the chunk ends before its end.
    const char* skip_text_markup__(const char* p, text_markup kind);
    xml_node_t* parse_xml_declaration__(const char*& cursor);
    xml_node_t* parse_pi__(const char*& cursor);
    xml_node_t* parse_comment__(const char*& cursor);
    xml_node_t* parse_cdata__(const char*& cursor);
    xml_node_t* parse_doctype__(const char*& cursor);
    // Appends one character reference; code point 0 and, without byte references,
    // code points above 0x10FFFF fail with "invalid numeric character entity: {}".
    void insert_coded_character__(std::string& out, const char* reference, uint32_t code_point,
                                  int flags);
    void add_namespace_prefix__(const char* text, size_t length);
    bool get_defined_prefix__(const char* text, size_t length) const;
    void append_node__(xml_node_t*& current, xml_node_t* node);

    // ---- namespaces (sxml_canonical_prefixes) ----
    // Adds a declaration of the element being read to the scope; both texts
    // must lie in the arena (the declaration's attribute).
    void push_binding__(std::string_view prefix, std::string_view uri, uint32_t depth);
    // Drops the innermost binding.
    void pop_binding__();
    // The prefix with "_" after it ("ns_" for the default namespace), which
    // matches no listed prefix; in the arena.
    std::string_view marked_prefix__(std::string_view prefix);
    // Gives the element's own declarations, from `first` on, their outputs;
    // where two of them would give one prefix to two namespaces, the one
    // the element's own name uses (its prefix, `element_prefix`) keeps it.
    void settle_bindings__(size_t first, std::string_view element_prefix);
    // The innermost binding of a prefix; null when none.
    const binding_t* find_binding__(std::string_view prefix) const;
    // The name as its namespace's output prefix gives it; the name itself
    // when nothing changes. The result may live in m_name_scratch.
    std::string_view output_name__(std::string_view name, uint32_t prefix_length);
    // Renames the element, its attributes and its declarations; `first` is
    // the first binding the element declares.
    void rename_node__(xml_node_t* node, size_t first);
    // Drops the bindings of elements at `depth` and deeper.
    void close_scope__(uint32_t depth);
    // Whether unprefixed element names are renamed in the current scope.
    bool default_renamed__() const;

    // ---- helpers ----
    bool release__(xml_node_t* node, xml_node_t*& current);
    void count_lines_to__(const char* position);
    size_t column_at__(const char* position);
    std::string excerpt__(const char* from) const;
    [[noreturn]] void fail__(const char* position, std::string text,
                             const kiv::source_location& location = kiv::source_location::current());
    void set_text__(xml_node_t* node, const char* text, size_t length);
    // The text with each CR LF pair and each lone CR read as LF: the text
    // itself when it holds no CR, else a copy in m_scratch.
    std::string_view line_ends__(const char* text, size_t length);
    // Reads an attribute value up to the quote; returns the decoded bytes.
    std::string_view read_value__(const char*& cursor, char quote);
    // Scans to the first occurrence of the terminator; the cursor ends after it.
    const char* scan_to__(const char*& cursor, std::string_view terminator, bool nul_fails,
                          const char* construct);
    // Whether the bytes at p begin with the literal; throws incomplete_data when the
    // chunk ends before that can be told.
    bool starts_with__(const char* p, std::string_view literal, bool ignore_case) const;
};

inline sxml_parser::impl::text_markup sxml_parser::impl::text_markup_at__(const char* p) const {
    if (m_end - p < 2) throw incomplete_data{};
    const char c = p[1];
    if (c == '!') {
        if (m_end - p < 3) throw incomplete_data{};
        if (p[2] == '[') return starts_with__(p + 2, "[CDATA[", false) ? text_markup::cdata : text_markup::none;
        if (p[2] == '-' && !(m_flags & sxml_comment_nodes))
            return starts_with__(p + 2, "--", false) ? text_markup::comment : text_markup::none;
        return text_markup::none;
    }
    if (c == '?' && !(m_flags & sxml_pi_nodes)) return text_markup::pi;
    return text_markup::none;
}

}  // namespace kiv::xml::sxml
