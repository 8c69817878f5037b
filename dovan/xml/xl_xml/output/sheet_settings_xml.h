// The elements of a worksheet's settings, each written at the writer's
// position by the worksheet writer in the part's order: views, format
// properties, sheet properties, print options, margins, page setup,
// header and footer, and page breaks. Each writes nothing where it says so.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

struct sheet_view;
struct sheet_format_pr;
struct sheet_prop;
struct print_options_t;
struct page_margins_t;
struct page_setup_t;
struct header_footer;
struct page_break;

namespace mta {
class Table;
}

namespace xml {
class xml_writer;
}

// <sheetViews> with each view, its pane and selections (also when empty).
void write_sheet_views(xml::xml_writer& w, const std::vector<sheet_view>& views);
// <sheetFormatPr>; defaultRowHeight="15" alone when there is no record.
void write_sheet_format_pr(xml::xml_writer& w, const std::optional<sheet_format_pr>& record);
// <sheetPr> with tabColor, outlinePr and pageSetUpPr; nothing when there is
// no record and the table's outline settings are the defaults.
void write_sheet_pr(xml::xml_writer& w, const std::optional<sheet_prop>& record, const mta::Table& table);
// <printOptions>; nothing when every option is what its absence means.
void write_print_options(xml::xml_writer& w, const print_options_t& record);
// <pageMargins>; nothing when every margin has its initial value.
void write_page_margins(xml::xml_writer& w, const page_margins_t& record);
// <pageSetup>; nothing for the default page setup without printer settings.
// A read element is written with the attributes it had (and those set
// since), a sheet's own with paperSize, pageOrder and the others that differ
// from their defaults.
// `printer_settings_rid`: the relationship id of the printer-settings part
// the page setup refers to, empty when none.
void write_page_setup(xml::xml_writer& w, const page_setup_t& record, std::string_view printer_settings_rid);
// <headerFooter> with its flags and texts; nothing for the default.
void write_header_footer(xml::xml_writer& w, const header_footer& record);
// <rowBreaks> or <colBreaks> (`element`) with one brk per break; nothing when
// there is none.
void write_page_breaks(xml::xml_writer& w, std::string_view element, const std::unordered_map<int, page_break>& breaks);

}  // namespace kiv
