// The comments part and the VML drawing of its notes: reading into the
// sheet's comment store, writing both parts from it, and what other programs
// write (prefixes, left-out attributes, shown notes, form controls).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/part_types.h"
#include "loaded_workbook.h"
#include "mta/table/utils/comment/cell_comment.h"
#include "part_test_util.h"

namespace {

using kiv::mta::utils::cell_comment;
using xml_test::thrown_text;

constexpr const char* comments_open =
    "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
constexpr const char* vml_open =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">";

// A note shape as other programs write it, with extra ClientData children.
std::string note_shape(const std::string& id, int row, int col, const std::string& style = "visibility:hidden",
                       const std::string& more = "") {
    return "<v:shape id=\"" + id + "\" type=\"#_x0000_t202\" style=\"position:absolute;" + style +
           "\"><v:textbox/><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/>" + more + "<x:Row>" +
           std::to_string(row) + "</x:Row><x:Column>" + std::to_string(col) + "</x:Column></x:ClientData></v:shape>";
}

// One sheet read as the loader reads it, with its comments part and VML
// drawing made under the worktable part when asked for.
struct comment_book {
    xml_test::loaded_book book{
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"};

    kiv::worktable_t& table() { return *book.table(0); }
    cell_comment& comments() { return table().get_comments(); }
    // The comments part, made on first use.
    kiv::xml_part_t& comments_part() {
        if (!comments_)
            comments_ = table().get_part().create_child_part(
                kiv::get_part_type_info(kiv::part_type::comments)->relationship_type, nullptr);
        return *comments_;
    }
    // The sheet's first VML drawing, made on first use; new_vml_part makes another.
    kiv::vml_drawing_part& vml_part() { return vml_ ? *vml_ : *(vml_ = &new_vml_part()); }
    kiv::vml_drawing_part& new_vml_part() {
        return dynamic_cast<kiv::vml_drawing_part&>(
            *table().get_part().create_child_part(kiv::relationship_type::vml_drawing, nullptr));
    }
    // Reads a comments part; then a VML drawing when given, and the notes'
    // settings are applied to the comments as after loading a package.
    void read(const std::string& comments_xml, const std::string& vml_xml = "") {
        xml_test::feed_to(comments_xml, comments_part(), "xl/comments1.xml");
        if (vml_xml.empty()) return;
        xml_test::feed_to(vml_xml, vml_part(), "xl/drawings/vmlDrawing1.vml");
        table().apply_note_shapes__();
    }

private:
    kiv::xml_part_t* comments_ = nullptr;
    kiv::vml_drawing_part* vml_ = nullptr;
};

using xml_test::count_of;

TEST(CommentsPart, ReadsAuthorsRunsAndPlainTexts) {
    // The same part with the default namespace and with a prefix.
    const std::string body =
        "<authors><author>Ann</author><author>B &amp; C</author><author/></authors><commentList>"
        "<comment ref=\"B3\" authorId=\"1\" shapeId=\"0\"><text><r><rPr><b/><sz val=\"10.5\"/>"
        "<color rgb=\"FFFF0000\"/><rFont val=\"Tahoma\"/></rPr><t>Bold:</t></r>"
        "<r><t xml:space=\"preserve\"> plain_x000D_</t></r></text></comment>"
        "<comment ref=\"A1\" authorId=\"0\"><text><t>one\nline</t><rPh sb=\"0\" eb=\"1\"><t>phon</t></rPh>"
        "</text></comment>"
        "<comment ref=\"C1\" authorId=\"2\"/></commentList>";
    // The same elements with a prefix: "<" and "</" of every tag get "x:".
    std::string with_prefix = "<x:comments xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (size_t i = 0; i < body.size(); ++i) {
        with_prefix += body[i];
        if (body[i] == '<' && body[i + 1] != '/') with_prefix += "x:";
        if (body[i] == '/' && i > 0 && body[i - 1] == '<') with_prefix += "x:";
    }
    with_prefix += "</x:comments>";
    for (const std::string& xml : {std::string(comments_open) + body + "</comments>", with_prefix}) {
        SCOPED_TRACE(xml);
        comment_book in;
        in.read(xml);
        cell_comment& c = in.comments();
        ASSERT_EQ(c.size(), 3u);
        const kiv::mta::rich_text* rich = c.richtext(3, 2);
        ASSERT_NE(rich, nullptr);
        ASSERT_EQ(rich->size(), 2u);
        EXPECT_EQ(rich->get_run(0)->text, "Bold:");
        EXPECT_TRUE(rich->get_run(0)->font.b);
        EXPECT_EQ(rich->get_run(0)->font.sz, 10.5);
        EXPECT_EQ(rich->get_run(0)->font.color.rgb, 0xFFFF0000u);
        EXPECT_EQ(rich->get_run(0)->font.name, "Tahoma");
        EXPECT_EQ(rich->get_run(1)->text, " plain\r");
        EXPECT_EQ(c.get_author(3, 2), "B & C");
        // A text without runs is one run of the default font; the phonetic text is not kept.
        ASSERT_NE(c.richtext(1, 1), nullptr);
        EXPECT_TRUE(c.richtext(1, 1)->is_plain_string());
        EXPECT_EQ(c.get_text(1, 1), "one\nline");
        EXPECT_EQ(c.get_author(1, 1), "Ann");
        EXPECT_EQ(c.get_text(1, 3), "");
        EXPECT_EQ(c.get_author_id(1, 3), 2);
        EXPECT_FALSE(c.visible(3, 2));
    }
}

// authorId is an index into the authors read so far: one that names none
// gives the comment no author instead of reading outside the list.
TEST(CommentsPart, AnAuthorIdOutOfRangeGivesNoAuthor) {
    comment_book in;
    in.read(std::string(comments_open) +
            "<authors><author>Ann</author></authors><commentList>"
            "<comment ref=\"A1\" authorId=\"-1\"><text><t>a</t></text></comment>"
            "<comment ref=\"A2\" authorId=\"1\"><text><t>b</t></text></comment>"
            "<comment ref=\"A3\" authorId=\"0\"><text><t>c</t></text></comment></commentList></comments>");
    cell_comment& c = in.comments();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.get_author_id(1, 1), -1);
    EXPECT_EQ(c.get_author_id(2, 1), -1);
    EXPECT_EQ(c.get_text(2, 1), "b");
    EXPECT_EQ(c.get_author(3, 1), "Ann");
    // Saved, a comment without an author names an empty author.
    const std::string out = xml_test::written_text(in.comments_part());
    EXPECT_NE(out.find("<authors><author>Ann</author><author></author></authors>"), std::string::npos) << out;
    EXPECT_NE(out.find("<comment ref=\"A1\" authorId=\"1\""), std::string::npos) << out;
    EXPECT_NE(out.find("<comment ref=\"A3\" authorId=\"0\""), std::string::npos) << out;
}

// A byte that is no part of well-formed UTF-8, in an author, a run or a
// plain text, is read as U+FFFD and the load goes on; the first such text
// leaves a message naming the part and the comment's cell, and what is
// written reads back the same.
TEST(CommentsPart, BytesThatAreNotUtf8AreReadAsReplacementCharacters) {
    const std::string bad = "\xFF";
    const std::string fffd = "\xEF\xBF\xBD";
    comment_book in;
    kiv::add_msg("");
    in.read(std::string(comments_open) + "<authors><author>A</author><author>B" + bad + "</author></authors>"
            "<commentList><comment ref=\"A1\" authorId=\"0\"><text><t>fine</t></text></comment>"
            "<comment ref=\"B2\" authorId=\"1\"><text><r><t>x" + bad + "_x0041_</t></r><r><t>y</t></r></text></comment>"
            "<comment ref=\"C3\" authorId=\"0\"><text><t>\xC3(" + bad + "</t></text></comment></commentList></comments>");
    cell_comment& c = in.comments();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.get_text(1, 1), "fine");
    EXPECT_EQ(c.get_author(2, 2), "B" + fffd);
    EXPECT_EQ(c.get_text(2, 2), "x" + fffd + "Ay");
    EXPECT_EQ(c.get_text(3, 3), fffd + "(" + fffd);
    EXPECT_NE(xml_test::last_message().find(", an author: the text holds bytes that are not UTF-8; each was read as "
                                            "U+FFFD."),
              std::string::npos)
        << xml_test::last_message();
    comment_book text_only;
    text_only.read(std::string(comments_open) + "<authors><author>A</author></authors><commentList>"
                   "<comment ref=\"B2\" authorId=\"0\"><text><t>" + bad + "</t></text></comment></commentList></comments>");
    EXPECT_NE(xml_test::last_message().find(", the comment on cell B2: the text holds bytes that are not UTF-8"),
              std::string::npos)
        << xml_test::last_message();
    comment_book again;
    again.read(xml_test::written_text(in.comments_part()));
    EXPECT_EQ(again.comments().get_text(2, 2), c.get_text(2, 2));
    EXPECT_EQ(again.comments().get_text(3, 3), c.get_text(3, 3));
    EXPECT_EQ(again.comments().get_author(2, 2), c.get_author(2, 2));
}

// A comment whose ref names no cell of the sheet is left out with a
// message; one written with "$" marks or a sheet prefix names its cell. An
// authorId that is no number is left out alone (the comment has no
// author); shapeId may be left out (other programs do) and is not kept,
// whatever it holds.
TEST(CommentsPart, ACommentOfNoCellIsLeftOutAndOtherValuesAlone) {
    const auto comment = [](const std::string& attributes) {
        return std::string(comments_open) + "<authors><author>A</author></authors><commentList><comment " +
               attributes + "><text><t>x</t></text></comment></commentList></comments>";
    };
    comment_book ok;
    ok.read(comment("ref=\"D7\" authorId=\"0\""));
    EXPECT_EQ(ok.comments().get_text(7, 4), "x");

    struct Case {
        const char* attributes;
        const char* message;  // the end of the message; empty for none
        size_t kept;
    };
    const Case cases[] = {
        {"ref=\"A1\" shapeId=\"0\"", "", 1},
        {"ref=\"A1\" authorId=\"0\" shapeId=\"s1\"", "", 1},
        {"ref=\"A1\" authorId=\"x\"", "element comment: the authorId \"x\" is no number; it is left out.", 1},
        // A cell written with "$" marks or a sheet prefix is that cell.
        {"ref=\"$A$1\" authorId=\"0\"", "", 1},
        {"ref=\"'My sheet'!B$2\" authorId=\"0\"", "", 1},
        {"ref=\"!A1\" authorId=\"0\"",
         "element comment: the ref \"!A1\" names no cell of the sheet; the comment is left out.", 0},
        // Letters past the 16-bit column range once wrapped onto column A.
        {"ref=\"CRXQ1\" authorId=\"0\"",
         "element comment: the ref \"CRXQ1\" names no cell of the sheet; the comment is left out.", 0},
        {"ref=\"XFE1\" authorId=\"0\"",
         "element comment: the ref \"XFE1\" names no cell of the sheet; the comment is left out.", 0},
        {"ref=\"A0\" authorId=\"0\"",
         "element comment: the ref \"A0\" names no cell of the sheet; the comment is left out.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        comment_book in;
        kiv::runtime_message::get().add_msg("before");
        EXPECT_EQ(thrown_text([&] { in.read(comment(c.attributes)); }), "<nothing thrown>");
        const std::string message = kiv::runtime_message::get().text();
        if (*c.message)
            EXPECT_TRUE(message.size() >= std::strlen(c.message) &&
                        message.compare(message.size() - std::strlen(c.message), std::string::npos, c.message) == 0)
                << message;
        else
            EXPECT_EQ(message, "before");
        EXPECT_EQ(in.comments().size(), c.kept);
    }
}

// Written: only the authors the comments use, in the order of the sheet's
// list, so that authorId follows; every run keeps its font.
TEST(CommentsPart, WritesTheAuthorsInUseAndEveryRunsFont) {
    comment_book in;
    in.read(std::string(comments_open) +
            "<authors><author>B</author><author>A</author></authors><commentList>"
            "<comment ref=\"C5\" authorId=\"1\" shapeId=\"0\"><text><r><rPr><b/><i/><sz val=\"10.5\"/>"
            "<color theme=\"1\"/><rFont val=\"Tahoma\"/><family val=\"2\"/></rPr><t>Ann:</t></r>"
            "<r><t xml:space=\"preserve\"> x &lt; y</t></r></text></comment>"
            "<comment ref=\"B2\" authorId=\"1\"><text><t>plain</t></text></comment></commentList></comments>");
    const std::string expected =
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" mc:Ignorable=\"xr\">"
        "<authors><author>A</author></authors><commentList>"
        "<comment ref=\"B2\" authorId=\"0\" shapeId=\"0\"><text><r><rPr></rPr><t xml:space=\"preserve\">plain</t>"
        "</r></text></comment>"
        "<comment ref=\"C5\" authorId=\"0\" shapeId=\"0\"><text><r><rPr><sz val=\"10.5\"/><color theme=\"1\"/>"
        "<rFont val=\"Tahoma\"/><family val=\"2\"/><b/><i val=\"1\"/></rPr><t xml:space=\"preserve\">Ann:</t></r>"
        "<r><rPr></rPr><t xml:space=\"preserve\"> x &lt; y</t></r></text></comment></commentList></comments>";
    const std::string out = xml_test::written_text(in.comments_part());
    EXPECT_EQ(out.find("<?xml"), std::string::npos);
    EXPECT_EQ(xml_test::compare_xml(expected, out), "") << out;
    // What is written reads back as it was.
    comment_book again;
    again.read(out);
    ASSERT_NE(again.comments().richtext(5, 3), nullptr);
    EXPECT_EQ(*again.comments().richtext(5, 3), *in.comments().richtext(5, 3));
    EXPECT_EQ(again.comments().get_author(5, 3), "A");

    // Authors are never taken out of the sheet's list: one whose comments
    // went is left out of the part and the next one takes its place.
    in.comments().add(9, 9, "by B", "B");
    in.comments().erase(2, 2);
    in.comments().erase(5, 3);
    const std::string later = xml_test::written_text(in.comments_part());
    EXPECT_NE(later.find("<authors><author>B</author></authors>"), std::string::npos) << later;
    EXPECT_NE(later.find("<comment ref=\"I9\" authorId=\"0\""), std::string::npos) << later;

}

TEST(VmlDrawing, WritesOneHiddenNotePerCommentFrom1025OnEachSave) {
    comment_book in;
    in.read(std::string(comments_open) +
            "<authors><author>A</author></authors><commentList>"
            "<comment ref=\"C5\" authorId=\"0\"><text><t>c5</t></text></comment>"
            "<comment ref=\"A1\" authorId=\"0\"><text><t>a1</t></text></comment>"
            "<comment ref=\"B2\" authorId=\"0\"><text><t>b2</t></text></comment></commentList></comments>");
    // Comments read without a drawing get one for their notes before saving.
    ASSERT_EQ(in.table().get_notes_drawing_part__(), nullptr);
    in.table().prepare_comment_parts__();
    auto* notes = const_cast<kiv::vml_drawing_part*>(in.table().get_notes_drawing_part__());
    ASSERT_NE(notes, nullptr);
    kiv::vml_drawing_part& vml = *notes;
    ASSERT_FALSE(vml.empty());
    const std::string out = xml_test::written_text(vml);
    EXPECT_EQ(out.find("<?xml"), std::string::npos);
    const std::string head = std::string(vml_open) + "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/>";
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_EQ(count_of(out, "<v:shape "), 3u);
    EXPECT_EQ(count_of(out, "visibility:hidden"), 3u);
    EXPECT_EQ(count_of(out, "<x:Visible/>"), 0u);
    for (const char* id : {"_x0000_s1025", "_x0000_s1026", "_x0000_s1027"})
        EXPECT_NE(out.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_NE(out.find("<x:Row>4</x:Row><x:Column>2</x:Column>"), std::string::npos) << out;  // C5
    EXPECT_EQ(xml_test::compare_xml(out, out), "");  // well-formed
    EXPECT_EQ(xml_test::written_text(vml), out);  // numbering starts again
}

// Other programs write the drawing with other prefixes (declared on each
// element). A note is shown by its Visible element alone, whatever its
// style says: the notes are read, shown ones stay shown, and their anchors
// and boxes stay.
TEST(VmlDrawing, ShownNotesAndTheirPositionsAreKept) {
    const std::string comments = std::string(comments_open) +
                                 "<authors><author>A</author></authors><commentList>"
                                 "<comment ref=\"A1\" authorId=\"0\"><text><t>hidden</t></text></comment>"
                                 "<comment ref=\"B2\" authorId=\"0\"><text><t>styled</t></text></comment>"
                                 "<comment ref=\"D4\" authorId=\"0\"><text><t>flagged</t></text></comment>"
                                 "</commentList></comments>";
    const std::string prefixed =
        "<xml><ns0:shape xmlns:ns0=\"urn:schemas-microsoft-com:vml\" id=\"_x0000_s1025\" "
        "style=\"position:absolute; visibility: Visible\">"
        "<ns2:ClientData xmlns:ns2=\"urn:schemas-microsoft-com:office:excel\" ObjectType=\"Note\"><ns2:Row> 1 </ns2:Row><ns2:Column>1</ns2:Column></ns2:ClientData></ns0:shape></xml>";
    comment_book in;
    in.read(comments, std::string(vml_open) + note_shape("_x0000_s1025", 0, 0, "visibility:hidden",
                                                         "<x:Anchor>1, 15, 0, 2, 3, 15, 3, 16</x:Anchor>") +
                          note_shape("_x0000_s1026", 3, 3, "visibility:hidden", "<x:Visible/>") + "</xml>");
    xml_test::feed_to(prefixed, in.new_vml_part(), "xl/drawings/vmlDrawing2.vml");
    in.table().apply_note_shapes__();
    cell_comment& c = in.comments();
    EXPECT_FALSE(c.visible(1, 1));
    EXPECT_FALSE(c.visible(2, 2));  // "visibility: Visible" in its style only
    EXPECT_TRUE(c.visible(4, 4));
    EXPECT_EQ(c.anchor(1, 1), "1, 15, 0, 2, 3, 15, 3, 16");

    kiv::vml_drawing_part& notes = in.vml_part();  // the first drawing holding notes
    ASSERT_EQ(in.table().get_notes_drawing_part__(), &notes);
    // The notes of both drawings are written in that one.
    const std::string out = xml_test::written_text(notes);
    EXPECT_EQ(count_of(out, "visibility:visible"), 1u) << out;
    EXPECT_EQ(count_of(out, "visibility:hidden"), 2u) << out;
    EXPECT_EQ(count_of(out, "<x:Visible/>"), 1u) << out;
    EXPECT_NE(out.find("<x:MoveWithCells/><x:Anchor>1, 15, 0, 2, 3, 15, 3, 16</x:Anchor><x:Row>0</x:Row>"),
              std::string::npos)
        << out;
    EXPECT_EQ(count_of(out, "<x:Anchor>"), 1u);
    // The note of the other drawing is read by namespace: it is written with the usual prefixes, its
    // declarations kept where it used them.
    EXPECT_NE(out.find("<v:shape id=\"_x0000_s1026\" xmlns:v=\"urn:schemas-microsoft-com:vml\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("<x:Row>1</x:Row><x:Column>1</x:Column></x:ClientData></v:shape>"), std::string::npos) << out;
    EXPECT_EQ(xml_test::compare_xml(out, out), "");  // well-formed

    // Read again, the notes are as they were.
    comment_book again;
    again.read(comments, out);
    EXPECT_FALSE(again.comments().visible(1, 1));
    EXPECT_FALSE(again.comments().visible(2, 2));
    EXPECT_TRUE(again.comments().visible(4, 4));
    EXPECT_EQ(again.comments().anchor(1, 1), "1, 15, 0, 2, 3, 15, 3, 16");
}

// Shapes other than notes (form controls, whose controls element the sheet
// keeps) are written back as read with their own shape types, and the
// notes take ids past theirs, so ids stay unique in the sheet.
TEST(VmlDrawing, ShapesOtherThanNotesAreKept) {
    const std::string button =
        "<v:shape id=\"Button 1\" o:spid=\"_x0000_s2049\" type=\"#_x0000_t201\" style=\"position:absolute\">"
        "<v:textbox><div style=\"text-align:center\"><font face=\"Calibri\">Go &amp; run</font></div></v:textbox>"
        "<x:ClientData ObjectType=\"Button\"><x:FmlaMacro>[0]!Go</x:FmlaMacro><x:Row>2</x:Row>"
        "<x:Column>2</x:Column></x:ClientData></v:shape>";
    const std::string check_box =
        "<v:shape id=\"_x0000_s2050\" type=\"#_x0000_t201\"><x:ClientData ObjectType=\"Checkbox\">"
        "<x:Checked>1</x:Checked></x:ClientData></v:shape>";
    const std::string control_type =
        "<v:shapetype id=\"_x0000_t201\" coordsize=\"21600,21600\" o:spt=\"201\" path=\"m,l,21600r21600,l21600,xe\">"
        "<v:path shadowok=\"f\" o:extrusionok=\"f\" strokeok=\"f\" fillok=\"f\" o:connecttype=\"rect\"/></v:shapetype>";
    const std::string unused_type = "<v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\"/>";
    comment_book in;
    in.read(std::string(comments_open) +
                "<authors><author>A</author></authors><commentList>"
                "<comment ref=\"A1\" authorId=\"0\"><text><t>note</t></text></comment></commentList></comments>",
            std::string(vml_open) +
                "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"2\"/></o:shapelayout>" +
                control_type + unused_type +
                "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\"/>" + button +
                note_shape("_x0000_s2051", 0, 0) + check_box + "</xml>");
    kiv::vml_drawing_part& vml = in.vml_part();
    const std::string out = xml_test::written_text(vml);
    EXPECT_NE(out.find("<o:idmap v:ext=\"edit\" data=\"2\"/>"), std::string::npos) << out;
    // The kept elements as read: the drawing declares the prefixes they use.
    EXPECT_NE(out.find(control_type), std::string::npos) << out;
    EXPECT_EQ(out.find("_x0000_t75"), std::string::npos) << out;  // no kept shape uses it
    EXPECT_EQ(count_of(out, "id=\"_x0000_t202\""), 1u);
    EXPECT_NE(out.find(button), std::string::npos) << out;
    EXPECT_NE(out.find(check_box), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "xmlns:v="), 1u) << out;
    EXPECT_EQ(count_of(out, "ObjectType=\"Note\""), 1u);
    EXPECT_NE(out.find("<v:shape id=\"_x0000_s2051\" type=\"#_x0000_t202\""), std::string::npos) << out;
    EXPECT_EQ(xml_test::compare_xml(out, out), "");  // well-formed

    // Without comments the kept shapes are still written: the part is not empty.
    in.comments().erase(1, 1);
    EXPECT_FALSE(vml.empty());
    const std::string controls_only = xml_test::written_text(vml);
    EXPECT_EQ(count_of(controls_only, "ObjectType=\"Note\""), 0u);
    EXPECT_NE(controls_only.find(button), std::string::npos);
    EXPECT_FALSE(vml.keeps_read_bytes());

    // A comment added to a sheet whose drawing holds only form controls
    // gets its note in that drawing: the sheet refers to one drawing.
    comment_book controls;
    kiv::vml_drawing_part& drawing = controls.vml_part();
    xml_test::feed_to(std::string(vml_open) + control_type + button + "</xml>", drawing);
    controls.comments().add(4, 1, "new", "Me");
    controls.table().prepare_comment_parts__();
    EXPECT_EQ(controls.table().get_notes_drawing_part__(), &drawing);
    size_t drawings = 0;
    for (const auto& child : *controls.table().get_part().get_child_parts())
        drawings += child->get_type_id() == kiv::part_type::vml_drawing;
    EXPECT_EQ(drawings, 1u);
    const std::string both = xml_test::written_text(drawing);
    EXPECT_NE(both.find(button), std::string::npos) << both;
    EXPECT_NE(both.find("<v:shape id=\"_x0000_s2050\" type=\"#_x0000_t202\""), std::string::npos) << both;
    EXPECT_NE(both.find("<x:Row>3</x:Row><x:Column>0</x:Column>"), std::string::npos) << both;

    // Notes alone in a drawing of id block 2 stay in that block.
    comment_book second;
    second.read(std::string(comments_open) + "<authors><author>A</author></authors><commentList>"
                                             "<comment ref=\"A1\" authorId=\"0\"><text><t>n</t></text></comment>"
                                             "</commentList></comments>",
                std::string(vml_open) + "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"2\"/>"
                                        "</o:shapelayout>" + note_shape("_x0000_s2049", 0, 0) + "</xml>");
    EXPECT_NE(xml_test::written_text(second.vml_part()).find("<v:shape id=\"_x0000_s2049\""), std::string::npos);
}

// A part with nothing to write is empty, so that saving leaves it out.
TEST(VmlDrawing, PartsWithNothingToWriteAreEmpty) {
    comment_book in;
    in.read(std::string(comments_open) + "<authors><author>A</author></authors><commentList>"
                                         "<comment ref=\"A1\" authorId=\"0\"><text><t>note</t></text></comment>"
                                         "</commentList></comments>",
            std::string(vml_open) + note_shape("_x0000_s1025", 0, 0) + "</xml>");
    kiv::xml_part_t& comments = in.comments_part();
    kiv::vml_drawing_part& vml = in.vml_part();
    EXPECT_FALSE(comments.empty());
    EXPECT_FALSE(vml.empty());
    EXPECT_FALSE(comments.keeps_read_bytes());
    EXPECT_FALSE(vml.keeps_read_bytes());
    in.comments().erase(1, 1);
    EXPECT_TRUE(comments.empty());
    EXPECT_TRUE(vml.empty());

    // A drawing whose shapes name the part's relationships (a picture) is
    // written from its model: the ids its shapes name are kept as read.
    comment_book pictures;
    kiv::vml_drawing_part& header = pictures.vml_part();
    xml_test::feed_to(std::string(vml_open) +
                          "<v:shape id=\"LH\" type=\"#_x0000_t75\"><v:imagedata o:relid=\"rId1\" o:title=\"logo\"/>"
                          "</v:shape></xml>",
                      header);
    EXPECT_FALSE(header.keeps_read_bytes());
    std::unordered_set<std::string> kept;
    header.kept_relationship_ids(kept);
    EXPECT_EQ(kept, (std::unordered_set<std::string>{"rId1"}));
    EXPECT_FALSE(header.empty());
    EXPECT_EQ(pictures.table().get_notes_drawing_part__(), nullptr);
}

}  // namespace
