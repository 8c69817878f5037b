/*
 * Checks the text an XML writer produces: tags, escaping, the moments at which buffered text goes
 * to a sink, and what is left after the sink throws. A writer built without a sink keeps its text,
 * which the tests read through buffered(); one built with a sink hands text over when the buffer
 * fills, on submit() and in its destructor. The later tests close the loop: a parsed tree is
 * written out again node by node, and control characters written as escapes are read back by the
 * project's parser and by Python's ElementTree.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "python_runner.h"

namespace {

using kiv::xml::xml_writer;
using namespace kiv::xml::sxml;

TEST(XmlWriter, TagsAndAttributes) {
    xml_writer w;
    w.label("row");
    w.attr("r", "1");
    w.close();
    w.close("row");
    w.label("c");
    w.self_close();
    EXPECT_EQ(w.buffered(), "<row r=\"1\"></row><c/>");
}

TEST(XmlWriter, EscapesValuesButNotText) {
    // Plain values and escaped strings differ only in characters XML cannot carry
    // and in a '_' that begins an _xHHHH_ sequence.
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    struct Case { std::string input; std::string plain; std::string xstring; bool same_in_attributes; };
    const Case cases[] = {
        {"a<b & x > y", "a&lt;b &amp; x &gt; y", "a&lt;b &amp; x &gt; y", true},
        {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;", "&quot;q&quot; &apos;a&apos;", true},
        {std::string("n\0b\x01\x1F", 5), "n" + R + "b" + R + R, "n_x0000_b_x0001__x001F_", true},
        {"_x0041_ and _x12_ _", "_x0041_ and _x12_ _", "_x005F_x0041_ and _x12_ _", true},
        // The escape of a lone surrogate reads as the text it is: it is not
        // escaped again; one of a pair reads as a character, and is.
        {"_xD801_ _xdc37_ _xD83D__xDE00_", "_xD801_ _xdc37_ _xD83D__xDE00_", "_xD801_ _xdc37_ _x005F_xD83D__xDE00_", true},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xC3\xA9", R + R + R + "\xC3\xA9",
         "_xFFFE__xFFFF_\xEF\xBF\xBD\xC3\xA9", true},
        // Invalid UTF-8: each byte that begins no valid sequence becomes U+FFFD.
        {"a\xC3(b\xFF\xED\xA0\x80" "c\xF0\x9F\x98\x80\xF0\x9F\x98", "a" + R + "(b" + R + R + R + R + "c\xF0\x9F\x98\x80" + R + R + R,
         "a" + R + "(b" + R + R + R + R + "c\xF0\x9F\x98\x80" + R + R + R, true},
    };
    // A writer appends to what it holds, so each call gets a fresh one and buffered() shows that
    // call's output alone. An attribute adds a space, the key and quotes around the same escaped
    // text; text() copies its input byte for byte, even the malformed UTF-8.
    for (const auto& c : cases) {
        xml_writer v;
        v.value(c.input);
        EXPECT_EQ(v.buffered(), c.plain);
        xml_writer x;
        x.xstring_value(c.input);
        EXPECT_EQ(x.buffered(), c.xstring);
        xml_writer a;
        a.attr("k", c.input);
        EXPECT_EQ(a.buffered(), " k=\"" + c.plain + "\"");
        xml_writer xa;
        xa.xstring_attr("k", c.input);
        EXPECT_EQ(xa.buffered(), " k=\"" + c.xstring + "\"");
        xml_writer t;
        t.text(c.input);
        EXPECT_EQ(t.buffered(), c.input);
    }
    // Line breaks and tabs: kept in element text, character references in attributes.
    xml_writer v, a;
    // A parser turns a raw carriage return in element text into a line feed, so it goes out as a
    // reference there too, while tab and line feed survive as they are. In an attribute a parser
    // turns raw tabs and line breaks into spaces, so all three need references.
    v.value("t\tl\nc\r");
    a.xstring_attr("k", "t\tl\nc\r");
    EXPECT_EQ(v.buffered(), "t\tl\nc&#13;");
    EXPECT_EQ(a.buffered(), " k=\"t&#9;l&#10;c&#13;\"");
}

TEST(XmlWriter, FlushesBeforeThe4096ByteMark) {
    std::vector<size_t> runs;
    std::string received;
    {
        xml_writer w([&](const char* text, uint32_t length) {
            runs.push_back(length);
            received.append(text, length);
        });
        // 4000 + 100 passes 4096, so the second call first sends the 4000 and then buffers the
        // 100; the sink gets the earlier text whole, not a run cut at the mark.
        w.text(std::string(4000, 'a'));
        w.text(std::string(100, 'b'));
        EXPECT_EQ(runs, std::vector<size_t>{4000});
        w.submit();
        EXPECT_EQ(runs, (std::vector<size_t>{4000, 100}));
        w.text(std::string(10000, 'c'));  // one piece larger than the room: appended whole
        EXPECT_EQ(runs.size(), 2u);
        w.text("d");
        EXPECT_EQ(runs.back(), 10000u);
        w.submit("raw", 3);  // straight to the sink, ahead of the buffered "d"
    }
    // The closing 1 is the buffered d, sent by the destructor at the end of the block; runs and
    // received are declared outside it because the sink still writes to them then.
    EXPECT_EQ(runs, (std::vector<size_t>{4000, 100, 10000, 3, 1}));
    EXPECT_EQ(received.substr(received.size() - 4), "rawd");

    xml_writer no_sink;
    for (int i = 0; i < 3; ++i) no_sink.text(std::string(4000, 'x'));
    EXPECT_EQ(no_sink.buffered().size(), 12000u);
    try {
        no_sink.submit("x", 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no xml stream writer.");
    }
    no_sink.empty_stream();
    EXPECT_TRUE(no_sink.buffered().empty());
}

TEST(XmlWriter, SinkFailureKeepsTheTextAndReachesTheCaller) {
    bool fail = true;
    std::string received;
    xml_writer w([&](const char* text, uint32_t length) {
        if (fail) throw kiv::archive_error("Failed to write file: sheet.xml");
        received.append(text, length);
    });
    w.text(std::string(4000, 'a'));
    // Making room for the 200 bytes sends the 4000 first, and the sink throws before the new text
    // is appended. The buffer therefore holds just the 4000, which the later submit() sends again.
    EXPECT_THROW(w.text(std::string(200, 'b')), kiv::archive_error);
    EXPECT_EQ(w.buffered().size(), 4000u);
    fail = false;
    w.submit();
    EXPECT_EQ(received.size(), 4000u);
    {
        // An empty message clears the previous one, so the text compared below stems from the
        // failing destructor, which reports the error as a message instead of throwing.
        kiv::add_msg("");
        xml_writer failing([](const char*, uint32_t) { throw kiv::archive_error("disk full"); });
        failing.text("x");
    }
    EXPECT_EQ(kiv::runtime_message::get().text(), "disk full");
}

// Re-emits a parsed tree the way a part writer does.
std::string reemit(const std::string& doc, const char* skipped = nullptr) {
    sxml_parser parser(sxml_no_text_nodes);
    xml_node_t* root = nullptr;
    // Each node of type 0 overwrites root, so the walk starts from the last one reported.
    // Returning kept leaves the nodes in place for that walk.
    SXML_NODE_HANDLER keep = [&](const xml_node_t* n) {
        if (n->type == 0) root = const_cast<xml_node_t*>(n);
        return status_t::kept;
    };
    xml_node_t* current = nullptr;
    parser.finish("p", doc.data(), doc.size(), current, keep);
    xml_writer w;
    const xml_node_t* node = root;
    while (node) {
        if (skipped && std::strcmp(node->name, skipped) == 0) {
            // skip() gives the node after the skipped one and closes the parents that end with it:
            // leaving out the final child of r still writes r's end tag. write_next_node() does
            // the same after ending the start tag and writing the node's text.
            node = w.skip(node);
            continue;
        }
        w.label(node->name);
        w.attr(node->attributes);
        node = w.write_next_node(node);
    }
    return std::string(w.buffered());
}

TEST(XmlWriter, ReemitsKeptTrees) {
    EXPECT_EQ(reemit("<root><leaf/></root>"), "<root><leaf></leaf></root>");
    EXPECT_EQ(reemit("<root><leaf>5</leaf></root>"), "<root><leaf>5</leaf></root>");
    EXPECT_EQ(reemit("<r a=\"1\" b=\"&lt;\"><x><y>t&amp;</y></x><z/></r>"),
              "<r a=\"1\" b=\"&lt;\"><x><y>t&amp;</y></x><z></z></r>");
    EXPECT_EQ(reemit("<r><x/><last/></r>", "last"), "<r><x></x></r>");
}

TEST(XmlWriter, ControlCharactersAndLineBreaksReadBackInOtherPrograms) {
    const std::string value = std::string("a\tb\r\nc\x01", 7);
    xml_writer w;
    w.text("<a ");
    w.xstring_attr("v", value);
    w.close();
    w.xstring_value(value);
    w.close("a");
    const std::string doc(w.buffered());

    // Our own parser gives the attribute back exactly.
    sxml_parser parser(0);
    std::string attribute, text;
    SXML_NODE_HANDLER handler = [&](const xml_node_t* n) {
        if (n->attributes) attribute = n->attributes->value;
        if (n->value) text = n->value;
        return status_t::kept;
    };
    xml_node_t* current = nullptr;
    parser.finish("p", doc.data(), doc.size(), current, handler);
    EXPECT_EQ(attribute, std::string("a\tb\r\nc_x0001_"));
    EXPECT_EQ(text, std::string("a\tb\r\nc_x0001_"));

    // So does a conforming XML reader, which normalises raw white space in attributes.
    const auto path = std::filesystem::temp_directory_path() / ("kiv_writer_escape_" + std::to_string(::getpid()) + ".xml");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // Python opens it; binary mode keeps the line breaks as they are.
    std::ofstream(path, std::ios::binary) << doc;
    const std::string command =
        "python3 -c \"import sys,xml.etree.ElementTree as E; e=E.parse(sys.argv[1]).getroot(); "
        "sys.exit(0 if e.get('v')=='a\\tb\\r\\nc_x0001_' and e.text=='a\\tb\\r\\nc_x0001_' else 1)\" " +
        path.string();
    EXPECT_EQ(test_python::system(command), 0) << doc;
    std::filesystem::remove(path);
}

}  // namespace
