// The grid-level records of a worktable following row and column edits:
// areas of conditional formats, validations, protected ranges and ignored
// errors, the sheet's filter and sort ranges, the worksheet's page breaks,
// the formulas of conditional formats and validations, the embedded
// objects' anchors and the references of the XML kept as read.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/formula/formula_shift.h"
#include "mta/formula/parser/formula_printer.h"

namespace kiv {

namespace {

using mta::formula::line_edit_t;

bool inside_sheet(const range_t& r) {
    return is_valid_cell(r.first.row, r.first.col) && is_valid_cell(r.last.row, r.last.col);
}

// The first area of a set in the order the sheet writer lists them: top to
// bottom, then left to right. Null for an empty set.
const range_t* first_area(const range_set_t& areas) {
    const range_t* first = nullptr;
    for (const range_t& r : areas) {
        if (!first || std::tie(r.first.row, r.first.col, r.last.row, r.last.col) <
                          std::tie(first->first.row, first->first.col, first->last.row, first->last.col))
            first = &r;
    }
    return first;
}

// The top-left cell of the first area on the table; A1 without areas.
coord_t anchor_of(const range_set_t& areas, int table_id) {
    const range_t* first = first_area(areas);
    if (!first) return {table_id, 1, 1};
    return {table_id, std::min(first->first.row, first->last.row), std::min(first->first.col, first->last.col)};
}

// An area after the edit; no value when all its cells are deleted. Areas
// outside the sheet stay as they are.
std::optional<range_t> moved_area(const range_t& area, const line_edit_t& edit) {
    if (!inside_sheet(area)) return area;
    return mta::formula::shift_area(area, edit);
}

range_set_t moved_areas(const range_set_t& areas, const line_edit_t& edit) {
    range_set_t out;
    for (const range_t& r : areas)
        if (auto moved = moved_area(r, edit)) out.insert(*moved);
    return out;
}

// A formula text read at `from` moves its references with the edit and is
// printed anew, as read at `to`, when it reads differently; a text that does
// not parse stays.
void move_formula(std::string& text, const mta::formula::table_formula_model& model, const coord_t& from,
                  const coord_t& to, const line_edit_t& edit) {
    if (text.empty()) return;
    try {
        auto tokens = model.parse_a1_expr(from, text);
        if (tokens.empty()) return;
        if (mta::formula::shift_tokens(tokens, from, to, edit).text) text = mta::formula::print_formula(tokens, to);
    } catch (const std::exception&) {
        // kept as read
    }
}

// A formula kept as read, read at `from` on table `table_id`, moved as
// move_formula moves it; references written with a sheet name keep it,
// those written without one stay without.
void move_kept_formula(std::string& text, const mta::formula::table_formula_model& model, int table_id,
                       const coord_t& from, const coord_t& to, const line_edit_t& edit) {
    if (text.empty()) return;
    // Read on no table, references without a sheet keep table id 0: they
    // are the holding sheet's and move with its edits.
    const coord_t at{0, from.row, from.col};
    const coord_t after{0, to.row, to.col};
    try {
        auto tokens = model.parse_a1_expr(at, text);
        if (tokens.empty()) return;
        bool reads_differently = mta::formula::shift_tokens(tokens, at, after, edit).text;
        if (edit.table_id == table_id) {
            line_edit_t unnamed = edit;
            unnamed.table_id = 0;
            reads_differently = mta::formula::shift_tokens(tokens, after, after, unnamed).text || reads_differently;
        }
        if (reads_differently) text = mta::formula::print_formula(tokens, after);
    } catch (const std::exception&) {
        // kept as read
    }
}

// Whether the filter or sort range lies within the edit's band.
bool spans_band(const range_t& r, const line_edit_t& edit) {
    const int a = edit.rows ? r.first.col : r.first.row;
    const int b = edit.rows ? r.last.col : r.last.row;
    return edit.in_band(std::min(a, b)) && edit.in_band(std::max(a, b));
}

void move_filter_refs(std::unique_ptr<mta::auto_filter_t>& filter, std::unique_ptr<mta::sort_state_t>& sort,
                      const line_edit_t& edit) {
    if (edit.insert) {
        mta::filter_refs_insert(filter, sort, edit.rows, edit.at, edit.count, false, edit.limit);
    } else {
        mta::filter_refs_delete(filter, sort, edit.rows, edit.at, edit.last_deleted());
    }
}

// Breaks sit above (left of) line id + 1 and move with that line; one whose
// line goes, or is pushed past the sheet, goes.
void move_breaks(page_breaks_t& breaks, const line_edit_t& edit) {
    page_breaks_t moved;
    moved.max_load_factor(breaks.max_load_factor());
    for (const auto& [id, brk] : breaks) {
        const int to = edit.moved(id + 1);
        if (to > 0) moved.emplace(to - 1, brk);
    }
    breaks = std::move(moved);
}

// The sheet elements kept as read that hold references of cells.
bool holds_references(std::string_view element) {
    static constexpr std::string_view names[] = {"cellWatches", "smartTags", "scenarios",
                                                 "dataConsolidate", "controls", "extLst"};
    return std::find(std::begin(names), std::end(names), element) != std::end(names);
}

// A part's bytes kept as read, their references moved.
void move_raw_lines(xml_part_t& part, const kept_lines_t& lines) {
    std::string text(part.get_raw_data(), part.get_raw_size());
    if (move_kept_lines(text, lines) != kept_moved_t::changed) return;
    xml_part_t::raw_buffer_t bytes(new char[text.size() + 1]);
    std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    part.set_raw_data(std::move(bytes), text.size());
}

// An embedded object's anchor (0-based lines) follows its cells as its
// moveWithCells and sizeWithCells flags say; without either it stays.
void move_object_anchor(mta::Anchor& a, const line_edit_t& edit) {
    if (!a.moveWithCells && !a.sizeWithCells) return;
    mta::image::two_cell_region_t r;
    r.from_row = a.from_row + 1;
    r.from_col = a.from_col + 1;
    r.from_row_offset = a.from_row_off;
    r.from_col_offset = a.from_col_off;
    r.to_row = a.to_row + 1;
    r.to_col = a.to_col + 1;
    r.to_row_offset = a.to_row_off;
    r.to_col_offset = a.to_col_off;
    move_anchor_region(r, a.sizeWithCells ? mta::image::edit_as_enum::twoCell : mta::image::edit_as_enum::oneCell,
                       edit);
    a.from_row = r.from_row - 1;
    a.from_col = r.from_col - 1;
    a.from_row_off = r.from_row_offset;
    a.from_col_off = r.from_col_offset;
    a.to_row = r.to_row - 1;
    a.to_col = r.to_col - 1;
    a.to_row_off = r.to_row_offset;
    a.to_col_off = r.to_col_offset;
}

}  // namespace

void worktable_t::follow_line_edit__(const line_edit_t& edit, std::string_view edited_sheet) {
    const int id = get_table_id();
    const bool own = id == edit.table_id;
    const mta::formula::table_formula_model& model = get_formula_model();
    const message_keeper keep;

    auto& formats = data_.conditional_formats;
    for (auto it = formats.begin(); it != formats.end();) {
        const coord_t from = anchor_of(it->sqref, id);
        if (own) {
            const bool had_areas = !it->sqref.empty();
            it->sqref = moved_areas(it->sqref, edit);
            if (had_areas && it->sqref.empty()) {
                it = formats.erase(it);
                continue;
            }
        }
        const coord_t to = anchor_of(it->sqref, id);
        for (cf_rule& rule : it->rules)
            for (formula_rule& formula : rule.formulas) move_formula(formula.text, model, from, to, edit);
        ++it;
    }

    if (data_.validations) {
        auto& list = data_.validations->list;
        for (auto it = list.begin(); it != list.end();) {
            const coord_t from = anchor_of(it->sqref, id);
            if (own) {
                const bool had_areas = !it->sqref.empty();
                it->sqref = moved_areas(it->sqref, edit);
                if (had_areas && it->sqref.empty()) {
                    it = list.erase(it);
                    continue;
                }
            }
            const coord_t to = anchor_of(it->sqref, id);
            move_formula(it->formula1, model, from, to, edit);
            move_formula(it->formula2, model, from, to, edit);
            ++it;
        }
    }

    // The XML kept as read: formulas move on every sheet, cells and anchors
    // on the edited one.
    const kept_lines_t lines{edit, id, edited_sheet,
                             [&](std::string& text, const coord_t& from, const coord_t& to) {
                                 move_kept_formula(text, model, id, from, to, edit);
                             }};
    auto& kept = data_.kept_elements;
    for (auto it = kept.begin(); it != kept.end();)
        it = holds_references(it->first) && move_kept_lines(it->second, lines) == kept_moved_t::removed ? kept.erase(it)
                                                                                                       : it + 1;
    std::vector<xml_part_t*> parts;
    for (const auto& child : *get_part().get_child_parts()) parts.push_back(child.get());
    if (xml_part_t* parent = get_part().get_parent())
        for (const auto& child : *parent->get_child_parts()) parts.push_back(child.get());
    for (xml_part_t* part : parts) {
        const int type = part->get_type_id();
        if (type == part_type::control_properties && part->has_raw_data()) {
            move_raw_lines(*part, lines);
            continue;
        }
        // The drawing of the sheet's notes and controls; the header and
        // footer pictures have no cells.
        if (type != part_type::vml_drawing || is_header_footer_drawing__(*part)) continue;
        if (part->has_raw_data()) {
            move_raw_lines(*part, lines);
            continue;
        }
        auto* drawing = dynamic_cast<vml_drawing_t*>(part->get_component());
        if (!drawing) continue;
        auto& shapes = drawing->get_kept();
        for (auto it = shapes.begin(); it != shapes.end();)
            it = move_kept_lines(it->xml, lines) == kept_moved_t::removed ? shapes.erase(it) : it + 1;
    }

    if (!own) return;

    if (worksheet_t* sheet = get_worksheet__()) move_kept_lines(sheet->get_data().custom_views_xml, lines);
    for (ole_object& object : data_.ole_objects)
        if (object.object_pr) move_object_anchor(object.object_pr->anchor, edit);
    // A published range moves as an area; one whose cells are all deleted
    // is published no more.
    auto& items = data_.web_publish_items;
    for (auto it = items.begin(); it != items.end();) {
        const auto moved = moved_area(it->sourceRef, edit);
        if (!moved) {
            it = items.erase(it);
            continue;
        }
        it->sourceRef = *moved;
        ++it;
    }
    // The cell synchronised scrolling starts from is a place: on a deleted
    // line it takes the line after the gap.
    if (data_.sheet_pr && is_valid_cell(data_.sheet_pr->syncRef.row, data_.sheet_pr->syncRef.col)) {
        coord_t& cell = data_.sheet_pr->syncRef;
        const coord_t moved = edit.moved(coord_t{id, cell.row, cell.col});
        if (moved.row == 0)
            (edit.rows ? cell.row : cell.col) = edit.at;
        else
            cell = coord_t{cell.table_id, moved.row, moved.col};
    }

    auto& ranges = data_.protected_ranges;
    for (auto it = ranges.begin(); it != ranges.end();) {
        protected_range& r = it->second;
        std::vector<range_t> areas;
        if (auto moved = moved_area(r.sqref, edit)) areas.push_back(*moved);
        for (const range_t& more : r.more_sqref)
            if (auto moved = moved_area(more, edit)) areas.push_back(*moved);
        if (areas.empty()) {
            it = ranges.erase(it);
            continue;
        }
        r.sqref = areas.front();
        r.more_sqref.assign(areas.begin() + 1, areas.end());
        ++it;
    }

    if (auto& ignored = data_.ignored_errors) {
        auto& errors = ignored->errors;
        for (auto it = errors.begin(); it != errors.end();) {
            it->sqref = moved_areas(it->sqref, edit);
            it = it->sqref.empty() ? errors.erase(it) : it + 1;
        }
    }

    std::unique_ptr<mta::sort_state_t> no_sort;
    std::unique_ptr<mta::auto_filter_t> no_filter;
    if (data_.auto_filter && spans_band(data_.auto_filter->ref, edit))
        move_filter_refs(data_.auto_filter, no_sort, edit);
    if (data_.sort_state && spans_band(data_.sort_state->ref, edit))
        move_filter_refs(no_filter, data_.sort_state, edit);

    // Page breaks span the sheet: only edits across the whole sheet move them.
    worksheet_t* sheet = get_worksheet__();
    if (!sheet || edit.band_first > 1) return;
    if (edit.rows && edit.band_last >= max_cols) move_breaks(sheet->get_data().row_breaks, edit);
    if (!edit.rows && edit.band_last >= max_rows) move_breaks(sheet->get_data().col_breaks, edit);
}

}  // namespace kiv
