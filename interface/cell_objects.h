// Style and rich-text objects as the cell operations hand them out and take
// them in: a style object carries one complete cell format, a rich-text
// object one formatted text. Objects made for a client belong to the
// workbook object's store until they are released, which destroys them at
// once: a release holds the document lock alone, so no call on the object
// is under way, and the address of a handle object is not given to another
// until 2^20 more handles of its kind have been handed out (handle_memory.h),
// so a handle used after its release is refused.
// The scratch style object and the rich-text result object of a worksheet
// belong to it, and releasing them only empties them.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "interface/richtext_impl.h"
#include "interface/style_impl.h"

namespace kiv {

// The style and rich-text objects a workbook object has handed out.
class cell_object_store {
public:
    cell_object_store();
    ~cell_object_store();
    cell_object_store(const cell_object_store&) = delete;
    cell_object_store& operator=(const cell_object_store&) = delete;

    // Keeps the object until it is dropped or the store dies.
    iStyle_impl* adopt(std::unique_ptr<iStyle_impl> style);
    iRichtext_impl* adopt(std::unique_ptr<iRichtext_impl> text);
    // Destroys the object when the store holds it (the caller holds the
    // document lock alone); false when it does not.
    bool drop(const void* object);

private:
    // Gives back the buckets of maps that shrank to a small part of them.
    template <class Map>
    static void shrink(Map& map);

    std::mutex m_mutex;
    std::unordered_map<const void*, std::unique_ptr<iStyle_impl>> m_styles;
    std::unordered_map<const void*, std::unique_ptr<iRichtext_impl>> m_texts;
};

}  // namespace kiv
