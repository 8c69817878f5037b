// The reader of a comments part: the authors and each comment's cell, author
// and text (runs with their fonts), filed in the comment store of the
// worktable that is the part's parent.
#pragma once

#include <string>
#include <vector>

#include "dovan/core/components/src/part_readers.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"
#include "mta/table/cell/rich_text.h"

namespace kiv {

class worktable_t;
class xml_part_t;

class assign_for_worktable_comment final : public shared_xml_assignment {
public:
    // Fills `table`'s comments (not owned), which must outlive the reader.
    // `part`, the comments part read (not owned), names it in messages.
    explicit assign_for_worktable_comment(worktable_t& table, const xml_part_t* part = nullptr);
    ~assign_for_worktable_comment() override;

protected:
    // The reading of every node, which the entry (assign_node) calls.
    // Element names are matched without their prefix. A comment needs "ref"
    // (a cell of the sheet, else "Wrong cell reference: <ref>") and a numeric
    // "authorId" (a missing or malformed one fails the load); an authorId
    // that names no author read gives the comment no author. "shapeId" may
    // be left out, but when present it must be a number. A byte of an author
    // or a text that is no part of well-formed UTF-8 is read as U+FFFD; the
    // first such text leaves a message naming the part.
    status_t assign_node__(const xml_node_t* node) override;

public:

protected:
    // The comments part, when the reader was given it.
    std::string part_name__() const override;

private:
    status_t open_comment__(const xml_node_t* node);
    void close_comment__();
    // The element's text decoded into out, bad bytes replaced (and reported).
    void decode__(const xml_node_t* node, std::string& out);

    worktable_t& m_table;
    const xml_part_t* m_part;
    bool m_invalid_reported = false;
    std::vector<std::string> m_authors;
    int m_row = 0;
    int m_col = 0;
    int m_author = -1;  // position in m_authors; -1: none
    mta::rich_text m_text;
    mta::rich_text_run m_run;
    std::string m_plain;  // a "t" directly inside "text"
    bool m_has_plain = false;
};

}  // namespace kiv
