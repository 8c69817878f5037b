// What a part's XML text names by relationship id, left out when the
// relationship is gone: a part kept as read names its relationships in its
// own bytes, which the saver writes back unchanged.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/include/keyed_hash.h"

namespace kiv {

// The text without what names a relationship for which gone answers true:
// an attribute of the relationships namespace (r:id, r:embed, r:link, ...,
// under whatever prefix the text binds) or a VML o:relid holding such an id
// takes its element with it (a chart sheet's <drawing>, a picture's
// <a:blip>, an <a:hlinkClick>), except on the root element, which loses the
// attribute alone (a pivot cache definition without its records). Everything
// else stays byte for byte. Nullopt when nothing names a gone relationship,
// or when the text cannot be followed to the end of its root element (cut,
// or elements that do not nest): it is then left as it is.
std::optional<std::string> drop_relationship_references(std::string_view text,
                                                        const std::function<bool(std::string_view id)>& gone);

// A prefix and the namespace it stands for where a text is written.
using namespace_binding_t = std::pair<std::string_view, std::string_view>;

// Tells whether an attribute of a qualified name names a relationship (as
// above) where the prefixes are bound as `scope` says, the innermost last:
// made once for the attributes of one element, so that telling each costs
// the same however many bindings are in force. The scope must outlive it.
class relationship_attributes_t {
public:
    explicit relationship_attributes_t(std::span<const namespace_binding_t> scope);
    bool names_relationship(std::string_view name) const;

private:
    std::span<const namespace_binding_t> scope_;
    // Past a few bindings: by prefix, the namespace of its innermost binding.
    std::unordered_map<std::string_view, std::string_view, keyed_text_hash> spaces_;
};

// Elements a part keeps as read and writes among those it makes (a sheet's
// extLst, a custom view, a VML shape): their prefixes are bound as `outer`
// says where the text does not bind them itself (the declarations the
// writer puts on the part's root).

// Calls `named` with each relationship id the elements name (the attributes
// drop_relationship_references takes), in document order; text that cannot
// be followed to its end is read as far as it goes.
void for_each_relationship_reference(std::string_view text, std::span<const namespace_binding_t> outer,
                                     const std::function<void(std::string_view id)>& named);

// The elements without those that name a gone relationship: such an element
// goes whole, with everything it holds, and everything else stays byte for
// byte. Nullopt when nothing names a gone relationship, or when the text
// cannot be followed to its end.
std::optional<std::string> drop_kept_relationship_references(std::string_view text,
                                                             std::span<const namespace_binding_t> outer,
                                                             const std::function<bool(std::string_view id)>& gone);

}  // namespace kiv
