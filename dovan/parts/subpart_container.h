// The child parts of one part (or the top-level parts of a document) with the
// relationship items read for it, and the relationship records themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kiv {

class xml_part_t;

namespace xml::sxml {
struct xml_node_t;
enum class status_t : uint32_t;
}  // namespace xml::sxml

// One relationship of a relationship file.
struct relationship_t {
    bool internal = true;  // false when TargetMode is "External"
    std::string type;      // the relationship-type URI
    std::string id;        // "rId" followed by a number
    std::string target;    // the target as written
    // The file gave no Type: `type` is the one its part's content type names.
    bool typed_by_content = false;

    // Whether the target is a part of the package: an internal target that
    // begins with "#" is a place inside the workbook ("#Sheet1!A1", a
    // picture's link to a cell), which no part stands for.
    bool names_part() const { return internal && !target.starts_with('#'); }
};

// One row of the relationship table: a parent type id (0 = package root) and
// whether several parts of the child type may sit under one such parent.
struct relationship_prop {
    int parent = 0;
    bool multiple = false;
};

// Owns the child parts of a part, in order. The parts' places in the list
// are indexed by their addresses, so that removing one costs the same
// however many siblings it has. Not thread-safe: one thread at a time
// works on a document.
class part_container {
public:
    using part_list = std::list<std::unique_ptr<xml_part_t>>;

    // The workbook relationship type (type id 1).
    static constexpr const char* m_main_part_rels_type =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

    // The children of `owner` (null: the top-level parts of a document).
    explicit part_container(xml_part_t* owner = nullptr);
    // Drops the relationship items first, then destroys the parts last to first.
    ~part_container();
    part_container(const part_container&) = delete;
    part_container& operator=(const part_container&) = delete;

    part_list::iterator begin() { return parts_.begin(); }
    part_list::iterator end() { return parts_.end(); }
    part_list::const_iterator begin() const { return parts_.begin(); }
    part_list::const_iterator end() const { return parts_.end(); }
    size_t size() const { return parts_.size(); }
    // The count of changes of this container's own parts (added, removed
    // or rearranged): a lookup made at one count holds while it stays.
    uint64_t changes() const { return changes_; }
    bool empty() const { return parts_.empty(); }
    part_container& parts() { return *this; }
    const part_container& parts() const { return *this; }

    // The owned parts themselves, for parts that rearrange their children.
    // Parts are added, removed and rearranged only through the operations
    // of this class, which count the changes of the tree (this one counts
    // one whenever it is called, and the parts' places are found again at
    // the next removal).
    part_list& get_part_list();

    std::vector<relationship_t>& rels_items() { return items_; }
    const std::vector<relationship_t>& rels_items() const { return items_; }

    // Destroys every part (last first) and drops every relationship item.
    void init();
    // Drops every relationship item; the parts stay.
    void empty_relationships();
    // True when some relationship item has the workbook relationship type.
    bool has_main_part() const;

    // The type id (1..77) of a relationship-type URI, matched exactly and
    // case-sensitively (the text is read up to a NUL); 0 when unknown.
    static int which_part(std::string_view relationship_type);
    // Whether the relationship table has the row (child, parent); parent 0 is the root.
    static bool belong_to(int child_type, int parent_type);
    // The multiple flag of the row (child, parent); false without such a row.
    static bool is_multiple(int child_type, int parent_type);
    // The part-type name ("WorktablePart"); empty outside 1..77.
    static std::string_view get_part_name(int type_id);
    // Whether a part of the relationship type is kept as read under a parent
    // of that type (0: the package root) rather than made as its class: a
    // type the tables do not list, or do not allow under that parent, which
    // create_part refuses.
    static bool kept_as_read(std::string_view relationship_type, int parent_type);
    // Whether the relationship item of that id leads to a part kept as read
    // under a parent of that type: what names it (a sheet's drawing or
    // tablePart, a drawing's picture) is then kept as read too. False for
    // an id no item holds, a target outside the package, and an item
    // without Type (read as its part's content type names it).
    bool names_kept_part(std::string_view id, int parent_type) const;

    // Creates a part of the relationship type under parent (null: top level) and
    // files it through the parent's add_sub_part, or here without a parent. A
    // single type already present in this container is answered instead (at
    // the top level a type the table places only under other parts counts as
    // multiple). The read id becomes the part's original read id (null:
    // none). created false clears the new part's created flag. Throws
    // part_container_error for an unknown type or a type not allowed under
    // the parent's type.
    xml_part_t* create_part(xml_part_t* parent, std::string_view relationship_type,
                            const char* read_id, bool created);
    // A new part of the relationship type, made as create_part makes it, with
    // `parent` as its parent but filed nowhere (also for a type of which the
    // parent holds one already): a part read apart before it joins another.
    std::unique_ptr<xml_part_t> create_unfiled_part(xml_part_t* parent, std::string_view relationship_type,
                                                    const char* read_id, bool created);
    // Moves every part of `from` to the end of this container; the owner of
    // this container becomes their parent.
    void adopt_parts(part_container& from);
    // Files a part read from entry_name under a relationship the tables do not
    // list or do not allow under parent (null: top level), kept as it was
    // read (part_type::kept). The read id becomes its original read id; it
    // takes the parent's created flag. Appended to this container.
    xml_part_t* create_kept_part(xml_part_t* parent, std::string_view relationship_type, const char* read_id,
                                 std::string_view entry_name);
    // Takes ownership of a constructed part: first when at_front, else last.
    // A null part changes nothing.
    void add_existing_part(std::unique_ptr<xml_part_t> part, bool at_front);
    // Destroys the first child that is this part; nothing when absent.
    void remove_part(xml_part_t* part);
    // Destroys every child whose relationship-type constant equals the text.
    void remove_part(std::string_view relationship_type);
    // Destroys the first child with this sequence number.
    void remove_part(unsigned int sequence_number);

    // Gives the children the read ids "rId1", "rId2", ... in order; answers their number.
    size_t make_child_read_id();
    // An id for a relationship the loader makes that no relationship file
    // holds (a part found after a cut, a copy of a sheet listed again): the
    // first of "rIdMade<n>" after `number` (which it raises) that `taken`
    // does not hold. Writers give "rId<n>": an id the part's text names for
    // a relationship its file lost or never held leads to no made one.
    static std::string made_relationship_id(size_t& number, const std::function<bool(const std::string&)>& taken);

    // Node handler of a relationship file: records each complete Relationship
    // element once (status 1). A Relationship without Target, an external
    // one without Id or Type, and one whose Id an earlier one has are left
    // out (see skipped_relationships); an internal one without Id or Type is
    // recorded with it empty. The path of an external link's workbook is
    // external whatever its TargetMode says. Any element other than Relationship and
    // Relationships answers 4 (failure).
    xml::sxml::status_t assign_node_for_relationships(const xml::sxml::xml_node_t* node);
    // What the first Relationship left out since the relationships were last
    // emptied lacks, with the attributes it has ("without Target (Id ...,
    // Type ...)", "listed before (Id ..., ...)"); empty when none was left out.
    const std::string& skipped_relationships() const { return skipped_; }
    // The entry of the relationship file the items were read from when it
    // ends before its root element does (cut: the relationships past the
    // fault are lost); empty when it was read whole. Emptying the
    // relationships clears it.
    const std::string& cut_relationship_file() const { return cut_file_; }
    void set_cut_relationship_file(std::string entry) { cut_file_ = std::move(entry); }

private:
    // Counts a change of the parts on the top part of the owner's tree;
    // `raw` when the parts it adds, removes or moves may hold bytes kept as
    // read (xml_part_t::raw_tree_changes).
    void changed__(bool raw = true);
    std::unique_ptr<xml_part_t> make_part__(int type, xml_part_t* parent, const char* read_id, bool created,
                                            bool multiple);
    // Records that the part at `at` stands there.
    void place__(part_list::iterator at);
    // Erases the part at `at`, which is one of this container's.
    void erase__(part_list::iterator at);

    xml_part_t* owner_;
    std::vector<relationship_t> items_;
    std::unordered_set<std::string> ids_;  // the Ids of items_
    std::string skipped_;
    std::string cut_file_;
    part_list parts_;
    uint64_t changes_ = 0;
    // The place of each part, by its address (a part's address is looked
    // up, never read through: a caller may name a part that has gone).
    std::unordered_map<const xml_part_t*, part_list::iterator> places_;
    // The list was handed out (get_part_list): the places are not known
    // until they are recorded again.
    bool places_stale_ = false;
};

}  // namespace kiv
