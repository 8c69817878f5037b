/*
 * Writes a worktable's comments as one comments element: a list of authors, then a comment per
 * cell that names its author by position in that list. Because of those positions, output()
 * settles the author list in a first pass over the sorted cells and writes XML only afterwards.
 * The runs of a comment's text get their font through write_rPr__, which uses the writer output()
 * has stored and so relies on it having run.
 */
#include "dovan/xml/xl_xml/output/worktable_comments_part_xml.h"

#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/utils/comment/cell_comment.h"

namespace kiv {

void worktable_comments_part_xml::output() const {
    writer_ = part_.get_xml_writer();
    const xml_part_t* parent = part_.get_parent();
    const auto* table = parent ? dynamic_cast<const worktable_t*>(parent->get_component()) : nullptr;
    if (!writer_ || !table) return;
    xml::xml_writer& w = *writer_;
    const mta::utils::cell_comment& comments = table->get_comments();
    const std::vector<coord_t> cells = sorted_comment_cells(comments);

    // The authors the comments use, in list order; a comment without an
    // author names an empty one (the one of the list, if it is used).
    const std::vector<std::string_view> names = comments.get_authors();
    // Holds -1 for an unused author and 0 for a used one, until the loop over the names replaces
    // each 0 with the position in the written list. With names A, B, C and comments by C and A, it
    // goes from 0, -1, 0 to 0, -1, 1.
    std::vector<int> written_id(names.size(), -1);
    bool anonymous = false;
    for (const coord_t& cell : cells) {
        // An id past the end of the list counts as no author, just like a negative one.
        const int id = comments.get_author_id(cell.row, cell.col);
        if (id >= 0 && static_cast<size_t>(id) < names.size())
            written_id[static_cast<size_t>(id)] = 0;
        else
            anonymous = true;
    }
    std::vector<std::string_view> authors;
    int anonymous_id = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (written_id[i] < 0) continue;
        written_id[i] = static_cast<int>(authors.size());
        if (names[i].empty()) anonymous_id = written_id[i];
        authors.push_back(names[i]);
    }
    // Added last, so the positions already given out stay valid: after one named author the empty
    // one gets 1.
    if (anonymous && anonymous_id < 0) {
        anonymous_id = static_cast<int>(authors.size());
        authors.emplace_back();
    }

    w.label("comments");
    w.attr("xmlns", spreadsheetml_namespace);
    w.attr("xmlns:mc", markup_compatibility_namespace);
    w.attr("xmlns:xr", "http://schemas.microsoft.com/office/spreadsheetml/2014/revision");
    w.attr("mc:Ignorable", "xr");
    w.close();
    w.label("authors");
    w.close();
    for (const std::string_view author : authors) {
        w.label("author");
        w.close();
        w.xstring_value(author);
        w.close("author");
    }
    w.close("authors");
    w.label("commentList");
    w.close();
    for (const coord_t& cell : cells) {
        // The same range test as in the first pass, so an id that passes was marked there and has
        // a position, and one that fails has anonymous_id set.
        const int id = comments.get_author_id(cell.row, cell.col);
        const int written = id >= 0 && static_cast<size_t>(id) < names.size() ? written_id[static_cast<size_t>(id)]
                                                                              : anonymous_id;
        w.label("comment");
        w.attr("ref", to_a1(cell.row, cell.col));
        w.attr("authorId", std::to_string(written));
        w.attr("shapeId", "0");
        w.close();
        w.label("text");
        w.close();
        // A comment without rich text still gets its text element, with no runs in it.
        const mta::rich_text* text = comments.richtext(cell.row, cell.col);
        for (unsigned long k = 0; text && k < text->size(); ++k) {
            const mta::rich_text_run* run = text->get_run(k);
            w.label("r");
            w.close();
            write_rPr__(run->font);
            w.label("t");
            // Keeps spaces at the ends of a run, which would otherwise be lost where two runs
            // meet.
            w.attr("xml:space", "preserve");
            w.close();
            w.xstring_value(run->text);
            w.close("t");
            w.close("r");
        }
        w.close("text");
        w.close("comment");
    }
    w.close("commentList");
    w.close("comments");
}

void worktable_comments_part_xml::write_rPr__(const mta::font_t& font) const {
    xml::xml_writer& w = *writer_;
    w.label("rPr");
    w.close();
    // In a text run the font's name goes in rFont, where a style sheet font uses name.
    write_font_properties(w, font, "rFont", true);
    w.close("rPr");
}

}  // namespace kiv
