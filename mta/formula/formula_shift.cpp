#include "mta/formula/formula_shift.h"

#include <algorithm>
#include <optional>

#include "mta/formula/parser/cell_address.h"
#include "mta/formula/parser/formula_error.h"

namespace kiv::mta::formula {

coord_t line_edit_t::moved(const coord_t& cell) const {
    coord_t out = cell;
    if (cell.table_id != table_id) return out;
    int& line = rows ? out.row : out.col;
    if (!in_band(rows ? cell.col : cell.row)) return out;
    const int to = moved(line);
    if (to == 0 && insert) return out;  // pushed off: the edit refuses this before
    if (to == 0) return coord_t{cell.table_id, 0, 0};
    line = to;
    return out;
}

bool span_holds_edit(const range_t& r, const line_edit_t& e) {
    const auto& order = e.sheets;
    const auto a = std::find(order.begin(), order.end(), r.first.table_id);
    const auto b = std::find(order.begin(), order.end(), r.last.table_id);
    const auto edited = std::find(order.begin(), order.end(), e.table_id);
    if (a == order.end() || b == order.end() || edited == order.end()) return false;
    return (a <= edited && edited <= b) || (b <= edited && edited <= a);
}

namespace {

// Lines a..b (a <= b) of a range after the edit; no value when all are deleted.
std::optional<std::pair<int, int>> moved_span(int a, int b, const line_edit_t& e) {
    if (a == 1 && b == e.limit) return std::make_pair(a, b);  // whole columns under a row edit, and so on
    if (e.insert) {
        const int to_a = e.moved(a);
        if (to_a == 0) return std::nullopt;
        const int to_b = e.moved(b);
        return std::make_pair(to_a, to_b == 0 ? e.limit : to_b);
    }
    if (a >= e.at && b <= e.last_deleted()) return std::nullopt;
    int to_a = e.moved(a);
    int to_b = e.moved(b);
    if (to_a == 0) to_a = e.at;           // the first lines were deleted
    if (to_b == 0) to_b = e.at - 1;       // the last lines were deleted
    return std::make_pair(to_a, to_b);
}

class shifter_t {
public:
    shifter_t(const coord_t& from, const coord_t& to, const line_edit_t& edit) : from_(from), to_(to), e_(edit) {}

    shift_result_t run(std::vector<token_t>& tokens) {
        for (token_t& token : tokens) {
            // Another workbook's cells stay; their relative parts are seen
            // from the formula's new place all the same.
            const bool moves = !token.ext_path();
            if (token.get_opcode() == opcode_t::reference) {
                reference(token, moves);
            } else if (token.get_opcode() == opcode_t::range) {
                range(token, moves);
            }
        }
        return result_;
    }

private:
    struct cell_t {
        int row;
        int col;
    };

    cell_t designated(const ref_t& r) const { return {designated_row(r, from_), designated_col(r, from_)}; }
    int& line(cell_t& c) const { return e_.rows ? c.row : c.col; }
    int cross(const cell_t& c) const { return e_.rows ? c.col : c.row; }

    // Stores the designated cell in `r` as seen from the new place.
    void store(ref_t& r, const cell_t& c) {
        const ref_t before = r;
        r.row = c.row;
        r.col = c.col;
        to_stored_reference(r, to_);  // relative parts become distances again
        if (!(r == before)) result_.tokens = true;
    }

    // Whether a range sticks out of the band and holds moved lines of it.
    bool crosses_band(const cell_t& a, const cell_t& b) const {
        const int c1 = std::min(cross(a), cross(b));
        const int c2 = std::max(cross(a), cross(b));
        const int l2 = std::max(e_.rows ? a.row : a.col, e_.rows ? b.row : b.col);
        return c1 <= e_.band_last && c2 >= e_.band_first && l2 >= e_.at;
    }

    void make_ref_error(token_t& token) {
        token = token_t(formula_error(error_value_enum::ref));
        result_.text = result_.meaning = result_.tokens = true;
    }

    void reference(token_t& token, bool moves) {
        ref_t& r = std::get<ref_t>(token.get_value());
        cell_t c = designated(r);
        if (moves && r.table_id == e_.table_id && e_.in_band(cross(c))) {
            const int to = e_.moved(line(c));
            if (to == 0) return make_ref_error(token);
            if (to != line(c)) result_.text = true;
            line(c) = to;
        }
        store(r, c);
    }

    void range(token_t& token, bool moves) {
        range_t& r = std::get<range_t>(token.get_value());
        cell_t a = designated(r.first);
        cell_t b = designated(r.last);
        if (r.first.table_id != r.last.table_id) {
            // A 3-D reference names the same cells of every sheet of its
            // span: an edit of one sheet moves none of them, but an edit
            // inside it resizes it.
            if (moves && span_holds_edit(r, e_) && e_.in_band(cross(a)) && e_.in_band(cross(b))) {
                int& la = line(a);
                int& lb = line(b);
                const bool swapped = la > lb;
                const int lo = swapped ? lb : la;
                const int hi = swapped ? la : lb;
                const auto span = moved_span(lo, hi, e_);
                if (!span) return make_ref_error(token);
                if (span->second - span->first != hi - lo) {
                    result_.text = result_.meaning = true;
                    la = swapped ? span->second : span->first;
                    lb = swapped ? span->first : span->second;
                }
            }
            store(r.first, a);
            store(r.last, b);
            return;
        }
        if (moves && r.first.table_id == e_.table_id && r.last.table_id == e_.table_id && e_.in_band(cross(a)) &&
            e_.in_band(cross(b))) {
            int& la = line(a);
            int& lb = line(b);
            // An end may be written after the other (a range of mixed flags
            // read from another program); order them for the edit.
            const bool swapped = la > lb;
            const int lo = swapped ? lb : la;
            const int hi = swapped ? la : lb;
            const auto span = moved_span(lo, hi, e_);
            if (!span) return make_ref_error(token);
            if (span->first != lo || span->second != hi) {
                result_.text = true;
                if (span->second - span->first != hi - lo) result_.meaning = true;
            } else if (lo == 1 && hi == e_.limit) {
                // Whole lines stay whole while their cells shift inside them.
                result_.meaning = true;
            }
            la = swapped ? span->second : span->first;
            lb = swapped ? span->first : span->second;
        } else if (moves && r.first.table_id == e_.table_id && crosses_band(a, b)) {
            // The band's cells moved under a range that stays: it reads other cells now.
            result_.meaning = true;
        }
        store(r.first, a);
        store(r.last, b);
    }

    coord_t from_;
    coord_t to_;
    const line_edit_t& e_;
    shift_result_t result_;
};

}  // namespace

shift_result_t shift_tokens(std::vector<token_t>& tokens, const coord_t& from, const coord_t& to,
                            const line_edit_t& edit) {
    return shifter_t(from, to, edit).run(tokens);
}

whole_area_effect_t whole_area_effect(const range_t& area, const line_edit_t& e) {
    const int first = std::min(e.rows ? area.first.row : area.first.col, e.rows ? area.last.row : area.last.col);
    const int last = std::max(e.rows ? area.first.row : area.first.col, e.rows ? area.last.row : area.last.col);
    const int cross_first = std::min(e.rows ? area.first.col : area.first.row, e.rows ? area.last.col : area.last.row);
    const int cross_last = std::max(e.rows ? area.first.col : area.first.row, e.rows ? area.last.col : area.last.row);
    if (e.count < 1 || last < e.at || cross_last < e.band_first || cross_first > e.band_last)
        return whole_area_effect_t::leaves;
    if (cross_first < e.band_first || cross_last > e.band_last) return whole_area_effect_t::changes_part;
    if (e.insert) {
        if (e.at > first) return whole_area_effect_t::changes_part;
        return static_cast<long long>(last) + e.count > e.limit ? whole_area_effect_t::changes_part
                                                                : whole_area_effect_t::moves;
    }
    return e.last_deleted() >= first ? whole_area_effect_t::changes_part : whole_area_effect_t::moves;
}

std::optional<range_t> shift_area(const range_t& area, const line_edit_t& e) {
    range_t out = area;
    if (area.first.table_id != 0 && area.first.table_id != e.table_id) return out;
    int& a = e.rows ? out.first.row : out.first.col;
    int& b = e.rows ? out.last.row : out.last.col;
    const int c1 = e.rows ? area.first.col : area.first.row;
    const int c2 = e.rows ? area.last.col : area.last.row;
    if (!e.in_band(c1) || !e.in_band(c2)) return out;
    const auto span = moved_span(std::min(a, b), std::max(a, b), e);
    if (!span) return std::nullopt;
    a = span->first;
    b = span->second;
    return out;
}

std::vector<area_part_t> shift_area_parts(const range_t& area, const line_edit_t& e) {
    range_t r = area;
    if (r.first.row > r.last.row) std::swap(r.first.row, r.last.row);
    if (r.first.col > r.last.col) std::swap(r.first.col, r.last.col);
    if (r.first.table_id != 0 && r.first.table_id != e.table_id) return {{area, 0}};
    const int c1 = e.rows ? r.first.col : r.first.row;
    const int c2 = e.rows ? r.last.col : r.last.row;
    // A part within the band moves; the cell now at its first cell stood on
    // its first line, or after the gap when the first lines were deleted.
    const auto moved = [&e](const range_t& part) -> std::optional<area_part_t> {
        const auto after = shift_area(part, e);
        if (!after) return std::nullopt;
        const int first = e.rows ? part.first.row : part.first.col;
        const int origin = e.deleted(first) ? e.last_deleted() + 1 : first;
        return area_part_t{*after, (e.rows ? after->first.row : after->first.col) - origin};
    };
    if ((c1 >= e.band_first && c2 <= e.band_last) || c2 < e.band_first || c1 > e.band_last) {
        if (!e.in_band(c1)) return {{area, 0}};
        if (const auto part = moved(r)) return {*part};
        return {};
    }
    const auto with_cross = [&r, &e](int from, int to) {
        range_t part = r;
        (e.rows ? part.first.col : part.first.row) = from;
        (e.rows ? part.last.col : part.last.row) = to;
        return part;
    };
    const range_t inside = with_cross(std::max(c1, e.band_first), std::min(c2, e.band_last));
    const auto inside_moved = moved(inside);
    if (inside_moved && inside_moved->area == inside && inside_moved->moved_by == 0) return {{area, 0}};  // none moves
    std::vector<area_part_t> parts;
    if (c1 < e.band_first) parts.push_back({with_cross(c1, e.band_first - 1), 0});
    if (inside_moved) parts.push_back(*inside_moved);
    if (c2 > e.band_last) parts.push_back({with_cross(e.band_last + 1, c2), 0});
    return parts;
}

}  // namespace kiv::mta::formula
