// One open workbook: the content types and part tree of its package, the
// entry point for creating, loading and saving it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dovan/document/archive_resolver.h"
#include "dovan/document/file_format.h"
#include "dovan/parts/subpart_container.h"
#include "dovan/xml/xl_xml/content_type/content_types.h"

namespace kiv {

class workbook_t;
class xml_part_t;

namespace mta::csv {
struct csv_policy_t;
}

// Takes no locks: the object that owns the document serialises the calls on it.
class xml_document_t {
public:
    // Empty content types and part tree, no workbook part, format none, A1 references.
    xml_document_t();
    virtual ~xml_document_t();
    xml_document_t(const xml_document_t&) = delete;
    xml_document_t& operator=(const xml_document_t&) = delete;

    // Builds the workbook part with its styles and shared-strings parts (no
    // read ids, no worksheet); true. Calling it again changes nothing.
    virtual bool create_blank_document();
    // Creates a top-level part of the relationship type; a workbook part is
    // recorded as the document's and answered again on a second call. Throws
    // part_container_error for a type outside the part-type table.
    virtual xml_part_t* create_main_part(const char* relationship_type);

    // The workbook part (not owned); null until created.
    xml_part_t* get_workbook_part() const { return workbook_part_; }
    // The workbook part's component; null without a workbook part.
    workbook_t* get_workbook();
    const workbook_t* get_workbook() const;
    // The path last given to load; empty for a document never loaded.
    std::string name() const { return path_; }
    // The name of the worksheet whose worktable has that table id; empty when none.
    std::string_view get_worksheet_name(int table_id) const;

    // Node handler of _rels/.rels: the root container's.
    xml::sxml::status_t assign_node_for_relationships(const xml::sxml::xml_node_t* node);

    // The format of the file at path: xlsx when some zip entry name ends with
    // "[Content_Types].xml", else content when one ends with "content.xml",
    // else none (also for a missing file or one that is no zip archive). The
    // path is stored as the document's first. A null path answers the current
    // format and changes nothing. Never throws for the file; what it found
    // wrong with a file that is no xlsx package is kept for the refusal.
    file_format_enum get_file_format__(const char* path);
    // The loader of a format; throws archive_error "Unrecognized file type: " +
    // path for any format but xlsx, followed in parentheses by the reason
    // (the system's for a file that is missing, unreadable or a folder; else
    // what detection found: an empty file, no zip archive, no content types).
    std::unique_ptr<archive_resolver> get_archive_resolver__(file_format_enum format);
    // Loads a package into this document, then finishes the workbook (a
    // defined name that cannot be applied only leaves its message). Errors
    // pass out unchanged; the parts made so far stay.
    void load(const char* path, bool resume);
    // Writes the document as an xlsx package; throws dovan_error for any
    // other format and for a document without a workbook, and passes the
    // saver's errors on with their messages. A failed save leaves an
    // existing file at path as it was.
    void save(const char* path, file_format_enum format);
    // On a new document: a blank workbook with one worksheet whose cell table
    // is filled from the CSV file under the policy (null: none, Table::load_csv).
    // False when the workbook cannot be made, else the CSV loader's answer.
    bool load_csv(std::string_view path, const mta::csv::csv_policy_t* policy);
    // Writes the active sheet as CSV. False with "The type of the current
    // active sheet is not \"worksheet\"." when the active sheet is no
    // worksheet, else the CSV writer's answer.
    bool save_to_csv(std::string_view path, const mta::csv::csv_policy_t* policy) const;

    xml::content_types_t& get_content_types() { return content_types_; }
    const xml::content_types_t& get_content_types() const { return content_types_; }
    part_container& get_root_container() { return root_; }
    const part_container& get_root_container() const { return root_; }
    file_format_enum get_current_file_format() const { return current_format_; }
    void set_current_file_format(file_format_enum format) { current_format_ = format; }
    // 3: A1 references.
    int get_ref_mode() const { return ref_mode_; }

protected:
    void set_path__(std::string path) { path_ = std::move(path); }
    void set_workbook_part__(xml_part_t* part) { workbook_part_ = part; }

private:
    xml::content_types_t content_types_;
    part_container root_;
    xml_part_t* workbook_part_ = nullptr;
    std::string path_;
    std::string format_reason_;  // why the file at path_ is no xlsx package; empty when unknown
    file_format_enum current_format_ = file_format_enum::none;
    int ref_mode_ = 3;
};

}  // namespace kiv
