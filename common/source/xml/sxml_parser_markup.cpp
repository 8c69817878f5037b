// The markup readers of the XML parser: elements, attributes, text and
// references, end tags, declarations, processing instructions, comments,
// CDATA sections, DOCTYPE declarations and namespace prefixes.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "common/include/attr_lookup.h"
#include "common/include/errors.h"
#include "common/source/xml/sxml_parser_impl.h"
#include "common/source/xml/xml_namespaces.h"

namespace kiv::xml::sxml {

namespace {

using table_t = std::array<uint8_t, 256>;

// Evaluates the predicate for all 256 byte values at compile time, so that the scanning loops test
// a byte with one array read. The entries are 1 or 0; only lookup_digits is filled by hand,
// because it holds values and not answers.
template <typename Pred>
constexpr table_t make_table(Pred pred) {
    table_t t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = pred(static_cast<unsigned char>(c)) ? 1 : 0;
    return t;
}

constexpr bool ws(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// No name or data table accepts NUL, so every run over one of them stops at a NUL inside the chunk
// as well as at its own delimiters. The reader that made the run then decides whether the NUL is
// an error.
template <int N>
struct lookup_tables {
    static constexpr table_t lookup_whitespace = make_table([](unsigned char c) { return ws(c); });
    static constexpr table_t lookup_node_name = make_table(
        [](unsigned char c) { return c != 0 && !ws(c) && c != '/' && c != '>' && c != '?'; });
    // Unlike an element name, an attribute name also ends at '=', '<' and '!'. The '=' has to end
    // it so that a="1" is split into a name and a value.
    static constexpr table_t lookup_attribute_name = make_table([](unsigned char c) {
        return c != 0 && !ws(c) && c != '/' && c != '>' && c != '?' && c != '!' && c != '<' && c != '=';
    });
    // Text runs stop at a CR, which reads as LF (a CR LF pair as one LF);
    // value runs stop at every white space byte but the space, which reads as
    // a space (a CR LF pair as one space).
    static constexpr table_t lookup_text_pure_no_ws =
        make_table([](unsigned char c) { return c != 0 && c != '&' && c != '<' && c != '\r'; });
    static constexpr table_t lookup_text_pure_with_ws =
        make_table([](unsigned char c) { return c != 0 && c != '&' && c != '<' && !ws(c); });
    static constexpr table_t lookup_attribute_data_2_pure =
        make_table([](unsigned char c) { return c != 0 && c != '&' && c != '"' && (c == ' ' || !ws(c)); });
    static constexpr table_t lookup_attribute_data_1_pure =
        make_table([](unsigned char c) { return c != 0 && c != '&' && c != '\'' && (c == ' ' || !ws(c)); });
    // As the text tables, with '&' ordinary (references kept as written).
    static constexpr table_t lookup_text_raw =
        make_table([](unsigned char c) { return c != 0 && c != '<' && c != '\r'; });
    static constexpr table_t lookup_text_raw_with_ws =
        make_table([](unsigned char c) { return c != 0 && c != '<' && !ws(c); });
    static constexpr table_t lookup_attribute_data_2_raw =
        make_table([](unsigned char c) { return c != 0 && c != '"' && (c == ' ' || !ws(c)); });
    static constexpr table_t lookup_attribute_data_1_raw =
        make_table([](unsigned char c) { return c != 0 && c != '\'' && (c == ' ' || !ws(c)); });
    // Maps a byte to its digit value, 255 for a byte that is no hex digit. One test, value >=
    // base, then ends a number in either base: 'a' gives 10, which ends a decimal number and
    // continues a hexadecimal one, while ';' gives 255 and ends both.
    static constexpr table_t lookup_digits = [] {
        table_t t{};
        for (int c = 0; c < 256; ++c) {
            uint8_t v = 255;
            if (c >= '0' && c <= '9') v = static_cast<uint8_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v = static_cast<uint8_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v = static_cast<uint8_t>(c - 'A' + 10);
            t[static_cast<size_t>(c)] = v;
        }
        return t;
    }();
};

using tables = lookup_tables<0>;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise become a
// negative value and index outside the table.
inline bool in(const table_t& t, char c) { return t[static_cast<unsigned char>(c)] != 0; }

// Skips white space; runs to end at most.
inline const char* skip_ws(const char* p, const char* end) {
    while (p < end && in(tables::lookup_whitespace, *p)) ++p;
    return p;
}

// Position of the first ':' after the first byte of [name, name + length), 0 when none.
inline uint32_t prefix_of(const char* name, size_t length) {
    // The search starts at the second byte, so a leading colon separates nothing: "r:id" gives 1,
    // ":id" gives 0. The length test comes first so that name + 1 and length - 1 stay in range for
    // an empty name.
    if (length < 2) return 0;
    const void* colon = std::memchr(name + 1, ':', length - 1);
    return colon ? static_cast<uint32_t>(static_cast<const char*>(colon) - name) : 0;
}

// Appends the text with each CR LF pair and each lone CR read as LF.
void append_line_ends(std::string& out, const char* text, size_t length) {
    // Copies whole runs between CRs instead of single bytes. "a\r\nb\rc" is appended as "a\nb\nc":
    // the LF after a CR is passed over, and the bound is tested first because the text may end
    // with the CR.
    const char* const end = text + length;
    for (const char* p = text; p < end;) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (!cr) {
            out.append(p, end);
            return;
        }
        out.append(p, cr);
        out += '\n';
        p = cr + 1;
        if (p < end && *p == '\n') ++p;
    }
}

// The text includes the semicolon, so "&amp" without one matches no entry and its '&' stays an
// ordinary byte.
struct entity_t {
    std::string_view text;  // after the '&'
    char value;
};
constexpr entity_t entities[] = {
    {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''},
};

// Sets the depth and the depth-2 ancestor of a node just linked under its
// parent (or at the top), so that readers find both without walking up.
void link_depth(xml_node_t* node) {
    // The parent must have been linked before, since its depth and top are read here. A root gets
    // depth 1 and a null top, its child gets depth 2 and itself as top, and a grandchild at depth
    // 3 copies that child from its parent.
    const xml_node_t* parent = node->parent;
    node->depth = parent ? parent->depth + 1 : 1;
    node->top = node->depth == 2 ? node : parent ? parent->top : nullptr;
}

// Whether the readers read every namespace a Choice's Requires lists (by the
// prefixes names take while a part is read): the spreadsheet and drawing
// vocabularies, relationships, and the 2009 spreadsheet extensions. A Choice
// that lists none requires nothing.
bool choice_requires_read(const xml_node_t* choice) {
    static constexpr std::string_view read[] = {"r", "mc", "a", "xdr", "xm", "x14", "x14ac"};
    // rename_node__ has already rewritten this value when it runs, because append_node__ comes
    // after it in parse_element__. The list below is therefore compared with output prefixes and
    // not with whatever prefixes the text declared.
    const char* text = get_attr_value("Requires", choice->attributes);
    std::string_view rest = text ? text : "";
    while (!rest.empty()) {
        // Takes one prefix at a time. For "x14 foo" the first pass accepts "x14", the second finds
        // "foo" missing from the list and answers false. Repeated blanks give empty prefixes,
        // which are ignored.
        const size_t blank = rest.find_first_of(" \t\n\r");
        const std::string_view prefix = rest.substr(0, blank);
        if (!prefix.empty() && std::find(std::begin(read), std::end(read), prefix) == std::end(read)) return false;
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
    }
    return true;
}

// Whether two of a start tag's `count` attributes may have one name: a few
// whose names all begin differently (a cell's r, s and t) cannot.
inline bool may_share_a_name(const node_attr_t* list, size_t count) {
    // This is only a filter before drop_repeated_attributes__: true may still mean that no name is
    // repeated, but false must be certain. With up to 4 attributes at most 6 pairs are compared by
    // first byte; a longer list goes straight to the full look.
    if (count > 4) return true;
    for (const node_attr_t* a = list; a; a = a->next)
        for (const node_attr_t* b = a->next; b; b = b->next)
            if (a->name[0] == b->name[0]) return true;
    return false;
}

// Marks an element of the mc namespace below the root's children that is a
// block (mc:AlternateContent) or one of a block's branches.
void mark_alternate_element(xml_node_t* node) {
    xml_node_t* parent = node->parent;
    const std::string_view name = node->name;
    const bool block = name == "mc:AlternateContent";
    const bool choice = !block && name == "mc:Choice";
    const bool fallback = !block && !choice && name == "mc:Fallback";
    // A branch counts only as the direct child of an element that was itself marked as a block. An
    // mc:Choice anywhere else, or one below an mc:AlternateContent at depth 2, is left an ordinary
    // element.
    if (!block && !((choice || fallback) && parent && (parent->alternate & alternate_wrapper) &&
                    std::string_view(parent->name) == "mc:AlternateContent"))
        return;
    node->alternate |= alternate_wrapper;
    // The count stops at 255. Without the test, one more nested wrapper would wrap the byte to 0
    // and the node would look as if it lay outside every block.
    if (node->wrappers < 255) ++node->wrappers;
    if (block) return;
    // The first branch that can be read is; the others are passed over.
    if (parent->alternate & alternate_chosen) {
        node->alternate |= alternate_passed;
    } else if (choice && !choice_requires_read(node)) {
        node->alternate |= alternate_passed;
        parent->alternate |= alternate_unread;
    } else {
        parent->alternate |= alternate_chosen;
    }
}

// Marks a linked node for markup compatibility (alternate_wrapper, ...): it
// takes its parent's marks, which are none outside every block (a new node
// has none), and only an element named in the mc namespace can be a block
// or a branch.
inline void mark_alternate_content(xml_node_t* node) {
    // Only alternate_passed is inherited, as it holds for the whole subtree. The wrapper, chosen
    // and unread bits describe the one element they stand on and must not reach its children. The
    // count is copied here and raised in mark_alternate_element for a wrapper itself.
    if (const xml_node_t* parent = node->parent; parent && (parent->alternate | parent->wrappers)) {
        node->alternate = uint8_t(parent->alternate & alternate_passed);
        node->wrappers = parent->wrappers;
    }
    // Cheap tests on fields already set keep the string comparisons away from nearly every node.
    // They read depth and prefix_length, so link_depth must have run before and the name must have
    // its final prefix.
    if (node->prefix_length == 2 && node->name[0] == 'm' && node->name[1] == 'c' && node->depth >= 3 &&
        node->type <= 1)
        mark_alternate_element(node);
}

}  // namespace

// ---------------------------------------------------------------- helpers

bool sxml_parser::impl::starts_with__(const char* p, std::string_view literal, bool ignore_case) const {
    // Compares what is there before complaining about what is not. With "[CDATA[" as the literal,
    // a chunk ending in "[CD" throws incomplete_data, while one ending in "[ab" answers false at
    // once. With ignore_case only the text is lowered, so the literal must be given in lower case.
    const size_t available = static_cast<size_t>(m_end - p);
    const size_t n = literal.size() < available ? literal.size() : available;
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (ignore_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != literal[i]) return false;
    }
    if (n < literal.size()) throw incomplete_data{};
    return true;
}

// Returns where the terminator starts, which is the end of the body, and moves the cursor behind
// it. The cursor stays untouched on every throw, so a caller can read the construct again from its
// start. With nul_fails a NUL before the terminator is an error; without it NULs are passed over
// as content.
const char* sxml_parser::impl::scan_to__(const char*& cursor, std::string_view terminator,
                                         bool nul_fails, const char* construct) {
    const char* p = cursor;
    const char first = terminator[0];
    for (;;) {
        if (p >= m_end) throw incomplete_data{};
        if (nul_fails) {
            while (p < m_end && *p != first && *p != '\0') ++p;
            if (p < m_end && *p == '\0') fail__(p, "unexpected end of data: {}" + excerpt__(construct));
        } else {
            const void* hit = std::memchr(p, first, static_cast<size_t>(m_end - p));
            p = hit ? static_cast<const char*>(hit) : m_end;
        }
        if (p >= m_end) throw incomplete_data{};
        // Fewer bytes are left than the terminator has. When they match its beginning, as "--"
        // does for "-->", the rest may come with the next chunk; otherwise the search goes on in
        // the remaining bytes.
        if (static_cast<size_t>(m_end - p) < terminator.size()) {
            if (std::memcmp(p, terminator.data(), static_cast<size_t>(m_end - p)) == 0)
                throw incomplete_data{};
            ++p;
            continue;
        }
        if (std::memcmp(p, terminator.data(), terminator.size()) == 0) {
            cursor = p + terminator.size();
            return p;
        }
        // Moves on by a single byte, because a terminator may begin inside a failed match. In
        // "x--->" the first try sees "---", the next one sees "-->", and the body is "x-".
        ++p;
    }
}

void sxml_parser::impl::add_namespace_prefix__(const char* text, size_t length) {
    if (length == 0) return;
    // The vector and the set are filled together from the first prefix on, so the set is complete
    // when the size passes few_names and the look-up changes over to it. The emplace result then
    // tells a new prefix from a known one. A start tag that is read again adds its prefixes again,
    // which changes nothing.
    if (m_prefixes.size() > few_names) {
        if (m_prefix_set.emplace(text, length).second) m_prefixes.emplace_back(text, length);
        return;
    }
    if (get_defined_prefix__(text, length)) return;
    m_prefixes.emplace_back(text, length);
    m_prefix_set.emplace(text, length);
}

bool sxml_parser::impl::get_defined_prefix__(const char* text, size_t length) const {
    // A few prefixes (the usual case) are compared in turn; many are looked up.
    if (m_prefixes.size() > few_names) return m_prefix_set.find(std::string_view(text, length)) != m_prefix_set.end();
    for (const auto& prefix : m_prefixes)
        if (prefix.size() == length && std::memcmp(prefix.data(), text, length) == 0) return true;
    return false;
}

const char* sxml_parser::impl::skip_text_markup__(const char* p, text_markup kind) {
    // Steps over the opening, "<!--" or "<?", before the search. Otherwise "<!-->" would be taken
    // as a whole comment, its own dashes serving as the end.
    const char* cursor = p + (kind == text_markup::comment ? 4 : 2);
    scan_to__(cursor, kind == text_markup::comment ? "-->" : "?>", false, p);
    return cursor;
}

// ---------------------------------------------------------------- namespaces

void sxml_parser::impl::push_binding__(std::string_view prefix, std::string_view uri, uint32_t depth) {
    // The new binding becomes the innermost of its prefix and remembers the one it hides. If a
    // prefix is bound at index 0 and again at index 3, the map goes from 0 to 3 and shadowed is 0,
    // which pop_binding__ puts back. The output stays empty until settle_bindings__ has seen all
    // declarations of the element.
    const size_t index = m_bindings.size();
    auto [top, added] = m_binding_top.try_emplace(prefix, index);
    const size_t shadowed = added ? npos : top->second;
    top->second = index;
    m_bindings.push_back(binding_t{prefix, uri, {}, depth, shadowed, false, false});
}

void sxml_parser::impl::pop_binding__() {
    // Undoes exactly one push_binding__, so bindings must go in reverse order. The map hashes and
    // compares the prefix text, which lies in the arena: the declaring element's memory must still
    // be there when this runs.
    const binding_t& b = m_bindings.back();
    // A binding that was never settled has renamed false, so dropping it after a failed start tag
    // leaves the counter right.
    if (b.renamed) --m_renamed;
    if (b.shadowed == npos) {
        m_binding_top.erase(b.prefix);
    } else {
        const auto top = m_binding_top.find(b.prefix);
        if (top != m_binding_top.end()) top->second = b.shadowed;
    }
    m_bindings.pop_back();
}

std::string_view sxml_parser::impl::marked_prefix__(std::string_view prefix) {
    if (prefix.empty()) return "ns_";
    // With a null text allocate_string only reserves space, which is filled here: "r" becomes
    // "r_". The result has no terminating NUL and must be used as a view with its length.
    char* out = m_pool.allocate_string(nullptr, prefix.size() + 1);
    std::memcpy(out, prefix.data(), prefix.size());
    out[prefix.size()] = '_';
    return {out, prefix.size() + 1};
}

void sxml_parser::impl::settle_bindings__(size_t first, std::string_view element_prefix) {
    // Runs once for each element, after its attributes are read and before any name is renamed.
    // The first pass gives each binding its output on its own; the later passes solve clashes and
    // count the renamed ones. A second run over the same bindings would count them twice in
    // m_renamed.
    for (size_t i = first; i < m_bindings.size(); ++i) {
        binding_t& b = m_bindings[i];
        const char* known = b.uri.empty() ? nullptr : canonical_prefix(b.uri);
        b.known = known != nullptr;
        if (b.uri.empty()) {
            // An undeclared default namespace: names without namespace stay.
            b.output = b.prefix;
        } else if (known) {
            b.output = known;
        } else if (is_canonical_prefix(b.prefix)) {
            // A known prefix (or the default) bound elsewhere must not read as the known one.
            b.output = marked_prefix__(b.prefix);
        } else {
            b.output = b.prefix;
        }
    }
    // Two declarations of one element that would give one prefix to two
    // namespaces (the spreadsheet, package-relationship and content-type
    // namespaces all read without prefix): the one the element's own name
    // uses keeps it, else the first; the others keep their own prefix, marked.
    // Only the listed namespaces take a prefix not their own, so only their
    // few prefixes can be given twice.
    if (m_bindings.size() - first > 1) {
        // Maps an output prefix to the index of the binding that keeps it. The first binding takes
        // it and gives it up only to one whose prefix is that of the element's own name.
        std::unordered_map<std::string_view, size_t, text_hash, std::equal_to<>> holder;
        for (size_t i = first; i < m_bindings.size(); ++i) {
            if (!m_bindings[i].known) continue;
            auto [it, added] = holder.try_emplace(m_bindings[i].output, i);
            if (!added && m_bindings[i].prefix == element_prefix && m_bindings[it->second].prefix != element_prefix)
                it->second = i;
        }
        std::vector<size_t> marked;
        for (size_t i = first; i < m_bindings.size() && !holder.empty(); ++i) {
            if (!m_bindings[i].known) continue;
            const size_t kept = holder.find(m_bindings[i].output)->second;
            // Two prefixes for the same URI may share the output, as names from both mean the same
            // namespace; rename_node__ then removes the doubled declaration. For different URIs
            // the loser is marked: if the default namespace and "p" both read without prefix and
            // the element is "p:x", "p" keeps the empty output and the default becomes "ns_".
            if (kept != i && m_bindings[kept].uri != m_bindings[i].uri) marked.push_back(i);
        }
        for (const size_t i : marked) m_bindings[i].output = marked_prefix__(m_bindings[i].prefix);
    }
    for (size_t i = first; i < m_bindings.size(); ++i) {
        binding_t& b = m_bindings[i];
        // m_renamed must equal the number of bindings with this flag, because a count of 0 lets
        // parse_element__ and parse_end_label__ skip renaming altogether.
        b.renamed = b.output != b.prefix;
        if (b.renamed) ++m_renamed;
    }
}

const sxml_parser::impl::binding_t* sxml_parser::impl::find_binding__(std::string_view prefix) const {
    // Searching backwards meets the innermost binding first, which is the answer the map gives for
    // longer lists. The pointer leads into m_bindings and must not be kept across a push or pop.
    if (m_bindings.size() <= few_names) {
        for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
            if (it->prefix == prefix) return &*it;
        return nullptr;
    }
    const auto top = m_binding_top.find(prefix);
    return top == m_binding_top.end() ? nullptr : &m_bindings[top->second];
}

bool sxml_parser::impl::default_renamed__() const {
    // With no renamed binding in scope the answer is known without a search. Otherwise unprefixed
    // names change only when a default namespace is bound and its output is not empty, as an empty
    // output leaves them as written.
    if (!m_renamed) return false;
    const binding_t* b = find_binding__({});
    return b && !b->output.empty();
}

std::string_view sxml_parser::impl::output_name__(std::string_view name, uint32_t prefix_length) {
    // A prefix_length of 0 looks up the default namespace. That is right for element names but not
    // for attributes, which take no default namespace, so rename_node__ calls this only for
    // attributes with a prefix.
    const std::string_view prefix = name.substr(0, prefix_length);
    const binding_t* b = find_binding__(prefix);
    // Returning the very same view is the sign for "unchanged": callers compare data() and not the
    // text. A changed name lives in m_name_scratch and is overwritten by the next changed one, so
    // it has to be copied before another call.
    if (!b || b->output == prefix) return name;
    const std::string_view local = prefix_length ? name.substr(prefix_length + 1) : name;
    m_name_scratch.assign(b->output);
    if (!m_name_scratch.empty()) m_name_scratch += ':';
    m_name_scratch.append(local);
    return m_name_scratch;
}

void sxml_parser::impl::rename_node__(xml_node_t* node, size_t first) {
    // Makes the permanent, NUL-terminated copy that names and values of the tree need. The old
    // text stays in the arena unused until the arena is rewound or cleared; bindings still view
    // the old declaration names.
    auto copy = [this](std::string_view text) {
        char* out = m_pool.allocate_string(nullptr, text.size() + 1);
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = '\0';
        return out;
    };
    const std::string_view element_name = node->name;
    const uint32_t element_prefix = prefix_of(element_name.data(), element_name.size());
    const std::string_view renamed = output_name__(element_name, element_prefix);
    // Different addresses mean that output_name__ built a new name. The prefix fields must follow
    // it: "x:worksheet" renamed to "worksheet" ends with prefix_length 0 and has_prefix 0.
    if (renamed.data() != element_name.data()) {
        node->name = copy(renamed);
        node->prefix_length = prefix_of(node->name, renamed.size());
        node->has_prefix = node->prefix_length ? 1 : 0;
    }
    // Markup-compatibility attributes that list prefixes.
    const std::string_view name_now = node->name;
    const bool choice = name_now == "mc:Choice";
    // The element's declarations made its bindings from `first` on, in the
    // order written; its attribute list runs from the last written.
    size_t declared = m_bindings.size();
    std::unordered_set<std::string_view, text_hash, std::equal_to<>> renamed_declarations;
    for (node_attr_t* a = node->attributes; a; a = a->next) {
        const std::string_view name = a->name;
        if (name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':')) {
            if (declared <= first) continue;
            // Walking the attributes from the last written pairs each declaration with its binding
            // by counting down. This works only while every declaration of the tag is still in the
            // list, which is why drop_repeated_attributes__ leaves repeated ones alone.
            const binding_t& b = m_bindings[--declared];
            if (b.output == b.prefix) continue;
            m_name_scratch.assign("xmlns");
            if (!b.output.empty()) m_name_scratch.append(":").append(b.output);
            a->name = copy(m_name_scratch);
            renamed_declarations.insert(a->name);
            continue;
        }
        // Unprefixed attributes have length 0 here and so do "xml:" names, so both keep their
        // names.
        if (a->prefix_length) {
            const std::string_view out = output_name__(name, a->prefix_length);
            if (out.data() != name.data()) {
                a->name = copy(out);
                a->prefix_length = prefix_of(a->name, out.size());
            }
        }
        const std::string_view attr = a->name;
        if (!a->value || !(attr == "mc:Ignorable" || attr == "mc:MustUnderstand" || (choice && attr == "Requires")))
            continue;
        // Each listed prefix as its binding renames it.
        std::string listed;
        bool changed = false;
        std::string_view rest = a->value;
        while (!rest.empty()) {
            const size_t blank = rest.find_first_of(" \t\n\r");
            const std::string_view token = rest.substr(0, blank);
            if (!token.empty()) {
                const binding_t* b = find_binding__(token);
                // A prefix whose output is empty stays as written, since a list of prefixes cannot
                // name the empty one. With "n1" bound to a namespace that reads "x14", the value
                // "n1 foo" becomes "x14 foo"; "foo" without binding is copied unchanged.
                const bool renames = b && b->output != token && !b->output.empty();
                if (!listed.empty()) listed += ' ';
                listed.append(renames ? std::string_view(b->output) : token);
                changed = changed || renames;
            }
            rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
        }
        // Blanks between the prefixes are reduced to single spaces in the new list, so the value
        // is replaced only when a prefix really changed.
        if (changed) a->value = copy(listed);
    }
    if (renamed_declarations.empty()) return;
    // Two declarations renamed alike declare the same: the later one goes.
    std::unordered_set<std::string_view, text_hash, std::equal_to<>> seen;
    // The list starts with the last declaration written, so of several with one name that one
    // stays and those written before it are unlinked. Names that no renaming produced are never
    // removed here.
    for (node_attr_t** link = &node->attributes; *link;) {
        const std::string_view name = (*link)->name;
        if (!renamed_declarations.contains(name) || seen.insert(name).second)
            link = &(*link)->next;
        else
            *link = (*link)->next;
    }
}

void sxml_parser::impl::close_scope__(uint32_t depth) {
    while (!m_bindings.empty() && m_bindings.back().depth >= depth) pop_binding__();
}

void sxml_parser::impl::append_node__(xml_node_t*& current, xml_node_t* node) {
    // Keeps the tree in order through current alone. A closed current has a following sibling to
    // come; an open one has no linked child yet, so first_child can be set without looking. That
    // holds because current moves to every node appended and returns to an element only when its
    // end tag closes it.
    if (!current) {
        node->type = 0;
    } else if (current->closed) {
        node->parent = current->parent;
        node->previous_sibling = current;
        current->next_sibling = node;
    } else {
        node->parent = current;
        current->first_child = node;
    }
    // The depth must be set before the marks, which test it. The text node's turn comes after its
    // element's, as it copies depth, top and marks from it.
    link_depth(node);
    mark_alternate_content(node);
    // The element's text node, made before the element was linked.
    if (node->first_child) {
        link_depth(node->first_child);
        mark_alternate_content(node->first_child);
    }
    current = node;
}

void sxml_parser::impl::insert_coded_character__(std::string& out, const char* reference,
                                                 uint32_t cp, int flags) {
    // Only the low eight bits are kept in this mode: 0x141 gives the byte 0x41. 0x100 fails just
    // like 0, because its low byte would put a NUL into a NUL-terminated text.
    if (flags & sxml_byte_references) {
        if ((cp & 0xFF) == 0)
            fail__(reference, "invalid numeric character entity: {}" + excerpt__(reference));
        out += static_cast<char>(cp & 0xFF);
        return;
    }
    if (cp == 0 || cp > 0x10FFFF)
        fail__(reference, "invalid numeric character entity: {}" + excerpt__(reference));
    // Encodes as UTF-8 with one to four bytes. For 0x20AC the third case applies: 0xE0 | 2 is E2,
    // 0x80 | 2 is 82 and 0x80 | 0x2C is AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Decodes one reference at p ('&'); appends its text to out and returns the
// position after it, or null when p holds no recognised reference (then the
// '&' is an ordinary byte). Character references call back for the encoding.
template <typename Impl>
const char* decode_reference(Impl& self, const char* p, const char* end, std::string& out) {
    const char* q = p + 1;
    if (q < end && *q == '#') {
        ++q;
        unsigned base = 10;
        if (q < end && *q == 'x') {
            base = 16;
            ++q;
        }
        uint32_t value = 0;
        bool too_big = false;
        for (;;) {
            // The digits run up to the chunk's end, so more of them may follow in the next chunk.
            // Past the loop q therefore always points at a readable byte.
            if (q >= end) throw typename Impl::incomplete_data{};
            const uint8_t d = tables::lookup_digits[static_cast<unsigned char>(*q)];
            if (d >= base) break;
            // Tested before the multiplication and never reset, so a long number that wraps around
            // 32 bits cannot come back as a valid code point. The largest value not yet marked,
            // 0x10FFFF, times 16 plus 15 still fits. With byte references the wrapped value is
            // used, as wrapping does not alter its low eight bits.
            if (value > 0x10FFFF) too_big = true;
            value = value * base + d;
            ++q;
        }
        if (value > 0x10FFFF) too_big = true;
        uint32_t cp = value;
        if (too_big && !(self.m_flags & sxml_byte_references)) cp = 0xFFFFFFFFu;
        // Comes before the check for the semicolon, so "&#;" is reported as an invalid entity (its
        // value is 0) and "&#65 " as a missing ';'.
        self.insert_coded_character__(out, p, cp, self.m_flags);
        if (*q != ';') self.fail__(q, "expected ';': {}" + self.excerpt__(q));
        return q + 1;
    }
    // An entity cut off by the chunk's end, such as "&am", matches nothing and is treated as plain
    // text for the moment. No harm comes of it: the callers then reach m_end before their
    // delimiter, throw incomplete_data and read the text again with more bytes.
    const size_t available = static_cast<size_t>(end - q);
    for (const auto& e : entities) {
        if (available >= e.text.size() && std::memcmp(q, e.text.data(), e.text.size()) == 0) {
            out += e.value;
            return q + e.text.size();
        }
    }
    return nullptr;
}

}  // namespace

std::string_view sxml_parser::impl::read_value__(const char*& cursor, char quote) {
    // A value without references, tabs or line ends comes back as a view of the chunk, without a
    // copy; any other is built in m_scratch. Either way the caller must copy it before the next
    // read. The cursor ends on the closing quote and not behind it.
    const bool raw = (m_flags & sxml_no_references) != 0;
    const table_t& plain = quote == '"'
        ? (raw ? tables::lookup_attribute_data_2_raw : tables::lookup_attribute_data_2_pure)
        : (raw ? tables::lookup_attribute_data_1_raw : tables::lookup_attribute_data_1_pure);
    const char* p = cursor;
    const char* const start = p;
    while (p < m_end && in(plain, *p)) ++p;
    if (p >= m_end) throw incomplete_data{};
    if (*p == quote) {
        cursor = p;
        return {start, static_cast<size_t>(p - start)};
    }
    // The slow path starts with the plain run already scanned. From here "a&amp;b\r\nc" becomes
    // "a&b c": the reference gives one byte and the CR LF pair one space.
    m_scratch.assign(start, p);
    for (;;) {
        if (p >= m_end) throw incomplete_data{};
        const char c = *p;
        if (c == quote) break;
        if (c == '\0') fail__(p, "expected ' or \": " + excerpt__(p));
        if (c == '\t' || c == '\n' || c == '\r') {
            // A line end or tab written as such is a space; a reference keeps it.
            ++p;
            if (c == '\r') {
                // A CR as the chunk's last byte cannot be judged: an LF at the start of the next
                // chunk would belong to the same line end and must not give a second space.
                if (p >= m_end) throw incomplete_data{};
                if (*p == '\n') ++p;
            }
            m_scratch += ' ';
            continue;
        }
        if (c == '&' && !raw) {
            const char* next = decode_reference(*this, p, m_end, m_scratch);
            if (next) {
                p = next;
                continue;
            }
            m_scratch += '&';
            ++p;
            continue;
        }
        const char* run = p;
        while (p < m_end && in(plain, *p)) ++p;
        m_scratch.append(run, p);
    }
    cursor = p;
    return m_scratch;
}

// ---------------------------------------------------------------- dispatch

xml_node_t* sxml_parser::impl::parse_node__(xml_node_t*& current, const char*& cursor) {
    // The cursor stands just behind the '<'. The result is null for markup that makes no node,
    // with the cursor moved past it. An end tag returns the element it closed, which was made
    // earlier and is now met a second time.
    const char* p = cursor;
    if (p >= m_end) throw incomplete_data{};
    const char c = *p;
    if (c == '?') {
        if (starts_with__(p + 1, "xml", true)) {
            if (p + 4 >= m_end) throw incomplete_data{};
            // The white space tells the declaration from a processing instruction whose target
            // only begins with these letters: "<?xml-stylesheet" falls through to parse_pi__.
            if (in(tables::lookup_whitespace, p[4])) {
                cursor = p + 5;
                return parse_xml_declaration__(cursor);
            }
        }
        cursor = p + 1;
        return parse_pi__(cursor);
    }
    if (c == '!') {
        if (starts_with__(p + 1, "--", false)) {
            cursor = p + 3;
            return parse_comment__(cursor);
        }
        if (starts_with__(p + 1, "[CDATA[", false)) {
            cursor = p + 8;
            return parse_cdata__(cursor);
        }
        if (starts_with__(p + 1, "DOCTYPE", false)) {
            if (p + 8 >= m_end) throw incomplete_data{};
            if (in(tables::lookup_whitespace, p[8])) {
                cursor = p + 9;
                return parse_doctype__(cursor);
            }
        }
        // Other markup beginning with "<!" is passed over up to the next '>' and leaves no trace
        // in the tree.
        const void* close = std::memchr(p, '>', static_cast<size_t>(m_end - p));
        if (!close) throw incomplete_data{};
        cursor = static_cast<const char*>(close) + 1;
        return nullptr;
    }
    if (c == '/') {
        // An end tag belongs to the open current node or, when that is closed, to its parent. A
        // null result means that nothing is open. In "<a><b/></a>" current is the closed b when
        // "</a>" arrives, and its parent a is closed.
        xml_node_t* element = current && !current->closed ? current : (current ? current->parent : nullptr);
        if (!element) fail__(p, "end tag mismatch: " + excerpt__(p));
        const char* q = p;
        if (!parse_end_label__(element, q)) fail__(p, "end tag mismatch: " + excerpt__(p));
        element->closed = 1;
        // The scope ends only after parse_end_label__ has compared the name, since a renamed
        // element's end tag needs the element's own declarations to be renamed alike. Afterwards
        // current is the closed element, so the next node becomes its sibling.
        if (!m_bindings.empty() && m_bindings.back().depth >= element->depth) close_scope__(element->depth);
        current = element;
        cursor = q;
        return element;
    }
    return parse_element__(current, cursor);
}

// ---------------------------------------------------------------- elements

xml_node_t* sxml_parser::impl::parse_element__(xml_node_t*& current, const char*& cursor) {
    // Reads the start tag and, where it can, the content up to the end tag or the first child. The
    // order is fixed: attributes with their declarations, prefix check on the names as written,
    // settling, renaming, content. The node is linked last, so a failure before that leaves the
    // tree as it was.
    const char* p = cursor;
    const char* const name = p;
    if (p >= m_end) throw incomplete_data{};
    if (!in(tables::lookup_node_name, *p)) fail__(p, "expected element name: " + excerpt__(p));
    while (p < m_end && in(tables::lookup_node_name, *p)) ++p;
    if (p >= m_end) throw incomplete_data{};
    const size_t name_length = static_cast<size_t>(p - name);
    const uint32_t prefix = prefix_of(name, name_length);

    const bool namespaces = (m_flags & sxml_canonical_prefixes) != 0;
    const size_t bindings_before = m_bindings.size();
    // The depth the element takes once linked (append_node__).
    const uint32_t depth = !current ? 1 : current->closed ? current->depth : current->depth + 1;
    // Allocated before everything else of the element. Name, attributes, marked prefixes and text
    // all lie behind it in the arena, so the single erase_node in the handler below releases them
    // together.
    xml_node_t* node = m_pool.allocate_node();
    try {
        m_pool.allocate_node_name(node, name, name_length);
        p = skip_ws(p, m_end);
        // Switches on the recording of bindings in parse_node_attributes__. It is 0 at other
        // times, so the pseudo-attributes of an XML declaration never enter the namespace scope.
        m_declaring_depth = namespaces ? depth : 0;
        parse_node_attributes__(node, p);
        m_declaring_depth = 0;
        if (prefix) {
            node->has_prefix = 1;
            node->prefix_length = prefix;
            if ((m_flags & sxml_check_prefixes) &&
                !(name_length >= 4 && std::memcmp(name, "xml:", 4) == 0) &&
                !get_defined_prefix__(name, prefix))
                fail__(p, "invalid namespace prefix in element: " + excerpt__(p));
        }
        if (namespaces) {
            if (m_bindings.size() > bindings_before)
                settle_bindings__(bindings_before, std::string_view(name, prefix));
            // Without a current node this is the document element. The look-up uses the prefix as
            // written, because bindings are found by it and not by their output.
            if (!current) {
                const binding_t* b = find_binding__(std::string_view(name, prefix));
                m_document_namespace = b ? std::string(b->uri) : std::string();
            }
            if (m_renamed) rename_node__(node, bindings_before);
        }
        if (p >= m_end) throw incomplete_data{};
        if (*p == '/') {
            if (p + 1 >= m_end) throw incomplete_data{};
            if (p[1] != '>') fail__(p + 1, "expected >: " + excerpt__(p + 1));
            node->closed = 1;
            p += 2;
        } else if (*p == '>') {
            ++p;
            // Set before the content is read, so it marks the end of the start tag even when the
            // content is then read past it.
            m_tag_end = p;
            parse_node_contents__(node, p);
        } else {
            fail__(p, "expected > or />: " + excerpt__(p));
        }
    } catch (...) {
        m_declaring_depth = 0;
        // The element is read again from its start: its declarations go.
        while (m_bindings.size() > bindings_before) pop_binding__();
        // The bindings were dropped first because their texts lie in the memory released here, and
        // dropping one reads its prefix. The exception is passed on after that, incomplete_data
        // included, with the cursor still at the element's name.
        m_pool.erase_node(node);
        throw;
    }
    // An element that is complete already will get no call through the end tag branch of
    // parse_node__, so its declarations must leave the scope here, before the next sibling is
    // read.
    if (node->closed && m_bindings.size() > bindings_before) close_scope__(depth);
    // Makes the element current. If it is open and has leading text, current then moves on to that
    // closed text node; otherwise the first child would be linked as first_child and the text
    // would be lost from the tree. The element itself is still what is returned.
    append_node__(current, node);
    // Mixed content: the children follow the element's leading text.
    if (!node->closed && node->first_child) current = node->first_child;
    cursor = p;
    return node;
}

void sxml_parser::impl::parse_node_attributes__(xml_node_t* node, const char*& cursor) {
    const char* p = cursor;
    size_t count = 0;
    // Ends at the first byte that cannot begin an attribute name and leaves it to the caller, who
    // knows whether "/>", ">" or "?>" may follow. Reaching the chunk's end here is no error
    // either; the callers test for it.
    while (p < m_end && in(tables::lookup_attribute_name, *p)) {
        ++count;
        const char* const name = p;
        while (p < m_end && in(tables::lookup_attribute_name, *p)) ++p;
        const size_t name_length = static_cast<size_t>(p - name);
        p = skip_ws(p, m_end);
        if (p >= m_end) throw incomplete_data{};
        if (*p != '=') fail__(p, "expected =: " + excerpt__(p));
        p = skip_ws(p + 1, m_end);
        if (p >= m_end) throw incomplete_data{};
        const char quote = *p;
        if (quote != '"' && quote != '\'') fail__(p, "expected ' or \": " + excerpt__(p));
        ++p;
        const std::string_view value = read_value__(p, quote);
        // The value may lie in m_scratch, which the next attribute overwrites, so it is copied at
        // once. Everything later, the bindings too, refers to this copy.
        node_attr_t* attr = m_pool.allocate_attribute(node, name, name_length, value.data(), value.size());
        if (name_length >= 5 && std::memcmp(name, "xmlns", 5) == 0 && (name_length == 5 || name[5] == ':')) {
            if (name_length > 6) add_namespace_prefix__(name + 6, name_length - 6);
            // The output is settled once all of the element's attributes are
            // read. The binding's texts are the attribute's copies.
            if (m_declaring_depth)
                push_binding__(name_length > 6 ? std::string_view(attr->name + 6, name_length - 6) : std::string_view(),
                               std::string_view(attr->value, value.size()), m_declaring_depth);
        } else if (!(name_length >= 4 && std::memcmp(name, "xml:", 4) == 0)) {
            attr->prefix_length = prefix_of(name, name_length);
        }
        // p stands on the closing quote, hence the + 1. White space after it is optional:
        // a="1"b="2" reads as two attributes.
        p = skip_ws(p + 1, m_end);
    }
    if (count > 1 && may_share_a_name(node->attributes, count)) drop_repeated_attributes__(node, count, p);
    // Done after the loop because a declaration may follow its use within one tag, as in r:id="1"
    // xmlns:r="...". Checking each attribute when it is read would reject that.
    if (m_flags & sxml_check_prefixes) {
        for (const node_attr_t* a = node->attributes; a; a = a->next)
            if (a->prefix_length && !get_defined_prefix__(a->name, a->prefix_length))
                fail__(p, std::string("invalid namespace prefix in attribute: ") + a->name);
    }
    cursor = p;
}

void sxml_parser::impl::drop_repeated_attributes__(xml_node_t* node, size_t count, const char* position) {
    // The list runs from the last attribute written to the first: an
    // attribute goes when one further along has its name. Declarations are
    // bindings already and stay as written.
    const auto declares = [](std::string_view name) {
        // Recognises the same names as the test in parse_node_attributes__ that records bindings.
        // Removing a repeated declaration would leave a binding without its attribute, and
        // rename_node__, which counts both down together, would give the remaining declarations
        // the wrong names.
        return name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':');
    };
    size_t dropped = 0;
    const char* name = nullptr;  // the first attribute left out
    bool one_name = true;        // every one left out has that name
    const auto drop = [&](const char* dropped_name) {
        if (!dropped++)
            name = dropped_name;
        else if (one_name && std::strcmp(name, dropped_name) != 0)
            one_name = false;
    };
    if (count <= few_names) {
        // For a="1" b="2" a="3" the list is a, b, a with the values 3, 2, 1. The first entry finds
        // its name further along and is unlinked, so the value written first, 1, stays.
        for (node_attr_t** link = &node->attributes; *link;) {
            bool repeated = false;
            const char* const a = (*link)->name;
            for (const node_attr_t* b = (*link)->next; b && !repeated; b = b->next)
                repeated = b->name[0] == a[0] && std::strcmp(b->name, a) == 0;
            if (repeated && !declares((*link)->name)) {
                drop((*link)->name);
                *link = (*link)->next;
            } else {
                link = &(*link)->next;
            }
        }
    } else {
        m_attribute_scratch.clear();
        for (node_attr_t* a = node->attributes; a; a = a->next) m_attribute_scratch.push_back(a);
        m_attribute_names.clear();
        // From the first written on: a name seen before is a repeat.
        node_attr_t* kept = nullptr;
        // The same result with a hash set for long lists: going backwards through the copied list
        // visits the attributes as written, the first of a name enters the set and later ones are
        // left out. Putting each kept one at the head restores the order of the node's list.
        for (auto a = m_attribute_scratch.rbegin(); a != m_attribute_scratch.rend(); ++a) {
            if (!m_attribute_names.insert((*a)->name).second && !declares((*a)->name)) {
                drop((*a)->name);
                continue;
            }
            (*a)->next = kept;
            kept = *a;
        }
        // `kept` runs from the last written, as the node's list does.
        node->attributes = kept;
        // The set holds views of names in the arena, which must not outlast the node's memory.
        m_attribute_names.clear();
    }
    if (!dropped) return;
    // The line, counted without moving the counters: the tag may yet be
    // read again from the next chunk.
    const size_t line = m_line, counted = m_counted;
    const ptrdiff_t line_start = m_line_start;
    count_lines_to__(position);
    const size_t here = m_line;
    m_line = line, m_counted = counted, m_line_start = line_start;
    std::string message = std::string(m_part_name ? m_part_name : "A part") + " (line " + std::to_string(here) +
                          "), element " + (node->name ? node->name : "") + ": ";
    const std::string repeats = dropped == 1 ? "the repeat is" : std::to_string(dropped) + " repeats are";
    if (one_name)
        message += std::string("the attribute ") + name + " is written more than once; the first is read and " +
                   repeats + " left out.";
    else
        message += std::string("attributes are written more than once (") + name +
                   " first); the first of each is read and " + repeats + " left out.";
    // Repeats are reported as a message and not as a parsing_error, so reading goes on with the
    // attributes that were kept.
    kiv::runtime_message::get().add_msg(message);
}

void sxml_parser::impl::set_text__(xml_node_t* node, const char* text, size_t length) {
    if ((m_flags & sxml_no_text_nodes) && (m_flags & sxml_no_element_values)) return;
    // One copy serves both uses: the text-data node and the element's value point to the same
    // bytes. It has to be made here because text may be a view of the chunk or of m_scratch.
    char* copy = m_pool.allocate_string(nullptr, length + 1);
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    if (!(m_flags & sxml_no_text_nodes)) {
        xml_node_t* data = m_pool.allocate_node();
        data->type = 2;
        data->closed = 1;
        // The node hangs on an element that is not linked itself yet, so depth, top and marks are
        // still missing; append_node__ fills them in together with the element's.
        data->parent = node;
        data->value = copy;
        node->first_child = data;
    }
    if (!(m_flags & sxml_no_element_values) && !node->value) node->value = copy;
}

std::string_view sxml_parser::impl::line_ends__(const char* text, size_t length) {
    // Text without a CR, the usual case, is returned without copying. The other result shares
    // m_scratch with read_text__ and read_value__ and is valid only until one of them writes to
    // it.
    const char* cr = static_cast<const char*>(std::memchr(text, '\r', length));
    if (!cr) return {text, length};
    const char* const end = text + length;
    m_scratch.assign(text, cr);
    for (const char* p = cr; p < end;) {
        if (*p == '\r') {
            m_scratch += '\n';
            ++p;
            if (p < end && *p == '\n') ++p;
            continue;
        }
        const char* next = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (!next) next = end;
        m_scratch.append(p, next);
        p = next;
    }
    return m_scratch;
}

void sxml_parser::impl::parse_node_contents__(xml_node_t* node, const char*& cursor) {
    // Three outcomes: the end tag was found, the node is closed and the cursor stands behind it; a
    // child follows, the node stays open and the cursor is on its '<'; or an exception is thrown.
    // The start of the content is kept, since white space skipped on the way still belongs to the
    // text if text follows.
    const char* const content = cursor;
    const char* q = skip_ws(content, m_end);
    // Comments and processing instructions that make no node are no part of
    // the text: they are passed over here and in the text.
    bool skipped = false;
    for (;;) {
        if (q >= m_end) throw incomplete_data{};
        if (*q != '<') break;
        const text_markup kind = text_markup_at__(q);
        if (kind != text_markup::comment && kind != text_markup::pi) break;
        q = skip_ws(skip_text_markup__(q, kind), m_end);
        skipped = true;
    }
    if (*q == '<') {
        if (q + 1 >= m_end) throw incomplete_data{};
        if (q[1] == '/') {
            const char* r = q + 1;
            // An end tag that is turned down here is no error yet: the cursor is left on it and
            // the element stays open, so that parse_node__ can report the mismatch.
            if (parse_end_label__(node, r)) {
                // Content of white space only is text too; trimming removes it.
                if (q > content && !(m_flags & sxml_trim_text)) {
                    // White space with a skipped comment between cannot be taken as one stretch of
                    // the chunk. read_text__ goes over it again and leaves the comment out: for
                    // "<a> <!--x--> </a>" the text is two spaces, or one when spaces are
                    // collapsed.
                    if (skipped) {
                        const char* p = content;
                        const std::string_view text = read_text__(p, content);
                        if (!text.empty()) set_text__(node, text.data(), text.size());
                    } else if (m_flags & sxml_collapse_spaces) {
                        set_text__(node, " ", 1);
                    } else {
                        const std::string_view text = line_ends__(content, static_cast<size_t>(q - content));
                        set_text__(node, text.data(), text.size());
                    }
                }
                node->closed = 1;
                cursor = r;
                return;
            }
        }
        // Only white space and skipped markup came before this child, so no text is made: the
        // indentation in front of a first child is not kept.
        if (text_markup_at__(q) != text_markup::cdata) {
            cursor = q;  // children follow
            return;
        }
        // A CDATA section begins the element's text.
    }
    // Text is read from the content's start and not from q, so leading white space counts unless
    // the flags trim it. It ends at a '<' that is no text, or at a NUL.
    const char* p = cursor;
    const char* stop = parse_node_data__(node, p, content);
    if (*stop == '<') {
        const char* r = stop + 1;
        if (r >= m_end) throw incomplete_data{};
        if (parse_end_label__(node, r)) {
            node->closed = 1;
            cursor = r;
            return;
        }
        // A '/' here means an end tag that parse_end_label__ did not accept, which fails below.
        // Anything else after the '<' begins a child, and the text already stored has to become
        // the first of the children.
        if (*r != '/') {
            // Text followed by a child element: the text goes first among the children.
            as_mixed_content__(node);
            cursor = stop;
            return;
        }
        fail__(stop, "invalid closing tag name: " + excerpt__(stop));
    }
    fail__(stop, "unexpected end of data: {}" + excerpt__(stop));
}

const char* sxml_parser::impl::parse_node_data__(xml_node_t* node, const char*& cursor,
                                                 const char* content) {
    const std::string_view text = read_text__(cursor, content);
    set_text__(node, text.data(), text.size());
    return cursor;
}

std::string_view sxml_parser::impl::read_text__(const char*& cursor, const char* content) {
    // Text without references, CDATA, skipped comments, CRs or blanks to collapse is returned as a
    // view of the chunk. As soon as one of them turns up, the text is built in m_scratch instead.
    // In both cases the caller must copy the result before the next read.
    const int flags = m_flags;
    const bool trim = (flags & sxml_trim_text) != 0;
    const bool collapse = (flags & sxml_collapse_spaces) != 0;
    const bool raw = (flags & sxml_no_references) != 0;
    const char* const start = trim ? skip_ws(content, m_end) : content;
    const char* p = start;
    const table_t& plain = collapse
        ? (raw ? tables::lookup_text_raw_with_ws : tables::lookup_text_pure_with_ws)
        : (raw ? tables::lookup_text_raw : tables::lookup_text_pure_no_ws);
    while (p < m_end && in(plain, *p)) ++p;
    if (p >= m_end) throw incomplete_data{};
    const char* text = start;
    size_t length = 0;
    // Protects CDATA from trimming. For " <![CDATA[x ]]> " the section adds "x " and sets this to
    // 2, the blank behind it makes the length 3, and trimming goes back to 2: the blank written
    // inside the section stays.
    size_t verbatim = 0;  // bytes up to the end of the last CDATA section, which trimming leaves
    if ((*p == '<' && text_markup_at__(p) == text_markup::none) || *p == '\0') {
        length = static_cast<size_t>(p - start);
    } else {
        std::string& out = m_scratch;
        out.assign(start, p);
        // Starts as npos, which no size equals, so the first run of blanks always writes its
        // space. Any text added later changes the size and lets the next run write one again.
        size_t collapsed = npos;  // the text's size after the last space that collapsing wrote
        for (;;) {
            if (p >= m_end) throw incomplete_data{};
            const char c = *p;
            if (c == '<') {
                const text_markup kind = text_markup_at__(p);
                if (kind == text_markup::none) break;
                if (kind == text_markup::cdata) {
                    // A CDATA section is text, taken as written but for its line ends.
                    const char* body = p + 9;
                    const char* const body_end = scan_to__(body, "]]>", false, p);
                    append_line_ends(out, p + 9, static_cast<size_t>(body_end - (p + 9)));
                    verbatim = out.size();
                    p = body;
                    continue;
                }
                // A comment or processing instruction is no part of the text:
                // what stands on either side of it joins.
                p = skip_text_markup__(p, kind);
                // While nothing has been read, blanks after a skipped comment are still leading
                // ones and go with trimming, like those in front of it.
                if (trim && out.empty()) p = skip_ws(p, m_end);
                continue;
            }
            if (c == '\0') break;
            if (c == '&' && !raw) {
                const char* next = decode_reference(*this, p, m_end, out);
                if (next) {
                    p = next;
                } else {
                    out += '&';
                    ++p;
                }
            } else if (collapse && in(tables::lookup_whitespace, c)) {
                while (p < m_end && in(tables::lookup_whitespace, *p)) ++p;
                // Blanks on both sides of a comment are one run.
                if (out.size() != collapsed) out += ' ';
                collapsed = out.size();
            } else if (c == '\r') {
                // A line end written as CR or CR LF is an LF; a reference keeps a CR.
                ++p;
                // As in read_value__, the byte after the CR must be seen, or a pair split between
                // two chunks would read as two line ends.
                if (p >= m_end) throw incomplete_data{};
                if (*p == '\n') ++p;
                out += '\n';
            } else {
                const char* run = p;
                while (p < m_end && in(plain, *p)) ++p;
                if (p == run) ++p;  // an '&' kept as written
                out.append(run, p);
            }
        }
        text = out.data();
        length = out.size();
    }
    if (trim)
        while (length > verbatim && text[length - 1] == ' ') --length;
    cursor = p;
    return {text, length};
}

void sxml_parser::impl::as_mixed_content__(xml_node_t* node) {
    // With text nodes switched on, set_text__ has already made the first child and only the value
    // must go. Otherwise the value is the only place that holds the text, and a node is made from
    // it that takes over the same bytes.
    if (node->first_child) {
        node->value = nullptr;
        return;
    }
    if (!node->value) return;  // the flags keep no text at all
    xml_node_t* data = m_pool.allocate_node();
    data->type = 2;
    data->closed = 1;
    data->parent = node;
    data->value = node->value;
    node->first_child = data;
    node->value = nullptr;
}

void sxml_parser::impl::parse_mixed_text__(xml_node_t*& current, const char*& cursor) {
    const char* p = cursor;
    // Reads from a copy of the cursor, so that the cursor moves only when the text is complete and
    // its node is linked.
    const std::string_view text = read_text__(p, cursor);
    if (*p != '<') fail__(p, "unexpected end of data: {}" + excerpt__(p));
    if (!text.empty() && text.find_first_not_of(" \t\n\r") != std::string_view::npos) {
        xml_node_t* data = m_pool.allocate_node();
        data->type = 2;
        // Closed from the start, so append_node__ links what follows as its sibling and not as its
        // child.
        data->closed = 1;
        m_pool.allocate_node_value(data, text.data(), text.size());
        append_node__(current, data);
    }
    cursor = p;
}

bool sxml_parser::impl::parse_end_label__(xml_node_t* element, const char*& cursor) {
    // Expects the cursor on the '/' and moves it past the '>' only when it answers true. A false
    // answer leaves the choice of error to the caller, while a tag cut off by the chunk's end
    // throws incomplete_data.
    const char* p = cursor;
    if (p >= m_end) throw incomplete_data{};
    if (*p != '/') return false;
    ++p;
    const char* const name = p;
    while (p < m_end && in(tables::lookup_node_name, *p)) ++p;
    if (p >= m_end) throw incomplete_data{};
    const size_t length = static_cast<size_t>(p - name);
    // Without this flag the name is read but not compared: "</b>" then closes an open a.
    if (m_flags & sxml_check_end_tags) {
        if (!element || !element->name) return false;
        // A renamed element's end tag is compared as renamed too.
        const std::string_view written(name, length);
        // With "x" bound to a namespace that reads without prefix, "</x:worksheet>" is compared as
        // "worksheet", the name the element has by now. The binding must still be in scope, so
        // callers close the scope only afterwards.
        const std::string_view compared =
            m_renamed ? output_name__(written, prefix_of(name, length)) : written;
        if (compared != element->name) return false;
    }
    p = skip_ws(p, m_end);
    if (p >= m_end) throw incomplete_data{};
    if (*p != '>') return false;
    cursor = p + 1;
    return true;
}

// ---------------------------------------------------------------- other markup

xml_node_t* sxml_parser::impl::parse_xml_declaration__(const char*& cursor) {
    const char* const construct = cursor;
    if (!(m_flags & sxml_declaration_node)) {
        // A NUL inside the declaration fails here, whereas the scans for comments, CDATA and
        // processing instructions run over one.
        scan_to__(cursor, "?>", true, construct);
        return nullptr;
    }
    xml_node_t* node = m_pool.allocate_node();
    try {
        node->type = 5;
        const char* p = skip_ws(cursor, m_end);
        parse_node_attributes__(node, p);
        // Both bytes of "?>" must be in the chunk before they are compared. The node was allocated
        // before its attributes, so the handler below can release all of them when the declaration
        // has to be read again.
        if (static_cast<size_t>(m_end - p) < 2) throw incomplete_data{};
        if (p[0] != '?' || p[1] != '>') fail__(p, "expected \"?>\": {}" + excerpt__(p));
        cursor = p + 2;
    } catch (...) {
        m_pool.erase_node(node);
        throw;
    }
    return node;
}

xml_node_t* sxml_parser::impl::parse_pi__(const char*& cursor) {
    const char* const construct = cursor;
    if (!(m_flags & sxml_pi_nodes)) {
        scan_to__(cursor, "?>", false, construct);
        return nullptr;
    }
    const char* p = cursor;
    const char* const target = p;
    while (p < m_end && in(tables::lookup_node_name, *p)) ++p;
    if (p >= m_end) throw incomplete_data{};
    if (p == target) fail__(p, "expected PI target: " + excerpt__(p));
    const char* const target_end = p;
    p = skip_ws(p, m_end);
    const char* const body = p;
    // The end is found before a node is allocated, so an incomplete instruction leaves nothing
    // behind in the arena and needs no handler. "<?a b?>" gives the target "a" and the body "b";
    // the white space between them belongs to neither.
    const char* const body_end = scan_to__(p, "?>", false, construct);
    xml_node_t* node = m_pool.allocate_node();
    node->type = 7;
    m_pool.allocate_node_name(node, target, static_cast<size_t>(target_end - target));
    const std::string_view value = line_ends__(body, static_cast<size_t>(body_end - body));
    m_pool.allocate_node_value(node, value.data(), value.size());
    cursor = p;
    return node;
}

xml_node_t* sxml_parser::impl::parse_comment__(const char*& cursor) {
    const char* const body = cursor;
    // Scans first and looks at the flag afterwards, since the cursor has to pass the comment
    // whether a node is made or not.
    const char* const body_end = scan_to__(cursor, "-->", false, body);
    if (!(m_flags & sxml_comment_nodes)) return nullptr;
    xml_node_t* node = m_pool.allocate_node();
    node->type = 4;
    const std::string_view value = line_ends__(body, static_cast<size_t>(body_end - body));
    m_pool.allocate_node_value(node, value.data(), value.size());
    return node;
}

xml_node_t* sxml_parser::impl::parse_cdata__(const char*& cursor) {
    const char* const body = cursor;
    // Finding the end first means that a section cut off by the chunk throws before any
    // allocation. The body is stored without decoding references; only its line ends are changed.
    const char* const body_end = scan_to__(cursor, "]]>", false, body);
    if (m_flags & sxml_no_text_nodes) return nullptr;
    xml_node_t* node = m_pool.allocate_node();
    node->type = 3;
    const std::string_view value = line_ends__(body, static_cast<size_t>(body_end - body));
    m_pool.allocate_node_value(node, value.data(), value.size());
    return node;
}

xml_node_t* sxml_parser::impl::parse_doctype__(const char*& cursor) {
    const char* p = cursor;
    const char* const body = p;
    // Counts square brackets so that a '>' inside the internal subset does not end the
    // declaration. In "a [<!ELEMENT a ANY>]>" the first '>' is met at depth 1 and passed, the last
    // one at depth 0 and taken. The stored body stops before that '>'.
    int depth = 0;
    for (;; ++p) {
        if (p >= m_end) throw incomplete_data{};
        const char c = *p;
        if (c == '\0') fail__(p, "unexpected end of data: {}" + excerpt__(body));
        if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if (c == '>' && depth <= 0) break;
    }
    cursor = p + 1;
    if (!(m_flags & sxml_doctype_node)) return nullptr;
    xml_node_t* node = m_pool.allocate_node();
    node->type = 6;
    const std::string_view value = line_ends__(body, static_cast<size_t>(p - body));
    m_pool.allocate_node_value(node, value.data(), value.size());
    return node;
}

}  // namespace kiv::xml::sxml
