#include "mta/formula/parser/formula_printer.h"

#include <charconv>
#include <cmath>

#include "mta/formula/parser/cell_address.h"
#include "common/include/column_name.h"
#include "mta/formula/parser/function_names.h"
#include "mta/table/table.h"

namespace kiv::mta::formula {

namespace {

// Texts of the operator and separator kinds; null for operand kinds.
const char* operator_text(opcode_t kind) {
    switch (kind) {
        case opcode_t::open_paren: return "(";
        case opcode_t::close_paren: return ")";
        case opcode_t::array_open: return "{";
        case opcode_t::array_close: return "}";
        case opcode_t::semicolon: return ";";
        case opcode_t::comma: return ",";
        case opcode_t::array_col_sep: return ",";
        case opcode_t::array_row_sep: return ";";
        case opcode_t::arg_sep: return ",";
        case opcode_t::space: return " ";
        case opcode_t::range_op: return ":";
        case opcode_t::union_op: return ",";
        case opcode_t::intersect_op: return " ";
        case opcode_t::add: return "+";
        case opcode_t::sub: return "-";
        case opcode_t::mul: return "*";
        case opcode_t::div: return "/";
        case opcode_t::neg: return "-";
        case opcode_t::pow: return "^";
        case opcode_t::percent: return "%";
        case opcode_t::eq: return "=";
        case opcode_t::ne: return "<>";
        case opcode_t::lt: return "<";
        case opcode_t::gt: return ">";
        case opcode_t::le: return "<=";
        case opcode_t::ge: return ">=";
        case opcode_t::concat: return "&";
        default: return nullptr;
    }
}

bool is_plain_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

class printer_t {
public:
    explicit printer_t(const coord_t& origin) : origin_(origin) {}

    void token(const token_t& t) {
        // After a ":" that joins no references (Name:Sheet2!A1, as
        // "Name: Sheet2!A1" parses), a sheet prefix is quoted: unquoted,
        // the two would read as a span of sheets.
        after_colon_ = last_colon_;
        last_colon_ = t.get_opcode() == opcode_t::range_op;
        if (const char* op = operator_text(t.get_opcode())) {
            out_ += op;
            return;
        }
        const token_value_t& v = t.get_value();
        switch (t.get_opcode()) {
            case opcode_t::number: append_number_text(out_, std::get<double>(v)); break;
            case opcode_t::string:
                out_ += '"';
                for (char c : std::get<std::string_view>(v)) {
                    out_ += c;
                    if (c == '"') out_ += '"';
                }
                out_ += '"';
                break;
            case opcode_t::boolean: out_ += std::get<bool>(v) ? "TRUE" : "FALSE"; break;
            case opcode_t::datetime: out_ += number_text(std::get<datetime_base_t<1900, true>>(v).serial()); break;
            case opcode_t::reference: reference(t, std::get<ref_t>(v)); break;
            case opcode_t::range: range(t, std::get<range_t>(v)); break;
            case opcode_t::multi_range: multi_range(std::get<range_set_t>(v)); break;
            case opcode_t::table_ref: table_ref(std::get<tabledef_ref>(v)); break;
            case opcode_t::defined_name: defined_name(std::get<defined_name_key>(v)); break;
            case opcode_t::function: {
                const auto number = std::get<function_opcode_t>(v);
                if (static_cast<int>(number) == 0 && t.owned_text()) {
                    out_ += *t.owned_text();  // a function the table lacks, as written
                    break;
                }
                out_ += formula_function::file_prefix(number);
                out_ += formula_function::get_function_name(number);
                break;
            }
            case opcode_t::array: array(std::get<matrix_t>(v)); break;
            case opcode_t::error:
                if (t.owned_text()) {
                    kept_reference(*t.owned_text());  // a reference kept as written
                    break;
                }
                out_ += error_value_text(static_cast<int>(std::get<formula_error>(v).get_err_value())); break;
            default: break;
        }
    }

    std::string take() { return std::move(out_); }

private:
    // The sheet prefix with its "!" for a table id; false when the table is
    // gone and the reference must print as #REF!.
    bool sheet_prefix(int table_id) {
        if (table_id == 0 || table_id == origin_.table_id) return true;
        const Table* table = table_id > 0 ? Table::get_table(table_id) : nullptr;
        if (!table) return false;
        out_ += prefix_text(table->get_name());
        out_ += '!';
        return true;
    }

    // The prefix of a reference into another workbook, from its strings.
    void book_prefix(const token_t& t) {
        const std::string& path = *t.ext_path();
        const auto cut = path.find_last_of("\\/");
        const std::string_view dir = cut == std::string::npos ? std::string_view{} : std::string_view(path).substr(0, cut + 1);
        const std::string_view file = std::string_view(path).substr(dir.size());
        const std::string& sheet = *t.ext_sheet();
        const std::string text = std::string(dir) + "[" + std::string(file) + "]" + sheet;
        bool plain = dir.empty();
        for (char c : file) plain = plain && c != '\'' && c != '[' && c != ']' && c != ' ';
        // [1]!A:A names no sheet: its text needs no quotes unless the path does.
        out_ += plain && (sheet.empty() || sheet_prefix_text(sheet) == sheet) ? text : quote(text);
        out_ += '!';
    }

    // The prefix of a reference or range token; false for #REF!.
    bool prefix(const token_t& t, int table_id) {
        if (t.ext_path()) {
            book_prefix(t);
            return true;
        }
        if (after_colon_ && table_id == origin_.table_id) {
            // Name:'Sheet1'!E:F; alone, Name:E:F would read D:E as columns.
            if (const Table* own = table_id > 0 ? Table::get_table(table_id) : nullptr) {
                out_ += quote(own->get_name());
                out_ += '!';
            }
            return true;
        }
        if (sheet_prefix(table_id)) return true;
        out_ += "#REF!";
        return false;
    }

    void reference(const token_t& t, const ref_t& r) {
        if (prefix(t, r.table_id)) append_a1_text(out_, r, origin_);
    }

    static bool whole_columns(const range_t& r) {
        return r.first.row_abs && r.last.row_abs && r.first.row == 1 && r.last.row == max_rows;
    }

    static bool whole_rows(const range_t& r) {
        return r.first.col_abs && r.last.col_abs && r.first.col == 1 && r.last.col == max_cols;
    }

    void column_part(const ref_t& r) {
        if (r.col_abs) out_ += '$';
        append_column_name(out_, designated_col(r, origin_));
    }

    void row_part(const ref_t& r) {
        if (r.row_abs) out_ += '$';
        out_ += std::to_string(designated_row(r, origin_));
    }

    void range_body(const range_t& r) {
        if (whole_rows(r)) {
            row_part(r.first);
            out_ += ':';
            row_part(r.last);
        } else if (whole_columns(r)) {
            column_part(r.first);
            out_ += ':';
            column_part(r.last);
        } else {
            append_a1_text(out_, r.first, origin_);
            out_ += ':';
            append_a1_text(out_, r.last, origin_);
        }
    }

    void range(const token_t& t, const range_t& r) {
        if (r.first.table_id != r.last.table_id && !t.ext_path()) return span(r);
        if (prefix(t, r.first.table_id)) range_body(r);
    }

    // A 3-D reference: the span's first and last sheets, quoted together
    // when either needs it ('S 2:S3'!A1), then the cell or range of each.
    void span(const range_t& r) {
        const Table* first = r.first.table_id > 0 ? Table::get_table(r.first.table_id) : nullptr;
        const Table* last = r.last.table_id > 0 ? Table::get_table(r.last.table_id) : nullptr;
        if (!first || !last) {
            out_ += "#REF!";
            return;
        }
        const std::string a(first->get_name());
        const std::string b(last->get_name());
        const std::string names = a + ":" + b;
        out_ += !after_colon_ && sheet_prefix_text(a) == a && sheet_prefix_text(b) == b ? names : quote(names);
        out_ += '!';
        const ref_t& x = r.first;
        const ref_t& y = r.last;
        if (x.row == y.row && x.col == y.col && x.row_abs == y.row_abs && x.col_abs == y.col_abs) {
            out_ += to_a1_text(x, origin_);  // one cell of each sheet
        } else {
            range_body(r);
        }
    }

    void multi_range(const range_set_t& ranges) {
        out_ += '(';
        bool first = true;
        for (const range_t& r : ranges) {
            if (!first) out_ += ',';
            first = false;
            if (sheet_prefix(r.first.table_id)) {
                range_body(r);
            } else {
                out_ += "#REF!";
            }
        }
        out_ += ')';
    }

    // Whether the sheet holds the sheet-scoped name: written alone, the
    // name then reads as that one.
    static bool own_sheet_holds(const defined_name_key& key) {
        const Table* table = Table::get_table(key.local_sheet_id);
        return table && table->has_defined_name(key);
    }

    // A name that would read as a function or a cell on its own.
    static bool ambiguous(std::string_view name) {
        const coord_t home{0, 1, 1};
        return static_cast<int>(formula_function::file_function_opcode(name)) != 0 || a1_to_address(name, home) ||
               r1c1_to_address(name, home);
    }

    void defined_name(const defined_name_key& key) {
        if (key.local_sheet_id != -1 && key.local_sheet_id == origin_.table_id &&
            (ambiguous(key.name) || !own_sheet_holds(key))) {
            // Sheet-scoped names such as Rate keep their sheet to stay names;
            // so does one the sheet lacks (Sheet1!Nm, !Nm), which alone would
            // read as the workbook's.
            const Table* table = Table::get_table(key.local_sheet_id);
            if (table) {
                out_ += prefix_text(table->get_name());
                out_ += '!';
            }
        } else if (key.local_sheet_id != -1 && !sheet_prefix(key.local_sheet_id)) {
            out_ += "#REF!";
            return;
        }
        out_ += key.name;
    }

    static std::string escaped_column(std::string_view column) {
        std::string out;
        for (char c : column) {
            if (c == '\'' || c == '#' || c == '[' || c == ']') out += '\'';
            out += c;
        }
        return out;
    }

    // A column that must stand in its own brackets (the escaped characters
    // # ' [ ] need none).
    static bool needs_brackets(std::string_view column) {
        return column.find_first_of("\t\n\r,:.\"{}$^&*+=-<>/@") != std::string_view::npos ||
               (!column.empty() && column.back() == ' ');
    }

    void table_ref(const tabledef_ref& ref) {
        if (ref.bare) {
            out_ += ref.table_name;
            return;
        }
        static constexpr std::pair<tabledef_item_enum, const char*> keywords[] = {
            {tabledef_item_enum::all, "#All"},       {tabledef_item_enum::headers, "#Headers"},
            {tabledef_item_enum::data, "#Data"},     {tabledef_item_enum::totals, "#Totals"},
            {tabledef_item_enum::this_row, "#This Row"},
        };
        std::vector<std::string> parts;
        for (auto [item, text] : keywords) {
            if (ref.items & static_cast<int>(item)) parts.push_back(std::string("[") + text + "]");
        }
        const bool one_column = !ref.first_column.empty() && ref.last_column.empty();
        if (!ref.first_column.empty()) {
            std::string columns = "[" + escaped_column(ref.first_column) + "]";
            if (!ref.last_column.empty()) columns += ":[" + escaped_column(ref.last_column) + "]";
            parts.push_back(std::move(columns));
        }
        if (!ref.implied_table) out_ += ref.table_name;
        out_ += '[';
        // The this-row item alone keeps its own brackets, as files store it
        // (Table1[[#This Row]]): other programs do not read Table1[#This Row].
        const bool this_row_alone = parts.size() == 1 && ref.first_column.empty() &&
                                    (ref.items & static_cast<int>(tabledef_item_enum::this_row));
        if (parts.size() == 1 && !this_row_alone && (!one_column || !needs_brackets(ref.first_column)) &&
            ref.last_column.empty()) {
            // Table1[Price], Table1[#All]
            out_ += parts.front().substr(1, parts.front().size() - 2);
        } else {
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (i) out_ += ',';
                out_ += parts[i];
            }
        }
        out_ += ']';
    }

    void array(const matrix_t& m) {
        const auto size = m.size();
        out_ += '{';
        for (std::size_t r = 0; r < size.row; ++r) {
            if (r) out_ += ';';
            for (std::size_t c = 0; c < size.column; ++c) {
                if (c) out_ += ',';
                switch (m.get_type(r, c)) {
                    case mdds::mtm::element_numeric: out_ += number_text(m.get_numeric(r, c)); break;
                    case mdds::mtm::element_boolean: out_ += m.get_boolean(r, c) ? "TRUE" : "FALSE"; break;
                    case mdds::mtm::element_string: {
                        out_ += '"';
                        for (char ch : m.get_string(r, c)) {
                            out_ += ch;
                            if (ch == '"') out_ += '"';
                        }
                        out_ += '"';
                        break;
                    }
                    default: break;
                }
            }
        }
        out_ += '}';
    }

    // A kept reference as written; after a ":" its unquoted sheet prefix
    // is quoted (Name:'Sheet9'!A1).
    void kept_reference(std::string_view text) {
        const auto bang = text.find('!');
        // A prefix holding brackets or quotes would read otherwise quoted.
        if (!after_colon_ || bang == std::string_view::npos || bang == 0 ||
            text.substr(0, bang).find_first_of("[]'") != std::string_view::npos) {
            out_ += text;
            return;
        }
        out_ += quote(text.substr(0, bang));
        out_ += text.substr(bang);
    }

    std::string prefix_text(std::string_view sheet) const {
        return after_colon_ ? quote(sheet) : sheet_prefix_text(sheet);
    }

    const coord_t& origin_;
    std::string out_;
    bool last_colon_ = false;   // the token printed last is a ":"
    bool after_colon_ = false;  // the token being printed follows a ":"
};

// A number in its shortest round-trip form, exponents as E+20 or E-7.
std::string shortest_number_text(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, ec == std::errc() ? end : buf);
    const auto e = text.find('e');
    if (e == std::string::npos) return text;
    std::string out = text.substr(0, e) + "E";
    std::size_t i = e + 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
    while (i + 1 < text.size() && text[i] == '0') ++i;
    out += text.substr(i);
    return out;
}

}  // namespace

std::string number_text(double value) {
    std::string text;
    append_number_text(text, value);
    return text;
}

void append_number_text(std::string& out, double value) {
    // A whole number below 10^15 whose last digit is not 0 is its own
    // shortest form: no exponent form of it is shorter.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && value != 0) {
        const auto whole = static_cast<long long>(value);
        if (whole % 10 != 0) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
            out.append(digits, end);
            return;
        }
    }
    out += shortest_number_text(value);
}

std::string sheet_prefix_text(std::string_view sheet) {
    bool plain = !sheet.empty() && !(sheet.front() >= '0' && sheet.front() <= '9') && sheet.front() != '.';
    for (char c : sheet) plain = plain && is_plain_name_char(c);
    // A name that reads as a cell in either notation (S1, R1C1, and R or C
    // alone, a whole row or column in R1C1) is quoted: unquoted, S1:S3!A1
    // would read as a range to other programs.
    if (plain && reads_as_cell_reference(sheet)) plain = false;
    return plain ? std::string(sheet) : quote(sheet);
}

std::string print_formula(const std::vector<token_t>& tokens, const coord_t& origin) {
    printer_t printer(origin);
    for (const token_t& t : tokens) printer.token(t);
    return printer.take();
}

}  // namespace kiv::mta::formula
