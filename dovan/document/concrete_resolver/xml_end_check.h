// Tells, while an XML text streams past, whether it ends where its root
// element ends: without reading the text as XML, from its head (up to the
// end of the root element's start tag) and its last bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// What the first bytes of an XML text (at most four are looked at) say of
// how it is encoded: the width of its code units in bytes (1 for UTF-8 and
// the encodings that keep ASCII, 2 for UTF-16, 4 for UTF-32), their byte
// order, the length of the byte-order mark before the text (a UTF-8 mark,
// or a stray UTF-16 mark before 8-bit text, counts as white space and is
// not counted), and the name of an encoding the XML reader cannot read
// (null for UTF-8 and what keeps ASCII).
struct xml_units_t {
    int width = 1;
    bool big_endian = false;
    size_t mark = 0;
    const char* unreadable = nullptr;
};
xml_units_t xml_units_of(const char* data, size_t length);

class xml_end_check_t {
public:
    // The next bytes of the text.
    void feed(const char* text, size_t length);
    // After the last bytes (once): true when the text is cut, that is it has no
    // root element, or it ends before the root element's end tag (or the end
    // of a root written as an empty element), trailing white space (and NUL
    // padding), comments and processing instructions aside. False also when the check cannot
    // tell (a text in UTF-16 or UTF-32, a head or tail longer than it looks
    // at): such a text is taken as whole.
    bool finish();
    // The root element's name as written (with its prefix; in a text of
    // UTF-16 or UTF-32 its characters beyond ASCII read as one byte 0x80
    // each); empty when it is not known.
    const std::string& root() const { return root_; }
    // Whether the head is read: root() then gives what it will give (no
    // more bytes are needed to tell the root element, or that none is told).
    bool head_known() const { return head_state_ != head_t::reading; }

private:
    enum class head_t { reading, known, unknown };
    // Where the reading of the head stands between two characters.
    enum class scan_t { between, open, pi, bang, bang_dash, comment, doctype, name, tag };
    // Reads the head's bytes from `text` on, resuming where the last piece
    // stopped: each byte is looked at once.
    void read_head__(const char* text, size_t length);
    // One character of the head (a code unit beyond ASCII reads as 0x80).
    void scan__(char c);
    // How many of the next bytes of UTF-8 text change nothing but the last
    // characters seen: white space between constructs, the text of a
    // processing instruction or comment before its next ">", an attribute's
    // value before its quote.
    size_t run__(const char* text, size_t length) const;
    // The first bytes (four, or fewer at the text's end) tell the encoding;
    // then they are read as the head's first characters.
    void read_lead__();
    // The head ended (the text did) before its root element's start tag did.
    void end_head__();

    static constexpr size_t max_head = size_t{1} << 20;
    static constexpr size_t max_tail = size_t{64} << 10;

    head_t head_state_ = head_t::reading;
    std::string lead_;           // the first bytes, until they tell the encoding
    bool units_known_ = false;
    xml_units_t units_;
    std::string unit_;           // the bytes of a code unit cut between two pieces
    uint64_t head_read_ = 0;     // bytes of the head read
    scan_t scan_ = scan_t::between;
    char last_[2] = {0, 0};      // the two characters before (last_[1] the latest)
    int depth_ = 0;              // brackets open in a document type declaration
    char quote_ = 0;             // the quote of the value being read, 0 outside one
    std::string name_;           // the root element's name as far as it is read
    std::string root_;
    bool self_closed_ = false;
    uint64_t root_end_ = 0;  // the offset just past the root's start tag
    bool no_root_ = false;   // the head ended without a root element
    std::string tail_;       // the last bytes, at most twice max_tail
    uint64_t total_ = 0;     // bytes fed
};

}  // namespace kiv
