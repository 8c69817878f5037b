// Style and rich-text objects as the cell operations hand them out and take
// them in: a style object carries one complete cell format, a rich-text
// object one formatted text. Objects made for a client belong to the
// workbook object's store and die with a release or with the document; the
// scratch style object of a worksheet belongs to it, and releasing it only
// resets its format.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "interface/export.h"
#include "mta/table/cell/rich_text.h"
#include "mta/table/style/settings/style_settings.h"

namespace kiv {

class iWorkbook_impl;

// One complete cell format.
class KIV_API iStyle {
public:
    // Gives the object back to the library; the handle is dead afterwards
    // (a worksheet's scratch style object only returns to the default format).
    virtual void release() = 0;

protected:
    virtual ~iStyle();
};

// One formatted text: a sequence of runs, each a text with its font.
class KIV_API iRichtext {
public:
    // Gives the object back to the library; the handle is dead afterwards.
    virtual void release() = 0;

protected:
    virtual ~iRichtext();
};

class iStyle_impl final : public iStyle {
public:
    // `scratch`: owned by a worksheet, not by the workbook's store.
    iStyle_impl(iWorkbook_impl& workbook, bool scratch) : m_workbook(&workbook), m_scratch(scratch) {}
    ~iStyle_impl() override;
    void release() override;

    // The format; the object's own mutex guards it.
    mta::style_settings_t get_settings() const;
    void set_settings(const mta::style_settings_t& settings);

private:
    mutable std::mutex m_mutex;
    iWorkbook_impl* m_workbook;
    bool m_scratch;
    mta::style_settings_t m_settings;
};

class iRichtext_impl final : public iRichtext {
public:
    iRichtext_impl(iWorkbook_impl& workbook, mta::rich_text text) : m_workbook(&workbook), m_text(std::move(text)) {}
    ~iRichtext_impl() override;
    void release() override;

    // A copy of the text; the object's own mutex guards it.
    mta::rich_text get_text() const;
    void set_text(mta::rich_text text);

private:
    mutable std::mutex m_mutex;
    iWorkbook_impl* m_workbook;
    mta::rich_text m_text;
};

// The style and rich-text objects a workbook object has handed out.
class cell_object_store {
public:
    cell_object_store();
    ~cell_object_store();
    cell_object_store(const cell_object_store&) = delete;
    cell_object_store& operator=(const cell_object_store&) = delete;

    // Keeps the object until it is released or the store dies.
    iStyle_impl* adopt(std::unique_ptr<iStyle_impl> style);
    iRichtext_impl* adopt(std::unique_ptr<iRichtext_impl> text);
    // Destroys the object; false when the store does not hold it.
    bool drop(const void* object);

private:
    std::mutex m_mutex;
    std::unordered_map<const void*, std::unique_ptr<iStyle_impl>> m_styles;
    std::unordered_map<const void*, std::unique_ptr<iRichtext_impl>> m_texts;
};

}  // namespace kiv
