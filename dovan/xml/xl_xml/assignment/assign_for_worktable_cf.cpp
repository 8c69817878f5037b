// The grid reader's conditional formats and data validations.
//
// A record whose element has children is made at its start tag; the visit
// after its end tag changes nothing. A piece that arrives where its holder is
// not open (a cfvo outside a colour scale, data bar or icon set, a formula1
// before any dataValidation) is dropped.
#include <array>
#include <string>
#include <string_view>

#include "common/include/a1_text.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/core/components/src/worktable_data.h"
#include "dovan/xml/xl_xml/assignment/assign_for_worktable.h"
#include "dovan/xml/xl_xml/enums/cf_enums.h"

namespace kiv {

namespace {

// The element's text (empty when it has none).
const char* node_text(const xml_node_t* node) { return node->value ? node->value : ""; }

// False when the sqref names no place of the sheet (the format is refused).
bool read_conditional_formatting(const xml_node_t* node, conditional_formatting& format) {
    // v follows the order of names, here and in the readers below: v[0] is pivot and v[1] is
    // sqref. A name put in the middle shifts the indexes after it, and a missing attribute tests
    // false.
    static constexpr std::array<const char*, 2> names{"pivot", "sqref"};
    const auto v = read_attrs(node, names);
    format.pivot = string_to_boolean(v[0], false);
    // A missing sqref is read as an empty list, so read_area_list alone decides whether the format
    // is refused.
    return read_area_list(v[1] ? v[1] : "", format.sqref);
}

// A rule; an operator of "expression", as some writers give a rule of that
// type, is read as none, and `expression` tells whether it was.
cf_rule read_cf_rule(const xml_node_t* node, bool& expression) {
    static constexpr std::array<const char*, 13> names{
        "aboveAverage", "equalAverage", "percent", "bottom", "stopIfTrue", "operator", "timePeriod",
        "type",         "text",         "dxfId",   "rank",   "priority",   "stdDev"};
    const auto v = read_attrs(node, names);
    cf_rule r;
    // Set only when the attribute is there, so that a missing one keeps the default of cf_rule.
    // The four flags below are assigned either way.
    if (v[0]) r.aboveAverage = string_to_boolean(v[0], false);
    r.equalAverage = string_to_boolean(v[1], false);
    r.percent = string_to_boolean(v[2], false);
    r.bottom = string_to_boolean(v[3], false);
    r.stopIfTrue = string_to_boolean(v[4], false);
    // Written on each call, whatever the caller put in it. The presence test comes first because a
    // string_view cannot be made from a null pointer.
    expression = v[5] && std::string_view(v[5]) == "expression";
    if (v[5] && !expression) r.operator_ = int(mta::get_cf_operator_enum_value(v[5]));
    if (v[6]) r.timePeriod = int(mta::get_time_period_enum_value(v[6]));
    if (v[7]) r.type = int(mta::get_cf_type_enum_value(v[7]));
    r.text = attr_text(v[8]);
    // The numbers too are converted only when given; a rule without a rank or stdDev keeps the
    // defaults of the record.
    if (v[9]) r.dxfId = attr_number<int>(v[9]);
    if (v[10]) r.rank = attr_number<int>(v[10]);
    if (v[11]) r.priority = attr_number<int>(v[11]);
    if (v[12]) r.stdDev = attr_number<int>(v[12]);
    return r;
}

void read_data_bar(const xml_node_t* node, data_bar& bar) {
    static constexpr std::array<const char*, 3> names{"showValue", "maxLength", "minLength"};
    const auto v = read_attrs(node, names);
    if (v[0]) bar.showValue = string_to_boolean(v[0], false);
    if (v[1]) bar.maxLength = attr_number<int>(v[1]);
    if (v[2]) bar.minLength = attr_number<int>(v[2]);
}

Cfvo read_cfvo(const xml_node_t* node) {
    static constexpr std::array<const char*, 3> names{"gte", "type", "val"};
    const auto v = read_attrs(node, names);
    Cfvo cfvo;
    if (v[0]) cfvo.gte = string_to_boolean(v[0], false);
    if (v[1]) cfvo.type = int(mta::get_cfvo_type_enum_value(v[1]));
    cfvo.val = attr_text(v[2]);
    return cfvo;
}

// False when the sqref names no place of the sheet (the validation is refused).
bool read_data_validation(const xml_node_t* node, data_validation& dv) {
    static constexpr std::array<const char*, 13> names{
        "allowBlank",  "error",        "errorStyle",       "errorTitle",       "imeMode", "operator", "prompt",
        "promptTitle", "showDropDown", "showErrorMessage", "showInputMessage", "sqref",   "type"};
    const auto v = read_attrs(node, names);
    dv.allowBlank = string_to_boolean(v[0], false);
    dv.error = attr_text(v[1]);
    if (v[2]) dv.errorStyle = int(mta::get_data_validation_error_style_enum_value(v[2]));
    dv.errorTitle = attr_text(v[3]);
    if (v[4]) dv.imeMode = int(mta::get_data_validation_ime_mode_enum_value(v[4]));
    if (v[5]) dv.operator_ = int(mta::get_data_validation_operator_enum_value(v[5]));
    dv.prompt = attr_text(v[6]);
    dv.promptTitle = attr_text(v[7]);
    dv.showDropDown = string_to_boolean(v[8], false);
    dv.showErrorMessage = string_to_boolean(v[9], false);
    dv.showInputMessage = string_to_boolean(v[10], false);
    if (v[12]) dv.type = int(mta::get_data_validation_type_enum_value(v[12]));
    // Read last because its result is the answer of the function. On false the other fields of dv
    // are already filled, so the caller has to drop the record.
    return read_area_list(v[11] ? v[11] : "", dv.sqref);
}

}  // namespace

void assign_for_worktable::refuse_areas__(const char* what, const xml_node_t* node) {
    // The sqref is taken from the node again so that the message quotes it as the file has it, an
    // empty text when the attribute is missing.
    const char* sqref = get_attr_value("sqref", node->attributes);
    std::string message = "Sheet \"" + std::string(m_table.get_group_name__()) + "\": the " + what + " of sqref \"" +
                          (sqref ? sqref : "") + "\" names no place of the sheet; it is left out.";
    runtime_message::get().add_msg(message);
}

status_t assign_for_worktable::assign_conditionalFormatting(const xml_node_t* node) {
    if (node->type != 0 && node->type != 1) return status_t::skipped;
    const char* name = node->name;
    auto& formats = m_data.conditional_formats;
    if (name_is(name, "conditionalFormatting")) {
        if (node_level(node) != 2) return status_t::skipped;
        // The visit after the end tag: the last format is still the one that this element opened,
        // so popping the last one removes exactly the placeholder of a refused format.
        if (!first_visit__(node)) {
            // A refused format took what it held with it.
            if (m_refused_format && !formats.empty()) formats.pop_back();
            m_refused_format = false;
            return status_t::done;
        }
        conditional_formatting format;
        if (!read_conditional_formatting(node, format)) {
            refuse_areas__("conditional format", node);
            // Its rules go to it until it ends, then with it.
            if (!node->closed) {
                // An empty placeholder catches the rules that follow; without it they would be
                // added to the format accepted before this one. An element that arrives already
                // closed gets none, since no later visit would remove it and the flag would take
                // away the next format instead.
                formats.emplace_back();
                m_refused_format = true;
            }
            return status_t::done;
        }
        // Filed before its rules are read: each cfRule is added to the last format as it arrives.
        formats.push_back(std::move(format));
        return status_t::done;
    }
    if (name_is(name, "cfRule")) {
        if (!first_visit__(node)) return status_t::done;
        // The last format stands for the open one, which holds only while the parent is a
        // conditionalFormatting. Calling back() on an empty list would be undefined.
        if (formats.empty() || !parent_is(node, "conditionalFormatting")) return status_t::skipped;
        bool expression = false;
        formats.back().rules.push_back(read_cf_rule(node, expression));
        if (expression)
            report_value__(node->name, "operator", "expression", "is no operator of a rule", "the rule is read without one");
        return status_t::done;
    }
    // Everything below a rule belongs to the open rule, the last one read:
    // a cfRule child of the open conditionalFormatting.
    // Its own children sit at level 4, theirs at level 5.
    const int level = node_level(node);
    // The root is level 1, so a cfvo at level 5 runs conditionalFormatting 2, cfRule 3, colorScale
    // 4, cfvo 5, and its ancestor at level 3 is the rule. Any other level gets no holder.
    const xml_node_t* holder = level == 4 || level == 5 ? parent_level(node, 3) : nullptr;
    // Looked up afresh on each visit and not stored, because a push_back on the formats or the
    // rules can move the records and leave an old pointer dangling.
    cf_rule* rule = holder && name_is(holder->name, "cfRule") && !formats.empty() &&
                            !formats.back().rules.empty()
                        ? &formats.back().rules.back()
                        : nullptr;
    if (!rule) return name_is(name, "cfvo") || name_is(name, "color") ? status_t::done : status_t::skipped;
    if (name_is(name, "colorScale") || name_is(name, "dataBar") || name_is(name, "iconSet")) {
        if (!first_visit__(node)) return status_t::done;
        if (level != 4) return status_t::skipped;
        if (name_is(name, "colorScale")) {
            // Begins empty; the cfvo and color elements below it fill it on later visits. A second
            // colorScale in the same rule replaces the first together with its entries.
            rule->colorScale.emplace();
        } else if (name_is(name, "dataBar")) {
            // emplace returns the new record, so the attributes are read straight into the rule.
            read_data_bar(node, rule->dataBar.emplace());
        } else {
            assign_element_iconSet(node, rule->iconSet.emplace());
        }
        return status_t::done;
    }
    if (name_is(name, "cfvo")) {
        if (!first_visit__(node)) return status_t::done;
        // The list is picked by the parent's name and by whether the rule holds that record. A
        // cfvo directly under the rule, at level 4, matches none of the three and is dropped.
        std::vector<Cfvo>* list = nullptr;
        if (parent_is(node, "colorScale") && rule->colorScale) list = &rule->colorScale->cfvos;
        if (parent_is(node, "dataBar") && rule->dataBar) list = &rule->dataBar->cfvos;
        if (parent_is(node, "iconSet") && rule->iconSet) list = &rule->iconSet->cfvos;
        if (!list) return status_t::done;
        // Appended in document order, which is what pairs the first cfvo of a colour scale with
        // its first color.
        list->push_back(read_cfvo(node));
        return status_t::done;
    }
    if (name_is(name, "color")) {
        if (!first_visit__(node)) return status_t::done;
        std::vector<color_t>* list = nullptr;
        if (parent_is(node, "colorScale") && rule->colorScale) list = &rule->colorScale->colors;
        if (parent_is(node, "dataBar") && rule->dataBar) list = &rule->dataBar->colors;
        // An icon set has no list of colours, so a color below one ends here.
        if (!list) return status_t::done;
        color_t color;
        assign_element_color(node, color);
        list->push_back(color);
        return status_t::done;
    }
    if (name_is(name, "extLst")) {
        // Kept whole once it has closed.
        if (level != 4) return status_t::skipped;
        if (!node->closed) return status_t::skipped;
        // The text carries the namespace declarations of the ancestors whose prefixes it uses, so
        // that it can stand apart from the sheet. There is no text when the tree nests deeper than
        // max_kept_depth; the rule then stays without it and a message is left.
        if (auto text = keep_element_in_scope(node))
            rule->ext_lst = std::move(*text);
        else
            refuse_deep_element(node, m_table.get_part());
        return status_t::done;
    }
    if (name_is(name, "formula")) {
        // The text is complete once the element has closed.
        if (!node->closed || level != 4) return status_t::done;
        static constexpr std::array<const char*, 1> names{"xml:space"};
        const auto v = read_attrs(node, names);
        // The formulas keep their document order, since a rule may have several and their position
        // tells them apart. xml:space goes with the text, empty when not given.
        rule->formulas.push_back({attr_text(node_text(node)), v[0] ? v[0] : ""});
        return status_t::done;
    }
    return status_t::skipped;
}

status_t assign_for_worktable::assign_dataValidations(const xml_node_t* node) {
    if (node->type != 0 && node->type != 1) return status_t::skipped;
    const char* name = node->name;
    if (name_is(name, "dataValidations")) {
        if (node_level(node) != 2) return status_t::skipped;
        // Without this return the visit after the end tag would reach the emplace below and throw
        // away the validations read in between.
        if (!first_visit__(node)) return status_t::done;
        static constexpr std::array<const char*, 4> names{"count", "disablePrompts", "xWindow", "yWindow"};
        const auto v = read_attrs(node, names);
        // Starts an empty list, so a second dataValidations element replaces the first with all
        // its records.
        data_validations& list = m_data.validations.emplace();
        list.disablePrompts = string_to_boolean(v[1], false);
        if (v[2]) list.xWindow = attr_number<long>(v[2]);
        if (v[3]) list.yWindow = attr_number<long>(v[3]);
        return status_t::done;
    }
    // Validations and formulas need the record that the dataValidations start tag makes; before it
    // there is no list to refer to.
    if (!m_data.validations) return status_t::skipped;
    auto& list = m_data.validations->list;
    if (name_is(name, "dataValidation")) {
        // Reached after the formulas have been read, so the last record is still the one this
        // element opened.
        if (!first_visit__(node)) {
            // A refused validation took its formulas with it.
            if (m_refused_validation && !list.empty()) list.pop_back();
            m_refused_validation = false;
            return status_t::done;
        }
        if (!parent_is(node, "dataValidations")) return status_t::skipped;
        data_validation dv;
        if (!read_data_validation(node, dv)) {
            refuse_areas__("data validation", node);
            if (!node->closed) {
                // The placeholder takes formula1 and formula2 of the refused element, which would
                // otherwise overwrite those of the validation before it. As with the formats, only
                // an element still open gets one, because its end tag removes it.
                list.emplace_back();
                m_refused_validation = true;
            }
            return status_t::done;
        }
        list.push_back(std::move(dv));
        return status_t::done;
    }
    const bool first = name_is(name, "formula1");
    if (first || name_is(name, "formula2")) {
        // The text is complete only at the end tag.
        if (!node->closed) return status_t::done;
        // The path is root 1, dataValidations 2, dataValidation 3, formula 4. A formula at another
        // depth is dropped, so it cannot change the last validation.
        if (list.empty() || node_level(node) != 4 || !parent_is(node, "dataValidation")) return status_t::done;
        (first ? list.back().formula1 : list.back().formula2) = attr_text(node_text(node));
        return status_t::done;
    }
    return status_t::skipped;
}

}  // namespace kiv
