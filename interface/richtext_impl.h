// The rich-text object: one formatted text of runs, owned by the workbook
// object that handed it out (or, as the result of its get_richtext, by a
// worktable object). Every operation holds the document lock shared, then
// this object's mutex; text() then calls the workbook (its lock) and the
// style object it makes (that object's mutex), never the other way round.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "interface/handle_memory.h"
#include "interface/interfaces.h"
#include "mta/table/cell/rich_text.h"

namespace kiv {

class iWorkbook_impl;

class iRichtext_impl final : public iRichtext, public handle_allocated<handle_memory::kind_t::richtext> {
public:
    // An empty rich text.
    explicit iRichtext_impl(iWorkbook_impl& workbook);
    // Takes the runs over.
    iRichtext_impl(iWorkbook_impl& workbook, mta::rich_text&& text);
    ~iRichtext_impl() override;
    iRichtext_impl(const iRichtext_impl&) = delete;
    iRichtext_impl& operator=(const iRichtext_impl&) = delete;

    int segments_num() const override;
    const char* plain_text() const override;
    // The style object carries the run's whole font over the "normal" style
    // (a run without a font of its own leaves the normal font); null, with
    // the workbook's message, when the workbook has no worksheet.
    const char* text(int run, iStyle** style) const override;
    void append(const char* text, const iStyle* style) override;
    void insert(int run, const char* text, const iStyle* style) override;
    void remove(int run) override;
    void modify(int run, const char* text, const iStyle* style) override;
    // Gives the object back to the workbook object that holds it, which
    // destroys it: the document is held alone meanwhile, so no call on it is
    // under way. A worktable object's result object is emptied instead and
    // stays usable.
    void release() override;
    // The same, for a caller that holds the document lock alone.
    void release_locked__();

    // A copy of the runs, taken under the mutex.
    mta::rich_text rich_text_copy() const;
    // Replaces the runs under the mutex.
    void set_rich_text(mta::rich_text&& text);
    // The same two under the names the cell operations use.
    mta::rich_text get_text() const { return rich_text_copy(); }
    void set_text(mta::rich_text text) { set_rich_text(std::move(text)); }

private:
    // The run of a text and a style object's font (an empty font without one).
    static mta::rich_text_run make_run__(const char* text, const iStyle* style);

    mutable std::mutex m_mutex;
    mta::rich_text m_text;
    iWorkbook_impl* m_workbook;
    mutable std::string m_plain;  // what plain_text() returned last
};

}  // namespace kiv
