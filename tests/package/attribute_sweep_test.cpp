// One bad value never refuses a file. For every attribute of the parts the
// library reads (workbook, styles, shared strings, sheets, tables, comments)
// that the fixtures hold, the first occurrence of each element and attribute
// of a kind of part, a copy of its fixture with that one value replaced by a
// value the library cannot use loads, saves, and the saved copy loads again.
// So does a copy with one element changed, for the first occurrence of each
// element under each parent: its text replaced by a bad value (an element
// holding only text), the element removed, or the element repeated right
// after itself. The attributes and elements come from the fixtures, not from
// a list: together the fixtures hold every element the readers know. Each
// fixture sweeps what no fixture before it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/document/document.h"
#include "package/package_util.h"
#include "package/test_util.h"

namespace {

using namespace package_test;

// Written by LibreOffice (lo_), by the reference application's conventions
// (hand_, made by scripts/fixtures), and by other libraries (exceljs,
// openpyxl, libxlsxwriter and others); the small ones first, so that each
// attribute is swept on the smallest fixture holding it.
const char* const sweep_fixtures[] = {
    "hand_ext_protection",   "lo_1904",           "hand_table_alt_text", "hand_custom_view_filter",
    "hand_zero_row_sqref",   "hand_widths_tints", "hand_whole_lines", "hand_row_defaults",
    "openpyxl_sheet_parts",  "hand_comment_boxes",
    "hand_off_settings",     "ejs_writer",        "lo_mixed",            "lo_sheet_parts",
    "hand_protected_ranges", "hand_cell_metadata", "hand_formula_text_results", "openpyxl_edit_records",
    "hand_checkbox_format",  "lo_pyxw_resaved",   "gn_writer",           "pyxw_writer",
    "lo_writer",             "openpyxl_writer",
};

const char* const bad_values[] = {"abc", "-1", "NaN", "1e999", "99999999999", "", "0.5"};

// Under the address sanitizer, whose runs are ten times slower, each
// attribute takes every third value (each value every third attribute), so
// that every attribute and every value is still swept; each element, alike,
// every third of its changes.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t sweep_stride = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t sweep_stride = 3;
#else
constexpr size_t sweep_stride = 1;
#endif
#else
constexpr size_t sweep_stride = 1;
#endif

// The kind of a part the library reads ("xl/worksheets/sheet.xml" for every
// sheet); empty for the others.
std::string part_kind(const std::string& entry) {
    static const char* const read[] = {"xl/workbook.xml", "xl/styles.xml",        "xl/sharedStrings.xml",
                                       "xl/worksheets/sheet.xml", "xl/tables/table.xml", "xl/comments.xml"};
    std::string kind;
    for (const char c : entry)
        if (c < '0' || c > '9') kind += c;
    if (kind == "xl/comments/comment.xml") kind = "xl/comments.xml";
    for (const char* r : read)
        if (kind == r) return kind;
    return {};
}

// One attribute value of a part: where its text lies in the entry.
struct attribute_at {
    std::string kind, element, attribute;  // element and attribute without their prefixes
    size_t entry = 0;                      // the entry's index in the package
    size_t offset = 0, length = 0;         // the value's text in the entry
};

std::string_view local(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_' ||
           c == '-' || c == '.';
}

// The attribute values of every start tag of the text, namespace
// declarations left out.
void attributes_of(const std::string& text, size_t entry, const std::string& kind, std::vector<attribute_at>& out) {
    for (size_t p = text.find('<'); p != std::string::npos; p = text.find('<', p + 1)) {
        size_t q = p + 1;
        if (q >= text.size() || !name_char(text[q]) || text[q] == '-' || text[q] == '.') continue;
        const size_t name_start = q;
        while (q < text.size() && name_char(text[q])) ++q;
        const std::string element(local(std::string_view(text).substr(name_start, q - name_start)));
        for (;;) {
            while (q < text.size() && (text[q] == ' ' || text[q] == '\t' || text[q] == '\r' || text[q] == '\n')) ++q;
            if (q >= text.size() || !name_char(text[q])) break;
            const size_t a = q;
            while (q < text.size() && name_char(text[q])) ++q;
            const std::string_view name = std::string_view(text).substr(a, q - a);
            while (q < text.size() && text[q] != '"' && text[q] != '\'') ++q;
            if (q >= text.size()) return;
            const char quote = text[q];
            const size_t value = q + 1;
            q = text.find(quote, value);
            if (q == std::string::npos) return;
            if (name != "xmlns" && name.substr(0, 6) != "xmlns:")
                out.push_back({kind, element, std::string(name == "xml:space" ? name : local(name)), entry, value,
                               q - value});
            ++q;
        }
        p = q - 1;
    }
}

// The first occurrence of each attribute of the fixture's parts read.
std::vector<attribute_at> first_attributes(const entry_list& entries) {
    std::vector<attribute_at> all;
    for (size_t k = 0; k < entries.size(); ++k) {
        const std::string kind = part_kind(entries[k].first);
        if (!kind.empty()) attributes_of(entries[k].second, k, kind, all);
    }
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    std::vector<attribute_at> first;
    for (attribute_at& a : all)
        if (seen.emplace(a.kind, a.element, a.attribute).second) first.push_back(std::move(a));
    return first;
}

// One element of a part: where it lies in the entry, with its text when it
// holds only text.
struct element_at {
    std::string kind, parent, element;  // names without their prefixes
    size_t entry = 0;                   // the entry's index in the package
    size_t start = 0, end = 0;          // the element, its subtree included
    bool text_only = false;             // no child element: its text lies between
    size_t text_start = 0, text_end = 0;
};

// The elements of the text below its root element, in document order of
// their start tags.
void elements_of(const std::string& text, size_t entry, const std::string& kind, std::vector<element_at>& out) {
    struct open_t {
        size_t index;  // into out; npos for the root
        std::string name;
        size_t content;  // just past the start tag
        bool children = false;
    };
    std::vector<open_t> open;
    for (size_t p = text.find('<'); p != std::string::npos; p = text.find('<', p + 1)) {
        if (p + 1 >= text.size()) break;
        const char c = text[p + 1];
        if (c == '?' || c == '!') {
            const char* close = text.compare(p, 9, "<![CDATA[") == 0 ? "]]>" : c == '!' && text.compare(p, 4, "<!--") == 0 ? "-->" : ">";
            p = text.find(close, p);
            if (p == std::string::npos) break;
            continue;
        }
        const size_t tag_end = text.find('>', p);
        if (tag_end == std::string::npos) break;
        if (c == '/') {
            if (open.empty()) break;
            const open_t o = open.back();
            open.pop_back();
            if (o.index != std::string::npos) {
                element_at& e = out[o.index];
                e.end = tag_end + 1;
                e.text_only = !o.children;
                e.text_start = o.content, e.text_end = p;
            }
        } else {
            size_t q = p + 1;
            while (q < text.size() && name_char(text[q])) ++q;
            const std::string name(local(std::string_view(text).substr(p + 1, q - p - 1)));
            const bool empty = text[tag_end - 1] == '/';
            size_t index = std::string::npos;
            if (!open.empty()) {
                open.back().children = true;
                index = out.size();
                out.push_back({kind, open.back().name, name, entry, p, tag_end + 1, false, 0, 0});
            }
            if (!empty) open.push_back({index, name, tag_end + 1});
        }
        p = tag_end;
    }
}

// The first occurrence of each element under each parent of the fixture's
// parts read.
std::vector<element_at> first_elements(const entry_list& entries) {
    std::vector<element_at> all;
    for (size_t k = 0; k < entries.size(); ++k) {
        const std::string kind = part_kind(entries[k].first);
        if (!kind.empty()) elements_of(entries[k].second, k, kind, all);
    }
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    std::vector<element_at> first;
    for (element_at& e : all)
        if (seen.emplace(e.kind, e.parent, e.element).second) first.push_back(std::move(e));
    return first;
}

// Loads the package at `path`; empty when it loads, else why not.
std::string load_failure(kiv::xml_document_t& doc, const std::string& path) {
    try {
        doc.load(path.c_str(), false);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

bool has_worksheet(kiv::xml_document_t& doc) {
    const kiv::workbook_t* book = doc.get_workbook();
    for (int k = 0; book && k < book->get_worksheet_count(); ++k)
        if (book->get_worksheet(size_t(k))) return true;
    return false;
}

// A folder of its own under /dev/shm when there is one, else under the
// temporary folder; removed at the end.
class memory_dir_t {
public:
    memory_dir_t() {
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error)) {
            path_ = "/dev/shm/kiv_sweep_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++);
            if (std::filesystem::create_directories(path_, error)) return;
        }
        fallback_.emplace();
        path_.clear();
    }
    ~memory_dir_t() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string file(std::string_view name) const {
        return fallback_ ? fallback_->file(name) : path_ + "/" + std::string(name);
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::string path_;
    std::optional<temp_dir_t> fallback_;
};

// Writes the changed package, loads it, saves it and loads the saved copy;
// a failure of any step is added to `failures` after `what`.
void check_copy(const entry_list& changed, const std::string& what, const memory_dir_t& dir,
                std::vector<std::string>& failures) {
    const std::string copy = dir.file("copy.xlsx"), saved = dir.file("saved.xlsx");
    write_package(copy, changed);
    kiv::xml_document_t doc;
    if (const std::string why = load_failure(doc, copy); !why.empty()) {
        // Only a package without a sheet to read may still be refused:
        // a relationship or sheet entry naming nothing leaves none.
        if (why.find("none of them can be read") == std::string::npos &&
            why.find("Missing main part") == std::string::npos)
            failures.push_back(what + "refused: " + why);
        return;
    }
    // A copy left without a sheet cannot be saved until one is added.
    if (!has_worksheet(doc)) return;
    try {
        doc.save(saved.c_str(), kiv::file_format_enum::xlsx);
    } catch (const std::exception& e) {
        failures.push_back(what + "save failed: " + e.what());
        return;
    }
    kiv::xml_document_t again;
    if (const std::string why = load_failure(again, saved); !why.empty())
        failures.push_back(what + "the saved copy is refused: " + why);
}

std::string listed_failures(const std::vector<std::string>& failures) {
    std::string listed;
    for (size_t k = 0; k < failures.size() && k < 20; ++k) listed += failures[k] + "\n";
    return listed;
}

class AttributeSweep : public testing::TestWithParam<const char*> {};

TEST_P(AttributeSweep, EachBadValueLoadsSavesAndReloads) {
    // The attributes the fixtures before this one hold are theirs.
    std::set<std::tuple<std::string, std::string, std::string>> earlier;
    for (const char* f : sweep_fixtures) {
        if (std::strcmp(f, GetParam()) == 0) break;
        for (const attribute_at& a : first_attributes(read_package(xlsx_fixture(f))))
            earlier.emplace(a.kind, a.element, a.attribute);
    }
    const entry_list entries = read_package(xlsx_fixture(GetParam()));
    // In memory where the system has a memory file system: a save ends
    // with fsync, which a disk makes slow.
    const memory_dir_t dir;
    std::vector<std::string> failures;
    size_t swept = 0;
    for (const attribute_at& a : first_attributes(entries)) {
        if (earlier.count({a.kind, a.element, a.attribute})) continue;
        ++swept;
        for (size_t k = 0; k < std::size(bad_values); ++k) {
            if ((swept + k) % sweep_stride != 0) continue;
            const char* value = bad_values[k];
            entry_list changed = entries;
            changed[a.entry].second.replace(a.offset, a.length, value);
            check_copy(changed, a.kind + " " + a.element + "@" + a.attribute + "=\"" + value + "\": ", dir, failures);
        }
    }
    EXPECT_GT(swept, 0u) << "every attribute of the fixture is swept by an earlier one";
    EXPECT_TRUE(failures.empty()) << failures.size() << " copies failed, among them:\n" << listed_failures(failures);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AttributeSweep, testing::ValuesIn(sweep_fixtures),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

class ElementSweep : public testing::TestWithParam<const char*> {};

TEST_P(ElementSweep, EachChangedElementLoadsSavesAndReloads) {
    // The elements the fixtures before this one hold are theirs.
    std::set<std::tuple<std::string, std::string, std::string>> earlier;
    for (const char* f : sweep_fixtures) {
        if (std::strcmp(f, GetParam()) == 0) break;
        for (const element_at& e : first_elements(read_package(xlsx_fixture(f))))
            earlier.emplace(e.kind, e.parent, e.element);
    }
    const entry_list entries = read_package(xlsx_fixture(GetParam()));
    const memory_dir_t dir;
    std::vector<std::string> failures;
    size_t swept = 0;
    for (const element_at& e : first_elements(entries)) {
        if (earlier.count({e.kind, e.parent, e.element})) continue;
        ++swept;
        const std::string what = e.kind + " " + e.parent + "/" + e.element;
        const std::string& text = entries[e.entry].second;
        // Change k: 0 removes the element, 1 repeats it, from 2 on its text
        // is a bad value.
        const size_t changes = 2 + (e.text_only && e.text_end > e.text_start ? std::size(bad_values) : 0);
        for (size_t k = 0; k < changes; ++k) {
            if ((swept + k) % sweep_stride != 0) continue;
            entry_list changed = entries;
            std::string& part = changed[e.entry].second;
            std::string label;
            if (k == 0) {
                part.erase(e.start, e.end - e.start);
                label = what + " removed";
            } else if (k == 1) {
                part.insert(e.end, text, e.start, e.end - e.start);
                label = what + " repeated";
            } else {
                part.replace(e.text_start, e.text_end - e.text_start, bad_values[k - 2]);
                label = what + " text \"" + bad_values[k - 2] + "\"";
            }
            check_copy(changed, label + ": ", dir, failures);
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " copies failed, among them:\n" << listed_failures(failures);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElementSweep, testing::ValuesIn(sweep_fixtures),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
