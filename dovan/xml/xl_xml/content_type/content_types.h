// The content types of a package: the parsed [Content_Types].xml while a
// package loads, the entries written while one saves, and the table of the
// content types the library knows.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/source/xml/sxml_parser.h"

namespace kiv::xml {

// One per document; used by one thread at a time. The static table may be
// read from any thread.
class content_types_t {
public:
    using saved_map = std::map<std::string, std::string_view>;

    content_types_t();
    // Releases a parse still held (see release_nodes).
    ~content_types_t();
    content_types_t(const content_types_t&) = delete;
    content_types_t& operator=(const content_types_t&) = delete;

    // ---- loading ----
    // Takes ownership of the parser arena chain that holds the parsed
    // [Content_Types].xml; null forgets the chain without releasing it.
    void take_nodes_mem(sxml::xml_pool_t::header_t* chain) { nodes_mem_ = chain; }
    sxml::xml_pool_t::header_t* get_nodes_mem() const { return nodes_mem_; }
    // The Types element of that parse.
    void set_root(const sxml::xml_node_t* root) {
        root_ = root;
        forget_lookup__();
    }
    const sxml::xml_node_t* get_root() const { return root_; }
    // Releases the held chain and forgets it and the root.
    void release_nodes();

    // The content type declared for a part name (a zip entry name without the
    // leading "/"): an Override whose PartName, less its first character,
    // equals the name (exactly, else without regard to ASCII letter case, as
    // part names are compared); else a Default whose Extension equals the
    // name's extension (the same way). Null when nothing matches, for a null
    // name and without a parse. The text lives in the parse. `by_default`,
    // when given, tells whether the answer came from a Default.
    const char* get_type(const char* part_name, bool* by_default = nullptr) const;

    // ---- saving ----
    // Records the content type of an entry name or extension (a view of the
    // part's own text, so valid while the parts live); a key already present
    // keeps its first content type.
    void save(std::string_view key, std::string_view content_type);
    // Records the content type of one entry name, to be written as an
    // Override whatever its content type; the first one recorded stays.
    void save_override(std::string_view entry_name, std::string_view content_type);
    // The content type recorded under a key by save; null when none.
    const std::string_view* find_saved(std::string_view key) const;
    // Empties both records.
    void clear() {
        saved_.clear();
        overrides_.clear();
    }
    saved_map::const_iterator begin() const { return saved_.begin(); }
    saved_map::const_iterator end() const { return saved_.end(); }
    const saved_map& get_overrides() const { return overrides_; }

    // ---- the table of known content types ----
    // The table's own copy of the content type (read up to a NUL); empty when unknown.
    std::string_view get_content_type(std::string_view content_type) const;
    // 0: the part is XML and is parsed; 2: it is kept as raw bytes. Throws
    // general_error "Content type: " + type + " error." when unknown.
    int get_open_mode(std::string_view content_type) const;
    // The extension (without the dot) entries of that type carry: "xml" for an
    // XML type without one of its own, empty for "application/binary". Throws
    // like get_open_mode.
    std::string_view get_extension(std::string_view content_type) const;

private:
    // get_type's answers by part name and by extension, made from the parse
    // on the first question, so that a package of many parts is not scanned
    // once per part. Views of the parse's texts.
    struct lookup_t {
        std::unordered_map<std::string_view, const char*> by_name;
        std::unordered_map<std::string_view, const char*> by_extension;
        // The same in ASCII lower case: names and extensions ignore letter
        // case where no exact match answers.
        std::unordered_map<std::string, const char*> by_folded_name;
        std::unordered_map<std::string, const char*> by_folded_extension;
        bool cut = false;  // an attribute without value ends every search
        bool made = false;
    };
    void make_lookup__() const;
    void forget_lookup__() { lookup_ = lookup_t{}; }

    sxml::xml_pool_t::header_t* nodes_mem_ = nullptr;
    const sxml::xml_node_t* root_ = nullptr;
    mutable lookup_t lookup_;
    saved_map saved_;
    saved_map overrides_;
};

}  // namespace kiv::xml
