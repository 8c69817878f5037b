/*
 * Keeps a text of formatted runs and serves the rich-text calls of the C layer on it. Public
 * operations take the document lock shared and then m_mutex, while release() takes the document
 * lock alone, so no other call is under way when the object goes. Writers check the text, build a
 * complete run from it and the style's font, and only then lock m_mutex and change m_text.
 * Pointers handed to callers lead into m_text or m_plain, so they last only until those change.
 * Construction enters the object in the handle registry and destruction takes it out.
 */
#include "interface/richtext_impl.h"

#include <utility>

#include "common/include/errors.h"
#include "interface/boundary.h"
#include "interface/document_impl.h"
#include "interface/style_impl.h"
#include "interface/workbook_impl.h"

namespace kiv {

using interface_detail::guard;
using interface_detail::guard_void;
using interface_detail::widen;

iRichtext::~iRichtext() = default;

namespace {

// True when a run of the text is not to be made: a null text (with a
// message), an empty text (silently, nothing to add) or one that is not UTF-8.
bool unusable_run(const char* text) {
    if (!text) {
        add_msg("The text is null.");
        return true;
    }
    // The tests run in this order because the first character may be read only once null is ruled
    // out; an empty text returns before the UTF-8 check.
    return !*text || interface_detail::invalid_utf8(text);
}

}  // namespace

// The cast makes the registered address that of the iRichtext base, the pointer callers hold. The
// destructor removes the same address, so both casts must stay alike.
iRichtext_impl::iRichtext_impl(iWorkbook_impl& workbook) : m_workbook(&workbook) {
    handle_registry::get().add(static_cast<const iRichtext*>(this), handle_kind::richtext,
                               workbook.get_idocument_impl().control());
}

iRichtext_impl::iRichtext_impl(iWorkbook_impl& workbook, mta::rich_text&& text)
    : m_text(std::move(text)), m_workbook(&workbook) {
    handle_registry::get().add(static_cast<const iRichtext*>(this), handle_kind::richtext,
                               workbook.get_idocument_impl().control());
}

iRichtext_impl::~iRichtext_impl() { handle_registry::get().remove(static_cast<const iRichtext*>(this)); }

// Reading the font locks the style object's mutex, so callers do this before they take m_mutex.
mta::rich_text_run iRichtext_impl::make_run__(const char* text, const iStyle* style) {
    mta::rich_text_run run;
    run.text = text;
    if (style) run.font = static_cast<const iStyle_impl*>(style)->settings_copy().get_font();
    return run;
}

int iRichtext_impl::segments_num() const {
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_text.size());
}

const char* iRichtext_impl::plain_text() const {
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    return guard<const char*>(nullptr, [&]() -> const char* {
        // The string is kept in the object so that the pointer outlives the locks; the next call
        // overwrites it.
        m_plain = m_text.get_string();
        return m_plain.empty() ? nullptr : m_plain.c_str();
    });
}

const char* iRichtext_impl::text(int run, iStyle** style) const {
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    return guard<const char*>(nullptr, [&]() -> const char* {
        const mta::rich_text_run* found = m_text.get_run(widen(run));
        // A run that does not exist ends here, before a style is made, so *style stays as the
        // caller set it.
        if (!found) return nullptr;
        if (style) {
            iStyle_impl* made = m_workbook->make_named_style__("normal");
            if (!made) return nullptr;
            if (!(found->font == mta::font_t{})) {
                // What the run leaves unset (no name, size 0) the normal style gives.
                mta::font_t font = found->font;
                // With a normal size of 11, a run of size 0 gets 11 and a run of size 14 keeps 14.
                const mta::font_t normal = made->settings_copy().get_font();
                if (font.name.empty()) font.name = normal.name;
                if (font.sz == 0) font.sz = normal.sz;
                made->adopt_font(font);
            }
            *style = made;
        }
        return found->text.c_str();
    });
}

void iRichtext_impl::append(const char* text, const iStyle* style) {
    if (unusable_run(text)) return;
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    mta::rich_text_run run = make_run__(text, style);
    std::lock_guard lock(m_mutex);
    guard_void([&] { m_text.append(run); });
}

void iRichtext_impl::insert(int at, const char* text, const iStyle* style) {
    if (unusable_run(text)) return;
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    mta::rich_text_run run = make_run__(text, style);
    std::lock_guard lock(m_mutex);
    guard_void([&] { m_text.insert(widen(at), run); });
}

void iRichtext_impl::remove(int at) {
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    std::lock_guard lock(m_mutex);
    guard_void([&] { m_text.remove(widen(at)); });
}

void iRichtext_impl::modify(int at, const char* text, const iStyle* style) {
    if (unusable_run(text)) return;
    const auto doc = m_workbook->get_idocument_impl().share_lock();
    mta::rich_text_run run = make_run__(text, style);
    std::lock_guard lock(m_mutex);
    guard_void([&] { m_text.modify(widen(at), run); });
}

void iRichtext_impl::release() {
    // The lock is a local, not a member, so it can still be let go after the object has been
    // destroyed.
    const auto doc = m_workbook->get_idocument_impl().sole_lock();
    release_locked__();
}

void iRichtext_impl::release_locked__() {
    m_workbook->sweep_retired__();
    // The store destroys a rich text it holds: nothing of it may be touched after.
    if (m_workbook->release_irich_text(this)) return;
    // A result object is not in the store: it starts anew.
    std::lock_guard lock(m_mutex);
    m_text = mta::rich_text{};
    m_plain = std::string();
}

// Takes no document lock of its own, unlike the public operations.
mta::rich_text iRichtext_impl::rich_text_copy() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

void iRichtext_impl::set_rich_text(mta::rich_text&& text) {
    std::lock_guard lock(m_mutex);
    // Ends pointers that text() gave out earlier; m_plain may stay as it is, since plain_text()
    // rebuilds it on each call.
    m_text = std::move(text);
}

}  // namespace kiv
