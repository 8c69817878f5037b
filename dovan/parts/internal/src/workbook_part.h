// The part classes that carry the structure of a spreadsheet package: the
// workbook, its worksheets and their worktables. They decide which
// relationships become parts, where child parts hang, in which order the
// workbook's parts and relationships stand, and how children are numbered.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dovan/parts/part.h"

namespace kiv {

class workbook_t;
class worksheet_t;
class worktable_t;

class workbook_part_t : public xml_part_t {
public:
    // Creates its workbook_t component and takes the next workbook number as
    // its sequence number.
    explicit workbook_part_t(xml_part_t* parent);
    ~workbook_part_t() override;

    // Installs a workbook_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;
    // A part of an external document creates only the shared strings and the
    // worksheets the host references; null for the rest.
    xml_part_t* create_child_part(const char* relationship_type, const char* read_id) override;
    // Styles and shared strings go first and are handed to the workbook; a
    // worksheet takes its sheet id and binds to its sheet entry; others are
    // appended.
    void add_sub_part(std::unique_ptr<xml_part_t> part, bool at_front) override;
    // Saving: children other than styles and shared strings first, then the
    // styles, then the shared strings. Loading: the styles relationship, the
    // shared-strings relationship, then the others in order.
    void reorder_subparts(bool saving) override;
    // Renumbers the children when shared strings are to be written; else
    // clears the shared-strings part's read id so that it is not saved.
    void set_unsaved_subpart() override;
    // A worksheet's serial is its sheet's position in the sheet list.
    std::optional<uint32_t> get_child_sn(const xml_part_t* part) const override;

    // Replaces the component by a fresh workbook_t and returns it.
    workbook_t* create_workbook__();
    workbook_t* get_workbook_component() const;
    // The first worktable of the first worksheet that has one; null when none.
    worktable_t* get_any_worktable();
    // The same; throws dovan_error when there is none.
    const worktable_t* get_any_worktable() const;
    // Every worktable, worksheet by worksheet, in child order. The list is
    // kept while the part tree does not change (a sheet renamed or edited
    // lists them without a walk of the parts). Safe across threads.
    std::vector<worktable_t*> get_all_worktables() const;

    // The last workbook number given in this process: the first workbook part
    // gets 1, the next 2; numbers are never given back. Safe across threads.
    static std::atomic<int> m_seq_num;

private:
    mutable std::mutex worktables_mutex_;
    mutable std::vector<worktable_t*> worktables_;
    mutable uint64_t worktables_at_ = UINT64_MAX;  // the tree's count of changes the list was made at
};

class worksheet_part_t : public xml_part_t {
public:
    // Creates its worksheet_t component.
    explicit worksheet_part_t(xml_part_t* parent);
    ~worksheet_part_t() override;

    // Installs a worksheet_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;
    // In an xlsx package a child other than a worktable is made under the
    // sheet's worktable part (made first when missing). A part of an
    // external document creates only the worktables the host references.
    xml_part_t* create_child_part(const char* relationship_type, const char* read_id) override;
    // Records a printer-settings part with the worksheet; appends.
    void add_sub_part(std::unique_ptr<xml_part_t> part, bool at_front) override;
    // In an xlsx package the worktable's children are numbered as the sheet's
    // own: one numbering runs over the other children and the worktables'
    // children, keeping the ids the sheet's kept text names; the worktable
    // part keeps its id. Answers the count given.
    size_t generate_child_read_id() override;
    // The children; in an xlsx package plus the hyperlinks and each
    // worktable's children less the worktable itself; and the relationships
    // kept text names that lead to no part.
    size_t get_rels_size(file_format_enum format) const override;
    // The ids of the sheet's external hyperlinks in this save, in order:
    // past every id the sheet's parts and kept text took.
    relationship_ids_t link_ids() const { return relationship_ids_t(1, &taken_ids_); }
    // A worktable of this sheet has serial 0.
    std::optional<uint32_t> get_child_sn(const xml_part_t* part) const override;

    // Replaces the component by a fresh worksheet_t and returns it.
    worksheet_t* create_worksheet__();
    worksheet_t* get_worksheet() const;
    // The workbook component of the parent; null without one.
    workbook_t* get_workbook__() const;
    // The first worktable child; null when none.
    xml_part_t* get_alone_worktable_part__() const;
    // Nothing; 0.
    int add_image(const char* path, int x, int y, double scale);

private:
    // The ids the last numbering gave or kept.
    std::unordered_set<std::string> taken_ids_;
};

class worktable_part_t : public xml_part_t {
public:
    // Creates its worktable_t component (a cell table of the full sheet size).
    explicit worktable_part_t(xml_part_t* parent);
    ~worktable_part_t() override;

    // Installs a worktable_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;
    // Binds a loaded child to the OLE object (or its object properties) that
    // names its read id, unless the worktable holds hyperlink records; false.
    bool match_read_id_(const xml_part_t* part) const override;
    // A worktable has at most one drawing part: asked again, it answers it.
    xml_part_t* create_child_part(const char* relationship_type, const char* read_id) override;
    // Binds a loaded child, lists a table part with the worktable, appends.
    void add_sub_part(std::unique_ptr<xml_part_t> part, bool at_front) override;
    // Table parts count across the document; other children carry the
    // sheet's position, or a number past the sheets when the worktable holds
    // several children of their type.
    std::optional<uint32_t> get_child_sn(const xml_part_t* part) const override;

    // Replaces the component by a fresh worktable_t and returns it.
    worktable_t* create_worktable__();
    worktable_t* get_worktable_() const;
    // The first drawing child; null when none.
    xml_part_t* get_drawings_part() const;
};

}  // namespace kiv
