// Style and rich-text objects as the cell operations hand them out and take
// them in: a style object carries one complete cell format, a rich-text
// object one formatted text. Objects made for a client belong to the
// workbook object's store; a released one stays there, emptied and refusing
// every call, until the document dies, so that a handle used after its
// release is refused instead of reaching freed memory. The scratch style
// object and the rich-text result object of a worksheet belong to it, and
// releasing them only empties them.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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

    // Keeps the object until the store dies.
    iStyle_impl* adopt(std::unique_ptr<iStyle_impl> style);
    iRichtext_impl* adopt(std::unique_ptr<iRichtext_impl> text);
    // Marks the object released (it refuses every call from now on) and
    // keeps it aside; false when the store holds it live. Takes no object's
    // mutex: the caller empties the object after.
    bool drop(const void* object);

private:
    std::mutex m_mutex;
    std::unordered_map<const void*, std::unique_ptr<iStyle_impl>> m_styles;
    std::unordered_map<const void*, std::unique_ptr<iRichtext_impl>> m_texts;
    std::vector<std::unique_ptr<iStyle_impl>> m_released_styles;
    std::vector<std::unique_ptr<iRichtext_impl>> m_released_texts;
};

}  // namespace kiv
