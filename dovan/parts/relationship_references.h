// What a part's XML text names by relationship id, left out when the
// relationship is gone: a part kept as read names its relationships in its
// own bytes, which the saver writes back unchanged.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace kiv
