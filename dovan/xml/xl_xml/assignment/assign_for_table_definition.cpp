#include "dovan/xml/xl_xml/assignment/assign_for_table_definition.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "dovan/xml/xl_xml/enums/table_enums.h"

namespace kiv {

namespace {

int int_attr(const xml_value& value) { return attr_number<int>(value); }
bool bool_attr(const char* value) { return string_to_boolean(value, false); }

}  // namespace

assign_for_table_definition::assign_for_table_definition(table_definition_t& part, worktable_t& table)
    : m_part(part), m_manager(table.get_tabledef_manager()) {
    // The schema's default: a table whose part leaves totalsRowShown out has
    // shown its totals row.
    m_data.attr.totals_row_shown = true;
}

std::string assign_for_table_definition::part_name__() const { return part_label(m_part.get_part()); }

status_t assign_for_table_definition::assign_node__(const xml_node_t* node) {
    const char* name = local_name__(node);
    if (node_level(node) == 1) {
        if (!name_is(name, "table")) return status_t::skipped;
        // A table element without children arrives once, closed.
        if (first_visit__(node)) read_table__(node);
        if (node->closed) add_table__();
        return status_t::done;
    }
    const xml_node_t* top = parent_level(node, 2);
    const char* top_name = top ? local_name__(top) : "";
    if (name_is(top_name, "tableColumns")) return assign_tableColumns__(node);
    if (name_is(top_name, "tableStyleInfo")) return assign_tableStyleInfo__(node);
    if (name_is(top_name, "autoFilter")) return assignment_autoFilter(node, m_data.auto_filter);
    if (name_is(top_name, "sortState")) return assignment_sortState(node, m_data.sort_state);
    if (name_is(top_name, "extLst")) return assign_extLst__(node);
    return status_t::skipped;
}

status_t assign_for_table_definition::assign_extLst__(const xml_node_t* node) {
    // Kept whole once it has closed; the nodes below it stay until then.
    if (node_level(node) != 2 || !node->closed) return status_t::skipped;
    if (std::optional<std::string> kept = keep_element_in_scope(node))
        m_data.ext_lst += *kept;
    else
        refuse_deep_element(node, m_part.get_part());
    return status_t::done;
}

void assign_for_table_definition::read_table__(const xml_node_t* node) {
    static constexpr std::array<const char*, 22> names{
        "comment",          "connectionId",         "dataCellStyle",      "dataDxfId",
        "displayName",      "headerRowBorderDxfId", "headerRowCellStyle", "headerRowCount",
        "headerRowDxfId",   "id",                   "insertRow",          "insertRowShift",
        "name",             "published",            "ref",                "tableBorderDxfId",
        "tableType",        "totalsRowBorderDxfId", "totalsRowCellStyle", "totalsRowCount",
        "totalsRowDxfId",   "totalsRowShown"};
    const auto v = read_attrs(node, names);
    mta::tabledef_attr_t& a = m_data.attr;
    if (v[0]) m_data.comment = attr_text(v[0]);
    if (v[1]) a.connection_id = int_attr(v[1]);
    if (v[2]) m_data.data_cell_style = attr_text(v[2]);
    if (v[3]) a.data_dxf_id = int_attr(v[3]);
    if (v[4]) m_data.display_name = attr_text(v[4]);
    if (v[5]) a.header_row_border_dxf_id = int_attr(v[5]);
    if (v[6]) m_data.header_row_cell_style = attr_text(v[6]);
    if (v[7]) a.header_row_count = int_attr(v[7]);
    if (v[8]) a.header_row_dxf_id = int_attr(v[8]);
    if (v[9]) a.id = int_attr(v[9]);
    if (v[10]) a.insert_row = bool_attr(v[10]);
    if (v[11]) a.insert_row_shift = bool_attr(v[11]);
    if (v[12]) m_name = attr_text(v[12]);
    if (v[13]) a.published = bool_attr(v[13]);
    // The range places the table: a table whose range does not read is
    // refused as one without a range is, and its part kept as read.
    if (v[14] && !read_range__(node, "ref", v[14], m_data.range, "the table is kept as read"))
        m_ref_left_out = runtime_message::get().text();
    if (v[15]) a.table_border_dxf_id = int_attr(v[15]);
    if (v[16]) m_data.type = mta::get_tabledef_type_enum_value(v[16]);
    if (v[17]) a.totals_row_border_dxf_id = int_attr(v[17]);
    if (v[18]) m_data.totals_row_cell_style = attr_text(v[18]);
    if (v[19]) a.totals_row_count = int_attr(v[19]);
    if (v[20]) a.totals_row_dxf_id = int_attr(v[20]);
    if (v[21]) a.totals_row_shown = bool_attr(v[21]);
}

status_t assign_for_table_definition::assign_tableColumns__(const xml_node_t* node) {
    if (!first_visit__(node)) return status_t::done;
    const char* name = local_name__(node);
    if (name_is(name, "tableColumn")) {
        static constexpr std::array<const char*, 12> names{
            "dataCellStyle",      "dataDxfId",      "headerRowCellStyle", "headerRowDxfId",
            "id",                 "name",           "queryTableFieldId",  "totalsRowCellStyle",
            "totalsRowDxfId",     "totalsRowFunction", "totalsRowLabel",  "uniqueName"};
        const auto v = read_attrs(node, names);
        mta::tabledef_column_t c;
        if (v[0]) c.data_cell_style = attr_text(v[0]);
        if (v[1]) c.data_dxf_id = int_attr(v[1]);
        if (v[2]) c.header_row_cell_style = attr_text(v[2]);
        if (v[3]) c.header_row_dxf_id = int_attr(v[3]);
        if (v[4]) c.id = int_attr(v[4]);
        if (v[5]) c.name = attr_text(v[5]);
        if (v[6]) c.query_table_field_id = int_attr(v[6]);
        if (v[7]) c.totals_row_cell_style = attr_text(v[7]);
        if (v[8]) c.totals_row_dxf_id = int_attr(v[8]);
        if (v[9]) c.totals_row_function = mta::get_totals_row_func_enum_value(v[9]);
        if (v[10]) c.totals_row_label = attr_text(v[10]);
        if (v[11]) c.unique_name = attr_text(v[11]);
        m_data.columns.push_back(std::move(c));
        return status_t::done;
    }
    // The count attribute of tableColumns is not needed: the columns are counted.
    if (name_is(name, "tableColumns") || m_data.columns.empty()) return status_t::done;
    mta::tabledef_column_t& c = m_data.columns.back();
    if (name_is(name, "calculatedColumnFormula")) {
        static constexpr std::array<const char*, 2> names{"array", "xml:space"};
        const auto v = read_attrs(node, names);
        c.calculated_column_formula_array = v[0] && bool_attr(v[0]);
        c.calculated_column_formula_space = v[1] ? mta::get_xml_space_enum_value(v[1]) : mta::xml_space_enum::___default;
        c.calculated_column_formula = node->value ? node->value : "";
    } else if (name_is(name, "totalsRowFormula")) {
        const char* array = get_attr_value("array", node->attributes);
        c.totals_row_formula_array = array && bool_attr(array);
        c.totals_row_formula = node->value ? node->value : "";
    } else if (name_is(name, "xmlColumnPr")) {
        static constexpr std::array<const char*, 4> names{"denormalized", "mapId", "xmlDataType", "xpath"};
        const auto v = read_attrs(node, names);
        if (v[0]) c.xml_denormalized = bool_attr(v[0]);
        if (v[1]) c.xml_map_id = int_attr(v[1]);
        if (v[2]) c.xml_data_type = attr_text(v[2]);
        if (v[3]) c.xml_xpath = attr_text(v[3]);
    }
    return status_t::done;
}

status_t assign_for_table_definition::assign_tableStyleInfo__(const xml_node_t* node) {
    if (!first_visit__(node) || !name_is(local_name__(node), "tableStyleInfo")) return status_t::done;
    // The element's own defaults: no style, nothing shown. A later element
    // changes only what it says.
    if (!m_style_read) m_style = mta::tabledef_style_info_t{{}, false, false, false, false};
    m_style_read = true;
    static constexpr std::array<const char*, 5> names{"name", "showRowStripes", "showColumnStripes",
                                                      "showFirstColumn", "showLastColumn"};
    const auto v = read_attrs(node, names);
    if (v[0]) m_style.name = attr_text(v[0]);
    if (v[1]) m_style.show_row_stripes = bool_attr(v[1]);
    if (v[2]) m_style.show_column_stripes = bool_attr(v[2]);
    if (v[3]) m_style.show_first_column = bool_attr(v[3]);
    if (v[4]) m_style.show_last_column = bool_attr(v[4]);
    // The flags the element gives are written back; those it leaves out are not.
    m_style_given |= mta::style_info_element;
    const uint8_t flag_bits[] = {mta::style_info_row_stripes, mta::style_info_column_stripes,
                                 mta::style_info_first_column, mta::style_info_last_column};
    for (size_t k = 0; k < 4; ++k)
        if (v[1 + k]) m_style_given |= flag_bits[k];
    return status_t::done;
}

void assign_for_table_definition::add_table__() {
    if (m_added) return;
    m_added = true;
    // A name the sheet already has is not a reason to lose the table: it is
    // filed under a provisional name (a line break cannot be part of a table
    // name, so it meets no other), which the end of the load replaces by a
    // new name (workbook_t::settle_loaded_tables__).
    std::string filed_name = m_name;
    if (!m_name.empty() && m_manager.get_tabledef(m_name)) {
        for (int n = 1; m_manager.get_tabledef(filed_name); ++n) filed_name = m_name + '\n' + std::to_string(n);
        m_part.set_clashing_name(m_name);
    }
    if (m_data.type != mta::tabledef_type_enum::worksheet) {
        // A query table or an XML-mapped table is no table the sheet's
        // model holds: its part is saved as it came, with what it names.
        m_part.set_clashing_name({});
        const std::string& shown = m_data.display_name.empty() ? m_name : m_data.display_name;
        std::string message = "Table \"" + quoted_value(shown.c_str()) + "\"";
        if (const std::string part = part_name__(); !part.empty()) message += " (" + part + ")";
        message += m_data.type == mta::tabledef_type_enum::queryTable ? " is a query table" : " is an XML table";
        message += ": it is kept as read.";
        runtime_message::get().add_msg(message);
        return;
    }
    mta::tabledef_t* table = m_manager.add_tabledef(m_data.type, filed_name, m_data.range);
    if (!table) {
        m_part.set_clashing_name({});
        // The manager's reason gives way to the value that made it.
        if (!m_ref_left_out.empty()) runtime_message::get().add_msg(m_ref_left_out);
        return;
    }
    m_name = std::move(filed_name);
    mta::tabledef_attr_t attr = m_data.attr;
    // A part without a usable id keeps the one the manager gave the table.
    if (attr.id < 1) attr.id = table->get_id();
    table->set_attr(attr);
    table->set_display_name(m_data.display_name);
    table->set_comments(m_data.comment);
    // A part without tableStyleInfo gives the table no style, and it is
    // saved without one.
    table->keep_style_info(m_style_read ? m_style : mta::tabledef_style_info_t{{}, false, false, false, false});
    table->set_style_info_written(m_style_given);
    if (!m_data.data_cell_style.empty()) table->set_data_cell_style(m_data.data_cell_style);
    if (!m_data.header_row_cell_style.empty()) table->set_header_row_cell_style(m_data.header_row_cell_style);
    if (!m_data.totals_row_cell_style.empty()) table->set_total_row_cell_style(m_data.totals_row_cell_style);
    // Columns that do not fit the ref are fitted to it: the table keeps its
    // ref and its cells.
    const long long read = static_cast<long long>(m_data.columns.size());
    if (const long long dropped = table->fit_columns(m_data.columns)) {
        const long long width = read - dropped;
        std::string message = part_name__();
        if (message.empty()) message = "A part";
        message += ": the table \"" + m_name + "\" has " + std::to_string(read) +
                   (read == 1 ? " column" : " columns") + " where its ref " + to_range_string(m_data.range) +
                   " spans " + std::to_string(width) + "; " +
                   (dropped > 0 ? "the columns past the ref are left out."
                                : "each missing column is named by its header cell.");
        runtime_message::get().add_msg(message);
    }
    table->set_columns(m_data.columns);
    table->set_auto_filter(std::move(m_data.auto_filter));
    table->set_sort_state(std::move(m_data.sort_state));
    table->set_ext_lst(std::move(m_data.ext_lst));
    m_part.set_tabledef_name(m_name);
}

}  // namespace kiv
