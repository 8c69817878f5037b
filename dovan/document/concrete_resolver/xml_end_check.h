// Tells, while an XML text streams past, whether it ends where its root
// element ends: without reading the text as XML, from its head (up to the
// end of the root element's start tag) and its last bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

class xml_end_check_t {
public:
    // The next bytes of the text.
    void feed(const char* text, size_t length);
    // After the last bytes (once): true when the text is cut, that is it has no
    // root element, or it ends before the root element's end tag (or the end
    // of a root written as an empty element), trailing white space (and NUL
    // padding), comments and processing instructions aside. False also when the check cannot
    // tell (a text in UTF-16, a head or tail longer than it looks at): such
    // a text is taken as whole.
    bool finish();
    // The root element's name as written (with its prefix); empty when it
    // is not known.
    const std::string& root() const { return root_; }
    // Whether the head is read: root() then gives what it will give (no
    // more bytes are needed to tell the root element, or that none is told).
    bool head_known() const { return head_state_ != head_t::reading; }

private:
    enum class head_t { reading, known, unknown };
    // Reads the root element's start tag from the head when it is complete.
    void read_head__(bool at_end);

    static constexpr size_t max_head = size_t{1} << 20;
    static constexpr size_t max_tail = size_t{64} << 10;

    head_t head_state_ = head_t::reading;
    std::string head_;
    std::string root_;
    bool self_closed_ = false;
    uint64_t root_end_ = 0;  // the offset just past the root's start tag
    bool no_root_ = false;   // the head ended without a root element
    std::string tail_;       // the last bytes, at most twice max_tail
    uint64_t total_ = 0;     // bytes fed
};

}  // namespace kiv
