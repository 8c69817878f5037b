// Formula cells, defined names and document access of the cell table.
#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "common/include/errors.h"
#include "common/include/text_case.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_syntax.h"
#include "mta/table/formula_model/sheet_formulas.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
    return s;
}

ref_t local_end(int table_id, int row, int col) { return ref_t{table_id, row, col, true, false, false}; }

// Whether a reference, or a range by its first end, names no sheet (a
// defined name's text is parsed at table id 0, so a reference without a
// sheet keeps table id 0).
bool names_no_sheet(const formula::token_t& token) {
    if (token.ext_path()) return false;  // another workbook's sheet
    switch (token.get_opcode()) {
        case formula::opcode_t::reference: return std::get<ref_t>(token.get_value()).table_id == 0;
        case formula::opcode_t::range: return std::get<range_t>(token.get_value()).first.table_id == 0;
        default: return false;
    }
}

// The name of the table holding the cell, when a formula text set there
// needs it: it holds [@...], a this-row reference without table name.
std::string_view this_row_table(const Table& sheet, std::string_view text, int row, int col) {
    if (text.find("[@") == std::string_view::npos) return {};
    const tabledef_t* table = sheet.get_tabledef_manager().tabledef_at(row, col);
    return table ? table->reference_name() : std::string_view{};
}

// Whether a formula's stored text (at `cell`) stays within the characters a
// file may hold; else the message is left and false.
bool stored_length_within(formula::table_formula_model& model, const coord_t& cell, std::string_view text) {
    // Sheet names that read as cells are quoted when the formula is stored
    // ('S1'!A1), which lengthens it by at most 2 characters for every 3 (S1!):
    // only a text that could pass the limit so is quoted here to be measured.
    std::string fault = formula::stored_length_fault(text);
    if (fault.empty() && text.size() * 5 / 3 > formula::max_formula_length) {
        const message_keeper keep;
        try {
            if (const std::string quoted = model.quoted_sheets_text(cell, text); !quoted.empty())
                fault = formula::stored_length_fault(quoted);
        } catch (const std::exception&) {
            // A text that does not parse is stored as it is.
        }
    }
    if (fault.empty()) return true;
    add_msg(fault.c_str());
    return false;
}

}  // namespace

// ---- Formulas ----

bool Table::set_formula(int row, int col, std::string_view text) {
    std::string_view expr = trim(text);
    if (!expr.empty() && expr.front() == '=') expr = trim(expr.substr(1));
    if (expr.empty()) {
        add_msg("The formula expression can not be empty.");
        return false;
    }
    if (!valid_coord(row, col)) {
        add_msg("Cell coordinate out of range.");
        return false;
    }
    // A text no program could read is refused; the forms only shown to a
    // user (CONCAT without its prefix, LET's parameters, T[@Amt], "@", A1#)
    // are stored as files hold them.
    formula::formula_syntax_t syntax = formula::check_formula_syntax(expr, this_row_table(*this, expr, row, col));
    if (!syntax.fault.empty()) {
        add_msg(syntax.fault.c_str());
        return false;
    }
    if (!syntax.file_form.empty()) expr = syntax.file_form;
    if (!stored_length_within(get_formula_model(), coord_t{table_id_, row, col}, expr)) return false;
    if (!can_set_value_(row, col)) return false;
    const bool had_own_style = own_style_id__(row, col) != 0;
    get_formula_model().set_formula(coord_t{table_id_, row, col}, expr);
    format_non_empty_cell__(row, col, had_own_style);
    cells_modified_(row, col, row, col);
    return true;
}

void Table::cells_modified_(int first_row, int first_col, int last_row, int last_col) {
    const range_t cells{local_end(table_id_, first_row, first_col), local_end(table_id_, last_row, last_col)};
    // The cells hold other values now: what the file said of the old ones
    // goes. Most sheets have no such cells, and their path stays this short.
    if (!has_cell_metadata()) [[likely]] {
        formula_model_->mark_modified__(cells);
        return;
    }
    drop_cell_metadata__(first_row, first_col, last_row, last_col);
    formula_model_->mark_modified__(cells);
}

void Table::parse_loaded_formulas_() {
    get_defined_name_manager().parse_loaded(*this);
    for (const coord_t& at : formula_model_->parse_formulas__()) keep_formula_result__(at.row, at.col);
}

void Table::keep_formula_result__(int row, int col) {
    const formula::formula_cell* cell = get_formula_cell__(row, col);
    if (!cell) return;
    const std::optional<formula::formula_value_t> result = cell->get_formula_value();
    Column& column = create_column_if_not_exists(col);
    // Storing the value lets the formula cell go.
    column.clear_range_value(row, row);
    if (!result) return;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double> || std::is_same_v<V, bool>) {
                column.set_value(row, v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                column.set_string(row, v);
            } else if constexpr (std::is_same_v<V, datetime_base_t<1900, true>>) {
                column.set_value(row, datetime_to_serial(v));  // the serial of the table's date system
            } else if constexpr (requires { v.get_err_value(); }) {
                column.set_value(row, mtv_error_type{static_cast<int>(v.get_err_value())});
            }
        },
        *result);
}

bool Table::has_formula(int row, int col) const { return get_formula_cell__(row, col) != nullptr; }

std::string Table::get_formula_expr(int row, int col) const {
    const formula::formula_cell* cell = get_formula_cell__(row, col);
    return cell ? cell->get_display_expr().str() : std::string();
}

int Table::formula_ref_mode() const { return doc_access_ ? doc_access_->get_ref_mode() : default_ref_mode_; }

std::vector<formula::token_t> Table::parse_formula_expr(const coord_t& cell, const char* text) const {
    if (!text) return {};
    return formula_model_->parse_formula_expr(coord_t{table_id_, cell.row, cell.col}, text, false);
}

void Table::discard_formula_value(int row, int col) {
    formula::formula_cell* cell = get_formula_cell__(row, col);
    if (!cell) {
        add_msg("This cell does not contain a formula.");
        return;
    }
    cell->set_dirty();
}

void Table::discard_formula_value(const range_t& range) {
    const int a = range.first.table_id;
    const int b = range.last.table_id;
    if (!((a == 0 && b == 0) || (a == table_id_ && b == table_id_))) {
        add_msg("Invalid range.");
        return;
    }
    const range_t own{local_end(table_id_, range.first.row, range.first.col),
                      local_end(table_id_, range.last.row, range.last.col)};
    for (const range_t& f : formula_model_->get_formulas_in_range(own)) {
        discard_formula_value(f.first.row, f.first.col);
    }
}

void Table::discard_all_formula_value() {
    discard_formula_value(range_t{local_end(0, 1, 1), local_end(0, row_count_, col_count_)});
}

bool Table::manually_set_formula_value(int row, int col, const std::optional<cell_value_t>& given) {
    formula::formula_cell* cell = get_formula_cell__(row, col);
    if (!cell) {
        add_msg("This cell does not contain a formula.");
        return false;
    }
    // A cached date-time is held as a stored one is.
    std::optional<cell_value_t> held;
    if (given && std::holds_alternative<datetime_base_t<1900, true>>(*given)) {
        const auto value = held_datetime(std::get<datetime_base_t<1900, true>>(*given));
        if (!value) {
            add_msg(date_before_1904);
            return false;
        }
        held.emplace(*value);
    }
    const std::optional<cell_value_t>& value = held ? held : given;
    cell->set_formula_value(value);
    // A cached date-time is a number with a date format, as files hold it:
    // the cell gets the date format a stored date-time gets, unless its
    // format already shows the value as a date-time.
    if (value && std::holds_alternative<datetime_base_t<1900, true>>(*value)) {
        Column& column = columns_[col];
        const double serial = datetime_to_serial(std::get<datetime_base_t<1900, true>>(*value));
        if (!is_date_number(column.get_style_id(row), serial)) column.give_date_format(row);
    }
    if (has_cell_metadata()) drop_cell_metadata__(row, col, row, col, true);
    return true;
}

formula::formula_cell* Table::get_formula_cell__(int row, int col) {
    return const_cast<formula::formula_cell*>(std::as_const(*this).get_formula_cell__(row, col));
}

const formula::formula_cell* Table::get_formula_cell__(int row, int col) const {
    if (!valid_coord(row, col) || col > columns_.size()) return nullptr;
    return columns_[col].get_formula_cell(row);
}

void Table::release_formula_cell_(const range_t& range) { formula_model_->remove_formulas(range); }

void Table::convert_formula_value_(formula::formula_cell* cell, const cell_raw_t& raw) const {
    if (raw.kind != 8 || !raw.value) return;
    cell->set_formula_value(formula::formula_value_t(std::string(std::get<std::string_view>(*raw.value))));
}

void Table::set_formula_cell_(formula::formula_cell* cell) {
    const coord_t& pos = cell->get_position();
    if (!valid_coord(pos.row, pos.col)) throw mta_error("Cell coordinate out of range.");
    create_column_if_not_exists(pos.col).set_value(pos.row, cell);
}

void Table::set_formula_local_ref_(std::vector<formula::token_t>& tokens) const {
    auto localise = [this](ref_t& r) {
        if (r.table_id != 0) return;
        r.table_id = table_id_;
        r.marker = true;
    };
    for (auto& token : tokens) {
        if (token.get_opcode() == formula::opcode_t::reference) {
            localise(std::get<ref_t>(token.get_value()));
        } else if (token.get_opcode() == formula::opcode_t::range) {
            auto& r = std::get<range_t>(token.get_value());
            localise(r.first);
            localise(r.last);
        }
    }
}

// ---- Defined names ----

bool Table::set_defined_name_(std::string& name, std::string& expression, defined_name_prop& props,
                              int local_sheet_id) {
    return get_defined_name_manager().add(defined_name_key{name, local_sheet_id}, props, expression, {});
}

std::vector<formula::token_t> Table::parse_name_expr_(const coord_t& origin, std::string_view text) const {
    return formula_model_->parse_a1_expr(origin, text);
}

bool Table::set_defined_name(const defined_name_key& key, std::string_view expression) {
    // A name no formula could name is refused: blanks and operators (My Rate,
    // a+b, x!y), a digit first (1abc), a cell (A1, Nm4, R2C), TRUE and FALSE,
    // and the name of a table. Names read from a file are kept as they are
    // (set_defined_name_).
    if (formula::reads_as_cell_reference(key.name)) {
        add_msg("The defined name is not valid: it reads as a cell reference.");
        return false;
    }
    if (!formula::has_name_form(key.name)) {
        add_msg("The defined name is not valid: it must start with a letter, '_' or '\\', and hold only letters, "
                "digits, '_', '.' and '\\'.");
        return false;
    }
    if (formula::reads_as_logical_value(key.name)) {
        add_msg("The defined name is not valid: TRUE and FALSE are logical values.");
        return false;
    }
    if (const auto& tables = get_tabledef_manager(); tables.name_taken_in_register(key.name, nullptr) ||
                                                      tables.display_name_taken_in_register(key.name, nullptr)) {
        add_msg("The defined name is taken by a table.");
        return false;
    }
    const coord_t origin{0, cur_.row, cur_.col};
    // The text is taken as set_formula takes a formula: a leading "=" is
    // no part of it.
    if (std::string_view bare = trim(expression); !bare.empty() && bare.front() == '=') expression = bare.substr(1);
    // Texts no program can read (!A1, 1 2, R[1]C[1]) are refused as
    // ws_set_formula refuses them, and a name is stored in the form a file
    // needs (_xlfn.LET(_xlpm.x,...), _xlfn.CONCAT). An empty text is one
    // that nothing parses.
    formula::formula_syntax_t syntax = formula::check_formula_syntax(expression);
    if (!syntax.fault.empty() && !trim(expression).empty()) {
        add_msg(syntax.fault.c_str());
        return false;
    }
    std::string text = syntax.file_form.empty() ? std::string(expression) : std::move(syntax.file_form);
    // Sheet names that read as cells are kept quoted, as files hold them.
    std::string quoted;
    try {
        quoted = formula_model_->quoted_sheets_text(origin, text);
    } catch (const std::exception&) {
        quoted.clear();  // the parse below says why
    }
    if (!quoted.empty()) text = std::move(quoted);
    if (const std::string fault = formula::stored_length_fault(text); !fault.empty()) {
        add_msg(fault.c_str());
        return false;
    }
    auto tokens = formula_model_->parse_formula_expr(origin, text, false);
    if (tokens.empty()) {
        add_msg("Defined name parsing error.");
        return false;
    }
    for (const auto& token : tokens) {
        if (names_no_sheet(token)) {
            add_msg("Please add the sheet name and '!' before the cell and range references.");
            return false;
        }
    }
    // Names are told apart without letter case in one scope (Rate and rate
    // are one name to every program that reads the file); names read from
    // a file stay as read (set_defined_name_).
    defined_name_manager& names = get_defined_name_manager();
    if (names.has_nocase(key)) {
        add_msg("Duplicate defined name.");
        return false;
    }
    if (!names.add(key, text, std::move(tokens), origin)) return false;
    // Formulas that read the name before it was defined read it now.
    formula::follow_name_defined(*this, key.name);
    return true;
}

bool Table::delete_defined_name(const defined_name_key& key) { return get_defined_name_manager().remove(key); }

bool Table::has_defined_name(const defined_name_key& key) const { return get_defined_name_manager().has(key); }

unsigned long Table::get_defined_name_num() const { return get_defined_name_manager().size(); }

std::string_view Table::get_defined_name(unsigned long i) const { return get_defined_name_manager().get_name(i); }

std::string_view Table::get_defined_name_expr(unsigned long i) const { return get_defined_name_manager().get_expr(i); }

std::string_view Table::get_defined_name_expr(const defined_name_key& key) const {
    return get_defined_name_manager().get_expr(key);
}

const std::vector<formula::token_t>* Table::get_defined_name_tokens(const defined_name_key& key) const {
    return get_defined_name_manager().get_tokens(key);
}

// ---- Document access ----

void Table::set_doc_model_access(document_model_access& access) {
    if (doc_access_.get() != &access) doc_access_.reset(&access);
}

bool Table::get_table_id(int& out, std::string_view grid, std::string_view sheet, std::string_view book) const {
    if (book.empty()) {
        out = table_id_;
        return true;
    }
    if (!doc_access_) return false;
    out = doc_access_->add_ext_key(std::string(book), std::string(sheet), std::string(grid));
    return true;
}

std::string_view Table::get_group_name() const {
    return doc_access_ ? doc_access_->get_group_name(table_id_) : std::string_view{};
}

bool Table::workbook_has_table(std::string_view name) const {
    if (name.empty()) return false;
    if (doc_access_) return doc_access_->has_table_named(name);
    std::vector<const Table*> sheets{this};
    if (registered_)
        for (const Table* t : m_registry.get_group_tables(group_id_))
            if (t != this) sheets.push_back(t);
    // Formulas know a table by its display name.
    for (const Table* sheet : sheets)
        for (const auto& [filed, table] : sheet->get_tabledef_manager().tabledef())
            if (table && same_text_nocase(table->reference_name(), name)) return true;
    return false;
}

std::vector<int> Table::sheet_order() const {
    if (doc_access_) {
        std::vector<int> order = doc_access_->sheet_order();
        if (!order.empty()) return order;
    }
    std::vector<int> order;
    if (registered_)
        for (const Table* t : m_registry.get_group_tables(group_id_)) order.push_back(t->get_table_id());
    if (order.empty()) order.push_back(table_id_);
    std::sort(order.begin(), order.end());
    return order;
}

std::vector<int> Table::sheet_span(int first, int last) const {
    const std::vector<int> order = sheet_order();
    const auto a = std::find(order.begin(), order.end(), first);
    const auto b = std::find(order.begin(), order.end(), last);
    if (a == order.end() || b == order.end()) {
        std::vector<int> ends;
        if (a != order.end()) ends.push_back(first);
        if (b != order.end()) ends.push_back(last);
        return ends;
    }
    return a <= b ? std::vector<int>(a, b + 1) : std::vector<int>(b, a + 1);
}

bool Table::set_hyperlink_(const range_t& range, std::string_view target, bool external) {
    return hyperlinks_.add_link__(range, target, false, external);
}

}  // namespace kiv::mta
