#include "dovan/parts/relationship_references.h"

#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/keyed_hash.h"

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
constexpr std::string_view markup_compatibility_namespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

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

// The namespace declarations of the elements open, over those in force
// where the text stands, looked up in a time that does not grow with the
// depth of the element or the number of prefixes bound around it.
//
// Bindings wait in a list, in order, and a lookup of a prefix that is not
// indexed reads the list innermost first, as long as the text has paid for
// that: each binding made and each lookup earn a few reads. Most texts bind
// few prefixes, or bind them where they use them, and hash nothing. Where a
// lookup would read more than was earned (prefixes bound deep, or many in
// force), every waiting binding is indexed instead: an indexed prefix leads
// to its innermost binding, which leads to the one it hides, and each of
// its later bindings joins the chain when it is made. So a prefix has
// either all its bindings in force indexed or all of them waiting, each
// binding is indexed at most once, and the reads stay within what was
// earned: the walk is linear in the text. A prefix leaves the index when
// its last binding goes out of scope, so the index holds no more than the
// bindings in force.
class scopes_t {
public:
    explicit scopes_t(std::span<const namespace_binding_t> outer) {
        for (const auto& [prefix, space] : outer) bind__(prefix, space);
    }
    void open(const tag_t& tag) {
        marks_.push_back(bindings_.size());
        for (const attribute_t& attribute : tag.attributes) {
            if (attribute.prefix == "xmlns") bind__(attribute.local, attribute.value);
            if (attribute.prefix.empty() && attribute.local == "xmlns") bind__({}, attribute.value);
        }
    }
    void close() {
        for (const size_t mark = marks_.back(); bindings_.size() > mark; bindings_.pop_back()) {
            const binding_t& binding = bindings_.back();
            if (!binding.innermost)
                waiting_.pop_back();
            else if (binding.hidden != none)
                *binding.innermost = binding.hidden;
            else
                innermost_.erase(binding.prefix);
        }
        marks_.pop_back();
    }
    size_t depth() const { return marks_.size(); }
    // The namespace a prefix stands for in the element just opened (the
    // empty prefix: the default namespace).
    std::string_view lookup(std::string_view prefix) {
        earned_ += reads_per_step;
        // An indexed prefix has no binding waiting.
        if (!innermost_.empty()) {
            if (const auto found = innermost_.find(prefix); found != innermost_.end())
                return bindings_[found->second].space;
        }
        if (waiting_.size() > earned_) {
            index_waiting__();
            const auto found = innermost_.find(prefix);
            return found == innermost_.end() ? std::string_view() : bindings_[found->second].space;
        }
        // A prefix not indexed has its innermost binding last among those
        // waiting, if it has one.
        for (size_t i = 1; i <= waiting_.size(); ++i) {
            const binding_t& binding = bindings_[waiting_[waiting_.size() - i]];
            if (binding.prefix == prefix) {
                earned_ -= i;
                return binding.space;
            }
        }
        earned_ -= waiting_.size();
        return {};
    }

private:
    static constexpr size_t none = static_cast<size_t>(-1);
    // The reads of waiting bindings a binding made and a lookup earn.
    static constexpr size_t reads_per_step = 8;
    struct binding_t {
        std::string_view prefix;
        std::string_view space;
        size_t hidden = none;          // the binding of the prefix it hides, once indexed
        size_t* innermost = nullptr;  // the prefix's entry in innermost_; null while waiting
    };

    void bind__(std::string_view prefix, std::string_view space) {
        earned_ += reads_per_step;
        bindings_.push_back(binding_t{prefix, space});
        if (!innermost_.empty()) {
            if (const auto found = innermost_.find(prefix); found != innermost_.end()) {
                index__(bindings_.size() - 1, found->second);
                return;
            }
        }
        waiting_.push_back(bindings_.size() - 1);
    }
    void index__(size_t at, size_t& innermost) {
        bindings_[at].hidden = innermost;
        bindings_[at].innermost = &innermost;
        innermost = at;
    }
    void index_waiting__() {
        for (const size_t at : waiting_) index__(at, innermost_.try_emplace(bindings_[at].prefix, none).first->second);
        waiting_.clear();
    }

    std::vector<binding_t> bindings_;  // in declaration order
    std::vector<size_t> waiting_;      // the bindings not indexed, in order
    size_t earned_ = 0;                // reads of waiting bindings not spent
    // By indexed prefix in force (which the text chooses: hashed under the
    // process's key), its innermost binding. An entry keeps its place when
    // the map grows or other entries leave, and its key, a view into the
    // text, stays valid while the walk lasts.
    std::unordered_map<std::string_view, size_t, keyed_text_hash> innermost_;
    std::vector<size_t> marks_;  // per open element: bindings_'s size before it
};

bool names_relationship(scopes_t& scopes, const attribute_t& attribute) {
    if (attribute.prefix.empty() || attribute.prefix == "xmlns") return false;
    const std::string_view space = scopes.lookup(attribute.prefix);
    return space == relationships_namespace || space == strict_relationships_namespace ||
           (space == office_namespace && attribute.local == "relid");
}

// The element tags of the text in order, each start tag with the scope it
// opens; false when the text cannot be followed to its end. A whole part
// (`fragment` false) ends with its root element; the elements of a fragment
// follow one another.
template <typename OnStart, typename OnEnd>
bool walk_tags(std::string_view text, std::span<const namespace_binding_t> outer, bool fragment, OnStart on_start,
               OnEnd on_end) {
    std::vector<std::string_view> names;  // the elements open
    scopes_t scopes(outer);
    bool root_seen = false;
    tag_t tag;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const size_t other = end_of_other_markup(text, at);
        if (other == std::string_view::npos) return false;
        if (other) {
            at = other;
            continue;
        }
        if (!read_tag(text, at, tag)) return false;
        const size_t tag_from = at;
        at = tag.end;
        if (tag.closing) {
            if (names.empty() || names.back() != tag.name) return false;
            names.pop_back();
            scopes.close();
            on_end(scopes.depth() + 1, tag_from, tag.end);
            if (names.empty() && !fragment) return true;  // the root element ends the text that counts
            continue;
        }
        if (names.empty() && root_seen && !fragment) return false;  // a second root
        const bool root = !root_seen && !fragment;
        root_seen = true;
        scopes.open(tag);
        on_start(tag, tag_from, scopes, root);
        if (tag.empty) {
            scopes.close();
            on_end(scopes.depth() + 1, tag.end, tag.end);
            if (names.empty() && !fragment) return true;
        } else {
            names.push_back(tag.name);
        }
    }
    return names.empty() && (root_seen || fragment);
}

bool blank(std::string_view text) {
    for (const char c : text)
        if (!is_space(c)) return false;
    return true;
}

// What an element must hold to be written at all: nothing, an element (a
// list of controls, of embedded objects or of consolidation sources, an
// extension, a markup-compatibility branch), or a markup-compatibility
// Choice (an AlternateContent).
enum class needs_t : unsigned char { nothing, element, choice };

struct element_kind_t {
    needs_t needs = needs_t::nothing;
    bool choice = false;  // a markup-compatibility Choice
};

element_kind_t kind_of(const tag_t& tag, scopes_t& scopes) {
    const size_t colon = tag.name.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : tag.name.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? tag.name : tag.name.substr(colon + 1);
    if ((local == "Choice" || local == "AlternateContent") && scopes.lookup(prefix) == markup_compatibility_namespace)
        return local == "Choice" ? element_kind_t{needs_t::element, true} : element_kind_t{needs_t::choice, false};
    if (local == "controls" || local == "oleObjects" || local == "dataRefs" || local == "ext")
        return {needs_t::element, false};
    return {};
}

// The text without the elements that name gone relationships; see the
// declarations. An element the removal leaves without what it must hold
// goes too, and so on outwards up to the first element that still holds
// something: a list of controls or embedded objects, an extension or a
// markup-compatibility Choice left without elements, an AlternateContent
// left without a Choice. In a fragment so does any element that held only
// elements and has no attribute but namespace declarations (a list such as
// customProperties), once every element it held went.
std::optional<std::string> drop_references(std::string_view text, std::span<const namespace_binding_t> outer,
                                           bool fragment, const std::function<bool(std::string_view id)>& gone) {
    std::vector<std::pair<size_t, size_t>> cuts;  // byte ranges left out, in order
    // The element being left out: its depth (0: none) and start.
    size_t skip_depth = 0;
    size_t skip_from = 0;
    // The elements open around the place read, and the end of the last tag.
    struct open_t {
        size_t from = 0;
        bool list = false;  // no attribute but namespace declarations
        bool text = false;
        bool lost = false;  // an element it held went
        element_kind_t kind;
        size_t kept = 0;     // the elements it holds that stay
        size_t choices = 0;  // the markup-compatibility Choices among them
    };
    std::vector<open_t> open;
    size_t last = 0;
    const auto on_start = [&](const tag_t& tag, size_t tag_from, scopes_t& scopes, bool root) {
        if (skip_depth) return;
        if (!open.empty() && !blank(text.substr(last, tag_from - last))) open.back().text = true;
        last = tag.end;
        std::vector<std::pair<size_t, size_t>> dropped;
        bool list = true;
        for (const attribute_t& attribute : tag.attributes) {
            if (names_relationship(scopes, attribute) && gone(attribute.value))
                dropped.emplace_back(attribute.from, attribute.to);
            if (attribute.prefix != "xmlns" && !(attribute.prefix.empty() && attribute.local == "xmlns")) list = false;
        }
        if (!dropped.empty() && !root) {
            skip_depth = scopes.depth();
            skip_from = tag_from;
            if (!open.empty()) open.back().lost = true;
            return;
        }
        cuts.insert(cuts.end(), dropped.begin(), dropped.end());
        open.push_back(open_t{tag_from, list && fragment, false, false, kind_of(tag, scopes), 0, 0});
    };
    const auto on_end = [&](size_t depth, size_t tag_from, size_t tag_end) {
        if (skip_depth) {
            if (depth != skip_depth) return;
            cuts.emplace_back(skip_from, tag_end);
            skip_depth = 0;
            last = tag_end;
            return;
        }
        open_t element = open.back();
        open.pop_back();
        if (!blank(text.substr(last, tag_from - last))) element.text = true;
        last = tag_end;
        // A whole part's root element stays whatever it lost.
        const bool root = open.empty() && !fragment;
        const bool emptied = element.lost && element.kept == 0 && !element.text;
        const bool goes = !root && ((emptied && (element.list || element.kind.needs == needs_t::element)) ||
                                    (element.lost && element.kind.needs == needs_t::choice && element.choices == 0));
        if (goes) {
            while (!cuts.empty() && cuts.back().first >= element.from) cuts.pop_back();
            cuts.emplace_back(element.from, tag_end);
            if (!open.empty()) open.back().lost = true;
        } else if (!open.empty()) {
            ++open.back().kept;
            if (element.kind.choice) ++open.back().choices;
        }
    };
    if (!walk_tags(text, outer, fragment, on_start, on_end) || skip_depth || cuts.empty()) return std::nullopt;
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

}  // namespace
}  // namespace reference_scan

std::optional<std::string> drop_relationship_references(std::string_view text,
                                                        const std::function<bool(std::string_view id)>& gone) {
    return reference_scan::drop_references(text, {}, false, gone);
}

std::optional<std::string> drop_kept_relationship_references(std::string_view text,
                                                             std::span<const namespace_binding_t> outer,
                                                             const std::function<bool(std::string_view id)>& gone) {
    return reference_scan::drop_references(text, outer, true, gone);
}

relationship_attributes_t::relationship_attributes_t(std::span<const namespace_binding_t> scope) : scope_(scope) {
    // A few bindings are read in place for each attribute.
    if (scope.size() <= 16) return;
    spaces_.reserve(scope.size());
    for (auto binding = scope.rbegin(); binding != scope.rend(); ++binding)
        spaces_.try_emplace(binding->first, binding->second);
}

bool relationship_attributes_t::names_relationship(std::string_view name) const {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view prefix = name.substr(0, colon);
    if (prefix == "xmlns") return false;
    std::optional<std::string_view> space;
    if (!spaces_.empty()) {
        if (const auto found = spaces_.find(prefix); found != spaces_.end()) space = found->second;
    } else {
        for (auto binding = scope_.rbegin(); binding != scope_.rend(); ++binding)
            if (binding->first == prefix) {
                space = binding->second;
                break;
            }
    }
    return space && (*space == reference_scan::relationships_namespace ||
                     *space == reference_scan::strict_relationships_namespace ||
                     (*space == reference_scan::office_namespace && name.substr(colon + 1) == "relid"));
}

namespace reference_scan {
namespace {

// Whether the text can hold an attribute that names a relationship: one of
// VML's o:relid, or one whose prefix the text binds to a relationships
// namespace (both URIs hold "relationships") or `outer` binds so. Most kept
// text (a note's box, a shape) holds none and is not walked.
bool may_name_relationships(std::string_view text, std::span<const namespace_binding_t> outer) {
    // Both words begin "rel": one pass finds either.
    for (size_t at = text.find("rel"); at != std::string_view::npos; at = text.find("rel", at + 3))
        if (text.substr(at).starts_with("relid") || text.substr(at).starts_with("relationships")) return true;
    for (const auto& [prefix, space] : outer) {
        if (prefix.empty() || (space != relationships_namespace && space != strict_relationships_namespace)) continue;
        for (size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1))
            if (at + prefix.size() < text.size() && text[at + prefix.size()] == ':') return true;
    }
    return false;
}

}  // namespace
}  // namespace reference_scan

void for_each_relationship_reference(std::string_view text, std::span<const namespace_binding_t> outer,
                                     const std::function<void(std::string_view id)>& named) {
    if (!reference_scan::may_name_relationships(text, outer)) return;
    const auto on_start = [&named](const reference_scan::tag_t& tag, size_t, reference_scan::scopes_t& scopes,
                                   bool) {
        for (const reference_scan::attribute_t& attribute : tag.attributes)
            if (reference_scan::names_relationship(scopes, attribute)) named(attribute.value);
    };
    reference_scan::walk_tags(text, outer, true, on_start, [](size_t, size_t, size_t) {});
}

}  // namespace kiv
