// The reader of the workbook part: the sheet list, the window views, the
// defined names (kept in the workbook until its after-loading step hands them
// to the cell tables), the workbook properties with the 1904 date system, the
// calculation settings, the protection and the relationship ids of the
// external references and pivot caches. The other children of the workbook
// element in its own namespace (file version, file sharing, extension list,
// ...) are kept whole as read; elements of other namespaces are not kept.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"

namespace kiv {

class workbook_t;

class assign_for_workbook_t final : public shared_xml_assignment {
public:
    // Fills `workbook` (not owned), which must outlive the reader.
    explicit assign_for_workbook_t(workbook_t& workbook);
    ~assign_for_workbook_t() override;

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // Entry for every node of the part, on open and on close: the document
    // element's conformance, then dispatch on the node's level-2 ancestor;
    // skipped for what no handler knows. A value that cannot be used is left
    // out with a message (the entry, assign_node); throws for text that is not UTF-8.
    status_t assign_node__(const xml_node_t* node) override;

public:
    // Element handlers, each given its level-2 element or any node below it.
    // Each sheet, workbookView and definedName element yields one record, on
    // its first visit. The workbook component also calls assign_sheets and
    // assign_definedNames directly for a linked workbook.
    status_t assign_sheets(const xml_node_t* node);
    status_t assign_definedNames(const xml_node_t* node);
    status_t assign_bookViews(const xml_node_t* node);
    status_t assign_externalReferences(const xml_node_t* node);
    status_t assign_pivotCaches(const xml_node_t* node);
    // workbookPr: the date system goes through workbook_t::set_date1904, so
    // that the cell tables read dates in it.
    status_t assign_workbookPr(const xml_node_t* node);
    status_t assign_calcPr(const xml_node_t* node);
    // workbookProtection: the lock flags and, as read, the password hashes.
    status_t assign_workbookProtection(const xml_node_t* node);
    // A child of the workbook element kept whole: taken when it closes, with
    // the namespace declarations of the workbook element its text needs.
    status_t assign_kept(const xml_node_t* node);

protected:
    // The workbook part ("xl/workbook.xml").
    std::string part_name__() const override;

private:
    // What a sheet entry read gave for its name and id: the entry's position
    // in the sheet list, the texts as read, and why the id cannot be used
    // (empty when it can).
    struct sheet_read_t {
        size_t position;
        std::string name;
        std::string id;
        std::string id_problem;
    };
    // When the sheet list ends: an id that cannot be used or that an earlier
    // sheet has is replaced by a fresh one, an empty name or one an earlier
    // sheet has by a fresh "SheetN", each with a message.
    void settle_sheets__();
    // The relationship id that the sheet entry `node`, of relationship `rid`
    // and name `name`, is read with. An entry that lists the sheet of an
    // earlier one again is a sheet of its own: its part is read as a copy,
    // through a relationship to the same target under a fresh id, which is
    // returned; one naming the part of an earlier entry through another
    // relationship reads its copy already. Either says so.
    std::string repeated_sheet__(const xml_node_t* node, const std::string& rid, const std::string& name);

    workbook_t& m_workbook;
    std::vector<sheet_read_t> m_sheets_read;
    // The workbook's relationships by id (their place in its list), the ids
    // of the sheet relationships entries named, and the first of those by
    // target; the number of the last fresh id tried.
    std::unordered_map<std::string, size_t> m_relationships;
    std::unordered_set<std::string> m_sheet_rids;
    std::unordered_map<std::string, std::string> m_sheet_targets;
    size_t m_last_fresh_id = 0;
};

}  // namespace kiv
