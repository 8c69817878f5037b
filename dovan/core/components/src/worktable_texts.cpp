// The one walk over the formula texts of a workbook that its edits rewrite
// (cells, defined names, conditional formats, validations, the tables'
// column formulas, the XML kept as read, hyperlink locations, and the
// charts and pivot caches kept as read, kept_part_refs.h): every edit
// runs it once measuring, before anything changes, so that none stores a
// text longer than a file may hold, and the edits of texts stored alone run
// it again to rewrite them.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/kept_lines.h"
#include "dovan/core/components/src/kept_part_refs.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "mta/formula/formula_cell.h"
#include "mta/formula/text_length.h"
#include "mta/table/formula_model/table_formula_model.h"

namespace kiv {

namespace {

// The top-left cell of a record's first area in the order the sheet writer
// lists them (top to bottom, then left to right); A1 without areas.
coord_t record_text_anchor(const range_set_t& areas, int table_id) {
    const range_t* first = nullptr;
    for (const range_t& r : areas) {
        if (!first || std::tie(r.first.row, r.first.col, r.last.row, r.last.col) <
                          std::tie(first->first.row, first->first.col, first->last.row, first->last.col))
            first = &r;
    }
    if (!first) return {table_id, 1, 1};
    return {table_id, std::min(first->first.row, first->last.row), std::min(first->first.col, first->last.col)};
}

}  // namespace

std::string worktable_t::record_text_t::what(std::string_view sheet) const {
    using enum kind_t;
    const auto in = [&](const char* kind) {
        std::string out = std::string(kind) + " in " + std::string(sheet) + "!";
        // The areas as the sheet writer lists them, the first one named.
        if (areas && !areas->empty()) {
            const coord_t a = record_text_anchor(*areas, 0);
            for (const range_t& r : *areas) {
                if (std::min(r.first.row, r.last.row) != a.row || std::min(r.first.col, r.last.col) != a.col) continue;
                return out + to_a1_range_string(r);
            }
        }
        return out + to_a1(at.row, at.col);
    };
    switch (kind) {
        case format: return in("the formula of a conditional format");
        case validation: return in("the formula of a data validation");
        case column_formula: return "a column formula of a table on sheet " + std::string(sheet);
        case kept: return "a formula kept as read on sheet " + std::string(sheet);
        case link: return "the location of a hyperlink on sheet " + std::string(sheet);
        case chart: return element.empty() ? "a formula of a chart" : "a formula of the chart " + std::string(element);
        case pivot_source:
            return element.empty() ? "the source of a pivot cache"
                                   : "the source of the pivot cache " + std::string(element);
    }
    return {};
}

bool worktable_t::holds_record_texts__() const {
    return !data_.conditional_formats.empty() || (data_.validations && !data_.validations->list.empty()) ||
           get_tabledef_manager().holds_column_formulas() || !data_.kept_elements.empty() ||
           get_hyperlink_manager().size() != 0;
}

void worktable_t::walk_record_texts__(const std::function<void(std::string& text, const record_text_t& place)>& visit,
                                      const std::function<bool(std::string_view xml)>& wanted) {
    if (!holds_record_texts__()) return;
    using kind_t = record_text_t::kind_t;
    const int id = get_table_id();
    for (conditional_formatting& record : data_.conditional_formats) {
        const record_text_t place{kind_t::format, record_text_anchor(record.sqref, id), &record.sqref, {}};
        for (cf_rule& rule : record.rules)
            for (formula_rule& formula : rule.formulas)
                if (!formula.text.empty()) visit(formula.text, place);
    }
    if (data_.validations) {
        for (data_validation& record : data_.validations->list) {
            const record_text_t place{kind_t::validation, record_text_anchor(record.sqref, id), &record.sqref, {}};
            if (!record.formula1.empty()) visit(record.formula1, place);
            if (!record.formula2.empty()) visit(record.formula2, place);
        }
    }
    edit_column_formulas__([&](std::string& text, const coord_t& at) {
        visit(text, record_text_t{kind_t::column_formula, at, nullptr, {}});
    });
    // Kept as read, formulas name other sheets by name: read on no table.
    for (auto& kept : data_.kept_elements) {
        const std::string_view element = kept.first;
        std::string& xml = kept.second;
        if (wanted && !wanted(xml)) continue;
        edit_kept_formulas(xml, id, [&](std::string& text, const coord_t& at) {
            visit(text, record_text_t{kind_t::kept, coord_t{0, at.row, at.col}, nullptr, element});
        });
    }
    mta::table_hyperlink_manager& links = get_hyperlink_manager();
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links.is_external(i)) continue;
        std::string location(links.location(i));
        if (location.empty()) continue;
        visit(location, record_text_t{kind_t::link, coord_t{0, 1, 1}, nullptr, {}});
        if (location != links.location(i)) links.set_location(i, location);
    }
}

workbook_t* worktable_t::holding_workbook__() const {
    try {
        return get_workbook_();
    } catch (const general_error&) {
        return nullptr;  // a worktable outside a workbook
    }
}

std::string worktable_t::grown_texts_fault__(const text_pass_t& pass) {
    const message_keeper keep;
    mta::formula::table_formula_model& model = get_formula_model();
    std::string fault;
    if (pass.cell) {
        const auto measured = [&](const mta::formula::formula_cell& cell) -> std::optional<std::string> {
            if (cell.get_position().table_id == pass.gone) return std::nullopt;
            return pass.cell(cell);
        };
        fault = pass.cells ? model.grown_formula_fault__(*pass.cells, measured) : model.grown_formula_fault__(measured);
        if (!fault.empty()) return fault;
    }
    if (pass.name) {
        fault = get_defined_name_manager().grown_text_fault__(pass.name, pass.gone);
        if (!fault.empty()) return fault;
    }
    if (!pass.record) return fault;
    mta::formula::text_measure_t measure;
    for (worktable_t* holder : workbook_worktables__()) {
        if (holder->get_table_id() == pass.gone || !holder->holds_record_texts__()) continue;
        const std::string sheet(holder->get_group_name__());
        // The texts `records` measures record by record are left out here.
        const auto by_record = [&](const record_text_t& place) {
            using enum record_text_t::kind_t;
            return pass.records && (place.kind == format || place.kind == validation || place.kind == kept);
        };
        holder->walk_record_texts__(
            [&](std::string& text, const record_text_t& place) {
                if (measure.refused() || by_record(place) || (pass.wanted && !pass.wanted(text))) return;
                std::string copy = text;
                pass.record(*holder, copy, place);
                measure.measure(text, copy, [&] { return place.what(sheet); });
            },
            [&](std::string_view xml) {
                return !pass.records && !measure.refused() && (!pass.wanted || pass.wanted(xml));
            });
        if (pass.records && !measure.refused()) pass.records(*holder, sheet, measure);
        if (measure.refused()) break;
    }
    // The charts and pivot caches kept as read that name what the edit
    // changes, read on no table.
    const kept_part_scope_t& scope = pass.kept;
    workbook_t* workbook = nullptr;
    if (!measure.refused() && (scope.sheet != INT_MIN || !scope.tables.empty() || scope.any_table))
        workbook = holding_workbook__();
    if (workbook) {
        walk_kept_part_texts(
            *workbook, scope,
            [&](std::string& text, const kept_part_text_t& part) {
                if (measure.refused() || (pass.wanted && !pass.wanted(text))) return;
                using kind_t = record_text_t::kind_t;
                const record_text_t place{part.pivot_source ? kind_t::pivot_source : kind_t::chart,
                                          coord_t{0, 1, 1}, nullptr, part.part};
                std::string copy = text;
                pass.record(*this, copy, place);
                measure.measure(text, copy, [&] { return place.what({}); });
            },
            false);
    }
    return measure.fault();
}

}  // namespace kiv
