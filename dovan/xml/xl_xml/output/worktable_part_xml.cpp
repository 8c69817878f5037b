// The sheet grid writer: cols, sheetData with its rows and cells, and the
// stand-alone grid part.
#include "dovan/xml/xl_xml/output/worktable_part_xml.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/include/a1_text.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/xml/xl_xml/output/auto_filter_xml.h"
#include "dovan/xml/xl_xml/output/sheet_settings_xml.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"
#include "mta/table/table_runs.h"

namespace kiv {

namespace {

using mta::Column;

// One cell as the writer takes it from the column or from a view.
struct out_cell {
    std::uint8_t kind = 0;  // 0 empty, 1 int, 2 64-bit, 3 double, 4 string, 6 bool, 8 formula, 9 error
    unsigned short style = 0;
    long long integer = 0;  // kinds 1, 2, 6 (0 or 1), 9 (the code) and 4 (the pool id)
    double number = 0;
    const mta::formula::formula_cell* formula = nullptr;
};

// A cell's metadata indexes as read (cm, vm); -1 for none.
struct cell_metadata {
    int cm = -1;
    int vm = -1;
};
constexpr cell_metadata no_metadata;

// Appends text to a fixed buffer; the caller sizes it for the longest cell.
struct text_buffer {
    char data[160];
    char* end = data;
    void add(std::string_view s) {
        std::memcpy(end, s.data(), s.size());
        end += s.size();
    }
    void add(char c) { *end++ = c; }
    void add_int(long long v) { end = std::to_chars(end, data + sizeof data, v).ptr; }
    void add_double(double v) { end = std::to_chars(end, data + sizeof data, v).ptr; }
    std::string_view view() const { return {data, size_t(end - data)}; }
};

// The "t" of a cell by its kind; empty for numbers and formulas.
std::string_view cell_type_text(std::uint8_t kind) {
    switch (kind) {
    case 4:
    case 5: return "s";
    case 6: return "b";
    case 9: return "e";
    default: return {};
    }
}

template <typename Block, typename Data>
auto element_at(const Data* data, std::size_t i) {
    return *(Block::cbegin(*data) + static_cast<std::ptrdiff_t>(i));
}

// Walks one column's cells and styles row by row, in ascending rows.
class column_cursor {
public:
    explicit column_cursor(const Column* column) : column_(column) {
        if (!column_) return;
        block_ = column_->cells().begin();
        blocks_end_ = column_->cells().end();
        block_last_ = block_ == blocks_end_ ? -1 : static_cast<long>(block_->position + block_->size) - 1;
        const auto& styles = column_->styles().array();
        run_ = styles.begin();
        run_last_ = styles.run_end(run_);
    }

    // The cell of the 0-based position `pos`, not below any earlier one.
    void read(int pos, out_cell& cell) {
        cell = out_cell{};
        if (!column_) return;
        while (block_ != blocks_end_ && pos > block_last_) {
            ++block_;
            if (block_ != blocks_end_) block_last_ = static_cast<long>(block_->position + block_->size) - 1;
        }
        const auto& styles = column_->styles().array();
        while (pos > run_last_ && std::next(run_) != styles.end()) {
            ++run_;
            run_last_ = styles.run_end(run_);
        }
        cell.style = run_->value;
        if (block_ == blocks_end_ || block_->type == mdds::mtv::element_type_empty) return;
        const auto* data = block_->data;
        const std::size_t i = static_cast<std::size_t>(pos) - block_->position;
        switch (block_->type) {
        case mdds::mtv::element_type_boolean:
            cell.kind = 6;
            cell.integer = element_at<mdds::mtv::boolean_element_block>(data, i) ? 1 : 0;
            break;
        case mdds::mtv::element_type_int32:
            cell.kind = 1;
            cell.integer = element_at<mdds::mtv::int32_element_block>(data, i);
            break;
        case mdds::mtv::element_type_int64:
            cell.kind = 2;
            cell.integer = element_at<mdds::mtv::int64_element_block>(data, i);
            break;
        case mdds::mtv::element_type_double:
            cell.kind = 3;
            cell.number = element_at<mdds::mtv::double_element_block>(data, i);
            break;
        case mta::element_type_string_index:
            cell.kind = 4;
            cell.integer = element_at<mta::string_index_block>(data, i).index;
            break;
        case mta::element_type_formula:
            cell.kind = 8;
            cell.formula = element_at<mta::formula::formula_block>(data, i);
            break;
        case mta::element_type_error:
            cell.kind = 9;
            cell.integer = element_at<mta::error_block>(data, i).code;
            break;
        default: break;
        }
    }

private:
    const Column* column_;
    mta::cell_store_t::const_iterator block_;
    mta::cell_store_t::const_iterator blocks_end_;
    long block_last_ = -1;
    mta::cell_style_array::array_t::const_iterator run_;
    int run_last_ = 0;
};

// The cached result of a formula as its c element carries it: the t text and
// the v text (empty when there is none).
struct cached_result {
    std::string_view type;
    std::string value;
    bool present = false;
};

// A cached date-time is written as a serial of the table's date system.
cached_result formula_result(const mta::formula::formula_cell& f, const mta::Table& table) {
    cached_result out;
    if (!f.has_value()) return out;
    struct visitor {
        cached_result& out;
        const mta::Table& table;
        const mta::formula::formula_cell& f;
        void operator()(double x) const {
            // No reader takes "inf" or "nan": a result that is no finite
            // number is the error the calculation gives for it.
            if (!std::isfinite(x)) {
                out.type = "e";
                out.value = "#NUM!";
                return;
            }
            out.value = double_text(x);
        }
        void operator()(const std::string& s) const {
            // A text read as an error cell's value goes back as it came.
            out.type = f.is_error_text() ? "e" : "str";
            out.value = s;
        }
        void operator()(bool b) const {
            out.type = "b";
            out.value = b ? "1" : "0";
        }
        void operator()(const datetime_base_t<1900, true>& d) const {
            out.value = double_text(table.datetime_to_serial(d));
        }
        void operator()(const mdds::multi_type_matrix<mdds::mtm::std_string_trait>&) const {}
        void operator()(const mta::formula::formula_error& e) const {
            // Only the cell error values are written; a code of the engine's
            // own is no result.
            const int code = int(e.get_code());
            if (code < 1 || code > 9) return;
            out.type = "e";
            out.value = mta::error_value_text(int(e.get_err_value()));
        }
    };
    std::visit(visitor{out, table, f}, *f.get_formula_value());
    out.present = !out.value.empty() || out.type == "str";
    return out;
}

// The error text of a stored code; throws for a code outside the enumeration.
std::string_view error_text(long long code) {
    return mta::error_value_text(int(mta::get_error_value_enum_value(int(code))));
}

// Writes one cell: the c element of the cell at `ref` (its A1 text), with
// its metadata indexes in the form made `WithMetadata` (the common cell has
// none, and its form looks at none).
template <bool WithMetadata>
void write_out_cell(xml::xml_writer& w, std::string_view ref, const out_cell& cell, const mta::Table& table,
                    shared_string_table_t* strings, const cell_metadata& meta) {
    if (cell.kind == 8) {
        // A formula: its text, then its cached result with that result's type.
        const mta::formula::formula_cell& f = *cell.formula;
        const cached_result result = formula_result(f, table);
        w.label("c");
        w.attr("r", ref);
        if (!result.type.empty()) w.attr("t", result.type);
        if (cell.style) w.attr("s", std::to_string(cell.style));
        if constexpr (WithMetadata) {
            if (meta.cm >= 0) w.attr("cm", std::to_string(meta.cm));
            if (meta.vm >= 0) w.attr("vm", std::to_string(meta.vm));
        }
        w.close();
        const mta::formula::formula_prop_t& p = f.get_props();
        w.label("f");
        static constexpr std::string_view types[] = {"normal", "shared", "array", "dataTable"};
        const int type = int(p.type);
        if (type > 0) w.attr("t", type < 4 ? types[type] : std::string_view());
        if (p.ref.first.row && p.ref.first.col && p.ref.last.row && p.ref.last.col)
            w.attr("ref", to_a1_range_string(p.ref));
        if (p.type == mta::formula::formula_type_enum::shared) w.attr("si", std::to_string(p.si));
        if (p.r1.row && p.r1.col) w.attr("r1", to_a1(p.r1.row, p.r1.col));
        if (p.r2.row && p.r2.col) w.attr("r2", to_a1(p.r2.row, p.r2.col));
        static constexpr std::pair<std::string_view, std::uint8_t> flags[] = {
            {"ca", 0x01}, {"aca", 0x02}, {"bx", 0x04}, {"del1", 0x08}, {"del2", 0x10}, {"dt2D", 0x20}, {"dtr", 0x40}};
        for (const auto& [name, bit] : flags)
            if (p.flags & bit) w.attr(name, "1");
        w.close();
        w.xstring_value(f.get_expr());
        w.close("f");
        if (result.present) {
            w.label("v");
            // A text result with white space at an end keeps it in every reader.
            if (result.type == "str" && needs_space_preserve(result.value)) w.attr("xml:space", "preserve");
            w.close();
            w.xstring_value(result.value);
            w.close("v");
        }
        w.close("c");
        return;
    }
    // A number that is not finite is written as the #NUM! error, as a
    // formula's result of that kind is: no reader takes "inf" or "nan".
    const bool not_finite = cell.kind == 3 && !std::isfinite(cell.number);
    text_buffer b;
    b.add("<c r=\"");
    b.add(ref);
    b.add('"');
    if (const std::string_view t = not_finite ? "e" : cell_type_text(cell.kind); !t.empty()) {
        b.add(" t=\"");
        b.add(t);
        b.add('"');
    }
    if (cell.style) {
        b.add(" s=\"");
        b.add_int(cell.style);
        b.add('"');
    }
    if constexpr (WithMetadata) {
        if (meta.cm >= 0) {
            b.add(" cm=\"");
            b.add_int(meta.cm);
            b.add('"');
        }
        if (meta.vm >= 0) {
            b.add(" vm=\"");
            b.add_int(meta.vm);
            b.add('"');
        }
    }
    if (cell.kind == 0) {
        b.add("/>");
        w.text(b.view());
        return;
    }
    b.add("><v>");
    switch (cell.kind) {
    case 1:
    case 2:
    case 6: b.add_int(cell.integer); break;
    case 3:
        if (not_finite)
            b.add("#NUM!");
        else
            b.add_double(cell.number);
        break;
    case 4: b.add_int(strings ? strings->ask_exported_id(int(cell.integer)) : cell.integer); break;
    case 9: b.add(error_text(cell.integer)); break;
    default: break;
    }
    b.add("</v></c>");
    w.text(b.view());
}

// The column letters of a column.
std::string column_letters(int col) {
    std::string a1 = to_a1(1, col);
    a1.pop_back();
    return a1;
}

}  // namespace

worktable_part_xml::worktable_part_xml(const worktable_part_t& part) : part_(part) {}

void worktable_part_xml::set_target(xml::xml_writer* writer, const worktable_t* table) const {
    writer_ = writer;
    table_ = table;
    strings_ = table ? table->get_shared_strings__() : nullptr;
    any_row_height_ = table && !table->is_default_row_height(1, table->row_count());
}

void worktable_part_xml::output() const {
    set_target(part_.get_xml_writer(), part_.get_worktable_());
    if (!writer_ || !table_) return;
    // The children are numbered again when the relationships are written.
    const_cast<worktable_part_t&>(part_).get_child_parts()->empty_relationships();
    xml::xml_writer& w = *writer_;
    write_xml_declaration(w);
    w.label("worksheet");
    w.attr("xmlns", spreadsheetml_namespace);
    w.attr("xmlns:r", relationships_namespace);
    w.attr("xmlns:mc", markup_compatibility_namespace);
    w.attr("mc:Ignorable", "x14ac");
    w.attr("xmlns:x14ac", "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac");
    w.close();
    write_sheetPr__();
    write_cols__();
    write_sheetData__();
    write_mergeCells__();
    write_autoFilter__();
    write_drawing__();
    write_legacyDrawing__();
    write_tabledef_parts__();
    w.close("worksheet");
}

void worktable_part_xml::write_sheetPr__() const {
    write_sheet_pr(*writer_, table_->get_data().sheet_pr, *table_);
}

void worktable_part_xml::write_autoFilter__() const {
    if (const auto& filter = table_->get_data().auto_filter) write_auto_filter(*writer_, *filter);
}

void worktable_part_xml::write_cols__() const {
    mta::table_col_attrs cols;
    const auto& runs = cols(*table_, table_->col_attrs()).runs();
    // A column with nothing but the mark of a width the file left out says nothing.
    const auto says_nothing = [](mta::table_col_attrs::col_item item) {
        item.flags = std::uint8_t(item.flags & ~mta::detail::col_width_left_out);
        return item == mta::table_col_attrs::col_item{};
    };
    bool any = false;
    for (auto it = runs.begin(); it != runs.end() && !any; ++it) any = !says_nothing(it->value);
    if (!any) return;
    xml::xml_writer& w = *writer_;
    // A column given no width of its own takes the one the sheet gives its
    // columns (the table's when the sheet gives none).
    double default_width = table_->get_default_col_width(mta::width_unit_enum::character);
    if (const worksheet_t* sheet = table_->get_worksheet__()) {
        if (const auto& format = sheet->get_data().format_pr; format && format->defaultColWidth)
            default_width = *format->defaultColWidth;
    }
    w.label("cols");
    w.close();
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        const auto& item = it->value;
        if (says_nothing(item)) continue;
        w.label("col");
        w.attr("min", std::to_string(it->start));
        w.attr("max", std::to_string(runs.run_end(it)));
        if (item.style_id) w.attr("style", std::to_string(item.style_id));
        if (item.flags & 0x01) w.attr("bestFit", "1");
        // The stored width (as the file wrote it when it is still that one),
        // with or without customWidth; none when the file gave none; else the
        // default.
        const auto& as_read = table_->get_data().col_widths_as_read;
        if (item.has_width) {
            const auto read = as_read.find(item.width);
            w.attr("width", double_text(read != as_read.end() ? read->second : item.width));
        } else if (!(item.flags & mta::detail::col_width_left_out)) {
            w.attr("width", double_text(default_width));
        }
        if (item.flags & 0x02) w.attr("customWidth", "1");
        if (item.flags & 0x10) w.attr("hidden", "1");
        if (item.flags & 0x20) w.attr("phonetic", "1");
        if (item.outline_level != 0) w.attr("outlineLevel", std::to_string(item.outline_level));
        if (item.flags & 0x08) w.attr("collapsed", "1");
        w.self_close();
    }
    w.close("cols");
}

void worktable_part_xml::write_row__(int row, const mta::detail::row_attr_t& attr) const {
    xml::xml_writer& w = *writer_;
    const worktable_t& t = *table_;
    w.label("row");
    // A style a file gave without customFormat (which does not apply it to
    // the row) goes back the same way.
    if (attr.style_id) {
        w.attr("s", std::to_string(attr.style_id));
        if (attr.flags & mta::detail::row_custom_format) w.attr("customFormat", "1");
    }
    // customHeight and the height each as the row has them: a file may give
    // one without the other (a row without a height keeps the sheet's
    // default one).
    if (attr.flags & 0x02) w.attr("customHeight", "1");
    if (any_row_height_) {
        if (const auto height = t.get_custom_row_height(row, row, mta::height_unit_enum::point))
            w.attr("ht", double_text(*height));
    }
    w.attr("r", std::to_string(row));
    if (attr.flags & 0x80) w.attr("thickBot", "1");
    if (attr.flags & 0x40) w.attr("thickTop", "1");
    bool collapsed = false;
    const int level = t.get_row_outline_const().get_level(row, collapsed);
    if ((attr.flags & 0x10) || collapsed) w.attr("hidden", "1");
    if (level > 0) w.attr("outlineLevel", std::to_string(level));
    if (attr.flags & mta::detail::row_collapsed_mark) w.attr("collapsed", "1");
    if (attr.flags & 0x20) w.attr("ph", "1");
    w.close();
}

void worktable_part_xml::write_sheetData__() const {
    xml::xml_writer& w = *writer_;
    const worktable_t& t = *table_;
    mta::table_row_set row_set;
    const auto& runs = row_set(t).runs();
    using row_item = mta::table_row_set::row_item;
    if (runs.run_count() == 1 && runs.begin()->value == row_item{}) {
        w.label("sheetData");
        w.self_close();
        return;
    }
    w.label("sheetData");
    w.close();

    // One cursor per column from the first to the last column with data.
    const int first_col = std::max(t.first_data_col(), 1);
    const int last_col = t.last_data_col(0, 0);
    std::vector<column_cursor> cursors;
    std::vector<std::string> letters;
    for (int c = first_col; c <= last_col; ++c) {
        cursors.emplace_back(c <= t.columns().size() ? &t.columns()[c] : nullptr);
        letters.push_back(column_letters(c));
    }
    const auto& outline = t.get_row_outline_const();
    // A row is written, with or without cells, whenever it says something
    // other than what the sheet's defaults give its rows (a row shown on a
    // sheet whose rows are hidden unless said otherwise says so by being
    // there).
    const mta::detail::row_attr_t& usual = t.row_defaults();
    const auto row_is_marked = [&](int row, const mta::detail::row_attr_t& attr) {
        bool collapsed = false;
        return !(attr == usual) || outline.get_level(row, collapsed) != 0 ||
               (any_row_height_ && !t.is_default_row_height(row, row));
    };

    out_cell cell;
    char ref[16];
    // Cells with metadata (as read) are few: looked up only in a sheet that has any.
    const bool metadata = t.has_cell_metadata();
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        const row_item& marks = it->value;
        if (marks == row_item{}) continue;
        const int first = it->start;
        const int last = runs.run_end(it);
        if (!marks.cells && !marks.cell_styles) {
            for (int row = first; row <= last; ++row) {
                write_row__(row, t.get_row_attr_(row));
                w.close("row");
            }
            continue;
        }
        for (int row = first; row <= last; ++row) {
            const mta::detail::row_attr_t attr = t.get_row_attr_(row);
            bool open = row_is_marked(row, attr);
            if (open) write_row__(row, attr);
            char digits[12];
            const auto digits_end = std::to_chars(digits, digits + sizeof digits, row).ptr;
            const std::string_view row_text(digits, size_t(digits_end - digits));
            for (size_t k = 0; k < cursors.size(); ++k) {
                cursors[k].read(row - 1, cell);
                if (cell.kind == 0 && cell.style == 0) continue;
                if (!open) {
                    write_row__(row, attr);
                    open = true;
                }
                std::memcpy(ref, letters[k].data(), letters[k].size());
                std::memcpy(ref + letters[k].size(), row_text.data(), row_text.size());
                const std::string_view at(ref, letters[k].size() + row_text.size());
                if (metadata) {
                    const int col = first_col + static_cast<int>(k);
                    const cell_metadata meta{t.get_cm_idx__(row, col), t.get_vm_idx__(row, col)};
                    write_out_cell<true>(w, at, cell, t, strings_, meta);
                } else {
                    write_out_cell<false>(w, at, cell, t, strings_, no_metadata);
                }
            }
            if (open) w.close("row");
        }
    }
    w.close("sheetData");
}

void worktable_part_xml::write_cell__(const mta::cell_t& view) const {
    out_cell cell;
    cell.style = view.style_id();
    cell.kind = view.kind();
    if (view.value()) {
        const mta::cell_value_t& v = *view.value();
        switch (cell.kind) {
        case 1: cell.integer = std::get<int>(v); break;
        case 2: cell.integer = std::get<long long>(v); break;
        case 3: cell.number = std::get<double>(v); break;
        case 4:
        case 5:
            cell.kind = 4;
            cell.integer = view.string_index();
            break;
        case 6: cell.integer = std::get<bool>(v) ? 1 : 0; break;
        case 8: cell.formula = view.formula(); break;
        case 9: cell.integer = int(std::get<mta::error_value_enum>(v)); break;
        default: cell.kind = 0; break;
        }
    } else {
        cell.kind = 0;
    }
    if (cell.kind == 8 && !cell.formula) cell.kind = 0;
    const cell_metadata meta{table_->get_cm_idx__(view.row(), view.col()), table_->get_vm_idx__(view.row(), view.col())};
    write_out_cell<true>(*writer_, to_a1(view.row(), view.col()), cell, *table_, strings_, meta);
}

}  // namespace kiv
