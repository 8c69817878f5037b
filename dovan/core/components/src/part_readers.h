// The readers of the package parts belong to the XML layer. Components whose
// reader exists construct it directly (workbook, shared strings, styles, the
// sheet grid, comments, drawings; the worksheet settings and the table part),
// unless a maker of this table is set for it: a maker that is set takes the
// place of the reader a component would construct. A component with neither
// reads nothing of its part's XML (it answers "not handled" for each node).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/source/xml/sxml_parser.h"

namespace kiv {

class drawings_t;
class table_definition_t;
class worksheet_t;
class worktable_t;

namespace mta {
struct style_sheet;
}

// A part reader: takes the parsed nodes of one part, one at a time.
class part_reader_t {
public:
    virtual ~part_reader_t() = default;
    // Assigns one node into the model; answers the parser status.
    virtual xml::sxml::status_t assign_node(const xml::sxml::xml_node_t* node) = 0;
};

struct drawing_anchor_t;
using drawing_anchor_map_t = std::multimap<std::string, drawing_anchor_t>;

// One maker per part reader; a null maker means the part is not read.
struct part_reader_makers_t {
    std::unique_ptr<part_reader_t> (*worksheet)(worksheet_t&) = nullptr;
    std::unique_ptr<part_reader_t> (*table_definition)(table_definition_t&, worktable_t&) = nullptr;
    std::unique_ptr<part_reader_t> (*comments)(worktable_t&) = nullptr;
    std::unique_ptr<part_reader_t> (*drawings)(drawings_t&, drawing_anchor_map_t&) = nullptr;
};

// A copy of the makers in use. Safe across threads.
part_reader_makers_t get_part_reader_makers();
// Installs the makers and answers the ones they replace. Safe across threads.
part_reader_makers_t set_part_reader_makers(const part_reader_makers_t& makers);

}  // namespace kiv
