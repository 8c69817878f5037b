/*
 * Owns the style and rich-text objects handed out to clients, in two hash maps keyed by each
 * object's own address. A client's plain pointer is therefore enough to find the owner again:
 * adopt stores the object and returns that address, and drop takes it out and destroys it. One
 * mutex covers both maps.
 */
#include "interface/cell_objects.h"

namespace kiv {

cell_object_store::cell_object_store() {
    m_styles.max_load_factor(1.0f);
    m_texts.max_load_factor(1.0f);
}

cell_object_store::~cell_object_store() = default;

iStyle_impl* cell_object_store::adopt(std::unique_ptr<iStyle_impl> style) {
    // The address is read first, because the move below empties the pointer.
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

template <class Map>
void cell_object_store::shrink(Map& map) {
    constexpr std::size_t kept_buckets = 64;
    // With 1024 buckets, 127 objects trigger a rehash to at least 254 buckets, while 128 leave the
    // map alone. The gap between the two keeps a map near the limit from being rehashed on each
    // drop.
    if (map.bucket_count() <= kept_buckets || map.size() * 8 >= map.bucket_count()) return;
    try {
        map.rehash(map.size() * 2);
    } catch (...) {
        // The map keeps its buckets.
    }
}

bool cell_object_store::drop(const void* object) {
    // Destroyed outside the store's mutex: the destructor leaves the handle
    // registry, which has a lock of its own.
    std::unique_ptr<iStyle_impl> style;
    std::unique_ptr<iRichtext_impl> text;
    // Declared after the two owners, so it is unlocked before they are destroyed.
    std::lock_guard lock(m_mutex);
    if (auto it = m_styles.find(object); it != m_styles.end()) {
        style = std::move(it->second);
        m_styles.erase(it);
        shrink(m_styles);
    } else if (auto found = m_texts.find(object); found != m_texts.end()) {
        text = std::move(found->second);
        m_texts.erase(found);
        shrink(m_texts);
    } else {
        return false;
    }
    return true;
}

}  // namespace kiv
