/*
 * Detects a truncated XML stream by matching the root element's name and offset, found by a small
 * scanner at the front, against the last tag in a buffer of final bytes. Each piece goes to feed,
 * which advances the scanner while the head is undecided and refreshes the buffer regardless. The
 * scanner holds back four bytes to settle the code unit width, then steps a state machine that may
 * be interrupted at any byte. After the last piece, finish settles a head still open, peels
 * trailing comments and processing instructions off the buffer and compares. An undecidable head
 * yields false.
 */
#include "dovan/document/concrete_resolver/xml_end_check.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character an element name may begin with (every byte of a multi-byte
// UTF-8 character counts).
bool name_start(char c) {
    // A plain char may be signed, and a byte such as 0xC3 would then be negative and fail the last
    // comparison.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

// Trailing NUL bytes (a writer's padding) go with the white space.
void strip_space(std::string_view& text) {
    while (!text.empty() && (is_space(text.back()) || text.back() == '\0')) text.remove_suffix(1);
}

}  // namespace

xml_units_t xml_units_of(const char* data, size_t length) {
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    // The four-byte tests must come first: FF FE 00 00 is a UTF-32 mark, but the two-byte tests
    // below would see FF FE and call it UTF-16.
    if (length >= 4) {
        if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return {4, true, 4, "UTF-32 (big-endian)"};
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return {4, false, 4, "UTF-32 (little-endian)"};
        constexpr const char* unusual = "UCS-4 (of an unusual byte order)";
        if (b[0] == 0 && b[1] == 0) return b[2] == 0 ? xml_units_t{4, true, 0, "UTF-32 (big-endian)"} : xml_units_t{1, false, 0, unusual};
        if (b[0] != 0 && b[1] == 0 && b[2] == 0)
            return b[3] == 0 ? xml_units_t{4, false, 0, "UTF-32 (little-endian)"} : xml_units_t{1, false, 0, unusual};
        if (b[0] == 0x4C && b[1] == 0x6F && b[2] == 0xA7 && b[3] == 0x94) return {1, false, 0, "EBCDIC"};
    }
    if (length >= 2) {
        // A mark of UTF-16 before 8-bit text is a stray mark: the text is read.
        const bool eight_bit_after = length >= 4 && b[2] != 0 && b[3] != 0;
        if (b[0] == 0xFE && b[1] == 0xFF) return eight_bit_after ? xml_units_t{1, false, 2, nullptr} : xml_units_t{2, true, 2, "UTF-16 (big-endian)"};
        if (b[0] == 0xFF && b[1] == 0xFE)
            return eight_bit_after ? xml_units_t{1, false, 2, nullptr} : xml_units_t{2, false, 2, "UTF-16 (little-endian)"};
        // Without a mark, a zero next to a nonzero byte shows the order: "<" is 00 3C in
        // big-endian UTF-16 and 3C 00 in little-endian.
        if (b[0] == 0 && b[1] != 0) return {2, true, 0, "UTF-16 (big-endian)"};
        if (b[0] != 0 && b[1] == 0) return {2, false, 0, "UTF-16 (little-endian)"};
    }
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return {1, false, 3, nullptr};
    return {};
}

void xml_end_check_t::feed(const char* text, size_t length) {
    if (!length) return;
    total_ += length;
    if (head_state_ == head_t::reading) read_head__(text, length);
    // Small pieces pile up until they pass 128 KiB and are then cut back to the last 64 KiB, so
    // the erase is not paid on every call. In both branches the tail ends at offset total_, which
    // finish relies on.
    if (length >= max_tail) {
        tail_.assign(text + length - max_tail, max_tail);
    } else {
        tail_.append(text, length);
        if (tail_.size() > 2 * max_tail) tail_.erase(0, tail_.size() - max_tail);
    }
}

void xml_end_check_t::read_head__(const char* text, size_t length) {
    if (!units_known_) {
        // The first four bytes tell the encoding; then they are read as the rest.
        const size_t take = std::min(length, 4 - lead_.size());
        lead_.append(text, take);
        text += take;
        length -= take;
        if (lead_.size() < 4) return;
        // This scans the held bytes by calling read_head__ again; the loop below then continues
        // with the rest of the piece, unless the head is already decided.
        read_lead__();
    }
    const size_t width = static_cast<size_t>(units_.width);
    for (size_t at = 0; at < length && head_state_ == head_t::reading;) {
        if (width == 1) {
            // A run that decides nothing, in one sweep.
            if (const size_t run = run__(text + at, length - at)) {
                head_read_ += run;
                // Leaves last_ as if each character had gone through scan__. For a comment ending
                // in "-->", the run stops before the ">" with both dashes stored here, which
                // scan__ needs to recognise the end.
                last_[0] = run >= 2 ? text[at + run - 2] : last_[1];
                last_[1] = text[at + run - 1];
                at += run;
                if (head_read_ > max_head) head_state_ = head_t::unknown;
                continue;
            }
        }
        // Counted before the scan, so that at the root tag's ">" head_read_ is already the offset
        // just past it.
        ++head_read_;
        if (head_read_ > max_head) {
            head_state_ = head_t::unknown;
            return;
        }
        if (width == 1) {
            scan__(text[at++]);
            continue;
        }
        unit_ += text[at++];
        if (unit_.size() < width) continue;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            // Takes the most significant byte first: little-endian 3C 00 is read from the back and
            // gives 0x003C, "<".
            const auto byte = static_cast<unsigned char>(unit_[units_.big_endian ? i : width - 1 - i]);
            value = value << 8 | byte;
        }
        unit_.clear();
        scan__(value < 0x80 ? static_cast<char>(value) : '\x80');
    }
}

// The character that ends a run must stay out of the count, because only scan__ changes the state.
// Returning 0 hands the next character to it.
size_t xml_end_check_t::run__(const char* text, size_t length) const {
    const auto up_to = [text, length](char c) {
        const void* found = std::memchr(text, c, length);
        return found ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
    };
    switch (scan_) {
        case scan_t::between: {
            size_t n = 0;
            while (n < length && is_space(text[n])) ++n;
            return n;
        }
        case scan_t::pi:
        case scan_t::comment:
            return up_to('>');  // only a ">" ends them
        case scan_t::tag:
        case scan_t::doctype:
            return quote_ ? up_to(quote_) : 0;  // a value ends at its quote
        default:
            return 0;
    }
}

void xml_end_check_t::scan__(char c) {
    const char before = last_[1];
    const char before_that = last_[0];
    last_[0] = before;
    last_[1] = c;
    switch (scan_) {
        case scan_t::between:
            if (is_space(c)) return;
            if (c == '<') {
                scan_ = scan_t::open;
                return;
            }
            head_state_ = head_t::unknown;  // not XML in UTF-8: nothing is told
            return;
        case scan_t::open:
            if (c == '?') {
                scan_ = scan_t::pi;
                last_[1] = 0;  // the "?" of "<?" ends nothing
            } else if (c == '!') {
                scan_ = scan_t::bang;
            } else if (name_start(c)) {
                scan_ = scan_t::name;
                name_.assign(1, c);
            } else {
                head_state_ = head_t::unknown;
            }
            return;
        case scan_t::pi:
            if (before == '?' && c == '>') scan_ = scan_t::between;
            return;
        case scan_t::bang:
            if (c == '-') {
                scan_ = scan_t::bang_dash;
                return;
            }
            scan_ = scan_t::doctype;
            depth_ = 0;
            quote_ = 0;
            break;  // the character belongs to the declaration
        case scan_t::bang_dash:
            if (c == '-') {
                scan_ = scan_t::comment;
                last_[0] = last_[1] = 0;  // the dashes of "<!--" end nothing
                return;
            }
            // A lone dash after "<!" opens no comment. It needs no replay, being neither a quote,
            // a bracket nor ">".
            scan_ = scan_t::doctype;
            depth_ = 0;
            quote_ = 0;
            break;
        case scan_t::comment:
            if (before_that == '-' && before == '-' && c == '>') scan_ = scan_t::between;
            return;
        case scan_t::doctype:
            break;
        case scan_t::name:
            if (!is_space(c) && c != '/' && c != '>') {
                name_ += c;
                return;
            }
            // The character that ends the name is also handled as part of the tag: in "<a>" the
            // same ">" ends both.
            scan_ = scan_t::tag;
            quote_ = 0;
            [[fallthrough]];
        case scan_t::tag:
            // The start tag ends at the first ">" outside an attribute's value.
            if (quote_) {
                if (c == quote_) quote_ = 0;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (c == '>') {
                root_ = std::move(name_);
                name_.clear();
                // Only a "/" directly before the ">" counts: in <a b="/"> the character before is
                // the quote.
                self_closed_ = before == '/';
                root_end_ = head_read_;
                head_state_ = head_t::known;
            }
            return;
    }
    // A document type declaration, with its internal subset.
    if (quote_) {
        if (c == quote_) quote_ = 0;
    } else if (c == '"' || c == '\'') {
        quote_ = c;
    } else if (c == '[') {
        ++depth_;
    } else if (c == ']') {
        --depth_;
    } else if (c == '>' && depth_ <= 0) {
        // In "<!DOCTYPE a [<!ELEMENT a ANY>]>" the first ">" comes at depth 1 and is passed over;
        // the second comes at depth 0 and ends the declaration.
        scan_ = scan_t::between;
    }
}

void xml_end_check_t::read_lead__() {
    // Set before the read_head__ call below, which would otherwise collect these bytes as the lead
    // again.
    units_known_ = true;
    units_ = xml_units_of(lead_.data(), lead_.size());
    const std::string lead = std::move(lead_);
    lead_.clear();
    if (units_.width == 1 && units_.unreadable) {
        head_state_ = head_t::unknown;  // not XML in an encoding told here
        return;
    }
    // Starting at the mark's length keeps head_read_ an offset into the whole text, comparable
    // with total_.
    head_read_ = units_.mark;
    read_head__(lead.data() + units_.mark, lead.size() - units_.mark);
}

void xml_end_check_t::end_head__() {
    if (!units_known_) {
        // A text shorter than four bytes: what it holds tells its encoding
        // (the first bytes of a UTF-8 mark alone hold no root element).
        if (lead_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(lead_)) {
            // An empty text also lands here, since an empty prefix matches, and so finish reports
            // it as cut.
            no_root_ = true;
            head_state_ = head_t::known;
            return;
        }
        read_lead__();
        // Three bytes can already hold a whole start tag, such as "<a>"; that result must not be
        // overwritten by no_root_.
        if (head_state_ != head_t::reading) return;
    }
    no_root_ = true;
    head_state_ = head_t::known;
}

bool xml_end_check_t::finish() {
    if (head_state_ == head_t::reading) end_head__();
    // The end is looked at in UTF-8 text only.
    if (head_state_ != head_t::known || units_.width != 1) return false;
    if (no_root_) return true;
    // Offset of the tail's first byte in the whole text, so that positions in the tail can be
    // compared with root_end_.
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
    // For "<a/>" and a newline, end and root_end_ are both 4: whole.
    if (self_closed_) return end != root_end_;
    // Cut if nothing follows the start tag (for "<a>" both offsets are 3) or the text stops
    // outside a tag.
    if (end <= root_end_ || !text.ends_with('>')) return true;
    const size_t open = text.rfind('<');
    if (open == std::string_view::npos) return false;
    std::string_view tag = text.substr(open, text.size() - 1 - open);  // without the ">"
    if (!tag.starts_with("</")) return true;
    tag.remove_prefix(2);
    strip_space(tag);
    // "<a></a>" leaves "a", which equals root_, so the text is whole; "<a><b></b>" leaves "b", so
    // the root is still open.
    return tag != root_;
}

}  // namespace kiv
