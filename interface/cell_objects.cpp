#include "interface/cell_objects.h"

namespace kiv {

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
    std::lock_guard lock(m_mutex);
    if (auto it = m_styles.find(object); it != m_styles.end()) {
        it->second->retire__();
        m_released_styles.push_back(std::move(it->second));
        m_styles.erase(it);
        return true;
    }
    if (auto it = m_texts.find(object); it != m_texts.end()) {
        it->second->retire__();
        m_released_texts.push_back(std::move(it->second));
        m_texts.erase(it);
        return true;
    }
    return false;
}

}  // namespace kiv
