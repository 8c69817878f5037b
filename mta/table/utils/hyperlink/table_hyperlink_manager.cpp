#include "mta/table/utils/hyperlink/table_hyperlink_manager.h"

#include <algorithm>
#include <exception>

#include "common/include/errors.h"
#include "mta/formula/parser/cell_address.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

// The theme colour and underline of a linked cell's font.
constexpr std::uint16_t link_theme = 10;
constexpr int single_underline = 1;

bool is_sheet_name_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' ||
           c >= 0x80;
}

// A sheet prefix as a reference writes it: a quoted name ('My sheet') or a
// plain one of letters, digits, '_', '.' and non-ASCII bytes.
bool is_sheet_prefix(std::string_view s) {
    if (s.size() >= 3 && s.front() == '\'' && s.back() == '\'') return true;
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_sheet_name_byte(static_cast<unsigned char>(c)); });
}

bool is_cell_text(std::string_view s) {
    const auto ref = formula::a1_to_address(s, coord_t{0, 1, 1});
    return ref.has_value();
}

// Sheet!A1 or Sheet!A1:B2 (the sheet quoted or not), whether or not the
// sheet is known.
bool is_sheet_reference(std::string_view text) {
    const auto bang = text.rfind('!');
    if (bang == std::string_view::npos || !is_sheet_prefix(text.substr(0, bang))) return false;
    const std::string_view cells = text.substr(bang + 1);
    const auto colon = cells.find(':');
    if (colon == std::string_view::npos) return is_cell_text(cells);
    return is_cell_text(cells.substr(0, colon)) && is_cell_text(cells.substr(colon + 1));
}

// Rows or columns of a range in order, by axis.
int& lo_of(range_t& r, bool rows) { return rows ? r.first.row : r.first.col; }
int& hi_of(range_t& r, bool rows) { return rows ? r.last.row : r.last.col; }

void put_in_order(range_t& r) {
    if (r.first.row > r.last.row) std::swap(r.first.row, r.last.row);
    if (r.first.col > r.last.col) std::swap(r.first.col, r.last.col);
}

}  // namespace

bool table_hyperlink_manager::is_internal__(std::string_view text) const {
    // Telling the kinds apart is no failure: the parser's messages about a
    // text that is no formula are not left behind.
    const message_keeper keep;
    try {
        const auto tokens = table_->get_formula_model().parse_formula_expr(coord_t{0, 1, 1}, text, false);
        if (tokens.size() == 1) {
            const auto kind = tokens.front().get_opcode();
            // A reference into another workbook is a place outside this one.
            if (tokens.front().ext_path()) return false;
            if (kind == formula::opcode_t::reference || kind == formula::opcode_t::range) return true;
            // A name is a place only when the workbook defines it
            // (www.example.com reads as a name it lacks).
            if (kind == formula::opcode_t::defined_name)
                return table_->has_defined_name(std::get<defined_name_key>(tokens.front().get_value()));
        }
    } catch (const std::exception&) {
        // A text the formula parser cannot take is no place in the workbook.
    }
    // A reference to a sheet that is not (yet) in this sheet's workbook
    // still points into the workbook.
    return is_sheet_reference(text);
}

bool table_hyperlink_manager::add_link__(const range_t& range, std::string_view text, bool parse, bool external) {
    if (!table_->valid_range(range)) return false;
    if (parse) external = !is_internal__(text);
    links_.push_back(Hyperlink{range, external ? "yes" : "", "", std::string(text), "", ""});
    return true;
}

bool table_hyperlink_manager::add(const range_t& range, std::string_view text) {
    if (!add_link__(range, text, true, false)) return false;
    restyle__(range, true);
    return true;
}

void table_hyperlink_manager::erase(std::size_t i) {
    if (i >= links_.size()) return;
    const range_t range = links_[i].range;
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
    restyle__(range, false);
}

void table_hyperlink_manager::set_display(std::size_t i, std::string_view text) {
    if (i < links_.size()) links_[i].display = std::string(text);
}

void table_hyperlink_manager::set_tooltip(std::size_t i, std::string_view text) {
    if (i < links_.size()) links_[i].tooltip = std::string(text);
}

void table_hyperlink_manager::set_target_location(std::size_t i, std::string_view text) {
    if (i < links_.size()) links_[i].target_location = std::string(text);
}

std::size_t table_hyperlink_manager::find(int row, int col) const {
    for (std::size_t i = 0; i < links_.size(); ++i) {
        const range_t& r = links_[i].range;
        if (row >= std::min(r.first.row, r.last.row) && row <= std::max(r.first.row, r.last.row) &&
            col >= std::min(r.first.col, r.last.col) && col <= std::max(r.first.col, r.last.col)) {
            return i;
        }
    }
    return links_.size();
}

void table_hyperlink_manager::restyle__(const range_t& range, bool linked) {
    if (linked) {
        table_->map_range_fonts(range, [](font_t& font) {
            font.color.set_theme(link_theme);
            font.underline = single_underline;
        });
    } else {
        table_->map_range_fonts(range, [](font_t& font) {
            font.color = color_t{};
            font.underline = 0;
        });
    }
}

void table_hyperlink_manager::insert_lines__(bool rows, int band_a, int band_b, int at, int count) {
    if (count <= 0) return;
    const int limit = rows ? table_->row_count() : table_->col_count();
    // Links pushed off the table go; the others keep their order.
    keep_if__([&](Hyperlink& link) {
        range_t& r = link.range;
        put_in_order(r);
        // The other axis must lie within the band.
        const int o1 = rows ? r.first.col : r.first.row, o2 = rows ? r.last.col : r.last.row;
        int& lo = lo_of(r, rows);
        int& hi = hi_of(r, rows);
        if (o1 < band_a || o2 > band_b || hi < at) return true;
        if (lo >= at) lo += count;
        hi = std::min(hi + count, limit);
        return lo <= limit;
    });
}

void table_hyperlink_manager::delete_lines__(bool rows, int band_a, int band_b, int first, int last) {
    const int n = last - first + 1;
    // Links whose lines are all deleted go; the others keep their order.
    keep_if__([&](Hyperlink& link) {
        range_t& r = link.range;
        put_in_order(r);
        const int o1 = rows ? r.first.col : r.first.row, o2 = rows ? r.last.col : r.last.row;
        int& lo = lo_of(r, rows);
        int& hi = hi_of(r, rows);
        if (o1 < band_a || o2 > band_b || hi < first) return true;
        if (lo >= first && hi <= last) return false;  // every line of it deleted
        hi = hi > last ? hi - n : first - 1;
        if (lo > last) {
            lo -= n;
        } else if (lo > first) {
            lo = first;
        }
        return true;
    });
}

void table_hyperlink_manager::insert_row(int first_col, int last_col, int row, int count) {
    insert_lines__(true, first_col, last_col, row, count);
}

void table_hyperlink_manager::delete_row(int first_col, int last_col, int first_row, int last_row) {
    delete_lines__(true, first_col, last_col, first_row, last_row);
}

void table_hyperlink_manager::insert_col(int first_row, int last_row, int col, int count) {
    insert_lines__(false, first_row, last_row, col, count);
}

void table_hyperlink_manager::delete_col(int first_row, int last_row, int first_col, int last_col) {
    delete_lines__(false, first_row, last_row, first_col, last_col);
}

}  // namespace kiv::mta
