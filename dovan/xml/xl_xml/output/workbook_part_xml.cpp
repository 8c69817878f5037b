#include "dovan/xml/xl_xml/output/workbook_part_xml.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/shared_string_table.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/assignment/workbook_fields.h"
#include "dovan/xml/xl_xml/enums/workbook_enums.h"
#include "dovan/xml/xl_xml/output/xml_output_helpers.h"

namespace kiv {

namespace {

// The flags of a table that differ from a new record's, as "1" or "0".
template <typename Record, size_t N>
void write_flags(xml::xml_writer& w, const std::array<workbook_fields::flag_t<Record>, N>& flags,
                 const Record& record) {
    static const Record defaults{};
    for (const auto& flag : flags)
        if (record.*flag.field != defaults.*flag.field) w.attr(flag.name, record.*flag.field ? "1" : "0");
}

template <typename Record, size_t N>
bool flags_differ(const std::array<workbook_fields::flag_t<Record>, N>& flags, const Record& record) {
    static const Record defaults{};
    for (const auto& flag : flags)
        if (record.*flag.field != defaults.*flag.field) return true;
    return false;
}

}  // namespace

void workbook_part_xml::output() const {
    workbook_ = part_.get_workbook_component();
    writer_ = part_.get_xml_writer();
    if (!workbook_ || !writer_) return;
    data_ = &workbook_->get_data();
    // The sheets, written after this part, number the shared strings afresh.
    if (shared_string_table_t* strings = workbook_->get_shared_string_table()) strings->init_import_export_map();

    xml::xml_writer& w = *writer_;
    write_xml_declaration(w);
    w.label("workbook");
    w.attr("xmlns", spreadsheetml_namespace);
    w.attr("xmlns:r", relationships_namespace);
    w.attr("xmlns:x15", x15_namespace);
    w.attr("mc:Ignorable", "x15");
    w.attr("xmlns:mc", markup_compatibility_namespace);
    w.close();
    // The elements in the order the schema gives them; those kept as read
    // go in their places among the modelled ones.
    write_kept("fileVersion");
    write_kept("fileSharing");
    write_workbookPr();
    write_workbookProtection();
    write_bookViews();
    write_sheets();
    write_kept("functionGroups");
    write_externalReferences();
    write_defined_names();
    write_calcPr();
    for (const char* name : {"oleSize", "customWorkbookViews"}) write_kept(name);
    write_pivotCaches();
    for (const char* name : {"smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects",
                             "extLst"})
        write_kept(name);
    w.close("workbook");
}

// The kept elements of that name, as read: the saver kept the ids they name
// (write_kept_xml).
void workbook_part_xml::write_kept(std::string_view element) const {
    for (const auto& [name, text] : data_->kept_elements)
        if (name == element) write_kept_xml(*writer_, text, part_, workbook_root_bindings);
}

// workbookProtection: the lock flags that are set and the password hashes as read.
void workbook_part_xml::write_workbookProtection() const {
    const workbook_protection* p = data_->protection.get();
    if (!p) return;
    xml::xml_writer& w = *writer_;
    w.label("workbookProtection");
    const std::pair<const char*, const std::string*> before[] = {
        {"workbookPassword", &p->workbookPassword},
        {"workbookPasswordCharacterSet", &p->workbookPasswordCharacterSet},
        {"revisionsPassword", &p->revisionsPassword},
        {"revisionsPasswordCharacterSet", &p->revisionsPasswordCharacterSet}};
    for (const auto& [name, value] : before)
        if (!value->empty()) w.attr(name, *value);
    if (p->lockStructure) w.attr("lockStructure", "1");
    if (p->lockWindows) w.attr("lockWindows", "1");
    if (p->lockRevision) w.attr("lockRevision", "1");
    const std::pair<const char*, const std::string*> after[] = {
        {"revisionsAlgorithmName", &p->revisionsAlgorithmName}, {"revisionsHashValue", &p->revisionsHashValue},
        {"revisionsSaltValue", &p->revisionsSaltValue},         {"revisionsSpinCount", &p->revisionsSpinCount},
        {"workbookAlgorithmName", &p->workbookAlgorithmName},   {"workbookHashValue", &p->workbookHashValue},
        {"workbookSaltValue", &p->workbookSaltValue},           {"workbookSpinCount", &p->workbookSpinCount}};
    for (const auto& [name, value] : after)
        if (!value->empty()) w.attr(name, *value);
    w.self_close();
}

// externalReferences: one element per reference whose part is saved.
void workbook_part_xml::write_externalReferences() const {
    std::vector<const char*> ids;
    for (const std::string& rid : data_->external_references)
        if (const char* id = part_.get_child_read_id(rid.c_str())) ids.push_back(id);
    if (ids.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("externalReferences");
    w.close();
    for (const char* id : ids) {
        w.label("externalReference");
        w.attr("r:id", id);
        w.self_close();
    }
    w.close("externalReferences");
}

// pivotCaches: one element per cache whose definition part is saved.
void workbook_part_xml::write_pivotCaches() const {
    std::vector<std::pair<const std::string*, const char*>> caches;
    for (const pivot_cache_ref_t& cache : data_->pivot_caches)
        if (const char* id = part_.get_child_read_id(cache.rid.c_str())) caches.emplace_back(&cache.cacheId, id);
    if (caches.empty()) return;
    xml::xml_writer& w = *writer_;
    w.label("pivotCaches");
    w.close();
    for (const auto& [cache_id, id] : caches) {
        w.label("pivotCache");
        w.attr("cacheId", *cache_id);
        w.attr("r:id", id);
        w.self_close();
    }
    w.close("pivotCaches");
}

// workbookPr: the attributes that differ from a new workbook's.
void workbook_part_xml::write_workbookPr() const {
    const workbook_properties_t& pr = data_->workbook_pr;
    static const workbook_properties_t defaults{};
    const bool enums = pr.showObjects != defaults.showObjects || pr.updateLinks != defaults.updateLinks;
    if (!flags_differ(workbook_fields::workbook_pr_flags, pr) && !enums && pr.codeName.empty() &&
        pr.defaultThemeVersion == 0)
        return;
    xml::xml_writer& w = *writer_;
    w.label("workbookPr");
    write_flags(w, workbook_fields::workbook_pr_flags, pr);
    if (pr.showObjects != defaults.showObjects)
        w.attr("showObjects", enum_value_name(mta::ENUM_NAMES_OF_objects_enum, int(pr.showObjects)));
    if (pr.updateLinks != defaults.updateLinks)
        w.attr("updateLinks", enum_value_name(mta::ENUM_NAMES_OF_update_links_enum, int(pr.updateLinks)));
    if (!pr.codeName.empty()) w.xstring_attr("codeName", pr.codeName);
    if (pr.defaultThemeVersion != 0) w.attr("defaultThemeVersion", std::to_string(pr.defaultThemeVersion));
    w.self_close();
}

// bookViews: each view with the attributes its file gave, as it gave them,
// and the active tab when it is not the first sheet. A view made here has
// no window position or size. Sheet positions past the last sheet (left
// by deleted sheets) are written as the last.
void workbook_part_xml::write_bookViews() const {
    // The active tab is written when the file gave it or when it is not the
    // first sheet; a view with nothing to say is written only beside others
    // that have something, so a file without bookViews gets none.
    const auto writes_active = [this](const workbook_view& view) {
        return (view.given & workbook_view::attr_activeTab) != 0 || (data_->sheets.size() > 1 && view.activeTab != 0);
    };
    if (std::none_of(data_->views.begin(), data_->views.end(),
                     [&](const workbook_view& view) { return view.given != 0 || writes_active(view); }))
        return;
    xml::xml_writer& w = *writer_;
    const int last_sheet = std::max(static_cast<int>(data_->sheets.size()) - 1, 0);
    const auto sheet_position = [last_sheet](int position) { return std::to_string(std::clamp(position, 0, last_sheet)); };
    w.label("bookViews");
    w.close();
    for (const workbook_view& view : data_->views) {
        const auto given = [&view](uint16_t bit) { return (view.given & bit) != 0; };
        const auto flag = [&](uint16_t bit, const char* name, bool value) {
            if (given(bit)) w.attr(name, value ? "1" : "0");
        };
        const auto number = [&](uint16_t bit, const char* name, int64_t value) {
            if (given(bit)) w.attr(name, std::to_string(value));
        };
        w.label("workbookView");
        if (given(workbook_view::attr_visibility))
            w.attr("visibility", enum_value_name(mta::ENUM_NAMES_OF_sheet_state_enum, int(view.visibility)));
        flag(workbook_view::attr_minimized, "minimized", view.minimized);
        flag(workbook_view::attr_showHorizontalScroll, "showHorizontalScroll", view.showHorizontalScroll);
        flag(workbook_view::attr_showVerticalScroll, "showVerticalScroll", view.showVerticalScroll);
        flag(workbook_view::attr_showSheetTabs, "showSheetTabs", view.showSheetTabs);
        number(workbook_view::attr_xWindow, "xWindow", view.xWindow);
        number(workbook_view::attr_yWindow, "yWindow", view.yWindow);
        number(workbook_view::attr_windowWidth, "windowWidth", view.windowWidth);
        number(workbook_view::attr_windowHeight, "windowHeight", view.windowHeight);
        number(workbook_view::attr_tabRatio, "tabRatio", view.tabRatio);
        if (given(workbook_view::attr_firstSheet)) w.attr("firstSheet", sheet_position(view.firstSheet));
        if (writes_active(view)) w.attr("activeTab", sheet_position(view.activeTab));
        flag(workbook_view::attr_autoFilterDateGrouping, "autoFilterDateGrouping", view.autoFilterDateGrouping);
        w.self_close();
    }
    w.close("bookViews");
}

void workbook_part_xml::write_sheets() const {
    xml::xml_writer& w = *writer_;
    w.label("sheets");
    w.close();
    for (const Sheet& entry : data_->sheets) {
        // A worksheet's part carries the id the saver gave it; a sheet of
        // another kind kept as a part is found by the id it was read under.
        const char* rid = entry.worksheet ? entry.worksheet->get_part().get_read_id()
                                          : part_.get_child_read_id(entry.rid.c_str());
        if (!rid) continue;  // no part to point at: the entry would dangle
        w.label("sheet");
        w.attr("r:id", rid);
        w.attr("sheetId", std::to_string(entry.sheet_id));
        w.xstring_attr("name", entry.name);
        if (entry.state != 0) w.attr("state", enum_value_name(mta::ENUM_NAMES_OF_sheet_state_enum, entry.state));
        w.self_close();
    }
    w.close("sheets");
}

// The texts a defined name carries besides its name, as read.
void workbook_part_xml::write_name_texts__(const mta::defined_name_prop& props) const {
    xml::xml_writer& w = *writer_;
    const std::pair<const char*, const std::string*> texts[] = {
        {"comment", &props.comment}, {"customMenu", &props.custom_menu}, {"description", &props.description},
        {"help", &props.help},       {"statusBar", &props.status_bar}};
    for (const auto& [attr, text] : texts)
        if (!text->empty()) w.xstring_attr(attr, *text);
}

// The flags of a defined name, its function group and shortcut key.
void workbook_part_xml::write_name_flags__(const mta::defined_name_prop& props) const {
    xml::xml_writer& w = *writer_;
    if (props.flags & 0x2) w.attr("hidden", "1");
    if (props.flags & 0x1) w.attr("function", "1");
    if (props.flags & 0x10) w.attr("xlm", "1");
    if (props.function_group_id >= 0) w.attr("functionGroupId", std::to_string(props.function_group_id));
    if (!props.shortcut_key.empty()) w.xstring_attr("shortcutKey", props.shortcut_key);
    if (props.flags & 0x4) w.attr("publishToServer", "1");
    if (props.flags & 0x8) w.attr("workbookParameter", "1");
}

void workbook_part_xml::write_defined_names() const {
    const mta::defined_name_manager& names = workbook_->get_any_worktable()->get_defined_name_manager();
    if (names.size() == 0) return;
    xml::xml_writer& w = *writer_;
    w.label("definedNames");
    w.close();
    const std::unordered_map<int, int> positions = workbook_->get_worksheet_sns__();
    for (unsigned long i = 0; i < names.size(); ++i) {
        const int local_id = names.get_local_id(i);
        const auto found = local_id == -1 ? positions.end() : positions.find(local_id);
        const int position = found == positions.end() ? -1 : found->second;
        if (local_id != -1 && position < 0) continue;
        w.label("definedName");
        w.xstring_attr("name", names.get_name(i));
        const mta::defined_name_prop* props = names.get_props(i);
        if (props) write_name_texts__(*props);
        if (position >= 0) w.attr("localSheetId", std::to_string(position));
        if (props) write_name_flags__(*props);
        w.close();
        w.xstring_value(names.get_expr(i));
        w.close("definedName");
    }
    w.close("definedNames");
}

namespace {

// Whether a formula of the workbook holds no cached result (never
// calculated, or computed from cells that changed since).
bool has_uncalculated_formula(const workbook_t& workbook) {
    for (worktable_t* table : workbook.get_all_worktables()) {
        for (const mta::formula::formula_cell* f : table->get_formula_context().collect_formula_cells()) {
            if (!f->has_value()) return true;
        }
    }
    return false;
}

}  // namespace

// calcPr: the settings that differ from a new workbook's. A workbook with a
// formula that holds no result asks the program opening it to calculate
// every formula.
void workbook_part_xml::write_calcPr() const {
    calc_properties_t pr = data_->calc_pr;
    if (!pr.fullCalcOnLoad && has_uncalculated_formula(*workbook_)) pr.fullCalcOnLoad = true;
    static const calc_properties_t defaults{};
    const bool values = pr.calcId != 0 || pr.calcMode != defaults.calcMode || pr.refMode != defaults.refMode ||
                        pr.iterateCount != defaults.iterateCount || pr.iterateDelta != defaults.iterateDelta ||
                        pr.concurrentManualCount != 0;
    if (!values && !flags_differ(workbook_fields::calc_pr_flags, pr)) return;
    xml::xml_writer& w = *writer_;
    w.label("calcPr");
    if (pr.calcId != 0) w.attr("calcId", std::to_string(pr.calcId));
    if (pr.calcMode != defaults.calcMode)
        w.attr("calcMode", enum_value_name(mta::ENUM_NAMES_OF_calc_mode_enum, int(pr.calcMode)));
    if (pr.refMode != defaults.refMode)
        w.attr("refMode", enum_value_name(mta::ENUM_NAMES_OF_ref_mode_enum, pr.refMode));
    if (pr.iterateCount != defaults.iterateCount) w.attr("iterateCount", std::to_string(pr.iterateCount));
    if (pr.iterateDelta != defaults.iterateDelta) w.attr("iterateDelta", double_text(pr.iterateDelta));
    if (pr.concurrentManualCount != 0)
        w.attr("concurrentManualCount", std::to_string(pr.concurrentManualCount));
    write_flags(w, workbook_fields::calc_pr_flags, pr);
    w.self_close();
}

}  // namespace kiv
