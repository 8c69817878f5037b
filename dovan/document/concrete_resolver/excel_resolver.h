// The loader and saver of xlsx packages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/source/xml/sxml_parser.h"
#include "common/source/ziputil.h"
#include "dovan/document/archive_resolver.h"
#include "dovan/document/concrete_resolver/entry_deflater.h"

namespace kiv {

class xml_document_t;
class xml_end_check_t;
class xml_part_t;
class drawings_part_t;
struct relationship_t;

namespace xml {
class xml_writer;
}

// Moves one document between memory and an xlsx package. Made for one load
// or one save and destroyed after it; takes no locks.
//
// Loading reads [Content_Types].xml, then _rels/.rels, and walks the
// relationship files depth first: one part per internal relationship, its
// relationships read before its content, its XML streamed through the parser
// into the part's component, or its bytes kept when the part is not modelled.
// A relationship the part tables do not list, or do not allow under its
// parent, gives a kept part (saved back as read). External relationships and
// the calculation chain are skipped. A part named twice by one part's
// relationships is one part: bytes kept as read are shared by both
// relationships and saved once; a part read into the model is read once and
// the second relationship is left out, with a message (a sheet named twice
// is read for each relationship: a workbook may list it twice), as is a
// relationship naming another entry for a part of which its parent holds
// only one. Targets resolve as URI references do, ".." above the package
// root removed. A part whose target names no entry,
// or that has no content type and a relationship
// type that gives none, is left out with a message in the last message
// store, and the load goes on (the workbook itself fails the load); so is a
// relationship without Id, Type or Target. A part read into the model that
// is not well-formed XML keeps what was read before the fault, with a
// message naming it and the line (a VML drawing is kept as read; the
// workbook fails the load); so do a relationship file and [Content_Types].xml
// (find_parts_of_cut_relationships__ finds the workbook and its styles,
// shared strings and theme that a cut left unnamed; a sheet whose
// relationship a cut lost is left out, the messages naming the cut file). A part kept as read is
// held as the package stored it (deflated) and copied so when saved; one of
// an XML content type whose text ends before its root element closes is left
// out, with a message, as a part the package does not hold. What bytes kept
// as read name of a relationship that made no part is left out of them
// (drop_left_out_references__). The path of an external link's workbook is
// external whatever its TargetMode says. A part without a content type is read as
// its relationship type names it; one declared with another content type
// than its class's is read so too, or kept as read when nothing models it
// (a workbook of another content type fails the load); each with a message.
// A workbook that lists sheets of which none could be read fails the load.
// Every XML entry is read by namespace (the parser's canonical prefixes) and
// may begin with a byte-order mark; it must be UTF-8: one in UTF-16 or
// UTF-32, or declared in a single-byte encoding and holding bytes outside
// ASCII, fails the load with a message naming it and its encoding. Part
// names match without letter case, a backslash in an entry name reading as
// "/", the first of repeated entries counting (with a message). A package
// of ECMA-376 Strict is refused.
//
// Saving writes each part's entry with its sub-parts and relationship file
// depth first, each relationship file after the parts it lists (so that it
// names the entries they were saved under), then _rels/.rels and
// [Content_Types].xml, into a new file beside the file the path leads to (symbolic links
// followed) that replaces it only when everything was written and keeps its
// permissions. A path leading to anything but a regular file is refused.
class excel_resolver : public archive_resolver {
public:
    // parser_flags: the XML parser's option flags (0x301 to load, 0 to save).
    excel_resolver(xml_document_t& document, int parser_flags);
    ~excel_resolver() override;
    excel_resolver(const excel_resolver&) = delete;
    excel_resolver& operator=(const excel_resolver&) = delete;

    // Fills the document from the package at path. Throws archive_error for
    // the zip file, loading_error for a malformed package (the messages of
    // the loader), part_container_error, general_error for an unknown content
    // type, and the parser's and readers' errors unchanged. Parts made before
    // a failure stay in the document.
    void load(const char* path, bool resume) override;
    // Writes the document as an xlsx package at path. Every failure throws
    // with its own message (archive_error for the zip file and the path, the
    // writers' errors unchanged) and leaves an existing file at path as it
    // was: "Cannot save over <path>: it is not a regular file." for a folder,
    // device, FIFO or socket.
    void save(const char* path) override;

    int get_parser_flags() const { return parser_flags_; }

    // ---- tuning, for tests and benchmarks ----
    // Threads that deflate the saved entries (0: as many as the machine has,
    // at most 8; 1: none besides the caller's) and the zlib level.
    void set_deflate(unsigned threads, int level) {
        deflate_threads_ = threads;
        deflate_level_ = level;
    }
    // Bytes asked of the archive per read of an XML entry (at least 1).
    void set_read_size(size_t bytes) { read_size_ = bytes ? bytes : 1; }
    // XML entries of at least this many bytes are inflated on a thread of
    // their own while they are parsed (SIZE_MAX: none).
    void set_prefetch_size(size_t bytes) { prefetch_size_ = bytes; }
    // Whether components may read common children straight from the text
    // (rows' plain cells); off, every node goes through the parser.
    void set_read_content(bool on) { read_content_ = on; }
    // The longest construct (a start tag, one element's text) the read window
    // may grow to hold; past it the load fails with loading_error.
    void set_max_window(size_t bytes) { max_window_ = bytes < 16 ? 16 : bytes; }
    // The most parts one package may make (relationships that share entries
    // repeat their subtrees); past it the load fails with loading_error.
    void set_max_parts(size_t count) { max_parts_ = count; }

    // ---- loading steps ----
    void load__(const char* path, bool resume);
    // Reads [Content_Types].xml into the document's content types.
    void get_content_types__();
    // Creates and reads the parts of the part's relationships (null: the
    // package root), depth first.
    void load_referenced_parts__(xml_part_t* part);
    // Reads the part's relationship file (null: _rels/.rels) into its
    // container. One that is not well-formed keeps the relationships before
    // the fault, with a message naming it (find_parts_of_cut_relationships__).
    void get_relationships__(xml_part_t* part);
    // After a relationship file (null: _rels/.rels) cut before it names them:
    // the parts of which the package holds one, found by the content type
    // [Content_Types].xml declares for them alone (the workbook, else
    // xl/workbook.xml; a workbook's styles, shared strings and theme), each
    // with a message; nothing for a part the file names or that no single
    // declaration gives.
    void find_parts_of_cut_relationships__(xml_part_t* part);
    // The one entry [Content_Types].xml declares with the content type of
    // parts of that relationship type (any workbook type for the workbook),
    // else the usual name when nothing is declared and the package holds
    // it; empty when none, or when two are declared. A workbook, styles,
    // shared strings or theme is taken only from an entry whose root element
    // is one (a workbook, styleSheet, sst or theme): of the declared entries
    // the one that holds one, else the usual name when it holds one.
    // declared, when given, tells whether the entry is a declared one.
    std::string declared_entry__(std::string_view relationship, const char* usual_name,
                                 bool* declared = nullptr);
    // Whether the entry's root element has that local name (in any
    // namespace: each part's reader tells a foreign one; in any encoding,
    // which the part's reading tells), read from the entry's first bytes
    // once a load.
    bool has_root__(std::string_view entry, std::string_view local_name);
    // A package root whose relationships name no workbook entry the library
    // reads, while the package declares one: the relationship naming that
    // entry under a type the library does not read (or none) is read as the
    // workbook's, or the workbook's relationship naming no entry names it,
    // each with a message; nothing when no such relationship is there.
    void find_root_workbook__();
    // The archive's entry that a relationship target names, resolved against
    // the directory of the base target (null or empty: the package root), ".."
    // above the root removed; an empty view when the package has no such entry.
    std::string_view get_filename_in_zip__(const char* base_target, const char* target) const;
    // The entry of the cache definition that the workbook's pivot cache of
    // the pivot table's cacheId names; empty when none does.
    std::string_view pivot_cache_entry__(const xml_part_t& pivot);
    // Whether the relationship of a sheet names the drawing of its header and
    // footer pictures alone (drawingHF): that part is kept as read, with what
    // it names, apart from the sheet's drawing.
    bool header_footer_drawing__(const xml_part_t* part, const relationship_t& item) const;
    // Reads one part's content: raw bytes, or its XML through its node
    // handler. False when the part is left out after all (a part kept as
    // read whose text is cut): the caller removes it.
    bool get_part__(xml_part_t* part);
    // Streams one entry through a node handler (the parser is not reset).
    void get_xml_pcdata__(const char* entry_name, const xml::sxml::SXML_NODE_HANDLER& handler);
    // A leading byte-order mark of a part's first chunk becomes spaces:
    // EF BB BF three, FE FF and FF FE two.
    static void delete_bom__(char* buffer, size_t length);
    // The part loaded from that entry; null when none.
    xml_part_t* already_loaded__(std::string_view entry_name) const;
    void add_loaded_part__(std::string entry_name, xml_part_t* part);
    const std::vector<std::pair<std::string, xml_part_t*>>& get_loaded_parts() const { return loaded_; }
    void init__() {}
    // Node handler of [Content_Types].xml: every Override sets the document's
    // current format (grid for the grid-entity content type, else xlsx);
    // every node is kept (status 2).
    xml::sxml::status_t assign_node_for_content_type__(const xml::sxml::xml_node_t* node);

    // ---- saving steps ----
    // Writes one part, its sub-parts and its relationship file.
    void save_part__(xml_part_t* part);
    // Writes the part's children (of a worktable child: its children).
    void save_referenced_parts__(xml_part_t* part);
    // The entry name the part's constants and position give (a kept part:
    // the name it was read from).
    std::string generate_filename_in_zip__(const xml_part_t* part) const;
    // Writes the relationship file of a part (null: _rels/.rels).
    void save_relationship__(xml_part_t* part);
    // Writes [Content_Types].xml from the entries written.
    void save_content_type__();
    // The saved part that is this part or is_same_as it; null when none.
    xml_part_t* already_saved__(const xml_part_t* part) const;
    const std::vector<xml_part_t*>& get_saved_parts() const { return saved_; }

private:
    // Streams one entry through the handler with the window growing for long
    // constructs; with bom, the first chunk loses its byte-order mark.
    // Answers the parser's current node at the end (reached_ holds it also
    // after a failure). The bytes count towards the package's limit.
    xml::sxml::xml_node_t* read_xml__(std::string_view entry, const xml::sxml::SXML_NODE_HANDLER& handler,
                                      bool bom);
    // What reading one XML entry came to: the parser's node at the end, or at
    // a fault of well-formedness the parser's error, its reason on one short
    // line and the root element reached (null: none).
    struct xml_read_t {
        xml::sxml::xml_node_t* current = nullptr;
        std::exception_ptr error;
        std::string fault;
        xml::sxml::xml_node_t* root = nullptr;
    };
    // read_xml__ of a part, a relationship file or the content types (the
    // first chunk losing its byte-order mark), where a fault of
    // well-formedness ends the reading and not the load: what the handler
    // took before it stays, and the nodes read stay in the parser.
    xml_read_t read_xml_to_fault__(std::string_view entry, const xml::sxml::SXML_NODE_HANDLER& handler);
    // Reads the whole entry as the part's raw bytes: plain, or packed as the
    // package stores them (inflated once, as a stream, to check them). The
    // check, when given, sees the content as it streams past.
    void read_raw__(xml_part_t* part, std::string_view entry, bool packed = false,
                    xml_end_check_t* check = nullptr);
    // Keeps a part as read (read_raw__): packed when nothing reads its bytes
    // (no component). False, with a message, for an XML text that ends
    // before its root element closes: the part is left out.
    bool keep_as_read__(xml_part_t* part, std::string_view entry);
    // Makes the part of one relationship: through the part tree, else a kept
    // part; null when the parent declines it.
    xml_part_t* create_child__(xml_part_t* part, const relationship_t& item, std::string_view entry);
    // Once a kept part is read: the message that its relationship (of the
    // file `rels_file`) has a type none of the tables lists while the
    // package declares the part as a kind they do; nothing otherwise, nor
    // for the document properties at the package root (at_root).
    void report_unread_type__(const relationship_t& item, std::string_view entry, const std::string& rels_file,
                              bool at_root);
    // What the part's bytes kept as read name of its relationships that made
    // no part (left out at load, whatever the reason) is left out of them
    // (drop_relationship_references), so that the saved copy names only
    // relationships it writes.
    void drop_left_out_references__(xml_part_t* part);
    void count_bytes__(uint64_t bytes, std::string_view entry);
    // Reads a sheet's second drawing (named by `item`, at `entry`) with its
    // children and joins it to the sheet's first.
    void join_drawing__(drawings_part_t& first, const relationship_t& item, std::string_view entry);
    // Refuses a workbook that lists sheets of which none could be read.
    void check_sheets_read__() const;

    // The entry name of a part, unique in the package; the first call fixes it.
    const std::string& entry_name__(const xml_part_t* part);
    // Opens an entry for writing; answers the sink that writes into it. With
    // declare, the entry starts with the XML declaration when its text does not.
    using sink_t = std::function<void(const char*, uint32_t)>;
    sink_t open_entry__(const std::string& name, bool declare);
    void close_entry__();
    // Records the written entry's content type.
    void register_content_type__(const xml_part_t* part, const std::string& name);
    void write_relationship__(xml::xml_writer& w, std::string_view id, std::string_view type,
                              std::string_view target, bool external) const;
    void save_package__();
    // Takes the ids of the top-level signature origins (so that they are not
    // saved) and numbers the other top-level parts again; leaves a message.
    void leave_out_signatures__();
    // After a part's children were numbered: a message naming the
    // relationships its kept elements name that the save does not hold.
    void report_lost_relationships__(const xml_part_t& part);

    xml_document_t& document_;
    int parser_flags_;
    zip_archive archive_;
    xml::sxml::sxml_parser parser_;
    std::vector<std::pair<std::string, xml_part_t*>> loaded_;
    std::unordered_map<std::string, xml_part_t*> loaded_index_;
    std::unordered_set<const xml_part_t*> loaded_parts_;
    std::vector<xml_part_t*> saved_;
    // The saved parts again: all of them for the identity test, and those
    // holding raw bytes by their buffer, in saving order: another part can be
    // the same only as a part that holds its buffer.
    std::unordered_set<const xml_part_t*> saved_set_;
    std::unordered_map<const void*, std::vector<xml_part_t*>> saved_raw_;

    // loading
    size_t read_size_ = size_t{64} << 10;
    size_t max_window_ = size_t{64} << 20;
    size_t prefetch_size_ = size_t{1} << 20;
    bool read_content_ = true;
    size_t max_parts_ = 200000;
    size_t parts_made_ = 0;
    uint64_t bytes_read_ = 0;
    std::vector<std::string> entry_chain_;  // entries of the parts being loaded, outermost first
    xml::sxml::xml_node_t* reached_ = nullptr;  // the node the last read of XML reached
    // Why each relationship of the workbook that made no part was left out, by its id.
    std::unordered_map<std::string, std::string> left_out_;
    // Sheet entries that list a sheet part again read copies of it: the
    // cells of the sheets read once (each counting at least one) bound the
    // cells the copies add, so that a small file cannot make a workbook of
    // any size. The entries past the bound are left out.
    uint64_t sheet_cells_ = 0;
    uint64_t copied_cells_ = 0;
    size_t copies_left_out_ = 0;
    std::string first_copy_left_out_;  // the first entry left out, for the message
    // The local name of each entry's root element, once asked (empty: none
    // told): a relationship without Type that its content type makes the
    // workbook's, and the parts the root's fallbacks and a cut relationship
    // file look for, are taken only from an entry whose root element is one.
    std::unordered_map<std::string, std::string> entry_roots_;
    // The cache definition entries the workbook's pivot caches name, by
    // cacheId; made when a pivot table first needs one.
    std::optional<std::unordered_map<std::string, std::string>> pivot_cache_entries_;

    // saving
    std::unique_ptr<entry_deflater_t> deflater_;
    unsigned deflate_threads_ = 0;
    int deflate_level_ = 6;
    std::unordered_map<const xml_part_t*, std::string> names_;
    std::unordered_set<std::string> used_names_;  // in lower case: part names ignore letter case
};

}  // namespace kiv
