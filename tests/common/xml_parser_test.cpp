#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/sxml_parser_impl.h"

namespace {

using namespace kiv::xml::sxml;

constexpr int loader_flags = sxml_no_text_nodes | sxml_check_prefixes | sxml_check_end_tags;

// Records every handler call as one line and answers with a fixed status.
struct recorder {
    std::string trace;
    status_t answer = status_t::skipped;
    status_t operator()(const xml_node_t* n) {
        trace += std::to_string(n->type);
        trace += n->closed ? 'C' : 'O';
        trace += n->name ? n->name : "";
        for (const node_attr_t* a = n->attributes; a; a = a->next)
            trace += std::string(" ") + a->name + "=" + a->value;
        if (n->value) trace += std::string("[") + n->value + "]";
        trace += '\n';
        return answer;
    }
};

// Feeds doc the way the package loader does: each chunk is the previous
// leftover followed by the next `step` bytes; the last leftover goes to finish().
std::string feed(const std::string& doc, size_t step, int flags = loader_flags,
                 status_t answer = status_t::skipped) {
    sxml_parser parser(flags);
    parser.init();
    recorder rec;
    rec.answer = answer;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return rec(n); };
    xml_node_t* current = nullptr;
    std::string buffer;
    size_t pos = 0;
    while (pos < doc.size()) {
        const size_t n = std::min(step, doc.size() - pos);
        buffer.append(doc, pos, n);
        pos += n;
        size_t leftover = 0;
        parser.parse("part", buffer.data(), buffer.size(), leftover, current, handler);
        EXPECT_LE(leftover, buffer.size());
        buffer.erase(0, buffer.size() - leftover);
    }
    parser.finish("part", buffer.data(), buffer.size(), current, handler);
    return rec.trace;
}

std::string error_of(const std::string& doc, int flags = loader_flags) {
    try {
        feed(doc, doc.size() + 1, flags);
    } catch (const parsing_error& e) {
        return e.what();
    }
    return "no error";
}

// An attribute written more than once keeps its first value; the others go,
// with one message for the element, both for a few attributes and for
// thousands (read through a set), at every cut.
TEST(XmlParser, RepeatedAttributesKeepTheFirstWithOneMessage) {
    struct c {
        std::string doc, trace;
    };
    std::string many = "<a x=\"0\"";
    for (int k = 1; k <= 3000; ++k) many += " s=\"" + std::to_string(k) + "\"";
    many += " y=\"2\" x=\"9\"/>";
    const c cases[] = {
        {"<a b=\"1\" c=\"2\" b=\"3\"/>", "0Ca c=2 b=1\n"},
        {"<a b=\"1\" b=\"2\" b=\"3\"><c d=\"1\" d=\"1\"/></a>", "0Oa b=1\n1Cc d=1\n0Ca b=1\n"},
        {many, "0Ca y=2 s=1 x=0\n"},
        // Names of one first byte and length are told apart.
        {"<a ab=\"1\" ac=\"2\" ab=\"3\"/>", "0Ca ac=2 ab=1\n"},
    };
    for (const c& x : cases) {
        for (const size_t step : {size_t(7), x.doc.size()}) {
            kiv::runtime_message::get().add_msg("");
            EXPECT_EQ(feed(x.doc, step), x.trace) << x.doc.substr(0, 40) << " step " << step;
            EXPECT_NE(kiv::runtime_message::get().text().find("written more than once"),
                      std::string::npos);
        }
    }
    kiv::runtime_message::get().add_msg("");
    feed(many, many.size());
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "part (line 1), element a: attributes are written more than once (s first); the first of each is "
              "read and 3000 repeats are left out.");
    kiv::runtime_message::get().add_msg("");
    EXPECT_EQ(feed("<a ab=\"1\" ac=\"2\" ba=\"3\" b=\"4\"/>", 100), "0Ca b=4 ba=3 ac=2 ab=1\n");
    EXPECT_EQ(kiv::runtime_message::get().text(), "");
    feed("<a>\n<b t=\"1\" t=\"2\"/></a>", 100);
    EXPECT_EQ(kiv::runtime_message::get().text(),
              "part (line 2), element b: the attribute t is written more than once; the first is read and the "
              "repeat is left out.");
}

TEST(XmlParser, ChunkWithCompleteElementsLeavesNothing) {
    sxml_parser parser(loader_flags);
    parser.init();
    recorder rec;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return rec(n); };
    xml_node_t* current = nullptr;
    size_t leftover = 99;
    const std::string chunk = "<a><b/><c>x</c>";
    parser.parse("p", chunk.data(), chunk.size(), leftover, current, handler);
    EXPECT_EQ(leftover, 0u);
    EXPECT_EQ(rec.trace, "0Oa\n1Cb\n1Cc[x]\n");
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->name, "c");
    const std::string end = "</a>";
    parser.parse("p", end.data(), end.size(), leftover, current, handler);
    EXPECT_EQ(leftover, 0u);
    EXPECT_EQ(rec.trace, "0Oa\n1Cb\n1Cc[x]\n0Ca\n");
}

TEST(XmlParser, UnfinishedElementIsLeftOver) {
    sxml_parser parser(loader_flags);
    parser.init();
    recorder rec;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return rec(n); };
    xml_node_t* current = nullptr;
    size_t leftover = 0;
    const std::string chunk = "<a><b>te";
    parser.parse("p", chunk.data(), chunk.size(), leftover, current, handler);
    EXPECT_EQ(leftover, 5u);
    EXPECT_EQ(rec.trace, "0Oa\n");

    // A chunk with no complete construct asks for more bytes instead of failing;
    // the end of the document then fails on what is left.
    sxml_parser other(loader_flags);
    xml_node_t* none = nullptr;
    const std::string partial = "<b>text";
    other.parse("p", partial.data(), partial.size(), leftover, none, handler);
    EXPECT_EQ(leftover, partial.size());
    EXPECT_THROW(other.parse("p", nullptr, 0, leftover, none, handler), parsing_error);
    try {
        other.finish("p", partial.data(), partial.size(), none, handler);
        FAIL();
    } catch (const parsing_error& e) {
        EXPECT_NE(std::string(e.what()).find("incomplete xml text: <b>text"), std::string::npos) << e.what();
    }
}

TEST(XmlParser, CutSizes) {
    struct Case { const char* text; size_t cut; };
    const Case cases[] = {
        {"<x/>abc", 3}, {"</x>abc", 3}, {"<x>abc", 6}, {"abc", 3}, {"", 0}, {"<a><b>te", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sxml_parser::impl::get_cut_size__(c.text, std::strlen(c.text)), c.cut) << c.text;
}

// Documents whose handler calls must not depend on where the chunks are cut.
const char* const split_documents[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<worksheet xmlns=\"http://x/main\" xmlns:r=\"http://x/rel\"><dimension ref=\"A1:C2\"/>"
    "<sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>3.25</v></c>"
    "<c r=\"C1\" t=\"str\"><f>SUM(A1:B1)&gt;1</f><v>a/>b</v></c></row>\n"
    "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  </t></is></c>"
    "<c r=\"B2\" s=\"a/>b\" r:id=\"x>y\"><v>&#128512;&amp;&lt;</v></c></row></sheetData></worksheet>\n"
    "<!-- trailing comment --> <?pi after?>\r\n",
    "<sst count=\"3\"><si><t>one &gt; two /&gt; three</t></si><si><r><rPr><b/></rPr><t xml:space=\"preserve\"> x </t>"
    "</r></si><si><t>a&#x42;c&apos;&quot;</t></si></sst>",
    "<!DOCTYPE a [<!ENTITY x \"boom\"> <!ELEMENT a ANY>]><a><![CDATA[<b>/></b>]]><b k='v\"/>'></b><!-- c -> > --></a>",
    // Comments and processing instructions inside texts, before and among children.
    "<r><c><f>SUM(<?pi x?>A1)</f><v>1<!--c-->2</v></c><t>a <!-- <b/> </t> -->\r\n b<?p ?>?></t>"
    "<m> x<!--y--><b/> <?p?>z<!--w--><c/><!--v--></m><e><!--only--></e><d>  <!--x-->  <?p?>\t</d></r>",
};

TEST(XmlParser, EveryChunkSizeGivesTheSameNodesAsWhole) {
    const int flag_sets[] = {loader_flags, 0, sxml_comment_nodes | sxml_pi_nodes | sxml_declaration_node |
                                                   sxml_doctype_node | sxml_trim_text};
    for (const char* doc : split_documents) {
        for (int flags : flag_sets) {
            const std::string text = doc;
            const std::string whole = feed(text, text.size(), flags);
            ASSERT_FALSE(whole.empty());
            for (size_t step = 1; step <= text.size(); ++step)
                ASSERT_EQ(feed(text, step, flags), whole) << "step " << step << " flags " << flags;
            // Also through the stream driver, with reads of a few bytes.
            sxml_parser parser(flags);
            recorder rec;
            SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return rec(n); };
            xml_node_t* current = nullptr;
            size_t pos = 0;
            EXPECT_TRUE(parser.parse_stream(
                "p",
                [&](char* dest, size_t room) {
                    const size_t n = std::min({room, size_t{7}, text.size() - pos});
                    std::memcpy(dest, text.data() + pos, n);
                    pos += n;
                    return n;
                },
                current, handler));
            EXPECT_EQ(rec.trace, whole);
        }
    }
}

TEST(XmlParser, WhitespaceTextIsKeptAndTrimmingIsTheFlagsChoice) {
    EXPECT_EQ(feed("<t xml:space=\"preserve\">  </t>", 100), "0Ct xml:space=preserve[  ]\n");
    EXPECT_EQ(feed("<t>   </t>", 100, sxml_trim_text), "0Ct\n");
    struct Case { int flags; const char* expected; };
    const Case cases[] = {
        {loader_flags, "0Ct[ a ]\n"},
        {sxml_trim_text, "0Ct[a]\n"},
        {sxml_collapse_spaces | sxml_no_text_nodes, "0Ct[ a ]\n"},
        {sxml_collapse_spaces | sxml_trim_text | sxml_no_text_nodes, "0Ct[a]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(feed("<t> a </t>", 100, c.flags), c.expected) << c.flags;
    }
    EXPECT_EQ(feed("<t>a \t\n b  </t>", 100, sxml_collapse_spaces | sxml_trim_text | sxml_no_text_nodes),
              "0Ct[a b]\n");
}

TEST(XmlParser, ReferencesDecodeAndNothingElseExpands) {
    struct Case { const char* doc; int flags; std::string expected; };
    const Case cases[] = {
        {"<v>Tom &amp; Jerry</v>", loader_flags, "Tom & Jerry"},
        {"<v>&lt;&gt;&quot;&apos;&amp;</v>", loader_flags, "<>\"'&"},
        {"<v>&#65;&#x42;</v>", loader_flags, "AB"},
        {"<v>&#128512;</v>", loader_flags, "\xF0\x9F\x98\x80"},
        {"<v>&nbsp; & x</v>", loader_flags, "&nbsp; & x"},
        {"<v>&#321;</v>", loader_flags | sxml_byte_references, "A"},
        {"<v>&amp;</v>", loader_flags | sxml_no_references, "&amp;"},
        {"<!DOCTYPE v [<!ENTITY e \"boom\">]><v>&e;</v>", loader_flags, "&e;"},
        {"<!DOCTYPE v SYSTEM \"file:///etc/passwd\"><v>&e;</v>", loader_flags, "&e;"},
    };
    for (const auto& c : cases) {
        sxml_parser parser(c.flags);
        std::string value = "<none>";
        SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
            if (n->value) value = n->value;
            return status_t::kept;
        };
        xml_node_t* current = nullptr;
        parser.finish("p", c.doc, std::strlen(c.doc), current, handler);
        EXPECT_EQ(value, c.expected) << c.doc;
    }
    // Attribute values decode the same references.
    EXPECT_EQ(feed("<a v=\"&#x1F600;&lt;&#9;\"/>", 100), "0Ca v=\xF0\x9F\x98\x80<\t\n");
}

// A line end written as CR LF or CR reads as LF in text, and a tab or line
// end written in an attribute value reads as a space, wherever the reads cut
// the text; a character reference keeps the character it names.
TEST(XmlParser, LineEndsAndValueBlanksAreNormalisedAtEveryCut) {
    struct Case {
        std::string doc;
        int flags;
        std::string expected;
    };
    const int nodes = sxml_comment_nodes | sxml_pi_nodes;
    const Case cases[] = {
        {"<t>crlf1\r\ncrlf2</t>", loader_flags, "0Ct[crlf1\ncrlf2]\n"},
        {"<t>a\rb\r\r\nc\n\rd\r</t>", loader_flags, "0Ct[a\nb\n\nc\n\nd\n]\n"},
        {"<t>a&#13;\nb&#xD;&#10;c</t>", loader_flags, "0Ct[a\r\nb\r\nc]\n"},
        {"<t>x &amp;\r\ny</t>", loader_flags, "0Ct[x &\ny]\n"},
        {"<t>\r\n\r</t>", loader_flags, "0Ct[\n\n]\n"},
        {"<t>&amp;\r\n</t>", loader_flags | sxml_no_references, "0Ct[&amp;\n]\n"},
        {"<t>\r\n a\r\n\tb\r</t>", sxml_collapse_spaces | sxml_trim_text | sxml_no_text_nodes, "0Ct[a b]\n"},
        {"<t a=\"x\r\ny\" b='p\rq\tr\ns'/>", loader_flags, "0Ct b=p q r s a=x y\n"},
        {"<t a=\"&#13;&#10;&#9;\r\n&amp;\"/>", loader_flags, "0Ct a=\r\n\t &\n"},
        {"<t a=\"&amp;\r\n\"/>", loader_flags | sxml_no_references, "0Ct a=&amp; \n"},
        {"<t><!--a\r\nb--><?p c\rd?></t>", nodes, "0Ot\n4O[a\nb]\n7Op[c\nd]\n0Ct\n"},
        {"<t><![CDATA[a\r\nb\r]]></t>", 0, "0Ct[a\nb\n]\n"},
    };
    for (const Case& c : cases) {
        for (size_t step = 1; step <= c.doc.size(); ++step)
            ASSERT_EQ(feed(c.doc, step, c.flags), c.expected) << "step " << step << ": " << c.doc;
        // The cut between a CR and its LF, in the stream driver's reads too.
        sxml_parser parser(c.flags);
        recorder rec;
        SXML_NODE_HANDLER handler = [&](const xml_node_t* n) { return rec(n); };
        xml_node_t* current = nullptr;
        size_t pos = 0;
        EXPECT_TRUE(parser.parse_stream(
            "p",
            [&](char* dest, size_t room) {
                const char* cr = static_cast<const char*>(std::memchr(c.doc.data() + pos, '\r', c.doc.size() - pos));
                const size_t to_cr = cr ? static_cast<size_t>(cr - c.doc.data()) + 1 - pos : c.doc.size() - pos;
                const size_t n = std::min(room, to_cr);
                std::memcpy(dest, c.doc.data() + pos, n);
                pos += n;
                return n;
            },
            current, handler));
        EXPECT_EQ(rec.trace, c.expected) << c.doc;
    }
}

// A document, the parser flags and the trace it must give.
struct trace_case {
    std::string doc;
    int flags;
    std::string expected;
};

// Each case gives its trace fed whole and cut into chunks of every size.
void expect_trace_at_every_cut(const std::vector<trace_case>& cases) {
    for (const trace_case& c : cases) {
        EXPECT_EQ(feed(c.doc, c.doc.size(), c.flags), c.expected) << c.doc;
        for (size_t step = 1; step < c.doc.size(); ++step)
            ASSERT_EQ(feed(c.doc, step, c.flags), c.expected) << "step " << step << ": " << c.doc;
    }
}

// The children of the kept element `root`, fed in chunks of `step` bytes:
// 'text', !comment, ?instruction and element names, in order.
std::string children_fed_by(const std::string& doc, size_t step, int flags, const char* root) {
    sxml_parser parser(flags);
    const xml_node_t* found = nullptr;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        if (n->type == 0 && n->name && std::strcmp(n->name, root) == 0) found = n;
        return status_t::kept;
    };
    xml_node_t* current = nullptr;
    std::string buffer;
    for (size_t pos = 0; pos < doc.size(); pos += step) {
        buffer.append(doc, pos, step);
        size_t leftover = 0;
        parser.parse("p", buffer.data(), buffer.size(), leftover, current, handler);
        buffer.erase(0, buffer.size() - leftover);
    }
    parser.finish("p", buffer.data(), buffer.size(), current, handler);
    if (!found) return "no " + std::string(root);
    std::string children;
    for (const xml_node_t* n = found->first_child; n; n = n->next_sibling) {
        if (n->type == 2)
            children += std::string("'") + n->value + "' ";
        else if (n->type == 4)
            children += std::string("!") + n->value + " ";
        else if (n->type == 7)
            children += std::string("?") + n->name + " ";
        else
            children += std::string(n->name) + " ";
    }
    return children;
}

// A CDATA section is text: its content, as written but for its line ends,
// joins the text around it in order, whatever the flags, wherever the chunks
// are cut (a section may hold '<', '>', "/>" and "</x>"), and it makes no
// node of its own.
TEST(XmlParser, CdataSectionsAreTextAtEveryCut) {
    const int trim = sxml_trim_text | sxml_no_text_nodes;
    const int collapse = sxml_collapse_spaces | sxml_no_text_nodes;
    expect_trace_at_every_cut({
        {"<t><![CDATA[Text]]></t>", loader_flags, "0Ct[Text]\n"},
        {"<t>a<![CDATA[b]]>c</t>", loader_flags, "0Ct[abc]\n"},
        {"<t><![CDATA[a]]><![CDATA[]]><![CDATA[b]]></t>", loader_flags, "0Ct[ab]\n"},
        {"<t><![CDATA[]]></t>", loader_flags, "0Ct[]\n"},
        // Markup and references inside are text as written; "]]>" is written
        // split over two sections.
        {"<t><![CDATA[<b>&amp;</b> /> </x> ]]]]><![CDATA[>]]></t>", loader_flags, "0Ct[<b>&amp;</b> /> </x> ]]>]\n"},
        {"<t>&lt;<![CDATA[&lt;]]>&gt;</t>", loader_flags, "0Ct[<&lt;>]\n"},
        {"<t><![CDATA[a\r\nb\rc]]>\r\n</t>", loader_flags, "0Ct[a\nb\nc\n]\n"},
        // Trimming and collapsing leave the section's own blanks alone.
        {"<t>  <![CDATA[ x  ]]>  </t>", trim, "0Ct[ x  ]\n"},
        {"<t> a <![CDATA[ b ]]> c </t>", trim, "0Ct[a  b  c]\n"},
        {"<t>a  <![CDATA[b  c]]>  d</t>", collapse, "0Ct[a b  c d]\n"},
        // With text nodes the joined text is one text node.
        {"<t>a<![CDATA[b]]></t>", 0, "0Ct[ab]\n"},
        // In a tree: the section's text comes before the children, or among them.
        {"<r><f><![CDATA[A1&\"<x>\"]]></f><c>1<![CDATA[2]]></c></r>", loader_flags,
         "0Or\n1Cf[A1&\"<x>\"]\n1Cc[12]\n0Cr\n"},
    });

    // Sections before a child and among the children are text nodes of the
    // tree (mixed content), in document order, at every cut.
    const std::string doc = "<a><![CDATA[x<]]><b/> <![CDATA[y]]>z<c/><![CDATA[]]></a>";
    for (size_t step = 1; step <= doc.size(); ++step)
        ASSERT_EQ(children_fed_by(doc, step, 0, "a"), "'x<' b ' yz' c ") << "step " << step;

    // A section without its end fails at the end of the document; one in
    // text that another element's end tag follows fails as such text does.
    EXPECT_NE(error_of("<t><![CDATA[abc</t>").find("incomplete xml text: "), std::string::npos)
        << error_of("<t><![CDATA[abc</t>");
    EXPECT_NE(error_of("<t><![CDATA[abc]]></u>").find("invalid closing tag name: </u>"), std::string::npos);
}

// A comment or processing instruction inside an element's text that the
// flags make no node of is no part of the text: what stands on either side
// of it joins, in order, wherever the chunks are cut (its body may hold '<',
// '>', "/>" and "</t>").
TEST(XmlParser, CommentsAndProcessingInstructionsInTextAreSkippedAtEveryCut) {
    const int trim = sxml_trim_text | sxml_no_text_nodes;
    const int collapse = sxml_collapse_spaces | sxml_no_text_nodes;
    expect_trace_at_every_cut({
        {"<t>a<!--x-->b</t>", loader_flags, "0Ct[ab]\n"},
        {"<v>1<!--c-->2</v>", loader_flags, "0Cv[12]\n"},
        {"<f>SUM(<?pi x?>A1)</f>", loader_flags, "0Cf[SUM(A1)]\n"},
        {"<t><!--x-->ab<?p?></t>", loader_flags, "0Ct[ab]\n"},
        {"<t><!--a--><?b?><!--c-->d<!--e--><?f?></t>", loader_flags, "0Ct[d]\n"},
        {"<t><!--x--></t>", loader_flags, "0Ct\n"},
        {"<t>a<!-- <b/> </t> -> > -->b<?p </t> > ?>c</t>", loader_flags, "0Ct[abc]\n"},
        // References, CDATA sections and line ends on either side.
        {"<t>&lt;<!--x--><![CDATA[<]]><?p?>&gt;</t>", loader_flags, "0Ct[<<>]\n"},
        {"<t>a\r<!--x-->\nb\r\n<?p?>c</t>", loader_flags, "0Ct[a\n\nb\nc]\n"},
        // Blanks: kept without trimming, trimmed at the ends of the whole text,
        // and one run across a comment when collapsed.
        {"<t> <!--x--> </t>", loader_flags, "0Ct[  ]\n"},
        {"<t> <!--x--> </t>", trim, "0Ct\n"},
        {"<t> <!--x--> a <!--y--> b <?p?> </t>", trim, "0Ct[a  b]\n"},
        {"<t>a <!--x--> <?p?> b</t>", collapse, "0Ct[a b]\n"},
        {"<t> <!--x--> </t>", collapse, "0Ct[ ]\n"},
        {"<t><![CDATA[a ]]><!--x--> b</t>", collapse, "0Ct[a  b]\n"},
        // With text nodes the joined text is one text node.
        {"<t>a<!--x-->b</t>", 0, "0Ct[ab]\n"},
        // In a tree: comments before, between and after children make nothing.
        {"<r><!--x--><c>1<?p?>2</c> <!--y--> <d/><?q?></r>", loader_flags, "0Or\n1Cc[12]\n1Cd\n0Cr\n"},
    });

    // Texts among children (mixed content) join across them too and keep
    // the blanks before them, at every cut; made nodes of, they are handed
    // over outside the tree and the texts around them stay apart.
    const std::string doc = "<a>x<!--c-->y<b/> <?p?>z<!--w--><c/><!--v--></a>";
    const std::pair<int, std::string> trees[] = {
        {0, "'xy' b ' z' c "},
        {sxml_comment_nodes | sxml_pi_nodes, "'x' 'y' b 'z' c "},
    };
    for (const auto& [flags, expected] : trees) {
        for (size_t step = 1; step <= doc.size(); ++step)
            ASSERT_EQ(children_fed_by(doc, step, flags, "a"), expected) << "flags " << flags << " step " << step;
    }

    // One without its end fails at the end of the document.
    for (const char* bad : {"<t>a<!--x</t>", "<t>a<?p </t>", "<t>a<!--x-->b<!-"}) {
        EXPECT_NE(error_of(bad).find("incomplete xml text: "), std::string::npos) << bad << ": " << error_of(bad);
    }
}

TEST(XmlParser, ErrorMessages) {
    struct Case { const char* doc; int flags; const char* message; };
    const Case cases[] = {
        {"<v>&#1114112;</v>", loader_flags, "XML parsing error(line:1 column:4): invalid numeric character entity: {}&#1114112;</v>"},
        {"<v>&#0;</v>", loader_flags, "invalid numeric character entity: {}&#0;"},
        {"<v>&#x;</v>", loader_flags, "invalid numeric character entity: {}"},
        {"<v>&#256;</v>", loader_flags | sxml_byte_references, "invalid numeric character entity: {}"},
        {"<v a=\"&#0;\"/>", loader_flags, "invalid numeric character entity: {}"},
        {"<v>&#65<</v>", loader_flags, "expected ';': {}<</v>"},
        {"<a>x</b></a>", loader_flags, "invalid closing tag name: </b></a>"},
        {"<a/>x", loader_flags, "expected <: "},
        {"<a><b/>x", loader_flags, "incomplete xml text: "},
        {"<a></b>", loader_flags, "end tag mismatch: /b>"},
        {"</a>", loader_flags, "end tag mismatch: "},
        {"<y:a/>", loader_flags, "invalid namespace prefix in element: "},
        {"<a y:b=\"1\"/>", loader_flags, "invalid namespace prefix in attribute: y:b"},
        {"<a b=\"1\"c/>", loader_flags, "expected =: "},
        {"<a b=1/>", loader_flags, "expected ' or \": "},
        {"<a/ >", loader_flags, "expected >: "},
        {"<a b=\"1\"?>", loader_flags, "expected > or />: "},
        {"< a/>", loader_flags, "expected element name: "},
        {"<a><b>", loader_flags, "incomplete xml text: "},
        {"<a><b/>", loader_flags, "incomplete xml text: element a is not closed"},
        {"<?xml version=\"1.0\" x?><a/>", loader_flags | sxml_declaration_node, "expected =: "},
        {"<?xml version=\"1.0\" ><a/>", loader_flags | sxml_declaration_node, "expected \"?>\": {}"},
        {"<? x?><a/>", loader_flags | sxml_pi_nodes, "expected PI target: "},
    };
    for (const auto& c : cases) {
        const std::string doc = c.doc;
        const std::string message = error_of(doc, c.flags);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.doc << " -> " << message;
        EXPECT_EQ(message.rfind("XML parsing error(line:", 0), 0u) << message;
    }
    // A NUL inside text ends it.
    const std::string with_nul("<a>x\0y</a>", 10);
    EXPECT_NE(error_of(with_nul).find("unexpected end of data: {}"), std::string::npos);
    // Without end-tag checks any end tag closes the open element.
    EXPECT_EQ(feed("<a></b>", 10, 0), "0Ca\n");
    EXPECT_EQ(feed("<a>x</a  >", 10), "0Ca[x]\n");
    // Declared prefixes count, also on the element declaring them; xml: needs none.
    EXPECT_EQ(feed("<x:a xmlns:x=\"u\"><xml:b/></x:a>", 5), "0Ox:a xmlns:x=u\n1Cxml:b\n0Cx:a xmlns:x=u\n");
}

TEST(XmlParser, LinesCountEachCrAndLfAndRestartAtTheDocumentElement) {
    const std::string doc = "<?xml version=\"1.0\"?>\r\n<a>\r\n<b>&#1114112;</b></a>";
    for (size_t step : {size_t{3}, size_t{8}, doc.size()}) {
        try {
            feed(doc, step);
            FAIL();
        } catch (const parsing_error& e) {
            EXPECT_EQ(e.line, 3u) << step;
            EXPECT_EQ(e.column, 4u) << step;
            EXPECT_NE(std::string(e.what()).find("XML parsing error(line:3 column:4): "), std::string::npos);
        }
    }
}

TEST(XmlParser, TwoParsersOnTwoThreadsKeepTheirOwnLines) {
    auto run = [](size_t blank_lines, std::vector<size_t>& lines) {
        std::string doc = "<a>";
        doc.append(blank_lines, '\n');
        doc += "<b>&#0;</b></a>";
        for (int i = 0; i < 300; ++i) {
            try {
                feed(doc, 16);
            } catch (const parsing_error& e) {
                lines.push_back(e.line);
            }
        }
    };
    std::vector<size_t> first, second;
    std::thread t1(run, 4, std::ref(first));
    std::thread t2(run, 40, std::ref(second));
    t1.join();
    t2.join();
    ASSERT_EQ(first.size(), 300u);
    ASSERT_EQ(second.size(), 300u);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](size_t l) { return l == 5; }));
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](size_t l) { return l == 41; }));
}

TEST(XmlParser, HandlerFailuresBecomeParsingErrors) {
    sxml_parser parser(loader_flags);
    const std::string doc = "<a><row r=\"7\" s=\"x\"/></a>";
    auto run = [&](const SXML_NODE_HANDLER& handler) -> std::string {
        parser.init();
        xml_node_t* current = nullptr;
        try {
            parser.finish("sheet1.xml", doc.data(), doc.size(), current, handler);
        } catch (const parsing_error& e) {
            return e.what();
        }
        return "no error";
    };
    const std::string thrown = run([](const xml_node_t* n) {
        if (std::strcmp(n->name, "row") == 0) throw kiv::assigning_error("bad row");
        return status_t::kept;
    });
    EXPECT_NE(thrown.find("): bad row ---at: sheet1.xml line 1, column "), std::string::npos) << thrown;
    EXPECT_NE(thrown.find(" <row s=\"x\" r=\"7\">: "), std::string::npos) << thrown;
    const std::string unknown = run([](const xml_node_t* n) -> status_t {
        if (std::strcmp(n->name, "row") == 0) throw 42;
        return status_t::kept;
    });
    EXPECT_NE(unknown.find("<row s=\"x\" r=\"7\">: unknown error."), std::string::npos) << unknown;
    const std::string failed = run([](const xml_node_t* n) {
        return std::strcmp(n->name, "row") == 0 ? status_t::failed : status_t::kept;
    });
    EXPECT_NE(failed.find("An error occurred while assigning node: row"), std::string::npos) << failed;
    const std::string empty = run(SXML_NODE_HANDLER{});
    EXPECT_NE(empty.find(" ---at: sheet1.xml"), std::string::npos) << empty;
}

TEST(XmlParser, StopReturnsAtOnceAndLeavesTheRestForLater) {
    sxml_parser parser(loader_flags);
    recorder rec;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        rec(n);
        return std::strcmp(n->name, "dimension") == 0 ? status_t::stop : status_t::kept;
    };
    const std::string doc = "<ws><dimension ref=\"A1\"/><sheetData/></ws>";
    xml_node_t* current = nullptr;
    size_t leftover = 0;
    parser.parse("p", doc.data(), doc.size(), leftover, current, handler);
    EXPECT_EQ(rec.trace, "0Ows\n1Cdimension ref=A1\n");
    EXPECT_EQ(doc.substr(doc.size() - leftover), "<sheetData/></ws>");
}

TEST(XmlParser, ConsumedDocumentElementEmptiesTheArena) {
    sxml_parser parser(loader_flags);
    SXML_NODE_HANDLER handler = [](const xml_node_t*) { return status_t::done; };
    const std::string doc = "<a><b>1</b></a>\n<!-- end -->\n";
    xml_node_t* current = nullptr;
    size_t leftover = 0;
    parser.parse("p", doc.data(), doc.size(), leftover, current, handler);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(parser.arena_size(), 0u);
    parser.finish("p", doc.data() + doc.size() - leftover, leftover, current, handler);
    // The end of the document still reads what follows a consumed document element.
    const std::string junk = "<a/> junk";
    EXPECT_THROW(parser.finish("p", junk.data(), junk.size(), current, handler), parsing_error);
}

TEST(XmlParser, ConsumingRowsKeepsTheArenaConstant) {
    sxml_parser parser(loader_flags);
    parser.init();
    size_t rows = 0;
    size_t cells = 0;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        if (n->closed && std::strcmp(n->name, "row") == 0) ++rows;
        if (n->closed && std::strcmp(n->name, "v") == 0) ++cells;
        return n->type == 0 ? status_t::kept : status_t::done;
    };
    std::string head = "<worksheet><sheetData>";
    xml_node_t* current = nullptr;
    size_t leftover = 0;
    std::string buffer = head;
    size_t arena_after_first = 0;
    for (int r = 1; r <= 100000; ++r) {
        buffer += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
                  std::to_string(r % 97) + "</v></c><c r=\"B" + std::to_string(r) + "\"><v>1.5</v></c></row>";
        if (buffer.size() > 2048 || r == 100000) {
            parser.parse("p", buffer.data(), buffer.size(), leftover, current, handler);
            buffer.erase(0, buffer.size() - leftover);
            if (!arena_after_first) arena_after_first = parser.arena_size();
        }
    }
    buffer += "</sheetData></worksheet>";
    parser.finish("p", buffer.data(), buffer.size(), current, handler);
    EXPECT_EQ(rows, 100000u);
    EXPECT_EQ(cells, 200000u);
    EXPECT_GT(arena_after_first, 0u);
    EXPECT_EQ(parser.arena_size(), arena_after_first);
}

TEST(XmlParser, LongConstructsGrowTheWindowUpToItsBound) {
    std::string text(40000, 'x');
    text[100] = '>';
    text[20000] = '/';
    text[20001] = '>';
    const std::string doc = "<sst><si><t>" + text + "</t></si><si><t>short</t></si></sst>";
    sxml_parser parser(loader_flags);
    std::vector<size_t> lengths;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        if (n->value) lengths.push_back(std::strlen(n->value));
        return status_t::kept;
    };
    auto reader = [&doc](size_t& pos) {
        return [&doc, &pos](char* dest, size_t room) {
            const size_t n = std::min({room, size_t{2048}, doc.size() - pos});
            std::memcpy(dest, doc.data() + pos, n);
            pos += n;
            return n;
        };
    };
    size_t pos = 0;
    xml_node_t* current = nullptr;
    EXPECT_TRUE(parser.parse_stream("sst", reader(pos), current, handler, 1 << 20));
    EXPECT_EQ(lengths, (std::vector<size_t>{40000, 5}));

    // Through the plain protocol too: the leftover keeps growing until it fits.
    EXPECT_EQ(feed(doc, 2048), feed(doc, doc.size()));

    parser.init();
    pos = 0;
    current = nullptr;
    try {
        parser.parse_stream("sst", reader(pos), current, handler, 16384);
        FAIL();
    } catch (const parsing_error& e) {
        EXPECT_NE(std::string(e.what()).find("incomplete xml text: a construct is longer than 16384 bytes"),
                  std::string::npos);
    }
}

TEST(XmlParser, OptionalNodesAreHandedOverUnlinked) {
    const std::string doc =
        "<?xml version=\"1.0\" standalone='yes'?><!DOCTYPE a [<!ELEMENT a ANY>]>"
        "<?target  body text ?><!-- note --><a><![CDATA[x<y]]></a>";
    const int all = sxml_declaration_node | sxml_doctype_node | sxml_pi_nodes | sxml_comment_nodes;
    EXPECT_EQ(feed(doc, 9, all),
              "5O standalone=yes version=1.0\n6O[a [<!ELEMENT a ANY>]]\n7Otarget[body text ]\n4O[ note ]\n"
              "0Ca[x<y]\n");
    EXPECT_EQ(feed(doc, 9, loader_flags), "0Ca[x<y]\n");
}

TEST(XmlParser, SiblingsAndReleaseWalk) {
    sxml_parser parser(0);
    xml_node_t* root = nullptr;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        if (n->type == 0) root = const_cast<xml_node_t*>(n);
        return std::strcmp(n->name ? n->name : "", "drop") == 0 ? status_t::done : status_t::kept;
    };
    const std::string doc = "<r><k1/><drop/><k2>v</k2><drop/></r>";
    xml_node_t* current = nullptr;
    parser.finish("p", doc.data(), doc.size(), current, handler);
    ASSERT_NE(root, nullptr);
    std::string names;
    for (xml_node_t* c = root->first_child; c; c = c->next_sibling) names += std::string(c->name) + ",";
    EXPECT_EQ(names, "k1,k2,");
    xml_node_t* k2 = root->first_child->next_sibling;
    EXPECT_EQ(k2->previous_sibling, root->first_child);
    ASSERT_NE(k2->first_child, nullptr);
    EXPECT_EQ(k2->first_child->type, 2u);
    EXPECT_STREQ(k2->first_child->value, "v");
    xml_pool_t::header_t* chain = parser.shift_nodes_out();
    EXPECT_EQ(parser.arena_size(), 0u);
    EXPECT_STREQ(k2->name, "k2");
    parser.remove_nodes(chain);
}

TEST(XmlParser, DriverRefusesEmptyChunksAndText) {
    sxml_parser parser(loader_flags);
    SXML_NODE_HANDLER handler = [](const xml_node_t*) { return status_t::kept; };
    xml_node_t* current = nullptr;
    size_t leftover = 7;
    EXPECT_THROW(parser.parse("p", "", 0, leftover, current, handler), parsing_error);
    EXPECT_EQ(leftover, 0u);
    parser.parse("p", nullptr, 0, leftover, current, handler);  // end of an empty document
    const std::string spaces = " \r\n\t";
    parser.parse("p", spaces.data(), spaces.size(), leftover, current, handler);
    EXPECT_EQ(leftover, 0u);
    EXPECT_NE(error_of("<a/>text").find("expected <: "), std::string::npos);
}

}  // namespace

// Readers find a node's depth and its ancestor below the document element on
// the node itself, also after releases and for text nodes, and a document of
// any depth is read without the parser recursing.
TEST(XmlParser, NodesCarryTheirDepthAndTheirAncestorBelowTheRoot) {
    std::string trace;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        trace += std::string(n->name ? n->name : "#text") + ":" + std::to_string(n->depth) + ":" +
                 (n->top && n->top->name ? n->top->name : "-") + " ";
        return n->name && n->name[0] == 'x' ? status_t::done : status_t::kept;
    };
    sxml_parser parser(0);
    xml_node_t* current = nullptr;
    const std::string doc = "<r><x><y/></x><a><b>t</b></a><c/></r>";
    parser.finish("p", doc.data(), doc.size(), current, handler);
    EXPECT_EQ(trace, "r:1:- x:2:x y:3:x x:2:x a:2:a b:3:a a:2:a c:2:c r:1:- ");
    ASSERT_NE(current, nullptr);
    const xml_node_t* text = current->first_child->first_child->first_child;  // r, a, b, the text of b
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->type, 2u);
    EXPECT_EQ(text->depth, 4u);
    EXPECT_STREQ(text->top->name, "a");

    constexpr size_t levels = 100000;
    std::string deep;
    for (size_t k = 0; k < levels; ++k) deep += "<d>";
    for (size_t k = 0; k < levels; ++k) deep += "</d>";
    uint32_t deepest = 0;
    SXML_NODE_HANDLER count = [&](const xml_node_t* n) {
        deepest = std::max(deepest, n->depth);
        return status_t::kept;
    };
    sxml_parser deep_parser(loader_flags);
    current = nullptr;
    deep_parser.finish("p", deep.data(), deep.size(), current, count);
    EXPECT_EQ(deepest, levels);
}
