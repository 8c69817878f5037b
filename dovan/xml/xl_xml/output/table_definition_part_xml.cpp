/*
 * Writes one table part as a `table` element with its filter, sort state, columns, style and
 * extension list. `output` fetches the writer and the table, writes the attributes and then the
 * children in schema order, handing columns and style to the two member functions. Those use the
 * writer that `output` stored, so they need it to have run first. Negative ids and empty texts
 * mostly stand for "not set" and are left out by the small helpers.
 */
#include "dovan/xml/xl_xml/output/table_definition_part_xml.h"

#include <string>
#include <string_view>

#include "common/include/a1_text.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/enums/table_enums.h"
#include "dovan/xml/xl_xml/output/auto_filter_xml.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"

namespace kiv {

namespace {

using mta::tabledef_column_t;

constexpr std::string_view revision_namespace = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
constexpr std::string_view revision3_namespace = "http://schemas.microsoft.com/office/spreadsheetml/2016/revision3";

// An id or count attribute written when it is not negative.
void id_attr(xml::xml_writer& w, std::string_view name, int value) {
    // 0 passes the test on purpose: it is a valid index, for example of the first differential
    // format. Only negative values stand for none.
    if (value >= 0) w.attr(name, std::to_string(value));
}

void text_attr(xml::xml_writer& w, std::string_view name, std::string_view value) {
    if (!value.empty()) w.xstring_attr(name, value);
}

// A column's formula element: its text, "array" when set and xml:space
// when it was read.
void write_formula(xml::xml_writer& w, std::string_view name, const std::string& text, bool array,
                   mta::xml_space_enum space) {
    w.label(name);
    if (array) w.attr("array", "1");
    if (space == mta::xml_space_enum::preserve) w.attr("xml:space", "preserve");
    // An array formula without text still gives an element, so its array mark is not lost.
    if (text.empty()) {
        w.self_close();
        return;
    }
    w.close();
    w.value(text);
    w.close(name);
}

// The id a table without one is written with: one more than the largest of its sheet.
int next_sheet_id(const table_definition_part_t& part) {
    // Goes from the part to its parent part and on to that part's component. Without a parent, or
    // when the component is not a worktable, the pointer is null and the id becomes 1. With a
    // largest id of 4 in the sheet, the result is 5.
    const xml_part_t* parent = part.get_parent();
    const auto* table = parent ? dynamic_cast<const worktable_t*>(parent->get_component()) : nullptr;
    return table ? table->get_tabledef_manager().largest_id() + 1 : 1;
}

// The array mark alone counts as a formula, since `write_formula` can write an element without
// text. `has_totals_formula` follows the same rule.
bool has_calculated_formula(const tabledef_column_t& c) {
    return !c.calculated_column_formula.empty() || c.calculated_column_formula_array;
}

bool has_totals_formula(const tabledef_column_t& c) {
    return !c.totals_row_formula.empty() || c.totals_row_formula_array;
}

// One of the four settings is enough. Map id 0 counts as set; a negative one does not.
bool has_xml_column_pr(const tabledef_column_t& c) {
    return c.xml_map_id >= 0 || !c.xml_xpath.empty() || !c.xml_data_type.empty() || c.xml_denormalized;
}

}  // namespace

void table_definition_part_xml::output() const {
    writer_ = part_.get_xml_writer();
    const table_definition_t* definition = part_.get_table_definition();
    const mta::tabledef_t* table = part_.get_tabledef();
    // Checked before the first write, so nothing half-finished is left behind. The member
    // functions below dereference `writer_` without a check of their own and rely on this one.
    if (!writer_ || !definition || !table) return;
    xml::xml_writer& w = *writer_;
    const mta::tabledef_attr_t a = table->get_attr();

    w.label("table");
    w.attr("xmlns", spreadsheetml_namespace);
    w.attr("xmlns:mc", markup_compatibility_namespace);
    // A reader that does not know these two prefixes may skip what uses them. Both have to be
    // bound on this element, which the next two attributes do; removing one of those would make
    // the part invalid.
    w.attr("mc:Ignorable", "xr xr3");
    w.attr("xmlns:xr", revision_namespace);
    w.attr("xmlns:xr3", revision3_namespace);
    // `name` comes from the part's definition, `displayName` further down from the table itself.
    // It is written even when empty, unlike the texts that go through `text_attr`.
    w.xstring_attr("name", definition->get_tabledef_name());
    text_attr(w, "comment", table->get_comments());
    id_attr(w, "connectionId", a.connection_id);
    // The model's default data cell style stands for none.
    if (table->get_data_cell_style() != mta::default_table_style) text_attr(w, "dataCellStyle", table->get_data_cell_style());
    id_attr(w, "dataDxfId", a.data_dxf_id);
    text_attr(w, "displayName", table->get_display_name());
    id_attr(w, "headerRowBorderDxfId", a.header_row_border_dxf_id);
    text_attr(w, "headerRowCellStyle", table->get_header_row_cell_style());
    // One header row is the default.
    if (a.header_row_count != 1) id_attr(w, "headerRowCount", a.header_row_count);
    id_attr(w, "headerRowDxfId", a.header_row_dxf_id);
    // Ids are positive; a table that lost its id takes the next free one of its sheet.
    w.attr("id", std::to_string(a.id > 0 ? a.id : next_sheet_id(part_)));
    if (a.insert_row) w.attr("insertRow", "1");
    if (a.insert_row_shift) w.attr("insertRowShift", "1");
    if (a.published) w.attr("published", "1");
    // Written in any case, as the format requires the cell range a table covers.
    w.attr("ref", to_a1_range_string(table->get_range()));
    id_attr(w, "tableBorderDxfId", a.table_border_dxf_id);
    if (table->get_type() != mta::tabledef_type_enum::worksheet)
        w.attr("tableType", enum_value_name(mta::ENUM_NAMES_OF_tabledef_type_enum, int(table->get_type())));
    id_attr(w, "totalsRowBorderDxfId", a.totals_row_border_dxf_id);
    text_attr(w, "totalsRowCellStyle", table->get_total_row_cell_style());
    // 0 is the default and is left out, as a negative count would be.
    if (a.totals_row_count > 0) w.attr("totalsRowCount", std::to_string(a.totals_row_count));
    id_attr(w, "totalsRowDxfId", a.totals_row_dxf_id);
    // Shown is the default.
    if (!a.totals_row_shown) w.attr("totalsRowShown", "0");
    // The children below follow the schema's order: autoFilter, sortState, tableColumns,
    // tableStyleInfo, extLst. A filter or sort state that does not exist comes back as null and is
    // skipped.
    w.close();

    if (const mta::auto_filter_t* filter = table->get_auto_filter()) write_auto_filter(w, *filter);
    if (const mta::sort_state_t* state = table->get_sort_state()) write_sort_state(w, *state);
    write_tableColumns(*table);
    // The element's own bit decides whether it is written; the other bits go along to say which
    // flags it gets.
    if (table->get_style_info_written() & mta::style_info_element)
        write_tableStyleInfo(table->get_style_info(), table->get_style_info_written());
    // The extension list is kept as ready markup, so it goes through `text` and not through
    // `value`.
    if (!table->get_ext_lst().empty()) w.text(table->get_ext_lst());
    w.close("table");
}

void table_definition_part_xml::write_tableColumns(const mta::tabledef_t& table) const {
    xml::xml_writer& w = *writer_;
    // Read once and used for both the count attribute and the loop, so the two agree.
    const unsigned long count = table.get_column_num();
    w.label("tableColumns");
    w.attr("count", std::to_string(count));
    w.close();
    for (unsigned long i = 0; i < count; ++i) {
        const tabledef_column_t c = table.get_column(i);
        w.label("tableColumn");
        text_attr(w, "uniqueName", c.unique_name);
        text_attr(w, "totalsRowLabel", c.totals_row_label);
        // No totals function is the default and is left out.
        if (c.totals_row_function != mta::totals_row_func_enum::none)
            w.attr("totalsRowFunction",
                   enum_value_name(mta::ENUM_NAMES_OF_totals_row_func_enum, int(c.totals_row_function)));
        text_attr(w, "totalsRowCellStyle", c.totals_row_cell_style);
        id_attr(w, "totalsRowDxfId", c.totals_row_dxf_id);
        id_attr(w, "queryTableFieldId", c.query_table_field_id);
        id_attr(w, "headerRowDxfId", c.header_row_dxf_id);
        text_attr(w, "headerRowCellStyle", c.header_row_cell_style);
        id_attr(w, "dataDxfId", c.data_dxf_id);
        text_attr(w, "dataCellStyle", c.data_cell_style);
        // Name and id are required on a column, so they are written without a test.
        w.xstring_attr("name", c.name);
        w.attr("id", std::to_string(c.id));
        // The same three tests guard the children below. A further kind of child needs its test
        // here as well, or columns having only that child would be self-closed and lose it.
        if (!has_calculated_formula(c) && !has_totals_formula(c) && !has_xml_column_pr(c)) {
            w.self_close();
            continue;
        }
        w.close();
        if (has_calculated_formula(c))
            write_formula(w, "calculatedColumnFormula", c.calculated_column_formula, c.calculated_column_formula_array,
                          c.calculated_column_formula_space);
        // A totals formula passes the default space mode, so it never gets xml:space; only the
        // calculated formula carries a mode of its own.
        if (has_totals_formula(c))
            write_formula(w, "totalsRowFormula", c.totals_row_formula, c.totals_row_formula_array,
                          mta::xml_space_enum::___default);
        if (has_xml_column_pr(c)) {
            w.label("xmlColumnPr");
            id_attr(w, "mapId", c.xml_map_id);
            // Written even when empty, like xmlDataType, because the format requires both.
            w.xstring_attr("xpath", c.xml_xpath);
            if (c.xml_denormalized) w.attr("denormalized", "1");
            w.xstring_attr("xmlDataType", c.xml_data_type);
            w.self_close();
        }
        w.close("tableColumn");
    }
    w.close("tableColumns");
}

void table_definition_part_xml::write_tableStyleInfo(const mta::tabledef_style_info_t& info, uint8_t parts) const {
    xml::xml_writer& w = *writer_;
    w.label("tableStyleInfo");
    text_attr(w, "name", info.name);
    // `parts` decides whether the attribute appears and `on` what it says. A flag that is named
    // but off is written as "0", and one that is not named is left out even if it is on.
    const auto flag = [&](uint8_t part, std::string_view name, bool on) {
        if (parts & part) w.attr(name, on ? "1" : "0");
    };
    flag(mta::style_info_first_column, "showFirstColumn", info.show_first_column);
    flag(mta::style_info_last_column, "showLastColumn", info.show_last_column);
    flag(mta::style_info_row_stripes, "showRowStripes", info.show_row_stripes);
    flag(mta::style_info_column_stripes, "showColumnStripes", info.show_column_stripes);
    w.self_close();
}

}  // namespace kiv
