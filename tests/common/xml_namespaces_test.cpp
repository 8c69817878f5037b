// Reading by namespace (names take the known prefix of their namespace's
// URI) and mixed content (text among an element's children).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_namespaces.h"

namespace {

using namespace kiv::xml::sxml;

constexpr int ns_flags = sxml_no_text_nodes | sxml_check_prefixes | sxml_check_end_tags | sxml_canonical_prefixes;
const std::string ns_main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string ns_rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Every node of a document as the handler sees it at its last visit, with its
// attributes in document order ("name a=v ..."), and the parse's document
// namespace; the text is fed in chunks of `step` bytes.
struct ns_parse_t {
    std::vector<std::string> nodes;
    std::string document_namespace;
};

ns_parse_t ns_parse(const std::string& doc, size_t step, int flags = ns_flags) {
    sxml_parser parser(flags);
    parser.init();
    ns_parse_t out;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        if (n->closed && !n->first_child) {
            std::vector<std::string> attrs;
            for (const node_attr_t* a = n->attributes; a; a = a->next) attrs.push_back(std::string(a->name) + "=" + a->value);
            std::reverse(attrs.begin(), attrs.end());
            std::string line = n->name;
            for (const auto& a : attrs) line += " " + a;
            out.nodes.push_back(line);
        } else if (!n->closed) {
            std::string line = n->name;
            std::vector<std::string> attrs;
            for (const node_attr_t* a = n->attributes; a; a = a->next) attrs.push_back(std::string(a->name) + "=" + a->value);
            std::reverse(attrs.begin(), attrs.end());
            for (const auto& a : attrs) line += " " + a;
            out.nodes.push_back(line + " {");
        } else {
            out.nodes.push_back("}");
        }
        out.document_namespace = std::string(parser.document_namespace());
        return status_t::skipped;
    };
    xml_node_t* current = nullptr;
    size_t pos = 0;
    EXPECT_TRUE(parser.parse_stream(
        "p",
        [&](char* dest, size_t room) {
            const size_t n = std::min({room, step, doc.size() - pos});
            std::memcpy(dest, doc.data() + pos, n);
            pos += n;
            return n;
        },
        current, handler));
    return out;
}

std::string joined_nodes(const ns_parse_t& parse) {
    std::string out;
    for (const auto& line : parse.nodes) out += line + "\n";
    return out;
}

TEST(XmlNamespaces, KnownNamespacesTakeTheirPrefixWhateverTheTextBinds) {
    struct Case { std::string doc; std::string nodes; };
    const Case cases[] = {
        // The spreadsheet namespace bound to x, the relationships one to ns1.
        {"<x:worksheet xmlns:x=\"" + ns_main + "\" xmlns:ns1=\"" + ns_rels + "\"><x:sheetData/>"
         "<x:drawing ns1:id=\"rId1\"/></x:worksheet>",
         "worksheet xmlns=" + ns_main + " xmlns:r=" + ns_rels + " {\nsheetData\ndrawing r:id=rId1\n}\n"},
        // Already the known prefixes: nothing changes.
        {"<worksheet xmlns=\"" + ns_main + "\" xmlns:r=\"" + ns_rels + "\"><drawing r:id=\"rId1\"/></worksheet>",
         "worksheet xmlns=" + ns_main + " xmlns:r=" + ns_rels + " {\ndrawing r:id=rId1\n}\n"},
        // r bound to another URI is not the relationships namespace, nor is a
        // default namespace bound to one that is not the spreadsheet's.
        {"<worksheet xmlns=\"" + ns_main + "\" xmlns:r=\"urn:wrong\"><drawing r:id=\"rId1\"/>"
         "<extra xmlns=\"urn:other\"><inner/></extra></worksheet>",
         "worksheet xmlns=" + ns_main + " xmlns:r_=urn:wrong {\ndrawing r_:id=rId1\n"
         "ns_:extra xmlns:ns_=urn:other {\nns_:inner\n}\n}\n"},
        // Declarations hold for their element and below it only; an inner one shadows.
        {"<a xmlns:p=\"" + ns_rels + "\"><b xmlns:p=\"urn:q\" p:id=\"1\"/><c p:id=\"2\"/></a>",
         "a xmlns:r=" + ns_rels + " {\nb xmlns:p=urn:q p:id=1\nc r:id=2\n}\n"},
        // Two prefixes of one namespace on one element are one declaration.
        {"<x:a xmlns:x=\"" + ns_main + "\" xmlns=\"" + ns_main + "\"><b/></x:a>",
         "a xmlns=" + ns_main + " {\nb\n}\n"},
        // The prefix lists of markup compatibility follow their bindings.
        {"<x:a xmlns:x=\"" + ns_main + "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
         "xmlns:n3=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" mc:Ignorable=\"n3 other\">"
         "<mc:Choice Requires=\"n3\"/><x:row n3:dyDescent=\"0.25\"/></x:a>",
         "a xmlns=" + ns_main + " xmlns:mc=http://schemas.openxmlformats.org/markup-compatibility/2006 "
         "xmlns:x14ac=http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac mc:Ignorable=x14ac other {\n"
         "mc:Choice Requires=x14ac\nrow x14ac:dyDescent=0.25\n}\n"},
        // Names without namespace and xml: names stay as they are.
        {"<a><b xml:space=\"preserve\">t</b></a>", "a {\nb xml:space=preserve\n}\n"},
    };
    for (const auto& c : cases) {
        const ns_parse_t whole = ns_parse(c.doc, c.doc.size());
        EXPECT_EQ(joined_nodes(whole), c.nodes) << c.doc;
        // Cut anywhere, the renaming is the same.
        for (size_t step = 1; step < c.doc.size(); step += 3)
            ASSERT_EQ(joined_nodes(ns_parse(c.doc, step)), c.nodes) << c.doc << " step " << step;
    }
    // Without the flag every name stays as written.
    const std::string doc = "<x:a xmlns:x=\"" + ns_main + "\"><x:b/></x:a>";
    EXPECT_EQ(joined_nodes(ns_parse(doc, doc.size(), ns_flags & ~sxml_canonical_prefixes)),
              "x:a xmlns:x=" + ns_main + " {\nx:b\n}\n");
}

// The spreadsheet, package-relationship and content-type namespaces all read
// without prefix. A root that declares two of them (as one writer does on
// every part) reads its own names by its own namespace, in either order; the
// other declaration keeps its prefix, marked, so that its names match none.
TEST(XmlNamespaces, TwoNamespacesOfTheEmptyPrefixOnOneRoot) {
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string types = "http://schemas.openxmlformats.org/package/2006/content-types";
    struct Case { std::string doc; std::string nodes; };
    const Case cases[] = {
        {"<ns3:Relationships xmlns=\"" + ns_main + "\" xmlns:r=\"" + ns_rels + "\" xmlns:ns3=\"" + pkg +
             "\"><ns3:Relationship Id=\"rId1\"/><c/></ns3:Relationships>",
         "Relationships xmlns:ns_=" + ns_main + " xmlns:r=" + ns_rels + " xmlns=" + pkg +
             " {\nRelationship Id=rId1\nns_:c\n}\n"},
        {"<Relationships xmlns=\"" + pkg + "\" xmlns:x=\"" + ns_main + "\"><Relationship Id=\"rId1\"/><x:c/>"
         "</Relationships>",
         "Relationships xmlns=" + pkg + " xmlns:x_=" + ns_main + " {\nRelationship Id=rId1\nx_:c\n}\n"},
        {"<Relationships xmlns:x=\"" + ns_main + "\" xmlns=\"" + pkg + "\"><Relationship/></Relationships>",
         "Relationships xmlns:x_=" + ns_main + " xmlns=" + pkg + " {\nRelationship\n}\n"},
        // The opposite: a workbook or sheet root that also declares the
        // package-relationship (or content-type) namespace.
        {"<x:workbook xmlns=\"" + pkg + "\" xmlns:x=\"" + ns_main + "\"><x:sheets/></x:workbook>",
         "workbook xmlns:ns_=" + pkg + " xmlns=" + ns_main + " {\nsheets\n}\n"},
        {"<worksheet xmlns=\"" + ns_main + "\" xmlns:p=\"" + pkg + "\" xmlns:t=\"" + types +
             "\"><sheetData/></worksheet>",
         "worksheet xmlns=" + ns_main + " xmlns:p_=" + pkg + " xmlns:t_=" + types + " {\nsheetData\n}\n"},
        {"<t:Types xmlns=\"" + ns_main + "\" xmlns:t=\"" + types + "\"><t:Default Extension=\"xml\"/></t:Types>",
         "Types xmlns:ns_=" + ns_main + " xmlns=" + types + " {\nDefault Extension=xml\n}\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined_nodes(ns_parse(c.doc, c.doc.size())), c.nodes) << c.doc;
        for (size_t step = 1; step < c.doc.size(); step += 5)
            ASSERT_EQ(joined_nodes(ns_parse(c.doc, step)), c.nodes) << c.doc << " step " << step;
    }
}

// Past a few declarations in scope, names find their namespace through a
// table: shadowing by an inner element and its end, renamed declarations
// and the prefix lists of markup compatibility read as with a few.
TEST(XmlNamespaces, ManyDeclarationsReadAsAFew) {
    std::string decls;
    for (int i = 0; i < 40; ++i) decls += " xmlns:p" + std::to_string(i) + "=\"urn:p" + std::to_string(i) + "\"";
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    const std::string doc = "<x:a xmlns:x=\"" + ns_main + "\"" + decls + " xmlns:mc=\"" + mc + "\" xmlns:n=\"" +
                            ns_rels + "\" mc:Ignorable=\"p7 n\"><x:b p3:v=\"1\"/><c xmlns:p3=\"" + ns_rels +
                            "\" p3:id=\"2\"><p3:d/></c><x:e p3:v=\"3\" n:id=\"4\"/><p39:f/></x:a>";
    std::string renamed_decls;
    for (int i = 0; i < 40; ++i) renamed_decls += " xmlns:p" + std::to_string(i) + "=urn:p" + std::to_string(i);
    const std::string expected = "a xmlns=" + ns_main + renamed_decls + " xmlns:mc=" + mc + " xmlns:r=" + ns_rels +
                                 " mc:Ignorable=p7 r {\nb p3:v=1\nc xmlns:r=" + ns_rels + " r:id=2 {\nr:d\n}\n"
                                 "e p3:v=3 r:id=4\np39:f\n}\n";
    EXPECT_EQ(joined_nodes(ns_parse(doc, doc.size())), expected);
    for (size_t step : {size_t{7}, size_t{64}, size_t{301}})
        EXPECT_EQ(joined_nodes(ns_parse(doc, step)), expected) << step;

    // Many declarations of one namespace under many prefixes on one element
    // are one declaration.
    std::string same = "<x0:a";
    for (int i = 0; i < 100; ++i) same += " xmlns:x" + std::to_string(i) + "=\"" + ns_main + "\"";
    same += "><x99:b/></x0:a>";
    EXPECT_EQ(joined_nodes(ns_parse(same, same.size())), "a xmlns=" + ns_main + " {\nb\n}\n");
}

TEST(XmlNamespaces, DocumentNamespaceAndEndTagsOfRenamedElements) {
    EXPECT_EQ(ns_parse("<x:a xmlns:x=\"urn:s\"/>", 100).document_namespace, "urn:s");
    EXPECT_EQ(ns_parse("<a xmlns=\"urn:d\"><b xmlns=\"urn:e\"/></a>", 100).document_namespace, "urn:d");
    EXPECT_EQ(ns_parse("<a/>", 100).document_namespace, "");
    // A renamed element's end tag is its written name; another fails.
    sxml_parser parser(ns_flags);
    SXML_NODE_HANDLER handler = [](const xml_node_t*) { return status_t::skipped; };
    xml_node_t* current = nullptr;
    const std::string bad = "<x:a xmlns:x=\"" + ns_main + "\"></y:a>";
    EXPECT_THROW(parser.finish("p", bad.data(), bad.size(), current, handler), parsing_error);
    EXPECT_TRUE(kiv::xml::is_strict_namespace("http://purl.oclc.org/ooxml/spreadsheetml/main"));
    EXPECT_FALSE(kiv::xml::is_strict_namespace(ns_main));
    EXPECT_STREQ(kiv::xml::canonical_prefix(ns_rels), "r");
    EXPECT_EQ(kiv::xml::canonical_prefix("urn:unknown"), nullptr);
}

// The text of an element with children lies among them as text nodes, which
// the handler is not given; the tree holds them in document order.
TEST(XmlNamespaces, MixedContentIsReadAsTextNodesAmongTheChildren) {
    const std::string doc = "<div>Multi<br/>Line &amp; <b>bold</b> end\r\n</div>";
    for (int flags : {ns_flags, 0}) {
        for (size_t step = 1; step <= doc.size(); ++step) {
            sxml_parser parser(flags);
            std::string handled;
            SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
                handled += n->name ? n->name : "#text";
                handled += ' ';
                return status_t::kept;
            };
            xml_node_t* current = nullptr;
            size_t pos = 0;
            ASSERT_TRUE(parser.parse_stream(
                "p",
                [&](char* dest, size_t room) {
                    const size_t n = std::min({room, step, doc.size() - pos});
                    std::memcpy(dest, doc.data() + pos, n);
                    pos += n;
                    return n;
                },
                current, handler));
            EXPECT_EQ(handled, "div br b div ") << step;
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(current->value, nullptr);
            std::string tree;
            for (const xml_node_t* child = current->first_child; child; child = child->next_sibling) {
                if (child->type == 2)
                    tree += std::string("[") + child->value + "]";
                else
                    tree += std::string("<") + child->name + (child->value ? std::string(":") + child->value : "") + ">";
                EXPECT_EQ(child->parent, current);
                EXPECT_EQ(child->depth, 2u);
            }
            EXPECT_EQ(tree, "[Multi]<br>[Line & ]<b:bold>[ end\n]") << "step " << step << " flags " << flags;
        }
    }
}

}  // namespace
