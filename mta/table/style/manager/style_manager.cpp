#include "mta/table/style/manager/style_manager.h"

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "mta/table/style/builtin/builtin_styles.h"
#include "mta/table/style/records/style_sheet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

namespace kiv::mta {

namespace {

const builtin_style_tables& builtins() { return builtin_style_tables::get(); }

// Whether `index` addresses an entry of `list`.
template <class T>
bool in_range(const std::vector<T>& list, int index) {
    return index >= 0 && size_t(index) < list.size();
}

// Entry `index` of `list`; an index past the list reads as the first entry, or as a
// default record when the list is empty (indexes read from files are not trusted).
template <class T>
const T& entry_or_default(const std::vector<T>& list, int index) {
    static const T default_record{};
    if (in_range(list, index)) return list[size_t(index)];
    return list.empty() ? default_record : list.front();
}

// Index of the first entry the index finds equal to `value`, or of `value`
// appended.
template <class T, class Key, class Eq>
int add_unique(std::vector<T>& list, record_index& index, const T& value, Key key, Eq eq) {
    return index.find_or_add(list, value, SIZE_MAX, key, eq);
}

constexpr auto by_value = [](const auto& a, const auto& b) { return a == b; };

// The keys of the records' lookups: a hash of fields that the record's
// equality compares, so that equal records share their key. Fields a later
// version of a record compares too may stay out of the hash.
class key_builder {
public:
    void add(std::int64_t value) { seed_ = hash_combine(seed_, value); }
    void add(std::string_view text) { add(static_cast<std::int64_t>(std::hash<std::string_view>{}(text))); }
    // A number compared exactly: 0 and -0 are one value, and a NaN equals
    // nothing.
    void add_exact(double value) {
        if (std::isnan(value)) never_equal_ = true;
        else add(std::bit_cast<std::int64_t>(value + 0.0));
    }
    // A number compared within a tolerance stays out of the hash; one that
    // is not finite is near nothing.
    void check_near(double value) {
        if (!std::isfinite(value)) never_equal_ = true;
    }
    void add(const kiv::color_t& c) {
        add(int64_t{c.auto_} | int64_t{c.has_indexed()} << 1 | int64_t{c.has_theme()} << 2 | int64_t{c.has_rgb()} << 3);
        add(int64_t{c.indexed} << 16 | c.theme);
        add(static_cast<std::int64_t>(c.rgb));
        add_exact(c.tint);
    }
    record_index::key_t key() const { return never_equal_ ? record_index::key_t() : record_index::key_t(seed_); }

private:
    std::size_t seed_ = 0;
    bool never_equal_ = false;
};

record_index::key_t font_key(const font_t& f) {
    key_builder k;
    k.add(f.name);
    k.add_exact(f.sz);
    k.add(f.color);
    k.add(int64_t{f.family} << 32 | uint32_t(f.scheme));
    k.add(int64_t{f.charset} << 32 | uint32_t(f.underline));
    k.add(f.vertAlign);
    k.add(f.b | f.i << 1 | f.strike << 2 | f.outline << 3 | f.shadow << 4 | f.condense << 5 | f.extend << 6);
    return k.key();
}

record_index::key_t fill_key(const fill_t& f) {
    key_builder k;
    k.add(f.patternType);
    k.add(f.fgColor);
    k.add(f.bgColor);
    const gradien_fill& g = f.gradient;
    k.add(g.type);
    for (const double near : {g.left, g.right, g.top, g.bottom, g.degree}) k.check_near(near);
    k.add(static_cast<std::int64_t>(g.stops.size()));
    for (const gradien_fill::Stop& stop : g.stops) {
        k.add(stop.color);
        k.add_exact(stop.position);
    }
    return k.key();
}

record_index::key_t border_key(const border_t& b) {
    key_builder k;
    for (const line_style* line : {&b.left, &b.right, &b.top, &b.bottom, &b.horizontal, &b.vertical, &b.diagonal}) {
        k.add(line->style);
        k.add(line->color);
    }
    k.add(b.flags & border_t::used_bits);
    return k.key();
}

record_index::key_t xf_key(const xf_t& f) {
    key_builder k;
    k.add(int64_t{f.numFmtId} << 32 | uint32_t(f.fontId));
    k.add(int64_t{f.fillId} << 32 | uint32_t(f.borderId));
    const alignment_t& a = f.alignment;
    k.add(int64_t{a.relativeIndent} << 32 | uint32_t(a.indent));
    k.add(int64_t{a.readingOrder} << 32 | uint32_t(a.textRotation));
    k.add(int64_t{a.horizontal} << 32 | uint32_t(a.vertical));
    k.add(a.wrapText | a.shrinkToFit << 1 | a.justifyLastLine << 2 | f.protection.hidden << 3 |
          f.protection.locked << 4 | f.bits << 5);
    k.add(static_cast<std::int64_t>(f.apply));
    return k.key();
}

// Built-in id of the built-in style with this key name, -1 for any other name.
int builtin_id_of(std::string_view name) {
    const cell_style* e = builtins().find_style(name);
    return e ? e->builtinId : -1;
}

// The workbook style `name`: the style so named, else the one carrying `builtin_id`
// (files name built-in styles as they like: "Normal", a localised name). Among
// several with that id the one of the lowest format index, then name, is taken.
template <class Map>
auto find_style_entry(Map& styles, std::string_view name, int builtin_id) -> decltype(&*styles.begin()) {
    if (const auto it = styles.find(std::string(name)); it != styles.end()) return &*it;
    decltype(&*styles.begin()) found = nullptr;
    if (builtin_id < 0) return found;
    for (auto& entry : styles) {
        if (entry.second.builtinId != builtin_id) continue;
        if (!found || std::tie(entry.second.xfId, entry.first) < std::tie(found->second.xfId, found->first))
            found = &entry;
    }
    return found;
}

// The workbook style of a name, a built-in key name also finding the style of its id.
template <class Map>
auto find_style_entry(Map& styles, std::string_view name) {
    return find_style_entry(styles, name, builtin_id_of(name));
}

// The workbook's "normal" style (built-in id 0), created when missing.
cell_style& normal_style(std::unordered_map<std::string, cell_style>& styles) {
    if (auto* entry = find_style_entry(styles, "normal", 0)) return entry->second;
    cell_style& style = styles["normal"];
    style.xfId = 0;
    style.builtinId = 0;
    return style;
}

// The parts of a loaded cell format that differ from its cell-style format, as
// apply flags. Files leave the apply attributes out freely and a cell format's
// parts are shown whatever its flags say, while an edit keeps only applied parts.
uint64_t parts_of_own(const xf_t& f, const style_sheet& sheet) {
    static const xf_t no_base{};
    const auto& bases = sheet.cellStyleXfs;
    const xf_t& b = in_range(bases, f.xfId) ? bases[size_t(f.xfId)] : bases.empty() ? no_base : bases.front();
    uint64_t apply = 0;
    // A number-format id without a code cannot be applied; it keeps the base's, as before.
    const bool known_numfmt = f.numFmtId >= 0 && (f.numFmtId < num_fmt_t::first_custom_id
                                                      ? !num_fmt_t::get_builtin_numfmt_code(f.numFmtId).empty()
                                                      : !sheet.numFmts.get(f.numFmtId).empty());
    if (f.numFmtId != b.numFmtId && known_numfmt) apply |= apply_number_format;
    if (f.fontId != b.fontId) apply |= apply_font;
    if (f.fillId != b.fillId) apply |= apply_fill;
    if (f.borderId != b.borderId) apply |= apply_border;
    if (!(f.alignment == b.alignment)) apply |= apply_alignment;
    if (!(f.protection == b.protection)) apply |= apply_protection;
    return apply;
}

// An entry of `list` that is set, growing the list by one when it is empty.
template <class T>
T& first_entry(std::vector<T>& list) {
    if (list.empty()) list.emplace_back();
    return list.front();
}

}  // namespace

style_manager_t::style_manager_t() : sheet_(std::make_unique<style_sheet>()) { init__(); }

style_manager_t::~style_manager_t() = default;

void style_manager_t::init() { init__(); }

void style_manager_t::clear_indexes__() {
    for (record_index* index :
         {&fonts_index_, &fills_index_, &borders_index_, &cell_xfs_index_, &cell_style_xfs_index_})
        index->clear();
}

void style_manager_t::init__() {
    *sheet_ = style_sheet();
    clear_indexes__();
    const builtin_style_tables& t = builtins();
    const cell_style* normal = t.find_style("normal");
    const xf_t& f = t.builtin_cell_style_xfs[size_t(normal->xfId)];

    sheet_->fonts.push_back(t.builtin_fonts[size_t(f.fontId)]);
    const int border_id = add_border__(t.builtin_borders[size_t(f.borderId)]);
    const int fill_id = add_fill__(t.builtin_fills[size_t(f.fillId)]);
    add_fill__(t.builtin_fills[1]);

    xf_t xf = f;
    xf.xfId = 0;
    xf.numFmtId = 0;
    xf.fontId = 0;
    xf.fillId = fill_id;
    xf.borderId = border_id;

    cell_style style;
    style.xfId = 0;
    style.builtinId = 0;
    sheet_->cellStyles.emplace("normal", style);

    sheet_->cellStyleXfs.push_back(xf);
    xf.apply = 0;
    sheet_->cellXfs.push_back(xf);
}

std::unordered_map<int, int> style_manager_t::import_from(std::unique_ptr<style_sheet> sheet) {
    if (!sheet) return {};
    sheet_ = std::move(sheet);
    clear_indexes__();
    for (xf_t& f : sheet_->cellXfs) f.apply |= parts_of_own(f, *sheet_);
    return {};
}

// ---- deduplicating adds ----

// Each add answers the first equal entry from the first one it searches
// (fonts and formats from 1, fills and borders from 0), found through the
// list's index, or appends the record.

int style_manager_t::add_font__(const font_t& font) {
    return add_unique(sheet_->fonts, fonts_index_, font, font_key, by_value);
}

int style_manager_t::add_fill__(const fill_t& fill) {
    return add_unique(sheet_->fills, fills_index_, fill, fill_key, same_fill);
}

int style_manager_t::add_border__(const border_t& border) {
    return add_unique(sheet_->borders, borders_index_, border, border_key, by_value);
}

int style_manager_t::add_cell_xf__(xf_t xf) {
    auto& list = sheet_->cellXfs;
    // Formats past the last 16-bit id (a sheet read from a file may hold them) are
    // not addressable, so they are not matched either.
    const int id = cell_xfs_index_.find_or_add(list, std::move(xf), max_cell_xfs, xf_key, by_value);
    if (id < 0) throw mta_error("The style sheet cannot hold more than 65535 cell formats.");
    return id;
}

int style_manager_t::add_cell_style_xf__(const xf_t& xf) {
    return add_unique(sheet_->cellStyleXfs, cell_style_xfs_index_, xf, xf_key, by_value);
}

// Differential formats are added rarely: a pass over them does.
int style_manager_t::add_dxf__(const dxf_t& dxf) {
    auto& list = sheet_->dxfs;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == dxf) return int(i);
    list.push_back(dxf);
    return int(list.size() - 1);
}

// ---- settings to style ids and back ----

xf_t style_manager_t::add_style_settings__(const style_settings_t& s) {
    int x = s.get_xfId();
    if (x < 0) {
        // -k names built-in id k; ids beyond the catalogue have no name.
        const std::string_view name =
            x >= -(builtin_style_tables::builtin_id_count - 1) ? builtins().style_name(-x) : std::string_view();
        x = add_builtin_style__(name);
        if (x < 0) throw mta_error("The cell style index is invalid.");
    }
    static const xf_t default_base{};
    const xf_t* base = &default_base;
    if (in_range(sheet_->cellStyleXfs, x))
        base = &sheet_->cellStyleXfs[size_t(x)];
    else if (x != 0)
        throw mta_error("The cell style index is invalid.");
    const xf_t& b = *base;

    xf_t f;
    f.xfId = x;
    f.fontId = b.fontId;
    f.fillId = b.fillId;
    f.borderId = b.borderId;
    f.alignment = b.alignment;
    f.protection = b.protection;
    f.bits = b.bits;

    const uint64_t apply = s.get_apply_flags();
    if (!(apply & apply_number_format)) {
        f.numFmtId = b.numFmtId;
    } else {
        int id = s.get_numfmt_id();
        if (id == 0 && !s.get_numfmt_code().empty()) id = sheet_->numFmts.add(s.get_numfmt_code());
        const bool invalid = id < 0 || (id < num_fmt_t::first_custom_id && get_builtin_numfmt_code__(id).empty()) ||
                             (id >= num_fmt_t::first_custom_id && sheet_->numFmts.get(id).empty());
        if (invalid) throw mta_error("The number format id is invalid.");
        f.numFmtId = id;
    }
    if (apply & apply_font) f.fontId = add_font__(s.get_font());
    if (apply & apply_fill) f.fillId = add_fill__(s.get_fill());
    if (apply & apply_border) f.borderId = add_border__(s.get_border());
    if (apply & apply_alignment) f.alignment = s.get_alignment();
    if (apply & apply_protection) f.protection = s.get_protection();
    f.apply = apply;
    // Most formats have no extLst: no copy for them.
    if (!s.ext_lst_.empty()) f.ext_lst = s.ext_lst_;
    return f;
}

bool style_manager_t::is_normal__(const style_settings_t& settings) const {
    const auto* entry = find_style_entry(sheet_->cellStyles, "normal");
    if (entry && in_range(sheet_->cellStyleXfs, entry->second.xfId)) {
        // The settings of a workbook style apply no part: settings that apply
        // one differ from them, and need not be built to be compared.
        if (settings.get_apply_flags() != 0) return false;
        return settings == *get_applied_style_settings__("normal");
    }
    return settings == *get_builtin_style_settings__("normal");
}

uint16_t style_manager_t::apply_style(const style_settings_t& settings) {
    if (!sheet_->cellXfs.empty() && is_normal__(settings)) return 0;
    return uint16_t(add_cell_xf__(add_style_settings__(settings)));
}

void style_manager_t::fill_parts__(const xf_t& f, style_settings_t& s) const {
    s.numfmt_id_ = f.numFmtId;
    s.numfmt_code_ = get_numfmt_code(f.numFmtId);
    s.font_ = entry_or_default(sheet_->fonts, f.fontId);
    s.fill_ = entry_or_default(sheet_->fills, f.fillId);
    s.border_ = entry_or_default(sheet_->borders, f.borderId);
    s.protection_ = f.protection;
    s.set_quote_pre(f.has(xf_t::quote_prefix));
    s.set_pivot_button(f.has(xf_t::pivot_button));
    if (!f.ext_lst.empty() || !s.ext_lst_.empty()) s.ext_lst_ = f.ext_lst;
}

bool style_manager_t::get_style_by_id(uint16_t id, style_settings_t& s) const {
    if (!check_style_id(id)) return false;
    const xf_t& f = sheet_->cellXfs[id];
    s.init();
    s.xfId_ = in_range(sheet_->cellStyleXfs, f.xfId) ? f.xfId : 0;
    fill_parts__(f, s);
    s.alignment_ = f.alignment;
    s.apply_ = f.apply;
    return true;
}

style_settings_t style_manager_t::get_style_by_id(uint16_t id) const {
    style_settings_t s;
    get_style_by_id(id, s);
    return s;
}

bool style_manager_t::check_style_id(uint16_t id) const { return id < sheet_->cellXfs.size(); }

uint64_t style_manager_t::cell_xf_size() const { return sheet_->cellXfs.size(); }

int style_manager_t::get_font_id(uint16_t id) const {
    return check_style_id(id) ? sheet_->cellXfs[id].fontId : -1;
}

// ---- named styles ----

std::unique_ptr<style_settings_t> style_manager_t::get_applied_style_settings__(std::string_view name) const {
    if (name.empty()) return nullptr;
    const auto* entry = find_style_entry(sheet_->cellStyles, name);
    if (!entry || !in_range(sheet_->cellStyleXfs, entry->second.xfId)) return nullptr;
    const xf_t& f = sheet_->cellStyleXfs[size_t(entry->second.xfId)];
    auto s = std::make_unique<style_settings_t>();
    s->xfId_ = in_range(sheet_->cellStyleXfs, f.xfId) ? f.xfId : 0;
    fill_parts__(f, *s);
    return s;
}

std::unique_ptr<style_settings_t> style_manager_t::get_builtin_style_settings__(std::string_view name) const {
    const builtin_style_tables& t = builtins();
    const cell_style* e = t.find_style(name);
    if (!e) return nullptr;
    const xf_t& f = t.builtin_cell_style_xfs[size_t(e->xfId)];
    auto s = std::make_unique<style_settings_t>();
    s->xfId_ = -f.xfId;
    s->numfmt_id_ = f.numFmtId;
    s->numfmt_code_ = get_builtin_numfmt_code__(f.numFmtId);
    s->protection_ = f.protection;
    s->font_ = t.builtin_fonts[size_t(f.fontId)];
    s->border_ = t.builtin_borders[size_t(f.borderId)];
    s->fill_ = t.builtin_fills[size_t(f.fillId)];
    s->set_quote_pre(f.has(xf_t::quote_prefix));
    s->set_pivot_button(f.has(xf_t::pivot_button));
    s->apply_ = f.apply;
    return s;
}

std::unique_ptr<style_settings_t> style_manager_t::get_named_style(std::string_view name) const {
    auto s = get_applied_style_settings__(name);
    return s ? std::move(s) : get_builtin_style_settings__(name);
}

bool style_manager_t::add_custom_style(std::string_view name, style_settings_t& settings) {
    if (sheet_->cellStyles.count(std::string(name)) || builtins().find_style(name))
        throw mta_error("Duplicate style name: " + std::string(name));
    settings.set_xfId(add_custom_style__(name, settings));
    return true;
}

int style_manager_t::add_custom_style__(std::string_view name, const style_settings_t& s) {
    const std::string key(name);
    if (const auto it = sheet_->cellStyles.find(key); it != sheet_->cellStyles.end()) return it->second.xfId;
    xf_t f;
    f.fontId = add_font__(s.get_font());
    f.borderId = add_border__(s.get_border());
    f.fillId = add_fill__(s.get_fill());
    f.alignment = s.get_alignment();
    f.protection = s.get_protection();
    f.set(xf_t::pivot_button, s.privot_button());
    f.set(xf_t::quote_prefix, s.quote_pre());
    f.apply = s.get_apply_flags();
    const int idx = add_cell_style_xf__(f);
    cell_style style;
    style.xfId = idx;
    sheet_->cellStyles[key] = style;
    return idx;
}

int style_manager_t::add_builtin_style__(std::string_view name) {
    const std::string key(name);
    if (const auto* entry = find_style_entry(sheet_->cellStyles, name)) return entry->second.xfId;
    const builtin_style_tables& t = builtins();
    const cell_style* e = t.find_style(name);
    if (!e) {
        add_msg("No such built-in style name.");
        return -1;
    }
    const xf_t& b = t.builtin_cell_style_xfs[size_t(e->xfId)];
    xf_t f = b;
    f.xfId = 0;
    f.numFmtId = 0;
    f.fontId = add_font__(t.builtin_fonts[size_t(b.fontId)]);
    f.borderId = add_border__(t.builtin_borders[size_t(b.borderId)]);
    f.fillId = add_fill__(t.builtin_fills[size_t(b.fillId)]);
    const int idx = add_cell_style_xf__(f);
    cell_style style = *e;
    style.xfId = idx;
    sheet_->cellStyles[key] = style;
    return idx;
}

bool style_manager_t::modify_named_style(std::string_view name, const style_settings_t& settings) {
    auto* entry = find_style_entry(sheet_->cellStyles, name);
    // The normal style, however the workbook names it, owns the default format.
    const bool normal = name == "normal" || (entry && entry->second.builtinId == 0 && entry->second.xfId == 0);
    if (normal) {
        modify_default_style__(settings);
        return true;
    }
    const std::string key(name);
    if (entry) {
        const xf_t f = add_style_settings__(settings);
        auto& list = sheet_->cellStyleXfs;
        const int xf_id = entry->second.xfId;
        cell_style& style = entry->second;
        const std::string& own_name = entry->first;
        bool shared = false;
        for (const auto& [other_name, other] : sheet_->cellStyles)
            if (other.xfId == xf_id && other_name != own_name) shared = true;
        if (in_range(list, xf_id) && !shared) {
            cell_style_xfs_index_.replace(list, size_t(xf_id), f, xf_key);
        } else {
            // A format shared with another style (equal styles share one) is left to
            // that style, and an index past the list is not written through: the
            // style gets a format of its own.
            list.push_back(f);
            style.xfId = int(list.size() - 1);
        }
        return true;
    }
    if (const cell_style* e = builtins().find_style(name)) {
        const int idx = add_cell_style_xf__(add_style_settings__(settings));
        cell_style style = *e;
        style.xfId = idx;
        style.customBuiltin = true;
        sheet_->cellStyles[key] = style;
        return true;
    }
    std::string message = "No style named " + key + ".";
    runtime_message::get().add_msg(message);
    return false;
}

void style_manager_t::modify_default_style__(const style_settings_t& s) {
    if (s == get_style_by_id(0)) return;
    first_entry(sheet_->fonts) = s.get_font();
    xf_t f;
    f.fillId = add_fill__(s.get_fill());
    f.borderId = add_border__(s.get_border());
    f.alignment = s.get_alignment();
    f.protection = s.get_protection();
    f.set(xf_t::pivot_button, s.privot_button());
    f.set(xf_t::quote_prefix, s.quote_pre());
    f.apply = apply_all;
    first_entry(sheet_->cellStyleXfs) = f;
    normal_style(sheet_->cellStyles).customBuiltin = true;
    f.apply = 0;
    first_entry(sheet_->cellXfs) = f;
}

int style_manager_t::get_builtin_style_id(std::string_view name) const {
    if (name.empty()) {
        add_msg("The name cannot be empty.");
        return -1;
    }
    const cell_style* e = builtins().find_style(name);
    return e ? e->builtinId : -1;
}

std::string_view style_manager_t::get_applied_style_name__(int xf_id) const {
    for (const auto& [name, style] : sheet_->cellStyles)
        if (style.xfId == xf_id) return name;
    return {};
}

std::string_view style_manager_t::get_applied_builtin_style_name(int xf_id) const {
    if (!in_range(sheet_->cellStyleXfs, xf_id)) {
        add_msg("xfId out of range.");
        return {};
    }
    for (const auto& [name, style] : sheet_->cellStyles)
        if (style.xfId == xf_id) return name;
    throw mta_error("Fatal error: please check the function style_manager::get_applied_builtin_style_name().");
}

// ---- exporting to another manager ----

void style_manager_t::export_normal_style(style_manager_t& target) const {
    bool changed = false;
    for (const auto& entry : sheet_->cellStyles)
        if (entry.second.xfId == 0 && entry.second.customBuiltin) changed = true;
    if (!changed || sheet_->cellStyleXfs.empty()) return;

    xf_t f = sheet_->cellStyleXfs.front();
    style_sheet& to = *target.sheet_;
    // A custom format stays custom in the target, whatever its text.
    if (f.numFmtId >= num_fmt_t::first_custom_id) {
        const std::string_view code = sheet_->numFmts.get(f.numFmtId);
        const int id = code.empty() ? -1 : to.numFmts.add_from_part(code);
        f.numFmtId = id < 0 ? 0 : id;
    }
    if (!sheet_->fonts.empty()) first_entry(to.fonts) = sheet_->fonts.front();
    if (f.fillId != 0) f.fillId = target.add_fill__(entry_or_default(sheet_->fills, f.fillId));
    if (f.borderId != 0) f.borderId = target.add_border__(entry_or_default(sheet_->borders, f.borderId));
    normal_style(to.cellStyles).customBuiltin = true;
    first_entry(to.cellStyleXfs) = f;
    f.apply = 0;
    first_entry(to.cellXfs) = f;
}

void style_manager_t::export_custom_cell_styles(std::unordered_map<int, int>& map, style_manager_t& target) {
    style_sheet& to = *target.sheet_;
    for (const auto& [name, style] : sheet_->cellStyles) {
        if (style.xfId == 0 || !in_range(sheet_->cellStyleXfs, style.xfId)) continue;
        xf_t f = sheet_->cellStyleXfs[size_t(style.xfId)];
        if (f.numFmtId >= num_fmt_t::first_custom_id) {
            const std::string_view code = sheet_->numFmts.get(f.numFmtId);
            const int id = code.empty() ? -1 : to.numFmts.add_from_part(code);
            f.numFmtId = id < 0 ? 0 : id;
        }
        if (f.fontId != 0) f.fontId = target.add_font__(entry_or_default(sheet_->fonts, f.fontId));
        if (f.fillId != 0) f.fillId = target.add_fill__(entry_or_default(sheet_->fills, f.fillId));
        if (f.borderId != 0) f.borderId = target.add_border__(entry_or_default(sheet_->borders, f.borderId));
        to.cellStyleXfs.push_back(f);
        const int n = int(to.cellStyleXfs.size() - 1);
        if (!find_style_entry(to.cellStyles, name, style.builtinId)) {
            cell_style copy = style;
            copy.xfId = n;
            to.cellStyles.emplace(name, copy);
        }
        map.emplace(style.xfId, n);
    }
}

// ---- default font, number formats, table styles ----

void style_manager_t::set_default_font(const font_t& font) {
    if (!sheet_->fonts.empty()) sheet_->fonts.front() = font;
}

font_t style_manager_t::get_default_font() const {
    return sheet_->fonts.empty() ? font_t() : sheet_->fonts.front();
}

int style_manager_t::add_numfmt_code(std::string_view code) { return sheet_->numFmts.add(code); }

std::string_view style_manager_t::get_numfmt_code(int id) const {
    if (id < 0) return {};
    if (id < num_fmt_t::first_custom_id) return get_builtin_numfmt_code__(id);
    return sheet_->numFmts.get(id);
}

bool style_manager_t::has_numfmt_id(int id) const { return id >= 0 && !get_numfmt_code(id).empty(); }

void style_manager_t::remove_num_fmt_code__(int id) { sheet_->numFmts.erase(id); }

std::string_view style_manager_t::get_builtin_numfmt_code__(int id) const {
    return num_fmt_t::get_builtin_numfmt_code(id);
}

bool style_manager_t::is_datetime_format(std::string_view code, double value) const {
    return sheet_->numFmts.is_datetime(code, value);
}

bool style_manager_t::is_datetime_format(uint16_t numfmt_id, double value) const {
    const std::string_view code = get_numfmt_code(numfmt_id);
    return !code.empty() && sheet_->numFmts.is_datetime(code, value);
}

num_fmt_t::datetime_shown_enum style_manager_t::datetime_shown(std::string_view code, double value) const {
    return sheet_->numFmts.datetime_shown(code, value);
}

bool style_manager_t::has_table_style(std::string_view name) { return builtins().is_preset_table_style(name); }

std::string_view style_manager_t::get_table_style(int index) { return builtins().preset_table_style_name(index); }

}  // namespace kiv::mta
