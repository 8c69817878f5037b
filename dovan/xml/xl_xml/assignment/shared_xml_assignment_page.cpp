// The page layout element readers: page breaks, header and footer, margins,
// page setup, print options and the header-footer drawing.
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fast_float/fast_float.h>

#include "dovan/core/components/src/worksheet_data.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/xml/xl_xml/assignment/shared_xml_assignment.h"

namespace kiv {

namespace {

// An attribute the element leaves out arrives as null and must not touch the bit, so the default
// already in flags survives. A given one sets the bit or clears it, which lets "0" switch off a
// default that is on.
void set_bit(uint8_t& flags, uint8_t bit, const char* value) {
    if (!value) return;
    if (string_to_boolean(value, false))
        flags = uint8_t(flags | bit);
    else
        flags = uint8_t(flags & ~bit);
}

}  // namespace

// Other elements get status_t::skipped and leave the map alone. Breaks are keyed by their id, so a
// second brk with the same id replaces the first.
status_t shared_xml_assignment::assignment_pageBreak(const xml_node_t* node,
                                                     std::unordered_map<int, page_break>& breaks) const {
    if (!name_is(node->name, "brk")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 5> names{"id", "man", "max", "min", "pt"};
    const auto v = read_attrs(node, names);
    // Starts from a new record, not from breaks[id], so attributes left out take the initial
    // values of page_break and nothing carries over from an earlier break with that id.
    page_break entry;
    // A brk without an id is stored under key 0.
    const int id = v[0] ? attr_number<int>(v[0]) : 0;
    if (v[1]) entry.manual = string_to_boolean(v[1], false);
    if (v[2]) entry.max = attr_number<int>(v[2]);
    if (v[3]) entry.min = attr_number<int>(v[3]);
    if (v[4]) entry.pt = string_to_boolean(v[4], false);
    breaks[id] = entry;
    return status_t::done;
}

// Reads the headerFooter element and its six text children, one node per call, into the same
// record. The parent has to come before its children, because it resets the record and would wipe
// texts already stored.
status_t shared_xml_assignment::assignment_headerFooter(const xml_node_t* node, header_footer& record) const {
    if (name_is(node->name, "headerFooter")) {
        if (!first_visit__(node)) return status_t::done;
        record = header_footer{};
        static constexpr std::array<const char*, 4> names{"alignWithMargins", "differentFirst", "differentOddEven",
                                                          "scaleWithDoc"};
        const auto v = read_attrs(node, names);
        // Parallel to names: pointer k receives attribute k, so both lists must change together.
        bool* flags[] = {&record.alignWithMargins, &record.differentFirst, &record.differentOddEven,
                         &record.scaleWithDoc};
        for (size_t k = 0; k < names.size(); ++k)
            if (v[k]) *flags[k] = string_to_boolean(v[k], false);
        return status_t::done;
    }
    struct text_field {
        const char* element;
        std::string header_footer::*text;
    };
    // Maps an element name to the string member it fills; a further text element needs no more
    // than a row here.
    static constexpr std::array<text_field, 6> texts{{
        {"evenHeader", &header_footer::evenHeader},
        {"evenFooter", &header_footer::evenFooter},
        {"firstHeader", &header_footer::firstHeader},
        {"firstFooter", &header_footer::firstFooter},
        {"oddHeader", &header_footer::oddHeader},
        {"oddFooter", &header_footer::oddFooter},
    }};
    for (const text_field& t : texts) {
        if (!name_is(node->name, t.element)) continue;
        // Assigns rather than appends, so reading the same element again does not double the text.
        // An element without a value leaves the member as it was.
        if (node->value) record.*(t.text) = attr_text(node->value);
        return status_t::done;
    }
    return status_t::skipped;
}

// Margins the element does not give, or gives as a number that is not finite, end up with the
// initial values of page_margins_t, not with those of an earlier record.
status_t shared_xml_assignment::assignment_pageMargins(const xml_node_t* node, page_margins_t& record) const {
    if (!name_is(node->name, "pageMargins")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 6> names{"left", "right", "top", "bottom", "header", "footer"};
    const auto v = read_attrs(node, names);
    record = page_margins_t{};
    // In the order of names; a swapped pair here would silently exchange two margins.
    double* margins[] = {&record.left, &record.right, &record.top, &record.bottom, &record.header, &record.footer};
    // NaN or an infinity ("NaN", "INF") is no margin: it keeps its initial
    // value, which is written back as the format's default.
    for (size_t k = 0; k < names.size(); ++k) {
        if (!v[k]) continue;
        const double margin = attr_number<double>(v[k]);
        if (std::isfinite(margin)) *margins[k] = margin;
    }
    return status_t::done;
}

// Splits a text such as "210mm" into the number 210 and the unit that follows it. Missing text, a
// bad number and an unknown unit each throw, and measure is written after the last check, so a
// failed call leaves it unchanged.
void shared_xml_assignment::str_to_universal_measure(const xml_value& value, universal_measure* measure) const {
    const char* text = value.text;
    if (!text) throw value_error(value, "is missing", "failed to convert string to number(empty string).");
    // White space, a finite decimal number and the unit right after it.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // fast_float::from_chars does not take a leading plus sign by default, so it is stepped over
    // here.
    if (*p == '+') ++p;
    const char* end = p + std::strlen(p);
    double number = 0;
    // Parsing stops at the first character that is not part of the number, and parsed.ptr then
    // points at the unit: for "8.5in" it points at "in".
    const auto parsed = fast_float::from_chars(p, end, number);
    // from_chars accepts texts such as "inf" and "nan" without an error, which is why the finite
    // check is needed beside the error code.
    if (parsed.ec != std::errc() || !std::isfinite(number))
        throw value_error(value, "is no measure", "failed to convert string to number: " + std::string(text));
    // The position in the name list is cast to the enum below, so the list must keep the order of
    // the enum values. A negative position means the unit was not found.
    const int unit = enum_value_pos(parsed.ptr, mta::ENUM_LIST_OF_universal_measure_enum);
    if (unit < 0)
        throw value_error(value, "is no measure (its unit is none of pt, pc, pi, mm, cm and in)",
                          "invalid enumeration string value: \"" + std::string(parsed.ptr) + "\"");
    measure->unit = mta::universal_measure_enum(unit);
    measure->value = number;
}

// Rebuilds the record from the element and notes in written which attributes were present, so that
// a given value equal to the default can still be told from one left out.
status_t shared_xml_assignment::assignment_pageSetup(const xml_node_t* node, page_setup_t& record) const {
    if (!name_is(node->name, "pageSetup")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 19> names{
        "blackAndWhite", "draft",      "useFirstPageNumber", "usePrinterDefaults", "cellComments",
        "errors",        "orientation", "pageOrder",         "copies",             "firstPageNumber",
        "fitToHeight",   "fitToWidth", "horizontalDpi",      "verticalDpi",        "paperSize",
        "scale",         "r:id",       "paperHeight",        "paperWidth"};
    // The code below addresses the values by index: 0 to 3 are flags, 4 to 7 enum names, 8 to 15
    // numbers, 16 the relationship id, 17 and 18 measures. Moving a name shifts both its index and
    // its bit in written.
    const auto v = read_attrs(node, names);
    // What the element leaves out has the value it means: letter paper and
    // the defaults of a new record.
    record = page_setup_t{};
    record.paperSize = 1;
    // The names are in the order of the page_setup_attr bits: the element
    // is written back with the attributes it has.
    record.written = page_setup_attr::element;
    // Presence alone counts here, whatever the value: copies has index 8, so it sets bit 8, which
    // is 256.
    for (size_t k = 0; k < names.size(); ++k)
        if (v[k]) record.written |= uint32_t{1} << k;
    // The flags start from the defaults of the new record, and set_bit changes the bits whose
    // attributes are given.
    set_bit(record.flags, page_setup_flag::blackAndWhite, v[0]);
    set_bit(record.flags, page_setup_flag::draft, v[1]);
    set_bit(record.flags, page_setup_flag::useFirstPageNumber, v[2]);
    set_bit(record.flags, page_setup_flag::usePrinterDefaults, v[3]);
    if (v[4]) record.cellComments = mta::get_print_comments_enum_value(v[4]);
    if (v[5]) record.errors = mta::get_print_error_enum_value(v[5]);
    if (v[6]) record.orientation = mta::get_orientation_enum_value(v[6]);
    if (v[7]) record.pageOrder = mta::get_page_order_enum_value(v[7]);
    // Unsigned 32-bit numbers in the file format (4294967295 is a dpi some
    // writers give); what a file gives beyond that is kept too.
    int64_t* numbers[] = {&record.copies,        &record.firstPageNumber, &record.fitToHeight, &record.fitToWidth,
                          &record.horizontalDpi, &record.verticalDpi,     &record.paperSize,   &record.scale};
    // The numbers begin at index 8 of names, so paperSize, index 14, goes to numbers[6]. Without
    // that attribute the paper size stays at the 1 set above.
    for (size_t k = 0; k < 8; ++k)
        if (v[k + 8]) *numbers[k] = attr_number<long>(v[k + 8]);
    if (v[16]) record.rid = v[16];
    // Shared by height and width without a reset between them, since a successful conversion
    // writes both unit and value.
    universal_measure measure;
    if (v[17]) {
        str_to_universal_measure(v[17], &measure);
        record.paper_height_unit = measure.unit;
        record.paperHeight = measure.value;
    }
    if (v[18]) {
        str_to_universal_measure(v[18], &measure);
        record.paper_width_unit = measure.unit;
        record.paperWidth = measure.value;
    }
    return status_t::done;
}

status_t shared_xml_assignment::assignment_printOptions(const xml_node_t* node, print_options_t& record) const {
    if (!name_is(node->name, "printOptions")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 5> names{"gridLines", "gridLinesSet", "headings", "horizontalCentered",
                                                      "verticalCentered"};
    const auto v = read_attrs(node, names);
    // The targets are uint8_t rather than bool, hence the explicit 1 or 0 when they are filled.
    uint8_t* flags[] = {&record.gridLines, &record.gridLinesSet, &record.headings, &record.horizontalCentered,
                        &record.verticalCentered};
    // gridLinesSet defaults to true: an element without it still asks for
    // printed gridlines when gridLines is set.
    record = print_options_t{};
    for (size_t k = 0; k < names.size(); ++k)
        if (v[k]) *flags[k] = string_to_boolean(v[k], false) ? 1 : 0;
    return status_t::done;
}

// An engaged optional tells that the element was present, even when it had no attributes.
status_t shared_xml_assignment::assignment_drawingHF(const xml_node_t* node,
                                                     std::optional<drawing_HF>& record) const {
    if (!name_is(node->name, "drawingHF")) return status_t::skipped;
    if (!first_visit__(node)) return status_t::done;
    static constexpr std::array<const char*, 19> names{"r:id", "cfe", "cff", "cfo", "che", "chf", "cho",
                                                       "lfe",  "lff", "lfo", "lhe", "lhf", "lho", "rfe",
                                                       "rff",  "rfo", "rhe", "rhf", "rho"};
    const auto v = read_attrs(node, names);
    // emplace drops whatever the optional held, so ids of an earlier drawingHF do not mix with the
    // new ones.
    drawing_HF& r = record.emplace();
    if (v[0]) r.rid = v[0];
    int* ids[] = {&r.cfe, &r.cff, &r.cfo, &r.che, &r.chf, &r.cho, &r.lfe, &r.lff, &r.lfo,
                  &r.lhe, &r.lhf, &r.lho, &r.rfe, &r.rff, &r.rfo, &r.rhe, &r.rhf, &r.rho};
    // The relationship id takes index 0, so the numeric ids are shifted by one: lfe is v[7] and
    // goes to ids[6].
    for (size_t k = 0; k < 18; ++k)
        if (v[k + 1]) *ids[k] = attr_number<int>(v[k + 1]);
    return status_t::done;
}

}  // namespace kiv
