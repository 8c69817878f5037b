// Row, column and cell styles of the cell table, and the attribute words
// and outline levels of rows and columns.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/include/errors.h"
#include "mta/table/table.h"

namespace kiv::mta {

namespace {

// The same bit is set in table_size.cpp as custom_size_bit when a row is given a height.
constexpr std::uint8_t row_custom_height = 0x02;
constexpr std::uint8_t attr_hidden = 0x10;
constexpr std::uint8_t row_thick_top = 0x40;
constexpr std::uint8_t row_thick_bottom = 0x80;

// Gives the run-length array's values over a..b the value f(old), run by run.
template <typename Arr, typename F>
void map_runs(Arr& arr, int a, int b, F&& f) {
    using value_t = typename std::decay_t<decltype(arr.runs().front().value)>;
    // Copied out first, since set_value can split or join the runs the iterator walks. Each span
    // is cut to a..b: with runs 1..4 and 5..9, a call for 3..6 asks f about 3..4 and 5..6.
    std::vector<std::tuple<int, int, value_t>> spans;
    for (auto it = arr.find_run(a); it != arr.end() && it->start <= b; ++it) {
        spans.emplace_back(std::max(it->start, a), std::min(arr.run_end(it), b), it->value);
    }
    for (const auto& [from, to, value] : spans) {
        value_t next = f(value);
        if (!(next == value)) arr.set_value(from, to, next);
    }
}

// Gives the own style ids of rows first..last (1-based) of a column the id
// f(old id); f is asked once per distinct old id.
template <typename F>
void map_cell_styles(Column& column, int first, int last, F&& f) {
    // The callers' f registers styles with the manager, so its answers are kept per id. This also
    // means f must depend on the id alone; a caller whose answer varies by row has to call once
    // per stretch of rows, as set_col_style_one__ does.
    std::unordered_map<unsigned short, unsigned short> memo;
    std::vector<std::tuple<int, int, unsigned short>> spans;
    const auto& arr = column.styles().array();
    // The style array counts positions from 0 and the rows here count from 1: rows 3..5 are
    // positions 2..4.
    for (auto it = arr.find_run(first - 1); it != arr.end() && it->start <= last - 1; ++it) {
        spans.emplace_back(std::max(it->start + 1, first), std::min(arr.run_end(it) + 1, last), it->value);
    }
    for (const auto& [from, to, id] : spans) {
        auto m = memo.find(id);
        const unsigned short next = m != memo.end() ? m->second : (memo[id] = f(id));
        if (next != id) column.set_style_id(from, to, next);
    }
}

// Sets or clears one flag bit of one line's attribute word.
template <typename Arr>
void set_flag(Arr& attrs, int line, std::uint8_t bit, bool on) {
    // The whole word is read and written back, so the style id and the other bits survive.
    auto attr = attrs.get(line);
    attr.flags = on ? std::uint8_t(attr.flags | bit) : std::uint8_t(attr.flags & ~bit);
    attrs.set_value(line, line, attr);
}

// The settings with their horizontal border line cleared and its mark removed.
style_settings_t without_horizontal(style_settings_t s) {
    s.border().horizontal = line_style{};
    s.border().set(border_t::horizontal_set, false);
    return s;
}

// Two formats a reader of the saved file shows alike: equal but for whether
// the protection is marked as applied, with the same locked and hidden values
// (a cell format carries both values whatever the mark says).
bool shown_alike(style_settings_t a, style_settings_t b) {
    if (!(a.get_protection() == b.get_protection())) return false;
    a.unapply_protection();
    b.unapply_protection();
    return a == b;
}

}  // namespace

// ---- attribute words ----

detail::row_attr_t Table::get_row_attr_(int row) const {
    if (!valid_row(row)) {
        add_msg("Row out of range.");
        return {};
    }
    return row_attrs_.get(row);
}

void Table::set_row_attr_(int a, int b, detail::row_attr_t attr) {
    if (!valid_row(a) || !valid_row(b)) {
        add_msg("Row out of range.");
        return;
    }
    // Replaces the whole word, style id and flags together. To change one bit, go through
    // set_flag.
    row_attrs_.set_value(a, b, attr);
}

detail::col_attr_t Table::get_col_attr_(int col) const {
    if (!valid_col(col)) {
        add_msg("Column out of range.");
        return {};
    }
    return col_attrs_.get(col);
}

void Table::set_col_attr_(int a, int b, detail::col_attr_t attr) {
    if (!valid_col(a) || !valid_col(b)) {
        add_msg("Column out of range.");
        return;
    }
    col_attrs_.set_value(a, b, attr);
}

Table::unknown_styles_t Table::reset_unknown_style_ids_(std::size_t count) {
    unknown_styles_t found;
    // Has a side effect: each hit is counted and the first id kept, so it must be asked just once
    // per run. The count is of runs, not of cells or lines. With a count of 5, ids 0 to 4 pass and
    // 5 is reset.
    const auto unknown = [count, &found](unsigned short id) {
        if (id < count) return false;
        if (found.runs++ == 0) found.first_id = id;
        return true;
    };
    // The runs are gathered first: setting a run may join it with its neighbours.
    std::vector<std::pair<int, int>> spans;
    for (int col = 1; col <= columns_.size(); ++col) {
        // Positions are 0-based in the column's array, rows 1-based.
        const auto& styles = columns_[col].styles().array();
        spans.clear();
        for (auto it = styles.begin(); it != styles.end(); ++it)
            if (unknown(it->value)) spans.emplace_back(it->start + 1, styles.run_end(it) + 1);
        for (const auto& [first, last] : spans) columns_[col].set_style_id(first, last, 0);
    }
    // Rows and columns keep their other attributes.
    const auto reset_lines = [&](auto& attrs) {
        spans.clear();
        for (auto it = attrs.begin(); it != attrs.end(); ++it)
            if (unknown(it->value.style_id)) spans.emplace_back(it->start, attrs.run_end(it));
        for (const auto& [first, last] : spans) {
            auto attr = attrs.get(first);
            attr.style_id = 0;
            attrs.set_value(first, last, attr);
        }
    };
    reset_lines(row_attrs_);
    reset_lines(col_attrs_);
    return found;
}

bool Table::row_hidden(int row) const { return (get_row_attr_(row).flags & attr_hidden) != 0; }

void Table::set_row_hidden(int row, bool hidden) {
    if (!valid_row(row)) {
        add_msg("Row out of range.");
        return;
    }
    set_flag(row_attrs_, row, attr_hidden, hidden);
}

bool Table::col_hidden(int col) const { return (get_col_attr_(col).flags & attr_hidden) != 0; }

void Table::set_col_hidden(int col, bool hidden) {
    if (!valid_col(col)) {
        add_msg("Column out of range.");
        return;
    }
    set_flag(col_attrs_, col, attr_hidden, hidden);
}

bool Table::thick_top(int row) const { return (get_row_attr_(row).flags & row_thick_top) != 0; }
bool Table::thick_bottom(int row) const { return (get_row_attr_(row).flags & row_thick_bottom) != 0; }

void Table::set_thick_top_(int row) { set_thick__(row, row_thick_top); }
void Table::set_thick_bottom_(int row) { set_thick__(row, row_thick_bottom); }

// A thick mark goes only on a row without a height of its own.
void Table::set_thick__(int row, std::uint8_t bit) {
    if (!valid_row(row)) {
        add_msg("Row out of range.");
        return;
    }
    // Leaves without a message. The bit is set by both set_custom_row_height and
    // save_rows_height_, so a height given by either route keeps later thick marks off the row.
    if (row_attrs_.get(row).flags & row_custom_height) return;
    set_flag(row_attrs_, row, bit, true);
}

// ---- outlines ----

int Table::row_outline_level(int row) const {
    bool collapsed = false;
    return row_outline_.get_level(row, collapsed);
}

int Table::col_outline_level(int col) const {
    bool collapsed = false;
    return col_outline_.get_level(col, collapsed);
}

bool Table::row_collapsed(int row) const {
    bool collapsed = false;
    row_outline_.get_level(row, collapsed);
    return collapsed;
}

bool Table::col_collapsed(int col) const {
    bool collapsed = false;
    col_outline_.get_level(col, collapsed);
    return collapsed;
}

void Table::set_row_collapsed(int row) { row_outline_.set_collapsed(row, true); }
void Table::set_col_collapsed(int col) { col_outline_.set_collapsed(col, true); }
void Table::set_row_expand(int row) { row_outline_.set_collapsed(row, false); }
void Table::set_col_expand(int col) { col_outline_.set_collapsed(col, false); }

void Table::set_row_outline_level_(int a, int b, int level) {
    if (level < 0 || level > table_outline::highest_level) {
        add_msg("Illegal outline level.");
        return;
    }
    row_outline_.set_level__(a, b, level);
}

void Table::set_column_outline_level_(int a, int b, int level) {
    if (level < 0 || level > table_outline::highest_level) {
        add_msg("Illegal outline level.");
        return;
    }
    col_outline_.set_level__(a, b, level);
}

// ---- styles ----

style_settings_t Table::get_cell_style(int row, int col) const {
    if (!valid_row(row) || !valid_col(col)) return style_settings_t{};
    // columns_ may be shorter than the sheet; a column past its end holds no own styles, and id 0
    // stands for none.
    const unsigned short own = col <= columns_.size() ? columns_[col].get_style_id(row) : 0;
    // A style of its own hides the row and column styles completely; nothing is merged at this
    // point, so an own style has to carry everything the cell should show.
    if (own != 0) return get_style_manager().get_style_by_id(own);
    return get_cell_style_from_row_col(row, col);
}

// Starts from empty settings and lays the row's applied parts down first, then the column's, so
// the column wins where both apply the same part. An index out of range counts as unstyled, and
// with no style on either line the result is style 0 itself. cross_styled_columns__,
// font_mapper::unstyled and format_non_empty_cell__ repeat this order and must change together
// with it.
style_settings_t Table::get_cell_style_from_row_col(int row, int col) const {
    const auto& styles = get_style_manager();
    const unsigned short row_id = valid_row(row) ? row_attrs_.get(row).style_id : 0;
    const unsigned short col_id = valid_col(col) ? col_attrs_.get(col).style_id : 0;
    if (row_id == 0 && col_id == 0) return styles.get_style_by_id(0);
    style_settings_t s;
    if (row_id != 0) s.apply_cell_settings(styles.get_style_by_id(row_id));
    if (col_id != 0) s.apply_cell_settings(styles.get_style_by_id(col_id));
    return s;
}

style_settings_t Table::get_row_style(int row) const {
    if (!valid_row(row)) {
        add_msg("Row out of range.");
        return {};
    }
    return get_style_manager().get_style_by_id(row_attrs_.get(row).style_id);
}

style_settings_t Table::get_col_style(int col) const {
    if (!valid_col(col)) {
        add_msg("Column out of range.");
        return {};
    }
    return get_style_manager().get_style_by_id(col_attrs_.get(col).style_id);
}

style_settings_t Table::get_range_style(const range_t&, mixed_range_style&) const { return {}; }

bool Table::set_cell_style(int row, int col, const style_settings_t& settings) {
    if (!valid_row(row) || !valid_col(col)) {
        add_msg("Invalid row or column.");
        return false;
    }
    Column& column = create_column_if_not_exists(col);
    auto& styles = get_style_manager();
    // The base is the cell's own style, or style 0 when it has none; what the row and column show
    // is not mixed in. A caller that wants to keep it passes the merged look, as
    // cross_styled_columns__ does.
    style_settings_t s = styles.get_style_by_id(column.get_style_id(row));
    s.apply_cell_settings(settings);
    column.set_style_id(row, styles.apply_style(s));
    return true;
}

// Styles rows first..last with the same settings, run by run; the one-row
// form is first == last.
void Table::set_row_style_one__(int row, const style_settings_t& settings) {
    auto& styles = get_style_manager();
    const style_settings_t s = settings.internal_cell_on_single_row_settings();
    // The row's word comes first, since cross_styled_columns__ reads the new style id at the end.
    // The settings go on top of the row's present style, and the custom-format flag is set along
    // with the id.
    map_runs(row_attrs_, row, row, [&](detail::row_attr_t attr) {
        style_settings_t r = styles.get_style_by_id(attr.style_id);
        r.apply_range_settings(s);
        attr.style_id = styles.apply_style(r);
        attr.flags = std::uint8_t(attr.flags | detail::row_custom_format);
        return attr;
    });
    for (int c = 1; c <= columns_.size(); ++c) {
        Column& column = columns_[c];
        if (column.is_empty()) continue;
        // Cells with id 0 are included: in a non-empty column they start from style 0 and receive
        // the settings as a style of their own. Only one row is covered here, so f is asked once
        // per column.
        map_cell_styles(column, row, row, [&](unsigned short own) {
            style_settings_t cs = styles.get_style_by_id(own);
            cs.apply_cell_settings(s);
            return styles.apply_style(cs);
        });
    }
    cross_styled_columns__(row);
}

// A reader of the saved file shows a cell the file does not list with its
// row's style, while this table shows the row's style with the applied parts
// of the column's over it. Where the two differ, the crossing cell keeps the
// combination as its own style; where they are shown alike it needs no cell.
// When every column is styled and every combination has the same protection,
// other than the row's (the columns a protected range or an unprotected sheet
// leaves), the row takes that protection into its own style, which the cells
// of the row then show; crossing cells remain only where a column's style
// differs in more than the protection.
void Table::cross_styled_columns__(int row) {
    auto& styles = get_style_manager();
    detail::row_attr_t attr = row_attrs_.get(row);
    if (attr.style_id == 0) return;  // the reader shows the column's style
    // Built by applying the row style to empty settings, just as the combinations below are, so
    // that the comparisons are between like and like.
    style_settings_t row_alone;
    row_alone.apply_cell_settings(styles.get_style_by_id(attr.style_id));
    struct crossing {
        int first, last;
        style_settings_t both;
    };
    std::vector<crossing> crossings;
    bool every_column_styled = true, one_protection = true;
    for (auto it = col_attrs_.find_run(1); it != col_attrs_.end() && it->start <= col_count_; ++it) {
        if (it->value.style_id == 0) {
            // Such a column shows the row's style, so it needs no crossing cell, but it rules out
            // the change of the row's own protection further down.
            every_column_styled = false;
            continue;
        }
        style_settings_t both = row_alone;
        both.apply_cell_settings(styles.get_style_by_id(it->value.style_id));
        if (!crossings.empty() && !(both.get_protection() == crossings.front().both.get_protection()))
            one_protection = false;
        crossings.push_back({std::max(it->start, 1), std::min(col_attrs_.run_end(it), col_count_), std::move(both)});
    }
    if (crossings.empty()) return;
    // A reference into the first crossing, so the vector must not change while it is in use.
    const Protection& shared = crossings.front().both.get_protection();
    // For example, with a locked row and an unlocked style on every column, every combination is
    // unlocked and the row becomes unlocked as well. A column style that differs in nothing else
    // then needs no crossing cell.
    if (every_column_styled && one_protection && !(shared == row_alone.get_protection())) {
        style_settings_t r = styles.get_style_by_id(attr.style_id);
        r.set_protection(shared);
        attr.style_id = styles.apply_style(r);
        row_attrs_.set_value(row, row, attr);
        // The row's style has changed, so its look is worked out again; the old one would make
        // every crossing below seem different.
        row_alone = style_settings_t{};
        row_alone.apply_cell_settings(styles.get_style_by_id(attr.style_id));
    }
    for (const auto& [first, last, both] : crossings) {
        if (shown_alike(both, row_alone)) continue;
        // get_cell_style returns an existing own style as it is, and otherwise the row and column
        // merged, so a cell already styled keeps its look. Columns that are not there yet are
        // created by set_cell_style.
        for (int c = first; c <= last; ++c) set_cell_style(row, c, get_cell_style(row, c));
    }
}

void Table::set_col_style_one__(int col, const style_settings_t& settings) {
    auto& styles = get_style_manager();
    const style_settings_t s = settings.internal_cell_on_single_col_settings();
    map_runs(col_attrs_, col, col, [&](detail::col_attr_t attr) {
        style_settings_t r = styles.get_style_by_id(attr.style_id);
        r.apply_range_settings(s);
        attr.style_id = styles.apply_style(r);
        return attr;
    });
    if (col > columns_.size()) return;
    columns_[col].apply_style_to_non_default(settings);
    std::vector<std::pair<int, int>> styled_rows;
    for (auto it = row_attrs_.begin(); it != row_attrs_.end(); ++it) {
        if (it->value.style_id != 0) styled_rows.emplace_back(it->start, std::min(row_attrs_.run_end(it), row_count_));
    }
    for (const auto& [first, last] : styled_rows) {
        // The crossing cells keep the combination of row and column styles as their own.
        Column& column = columns_[col];
        for (auto r = row_attrs_.find_run(first); r != row_attrs_.end() && r->start <= last; ++r) {
            const int from = std::max(r->start, first), to = std::min(row_attrs_.run_end(r), last);
            style_settings_t row_alone;
            row_alone.apply_cell_settings(styles.get_style_by_id(r->value.style_id));
            // Called anew for each run of rows with the same word: map_cell_styles remembers
            // answers per id, and id 0 looks different under another row style. Within one run the
            // unstyled rows look the same, so the first row can speak for the rest.
            map_cell_styles(column, from, to, [&](unsigned short own) {
                // The column's word was changed at the top, so the look found here already
                // includes the new column style. For a cell with a style of its own the look is
                // that style.
                const style_settings_t effective =
                    own != 0 ? styles.get_style_by_id(own) : get_cell_style_from_row_col(from, col);
                // A cell the saved file need not list: it shows its row's style alike.
                if (own == 0 && shown_alike(effective, row_alone)) return own;
                style_settings_t cs = styles.get_style_by_id(own);
                cs.apply_cell_settings(effective);
                return styles.apply_style(cs);
            });
        }
    }
}

void Table::set_row_style(int row, const style_settings_t& settings) {
    if (!valid_row(row)) return;
    set_row_style_one__(row, settings);
}

void Table::set_row_style(int a, int b, const style_settings_t& settings) {
    if (!valid_row(a) || !valid_row(b)) return;
    if (a == b) {
        set_row_style_one__(a, settings);
        return;
    }
    // The ends may come in either order. Rows 2..5 give the top settings to row 2, the inner ones
    // to 3 and 4 and the bottom ones to 5; for two rows the inner loop does not run.
    const int lo = std::min(a, b), hi = std::max(a, b);
    set_row_style_one__(lo, settings.top_on_row_region_settings());
    const style_settings_t inner = settings.internal_on_row_region_settings();
    for (int r = lo + 1; r < hi; ++r) set_row_style_one__(r, inner);
    set_row_style_one__(hi, settings.bottom_on_row_region_settings());
}

void Table::set_col_style(int col, const style_settings_t& settings) {
    if (!valid_col(col)) {
        add_msg("Column out of range");
        return;
    }
    set_col_style_one__(col, settings);
}

void Table::set_col_style(int a, int b, const style_settings_t& settings) {
    if (!valid_col(a) || !valid_col(b)) return;
    if (a == b) {
        set_col_style_one__(a, settings);
        return;
    }
    const int lo = std::min(a, b), hi = std::max(a, b);
    set_col_style_one__(lo, settings.left_on_col_region_settings());
    const style_settings_t inner = settings.internal_on_col_region_settings();
    for (int c = lo + 1; c < hi; ++c) set_col_style_one__(c, inner);
    set_col_style_one__(hi, settings.right_on_col_region_settings());
}

namespace {

bool cell_outside_sheet(int row, int col) { return row < 1 || row > max_rows || col < 1 || col > max_cols; }

}  // namespace

void Table::set_range_style(const range_t& range, const style_settings_t& settings) {
    int r1 = range.first.row, c1 = range.first.col, r2 = range.last.row, c2 = range.last.col;
    // Ignored only when both corners lie outside the sheet. With one inside, the other is pulled
    // to the edge: rows 0..3 become 1..3.
    if (cell_outside_sheet(r1, c1) && cell_outside_sheet(r2, c2)) return;
    if (!valid_row(r1) || !valid_col(c1) || !valid_row(r2) || !valid_col(c2)) {
        r1 = std::clamp(r1, 1, max_rows);
        r2 = std::clamp(r2, 1, max_rows);
        c1 = std::clamp(c1, 1, max_cols);
        c2 = std::clamp(c2, 1, max_cols);
    }
    // The order of the cases matters: whole columns are tested before whole rows, so the whole
    // sheet is styled through the column words. Neither case sets cells one by one here.
    if (r1 == 1 && r2 == max_rows) {
        set_col_style(c1, c2, settings);
    } else if (c1 == 1 && c2 == max_cols) {
        set_row_style(r1, r2, settings);
    } else if (r1 == r2 && c1 == c2) {
        set_cell_style(r1, c1, settings);
    } else if (c1 == c2 && r2 > r1) {
        set_cell_style(r1, c1, settings.top_cell_on_single_col_settings());
        const style_settings_t inner = settings.internal_cell_on_single_col_settings();
        for (int r = r1 + 1; r < r2; ++r) set_cell_style(r, c1, inner);
        set_cell_style(r2, c1, settings.bottom_cell_on_single_col_settings());
    } else if (r1 == r2 && c2 > c1) {
        set_cell_style(r1, c1, settings.left_cell_on_single_row_settings());
        const style_settings_t inner = settings.internal_cell_on_single_row_settings();
        for (int c = c1 + 1; c < c2; ++c) set_cell_style(r1, c, inner);
        set_cell_style(r1, c2, settings.right_cell_on_single_row_settings());
    } else if (c2 > c1 && r2 > r1) {
        // The settings are cut in two steps: first the column's share by its place in the range,
        // then that share by row. For rows 2..4 and columns 2..4, the cell at row 2, column 2 gets
        // the top part of the left share, and the one at row 3, column 3 the inner part of the
        // inner share.
        for (int c = c1; c <= c2; ++c) {
            const style_settings_t t = c == c1   ? settings.left_on_col_region_settings()
                                       : c == c2 ? settings.right_on_col_region_settings()
                                                 : settings.internal_on_col_region_settings();
            set_cell_style(r1, c, t.top_cell_on_single_col_settings());
            const style_settings_t inner = t.internal_cell_on_single_col_settings();
            for (int r = r1 + 1; r < r2; ++r) set_cell_style(r, c, inner);
            set_cell_style(r2, c, t.bottom_cell_on_single_col_settings());
        }
    }
    trim_columns__();
}

namespace detail {

// The style ids of one font change, each worked out once.
class font_mapper {
public:
    // Both arguments are kept by reference, so they must outlive the mapper. Answers are cached
    // for this one change; another change needs a new mapper.
    font_mapper(style_manager_t& styles, const std::function<void(font_t&)>& change)
        : styles_(styles), change_(change) {}

    // The id of the style `id` with its font changed.
    unsigned short style(unsigned short id) {
        auto [it, fresh] = ids_.try_emplace(id, 0);
        if (fresh) it->second = changed(styles_.get_style_by_id(id));
        return it->second;
    }

    // The own style id for a cell without one under the row style `row_id`
    // and the column style `col_id` (0: none): the style it shows, its font
    // changed, merged into the normal style.
    unsigned short unstyled(unsigned short row_id, unsigned short col_id) {
        // Both ids fit in one 32-bit key, the row's in the upper half: row style 2 and column
        // style 3 give 131075.
        const std::uint32_t key = (std::uint32_t{row_id} << 16) | col_id;
        auto [it, fresh] = plain_.try_emplace(key, 0);
        if (!fresh) return it->second;
        style_settings_t shown;
        if (row_id == 0 && col_id == 0) {
            shown = styles_.get_style_by_id(0);
        } else {
            if (row_id != 0) shown.apply_cell_settings(styles_.get_style_by_id(row_id));
            if (col_id != 0) shown.apply_cell_settings(styles_.get_style_by_id(col_id));
        }
        font_t font = shown.get_font();
        change_(font);
        shown.set_font(font);
        style_settings_t own = styles_.get_style_by_id(0);
        own.apply_cell_settings(shown);
        it->second = styles_.apply_style(own);
        return it->second;
    }

private:
    unsigned short changed(style_settings_t s) {
        font_t font = s.get_font();
        change_(font);
        s.set_font(font);
        return styles_.apply_style(s);
    }

    style_manager_t& styles_;
    const std::function<void(font_t&)>& change_;
    std::unordered_map<unsigned short, unsigned short> ids_;
    std::unordered_map<std::uint32_t, unsigned short> plain_;
};

}  // namespace detail

namespace {

using span_list = std::vector<std::pair<int, int>>;

// The spans common to two sorted lists of disjoint spans.
span_list intersect_spans(const span_list& a, const span_list& b) {
    // Walks both lists at once and moves on in the one whose span ends first. Spans 1..5 and 8..9
    // against 4..8 give 4..5 and 8..8.
    span_list out;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const int from = std::max(a[i].first, b[j].first), to = std::min(a[i].second, b[j].second);
        if (from <= to) out.emplace_back(from, to);
        if (a[i].second < b[j].second) {
            ++i;
        } else {
            ++j;
        }
    }
    return out;
}

// Sorts spans and joins those that overlap or touch.
span_list join_spans(span_list spans) {
    std::sort(spans.begin(), spans.end());
    span_list out;
    for (const auto& s : spans) {
        // The + 1 joins spans that merely touch: 1..3 and 4..6 become 1..6, while 1..3 and 5..6
        // stay apart.
        if (!out.empty() && s.first <= out.back().second + 1) {
            out.back().second = std::max(out.back().second, s.second);
        } else {
            out.push_back(s);
        }
    }
    return out;
}

}  // namespace

void Table::give_unstyled_fonts__(int col, int a, int b, bool every_row, bool styled_rows,
                                  detail::font_mapper& mapper) {
    // Works in three steps: the wanted rows are collected, cut down to those without an own style,
    // and then given a style per run of row words. With every_row all rows a..b are wanted;
    // otherwise the filled cells, plus the rows with a row style when styled_rows is set. The
    // column must already exist.
    Column& column = columns_[col];
    span_list wanted;
    if (every_row) {
        wanted.emplace_back(a, b);
    } else {
        for (auto it = column.cells().begin(); it != column.cells().end(); ++it) {
            if (it->type == mdds::mtv::element_type_empty) continue;
            // Blocks count from 0 and the rows from 1, so a block at position 4 of size 3 covers
            // rows 5..7.
            const int from = static_cast<int>(it->position) + 1, to = static_cast<int>(it->position + it->size);
            if (from <= b && to >= a) wanted.emplace_back(std::max(from, a), std::min(to, b));
        }
        if (styled_rows) {
            for (auto r = row_attrs_.find_run(a); r != row_attrs_.end() && r->start <= b; ++r) {
                if (r->value.style_id != 0) wanted.emplace_back(std::max(r->start, a), std::min(row_attrs_.run_end(r), b));
            }
        }
        // Cell blocks and row runs can overlap and are not in order together, but intersect_spans
        // needs sorted, disjoint spans.
        wanted = join_spans(std::move(wanted));
    }
    span_list unstyled;
    const auto& arr = column.styles().array();
    for (auto it = arr.find_run(a - 1); it != arr.end() && it->start <= b - 1; ++it) {
        if (it->value == 0) unstyled.emplace_back(std::max(it->start + 1, a), std::min(arr.run_end(it) + 1, b));
    }
    const unsigned short col_id = col_attrs_.get(col).style_id;
    // The rows were settled before the first write, so changing the column's style array cannot
    // disturb the walk. The row style can differ within a span, hence one id per run of row words.
    for (const auto& [from, to] : intersect_spans(wanted, unstyled)) {
        for (auto r = row_attrs_.find_run(from); r != row_attrs_.end() && r->start <= to; ++r) {
            column.set_style_id(std::max(r->start, from), std::min(row_attrs_.run_end(r), to),
                                mapper.unstyled(r->value.style_id, col_id));
        }
    }
}

void Table::map_col_fonts__(int c1, int c2, detail::font_mapper& mapper) {
    bool rows_styled = false;
    for (auto r = row_attrs_.begin(); r != row_attrs_.end() && r->start <= row_count_; ++r) {
        if (r->value.style_id != 0) rows_styled = true;
    }
    // Cells first, while the column styles they show are the old ones.
    for (int c = c1; c <= c2; ++c) {
        // A cell where a row style meets the column style needs a style of its own.
        if (c > columns_.size() && !rows_styled) break;
        if (c > columns_.size()) create_column_if_not_exists(c);
        // Own styles go before the unstyled cells. The other way round, a style just handed out by
        // give_unstyled_fonts__ would go through the change a second time.
        map_cell_styles(columns_[c], 1, row_count_,
                        [&](unsigned short own) { return own != 0 ? mapper.style(own) : own; });
        give_unstyled_fonts__(c, 1, row_count_, false, true, mapper);
    }
    // Id 0 is mapped too, so unstyled columns take up the changed font without a cell being
    // written.
    map_runs(col_attrs_, c1, c2, [&](detail::col_attr_t attr) {
        attr.style_id = mapper.style(attr.style_id);
        return attr;
    });
}

void Table::map_row_fonts__(int r1, int r2, detail::font_mapper& mapper) {
    // A column style would hide the row style's font: those columns'
    // cells of the rows get styles of their own.
    for (auto it = col_attrs_.begin(); it != col_attrs_.end() && it->start <= col_count_; ++it) {
        // Creating the last column of a styled run makes columns_ long enough for the loop below
        // to reach the whole run.
        if (it->value.style_id != 0) create_column_if_not_exists(std::min(col_attrs_.run_end(it), col_count_));
    }
    for (int c = 1; c <= columns_.size(); ++c) {
        Column& column = columns_[c];
        if (column.is_empty() && col_attrs_.get(c).style_id == 0) continue;
        map_cell_styles(column, r1, r2, [&](unsigned short own) { return own != 0 ? mapper.style(own) : own; });
        // Under a column style every row of the range needs a cell style; elsewhere only the
        // filled cells get one.
        give_unstyled_fonts__(c, r1, r2, col_attrs_.get(c).style_id != 0, false, mapper);
    }
    // Must follow the cells, which are worked out from the row's old style.
    map_runs(row_attrs_, r1, r2, [&](detail::row_attr_t attr) {
        attr.style_id = mapper.style(attr.style_id);
        return attr;
    });
}

void Table::map_range_fonts(const range_t& range, const std::function<void(font_t&)>& change) {
    const int r1 = std::min(range.first.row, range.last.row), r2 = std::max(range.first.row, range.last.row);
    const int c1 = std::min(range.first.col, range.last.col), c2 = std::max(range.first.col, range.last.col);
    // Unlike in set_range_style, nothing is clamped: one corner outside drops the whole call.
    if (!valid_coord(r1, c1) || !valid_coord(r2, c2)) return;
    detail::font_mapper mapper(get_style_manager(), change);
    if (r1 == 1 && r2 == row_count_) {
        map_col_fonts__(c1, c2, mapper);
        return;
    }
    if (c1 == 1 && c2 == col_count_) {
        map_row_fonts__(r1, r2, mapper);
        return;
    }
    // Any other rectangle is done cell by cell from the look each cell shows. change is called for
    // every cell here but once per style or combination in the mapper, so its result should depend
    // on the font alone.
    for (int c = c1; c <= c2; ++c) {
        for (int r = r1; r <= r2; ++r) {
            style_settings_t settings = get_cell_style(r, c);
            font_t font = settings.get_font();
            change(font);
            settings.set_font(font);
            set_cell_style(r, c, settings);
        }
    }
}

void Table::set_table_style(const style_settings_t& settings) { set_col_style(1, col_count_, settings); }

void Table::delete_range_style(const range_t& range) {
    int r1 = range.first.row, c1 = range.first.col, r2 = range.last.row, c2 = range.last.col;
    if (cell_outside_sheet(r1, c1) && cell_outside_sheet(r2, c2)) return;
    if (!valid_row(r1) || !valid_col(c1) || !valid_row(r2) || !valid_col(c2)) {
        r1 = std::clamp(r1, 1, max_rows);
        r2 = std::clamp(r2, 1, max_rows);
        c1 = std::clamp(c1, 1, max_cols);
        c2 = std::clamp(c2, 1, max_cols);
    }
    if (r1 <= r2) {
        // Only the columns' cell styles are cleared; the row and column words keep theirs. Columns
        // past the end of columns_ have none to clear.
        const int last = std::min(c2, columns_.size());
        for (int c = c1; c <= last; ++c) columns_[c].clear_range_style(r1, r2);
    }
    trim_columns__();
}

void Table::trim_columns__() {
    // At least one column is kept, even when no data is found. Shrinking ends the life of the
    // columns cut off, so a Column reference taken before this call may no longer be valid.
    const int last = columns_.last_data_col(1, max_rows).value_or(0);
    columns_.resize(static_cast<unsigned long>(std::max(last, 1)));
}

void Table::remove_row_style(int a, int b) {
    if (!valid_row(a) || !valid_row(b) || b < a) return;
    // Clears the pair that set_row_style_one__ sets, the style id and the custom-format flag; the
    // height, hidden and thick bits stay, and so do the cells' own styles.
    map_runs(row_attrs_, a, b, [](detail::row_attr_t attr) {
        attr.style_id = 0;
        attr.flags = std::uint8_t(attr.flags & ~detail::row_custom_format);
        return attr;
    });
}

void Table::remove_col_style(int a, int b) {
    if (!valid_col(a) || !valid_col(b) || b < a) return;
    map_runs(col_attrs_, a, b, [](detail::col_attr_t attr) {
        attr.style_id = 0;
        return attr;
    });
}

bool Table::set_default_style(const style_settings_t& settings) {
    const unsigned short id = get_style_manager().apply_style(settings);
    if (id == 0xFFFF) return false;
    default_style_id_ = id;
    return true;
}

style_settings_t Table::get_default_style() const { return get_style_manager().get_style_by_id(default_style_id_); }

bool Table::set_default_style_id(unsigned short id) {
    if (!get_style_manager().check_style_id(id)) return false;
    default_style_id_ = id;
    return true;
}

void Table::set_default_font(const font_t& font) {
    auto& styles = get_style_manager();
    style_settings_t s = styles.get_style_by_id(default_style_id_);
    s.set_font(font);
    default_style_id_ = styles.apply_style(s);
}

font_t Table::get_default_font() const { return get_style_manager().get_default_font(); }

void Table::format_non_empty_cell_(int row, int col) {
    format_non_empty_cell__(row, col, own_style_id__(row, col) != 0);
}

// Fixes the look the cell has from its row and column as a style of its own; restore_cell_style_
// is the way back. With no style on either line there is nothing to fix.
void Table::format_non_empty_cell__(int row, int col, bool had_own_style) {
    if (col > columns_.size() || had_own_style) return;
    const unsigned short row_id = row_attrs_.get(row).style_id;
    const unsigned short col_id = col_attrs_.get(col).style_id;
    if (row_id == 0 && col_id == 0) return;
    const auto& styles = get_style_manager();
    style_settings_t s;
    if (row_id != 0) s.apply_cell_settings(styles.get_style_by_id(row_id));
    if (col_id != 0) s.apply_cell_settings(styles.get_style_by_id(col_id));
    set_cell_style(row, col, s);
}

void Table::restore_cell_style_(int row, int col) {
    if (!valid_row(row) || !valid_col(col) || col > columns_.size()) return;
    const unsigned short row_id = row_attrs_.get(row).style_id;
    const unsigned short col_id = col_attrs_.get(col).style_id;
    // Goes on only when exactly one of the two lines has a style. With both, the look is a merge
    // and no single id can stand for it.
    if ((row_id == 0) == (col_id == 0)) return;
    const unsigned short line_id = row_id ? row_id : col_id;
    Column& column = columns_[col];
    const unsigned short own = column.get_style_id(row);
    if (own == 0) return;
    // Comparing ids is not enough: an own style made by merging onto style 0 may have another id
    // than the line's style and still have the same settings. Once the id is 0, the cell shows the
    // line's style again.
    if (own == line_id || style_repeats__(line_id, own)) column.set_style_id(row, 0);
}

bool Table::style_repeats__(unsigned short line_id, unsigned short own_id) const {
    const auto& styles = get_style_manager();
    // The horizontal border line is left out on both sides, so a difference there alone does not
    // count.
    return without_horizontal(styles.get_style_by_id(line_id)) == without_horizontal(styles.get_style_by_id(own_id));
}

}  // namespace kiv::mta
