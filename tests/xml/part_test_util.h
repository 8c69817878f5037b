// Helpers of the part reader and writer tests: feeding XML text to readers and
// parts, capturing what writers write, comparing XML element by element, fixture
// packages and the reference reader (python3-openpyxl).
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"

namespace kiv {
class xml_part_t;
}

namespace kiv::mta {
struct style_sheet;
}

namespace xml_test {

// The parser flags the package loader uses.
constexpr int loader_flags = kiv::xml::sxml::sxml_no_text_nodes | kiv::xml::sxml::sxml_check_prefixes |
                             kiv::xml::sxml::sxml_check_end_tags | kiv::xml::sxml::sxml_canonical_prefixes;

// How often `what` occurs in `text`, overlapping occurrences included.
inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Parses a whole text as part `part_name` with the loader's flags, handing every
// node to the handler. Throws the parser's parsing_error.
void feed(std::string_view xml, const kiv::xml::sxml::SXML_NODE_HANDLER& handler,
          const char* part_name = "xl/test.xml");

// Feeds a text to any object with assign_node(node) (a reader or a part).
template <typename Target>
void feed_to(std::string_view xml, Target& target, const char* part_name = "xl/test.xml") {
    feed(xml, [&](const kiv::xml::sxml::xml_node_t* node) { return target.assign_node(node); }, part_name);
}

// The message of the exception `f` throws ("<nothing thrown>" when none).
template <typename F>
std::string thrown_text(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// The last message of the process.
inline std::string last_message() { return kiv::runtime_message::get().text(); }

// One element of a parsed text: name, attributes, text and child elements.
struct element_t {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<element_t> children;
};

// The document element of an XML text (declaration left out).
element_t parse_tree(std::string_view xml);
// One line per difference between two trees compared element by element (names,
// attribute sets, texts, children in order); empty when they are equal.
std::string compare_trees(const element_t& expected, const element_t& actual);
// compare_trees of two texts.
std::string compare_xml(std::string_view expected, std::string_view actual);

// The folder of the test fixtures (KIV_TEST_DATA, else the source tree's).
std::string data_dir();
// One entry of a zip package; throws kiv::archive_error.
std::string zip_entry(const std::string& package, std::string_view name);
// Writes a package of `package`'s entries with `replaced` entries taking the place
// of (or adding to) those of the same name.
void copy_zip_replacing(const std::string& package, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& replaced);

// Whether this build loads xlsx packages (the package loader may be left out).
bool loads_xlsx_packages();

// A fresh path under the temporary folder for this test process.
std::string temp_path(std::string_view name);
// Whether /usr/bin/python3 can import openpyxl.
bool have_openpyxl();
// Runs /usr/bin/python3 on a script; answers its exit status and standard output.
std::pair<int, std::string> run_python(const std::string& script);

// The range of rows r1..r2 and columns c1..c2 (1-based).
inline kiv::range_t cell_range(int r1, int c1, int r2, int c2) {
    kiv::range_t r;
    r.first.row = r1;
    r.first.col = c1;
    r.last.row = r2;
    r.last.col = c2;
    return r;
}

// The path of a package of tests/data/xlsx, by its name without extension.
inline std::string fixture(const std::string& name) { return data_dir() + "/xlsx/" + name + ".xlsx"; }
// The XML declaration every part the library writes starts with.
inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// The text of a styles part as its writer writes it.
std::string write_styles(const kiv::mta::style_sheet& sheet);
// A part's text as its writer writes it when a package is saved.
std::string written_text(kiv::xml_part_t& part);

}  // namespace xml_test
