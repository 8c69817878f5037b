// The style object: a client-side copy of one complete cell format, owned by
// the workbook object that handed it out (or by a worktable object as its
// scratch style). Every operation holds the document lock shared, then this
// object's mutex; the number-format operations then take the workbook lock
// to reach the workbook's style manager.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "interface/handle_memory.h"
#include "interface/interfaces.h"
#include "mta/table/style/settings/style_settings.h"

namespace kiv {

class iWorkbook_impl;
class workbook_t;

class iStyle_impl final : public iStyle, public handle_allocated<handle_memory::kind_t::style> {
public:
    // Default settings: nothing applied, locked, everything else empty.
    // `scratch` marks a worktable object's own style; release() finds it in
    // no store of the workbook and only resets it.
    explicit iStyle_impl(iWorkbook_impl& workbook, bool scratch = false);
    ~iStyle_impl() override;
    iStyle_impl(const iStyle_impl&) = delete;
    iStyle_impl& operator=(const iStyle_impl&) = delete;

    // Null code: "Number format code cannot be empty."; without worksheet:
    // "At least one worksheet is required, please add a worksheet first.";
    // the manager's message for an invalid code. -1 on failure.
    int set_numfmt_code(const char* code) override;
    // Valid until the next call on this object.
    const char* numfmt_code() const override;
    int numfmt_id() const override;
    bool set_numfmt_id(int id) override;
    // Null name: "Font name cannot be empty.".
    void set_font(const char* name, int size) override;
    const char* font_name() const override;
    int font_size() const override;
    void set_font_size(int size) override;
    bool italic() const override;
    void set_italic(bool flag) override;
    bool strikeout() const override;
    void set_strikeout(bool flag) override;
    unsigned long font_color() const override;
    void set_font_color(unsigned long argb) override;
    bool bold() const override;
    void set_bold(bool flag) override;
    VertAlignRunEnum font_vert_align() const override;
    void set_font_vert_align(VertAlignRunEnum value) override;
    UnderlineEnum underlined() const override;
    void set_underline(UnderlineEnum value) override;
    BorderStyleEnum border(BorderIndexEnum line) const override;
    bool set_border(BorderIndexEnum line, BorderStyleEnum style) override;
    unsigned long border_color(BorderIndexEnum line) const override;
    bool set_border_color(BorderIndexEnum line, unsigned long argb) override;
    PatternTypeEnum fill_pattern() const override;
    void set_fill_pattern(PatternTypeEnum pattern) override;
    unsigned long pattern_fg_color() const override;
    void set_pattern_fg_color(unsigned long argb) override;
    unsigned long pattern_bg_color() const override;
    void set_pattern_bg_color(unsigned long argb) override;
    HAlignEnum align_h() const override;
    void set_align_h(HAlignEnum value) override;
    VAlignEnum align_v() const override;
    void set_align_v(VAlignEnum value) override;
    bool wrap() const override;
    void set_wrap(bool flag) override;
    int rotation() const override;
    void set_rotation(int degrees) override;
    int indent() const override;
    void set_indent(int indent) override;
    bool shrink_to_fit() const override;
    void set_shrink_to_fit(bool flag) override;
    bool locked() const override;
    void set_locked(bool flag) override;
    bool hidden() const override;
    void set_hidden(bool flag) override;
    void unapply_numfmt() override;
    void unapply_font() override;
    void unapply_fill() override;
    void unapply_border() override;
    void unapply_alignment() override;
    void unapply_protection() override;
    void unapply_all() override;
    // Gives the object back to the workbook object that holds it, which
    // destroys it: the document is held alone meanwhile, so no call on it is
    // under way. A worktable object's scratch style is reset to the default
    // settings instead and stays usable.
    void release() override;
    // The same, for a caller that holds the document lock alone.
    void release_locked__();

    // ---- for the other interface objects ----

    // The settings, without the mutex: for the owner of a scratch style only.
    mta::style_settings_t& get_style_settings() { return *m_settings; }
    const mta::style_settings_t& get_style_settings() const { return *m_settings; }
    // A copy of the settings, taken under the mutex.
    mta::style_settings_t settings_copy() const;
    // Replaces all settings (cell style and apply flags included) under the mutex.
    void set_style_settings(const mta::style_settings_t& settings);
    // The settings to apply in `target`'s workbook: a copy, and for a style
    // of another document its custom number format under the target's id
    // of its code (the ids of custom formats are each workbook's own),
    // registered there when new. Takes the mutex, then this style's
    // workbook lock, then the target's, one after another; call it holding
    // neither workbook lock.
    mta::style_settings_t settings_for(const iWorkbook_impl& target) const;
    // The same two under the names the cell operations use.
    mta::style_settings_t get_settings() const { return settings_copy(); }
    void set_settings(const mta::style_settings_t& settings) { set_style_settings(settings); }
    // Makes the settings refer to the named style of that cell-style index.
    void adopt_cell_style(int xf_id);
    // Replaces the whole font (font applied) under the mutex.
    void adopt_font(const mta::font_t& font);
    workbook_t* get_workbook__();
    const workbook_t* get_workbook__() const;

private:

    // Runs `body` under the document lock and the mutex as an error boundary.
    template <class R, class F>
    R locked__(R failure, F&& body) const;
    template <class F>
    void locked_void__(F&& body) const;

    mutable std::mutex m_mutex;
    // On the heap: handle objects stay small, as each takes fresh memory.
    std::unique_ptr<mta::style_settings_t> m_settings;
    iWorkbook_impl* m_workbook;
    mutable std::string m_code;  // what numfmt_code() returned last
};

}  // namespace kiv
