#include "dovan/parts/relationship_references.h"

#include <utility>
#include <vector>

namespace kiv {

// The scanner's helpers in a namespace of their own: the library is also
// compiled as one unit.
namespace reference_scan {
namespace {

constexpr std::string_view relationships_namespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view strict_relationships_namespace = "http://purl.oclc.org/ooxml/officeDocument/relationships";
// VML names its pictures' relationships by o:relid.
constexpr std::string_view office_namespace = "urn:schemas-microsoft-com:office:office";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ends_name(char c) { return is_space(c) || c == '/' || c == '>' || c == '='; }

struct attribute_t {
    size_t from = 0;  // the white space before the attribute
    size_t to = 0;    // past its closing quote
    std::string_view prefix;
    std::string_view local;
    std::string_view value;
};

struct tag_t {
    size_t end = 0;  // past its '>'
    std::string_view name;
    bool closing = false;
    bool empty = false;  // ends with "/>"
    std::vector<attribute_t> attributes;
};

// Reads the tag that begins at text[at] ('<' followed by a name or '/');
// false when the text ends inside it or it cannot be read.
bool read_tag(std::string_view text, size_t at, tag_t& tag) {
    size_t i = at + 1;
    tag.closing = i < text.size() && text[i] == '/';
    if (tag.closing) ++i;
    const size_t name_from = i;
    while (i < text.size() && !ends_name(text[i])) ++i;
    if (i == name_from) return false;
    tag.name = text.substr(name_from, i - name_from);
    tag.attributes.clear();
    for (;;) {
        const size_t space_from = i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size()) return false;
        if (text[i] == '>') {
            tag.end = i + 1;
            tag.empty = false;
            return true;
        }
        if (text[i] == '/') {
            if (i + 1 >= text.size() || text[i + 1] != '>' || tag.closing) return false;
            tag.end = i + 2;
            tag.empty = true;
            return true;
        }
        if (tag.closing || i == space_from) return false;
        attribute_t attribute;
        attribute.from = space_from;
        const size_t attr_from = i;
        while (i < text.size() && !ends_name(text[i])) ++i;
        const std::string_view name = text.substr(attr_from, i - attr_from);
        if (name.empty()) return false;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') return false;
        ++i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return false;
        const size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return false;
        attribute.value = text.substr(i + 1, close - i - 1);
        attribute.to = close + 1;
        i = close + 1;
        const size_t colon = name.find(':');
        attribute.prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        attribute.local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        tag.attributes.push_back(attribute);
    }
}

// The end of markup that is no element (a comment, CDATA, a processing
// instruction, a document type) beginning at text[at]; npos when it does
// not end, 0 when the markup there is an element's tag.
size_t end_of_other_markup(std::string_view text, size_t at) {
    const std::string_view rest = text.substr(at);
    const auto past = [&](std::string_view closing, size_t from) {
        const size_t found = text.find(closing, at + from);
        return found == std::string_view::npos ? found : found + closing.size();
    };
    if (rest.starts_with("<!--")) return past("-->", 4);
    if (rest.starts_with("<![CDATA[")) return past("]]>", 9);
    if (rest.starts_with("<?")) return past("?>", 2);
    if (rest.starts_with("<!")) {
        // A document type: its internal subset, in brackets, may hold '>'.
        int brackets = 0;
        for (size_t i = at + 2; i < text.size(); ++i) {
            if (text[i] == '[') ++brackets;
            if (text[i] == ']') --brackets;
            if (text[i] == '>' && brackets <= 0) return i + 1;
        }
        return std::string_view::npos;
    }
    return 0;
}

// The namespace declarations of the elements open, innermost last.
class scopes_t {
public:
    void open(const tag_t& tag) {
        const size_t mark = bindings_.size();
        for (const attribute_t& attribute : tag.attributes)
            if (attribute.prefix == "xmlns") bindings_.emplace_back(attribute.local, attribute.value);
        marks_.push_back(mark);
    }
    void close() {
        bindings_.resize(marks_.back());
        marks_.pop_back();
    }
    size_t depth() const { return marks_.size(); }
    // The namespace a prefix stands for in the element just opened.
    std::string_view lookup(std::string_view prefix) const {
        for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding)
            if (binding->first == prefix) return binding->second;
        return {};
    }

private:
    std::vector<std::pair<std::string_view, std::string_view>> bindings_;
    std::vector<size_t> marks_;
};

bool names_relationship(const scopes_t& scopes, const attribute_t& attribute) {
    if (attribute.prefix.empty() || attribute.prefix == "xmlns") return false;
    const std::string_view space = scopes.lookup(attribute.prefix);
    return space == relationships_namespace || space == strict_relationships_namespace ||
           (space == office_namespace && attribute.local == "relid");
}

}  // namespace
}  // namespace reference_scan

std::optional<std::string> drop_relationship_references(std::string_view text,
                                                        const std::function<bool(std::string_view id)>& gone) {
    std::vector<std::pair<size_t, size_t>> cuts;  // byte ranges left out, in order
    std::vector<std::string_view> names;           // the elements open
    reference_scan::scopes_t scopes;
    // The element being left out: its depth (0: none) and start.
    size_t skip_depth = 0;
    size_t skip_from = 0;
    bool root_seen = false;
    reference_scan::tag_t tag;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const size_t other = reference_scan::end_of_other_markup(text, at);
        if (other == std::string_view::npos) return std::nullopt;
        if (other) {
            at = other;
            continue;
        }
        if (!reference_scan::read_tag(text, at, tag)) return std::nullopt;
        const size_t tag_from = at;
        at = tag.end;
        if (tag.closing) {
            if (names.empty() || names.back() != tag.name) return std::nullopt;
            names.pop_back();
            scopes.close();
            if (skip_depth && scopes.depth() + 1 == skip_depth) {
                cuts.emplace_back(skip_from, tag.end);
                skip_depth = 0;
            }
            if (names.empty()) break;  // the root element ends the text that counts
            continue;
        }
        if (names.empty() && root_seen) return std::nullopt;  // a second root
        const bool root = !root_seen;
        root_seen = true;
        scopes.open(tag);
        if (!skip_depth) {
            std::vector<std::pair<size_t, size_t>> dropped;
            for (const reference_scan::attribute_t& attribute : tag.attributes)
                if (reference_scan::names_relationship(scopes, attribute) && gone(attribute.value))
                    dropped.emplace_back(attribute.from, attribute.to);
            if (!dropped.empty() && root) {
                cuts.insert(cuts.end(), dropped.begin(), dropped.end());
            } else if (!dropped.empty() && tag.empty) {
                cuts.emplace_back(tag_from, tag.end);
            } else if (!dropped.empty()) {
                skip_depth = scopes.depth();
                skip_from = tag_from;
            }
        }
        if (tag.empty) {
            scopes.close();
            if (names.empty()) break;
        } else {
            names.push_back(tag.name);
        }
    }
    if (!root_seen || !names.empty() || skip_depth || cuts.empty()) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (const auto& [cut_from, cut_to] : cuts) {
        out.append(text.substr(from, cut_from - from));
        from = cut_to;
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace kiv
