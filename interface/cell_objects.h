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
