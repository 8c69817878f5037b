// A part that a package holds under a relationship the part-type tables do
// not list, or do not allow under its parent (a pivot cache referenced by
// the workbook, the drawing of a chart sheet, threaded comments): the
// library does not model it and keeps it as it was read, with its
// relationship type and id, its entry name and its declared content type,
// so that it saves back byte for byte under the same name, and what names
// it (kept as read too where the model would not name it) names it still.
#pragma once

#include <string>
#include <string_view>

#include "dovan/parts/part.h"

namespace kiv {

namespace detail {
// Holds the relationship-type text before the part's base is built, so that
// the base can point at it.
struct kept_part_texts_t {
    explicit kept_part_texts_t(std::string_view type) : relationship_type(type) {}
    std::string relationship_type;
};
}  // namespace detail

class kept_part_t : private detail::kept_part_texts_t, public xml_part_t {
public:
    // A part of the relationship type that was read from the entry name.
    // Its type id is part_type::kept; it has no component and no writer.
    kept_part_t(xml_part_t* parent, std::string_view relationship_type, std::string_view entry_name);
    ~kept_part_t() override;

    // The entry name it was read from; the name it is saved under.
    const std::string& get_entry_name() const { return entry_name_; }

private:
    std::string entry_name_;
};

}  // namespace kiv
