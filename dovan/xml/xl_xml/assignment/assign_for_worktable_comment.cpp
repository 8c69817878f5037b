/*
 * Turns the element visits of a comments part into the notes of one worktable. Authors are
 * gathered into a list, and a comment's authorId is checked against it when the comment opens, so
 * the authors have to arrive before the comments that name them. Opening a comment sets its cell
 * and author and empties the pending text. The runs or the plain text below it fill that state,
 * and closing it files the note and resets the state for the next comment.
 */
#include "dovan/xml/xl_xml/assignment/assign_for_worktable_comment.h"

#include <array>
#include <stdexcept>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "common/source/xml/xml_text.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"

namespace kiv {

assign_for_worktable_comment::assign_for_worktable_comment(worktable_t& table, const xml_part_t* part)
    : m_table(table), m_part(part) {}

assign_for_worktable_comment::~assign_for_worktable_comment() = default;

status_t assign_for_worktable_comment::assign_node__(const xml_node_t* node) {
    if (!node || !node->name || node->type > 1) return status_t::skipped;
    const char* name = local_name__(node);
    const char* parent = node->parent ? local_name__(node->parent) : "";
    if (node->closed) {
        if (name_is(name, "r") && name_is(parent, "text")) {
            m_text.append(m_run);
            // A fresh run, so that the font and text of this one do not carry over into the next.
            m_run = mta::rich_text_run{};
            return status_t::done;
        }
        if (name_is(name, "comment")) {
            // An empty comment element arrives once, closed.
            if (first_visit__(node)) open_comment__(node);
            close_comment__();
            return status_t::done;
        }
    }
    if (name_is(name, "author")) {
        // Text only: it arrives once, closed.
        std::string author;
        decode__(node, author);
        // Added even when the text is empty: an authorId is a position in this list, and a gap
        // would shift the authors after it.
        m_authors.push_back(std::move(author));
        return status_t::done;
    }
    if (name_is(name, "comment")) return open_comment__(node);
    if (name_is(parent, "rPr")) return assignment_richtext_rPr(node, m_run.font);
    if (name_is(name, "t")) {
        if (name_is(parent, "r")) {
            decode__(node, m_run.text);
        } else if (name_is(parent, "text")) {
            decode__(node, m_plain);
            m_has_plain = true;
        }
        // The text of a phonetic run (rPh) is not kept.
        return status_t::done;
    }
    return status_t::skipped;
}

std::string assign_for_worktable_comment::part_name__() const { return m_part ? part_label(*m_part) : std::string(); }

void assign_for_worktable_comment::decode__(const xml_node_t* node, std::string& out) {
    // The decoding stands first in the condition so that it runs for each text; only the message
    // is held to one per reader.
    if (!xml::xstring_decode_replacing(node->value ? node->value : "", out) || m_invalid_reported) return;
    m_invalid_reported = true;
    std::string message = m_part ? part_label(*m_part) : std::string();
    if (message.empty()) message = "The comments";
    message += m_row > 0 ? ", the comment on cell " + to_a1(m_row, m_col) : std::string(", an author");
    message += ": the text holds bytes that are not UTF-8; each was read as U+FFFD.";
    runtime_message::get().add_msg(message);
}

status_t assign_for_worktable_comment::open_comment__(const xml_node_t* node) {
    static constexpr std::array<const char*, 3> names{"ref", "authorId", "shapeId"};
    const auto v = read_attrs(node, names);
    // shapeId is not kept: the writer numbers the notes afresh.
    // A cell as the sheet's records name their places ("$A$1" too; of a
    // range, its first cell), or as its leading letters and digits read.
    coord_t cell{};
    range_t area;
    if (v[0] && read_record_area(v[0].text, area)) {
        cell.row = area.first.row;
        cell.col = area.first.col;
    } else {
        try {
            string_to_ref(v[0] ? v[0] : "", cell);
        } catch (const std::exception&) {
            // Drops whatever a failed reading may have left in the cell, so that the check below
            // does not see half a reference.
            cell = coord_t{};
        }
    }
    const bool placed = m_table.valid_coord(cell.row, cell.col);
    // A comment of no cell is left out with what it holds.
    m_row = m_col = 0;
    // A row and column of 0 mark a comment of no cell, which close_comment__ tests before filing.
    // For "$B$3:$C$9" the first cell counts: row 3, column 2.
    if (placed) {
        m_row = cell.row;
        m_col = cell.col;
    } else {
        left_out__("comment", "ref", v[0], v[0] ? "names no cell of the sheet" : "is missing", "the comment is left out");
    }
    // A comment without a usable author has none.
    const long author = v[1] ? attr_number<long>(v[1]) : -1;
    // With two authors read, 0 and 1 are kept, while 2 or a negative number gives -1, so
    // close_comment__ can index the list without a further check.
    m_author = author >= 0 && static_cast<unsigned long>(author) < m_authors.size() ? static_cast<int>(author) : -1;
    m_text.init();
    m_run = mta::rich_text_run{};
    m_plain.clear();
    m_has_plain = false;
    return status_t::done;
}

void assign_for_worktable_comment::close_comment__() {
    // The plain text counts only when no run gave any text; it then becomes a single run with the
    // default font.
    if (m_text.size() == 0 && m_has_plain) {
        mta::rich_text_run run;
        run.text = std::move(m_plain);
        m_text.append(run);
    }
    // The pointer refers into m_authors, which does not change before add returns; null stands for
    // no author.
    const char* author = m_author >= 0 ? m_authors[static_cast<size_t>(m_author)].c_str() : nullptr;
    if (m_row > 0 && m_col > 0) m_table.get_comments().add(m_row, m_col, m_text, author);
    m_row = m_col = 0;
    m_author = -1;
    m_text.init();
    m_run = mta::rich_text_run{};
    m_plain.clear();
    m_has_plain = false;
}

}  // namespace kiv
