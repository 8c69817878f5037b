#include "interface/cell_objects.h"

#include "interface/document_impl.h"
#include "interface/workbook_impl.h"

namespace kiv {

iStyle::~iStyle() = default;
iRichtext::~iRichtext() = default;

iStyle_impl::~iStyle_impl() = default;

void iStyle_impl::release() {
    if (m_scratch) {
        std::lock_guard lock(m_mutex);
        m_settings.init();
        return;
    }
    iWorkbook_impl* workbook = m_workbook;
    const auto doc = workbook->get_idocument_impl().share_lock();
    workbook->cell_objects().drop(this);
}

mta::style_settings_t iStyle_impl::get_settings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void iStyle_impl::set_settings(const mta::style_settings_t& settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
}

iRichtext_impl::~iRichtext_impl() = default;

void iRichtext_impl::release() {
    iWorkbook_impl* workbook = m_workbook;
    const auto doc = workbook->get_idocument_impl().share_lock();
    workbook->cell_objects().drop(this);
}

mta::rich_text iRichtext_impl::get_text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

void iRichtext_impl::set_text(mta::rich_text text) {
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
}

cell_object_store::cell_object_store() {
    m_styles.max_load_factor(1.0f);
    m_texts.max_load_factor(1.0f);
}

cell_object_store::~cell_object_store() = default;

iStyle_impl* cell_object_store::adopt(std::unique_ptr<iStyle_impl> style) {
    iStyle_impl* result = style.get();
    std::lock_guard lock(m_mutex);
    m_styles.emplace(result, std::move(style));
    return result;
}

iRichtext_impl* cell_object_store::adopt(std::unique_ptr<iRichtext_impl> text) {
    iRichtext_impl* result = text.get();
    std::lock_guard lock(m_mutex);
    m_texts.emplace(result, std::move(text));
    return result;
}

bool cell_object_store::drop(const void* object) {
    std::unique_ptr<iStyle_impl> style;
    std::unique_ptr<iRichtext_impl> text;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_styles.find(object); it != m_styles.end()) {
            style = std::move(it->second);
            m_styles.erase(it);
        } else if (auto jt = m_texts.find(object); jt != m_texts.end()) {
            text = std::move(jt->second);
            m_texts.erase(jt);
        }
    }
    return style || text;
}

}  // namespace kiv
