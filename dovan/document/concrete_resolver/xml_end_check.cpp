#include "dovan/document/concrete_resolver/xml_end_check.h"

#include <algorithm>

namespace kiv {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character an element name may begin with (every byte of a multi-byte
// UTF-8 character counts).
bool name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

// Trailing NUL bytes (a writer's padding) go with the white space.
void strip_space(std::string_view& text) {
    while (!text.empty() && (is_space(text.back()) || text.back() == '\0')) text.remove_suffix(1);
}

}  // namespace

void xml_end_check_t::feed(const char* text, size_t length) {
    if (!length) return;
    total_ += length;
    if (head_state_ == head_t::reading) {
        head_.append(text, std::min(length, max_head + 1 - std::min(head_.size(), max_head + 1)));
        read_head__(false);
    }
    if (length >= max_tail) {
        tail_.assign(text + length - max_tail, max_tail);
    } else {
        tail_.append(text, length);
        if (tail_.size() > 2 * max_tail) tail_.erase(0, tail_.size() - max_tail);
    }
}

void xml_end_check_t::read_head__(bool at_end) {
    const std::string_view h(head_);
    // Waits for more of the head; at the end there is no root element.
    const auto incomplete = [&] {
        if (at_end) {
            no_root_ = true;
            head_state_ = head_t::known;
        } else if (head_.size() > max_head) {
            head_state_ = head_t::unknown;
        }
    };
    if (h.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(h)) return incomplete();
    size_t at = h.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (at < h.size() && is_space(h[at])) ++at;
        if (at + 1 >= h.size()) return incomplete();
        if (h[at] != '<') {
            head_state_ = head_t::unknown;  // not XML in UTF-8: nothing is told
            return;
        }
        if (h.substr(at, 2) == "<?" || h.substr(at, 4) == "<!--") {
            const bool pi = h[at + 1] == '?';
            const size_t end = h.find(pi ? "?>" : "-->", at + 2);
            if (end == std::string_view::npos) return incomplete();
            at = end + (pi ? 2 : 3);
            continue;
        }
        if (h[at + 1] == '!') {
            // A document type declaration, with its internal subset.
            int depth = 0;
            char quote = 0;
            size_t i = at + 2;
            for (; i < h.size(); ++i) {
                const char c = h[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    break;
                }
            }
            if (i >= h.size()) return incomplete();
            at = i + 1;
            continue;
        }
        if (!name_start(h[at + 1])) {
            head_state_ = head_t::unknown;
            return;
        }
        size_t end = at + 1;
        while (end < h.size() && !is_space(h[end]) && h[end] != '/' && h[end] != '>') ++end;
        if (end >= h.size()) return incomplete();
        // The start tag ends at the first ">" outside an attribute's value.
        char quote = 0;
        size_t close = end;
        for (; close < h.size(); ++close) {
            const char c = h[close];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (close >= h.size()) return incomplete();
        root_.assign(h.substr(at + 1, end - at - 1));
        self_closed_ = h[close - 1] == '/';
        root_end_ = close + 1;
        head_state_ = head_t::known;
        head_.clear();
        head_.shrink_to_fit();
        return;
    }
}

bool xml_end_check_t::finish() {
    if (head_state_ == head_t::reading) read_head__(true);
    if (head_state_ != head_t::known) return false;
    if (no_root_) return true;
    const uint64_t tail_start = total_ - tail_.size();
    std::string_view text(tail_);
    strip_space(text);
    // Comments and processing instructions may follow the root element.
    for (;;) {
        const bool comment = text.ends_with("-->");
        if (!comment && !text.ends_with("?>")) break;
        const size_t start = text.rfind(comment ? "<!--" : "<?");
        if (start == std::string_view::npos) return false;  // longer than the tail: not told
        text = text.substr(0, start);
        strip_space(text);
    }
    const uint64_t end = tail_start + text.size();
    if (self_closed_) return end != root_end_;
    if (end <= root_end_ || !text.ends_with('>')) return true;
    const size_t open = text.rfind('<');
    if (open == std::string_view::npos) return false;
    std::string_view tag = text.substr(open, text.size() - 1 - open);  // without the ">"
    if (!tag.starts_with("</")) return true;
    tag.remove_prefix(2);
    strip_space(tag);
    return tag != root_;
}

}  // namespace kiv
