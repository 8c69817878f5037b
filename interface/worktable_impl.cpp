/*
 * Reads and writes a sheet's cells, and the styles, sizes and hidden state of its rows and
 * columns, through the worktable component. A typical call checks its arguments, adds a message
 * and returns a neutral value if they fail, and then runs a lambda under locked__, whose first
 * argument is the result of a failed call. Styles and rich texts are copied across that border:
 * setters read the caller's object before the locks are taken, getters fill the returned object
 * after they are released. cell_style, row_style and col_style share one scratch object, so each
 * call overwrites the previous result.
 */
#include "interface/worktable_impl.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/boundary.h"
#include "interface/cell_objects.h"
#include "interface/document_impl.h"
#include "interface/enum_message.h"
#include "interface/tabledef_impl.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface/worktable_ops.h"
#include "mta/formula/formula_cell.h"

namespace kiv {

namespace {

using interface_detail::enum_message;
using interface_detail::guard;
using interface_detail::invalid_utf8;
using interface_detail::ordered_range;
using interface_detail::valid_col;
using interface_detail::valid_row;

constexpr const char* illegal_cell = "Illegal row or column number.";
constexpr const char* null_style = "The style handle is null.";
constexpr const char* null_richtext = "The rich text handle is null.";
// Serials of the calendar: 1900-01-00 up to the end of 9999-12-31.
constexpr double last_serial = 2958466.0;


// The upper bound is exclusive: 2958465.99999 passes and 2958466.0 does not, while 0.0 is
// accepted. NaN and the infinities are refused by the first test.
bool valid_serial(double serial) { return std::isfinite(serial) && serial >= 0.0 && serial < last_serial; }

constexpr const char* bad_serial = "The datetime serial is out of range (0 to 2958465.99999).";
using interface_detail::not_finite;

// The style's settings as the worksheet's workbook applies them (a style of
// another document brings its number format's code).
mta::style_settings_t settings_of(iStyle* style, const iWorkbook_impl& target) {
    // The cast is not checked at run time, so the handle must really be an iStyle_impl and must
    // not be null; the setters call unusable_style first for that reason.
    return static_cast<iStyle_impl*>(style)->settings_for(target);
}

// True, with a message, for a null style: the call that got it does nothing.
bool unusable_style(const iStyle* style) {
    if (style) return false;
    add_msg(null_style);
    return true;
}

}  // namespace


// The scratch style is filled after the locks are released: a client may hold
// its mutex while it calls into the workbook.
iStyle* iWorktable_impl::fill_scratch__(std::optional<mta::style_settings_t> settings) const {
    // Empty settings mean that the locked read failed. The scratch style then keeps its former
    // contents and the caller gets null.
    if (!settings) return nullptr;
    m_scratch_style->set_settings(*settings);
    // Ownership stays with this object: the caller borrows the pointer and must not delete it.
    return m_scratch_style.get();
}

// Keeps references to the worksheet and the worktable, so both must outlive this object. The two
// result objects are created once here and refilled by later calls.
iWorktable_impl::iWorktable_impl(iWorksheet_impl& worksheet, worktable_t& worktable)
    : m_worksheet(worksheet),
      m_worktable(worktable),
      m_document(worksheet.get_iworkbook_impl().get_idocument_impl()),
      m_scratch_style(std::make_unique<iStyle_impl>(worksheet.get_iworkbook_impl(), true)),
      m_richtext_result(std::make_unique<iRichtext_impl>(worksheet.get_iworkbook_impl())) {
    // Called from the body, when all the members are initialized, because a member function may
    // use any of them.
    load_tabledefs__();
}

// Defined here, where iStyle_impl and iRichtext_impl are complete types, as the unique_ptr members
// require for deleting what they hold.
iWorktable_impl::~iWorktable_impl() = default;

// This and max_col give the fixed limits of a sheet; num_rows and num_cols ask the worktable for
// its own counts.
int iWorktable_impl::max_row() const { return max_rows; }
int iWorktable_impl::max_col() const { return max_cols; }
int iWorktable_impl::num_rows() const { return m_worktable.row_count(); }
int iWorktable_impl::num_cols() const { return m_worktable.col_count(); }
int iWorktable_impl::get_id() const { return m_worktable.get_table_id(); }

void iWorktable_impl::get_cursor(int* row, int* col) const {
    locked__(0, [&] {
        // A reference into the worktable, so it is read while the locks are still held. If the
        // call fails, the outputs keep their values.
        const coord_t& cur = m_worktable.get_cur_rc();
        if (row) *row = cur.row;
        if (col) *col = cur.col;
        return 0;
    });
}

void iWorktable_impl::set_cursor(int row, int col) {
    if (!is_valid_cell(row, col)) return;
    locked__(0, [&] {
        m_worktable.set_cur_rc(row, col);
        return 0;
    });
}

// ---- cell values ----

int iWorktable_impl::cell_type(int row, int col) const {
    if (!is_valid_cell(row, col)) return -1;
    return locked__(-1, [&] {
        const int role = m_worktable.get_cell(row, col).get_cell_role();
        // Roles 1 to 6 become the public types 0 to 5; any other role gives -1, as do a cell
        // outside the table and a failed call.
        return role >= 1 && role <= 6 ? role - 1 : -1;
    });
}

bool iWorktable_impl::contains_formula(int row, int col) const {
    // The cell view refuses a cell outside the table with its message.
    return locked__(false, [&] { return m_worktable.get_cell(row, col).kind() == 8; });
}

bool iWorktable_impl::contains_richtext(int row, int col) const {
    if (!is_valid_cell(row, col)) return false;
    // Kind 5 is a rich text, kept apart here from the plain text of kind 4, although get_text
    // returns the characters of both.
    return locked__(false, [&] { return m_worktable.get_cell(row, col).kind() == 5; });
}

double iWorktable_impl::get_num(int row, int col) const {
    // 0.0 is also a legitimate cell value, so the message is what tells a refused call from a
    // stored zero.
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return 0.0;
    }
    return locked__(0.0, [&] {
        // A stored number, or a formula's cached number or date-time (its
        // serial as stored, as a dated number gives it).
        if (const std::optional<double> x = m_worktable.get_cell(row, col).get_number()) return *x;
        add_msg("The cell does not contain a numerical value or is a formula cell that has not been calculated "
                "yet.");
        return 0.0;
    });
}

const char* iWorktable_impl::get_text(int row, int col) const {
    if (!is_valid_cell(row, col)) return nullptr;
    return locked__<const char*>(nullptr, [&]() -> const char* {
        const mta::cell_t cell = m_worktable.get_cell(row, col);
        // Both text kinds give a string_view, whose length is dropped here: the caller sees a C
        // string, so the stored text must end in a NUL. The pointer leads into the cell's data and
        // is not a copy.
        if (cell.kind() == 4 || cell.kind() == 5) return std::get<std::string_view>(*cell.value()).data();
        if (cell.kind() == 8) {
            // The cached result is empty until one is set or calculated. A cached value of another
            // type, such as a number, is not converted to text; it ends in the message below.
            const auto& cached = cell.formula()->get_formula_value();
            if (cached && std::holds_alternative<std::string>(*cached)) return std::get<std::string>(*cached).c_str();
        }
        add_msg("The cell does not contain a string value or is a formula cell that has not been calculated yet.");
        return nullptr;
    });
}

bool iWorktable_impl::get_boolean(int row, int col) const {
    if (!is_valid_cell(row, col)) return false;
    return locked__(false, [&] {
        const mta::cell_t cell = m_worktable.get_cell(row, col);
        // A stored false and a failed read return the same value, and only the message separates
        // them.
        if (cell.kind() == 6) return std::get<bool>(*cell.value());
        if (cell.kind() == 8) {
            const auto& cached = cell.formula()->get_formula_value();
            // Only a cached boolean counts: a cached number 1 is not taken as true.
            if (cached && std::holds_alternative<bool>(*cached)) return std::get<bool>(*cached);
        }
        add_msg("The cell does not contain a boolean value or is a formula cell that has not been calculated yet.");
        return false;
    });
}

double iWorktable_impl::get_datetime(int row, int col) const {
    if (!is_valid_cell(row, col)) return 0.0;
    return locked__(0.0, [&] {
        const auto value = m_worktable.get_cell(row, col).get_datetime();
        if (value) return value->serial();
        add_msg("The cell does not contain a datetime value.");
        return 0.0;
    });
}

iRichtext* iWorktable_impl::get_richtext(int row, int col) const {
    if (!is_valid_cell(row, col)) return nullptr;
    // Declared outside the lambda so that the copy outlives the locks; the pointer the cell gives
    // is used only while they are held.
    std::optional<mta::rich_text> copy;
    locked__(0, [&] {
        const mta::rich_text* text = m_worktable.get_cell(row, col).get_rich_text();
        if (text) {
            copy.emplace(*text);
        } else {
            add_msg("The cell does not contain a rich text.");
        }
        return 0;
    });
    // Covers both a cell without rich text, reported above, and a failed call.
    if (!copy) return nullptr;
    // Refilled after the locks are released: a client may hold the result's
    // mutex while it calls into the workbook.
    const auto doc = m_document.share_lock();
    // One result object serves all calls, so a pointer returned earlier shows the new text from
    // here on. A caller who needs two texts at once must copy the first.
    m_richtext_result->set_rich_text(std::move(*copy));
    return m_richtext_result.get();
}

const char* iWorktable_impl::get_formula_expr(int row, int col) const {
    if (!is_valid_cell(row, col)) return nullptr;
    return locked__<const char*>(nullptr, [&]() -> const char* {
        const mta::cell_t cell = m_worktable.get_cell(row, col);
        const mta::formula::formula_cell* formula = cell.formula();
        // The text is held in a string of the formula cell, so it ends in a
        // NUL (a follower of a shared formula prints its text for this).
        if (formula) {
            const std::string& text = formula->display_expr_held();
            // The pointer leads into the formula cell and does not outlive it. An empty expression
            // is treated like a cell without a formula.
            if (!text.empty()) return text.c_str();
        }
        add_msg("The cell does not contain a formula.");
        return nullptr;
    });
}

int iWorktable_impl::get_error(int row, int col) const {
    if (!is_valid_cell(row, col)) return -1;
    return locked__(-1, [&] {
        const mta::cell_t cell = m_worktable.get_cell(row, col);
        if (cell.kind() == 8) {
            const auto& cached = cell.formula()->get_formula_value();
            // Adds one, because set_error takes codes from 1 while the stored values start at 0:
            // code 3 is kept as 2 and read back as 3.
            if (cached && std::holds_alternative<mta::formula::formula_error>(*cached))
                return static_cast<int>(std::get<mta::formula::formula_error>(*cached).get_err_value()) + 1;
            add_msg("The cell is a formula cell that has not been calculated yet");
            return -1;
        }
        if (cell.kind() == 9) return static_cast<int>(std::get<mta::error_value_enum>(*cell.value())) + 1;
        // 0 means that the cell is readable and holds no error; no message is added. It cannot
        // clash with a real code, since those start at 1.
        return 0;
    });
}

bool iWorktable_impl::set_num(int row, int col, double value) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    // Has to come before the integral test, because an infinity equals its own truncation and
    // would pass it.
    if (!std::isfinite(value)) {
        add_msg(not_finite);
        return false;
    }
    return locked__(false, [&] {
        // Integral only when the value equals its truncation; 2^63 and more
        // in magnitude cannot be a 64-bit integer and stays a double.
        if (std::trunc(value) == value) {
            // The type of the argument selects the set_value overload, hence the casts: 5.0 is
            // stored as an int, 3000000000.0 as a long long and 2.5 as a double.
            if (value >= -2147483648.0 && value <= 2147483647.0)
                return m_worktable.set_value(row, col, static_cast<int>(value));
            // The upper bound is exclusive because 2^63 can be written as a double but does not
            // fit a long long, and casting it would be undefined. The lower bound, -2^63, does
            // fit.
            if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
                return m_worktable.set_value(row, col, static_cast<long long>(value));
        }
        return m_worktable.set_value(row, col, value);
    });
}

bool iWorktable_impl::set_text(int row, int col, const char* text) {
    if (!is_valid_cell(row, col)) {
        add_msg("Row or column out of range.");
        return false;
    }
    // Despite the wording of the message, only a null pointer is refused here; an empty string
    // goes on to the worktable.
    if (!text) {
        add_msg("Text cannot be empty.");
        return false;
    }
    if (invalid_utf8(text)) return false;
    return locked__(false, [&] { return m_worktable.set_string(row, col, text); });
}

bool iWorktable_impl::set_richtext(int row, int col, iRichtext* text) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    if (!text) {
        add_msg(null_richtext);
        return false;
    }
    // Taken before the locks: a client may hold the rich text's mutex while calling in, so waiting
    // for that mutex with the workbook locked could deadlock.
    mta::rich_text copy = static_cast<iRichtext_impl*>(text)->get_text();
    return locked__(false, [&] { return m_worktable.set_rich_text(row, col, std::move(copy), nullptr); });
}

bool iWorktable_impl::set_datetime(int row, int col, double serial) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    // Checked before the date-time object is built from the serial, so NaN, negative values and
    // anything past the last day never reach it.
    if (!valid_serial(serial)) {
        add_msg(bad_serial);
        return false;
    }
    return locked__(false, [&] { return m_worktable.set_datetime(row, col, datetime_base_t<1900, true>(serial)); });
}

bool iWorktable_impl::set_boolean(int row, int col, bool value) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    return locked__(false, [&] { return m_worktable.set_value(row, col, value); });
}

bool iWorktable_impl::set_error(int row, int col, ErrorCodeEnum code) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    const int value = static_cast<int>(code);
    // An enum argument can carry any integer from a C caller, so the range is tested on the
    // number.
    if (value < 1 || value > 9) {
        enum_message("code", "ErrorCodeEnum");
        return false;
    }
    // The wrapper type marks the value as an error; a plain int would select the overload that
    // stores a number. Codes 1 to 9 become 0 to 8.
    return locked__(false, [&] { return m_worktable.set_value(row, col, mta::mtv_error_type{value - 1}); });
}

// ---- formulas and cached results ----

bool iWorktable_impl::set_formula(int row, int col, const char* expr) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    // Only null is refused here. Whether the text is an acceptable formula is for the worktable to
    // say, and its answer is returned.
    if (!expr) {
        add_msg("The formula expression can not be empty.");
        return false;
    }
    if (invalid_utf8(expr)) return false;
    return locked__(false, [&] { return m_worktable.set_formula(row, col, expr); });
}

namespace {

// Sets the cached result of a formula cell.
bool set_cached(worktable_t& table, int row, int col, mta::cell_value_t value) {
    // The value is wrapped in a filled optional, the form in which a cached result is kept: the
    // getters above test for an empty one before reading. The expression is not touched.
    return table.manually_set_formula_value(row, col, std::optional<mta::cell_value_t>(std::move(value)));
}

}  // namespace

bool iWorktable_impl::set_formula_num(int row, int col, double value) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    if (!std::isfinite(value)) {
        add_msg(not_finite);
        return false;
    }
    // The number goes in as a double, without the narrowing to integers that set_num does: 5.0
    // stays a double here.
    return locked__(false, [&] { return set_cached(m_worktable, row, col, value); });
}

bool iWorktable_impl::set_formula_string(int row, int col, const char* text) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    if (!text) {
        add_msg("Text cannot be empty.");
        return false;
    }
    if (invalid_utf8(text)) return false;
    // The explicit string_view makes the value a text; a bare character pointer can convert to
    // bool. It only views the caller's buffer, which has to last until the call returns.
    return locked__(false, [&] { return set_cached(m_worktable, row, col, std::string_view(text)); });
}

bool iWorktable_impl::set_formula_boolean(int row, int col, bool value) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    return locked__(false, [&] { return set_cached(m_worktable, row, col, value); });
}

bool iWorktable_impl::set_formula_datetime(int row, int col, double serial) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    if (!valid_serial(serial)) {
        add_msg(bad_serial);
        return false;
    }
    return locked__(false,
                    [&] { return set_cached(m_worktable, row, col, datetime_base_t<1900, true>(serial)); });
}

bool iWorktable_impl::set_formula_error(int row, int col, ErrorCodeEnum code) {
    if (!is_valid_cell(row, col)) {
        add_msg(illegal_cell);
        return false;
    }
    return locked__(false, [&] {
        // Tested inside the lambda, unlike in set_error, and with its own message. An accepted
        // code is lowered by one, so 1 is passed on as 0.
        const int value = static_cast<int>(code);
        if (value < 1 || value > 9) {
            add_msg("Incorrect error code.");
            return false;
        }
        return set_cached(m_worktable, row, col, static_cast<mta::error_value_enum>(value - 1));
    });
}

void iWorktable_impl::clear_contents(int row1, int col1, int row2, int col2) {
    // The corners may come in any order. A range that does not lie in the table clears nothing,
    // and no message is added here.
    const range_t range = ordered_range(row1, col1, row2, col2);
    locked__(0, [&] {
        // The cell table refuses a clear cutting an array or a data table.
        if (m_worktable.valid_range(range)) m_worktable.delete_range_value(range);
        return 0;
    });
}

// ---- styles ----

iStyle* iWorktable_impl::cell_style(int row, int col) const {
    std::optional<mta::style_settings_t> settings;
    locked__(0, [&] {
        // Filled only if the read succeeds, so a failed call leaves the optional empty and
        // fill_scratch__ returns null.
        settings.emplace(m_worktable.get_cell_style(row, col));
        return 0;
    });
    return fill_scratch__(std::move(settings));
}

iStyle* iWorktable_impl::get_style(int row, int col) const {
    std::optional<mta::style_settings_t> settings;
    locked__(0, [&] {
        settings.emplace(m_worktable.get_cell_style(row, col));
        return 0;
    });
    if (!settings) return nullptr;
    iWorkbook_impl& workbook = m_worksheet.get_iworkbook_impl();
    const auto doc = m_document.share_lock();
    // This part runs outside locked__, so it needs its own guard: creating the style or handing it
    // over may throw, and the caller then gets null.
    return guard<iStyle*>(nullptr, [&] {
        auto style = std::make_unique<iStyle_impl>(workbook, false);
        style->set_settings(*settings);
        // The workbook's cell objects take ownership. Each call makes a separate style, so results
        // of earlier calls keep their settings, unlike those of cell_style.
        return workbook.cell_objects().adopt(std::move(style));
    });
}

void iWorktable_impl::set_cell_style(int row, int col, iStyle* style) {
    if (unusable_style(style)) return;
    // Read before the locks for the same reason as in set_richtext: the caller may hold the
    // style's mutex while calling in.
    const mta::style_settings_t settings = settings_of(style, m_worksheet.get_iworkbook_impl());
    locked__(0, [&] {
        if (!m_worktable.valid_coord(row, col)) {
            add_msg("Invalid row or column.");
            return 0;
        }
        m_worktable.set_cell_style(row, col, settings);
        return 0;
    });
}

void iWorktable_impl::set_range_style(int row1, int col1, int row2, int col2, iStyle* style) {
    if (unusable_style(style)) return;
    const mta::style_settings_t settings = settings_of(style, m_worksheet.get_iworkbook_impl());
    const range_t range = ordered_range(row1, col1, row2, col2);
    locked__(0, [&] {
        // The range is tested as a whole: if it does not fit the table, no cell of it is changed.
        if (!m_worktable.valid_range(range)) {
            add_msg("Invalid row or column.");
            return 0;
        }
        m_worktable.set_range_style(range, settings);
        return 0;
    });
}

iStyle* iWorktable_impl::row_style(int row) const {
    std::optional<mta::style_settings_t> settings;
    locked__(0, [&] {
        if (m_worktable.valid_row(row)) {
            settings.emplace(m_worktable.get_row_style(row));
        } else {
            add_msg("Row out of range.");
            // Default settings are supplied on purpose of the return value: an out-of-range row
            // still yields a usable style along with the message, and null is left for a failed
            // call.
            settings.emplace();
        }
        return 0;
    });
    return fill_scratch__(std::move(settings));
}

iStyle* iWorktable_impl::col_style(int col) const {
    std::optional<mta::style_settings_t> settings;
    locked__(0, [&] {
        if (m_worktable.valid_col(col)) {
            settings.emplace(m_worktable.get_col_style(col));
        } else {
            add_msg("Column out of range.");
            // As for rows, a column out of range gives a style with default settings and not null.
            settings.emplace();
        }
        return 0;
    });
    return fill_scratch__(std::move(settings));
}

void iWorktable_impl::set_row_style(int first, int last, iStyle* style) {
    if (unusable_style(style)) return;
    if (!valid_row(first) || !valid_row(last)) {
        add_msg("The startRow or stopRow out of range.");
        return;
    }
    const mta::style_settings_t settings = settings_of(style, m_worksheet.get_iworkbook_impl());
    locked__(0, [&] {
        // Both ends have been checked, but they are passed on in the order given; this layer does
        // not sort them.
        m_worktable.set_row_style(first, last, settings);
        return 0;
    });
}

void iWorktable_impl::set_col_style(int first, int last, iStyle* style) {
    if (unusable_style(style)) return;
    if (!valid_col(first) || !valid_col(last)) {
        add_msg("The startCol or stopCol out of range.");
        return;
    }
    const mta::style_settings_t settings = settings_of(style, m_worksheet.get_iworkbook_impl());
    locked__(0, [&] {
        m_worktable.set_col_style(first, last, settings);
        return 0;
    });
}

void iWorktable_impl::remove_row_style(int row) {
    if (!valid_row(row)) {
        add_msg("Row out of range.");
        return;
    }
    locked__(0, [&] {
        // The worktable removes over a span, so one row is given as both its ends.
        m_worktable.remove_row_style(row, row);
        return 0;
    });
}

void iWorktable_impl::remove_col_style(int col) {
    if (!valid_col(col)) {
        add_msg("Column out of range.");
        return;
    }
    locked__(0, [&] {
        m_worktable.remove_col_style(col, col);
        return 0;
    });
}

// ---- sizes ----

bool iWorktable_impl::is_default_row_height(int first, int last) const {
    return locked__(false, [&] {
        // last = 0 means "just first": 5 and 0 give the single row 5, while 7 and 3 give rows 3 to
        // 7. A span that includes row 0 must therefore have it as first, as in 0 and 5.
        const int a = last == 0 ? first : std::min(first, last);
        const int b = last == 0 ? first : std::max(first, last);
        // Tested after sorting. A row outside the table gives false without a message from here,
        // the same answer as for a row whose height is not the default.
        if (!m_worktable.valid_row(a) || !m_worktable.valid_row(b)) return false;
        return m_worktable.is_default_row_height(a, b);
    });
}

bool iWorktable_impl::is_default_col_width(int first, int last) const {
    return locked__(false, [&] {
        const int a = last == 0 ? first : std::min(first, last);
        const int b = last == 0 ? first : std::max(first, last);
        if (!m_worktable.valid_col(a) || !m_worktable.valid_col(b)) return false;
        return m_worktable.is_default_col_width(a, b);
    });
}

bool iWorktable_impl::get_custom_row_height(int first, int last, double* height, RowHeightUnitEnum unit) const {
    if (!valid_row(first) || !valid_row(last)) {
        add_msg("The row out of range.");
        return false;
    }
    // The unit is checked as a number because it is later cast straight to the model's
    // enumeration. Values 0 to 2 must mean the same in both, so the two have to be changed
    // together.
    if (static_cast<int>(unit) < 0 || static_cast<int>(unit) > 2) {
        enum_message("unit", "RowHeightUnitEnum");
        return false;
    }
    return locked__(false, [&] {
        const auto sum = m_worktable.get_custom_row_height(first, last, static_cast<mta::height_unit_enum>(unit));
        // The worktable answers with one value for the whole span, or with none; in the second
        // case the result is false and the caller's variable is not written.
        if (!sum) return false;
        if (height) *height = *sum;
        return true;
    });
}

bool iWorktable_impl::get_custom_col_width(int first, int last, double* width, ColWidthUnitEnum unit) const {
    if (!valid_col(first) || !valid_col(last)) {
        add_msg("The col out of range.");
        return false;
    }
    if (static_cast<int>(unit) < 0 || static_cast<int>(unit) > 2) {
        enum_message("unit", "ColWidthUnitEnum");
        return false;
    }
    return locked__(false, [&] {
        const auto sum = m_worktable.get_custom_col_width(first, last, static_cast<mta::width_unit_enum>(unit));
        if (!sum) return false;
        if (width) *width = *sum;
        return true;
    });
}

void iWorktable_impl::set_custom_row_height(int first, int last, double height, RowHeightUnitEnum unit) {
    if (!valid_row(first) || !valid_row(last)) {
        add_msg("The row out of range.");
        return;
    }
    if (static_cast<int>(unit) < 0 || static_cast<int>(unit) > 2) {
        enum_message("unit", "RowHeightUnitEnum");
        return;
    }
    // Stops NaN and the infinities here; every other height, zero and negative ones included, is
    // passed to the worktable.
    if (!std::isfinite(height)) {
        add_msg(not_finite);
        return;
    }
    locked__(0, [&] {
        m_worktable.set_custom_row_height(first, last, height, static_cast<mta::height_unit_enum>(unit));
        return 0;
    });
}

void iWorktable_impl::set_custom_col_width(int first, int last, double width, ColWidthUnitEnum unit) {
    if (!valid_col(first) || !valid_col(last)) {
        add_msg("The col out of range.");
        return;
    }
    if (static_cast<int>(unit) < 0 || static_cast<int>(unit) > 2) {
        enum_message("unit", "ColWidthUnitEnum");
        return;
    }
    if (!std::isfinite(width)) {
        add_msg(not_finite);
        return;
    }
    locked__(0, [&] {
        m_worktable.set_custom_col_width(first, last, width, static_cast<mta::width_unit_enum>(unit));
        return 0;
    });
}

// ---- hidden rows and columns ----

bool iWorktable_impl::row_hidden(int row) const {
    // Reported here because false alone would look like a visible row.
    if (!valid_row(row)) {
        add_msg("The row out of range.");
        return false;
    }
    return locked__(false, [&] { return m_worktable.row_hidden(row); });
}

bool iWorktable_impl::col_hidden(int col) const {
    if (!valid_col(col)) {
        add_msg("The col out of range.");
        return false;
    }
    return locked__(false, [&] { return m_worktable.col_hidden(col); });
}

void iWorktable_impl::set_row_hidden(int first, int last, bool hidden) {
    if (!valid_row(first) || !valid_row(last)) {
        add_msg("The startRow or stopRow out of range.");
        return;
    }
    locked__(0, [&] {
        // The ends may come in either order: 7 and 3 cover rows 3 to 7. The loop runs inside one
        // locked__ call, so the rows change under a single hold of the locks and not one by one.
        for (int row = std::min(first, last); row <= std::max(first, last); ++row) m_worktable.set_row_hidden(row, hidden);
        return 0;
    });
}

void iWorktable_impl::set_col_hidden(int first, int last, bool hidden) {
    if (!valid_col(first) || !valid_col(last)) {
        add_msg("The startCol or stopCol out of range.");
        return;
    }
    locked__(0, [&] {
        // Works like set_row_hidden: both ends are included, and equal ends change a single
        // column.
        for (int col = std::min(first, last); col <= std::max(first, last); ++col) m_worktable.set_col_hidden(col, hidden);
        return 0;
    });
}

}  // namespace kiv
