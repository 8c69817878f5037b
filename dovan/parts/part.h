// One part of a package: its class constants, type id, relationship ids and
// target, its content component, its raw bytes and the writers that save it,
// and its child parts. The base of the 77 part classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/source/packed_content.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/ziputil.h"
#include "dovan/document/file_format.h"
#include "dovan/parts/part_types.h"
#include "dovan/parts/subpart_container.h"

namespace kiv {

class component_base_t;
class output_handler;
class workbook_t;
class xml_document_t;

namespace xml {
class xml_writer;
}

// The ids "rId<n>" from a first number up that a set of ids taken does not
// hold: the ids of relationships numbered after a part's children (a
// sheet's external hyperlinks). The set (not owned) may be null.
class relationship_ids_t {
public:
    explicit relationship_ids_t(unsigned long first = 1, const std::unordered_set<std::string>* taken = nullptr)
        : number_(first), taken_(taken) {}
    // The next id; the number goes past it.
    std::string next();
    // The number the next id is looked for from.
    unsigned long next_number() const { return number_; }

private:
    unsigned long number_;
    const std::unordered_set<std::string>* taken_;
};

// A package part. Parts are made by part_container::create_part and owned by
// the container they are filed in; a part owns its children, its component,
// its kept parse tree, its writers and (shared with the parts that read the
// same entry) its raw bytes. Not thread-safe: one thread at a time works on a
// document.
class xml_part_t {
public:
    // Receives written text (valid only during the call) and its length.
    using sink_t = std::function<void(const char* text, uint32_t length)>;
    // Raw bytes, shared by the parts that hold the same buffer.
    using raw_buffer_t = std::shared_ptr<char[]>;

    // Stores the class constants (static texts; content type and extension
    // may be null). Both flags are set, the type id is -1; the part is not
    // linked into the parent's container.
    xml_part_t(xml_part_t* parent, const char* name_space, const char* relationship_type,
               const char* content_type, const char* target_path, const char* target_base,
               const char* file_extension);
    // The same with the constants of one row of the part-type table.
    xml_part_t(xml_part_t* parent, const part_type_info_t& constants);
    xml_part_t(const xml_part_t&) = delete;
    xml_part_t& operator=(const xml_part_t&) = delete;
    virtual ~xml_part_t() = 0;

    // ---- overridable steps, in the order the package layer knows them ----
    // Binds a child to the record of this part's content that names it; false.
    virtual bool match_read_id_(const xml_part_t* part) const;
    virtual bool init();
    // True when the saver may write this part and the other as one entry:
    // here when both share one raw buffer under one content type. Never true
    // for parts that do not share their raw buffer (the saver looks for such
    // parts among those that hold the buffer).
    virtual bool is_same_as(const xml_part_t* part) const;
    // Called on the parent after each child has been read from a package.
    virtual void handle_readin_subpart(xml_part_t* part);
    // Called once the children of a part read from a package with its
    // children have been read (also when it has none); nothing here.
    virtual void handle_subparts_read();
    // Content type and file extension of a class-specific kind number; null here.
    virtual const char* get_content_type_by_id(int id) const;
    virtual const char* get_file_extension_by_id(int id) const;
    // Hands a parsed node to the component; status 2 (not handled) without one.
    virtual xml::sxml::status_t assign_node(const xml::sxml::xml_node_t* node);
    // Replaces the raw bytes by a new buffer of size bytes (not zeroed) and returns it.
    virtual char* alloc_data_buffer(size_t size);
    virtual bool data_handler();
    // Reorders children (saving) or relationship items (loading); nothing here.
    virtual void reorder_subparts(bool saving);
    // Number of relationships the part's relationship file lists, its
    // children's and the external ones of raw bytes; 0: no file.
    virtual size_t get_rels_size(file_format_enum format) const;
    // Installs the writer for the format; nothing here.
    virtual void create_output_resolver(file_format_enum format);
    // Writes the raw bytes unchanged when there are any, else runs the writer;
    // nothing without either. Throws dovan_error for raw bytes without an XML writer.
    virtual void output() const;
    // Creates a child through the child container with this part's created flag.
    virtual xml_part_t* create_child_part(const char* relationship_type, const char* read_id);
    // Takes the bytes of a part that read the same package entry: shares its
    // raw buffer, and its content type and extension where this part has none.
    // Nothing when the other part holds no raw bytes.
    virtual void set_from(const xml_part_t* part);
    // Files a child: first when at_front, else last.
    virtual void add_sub_part(std::unique_ptr<xml_part_t> part, bool at_front);
    // True when the part keeps the bytes it was read from after its reader
    // has run, and saves them unchanged: its content is more than the model
    // holds. Asked once, when the part has been read. False here.
    virtual bool keeps_read_bytes() const;
    // True when bytes kept as read are held as the package stored them, to
    // be inflated only when something asks for them whole: here when the
    // part has no component, so that nothing reads them.
    virtual bool holds_packed_bytes() const;
    // True when the part has nothing to say: saving then leaves it out with
    // its relationship (a part holding raw bytes is always written).
    virtual bool empty() const;
    virtual void erase_subpart(xml_part_t* part);
    virtual void erase_subpart(unsigned int sequence_number);
    // Gives the children their read ids for a save (number_relationships__
    // with the ids kept_relationship_ids gives); answers the number given.
    virtual size_t generate_child_read_id();
    // Adds the ids of this part's relationships that text it keeps as read
    // names, which the saver keeps as they are: every id raw bytes were read
    // with (their relationship file's and their children's), else those the
    // component's kept text names.
    virtual void kept_relationship_ids(std::unordered_set<std::string>& ids) const;
    // Called on the parent after the saver visited each child; nothing here.
    virtual void set_unsaved_subpart();
    // The 0-based serial of a part among the parts of its type in a pre-order
    // walk below the top-level part above this one (the workbook part for
    // every part of the workbook); empty for a single type or a part not found.
    virtual std::optional<uint32_t> get_child_sn(const xml_part_t* part) const;

    // ---- class constants ----
    const char* relationship_type_constant() const { return relationship_type_c_; }
    const char* content_type_constant() const { return content_type_c_; }
    const char* target_path_constant() const { return target_path_c_; }
    const char* target_constant() const { return target_base_c_; }
    const char* namespace_constant() const { return namespace_c_; }
    // The current file extension when set, else the class's extension constant.
    const char* target_file_extension_constant() const;

    // ---- identity ----
    int32_t get_type_id() const { return type_id_; }
    bool is_multiple() const { return multiple_; }
    int32_t get_sequence_number() const { return sequence_number_; }
    void set_sequence_number(int32_t number) { sequence_number_ = number; }
    bool is_created() const { return created_; }
    void set_created(bool created) { created_ = created; }
    bool load_sub_parts() const { return load_sub_parts_; }
    void set_load_sub_parts(bool load) { load_sub_parts_ = load; }
    const std::string& get_name() const { return name_; }
    void set_name(std::string_view name) { name_ = name; }

    std::string_view get_content_type() const { return content_type_; }
    void set_content_type(std::string_view type) { content_type_ = type; }
    // Without the dot.
    std::string_view file_extension() const { return file_extension_; }
    void set_file_extension(std::string_view extension) { file_extension_ = extension; }

    const char* get_target() const { return target_.c_str(); }
    void set_target(std::string_view target) { target_ = target; }
    // Target path, "/", base name and ".xml" when the content-type constant
    // ends with "+xml"; stored as the target and returned.
    const char* generate_target();

    // The read id, or null when there is none.
    const char* get_read_id() const { return read_id_.empty() ? nullptr : read_id_.c_str(); }
    void set_read_id(std::string id) { read_id_ = std::move(id); }
    // The id the part was loaded under; empty (never null) for a part made in memory.
    const char* get_original_read_id() const { return original_read_id_.c_str(); }
    // Null stores an empty id.
    void set_original_read_id(const char* id) { original_read_id_ = id ? id : ""; }
    // The read id of the first child loaded under this original id; null when none.
    const char* get_child_read_id(const char* original_id) const;
    // After the children were numbered for a save: whether text the part
    // keeps as read names the id but no relationship of the save holds it
    // (what names it is then left out), and whether there is such an id.
    bool lost_relationship(std::string_view id) const;
    bool loses_relationships() const { return kept_ids_ && !kept_ids_->lost.empty(); }
    // The ids of the last numbering that kept text names and no
    // relationship holds, in no order; empty when none.
    std::vector<std::string> lost_relationships() const;
    // The relationships of the part's relationship file that name no part
    // and that kept text names (all such relationships of raw bytes): the
    // saver writes them as read.
    std::vector<const relationship_t*> kept_relationship_items() const;
    // ---- tree ----
    xml_part_t* get_parent() const { return parent_; }
    // The parent's type id; 0 for a top-level part.
    int get_parent_type() const;
    // The count of changes of the parts of this part's tree (parts added,
    // removed or rearranged), kept on its top part: a walk of the tree made
    // at one count still holds while the count stays.
    uint64_t tree_changes() const;
    // The count of the changes of this part's tree that concern the parts
    // holding bytes kept as read (such a part added, removed or rearranged,
    // or a part's bytes given or dropped), kept on its top part: a walk
    // finding those parts made at one count still holds while the count
    // stays, whatever else the tree gains or loses.
    uint64_t raw_tree_changes() const;
    // Whether this part or a part below it holds bytes kept as read.
    bool holds_raw_data() const;
    part_container* get_child_parts() { return &children_; }
    const part_container* get_child_parts() const { return &children_; }
    const part_container& get_part_container() const { return children_; }
    std::vector<relationship_t>& rels_items() { return children_.rels_items(); }
    const std::vector<relationship_t>& rels_items() const { return children_.rels_items(); }
    // The pre-order serial walk of get_child_sn, run from this part; the count
    // lives in the walk, so walks on several threads do not disturb each other.
    std::optional<uint32_t> generate_overall_order(const xml_part_t* part) const;
    // The top-level workbook part above (or equal to) this part; throws
    // general_error when there is none.
    xml_part_t* get_workbook_part() const;
    // The workbook part's component; throws like get_workbook_part.
    workbook_t* get_workbook() const;
    // The workbook component's document; null when the workbook part has no
    // component. Throws like get_workbook_part.
    xml_document_t* get_document() const;
    // The same without throwing: null for a part outside a workbook.
    xml_document_t* find_document() const noexcept;
    // The current file format of the part's document; none outside a document.
    file_format_enum get_current_file_format() const noexcept;

    // ---- content ----
    component_base_t* get_component() const { return component_.get(); }
    // The kept parse tree: the arena chain and its root node; null when none.
    xml::sxml::xml_pool_t::header_t* get_nodes_mem() const { return nodes_mem_; }
    const xml::sxml::xml_node_t* get_root_node() const { return root_node_; }
    // Takes ownership of a parser arena chain and its root node, releasing
    // the tree held before.
    void take_nodes_mem(xml::sxml::xml_pool_t::header_t* chain, const xml::sxml::xml_node_t* root);

    // ---- raw bytes ----
    // A part saved as read holds its bytes plain, or packed as the package
    // stored them (a part nothing reads keeps its deflated bytes, and the
    // saver copies them unchanged): packed bytes are inflated only when
    // something reads them.
    bool has_raw_data() const { return raw_data_ != nullptr || packed_ != nullptr; }
    // The plain bytes: packed ones are inflated on the first call and kept
    // beside them, shared by the parts that hold them.
    const char* get_raw_data() const;
    // The length of the bytes (of the content, for packed ones).
    size_t get_raw_size() const;
    const raw_buffer_t& get_shared_raw_data() const;
    // What identifies the bytes without inflating them (the same for the
    // parts that share them), and what keeps them alive; null without bytes.
    const void* raw_identity() const;
    std::shared_ptr<const void> raw_owner() const;
    // A copy of the bytes; packed ones are inflated for the copy alone.
    std::string raw_text() const;
    // The packed bytes; null when the bytes are plain or there are none.
    const packed_bytes_t* get_packed_data() const { return packed_ ? &packed_->packed() : nullptr; }
    // The packed bytes with what they were read from, as the parts (and the
    // images) that hold them share them; null when the bytes are plain or
    // there are none.
    const std::shared_ptr<const packed_content_t>& get_packed_content() const { return packed_; }
    // Shares a buffer of size bytes (the packed bytes go); null drops the bytes.
    void set_raw_data(raw_buffer_t data, size_t size);
    // Holds the bytes packed as they were read from the entry (for the
    // messages of a damaged entry); plain bytes go.
    void set_packed_data(packed_bytes_t packed, std::string entry);
    // Shares packed bytes another holder holds; null drops the bytes.
    void set_packed_content(std::shared_ptr<const packed_content_t> packed);

    // ---- writing ----
    output_handler* get_output_handler() const { return output_handler_.get(); }
    void release_output_handler();
    // A new XML writer over a copy of the sink; the previous one is destroyed
    // (its buffered text goes to its sink).
    void set_xml_writer(sink_t sink);
    xml::xml_writer* get_xml_writer() const { return xml_writer_.get(); }
    // Destroys the writer; its buffered text goes to its sink first.
    void release_xml_writer();
    // Drops the writer's buffered text unwritten; nothing without a writer.
    void empty_xml_writer_stream();

protected:
    // Replaces the component; the old one is destroyed.
    void set_component(std::unique_ptr<component_base_t> component);
    // Replaces the writer; the old one is destroyed.
    void set_output_handler(std::unique_ptr<output_handler> handler);

protected:
    // Gives the parts (the relationships this part's file lists, in order)
    // their read ids: a part loaded under an id that `kept` holds keeps it
    // (the first such part), as does a part kept as read for its type
    // (part_type::kept) loaded under an id, and every other part with something to say (or
    // every part, with every_part) gets "rId" and the lowest number that no
    // id of `kept` or given before holds. Notes the ids of `kept` that then
    // name neither a part numbered nor a relationship of the part's file
    // that names no part (lost, for a part not written as raw bytes).
    // Answers the number of ids given.
    size_t number_relationships__(const std::vector<xml_part_t*>& parts, std::unordered_set<std::string> kept,
                                  bool every_part);

private:
    friend class part_container;

    static bool overall_order__(const xml_part_t& node, const xml_part_t& part, uint32_t& counter);
    // Counts a change of the parts holding bytes on the top part of the tree.
    void raw_changed__();
    void release_nodes__();
    // The serial of get_child_sn, asked of the top part of the tree: the
    // serials of all its parts come from one walk, kept until the tree
    // changes.
    struct serials_t;
    std::optional<uint32_t> serial_in_tree__(const xml_part_t* part) const;

    bool created_ = true;
    bool load_sub_parts_ = true;
    const char* relationship_type_c_;
    const char* content_type_c_;
    const char* target_path_c_;
    const char* target_base_c_;
    const char* file_extension_c_;
    const char* namespace_c_;
    bool multiple_ = false;
    int32_t type_id_ = -1;
    int32_t sequence_number_ = 0;
    std::string name_;
    xml_part_t* parent_;
    std::unique_ptr<component_base_t> component_;
    xml::sxml::xml_pool_t::header_t* nodes_mem_ = nullptr;
    const xml::sxml::xml_node_t* root_node_ = nullptr;
    raw_buffer_t raw_data_;
    size_t raw_size_ = 0;
    // Packed bytes, with the plain bytes once something read them.
    std::shared_ptr<const packed_content_t> packed_;
    std::string original_read_id_;
    std::string read_id_;
    // The ids kept text names, and those of them lost, at the last
    // numbering; null when kept text names none.
    struct kept_ids_t {
        std::unordered_set<std::string> named;
        std::unordered_set<std::string> lost;
    };
    std::unique_ptr<kept_ids_t> kept_ids_;
    std::string target_;
    std::string content_type_;
    std::string file_extension_;
    // Changes to the parts below this one, counted on the top part of a
    // tree (part_container counts them), and the serials of that tree.
    uint64_t tree_changes_ = 0;
    uint64_t raw_tree_changes_ = 0;
    mutable std::unique_ptr<serials_t> serials_;
    part_container children_;
    std::unique_ptr<output_handler> output_handler_;
    std::unique_ptr<xml::xml_writer> xml_writer_;
};

}  // namespace kiv
