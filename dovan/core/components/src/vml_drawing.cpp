#include "dovan/core/components/src/vml_drawing.h"

#include <charconv>
#include <cstring>

#include "common/source/xml/sxml_parser.h"

namespace kiv {

using xml::sxml::status_t;

namespace {

// The integer text of a node; -1 when it holds none.
int integer_of(const xml::sxml::xml_node_t* node) {
    const char* text = node->value;
    if (!text) return -1;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    int value = -1;
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    (void)end;
    return ec == std::errc() && value >= 0 ? value : -1;
}

}  // namespace

vml_drawing_t::vml_drawing_t(xml_part_t& part) : component_base_t(part) {}

vml_drawing_t::~vml_drawing_t() = default;

status_t vml_drawing_t::assign_node_(const xml::sxml::xml_node_t* node) {
    if (!node || !node->name) return status_t::done;
    if (std::strcmp(node->name, "v:shape") == 0) {
        if (!node->closed) {
            pending_shape_ = true;
            pending_row_ = pending_col_ = -1;
        }
        return status_t::done;
    }
    // x:Row and x:Column hold text only: they arrive once, closed, with it.
    const bool row = std::strcmp(node->name, "x:Row") == 0;
    if (pending_shape_ && (row || std::strcmp(node->name, "x:Column") == 0)) {
        (row ? pending_row_ : pending_col_) = integer_of(node);
        if (pending_row_ >= 0 && pending_col_ >= 0) {
            shapes_.push_back(shape_t{nullptr, pending_row_, pending_col_});
            pending_shape_ = false;
            pending_row_ = pending_col_ = -1;
        }
    }
    return status_t::done;
}

int vml_drawing_t::update_cell_comments(uint8_t action, uint8_t axis, int index, int count) {
    if ((action != 1 && action != 2) || (axis != 1 && axis != 2)) return -1;
    const long long end = static_cast<long long>(index) + count;
    for (auto it = shapes_.begin(); it != shapes_.end();) {
        int& v = axis == 1 ? it->row : it->col;
        const long long line = static_cast<long long>(v) + 1;
        if (action == 1) {
            if (index <= line) v += count;
        } else if (line >= index) {
            if (line >= end) {
                v -= count;
            } else {
                it = shapes_.erase(it);
                continue;
            }
        }
        ++it;
    }
    return 0;
}

}  // namespace kiv
