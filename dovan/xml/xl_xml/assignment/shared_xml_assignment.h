// The base of every part reader, with the element readers that several parts
// share (colours, icon sets, run properties, anchors).
//
// A part's component creates its reader on the part's first node and hands it
// every node. An element with child elements reaches the reader twice: after
// its start tag (status 2, not closed) and after its end tag (closed, with the
// status the first answer left). An element without child elements reaches it
// once, closed, status 2, its text complete. Readers answer done for what they
// take and skipped for what they do not know.
//
// A value the library cannot use (not a number, not a finite one, outside the
// range its attribute allows, none of the names listed for it) makes its
// conversion throw value_error, which names the attribute (or the element's
// text) the conversion was given: conversions take an xml_value, never bare
// text. Every node comes through the base's entry, assign_node, which leaves
// that attribute out of its element, with a message, and reads the node again
// without it: the record keeps its default for that attribute, and the rest
// of the record and of the part load. Where
// an attribute identifies or places its record, the reader converts it itself
// and leaves the whole record out (left_out__). Other exceptions still fail
// the load.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/attr_lookup.h"
#include "common/include/coord.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "dovan/core/components/src/part_readers.h"
#include "dovan/xml/xl_xml/enums/sheet_enums.h"

namespace kiv {

struct color_t;
struct icon_set;
struct page_break;
struct header_footer;
struct page_margins_t;
struct page_setup_t;
struct print_options_t;
struct universal_measure;
struct drawing_HF;
struct sheet_view;
struct view_pane;
struct view_selection;
struct pivot_area;
struct sheet_prop;
struct sheet_format_pr;
struct sheet_protection;
struct ole_object;
struct web_publish_item;

namespace mta {
struct font_t;
struct Anchor;
struct auto_filter_t;
struct sort_state_t;
struct phonetic_prop;
class Table;
}  // namespace mta

using xml::sxml::status_t;
using xml::sxml::xml_node_t;

// An element a reader dispatches on by name, with the member that reads the
// nodes below it.
template <class Reader>
struct named_handler {
    const char* name;
    status_t (Reader::*handler)(const xml_node_t*);
};

// Whether the node's parent element has the qualified name `name`; the
// markup-compatibility wrappers of a block the node is read through do not
// count (xml::sxml::alternate_wrapper).
inline bool parent_is(const xml_node_t* node, const char* name) {
    const xml_node_t* parent = node->parent;
    while (parent && (parent->alternate & xml::sxml::alternate_wrapper)) parent = parent->parent;
    return parent && name_is(parent->name, name);
}

// Whether a markup-compatibility block below the element (the closed element
// whose tree is at hand) is read through a branch that stands in for a Choice
// the readers do not read (xml::sxml::alternate_unread). What the reader took
// from such a block is not what the element holds: a reader that keeps
// elements as read keeps this one whole, so that the Choice and every part
// it names come back.
bool holds_unread_choice(const xml_node_t* element);

// True for "1" or for "true" in any letter case; false for anything else and for
// null. With `trim`, white space (tab, LF, VT, FF, CR, blank) is removed at both
// ends first.
bool string_to_boolean(const char* text, bool trim);

class shared_xml_assignment : public part_reader_t {
public:
    ~shared_xml_assignment() override;

    // The one entry of every reader: each node of the part comes through
    // here and goes on to the reader's own reading (assign_node__). A
    // value_error takes the attribute (or the element's text) it names out
    // of its element, leaves the message that it is left out (left_out__),
    // and the node is read again; one that names no attribute of the part,
    // and any other exception, goes to the caller. When the part's
    // root element closes, the count of the part's values left out is told
    // (report_left_out__). Final, so that no reader reads a node otherwise;
    // inline, so that where the reader's type is known a node read once
    // costs the reader's own reading and no more.
    status_t assign_node(const xml_node_t* node) final {
        const size_t left_out_before = m_left_out;
        try {
            const status_t status = assign_node__(node);
            if (node->type == 0 && node->closed && !node->parent) report_left_out__();
            return status;
        } catch (const value_error& e) {
            return read_again__(node, e, left_out_before);
        }
    }

    // Nodes from the node up to the top, itself included: the part's root element
    // has level 1, its children level 2. Read from the node, not walked. The
    // markup-compatibility wrappers of a block read through are not counted,
    // nor passed by parent_level: the block's content takes their place.
    int node_level(const xml_node_t* node) const;
    // The node's ancestor (or the node) at `level`; null when the node lies higher
    // or the level is 0 or less. Levels 1 and 2 and the node's own are answered
    // at once; a level between them is reached by walking up, so callers ask
    // for one only of nodes whose depth they have bounded.
    const xml_node_t* parent_level(const xml_node_t* node, int level) const;
    // Position of `text` among the whole entries of a comma-separated list (no
    // "___" prefixes), or -1.
    int enum_value_pos(const char* text, const char* list) const;
    // The algorithm of a hash algorithm name as the protection elements spell it
    // ("SHA-512" gives SHA512); throws value_error "Enumeration subscript
    // out of bounds: -1\"" for a name not in that list.
    mta::algorithm_name_enum hash_algorithm_value(const xml_value& value) const;

    // A colour element of any name (color, fgColor, tabColor, ...): resets the
    // record, then reads auto, indexed, rgb, theme and tint; theme wins over rgb.
    status_t assign_element_color(const xml_node_t* node, color_t& color) const;
    // The iconSet element: iconSet, percent, reverse and showValue when present.
    status_t assign_element_iconSet(const xml_node_t* node, icon_set& icons) const;
    // One child of a run's rPr element into the run's font; skipped for a name it
    // does not know. A sz, charset, family or vertAlign without "val" says
    // nothing.
    status_t assignment_richtext_rPr(const xml_node_t* node, mta::font_t& font) const;
    // The anchor element of an embedded object or a node below it; position
    // elements are matched without their namespace prefix. A cell or offset
    // whose text is no number places nothing: false, with the message that
    // `reading` follows (left_out__), and the anchor as it was.
    bool assign_element_anchor(const xml_node_t* node, mta::Anchor& anchor, std::string_view reading) const;

    // ---- autoFilter and sortState ----
    // Any node of an autoFilter element (the element or a node below it): the
    // element replaces the held record by a new one; its filterColumn and
    // sortState go to their readers. Skipped for other nodes and for nodes
    // below an autoFilter that was never opened.
    status_t assignment_autoFilter(const xml_node_t* node, std::unique_ptr<mta::auto_filter_t>& filter) const;
    // A filterColumn element or a node below it, into the filter's one column;
    // skipped for names it does not know.
    status_t assignment_autoFilter_filterColumn(const xml_node_t* node, mta::auto_filter_t& filter) const;
    // A sortState element (a new record replaces the held one) or one of its
    // sortCondition elements (each appended to the record's conditions, in
    // document order); skipped for other nodes.
    status_t assignment_sortState(const xml_node_t* node, std::unique_ptr<mta::sort_state_t>& state) const;

    // ---- page layout ----
    // A brk element of rowBreaks or colBreaks: the entry of its id is made or
    // replaced. Skipped for other nodes.
    status_t assignment_pageBreak(const xml_node_t* node, std::unordered_map<int, page_break>& breaks) const;
    // headerFooter (the record is reset, then its flags read) and its six text
    // children. Skipped for other nodes.
    status_t assignment_headerFooter(const xml_node_t* node, header_footer& record) const;
    // pageMargins: the record is reset (0.07, 0.07, 0.075, 0.075, 0.03, 0.03 in),
    // then the margins present are read.
    status_t assignment_pageMargins(const xml_node_t* node, page_margins_t& record) const;
    // pageSetup: the attributes present replace the record's fields.
    status_t assignment_pageSetup(const xml_node_t* node, page_setup_t& record) const;
    // printOptions: the flags present replace the record's.
    status_t assignment_printOptions(const xml_node_t* node, print_options_t& record) const;
    // drawingHF: a new record replaces the held one.
    status_t assignment_drawingHF(const xml_node_t* node, std::optional<drawing_HF>& record) const;
    // A measure such as "297mm": the leading finite decimal number (leading
    // white space allowed) and the unit name right after it. A missing number,
    // and a unit not among pt, pc, pi, mm, cm and in (blank or missing
    // included), throw value_error naming the whole text.
    void str_to_universal_measure(const xml_value& value, universal_measure* measure) const;

    // ---- views ----
    // Any node under sheetViews: each sheetView appends a view; pane,
    // selection, pivotSelection, pivotArea, reference and x go to the last
    // view. Nodes with nothing to attach to are ignored; skipped for others.
    status_t assignment_sheetViews(const xml_node_t* node, std::vector<sheet_view>& views) const;
    // A pane element: a new record replaces the held one.
    status_t assignment_pane(const xml_node_t* node, std::optional<view_pane>& pane) const;
    // A selection element read into `selection`. Cells are read without the
    // "$" marks some writers give them; a selection whose cells cannot be
    // read leaves `selection` as it was, with a message.
    status_t assignment_selection(const xml_node_t* node, view_selection& selection) const;
    // A pivotArea element (a new record replaces the held one), its
    // reference elements and their x children.
    status_t assignment_pivotArea(const xml_node_t* node, std::optional<pivot_area>& area) const;

    // ---- sheet properties, protection and embedded objects ----
    // sheetPr (a new record replaces the held one) and its outlinePr (into the
    // table's outline settings; ignored without a table), pageSetUpPr and
    // tabColor children.
    status_t assignment_sheetPr(const xml_node_t* node, mta::Table* table, std::optional<sheet_prop>& record) const;
    // sheetFormatPr: a new record (numbers 0) replaces the held one.
    status_t assignment_sheetFormatPr(const xml_node_t* node, std::optional<sheet_format_pr>& record) const;
    // sheetProtection: the record starts from the schema's defaults (every
    // action protected but selecting cells and editing objects and scenarios),
    // then the attributes present set or clear their actions. An unknown
    // algorithmName throws "Enumeration subscript out of bounds: -1\"".
    status_t assignment_sheetProtection(const xml_node_t* node, sheet_protection& record) const;
    // phoneticPr: a new record replaces the held one.
    status_t assignment_phoneticPr(const xml_node_t* node, std::optional<mta::phonetic_prop>& record) const;
    // oleObjects: each oleObject appends an object; objectPr and its anchor
    // go to the last object.
    status_t assignment_oleObjects(const xml_node_t* node, std::vector<ole_object>& objects) const;
    // webPublishItems: each webPublishItem appends a record.
    status_t assignment_webPublishItems(const xml_node_t* node, std::vector<web_publish_item>& items) const;

protected:
    // The reader's reading of one node.
    virtual status_t assign_node__(const xml_node_t* node) = 0;
    // The node whose reading threw `e` (the values left out before it being
    // `left_out_before`): the value goes, and the node is read again, until
    // it reads; called while `e` is being handled.
    status_t read_again__(const xml_node_t* node, const value_error& e, size_t left_out_before);
    // Takes the attribute (or the element's text) that `e` names out of its
    // element, with the message; rethrows when `e` names none the element
    // still holds.
    void leave_out_value__(const value_error& e) const;
    // Leaves the message that a value of the part cannot be used and what is
    // done instead, as report_value__ words it. The part's first such value
    // is told as it comes; report_left_out__ adds to its message the number of
    // those after it.
    void left_out__(const char* element, const char* attribute, const char* value, std::string_view problem,
                    std::string_view reading, std::string_view where = {}) const;
    void report_left_out__() const;
    // The number in an attribute that identifies or places its record; none,
    // with the message that `reading` follows (left_out__), when the library
    // cannot use it.
    template <typename T>
    std::optional<T> identifying_number__(const xml_node_t* node, const char* attribute, const char* value,
                                          std::string_view reading) const;
    // A range attribute that places its record into `range`, as
    // read_sheet_area reads it; false, with the message that `reading`
    // follows (left_out__), when it names no range of the sheet.
    bool read_range__(const xml_node_t* node, const char* attribute, const char* value, range_t& range,
                      std::string_view reading) const;
    // The words that open a message about a record left out ("Sheet
    // \"Data\": "); the base gives none.
    virtual std::string message_origin__() const { return {}; }
    // The part being read as messages name it ("xl/styles.xml"); the base
    // gives none.
    virtual std::string part_name__() const { return {}; }
    // Leaves the message that an attribute's value cannot be used and what
    // is read in its place: "<part>, element <element><where>: the
    // <attribute> \"<value>\" <problem>; <reading>." (`where` as " (cell B2)").
    void report_value__(const char* element, const char* attribute, const char* value, std::string_view problem,
                        std::string_view reading, std::string_view where = {}) const;
    // The selection element into `selection`; an active cell or a range of
    // its list that cannot be read is left out alone, with a message.
    void read_selection__(const xml_node_t* node, view_selection& selection) const;
    // One font property element into `font` (the run properties and the styles
    // part's fonts share it); `name_element` names the element holding the font
    // name ("rFont" in runs, "name" in the styles part). With `mark_given` (the
    // fonts of differential formats) the property is marked given, so that one
    // given as off stays apart from one left out. Skipped for other names.
    status_t assign_font_property__(const xml_node_t* node, mta::font_t& font, const char* name_element,
                                    bool mark_given = false) const;
    // Whether this visit is the element's first (its status is still 2).
    static bool first_visit__(const xml_node_t* node) { return node->status == uint32_t(status_t::skipped); }
    // The element name without its namespace prefix.
    static const char* local_name__(const xml_node_t* node);
    // The node itself or one of its `steps` nearest ancestors named `name`
    // (as written, or without its prefix), the nearest first; null when none. The elements a reader knows lie a
    // few levels below what holds them, so a bounded look up keeps the reading
    // of deeply nested content linear in its size.
    static const xml_node_t* near_named__(const xml_node_t* node, const char* name, int steps);
    // The Requires text of an alternate-content Choice ("x14" when it has
    // none) and the namespace declarations in scope for the prefixes it names.
    static void read_choice_requires__(const xml_node_t* choice, std::string& requires_text,
                                       std::vector<std::pair<std::string, std::string>>& namespaces);

private:
    mutable std::string m_first_left_out;  // the message of the part's first value left out
    mutable size_t m_left_out = 0;         // the values left out so far
    mutable size_t m_left_out_told = 0;    // ... of which the last message counts as many
    mutable bool m_column_left_out = false;  // the open filterColumn is left out
};

// The attribute `attribute` of `node` as the conversions take it.
inline xml_value attr_of(const xml_node_t* node, const xml::sxml::node_attr_t* attribute) {
    return xml_value(attribute->value, node, attribute);
}

// The attributes `names` of `node`, with null text where absent.
template <std::size_t N>
std::array<xml_value, N> read_attrs(const xml_node_t* node, const std::array<const char*, N>& names) {
    std::array<xml_value, N> values;
    attributes_of(node, names.data(), N, values.data());
    return values;
}

// The number in an attribute value (white space trimmed, one leading "+"
// allowed). Throws value_error: for a null value "failed to convert string to
// number(empty string).", for a text that is no number of T (none, outside T's
// range, not whole for an integer type, NaN or infinite for a double) "failed
// to convert string to number: <text>".
template <typename T>
T attr_number(const xml_value& value);
// The same reading without exceptions: none for a value attr_number refuses,
// with `problem` (when given) set to why, as messages word it ("is no
// number", "is missing"). A value the library cannot use costs no more than
// one it can.
template <typename T>
std::optional<T> read_attr_number(const char* value, std::string_view* problem = nullptr);
// An attribute of the format's unsigned 32-bit numbers; throws value_error as
// attr_number does, and for a number outside 0 to 2^32 - 1.
long attr_unsigned(const xml_value& value);
// The same reading without exceptions, as read_attr_number gives it.
std::optional<long> read_attr_unsigned(const char* value, std::string_view* problem = nullptr);
// An index attribute (an unsigned 32-bit number) as an int: an index past
// int's range is int's largest, past the end of any list, so that the rules
// for an index naming nothing apply. Throws value_error as attr_number does,
// and for a number outside 0 to 2^32 - 1.
int attr_index(const xml_value& value);
// The same reading without exceptions, as read_attr_number gives it.
std::optional<int> read_attr_index(const char* value, std::string_view* problem = nullptr);
// The whole number in an attribute value, when it lies within [least, most];
// throws value_error as attr_number does, and for a number outside the range.
int attr_number_within(const xml_value& value, int least, int most);

template <typename T>
std::optional<T> shared_xml_assignment::identifying_number__(const xml_node_t* node, const char* attribute,
                                                             const char* value, std::string_view reading) const {
    std::string_view problem;
    std::optional<T> number = read_attr_number<T>(value, &problem);
    if (!number) left_out__(node->name, attribute, value, problem, reading);
    return number;
}

// A colour's "rgb" value: exactly eight hexadecimal digits (ARGB) or six
// (RGB, given alpha FF); nothing for anything else.
std::optional<uint32_t> read_argb(const char* value);
// Why an rgb value that read_argb refuses is none, as messages say it: "is
// too short to be a colour" (one to five hexadecimal digits, as some writers
// give for no colour) or "is not 6 or 8 hexadecimal digits".
std::string_view colour_value_problem(const char* value);

// A value as messages quote it: whole when short, else its first 64 bytes
// (cut between characters), an ellipsis and its length.
std::string quoted_value(const char* value);

// A cell or a range that an attribute names (a view's top-left cell, a
// sheet's syncRef, the source of a published item), as read_record_area
// reads it. Throws value_error for a text that names no cell (no range) of
// the sheet.
coord_t attr_cell(const xml_value& value);
range_t attr_range(const xml_value& value);

// The areas of a list (an sqref: selections, conditional formats,
// validations, protected ranges), each read as formulas read a reference
// (mta::formula::a1_to_area: cells, ranges, whole rows, whole columns).
// for_each_listed_area calls `take` with each blank-separated word and its
// area, none when it reads none. read_area_list answers false, the set
// emptied, when a word reads none or there is none.
void for_each_listed_area(std::string_view text,
                          const std::function<void(std::string_view, const std::optional<range_t>&)>& take);
bool read_area_list(std::string_view text, range_set_t& areas);

// An attribute's text as an escaped string decoded (_xHHHH_ sequences), empty
// for null; throws std::runtime_error for text that is not UTF-8.
std::string attr_text(const char* value);

}  // namespace kiv
