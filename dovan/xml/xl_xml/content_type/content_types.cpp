/*
 * Finds the content type of a package part while loading, records content types while saving, and
 * answers how a known type is opened and which extension it gets. For loading, set_root supplies
 * the parsed Types element, the first get_type call turns it into hash maps, and later calls only
 * look there. Those maps point into the parse's own text, so they are dropped whenever the root
 * changes or the parse is released. The two saving records and the static table of known types do
 * not depend on the parse.
 */
#include "dovan/xml/xl_xml/content_type/content_types.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "common/include/errors.h"

namespace kiv::xml {

namespace {

// One known content type: its open mode and the extension its entries carry.
struct content_type_pr {
    int open_mode;          // 0 parsed as XML, 2 kept as raw bytes
    const char* extension;  // without the dot; null when the type has none
};

// Literal form of a table row. It is kept as a constexpr array so that the row count can be
// checked at compile time, which the hash map built from it could not offer.
struct content_type_row_t {
    const char* content_type;
    int open_mode;
    const char* extension;
};

// Row order carries no meaning, but a new row also needs the count in the static_assert below
// raised. A null extension is resolved in get_extension: "xml" for mode 0, empty for mode 2.
constexpr content_type_row_t content_type_rows[] = {
    {"application/xml", 0, "xml"},
    {"application/vnd.openxmlformats-package.relationships+xml", 0, "rels"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", 0, nullptr},
    {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", 0, nullptr},
    {"application/vnd.ms-excel.template.macroEnabled.main+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.theme+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.drawing+xml", 0, nullptr},
    {"application/vnd.openxmlformats-package.core-properties+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.extended-properties+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.customXmlProperties+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.revisionHeaders+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.revisionLog+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.userNames+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.volatileDependencies+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.drawingml.chart+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.themeOverride+xml", 0, nullptr},
    {"application/vnd.ms-office.chartstyle+xml", 0, nullptr},
    {"application/vnd.ms-office.chartcolorstyle+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.drawingml.diagramColors+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.presentationml.slide+xml", 0, nullptr},
    {"application/vnd.ms-office.drawingml.diagramDrawing+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.drawingml.diagramLayout+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.drawingml.diagramStyle+xml", 0, nullptr},
    {"application/vnd.ms-office.legacyDiagramText", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.presentationml.tags+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideUpdateInfo+xml", 0, nullptr},
    {"application/vnd.ms-office.webextension+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.tableSingleCells+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml", 0, nullptr},
    {"application/vnd.ms-excel.controlproperties+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.customProperty", 0, nullptr},
    {"application/vnd.ms-excel.wsSortMap+xml", 0, nullptr},
    {"application/vnd.ms-excel.slicer+xml", 0, nullptr},
    {"application/vnd.ms-excel.timeline+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml", 0, nullptr},
    {"application/vnd.ms-excel.attachedToolbars", 0, nullptr},
    // The VBA project is a compound file, kept byte for byte as vbaProject.bin.
    {"application/vnd.ms-office.vbaProject", 2, "bin"},
    {"application/vnd.ms-word.vbaData+xml", 0, nullptr},
    {"application/vnd.ms-excel.macrosheet+xml", 0, nullptr},
    {"application/vnd.ms-excel.intlmacrosheet+xml", 0, nullptr},
    {"application/vnd.ms-excel.customDataProperties+xml", 0, nullptr},
    {"application/vnd.ms-excel.slicerCache+xml", 0, nullptr},
    {"application/vnd.ms-excel.timelineCache+xml", 0, nullptr},
    {"application/vnd.openxmlformats-officedocument.custom-properties+xml", 0, nullptr},
    {"application/vnd.openxmlformats-package.digital-signature-origin", 0, nullptr},
    {"application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml", 0, nullptr},
    {"application/vnd.ms-office.webextensiontaskpanes+xml", 0, nullptr},
    {"image/bmp", 2, "bmp"},
    {"image/gif", 2, "gif"},
    {"image/png", 2, "png"},
    {"image/tiff", 2, "tiff"},
    {"image/x-icon", 2, "ico"},
    {"image/x-pcx", 2, "pcx"},
    {"image/jpeg", 2, "jpg"},
    {"image/x-emf", 2, "emf"},
    {"image/x-wmf", 2, "wmf"},
    {"application/octet-stream", 2, "bin"},
    {"application/binary", 2, nullptr},
    {"application/vnd.openxmlformats-officedocument.vmlDrawing", 0, "vml"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings", 2, "bin"},
};
// The 77 content types of the part classes and the three other kinds of workbook.
static_assert(sizeof(content_type_rows) / sizeof(content_type_rows[0]) == 80);

const std::unordered_map<std::string_view, content_type_pr>& content_type_constants() {
    // Built on the first call, and C++ guarantees that only one thread runs the initializer. The
    // map is not changed afterwards, so references and views into it stay valid until the
    // program's static objects are destroyed.
    static const std::unordered_map<std::string_view, content_type_pr> table = [] {
        std::unordered_map<std::string_view, content_type_pr> map;
        // The keys are views of string literals, so no text is copied. If a type were listed
        // twice, emplace would keep the first row.
        for (const auto& row : content_type_rows)
            map.emplace(row.content_type, content_type_pr{row.open_mode, row.extension});
        return map;
    }();
    return table;
}

// The text up to its first NUL.
std::string_view up_to_nul(std::string_view text) {
    // A string_view compares its full length, so a NUL and the bytes after it would make the
    // lookup miss. "image/png" followed by a NUL and more bytes becomes "image/png".
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Shared by get_open_mode and get_extension, which therefore fail alike on an unknown type. The
// match is exact, letter case included: "image/PNG" throws.
const content_type_pr& find_known(std::string_view content_type) {
    content_type = up_to_nul(content_type);
    const auto& table = content_type_constants();
    const auto found = table.find(content_type);
    if (found == table.end())
        throw general_error("Content type: " + std::string(content_type) + " error.");
    return found->second;
}

// The text in ASCII lower case.
std::string folded(std::string_view text) {
    std::string out(text);
    // Only the bytes A to Z change, whatever the locale: 'P' is 80 - 65 + 97 = 112, 'p'. Bytes of
    // multi-byte UTF-8 characters stay as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The extension of the last path component, without the dot; empty when the
// file name has none or is a dot file such as ".rels".
std::string_view extension_of(std::string_view name) {
    // The directory part is cut off first so that a dot in a folder name does not count:
    // "a.b/file" has no extension, while "xl/media/image1.PNG" gives "PNG". The result is a view
    // into the argument.
    const auto slash = name.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto dot = file.rfind('.');
    // Position 0 is the dot file case. A name ending in a dot passes this test but still yields an
    // empty extension, which get_type treats as none.
    if (dot == std::string_view::npos || dot == 0 || file == "..") return {};
    return file.substr(dot + 1);
}

}  // namespace

content_types_t::content_types_t() = default;

content_types_t::~content_types_t() { release_nodes(); }

// Also run by the destructor. A second call finds a null chain and frees nothing. The lookup has
// to go together with the chain, because its keys and answers point into the freed text.
void content_types_t::release_nodes() {
    if (nodes_mem_) {
        sxml::xml_pool_t pool;  // the parser's blocks are plain arrays
        pool.free_allocated_space(nodes_mem_);
    }
    nodes_mem_ = nullptr;
    root_ = nullptr;
    forget_lookup__();
}

// Elements count in document order: the first one that names the part (or
// the extension) with a content type answers. An attribute without value
// ends the search where it stands, so only the elements before it count.
void content_types_t::make_lookup__() const {
    lookup_ = lookup_t{};
    // Set before the early returns, so that an empty or cut parse is not walked again on the next
    // question.
    lookup_.made = true;
    if (!root_) return;
    // Only the direct children of the root are visited, and their element names are not checked:
    // the PartName or Extension attribute decides which maps an element enters.
    for (const sxml::xml_node_t* element = root_->first_child; element; element = element->next_sibling) {
        const char* type = nullptr;
        // A first pass of its own, because ContentType may stand after PartName or Extension. It
        // also meets a missing value before anything of this element is recorded, so the second
        // pass can use a->value without a null test.
        for (const sxml::node_attr_t* a = element->attributes; a; a = a->next) {
            if (!a->value) {
                lookup_.cut = true;
                return;
            }
            if (a->name && std::strcmp(a->name, "ContentType") == 0) type = a->value;
        }
        if (!type) continue;
        for (const sxml::node_attr_t* a = element->attributes; a; a = a->next) {
            if (!a->name) continue;
            if (std::strcmp(a->name, "PartName") == 0) {
                // An empty PartName is skipped, since value + 1 would point past its terminating
                // NUL.
                if (a->value[0]) {
                    // The first character is dropped unchecked: "/xl/workbook.xml" is stored as
                    // "xl/workbook.xml". try_emplace leaves an earlier entry in place, which is
                    // what makes the first element win.
                    lookup_.by_name.try_emplace(std::string_view(a->value + 1), type);
                    lookup_.by_folded_name.try_emplace(folded(a->value + 1), type);
                }
            } else if (std::strcmp(a->name, "Extension") == 0) {
                lookup_.by_extension.try_emplace(std::string_view(a->value), type);
                lookup_.by_folded_extension.try_emplace(folded(a->value), type);
            }
        }
    }
}

const char* content_types_t::get_type(const char* part_name, bool* by_default) const {
    // Cleared up front so that the early returns below, including those that answer by part name,
    // leave it false.
    if (by_default) *by_default = false;
    if (!part_name || !root_) return nullptr;
    // Fills the mutable lookup_ inside a const method, so even concurrent get_type calls on one
    // object would race.
    if (!lookup_.made) make_lookup__();

    // By part name: the PartName less its leading "/".
    if (const auto found = lookup_.by_name.find(std::string_view(part_name)); found != lookup_.by_name.end())
        return found->second;
    // Asked only after the exact map, so overrides for "xl/A.xml" and "xl/a.xml" each answer for
    // their own spelling, while "XL/A.XML" gets whichever came first.
    if (const auto found = lookup_.by_folded_name.find(folded(part_name)); found != lookup_.by_folded_name.end())
        return found->second;
    // Names recorded before the cut have already had their chance above. A name search that
    // reaches the cut ends there, so the defaults are not consulted, not even those collected
    // before it.
    if (lookup_.cut) return nullptr;

    // By extension, letter case counting.
    const std::string_view extension = extension_of(part_name);
    if (extension.empty()) return nullptr;
    const char* type = nullptr;
    if (const auto found = lookup_.by_extension.find(extension); found != lookup_.by_extension.end()) {
        type = found->second;
    } else if (const auto folded_found = lookup_.by_folded_extension.find(folded(extension));
               folded_found != lookup_.by_folded_extension.end()) {
        type = folded_found->second;
    }
    if (by_default) *by_default = type != nullptr;
    return type;
}

// The key is copied but the content type is kept as a view, so its text must outlive the record.
// The std::map keeps keys sorted, so iteration order does not depend on the order of the calls.
void content_types_t::save(std::string_view key, std::string_view content_type) {
    saved_.try_emplace(std::string(key), content_type);
}

// Kept apart from saved_, so an entry name recorded here is not seen by find_saved.
void content_types_t::save_override(std::string_view entry_name, std::string_view content_type) {
    overrides_.try_emplace(std::string(entry_name), content_type);
}

const std::string_view* content_types_t::find_saved(std::string_view key) const {
    const auto found = saved_.find(std::string(key));
    // Points at the value inside the map; later saves do not move it, but clear() invalidates it.
    return found == saved_.end() ? nullptr : &found->second;
}

std::string_view content_types_t::get_content_type(std::string_view content_type) const {
    const auto& table = content_type_constants();
    const auto found = table.find(up_to_nul(content_type));
    // Returns the table's key rather than the argument, so the result outlives the caller's buffer
    // and suits save, which keeps only a view. Unlike the two methods below, an unknown type does
    // not throw.
    return found == table.end() ? std::string_view() : found->first;
}

int content_types_t::get_open_mode(std::string_view content_type) const {
    return find_known(content_type).open_mode;
}

std::string_view content_types_t::get_extension(std::string_view content_type) const {
    const content_type_pr& row = find_known(content_type);
    // "image/png" returns "png" here; the worksheet type has a null extension and falls through to
    // "xml", and "application/binary" to the empty text.
    if (row.extension) return row.extension;
    return row.open_mode == 0 ? "xml" : "";
}

}  // namespace kiv::xml
