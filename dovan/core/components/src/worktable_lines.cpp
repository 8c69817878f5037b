// The grid-level records of a worktable following row and column edits:
// areas of conditional formats, validations, protected ranges and ignored
// errors, the sheet's filter and sort ranges, the worksheet's page breaks,
// the formulas of conditional formats and validations, the embedded
// objects' anchors and the references of the XML kept as read.
#include <algorithm>
#include <cstring>
#include <cstddef>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/kept_part_refs.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "mta/formula/formula_shift.h"
#include "mta/formula/parser/formula_printer.h"
#include "mta/formula/text_length.h"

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

// The areas of a record after the edit, by how far the edit moved the cells
// at their first cells along its lines (0: those that stay). An area across
// a band's border falls into the part that moves with the band and those
// that stay.
std::map<int, range_set_t> moved_area_groups(const range_set_t& areas, const line_edit_t& edit) {
    std::map<int, range_set_t> groups;
    for (const range_t& r : areas) {
        if (!inside_sheet(r)) {
            groups[0].insert(r);
            continue;
        }
        for (const auto& part : mta::formula::shift_area_parts(r, edit)) groups[part.moved_by].insert(part.area);
    }
    return groups;
}

// The areas after the edit, in their order (an area's parts in its place).
range_set_t moved_areas(const range_set_t& areas, const line_edit_t& edit) {
    range_set_t out;
    for (const range_t& r : areas) {
        if (!inside_sheet(r)) {
            out.insert(r);
            continue;
        }
        for (const auto& part : mta::formula::shift_area_parts(r, edit)) out.insert(part.area);
    }
    return out;
}

// A formula text read at `read_at`, for the cells whose first one stood at
// `from` before the edit and stands at `to` after it: its references move
// with the edit, and it is printed anew, as read at `print_at`, when it
// reads differently there (always with `reprint`); a text that does not
// parse stays.
std::string moved_formula(const std::string& text, const mta::formula::table_formula_model& model,
                          const coord_t& read_at, const coord_t& from, const coord_t& to, const coord_t& print_at,
                          const line_edit_t& edit, bool reprint = false) {
    if (text.empty()) return text;
    try {
        auto tokens = model.parse_a1_expr(read_at, text);
        if (tokens.empty()) return text;
        const bool moved = mta::formula::shift_tokens(tokens, from, to, edit).text;
        if (!moved && !reprint && read_at == from && print_at == to) return text;
        return mta::formula::print_formula(tokens, print_at);
    } catch (const std::exception&) {
        return text;  // kept as read
    }
}

void move_formula(std::string& text, const mta::formula::table_formula_model& model, const coord_t& from,
                  const coord_t& to, const line_edit_t& edit) {
    text = moved_formula(text, model, from, from, to, to, edit);
}

// A text of a chart or a pivot cache kept as read, read at A1 on no table:
// its references move as a formula's do.
void move_part_text(std::string& text, const mta::formula::table_formula_model& model, const line_edit_t& edit) {
    const coord_t at{0, 1, 1};
    text = moved_formula(text, model, at, at, at, at, edit);
}

// The formulas of a record, read at the top-left cell of its first area.
std::vector<std::string*> formulas_of(conditional_formatting& format) {
    std::vector<std::string*> out;
    for (cf_rule& rule : format.rules)
        for (formula_rule& formula : rule.formulas) out.push_back(&formula.text);
    return out;
}

std::vector<std::string*> formulas_of(data_validation& validation) {
    return {&validation.formula1, &validation.formula2};
}

// A copy of a format for areas split off it: its rules' links to their
// newer forms in the sheet's extLst stay with the original.
void unlink_copy(conditional_formatting& format) {
    for (cf_rule& rule : format.rules) rule.ext_lst.clear();
}

void unlink_copy(data_validation&) {}

// A conditional format's or a validation's areas and formulas after an
// edit of the sheet it lies on. The cells of a record that the edit moves
// apart (an area across a band's border, or areas of which only some move)
// fall into groups that moved alike; each group's formulas are read from
// its own first cell, where it stood before the edit. Groups whose formulas
// then read alike stay one record; any other group becomes a record of its
// own after this one. Appends to `out` the records that now stand in place
// of `record`, none when all its cells are deleted (the list is built anew,
// so that an edit of many records moves each once).
template <class Record>
void move_record(Record& record, std::vector<Record>& out, const mta::formula::table_formula_model& model,
                 int table_id, const line_edit_t& edit) {
    const coord_t read_at = anchor_of(record.sqref, table_id);
    const bool had_areas = !record.sqref.empty();
    auto groups = moved_area_groups(record.sqref, edit);
    if (had_areas && groups.empty()) return;
    // Where the group's first cell stood before the edit.
    const auto origin = [&edit](coord_t anchor, int moved_by) {
        (edit.rows ? anchor.row : anchor.col) -= moved_by;
        return anchor;
    };
    // Printed alike when compared, so that a text left as written does not
    // differ from the same formula printed anew.
    const auto texts = [&](const range_set_t& areas, int moved_by, const coord_t& print_at, bool compared) {
        const coord_t to = anchor_of(areas, table_id);
        std::vector<std::string> texts_out;
        for (const std::string* text : formulas_of(record))
            texts_out.push_back(
                moved_formula(*text, model, read_at, origin(to, moved_by), to, print_at, edit, compared));
        return texts_out;
    };
    // The group that stays, else the first, keeps the record.
    auto base = groups.count(0) ? groups.find(0) : groups.begin();
    if (base == groups.end()) {  // a record without areas: its formulas still move
        for (std::string* text : formulas_of(record)) move_formula(*text, model, read_at, read_at, edit);
        out.push_back(std::move(record));
        return;
    }
    // Formulas are read from the base group's own first cell whatever joins it.
    const range_set_t base_areas = std::move(base->second);
    const int base_by = base->first;
    groups.erase(base);
    range_set_t kept = base_areas;
    std::vector<std::pair<range_set_t, std::vector<std::string>>> split;
    for (auto& [by, areas] : groups) {
        range_set_t both = kept;
        both.insert(areas.begin(), areas.end());
        const coord_t at = anchor_of(both, table_id);
        if (texts(base_areas, base_by, at, true) == texts(areas, by, at, true)) {
            kept = std::move(both);
            continue;
        }
        split.emplace_back(areas, texts(areas, by, anchor_of(areas, table_id), false));
    }
    const std::vector<std::string> kept_texts = texts(base_areas, base_by, anchor_of(kept, table_id), false);
    std::vector<Record> copies;
    for (auto& [areas, formulas] : split) {
        Record copy = record;
        unlink_copy(copy);
        copy.sqref = std::move(areas);
        const auto targets = formulas_of(copy);
        for (size_t i = 0; i < targets.size(); ++i) *targets[i] = std::move(formulas[i]);
        copies.push_back(std::move(copy));
    }
    record.sqref = std::move(kept);
    const auto targets = formulas_of(record);
    for (size_t i = 0; i < targets.size(); ++i) *targets[i] = kept_texts[i];
    out.push_back(std::move(record));
    for (Record& copy : copies) out.push_back(std::move(copy));
}

// The records standing in place of `record` after the edit, appended to
// `out`: on the edited sheet (`table_id` the edit's) it moves with its cells
// (move_record); on another only its formulas follow, read at its anchor.
template <class Record>
void follow_record(Record& record, std::vector<Record>& out, const mta::formula::table_formula_model& model,
                   int table_id, const line_edit_t& edit) {
    if (table_id == edit.table_id) return move_record(record, out, model, table_id, edit);
    const coord_t at = anchor_of(record.sqref, table_id);
    for (std::string* text : formulas_of(record)) move_formula(*text, model, at, at, edit);
    out.push_back(std::move(record));
}

// Lets `keep` update each element in order and drops those it answers false
// for, in one pass.
template <class List, class Keep>
void keep_if(List& list, Keep keep) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!keep(list[i])) continue;
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

// The records of a list after an edit (follow_record).
template <class Record>
void follow_records(std::vector<Record>& list, const mta::formula::table_formula_model& model, int table_id,
                    const line_edit_t& edit) {
    std::vector<Record> moved;
    moved.reserve(list.size());
    for (Record& record : list) follow_record(record, moved, model, table_id, edit);
    list = std::move(moved);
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

// A formula kept as read of a record the edit splits, for one part of it:
// read at `read_at`, its references moved as move_kept_formula moves them
// for the cells whose first one stood at `from` and stands at `to`, and
// printed as read at `print_at` when it reads differently (always with
// `reprint`); a text that does not parse stays.
std::string split_kept_formula(const std::string& text, const mta::formula::table_formula_model& model, int table_id,
                               const coord_t& read_at, const coord_t& from, const coord_t& to, const coord_t& print_at,
                               const line_edit_t& edit, bool reprint) {
    if (text.empty()) return text;
    const coord_t at{0, read_at.row, read_at.col};
    const coord_t start{0, from.row, from.col};
    const coord_t after{0, to.row, to.col};
    const coord_t print{0, print_at.row, print_at.col};
    try {
        auto tokens = model.parse_a1_expr(at, text);
        if (tokens.empty()) return text;
        bool moved = mta::formula::shift_tokens(tokens, start, after, edit).text;
        if (edit.table_id == table_id) {
            line_edit_t unnamed = edit;
            unnamed.table_id = 0;
            moved = mta::formula::shift_tokens(tokens, after, after, unnamed).text || moved;
        }
        if (!moved && !reprint && at == start && print == after) return text;
        return mta::formula::print_formula(tokens, print);
    } catch (const std::exception&) {
        return text;  // kept as read
    }
}

// The ids of the newer forms of conditional format rules that the sheet's
// rules link to (x14:id in a rule's extension list).
std::unordered_set<std::string> linked_rule_ids(const std::vector<conditional_formatting>& formats) {
    std::unordered_set<std::string> ids;
    for (const conditional_formatting& format : formats) {
        for (const cf_rule& rule : format.rules) {
            const std::string& ext = rule.ext_lst;
            for (size_t at = ext.find("id>"); at != std::string::npos; at = ext.find("id>", at + 3)) {
                if (at == 0 || (ext[at - 1] != ':' && ext[at - 1] != '<')) continue;
                const size_t end = ext.find('<', at + 3);
                if (end == std::string::npos) break;
                ids.insert(ext.substr(at + 3, end - at - 3));
            }
        }
    }
    return ids;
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
                                                 "dataConsolidate", "controls", "oleObjects", "extLst"};
    return std::find(std::begin(names), std::end(names), element) != std::end(names);
}

// A part's bytes kept as read, their references moved.
void move_raw_lines(xml_part_t& part, const kept_lines_t& lines) {
    std::string text = part.raw_text();
    if (move_kept_lines(text, lines) != kept_moved_t::changed) return;
    xml_part_t::raw_buffer_t bytes(new char[text.size() + 1]);
    std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    part.set_raw_data(std::move(bytes), text.size());
}

constexpr std::string_view threaded_comments_type = "application/vnd.ms-excel.threadedcomments+xml";

bool is_threaded_comments(const xml_part_t& part) {
    std::string_view type = part.get_content_type();
    if (type.empty() && part.content_type_constant()) type = part.content_type_constant();
    return type == threaded_comments_type;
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

bool worktable_t::texts_fit_(const line_edit_t& edit) {
    // The workbook's formulas and defined names.
    if (!Table::texts_fit_(edit)) return false;
    // The texts of every sheet's records: the structured references to the
    // tables and columns the edit deletes read #REF! (or narrow), then the
    // texts move as follow_line_edit__ moves them.
    std::vector<std::string> tables;
    const auto removal = get_formula_model().removal_of__(edit, &tables);
    token_edit_t removed;
    if (removal) removed = removal_edit__(removal, tables);
    text_pass_t pass;
    pass.wanted = [&](std::string_view text) {
        return mta::formula::may_outgrow_limit(text.size()) || (removal && removed.wanted(text));
    };
    pass.kept.sheet = edit.table_id;
    pass.kept.any_table = static_cast<bool>(removal);
    // Conditional formats, validations and the XML kept as read, which an
    // edit may split, by the rewrite itself.
    const std::string edited_sheet(get_group_name__());
    pass.records = [&](worktable_t& holder, std::string_view sheet, mta::formula::text_measure_t& measure) {
        holder.measure_line_edit__(edit, edited_sheet, sheet, pass.wanted, removal ? &removed : nullptr, measure);
    };
    pass.record = [&](worktable_t& holder, std::string& text, const record_text_t& place) {
        using kind_t = record_text_t::kind_t;
        if (place.kind == kind_t::link) return;
        const int id = holder.get_table_id();
        const mta::formula::table_formula_model& model = holder.get_formula_model();
        if (removal) edit_formula_text__(text, model, place.at, removed);
        if (place.kind == kind_t::chart || place.kind == kind_t::pivot_source) return move_part_text(text, model, edit);
        const coord_t from{id, place.at.row, place.at.col};
        coord_t to = id == edit.table_id ? edit.moved(from) : from;
        if (to.row == 0) to = from;
        text = moved_formula(text, model, from, from, to, to, edit);
    };
    const std::string fault = grown_texts_fault__(pass);
    if (fault.empty()) return true;
    add_msg(fault.c_str());
    return false;
}

kept_lines_t worktable_t::line_edit_lines__(const line_edit_t& edit, std::string_view edited_sheet,
                                            const std::vector<conditional_formatting>& formats,
                                            std::unordered_set<std::string>& linked) {
    const int id = get_table_id();
    const mta::formula::table_formula_model& model = get_formula_model();
    kept_lines_t lines{edit, id, edited_sheet,
                       [&model, &edit, id](std::string& text, const coord_t& from, const coord_t& to) {
                           move_kept_formula(text, model, id, from, to, edit);
                       }};
    if (id != edit.table_id) return lines;
    lines.split_formula = [&model, &edit, id](const std::string& text, const coord_t& read_at, const coord_t& from,
                                              const coord_t& to, const coord_t& print_at, bool reprint) {
        return split_kept_formula(text, model, id, read_at, from, to, print_at, edit, reprint);
    };
    linked = linked_rule_ids(formats);
    lines.linked_rule = [&linked](std::string_view rule) { return linked.count(std::string(rule)) != 0; };
    return lines;
}

void worktable_t::measure_line_edit__(const line_edit_t& edit, std::string_view edited_sheet, std::string_view sheet,
                                      const std::function<bool(std::string_view text)>& wanted,
                                      const token_edit_t* removed, mta::formula::text_measure_t& measure) {
    using kind_t = record_text_t::kind_t;
    const int id = get_table_id();
    const mta::formula::table_formula_model& model = get_formula_model();
    const message_keeper keep;
    const auto picked = [&](const std::string& text) { return !text.empty() && (!wanted || wanted(text)); };
    // Each record holding a picked text, rewritten on a copy; every record
    // standing in its place is measured against it, text by text.
    const auto records = [&](auto& list, kind_t kind) {
        using record_type = typename std::decay_t<decltype(list)>::value_type;
        for (record_type& record : list) {
            if (measure.refused()) return;
            const std::vector<std::string*> before = formulas_of(record);
            if (std::none_of(before.begin(), before.end(), [&](const std::string* text) { return picked(*text); }))
                continue;
            record_type copy = record;
            const coord_t at = anchor_of(copy.sqref, id);
            if (removed)
                for (std::string* text : formulas_of(copy)) edit_formula_text__(*text, model, at, *removed);
            std::vector<record_type> after;
            follow_record(copy, after, model, id, edit);
            const record_text_t place{kind, at, &record.sqref, {}};
            for (record_type& now : after) {
                const std::vector<std::string*> texts = formulas_of(now);
                for (size_t i = 0; i < texts.size() && i < before.size(); ++i)
                    measure.measure(*before[i], *texts[i], [&] { return place.what(sheet); });
            }
        }
    };
    records(data_.conditional_formats, kind_t::format);
    if (data_.validations) records(data_.validations->list, kind_t::validation);

    // The elements kept as read holding a picked text, rewritten on copies
    // with the lines the rewrite takes; each formula measured as it moves.
    std::vector<std::pair<std::string_view, std::string>> elements;
    for (const auto& [element, xml] : data_.kept_elements)
        if (holds_references(element) && (!wanted || wanted(xml))) elements.emplace_back(element, xml);
    if (elements.empty() || measure.refused()) return;
    // The links of the formats the edit leaves decide which newer records
    // stay whole.
    std::vector<conditional_formatting> formats;
    if (id == edit.table_id) {
        std::vector<conditional_formatting> copies = data_.conditional_formats;
        follow_records(copies, model, id, edit);
        formats = std::move(copies);
    }
    std::unordered_set<std::string> linked;
    kept_lines_t lines = line_edit_lines__(edit, edited_sheet, formats, linked);
    const auto what = [&] { return record_text_t{kind_t::kept, {}, nullptr, {}}.what(sheet); };
    // The structured references the edit deletes are turned first, where
    // the formula is read before the edit.
    const auto turned = [&](std::string text, const coord_t& at) {
        if (removed) edit_formula_text__(text, model, coord_t{0, at.row, at.col}, *removed);
        return text;
    };
    lines.move_formula = [&, move = std::move(lines.move_formula)](std::string& text, const coord_t& from,
                                                                  const coord_t& to) {
        const std::string before = text;
        text = turned(text, from);
        move(text, from, to);
        measure.measure(before, text, what);
    };
    if (lines.split_formula) {
        lines.split_formula = [&, split = std::move(lines.split_formula)](
                                  const std::string& text, const coord_t& read_at, const coord_t& from,
                                  const coord_t& to, const coord_t& print_at, bool reprint) {
            std::string after = split(turned(text, read_at), read_at, from, to, print_at, reprint);
            measure.measure(text, after, what);
            return after;
        };
    }
    for (auto& [element, xml] : elements) {
        if (measure.refused()) return;
        move_kept_lines(xml, lines);
    }
}

void worktable_t::move_kept_part_texts__(const line_edit_t& edit) {
    workbook_t* workbook = holding_workbook__();
    if (!workbook) return;
    const mta::formula::table_formula_model& model = get_formula_model();
    kept_part_scope_t scope;
    scope.sheet = edit.table_id;
    walk_kept_part_texts(
        *workbook, scope, [&](std::string& text, const kept_part_text_t&) { move_part_text(text, model, edit); },
        true);
}

void worktable_t::follow_line_edit__(const line_edit_t& edit, std::string_view edited_sheet) {
    const int id = get_table_id();
    const bool own = id == edit.table_id;
    const mta::formula::table_formula_model& model = get_formula_model();
    const message_keeper keep;

    // On the edited sheet the records move with their cells; on the others
    // only their formulas follow.
    follow_records(data_.conditional_formats, model, id, edit);
    if (data_.validations) follow_records(data_.validations->list, model, id, edit);

    follow_column_formulas__(edit);

    // The XML kept as read: formulas move on every sheet, cells and anchors
    // on the edited one.
    std::unordered_set<std::string> linked;
    const kept_lines_t lines = line_edit_lines__(edit, edited_sheet, data_.conditional_formats, linked);
    keep_if(data_.kept_elements, [&](std::pair<std::string, std::string>& element) {
        return !holds_references(element.first) || move_kept_lines(element.second, lines) != kept_moved_t::removed;
    });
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
        // The threads of the sheet's notes, kept as read, name their cells.
        if (type == part_type::kept && own && part->has_raw_data() && is_threaded_comments(*part)) {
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
        keep_if(drawing->get_kept(),
                [&](auto& shape) { return move_kept_lines(shape.xml, lines) != kept_moved_t::removed; });
    }

    if (!own) return;

    if (worksheet_t* sheet = get_worksheet__()) move_kept_lines(sheet->get_data().custom_views_xml, lines);
    for (ole_object& object : data_.ole_objects)
        if (object.object_pr) move_object_anchor(object.object_pr->anchor, edit);
    // A published range moves as an area; one whose cells are all deleted
    // is published no more.
    keep_if(data_.web_publish_items, [&](web_publish_item& item) {
        const auto moved = moved_area(item.sourceRef, edit);
        if (!moved) return false;
        item.sourceRef = *moved;
        return true;
    });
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

    data_.protected_ranges.keep_if([&](protected_range& r) {
        std::vector<range_t> areas;
        const auto add = [&](const range_t& area) {
            if (!inside_sheet(area)) return areas.push_back(area);
            for (const auto& part : mta::formula::shift_area_parts(area, edit)) areas.push_back(part.area);
        };
        add(r.sqref);
        for (const range_t& more : r.more_sqref) add(more);
        if (areas.empty()) return false;
        r.sqref = areas.front();
        r.more_sqref.assign(areas.begin() + 1, areas.end());
        return true;
    });

    if (auto& ignored = data_.ignored_errors) {
        keep_if(ignored->errors, [&](ignored_error& error) {
            error.sqref = moved_areas(error.sqref, edit);
            return !error.sqref.empty();
        });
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
