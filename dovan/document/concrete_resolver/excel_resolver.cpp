#include "dovan/document/concrete_resolver/excel_resolver.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <unordered_map>

#include "common/include/attr_lookup.h"
#include "common/include/errors.h"
#include "common/source/file_replacement.h"
#include "common/source/xml/sxml_parser_impl.h"
#include "common/source/xml/xml_namespaces.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/vml_drawing.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/concrete_resolver/entry_prefetcher.h"
#include "dovan/document/concrete_resolver/xml_end_check.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/kept_part.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part.h"
#include "dovan/parts/part_types.h"
#include "dovan/parts/relationship_references.h"
#include "dovan/xml/xl_xml/output/output_handler.h"

namespace kiv {

namespace fs = std::filesystem;
using xml::sxml::status_t;
using xml::sxml::xml_node_t;

namespace {

// Lets a part's component read children straight from its XML text.
class component_reader_t final : public xml::sxml::content_reader {
public:
    explicit component_reader_t(component_base_t& component) : component_(component) {}
    size_t read_content(const xml_node_t* element, const char* text, size_t length) override {
        return component_.read_content_(element, text, length);
    }

private:
    component_base_t& component_;
};

constexpr std::string_view xml_declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* content_types_entry = "[Content_Types].xml";
constexpr const char* content_types_namespace = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* package_relationships_namespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* relationships_content_type = "application/vnd.openxmlformats-package.relationships+xml";
constexpr const char* generic_xml_content_type = "application/xml";
constexpr const char* grid_entity_content_type =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.grid-entity+xml";
constexpr const char* theme_relationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
// The officeDocument relationship of an ECMA-376 Strict package.
constexpr std::string_view strict_workbook_relationship =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
// The namespace of a workbook part the library reads.
constexpr std::string_view spreadsheet_namespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* strict_refusal =
    " is written in ECMA-376 Strict (Strict Open XML), which the library does not read: save it as an "
    "ordinary xlsx workbook in the program that made it.";

// The content types of a workbook part besides the plain workbook's: a
// workbook with macros, a template and a template with macros, each kept
// as read so that the saved package is the same kind of workbook.
constexpr std::string_view workbook_content_types[] = {
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
};

bool is_other_workbook_content_type(std::string_view type) {
    return std::find(std::begin(workbook_content_types), std::end(workbook_content_types), type) !=
           std::end(workbook_content_types);
}

// Whether the content type is one of the package's document properties:
// the core, extended (application) or custom properties.
bool is_document_properties_content_type(std::string_view type) {
    return type == "application/vnd.openxmlformats-package.core-properties+xml" ||
           type == "application/vnd.openxmlformats-officedocument.extended-properties+xml" ||
           type == "application/vnd.openxmlformats-officedocument.custom-properties+xml";
}

// Whether the content type is one of a workbook part, of any kind.
bool is_workbook_content_type(std::string_view type) {
    return type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml" ||
           is_other_workbook_content_type(type);
}

// Raw entries up to this size get their buffer at once; larger ones grow as
// their bytes arrive, so that a declared size alone allocates nothing big.
constexpr size_t raw_direct_size = size_t{16} << 20;

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool ends_with(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// The folder of an entry name ("xl" for "xl/workbook.xml", "" at the root).
std::string directory_of(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

std::string file_name_of(std::string_view name) {
    const auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The extension of an entry's file name without the dot; empty without one.
std::string extension_of(std::string_view name) {
    const std::string file = file_name_of(name);
    const auto dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return file.substr(dot + 1);
}

// The relationship file of an entry: xl/_rels/workbook.xml.rels for xl/workbook.xml.
std::string relationship_file_of(std::string_view target) {
    std::string dir = directory_of(slashes(std::string(target)));
    if (!dir.empty()) dir += '/';
    return dir + "_rels/" + file_name_of(slashes(std::string(target))) + ".rels";
}

std::string normal_form(const std::string& path) { return slashes(fs::path(path).lexically_normal().generic_string()); }

// The entry name a relationship target names: from the package root when it
// begins with "/", else beside the base target; backslashes read as "/".
// "." and ".." segments are resolved by the text alone, as a URI reference
// is: ".." above the package root is removed, so every name lies inside the
// package ("../customXml/item1.xml" of the root names customXml/item1.xml).
// Empty segments go; a trailing "/" stays. Empty for no target.
std::string joined_name(const char* base_target, const char* target) {
    if (!target || !*target) return {};
    std::string path;
    if (target[0] == '/' || target[0] == '\\') {
        path = target + 1;
    } else {
        path = base_target ? directory_of(slashes(base_target)) : std::string();
        if (!path.empty()) path += '/';
        path += target;
    }
    path = slashes(std::move(path));
    std::vector<std::string_view> segments;
    const std::string_view text(path);
    bool folder = false;  // the name ends in a folder ("a/", "a/.", "a/..")
    for (size_t at = 0; at <= text.size();) {
        const size_t slash = std::min(text.find('/', at), text.size());
        const std::string_view segment = text.substr(at, slash - at);
        folder = segment.empty() || segment == "." || segment == "..";
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string_view segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    if (folder && !out.empty()) out += '/';
    return out;
}

// Names the package holds for itself, which no part may take.
bool reserved_name(std::string_view lower_name) {
    if (lower_name.empty() || lower_name.back() == '/') return true;
    if (lower_name == "[content_types].xml") return true;
    const bool in_rels = lower_name.starts_with("_rels/") || lower_name.find("/_rels/") != std::string_view::npos;
    return in_rels && lower_name.ends_with(".rels");
}

// The same name with the number before its extension raised: image1.png,
// image2.png, ...; a name without a number gets 2.
std::string next_name(const std::string& name) {
    const std::string dir = directory_of(name);
    std::string file = file_name_of(name);
    const auto dot = file.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
    std::string stem = file.substr(0, file.size() - ext.size());
    size_t digits = stem.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1]))) --digits;
    unsigned long long number = 1;
    if (digits < stem.size() && stem.size() - digits < 18) number = std::stoull(stem.substr(digits));
    stem.resize(digits);
    return (dir.empty() ? "" : dir + "/") + stem + std::to_string(number + 1) + ext;
}

// Closes the archive when a load or save leaves early; errors of that close
// are dropped, the first failure being the one reported.
class archive_closer_t {
public:
    explicit archive_closer_t(zip_archive& archive) : archive_(archive) {}
    ~archive_closer_t() {
        if (!armed_) return;
        try {
            archive_.close_zip_file();
        } catch (...) {
        }
    }
    void disarm() { armed_ = false; }

private:
    zip_archive& archive_;
    bool armed_ = true;
};

// A part's writers live for one entry: on the way out (also by an exception)
// the writer's unwritten text is dropped and both writers are destroyed, so
// that nothing writes into an archive that is gone.
class part_writing_t {
public:
    explicit part_writing_t(xml_part_t& part) : part_(part) {}
    ~part_writing_t() {
        part_.empty_xml_writer_stream();
        part_.release_xml_writer();
        part_.release_output_handler();
    }
    part_writing_t(const part_writing_t&) = delete;
    part_writing_t& operator=(const part_writing_t&) = delete;

private:
    xml_part_t& part_;
};

// The extension the content-type table gives a content type; empty for one
// it does not list.
std::string_view known_extension(const xml_document_t& document, std::string_view content_type) {
    const xml::content_types_t& types = document.get_content_types();
    if (content_type.empty() || types.get_content_type(content_type).empty()) return {};
    return types.get_extension(content_type);
}

// The content type of the part class a relationship type makes; null for
// a type the tables do not list, or whose class fixes none (an image).
const char* content_type_of_relationship(std::string_view relationship_type) {
    const part_type_info_t* info = get_part_type_info(part_container::which_part(relationship_type));
    return info ? info->content_type : nullptr;
}

// The relationship type of the part class whose content type this is
// (several classes sharing one: the first); empty when none has it. An
// image (image/png, image/jpeg, ...) is a picture's image under a part, the
// package's thumbnail at its root.
std::string_view relationship_of_content_type(std::string_view content_type, bool at_root) {
    if (content_type.empty()) return {};
    if (content_type.starts_with("image/"))
        return at_root ? get_part_type_info(part_type::thumbnail)->relationship_type : relationship_type::image;
    for (int id = 1; id <= part_type_count; ++id) {
        const part_type_info_t* info = get_part_type_info(id);
        if (info && info->content_type && info->relationship_type && content_type == info->content_type)
            return info->relationship_type;
    }
    return {};
}

// Whether a part of that relationship type is found under its parent by its
// type alone, so that a relationship without Id still leads to it: a part
// its parent holds one of (a pivot table's cache definition too).
bool found_by_type(std::string_view relationship_type, const xml_part_t& parent) {
    switch (part_container::which_part(relationship_type)) {
        case part_type::styles:
        case part_type::theme:
        case part_type::shared_strings:
        case part_type::comments:
        case part_type::custom_xml:
            return true;
        case part_type::pivot_cache_definition:
            return parent.get_type_id() == part_type::pivot_table;
        default:
            return false;
    }
}

// The head of an XML entry that tells its encoding: its first four bytes
// and, when it begins with an XML declaration (after a UTF-8 byte-order
// mark), the declaration up to its "?>", or 512 bytes of it.
constexpr size_t encoding_head_limit = 512;

bool encoding_head_complete(const char* data, size_t length) {
    if (length < 4) return false;
    if (length >= encoding_head_limit) return true;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    const size_t at = b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    const std::string_view rest(data + at, length - at);
    constexpr std::string_view opening = "<?xml";
    if (rest.size() < opening.size()) return !opening.starts_with(rest);
    if (!rest.starts_with(opening)) return true;
    return rest.find("?>") != std::string_view::npos;
}

// What the head of an XML entry says of its encoding. The parser reads
// UTF-8 and converts nothing: text in another encoding is refused, by its
// byte-order mark or the byte patterns of its first characters, or by its
// declaration when the bytes are ASCII-compatible.
struct head_encoding_t {
    std::string refused;   // an encoding the entry is in, which cannot be read
    std::string declared;  // a declared single-byte encoding: read while the bytes are ASCII
};

head_encoding_t encoding_of_head(const char* data, size_t length) {
    head_encoding_t out;
    const xml_units_t units = xml_units_of(data, length);
    if (units.unreadable) return {units.unreadable, {}};
    // The bytes are ASCII-compatible: the declaration may name another encoding.
    // A mark says what the bytes are, whatever a declaration says (a stray
    // mark of UTF-16 before 8-bit text too).
    if (units.mark) return out;
    const std::string_view rest(data, length);
    if (!rest.starts_with("<?xml")) return out;
    const std::string_view declaration = rest.substr(0, rest.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return out;
    size_t i = key + 8;
    auto skip_space = [&] {
        while (i < declaration.size() && declaration[i] && std::strchr(" \t\r\n", declaration[i])) ++i;
    };
    skip_space();
    if (i >= declaration.size() || declaration[i] != '=') return out;
    ++i;
    skip_space();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return out;
    const char quote = declaration[i++];
    const size_t end = declaration.find(quote, i);
    if (end == std::string_view::npos) return out;
    const std::string name(declaration.substr(i, end - i));
    const std::string key_name = lower(name);
    if (key_name == "utf-8" || key_name == "utf8") return out;
    // A declared Unicode encoding of more than one byte a unit on 8-bit
    // bytes is wrong: the bytes are read as what they are.
    for (const std::string_view wide :
         {"utf-16", "utf16", "ucs-2", "ucs2", "unicode", "utf-32", "utf32", "ucs-4", "ucs4"})
        if (key_name.starts_with(wide)) return out;
    // Shifted 7-bit text reads as other characters than its bytes say.
    if (key_name.starts_with("utf-7") || key_name.starts_with("utf7")) return {name, {}};
    out.declared = name;
    return out;
}

// The message that refuses an entry in an encoding the library does not read.
std::string encoding_refusal(const std::string& entry, const std::string& encoding, bool declared) {
    return "The part " + entry + " is encoded in " + encoding +
           (declared ? " (as its XML declaration says) and holds characters outside ASCII" : "") +
           ", which the library does not read: it reads XML parts in UTF-8 only. Save the file again as UTF-8 "
           "(as a spreadsheet program saves xlsx files).";
}

// Whether a byte of text of a declared single-byte encoding reads otherwise
// in UTF-8: a byte outside ASCII, or the escape that shifts 7-bit encodings.
bool outside_ascii(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x80 || c == 0x1B) return true;
    }
    return false;
}

// The parser's message of a fault (its line and column first), cut to one
// short line.
std::string short_reason(const std::exception& e) {
    std::string reason = e.what();
    return reason.substr(0, std::min(reason.find('\n'), size_t{200}));
}

// The message of an XML entry that is not well-formed; rest tells what
// became of it.
constexpr std::string_view rest_left_out = "what was read before the fault is kept, and the rest of the part is left out.";

std::string not_well_formed(std::string_view entry, const std::string& fault, std::string_view rest) {
    return "The part " + std::string(entry) + " is not well-formed XML (" + fault + "); " + std::string(rest);
}

// Whether the part's content is read into the model (not only kept as
// read bytes, or kept besides a model that holds less).
bool read_into_model(const xml_part_t& part) { return !part.has_raw_data() || part.keeps_read_bytes(); }

// Whether a content type names XML text: the generic XML types and every
// "+xml" type.
bool xml_content_type(std::string_view type) {
    return type.ends_with("+xml") || type == generic_xml_content_type || type == "text/xml";
}

// A worksheet of a package has its grid whatever its text holds: a part
// that is empty, or whose text ends before its root element, reads as an
// empty sheet, which is what the save writes for it.
// The cells holding a value in the worksheet of the part; 0 for a part that
// is no worksheet.
uint64_t cells_of(const xml_part_t& part) {
    const auto* worksheet = dynamic_cast<const worksheet_t*>(part.get_component());
    if (!worksheet) return 0;
    uint64_t cells = 0;
    for (const auto& [name, table] : worksheet->get_worktables()) {
        const mta::column_container& columns = table->columns();
        for (int col = 1; col <= columns.size(); ++col)
            for (const auto& block : columns[col].cells())
                if (block.type != mdds::mtv::element_type_empty) cells += block.size;
    }
    return cells;
}

void give_sheet_its_grid(xml_part_t* part, file_format_enum format) {
    if (format != file_format_enum::xlsx) return;
    auto* worksheet = dynamic_cast<worksheet_t*>(part->get_component());
    if (worksheet && !worksheet->get_active_worktable()) worksheet->add_worktable(Rect<long long>{});
}

}  // namespace

excel_resolver::excel_resolver(xml_document_t& document, int parser_flags)
    : document_(document),
      parser_flags_(parser_flags),
      // Every part is read by namespace, whatever prefixes it binds.
      parser_(parser_flags | xml::sxml::sxml_canonical_prefixes) {}

excel_resolver::~excel_resolver() = default;

// =====================================================================
// Loading
// =====================================================================

void excel_resolver::load(const char* path, bool resume) { load__(path, resume); }

void excel_resolver::load__(const char* path, bool resume) {
    archive_.open_zip_file(path ? path : "");
    archive_closer_t closer(archive_);
    if (const auto& repeated = archive_.repeated_names(); !repeated.empty()) {
        // Readers disagree on which of two equal names counts: the first does here.
        std::string message = "The package holds more than one entry named " + repeated.front();
        if (repeated.size() > 1) message += " (and " + std::to_string(repeated.size() - 1) + " more names)";
        message += " (part names ignore letter case); the first of each is read.";
        add_msg(message.c_str());
    }
    if (const auto& shared = archive_.shared_entries(); !shared.empty()) {
        // Entries that would read bytes another entry reads.
        const zip_archive::shared_entry_t& first = shared.front();
        std::string message = "The zip entry " + first.name + " names the local header of the entry " + first.owner +
                              ", which the central directory lists before it";
        if (shared.size() > 1)
            message += " (and " + std::to_string(shared.size() - 1) +
                       (shared.size() == 2 ? " more entry names" : " more entries name") +
                       " a local header an entry listed before holds)";
        message += shared.size() == 1 ? "; it is left out." : "; they are left out.";
        add_msg(message.c_str());
    }
    struct release_types_t {
        xml::content_types_t& types;
        ~release_types_t() { types.release_nodes(); }
    } release_types{document_.get_content_types()};

    get_content_types__();
    xml_part_t* start = resume && !loaded_.empty() ? loaded_.back().second : nullptr;
    load_referenced_parts__(start);
    check_sheets_read__();

    closer.disarm();
    archive_.close_zip_file();
}

void excel_resolver::check_sheets_read__() const {
    const workbook_t* workbook = document_.get_workbook();
    // An external workbook reads only the sheets its host needs.
    if (!workbook || !workbook->get_part().is_created()) return;
    const std::vector<Sheet>& sheets = workbook->get_sheets();
    const xml_part_t& part = workbook->get_part();
    // The parts the entries' relationships made.
    std::unordered_map<std::string_view, const xml_part_t*> children;
    for (const auto& child : *part.get_child_parts())
        if (const char* id = child->get_original_read_id(); id && *id) children.try_emplace(id, child.get());
    const auto named = [&children](const Sheet& sheet) -> const xml_part_t* {
        const auto found = children.find(sheet.rid);
        return found == children.end() ? nullptr : found->second;
    };
    // The part's content type, or empty when the package gives none.
    const auto content_type = [this](const xml_part_t& child) {
        const char* type = document_.get_content_types().get_type(child.get_target());
        return std::string_view(type ? type : "");
    };
    // A sheet the library reads: a worksheet, or a chart, dialog or macro
    // sheet whose part is one. A relationship of a type the library does
    // not know, or of a chart or dialog sheet over a worksheet's part,
    // makes no sheet: a workbook of such entries alone would load with no
    // sheet, and could not be saved.
    const auto read = [&named, &content_type](const Sheet& sheet) {
        if (sheet.worksheet) return true;
        const xml_part_t* child = named(sheet);
        if (!child || child->get_type_id() == part_type::kept) return false;
        const int kind = sheet_kind_of(child->get_type_id());
        if (kind == 1) return true;
        const part_type_info_t* worksheet = get_part_type_info(part_type::worksheet);
        return kind != 0 && content_type(*child) != worksheet->content_type;
    };
    if (sheets.empty() || std::any_of(sheets.begin(), sheets.end(), read)) return;

    const std::string rels_file = relationship_file_of(part.get_target());
    const std::string count = std::to_string(sheets.size()) + (sheets.size() == 1 ? " sheet" : " sheets");
    if (get_filename_in_zip__(nullptr, rels_file.c_str()).empty())
        throw loading_error("The workbook " + std::string(part.get_target()) + " lists " + count +
                            ", but the package has no relationship file " + rels_file +
                            " to find their parts by; the workbook cannot be loaded.");
    const Sheet& first = sheets.front();
    const auto type_of = [&part](const std::string& rid) {
        for (const relationship_t& item : part.rels_items())
            if (item.id == rid) return item.type;
        return std::string();
    };
    std::string reason;
    if (const auto found = left_out_.find(first.rid); !first.rid.empty() && found != left_out_.end())
        reason = found->second;
    else if (first.rid.empty())
        reason = "The sheet " + first.name + " names no relationship (its r:id is empty).";
    else if (const xml_part_t* child = named(first); child && child->get_type_id() == part_type::kept)
        reason = "The sheet " + first.name + " names the relationship " + first.rid + " of " + rels_file +
                 ", whose type " + type_of(first.rid) + " is no sheet the library reads.";
    else if (child && sheet_kind_of(child->get_type_id()) != 0)
        reason = "The sheet " + first.name + " names the relationship " + first.rid + " of a " +
                 std::string(part_container::get_part_name(child->get_type_id())) + ", whose part " +
                 child->get_target() + " is a worksheet (" + std::string(content_type(*child)) + ").";
    else if (child)
        reason = "The sheet " + first.name + " names the relationship " + first.rid + ", whose part " +
                 child->get_target() + " is no sheet (" +
                 std::string(part_container::get_part_name(child->get_type_id())) + ").";
    else if (!part.get_child_parts()->cut_relationship_file().empty())
        reason = "The sheet " + first.name + " names the relationship " + first.rid + ", which " + rels_file +
                 " does not hold: the file is cut short, and the relationships past the cut are lost.";
    else
        reason = "The sheet " + first.name + " names the relationship " + first.rid + ", which " + rels_file +
                 " does not hold.";
    throw loading_error("The workbook " + std::string(part.get_target()) + " lists " + count +
                        " and none of them can be read; the workbook cannot be loaded. " + reason);
}

status_t excel_resolver::assign_node_for_content_type__(const xml_node_t* node) {
    if (node && node->name && std::strcmp(node->name, "Override") == 0) {
        const char* type = get_attr_value("ContentType", node->attributes);
        document_.set_current_file_format(type && std::strcmp(type, grid_entity_content_type) == 0
                                              ? file_format_enum::grid
                                              : file_format_enum::xlsx);
    }
    return status_t::skipped;
}

void excel_resolver::get_content_types__() {
    const std::string_view name = get_filename_in_zip__(nullptr, content_types_entry);
    if (name.empty()) throw loading_error("no content types in data file.");
    xml::content_types_t& types = document_.get_content_types();
    types.release_nodes();
    // A package is an xlsx package unless an Override names the grid layout:
    // content types with Defaults only, or none at all, leave it one (its
    // parts are then read as their relationships name them).
    document_.set_current_file_format(file_format_enum::xlsx);
    parser_.init();
    const xml_read_t read =
        read_xml_to_fault__(name, [this](const xml_node_t* node) { return assign_node_for_content_type__(node); });
    types.take_nodes_mem(parser_.shift_nodes_out());
    // Cut in the middle, the declarations read before the fault serve.
    types.set_root(read.error ? read.root : read.current);
    if (read.error) add_msg(not_well_formed(name, read.fault, rest_left_out).c_str());
}

std::string_view excel_resolver::get_filename_in_zip__(const char* base_target, const char* target) const {
    const std::string path = joined_name(base_target, target);
    if (path.empty()) return {};
    return archive_.find_part(path);
}

void excel_resolver::get_relationships__(xml_part_t* part) {
    const std::string name = part ? relationship_file_of(part->get_target()) : std::string("_rels/.rels");
    const std::string_view entry = get_filename_in_zip__(nullptr, name.c_str());
    if (!entry.empty()) {
        part_container& container = part ? *part->get_child_parts() : document_.get_root_container();
        container.empty_relationships();
        parser_.init();
        // Cut in the middle, the relationships read before the fault serve.
        const xml_read_t read =
            part ? read_xml_to_fault__(
                       entry, [&container](const xml_node_t* node) { return container.assign_node_for_relationships(node); })
                 : read_xml_to_fault__(
                       entry, [this](const xml_node_t* node) { return document_.assign_node_for_relationships(node); });
        parser_.init();
        // A relationship without Type is of the type its part's content type
        // names, settled before any part is read, and before what a cut file
        // lost is looked for: the order of the file decides nothing (the
        // workbook reads the shared strings before its sheets however the
        // file lists them).
        // The package root reads one workbook: once a relationship names
        // one, another is left out unread.
        bool root_workbook = !part && std::any_of(container.rels_items().begin(), container.rels_items().end(),
                                                  [this](const relationship_t& item) {
                                                      return item.names_part() && item.type == relationship_type::workbook &&
                                                             !get_filename_in_zip__(nullptr, item.target.c_str()).empty();
                                                  });
        for (relationship_t& item : container.rels_items()) {
            if (!item.names_part() || !item.type.empty()) continue;
            const std::string_view target = get_filename_in_zip__(part ? part->get_target() : nullptr, item.target.c_str());
            const char* content_type =
                target.empty() ? nullptr : document_.get_content_types().get_type(std::string(target).c_str());
            item.type = relationship_of_content_type(content_type ? content_type : "", !part);
            // The workbook is taken only from an entry that holds one.
            if (item.type == relationship_type::workbook) {
                if (root_workbook || !has_root__(target, "workbook"))
                    item.type.clear();
                else
                    root_workbook = !part;
            }
            item.typed_by_content = !item.type.empty();
        }
        if (read.error) {
            add_msg(not_well_formed(entry, read.fault, rest_left_out).c_str());
            container.set_cut_relationship_file(std::string(entry));
            find_parts_of_cut_relationships__(part);
        }
        if (const std::string& skipped = container.skipped_relationships(); !skipped.empty())
            add_msg(("The relationship file " + std::string(entry) + " holds a relationship " + skipped +
                     "; it is left out.")
                        .c_str());
    }
    if (part) part->reorder_subparts(false);
}

std::string excel_resolver::declared_entry__(std::string_view relationship, const char* usual_name,
                                            bool* declared_out) {
    const bool workbook = relationship == relationship_type::workbook;
    // What the entry's root element must be for the part to be taken as
    // one of that kind (null: not looked at).
    const char* root = workbook                                          ? "workbook"
                       : relationship == relationship_type::styles         ? "styleSheet"
                       : relationship == relationship_type::shared_strings ? "sst"
                       : relationship == theme_relationship                ? "theme"
                                                                           : nullptr;
    std::string name;
    size_t declared = 0;
    const char* class_type = content_type_of_relationship(relationship);
    // An entry declared again is one entry.
    std::unordered_set<std::string_view> seen;
    if (const xml_node_t* types = document_.get_content_types().get_root())
        for (const xml_node_t* node = types->first_child; node; node = node->next_sibling) {
            if (!node->name || std::strcmp(node->name, "Override") != 0) continue;
            const char* type = get_attr_value("ContentType", node->attributes);
            const char* part_name = get_attr_value("PartName", node->attributes);
            const bool of_kind = workbook ? type && is_workbook_content_type(type)
                                          : type && class_type && std::strcmp(type, class_type) == 0;
            if (!part_name || !of_kind) continue;
            const std::string_view entry = get_filename_in_zip__(nullptr, part_name);
            if (entry.empty() || !seen.insert(entry).second || (root && !has_root__(entry, root))) continue;
            name = entry;
            ++declared;
        }
    if (declared != 1) name.clear();
    if (declared_out) *declared_out = !name.empty();
    if (declared == 0 && usual_name) {
        name = get_filename_in_zip__(nullptr, usual_name);
        if (root && !name.empty() && !has_root__(name, root)) name.clear();
    }
    return name;
}

bool excel_resolver::has_root__(std::string_view entry, std::string_view local_name) {
    if (entry.empty()) return false;
    // Each entry's root element is read once a load, from its head alone;
    // the entry is then closed, so that reading it again starts at its
    // beginning.
    const auto [known, first] = entry_roots_.try_emplace(std::string(entry));
    if (first) {
        xml_end_check_t head;
        char piece[4096];
        while (!head.head_known()) {
            const size_t got = archive_.read_some(entry, piece, sizeof piece);
            if (got == 0) break;
            head.feed(piece, got);
        }
        archive_.close_entry();
        std::string_view root = head.root();
        if (const size_t colon = root.find(':'); colon != std::string_view::npos) root.remove_prefix(colon + 1);
        known->second = root;
    }
    return known->second == local_name;
}

void excel_resolver::find_root_workbook__() {
    part_container& root = document_.get_root_container();
    std::vector<relationship_t>& items = root.rels_items();
    const auto resolves = [this](const relationship_t& item) {
        return item.names_part() && !get_filename_in_zip__(nullptr, item.target.c_str()).empty();
    };
    // A root without relationships is no package, unless the file held one
    // that could not be read.
    if ((items.empty() && root.skipped_relationships().empty()) ||
        std::any_of(items.begin(), items.end(), [&](const relationship_t& item) {
            return (item.type == relationship_type::workbook && resolves(item)) ||
                   item.type == strict_workbook_relationship;
        }))
        return;
    bool declared = false;
    const std::string name = declared_entry__(relationship_type::workbook, "xl/workbook.xml", &declared);
    if (name.empty()) return;
    // Where nothing declares a workbook that holds one, the entry of the
    // usual name is read, for what it holds.
    const std::string as_what = declared ? "declared as a workbook" : "which holds a workbook";
    // The relationship that names the workbook's entry under a type the
    // library does not read takes the workbook's type; else the workbook's
    // relationship whose target names no entry takes the workbook's entry.
    const auto names_it = [&](const relationship_t& item) {
        return item.names_part() && get_filename_in_zip__(nullptr, item.target.c_str()) == name &&
               part_container::which_part(item.type) == 0;
    };
    auto found = std::find_if(items.begin(), items.end(), names_it);
    if (found != items.end()) {
        add_msg(("The relationship " + found->id + " of _rels/.rels " +
                 (found->type.empty() ? std::string("has no Type")
                                      : "has the type " + found->type + ", which names no part the library reads") +
                 "; its part " + name + (declared ? " is declared as a workbook" : " holds a workbook") +
                 " and is read as the workbook.")
                    .c_str());
        found->type = relationship_type::workbook;
        return;
    }
    found = std::find_if(items.begin(), items.end(), [](const relationship_t& item) {
        return item.names_part() && item.type == relationship_type::workbook;
    });
    if (found != items.end()) {
        add_msg(("The relationship " + found->id + " of _rels/.rels names the workbook " + found->target +
                 ", which is not in the package; " + name + ", " + as_what + ", is read as the workbook.")
                    .c_str());
        found->target = "/" + name;
        return;
    }
    if (root.skipped_relationships().empty()) return;
    // The workbook's relationship could not be read at all (no Target).
    relationship_t item;
    item.type = relationship_type::workbook;
    item.target = "/" + name;
    size_t number = 0;
    item.id = part_container::made_relationship_id(number, [&items](const std::string& id) {
        return std::any_of(items.begin(), items.end(), [&id](const relationship_t& other) { return other.id == id; });
    });
    add_msg(("The relationship file _rels/.rels names no workbook it can read; " + name + ", " + as_what +
             ", is read as the workbook.")
                .c_str());
    items.insert(items.begin(), std::move(item));
}

void excel_resolver::find_parts_of_cut_relationships__(xml_part_t* part) {
    // The parts a cut relationship file may have lost that the package holds
    // one of, found by the content type [Content_Types].xml declares for
    // them: the workbook of the package root (else at the name spreadsheet
    // programs give it), and the styles, shared strings and theme of a
    // workbook. Another part cannot be told from its siblings.
    struct wanted_t {
        const char* relationship_type;
        const char* usual_name;  // where to look when nothing is declared (null: nowhere)
    };
    static constexpr wanted_t of_root[] = {{relationship_type::workbook, "xl/workbook.xml"}};
    static constexpr wanted_t of_workbook[] = {
        {relationship_type::styles, nullptr},
        {relationship_type::shared_strings, nullptr},
        {theme_relationship, nullptr},
    };
    std::span<const wanted_t> wanted;
    if (!part)
        wanted = of_root;
    else if (part->get_type_id() == part_type::workbook)
        wanted = of_workbook;
    std::vector<relationship_t>& items = part ? part->rels_items() : document_.get_root_container().rels_items();
    const std::string rels_file = part ? relationship_file_of(part->get_target()) : std::string("_rels/.rels");
    for (const wanted_t& want : wanted) {
        if (std::any_of(items.begin(), items.end(),
                        [&want](const relationship_t& item) { return item.type == want.relationship_type; }))
            continue;
        const std::string name = declared_entry__(want.relationship_type, want.usual_name);
        // A part a relationship read before the cut names was not lost.
        if (name.empty() || std::any_of(items.begin(), items.end(), [&](const relationship_t& item) {
                return item.names_part() &&
                       get_filename_in_zip__(part ? part->get_target() : nullptr, item.target.c_str()) == name;
            }))
            continue;
        relationship_t item;
        item.type = want.relationship_type;
        item.target = "/" + name;
        // Not an id the part's text may name for a relationship the cut lost
        // (a sheet entry's, a pivot cache's).
        size_t number = 0;
        item.id = part_container::made_relationship_id(number, [&items](const std::string& id) {
            return std::any_of(items.begin(), items.end(), [&id](const relationship_t& other) { return other.id == id; });
        });
        items.insert(items.begin(), std::move(item));
        add_msg(("The relationship file " + rels_file + " ends before it names " + name + ", which is read as " +
                 std::string(part_container::get_part_name(part_container::which_part(want.relationship_type))) +
                 ".")
                    .c_str());
    }
}

void excel_resolver::report_unread_type__(const relationship_t& item, std::string_view entry,
                                          const std::string& rels_file, bool at_root) {
    // A part the package declares as a kind the library knows (a table, a
    // drawing, notes, an image) under a type the tables do not list is not
    // read as that kind: it stays as read, and so does what names it (a
    // sheet's tablePart, a drawing's picture), but the load says so. A part
    // of a kind the library does not know (threaded comments, rich values),
    // or declared only as XML or bytes, is kept without a word, as is one of
    // a listed type in an unusual place. So are the package's document
    // properties, whatever the spelling of their type (writers spell it in
    // several ways): nothing reads them, so nothing is missed.
    if (part_container::which_part(item.type) != 0) return;
    const xml::content_types_t& types = document_.get_content_types();
    const char* declared = types.get_type(std::string(entry).c_str());
    const std::string_view content_type = declared ? declared : "";
    if (types.get_content_type(content_type).empty() || content_type == generic_xml_content_type ||
        content_type == "application/octet-stream" || content_type == "application/binary")
        return;
    if (at_root && is_document_properties_content_type(content_type)) return;
    add_msg(("The relationship " + item.id + " of " + rels_file + " has the type " + item.type +
             ", which the library does not read: its part " + std::string(entry) +
             " is kept as read, and so is what names it.")
                .c_str());
}

xml_part_t* excel_resolver::create_child__(xml_part_t* part, const relationship_t& item, std::string_view entry) {
    if (!header_footer_drawing__(part, item)) {
        try {
            if (!part) return document_.create_main_part(item.type.c_str());
            return part->create_child_part(item.type.c_str(), item.id.c_str());
        } catch (const part_container_error&) {
            // A type the tables do not list, or do not allow here: the part is
            // kept as it was read, unless its parent belongs to an external
            // document, which reads only what the host needs.
            if (part && !part->is_created()) return nullptr;
        }
    }
    xml_part_t* parent = part;
    if (part && part->get_type_id() == part_type::worksheet &&
        document_.get_current_file_format() == file_format_enum::xlsx) {
        // In an xlsx package a sheet's parts hang under its worktable.
        if (auto* worksheet = dynamic_cast<worksheet_t*>(part->get_component())) {
            worktable_t* table = worksheet->get_active_worktable();
            if (!table) table = worksheet->add_worktable(Rect<long long>{});
            if (table) parent = &table->get_part();
        }
    }
    part_container& container = parent ? *parent->get_child_parts() : document_.get_root_container();
    return container.create_kept_part(parent, item.type, item.id.c_str(), entry);
}

void excel_resolver::load_referenced_parts__(xml_part_t* part) {
    if (!part) {
        get_relationships__(nullptr);
        const part_container& root = document_.get_root_container();
        find_root_workbook__();
        if (root.rels_items().empty()) throw loading_error("Missing main relationship file.");
        if (!root.has_main_part()) {
            for (const relationship_t& item : root.rels_items())
                if (item.type == strict_workbook_relationship) throw loading_error("The package" + std::string(strict_refusal));
            throw loading_error("Missing main part in file.");
        }
    }
    // The items are copied: reading a child may add to this container (at
    // its end, so that an item keeps its place).
    std::vector<relationship_t> items = part ? part->rels_items() : document_.get_root_container().rels_items();
    const bool under_workbook = part && part->get_type_id() == part_type::workbook;
    const std::string rels_file = part ? relationship_file_of(part->get_target()) : std::string("_rels/.rels");
    // The part each entry named here made, with the Id that named it first.
    std::unordered_map<std::string, std::pair<std::string, const xml_part_t*>> named_here;

    for (size_t place = 0; place < items.size(); ++place) {
        relationship_t& item = items[place];
        if (item.names_part() && (item.id.empty() || item.type.empty() || item.typed_by_content)) {
            // A relationship without Type is read as its part's content type
            // names it (settled when the file was read); one without Id, when
            // nothing names its part by the Id (the package root's, a part
            // found by its type).
            const std::string what = "The relationship file " + rels_file + " holds a relationship without " +
                                     (item.id.empty() ? "Id" : "Type") + " (" +
                                     (item.id.empty() ? "" : "Id " + item.id + ", ") + "Target " + item.target + ")";
            if (item.type.empty() || (item.id.empty() && part && !found_by_type(item.type, *part))) {
                add_msg((what + "; it is left out.").c_str());
                continue;
            }
            add_msg((what + "; it is read as a relationship of the type " + item.type + ".").c_str());
            auto& listed = part ? part->rels_items() : document_.get_root_container().rels_items();
            if (place < listed.size() && listed[place].target == item.target) listed[place].type = item.type;
        }
        // A target outside the package, or a place inside the workbook, makes
        // no part; the item stays with the part's relationships.
        if (!item.names_part()) continue;
        if (under_workbook && item.type == relationship_type::calculation_chain) continue;

        // A part the package cannot hold is left out, with a message, and the
        // load goes on; the saved package then has no relationship to it. The
        // workbook itself cannot be left out.
        const bool main_part = !part && item.type == relationship_type::workbook;
        const char* base = part ? part->get_target() : nullptr;
        std::string_view entry = get_filename_in_zip__(base, item.target.c_str());
        if (entry.empty() && part && part->get_type_id() == part_type::pivot_table &&
            part_container::which_part(item.type) == part_type::pivot_cache_definition) {
            // A pivot table's one cache definition is also the one the
            // workbook's pivot cache of its cacheId names.
            entry = pivot_cache_entry__(*part);
            if (!entry.empty())
                add_msg(("The part " + joined_name(base, item.target.c_str()) + ", which " + rels_file +
                         " names, is not in the package; the pivot table's cache definition is read from " +
                         std::string(entry) + ", which the workbook names for its cacheId.")
                            .c_str());
        }
        if (entry.empty()) {
            if (main_part)
                throw loading_error("The corresponding file in the relationship file " + rels_file +
                                    " cannot be found: " + item.target);
            // A part the package does not hold (a document property, the
            // styles, a theme): the relationship is left out and the rest loads.
            std::string message = "The part " + joined_name(base, item.target.c_str()) + ", which " + rels_file +
                                  " names, is not in the package; the relationship is left out.";
            if (under_workbook) left_out_.insert_or_assign(item.id, message);
            add_msg(message.c_str());
            continue;
        }
        // A part without a content type is read as its relationship type
        // names it (get_part__); one whose type gives none is left out.
        if (!main_part && !document_.get_content_types().get_type(std::string(entry).c_str()) &&
            !content_type_of_relationship(item.type)) {
            std::string message = "Cannot find the content type of " + std::string(entry) + "; the part is left out.";
            if (under_workbook) left_out_.insert_or_assign(item.id, message);
            add_msg(message.c_str());
            continue;
        }
        // A part that reaches back to an entry it lies under would repeat forever.
        if (std::find(entry_chain_.begin(), entry_chain_.end(), entry) != entry_chain_.end()) continue;
        // A part named twice here is one part. Bytes kept as read may be named
        // by several Ids, which their parent's text may use (two pictures of
        // one image): the second relationship shares them and the part is
        // saved once. A part read into the model is read once, and the second
        // relationship (and what named it by its Id) is left out; but a sheet
        // listed again is a sheet of its own, read from a copy of the part.
        const auto named = named_here.find(std::string(entry));
        if (named != named_here.end() && read_into_model(*named->second.second) &&
            sheet_kind_of(part_container::which_part(item.type)) == 0) {
            add_msg(("The relationship " + item.id + " of " + rels_file + " names the part " + std::string(entry) +
                     ", which the relationship " + named->second.first +
                     " names already: the part is read once, and the second relationship is left out.")
                        .c_str());
            continue;
        }
        const bool sheet_entry = under_workbook && sheet_kind_of(part_container::which_part(item.type)) != 0;
        if (sheet_entry && named != named_here.end()) {
            // A sheet listed again: a copy, within the bound of the cells
            // the sheets read once hold.
            const uint64_t cells = std::max<uint64_t>(1, cells_of(*named->second.second));
            if (copied_cells_ + cells > sheet_cells_) {
                if (copies_left_out_++ == 0) first_copy_left_out_ = item.id;
                left_out_.insert_or_assign(item.id, "The relationship " + item.id + " lists the sheet part " +
                                                        std::string(entry) + " again, past the copies the workbook "
                                                        "may hold; it is left out.");
                continue;
            }
            copied_cells_ += cells;
        }
        if (++parts_made_ > max_parts_)
            throw loading_error("The package makes more than " + std::to_string(max_parts_) + " parts.");

        xml_part_t* child = create_child__(part, item, entry);
        if (!child) continue;
        if (loaded_parts_.contains(child) && entry != child->get_target() &&
            child->get_type_id() == part_type::drawing) {
            // A sheet's second drawing joins its first, with all it shows.
            join_drawing__(*static_cast<drawings_part_t*>(child), item, entry);
            continue;
        }
        if (loaded_parts_.contains(child) && entry != child->get_target()) {
            // A part of which a parent holds one (the styles, a sheet's
            // comments) named again with another entry: the first stays.
            add_msg(("The relationship " + item.id + " of " + rels_file + " names a second " +
                     std::string(part_container::get_part_name(child->get_type_id())) + ", " + std::string(entry) +
                     ", where only one is read (" + child->get_target() + "); it is left out.")
                        .c_str());
            continue;
        }
        child->set_read_id(item.id);
        child->set_original_read_id(item.id.c_str());
        child->set_target(entry);

        get_relationships__(child);
        xml_part_t* earlier = already_loaded__(entry);
        const bool shares_bytes = earlier && earlier != child && earlier->has_raw_data();
        if (shares_bytes)
            child->set_from(earlier);
        else if (earlier != child && !get_part__(child)) {
            // Left out after all (a part kept as read that is cut): the
            // relationship goes too, as for a part the package does not hold.
            if (under_workbook) left_out_.insert_or_assign(item.id, "The part " + std::string(entry) + " is left out.");
            xml_part_t* parent = child->get_parent();
            (parent ? *parent->get_child_parts() : document_.get_root_container()).remove_part(child);
            continue;
        }
        if (child->get_type_id() == part_type::kept) report_unread_type__(item, entry, rels_file, !part);
        if (part) part->handle_readin_subpart(child);
        add_loaded_part__(std::string(entry), child);
        if (named_here.try_emplace(std::string(entry), item.id, child).second && sheet_entry)
            sheet_cells_ += std::max<uint64_t>(1, cells_of(*child));

        if (child->load_sub_parts()) {
            entry_chain_.emplace_back(entry);
            load_referenced_parts__(child);
            entry_chain_.pop_back();
            // Bytes shared with a part read before were mended with it; a
            // modelled part settles what its children's ids name itself.
            if (!shares_bytes) drop_left_out_references__(child);
            child->handle_subparts_read();
        }
    }
    if (under_workbook && copies_left_out_ != 0) {
        const std::string n = std::to_string(copies_left_out_);
        add_msg(("The workbook lists " + n + (copies_left_out_ == 1 ? " sheet entry" : " sheet entries") +
                 " that read a sheet part again past the cells its sheets hold (the first by the relationship " +
                 first_copy_left_out_ + "); " + (copies_left_out_ == 1 ? "it is" : "they are") + " left out.")
                    .c_str());
    }
}

bool excel_resolver::header_footer_drawing__(const xml_part_t* part, const relationship_t& item) const {
    if (!part || part->get_type_id() != part_type::worksheet || item.type != relationship_type::drawing) return false;
    const auto* worksheet = dynamic_cast<const worksheet_t*>(part->get_component());
    const worktable_t* table = worksheet ? worksheet->get_active_worktable() : nullptr;
    return table && table->names_header_footer_drawing_only__(item.id);
}

std::string_view excel_resolver::pivot_cache_entry__(const xml_part_t& pivot) {
    const xml_node_t* root = pivot.get_root_node();
    const char* cache_id = root ? get_attr_value("cacheId", root->attributes) : nullptr;
    if (!cache_id) return {};
    if (!pivot_cache_entries_) {
        pivot_cache_entries_.emplace();
        const xml_part_t* book = pivot.get_parent();
        while (book && book->get_type_id() != part_type::workbook) book = book->get_parent();
        const auto* workbook = book ? dynamic_cast<const workbook_t*>(book->get_component()) : nullptr;
        if (!workbook) return {};
        std::unordered_map<std::string_view, const relationship_t*> by_id;
        for (const relationship_t& item : book->rels_items())
            if (item.names_part() && part_container::which_part(item.type) == part_type::pivot_cache_definition)
                by_id.try_emplace(item.id, &item);
        // The first pivot cache of an id counts, as the workbook reads it.
        for (const pivot_cache_ref_t& cache : workbook->get_data().pivot_caches) {
            const auto item = by_id.find(cache.rid);
            if (item == by_id.end()) continue;
            const std::string_view entry = get_filename_in_zip__(book->get_target(), item->second->target.c_str());
            if (!entry.empty()) pivot_cache_entries_->try_emplace(cache.cacheId, entry);
        }
    }
    const auto found = pivot_cache_entries_->find(cache_id);
    return found == pivot_cache_entries_->end() ? std::string_view{} : get_filename_in_zip__(nullptr, found->second.c_str());
}

void excel_resolver::join_drawing__(drawings_part_t& first, const relationship_t& item, std::string_view entry) {
    // The second drawing is read as a drawing of its own, with its children,
    // beside the first (filed nowhere, so that nothing else finds it), and
    // then joins the first.
    xml_part_t* parent = first.get_parent();
    std::unique_ptr<xml_part_t> made =
        first.get_child_parts()->create_unfiled_part(parent, item.type, item.id.c_str(), first.is_created());
    auto* second = dynamic_cast<drawings_part_t*>(made.get());
    if (!second) return;
    second->set_read_id(item.id);
    second->set_target(entry);
    get_relationships__(second);
    if (!get_part__(second)) return;
    entry_chain_.emplace_back(entry);
    try {
        load_referenced_parts__(second);
    } catch (...) {
        // The children read so far (which the loaded parts list) stay in the tree.
        first.join(*second);
        throw;
    }
    entry_chain_.pop_back();
    second->handle_subparts_read();
    first.join(*second);
}

void excel_resolver::drop_left_out_references__(xml_part_t* part) {
    if (!part->has_raw_data() || !part->is_created() || !xml_content_type(part->get_content_type())) return;
    // The relationships the saved copy writes for the part: those of its
    // children, and those that name no part, which are written as read.
    const part_container& children = *part->get_child_parts();
    std::unordered_set<std::string_view> kept;
    for (const auto& child : children)
        if (const char* id = child->get_original_read_id(); id && *id) kept.insert(id);
    // A relationship file cut in the middle lost the relationships after the cut.
    bool left_out = !children.skipped_relationships().empty() || !children.cut_relationship_file().empty();
    for (const relationship_t& item : children.rels_items()) {
        if (!item.names_part())
            kept.insert(item.id);
        else if (!item.id.empty() && !kept.contains(item.id))
            left_out = true;
    }
    if (!left_out) return;
    const std::optional<std::string> mended = drop_relationship_references(
        std::string_view(part->get_raw_data(), part->get_raw_size()),
        [&kept](std::string_view id) { return !kept.contains(id); });
    if (!mended) return;
    std::memcpy(part->alloc_data_buffer(mended->size()), mended->data(), mended->size());
}

void excel_resolver::count_bytes__(uint64_t bytes, std::string_view entry) {
    bytes_read_ += bytes;
    if (bytes_read_ > archive_.limits().max_package_size)
        throw loading_error("The package inflates to more than " + std::to_string(archive_.limits().max_package_size) +
                            " bytes (at " + std::string(entry) + ").");
}

bool excel_resolver::get_part__(xml_part_t* part) {
    // The part's reading leaves one message for the part: its last.
    message_group group;
    const std::string entry = part->get_target();
    const std::string label = part->get_name().empty() ? entry : part->get_name();
    const xml::content_types_t& types = document_.get_content_types();
    bool by_default = false;
    const char* declared = types.get_type(entry.c_str(), &by_default);
    if (!declared) {
        // Read as the relationship names it: the saved package declares it.
        const char* relationship = part->relationship_type_constant();
        const std::string_view type = relationship ? relationship : "";
        const char* fallback = part->content_type_constant();
        if (!fallback) fallback = content_type_of_relationship(type);
        if (!fallback) throw loading_error("Cannot find the content type of " + label);
        const int type_id = part_container::which_part(type);
        add_msg(("Cannot find the content type of " + label + "; it is read as its relationship names it (" +
                 std::string(part_container::get_part_name(type_id)) + ").")
                    .c_str());
        declared = fallback;
    }

    if (part->get_type_id() == part_type::kept) {
        part->set_content_type(declared);
        part->set_file_extension(extension_of(entry));
        return keep_as_read__(part, entry);
    }
    if (const char* constant = part->content_type_constant()) {
        if (part->get_type_id() == part_type::workbook && is_other_workbook_content_type(declared)) {
            part->set_content_type(declared);
        } else if (std::strcmp(constant, declared) != 0) {
            // A Default declares every entry of an extension, and the generic
            // XML type says only that the part is XML: the relationship then
            // says what the part is.
            const bool generic = by_default || std::strcmp(declared, generic_xml_content_type) == 0;
            // A workbook declared as another part the table knows (a sheet,
            // a binary workbook) is refused; a type no part has, on an XML
            // entry, says nothing and the relationship says what it is.
            const bool unknown = types.get_content_type(declared).empty() && lower(extension_of(entry)) == "xml";
            if (part->get_type_id() == part_type::workbook && !generic && !unknown)
                throw loading_error("The content type of " + label + " does not match: " + declared);
            const std::string mismatch = "The content type of " + label + " is " + declared + " where " + constant +
                                         " is expected; ";
            if (!part->get_component()) {
                // Nothing reads it: its bytes and its content type are kept
                // as read; but declared generically, or as a workbook (which
                // would make the saved package name two), it keeps the type
                // its class gives.
                const bool class_type = generic || is_workbook_content_type(declared);
                add_msg((mismatch + (class_type ? "the part is kept as read, with the content type its "
                                                  "relationship names."
                                                : "the part is kept as read."))
                            .c_str());
                if (!class_type) part->set_content_type(declared);
                part->set_file_extension(extension_of(entry));
                return keep_as_read__(part, entry);
            }
            // A part the library models is read as its relationship names it.
            add_msg((mismatch + "it is read as its relationship names it.").c_str());
            declared = constant;
        }
    } else {
        part->set_content_type(declared);
        if (types.get_content_type(declared).empty()) {
            // A content type the table does not list, on a part whose class
            // fixes none (an embedded object, an image of another format):
            // its bytes are kept under the entry's own extension.
            part->set_file_extension(extension_of(entry));
            return keep_as_read__(part, entry);
        }
    }
    const int mode = types.get_open_mode(declared);
    part->set_file_extension(types.get_extension(declared));

    if (mode != 0 || !part->get_component()) {
        // Its bytes are saved as read, under the extension they were read
        // with (a binary part of a type the table calls XML stays .bin).
        if (const std::string extension = lower(extension_of(entry)); !extension.empty())
            part->set_file_extension(extension);
        return keep_as_read__(part, entry);
    }
    parser_.init();
    component_reader_t reader(*part->get_component());
    if (read_content_) parser_.set_content_reader(&reader);
    bool strict = false;
    // A workbook in another namespace (an early draft's, an unknown one or
    // none) would read as one without sheets: it is refused, by its namespace.
    const bool workbook = part->get_type_id() == part_type::workbook;
    std::optional<std::string> foreign;
    bool root_seen = false;
    xml_read_t read;
    try {
        read = read_xml_to_fault__(
            entry,
            [this, part, &strict, workbook, &foreign, &root_seen](const xml_node_t* node) {
                if (node->type == 0 && !root_seen) {
                    root_seen = true;
                    // A part of the Strict vocabulary stops at its document element.
                    const std::string_view space = parser_.document_namespace();
                    if (xml::is_strict_namespace(space)) {
                        strict = true;
                        return status_t::stop;
                    }
                    if (workbook && space != spreadsheet_namespace) {
                        foreign = std::string(space);
                        return status_t::stop;
                    }
                }
                return part->assign_node(node);
            });
    } catch (...) {
        parser_.set_content_reader(nullptr);
        throw;
    }
    parser_.set_content_reader(nullptr);
    if (read.error) {
        // The reference application writes loose HTML (<br>) into the text of
        // a VML shape: such a drawing is kept as read, and the load goes on.
        auto* vml = dynamic_cast<vml_drawing_part*>(part);
        if (!vml) {
            // Only the workbook cannot do without its whole text; another part
            // keeps what was read before the fault (the rows before it, the
            // comments before it), with the nodes its component holds.
            if (workbook) std::rethrow_exception(read.error);
            xml_node_t* root = read.root;
            part->take_nodes_mem(parser_.shift_nodes_out(), root);
            parser_.init();
            // The component ends its reading as at the end of the part (the
            // elements still open are not ended: what they held so far is
            // left out).
            std::string unusable;
            if (root && !root->closed && root->type <= 1) {
                root->closed = 1;
                try {
                    part->assign_node(root);
                } catch (const std::exception& end) {
                    unusable = short_reason(end);
                }
            }
            add_msg(not_well_formed(entry, read.fault,
                                    unusable.empty() ? std::string(rest_left_out)
                                                     : "what was read before the fault cannot be used (" + unusable +
                                                           "), and the part is left out.")
                        .c_str());
            give_sheet_its_grid(part, document_.get_current_file_format());
            return true;
        }
        parser_.init();
        vml_drawing_t* drawing = vml->create_vml_drawing_();
        read_raw__(part, entry);
        // It stays the sheet's drawing of notes (but for the header and
        // footer pictures' one): its notes are written as read, and the
        // sheet gets no second drawing for them.
        const xml_part_t* parent = part->get_parent();
        const auto* table = parent ? dynamic_cast<const worktable_t*>(parent->get_component()) : nullptr;
        if (drawing && table && !table->is_header_footer_drawing__(*part)) drawing->set_holds_notes(true);
        add_msg(("The VML drawing " + entry + " is not well-formed XML and is kept as read (" + read.fault + ").")
                    .c_str());
        return true;
    }
    if (strict) throw loading_error("The part " + entry + strict_refusal);
    if (foreign)
        throw loading_error("The part " + entry + " is written " +
                            (foreign->empty() ? std::string("without a namespace") : "in the namespace " + *foreign) +
                            ", which the library does not read as a workbook: it reads workbooks in " +
                            std::string(spreadsheet_namespace) + ".");
    xml::sxml::xml_pool_t::header_t* chain = parser_.shift_nodes_out();
    if (xml_node_t* current = read.current)
        part->take_nodes_mem(chain, current);
    else
        parser_.remove_nodes(chain);
    // A part whose content is more than the model holds is saved as read.
    if (part->keeps_read_bytes()) read_raw__(part, entry);
    give_sheet_its_grid(part, document_.get_current_file_format());
    return true;
}

bool excel_resolver::keep_as_read__(xml_part_t* part, std::string_view entry) {
    // A part nothing reads whole (nothing at all, or an image, whose
    // header alone is read) keeps the bytes the package stored, which the
    // save copies as they are: memory follows the package, not what its
    // entries inflate to. Its text is not parsed; an XML text that ends
    // before its root element closes (a cut part) is left out, since no
    // program reads it.
    const bool xml = xml_content_type(part->get_content_type());
    xml_end_check_t check;
    read_raw__(part, entry, part->holds_packed_bytes(), xml ? &check : nullptr);
    if (!xml || !check.finish()) return true;
    add_msg(("The part " + std::string(entry) + " is not well-formed XML: " +
             (check.root().empty() ? std::string("it holds no whole root element")
                                   : "it ends before its root element " + check.root() + " closes") +
             " (it is cut); it is left out, with its relationships.")
                .c_str());
    return false;
}

void excel_resolver::read_raw__(xml_part_t* part, std::string_view entry, bool packed, xml_end_check_t* check) {
    const size_t declared = archive_.get_stream_size(entry);
    if (declared > archive_.limits().max_entry_size)
        throw loading_error("The part " + std::string(entry) + " declares " + std::to_string(declared) +
                            " bytes, more than " + std::to_string(archive_.limits().max_entry_size) + ".");
    count_bytes__(declared, entry);
    auto short_read = [&](size_t total) {
        return loading_error("The part " + std::string(entry) + " holds " + std::to_string(total) + " bytes where " +
                             std::to_string(declared) + " are declared.");
    };
    if (packed) {
        // Inflated once as a stream, which checks the length and the CRC
        // (an entry that does not inflate, or not to what it declares, is
        // refused with the archive's message naming it), tells whether the
        // bytes can be copied as they are, and takes the key an image is
        // found by (other parts are never looked up by their content).
        packed_bytes_t bytes = archive_.read_packed(
            entry,
            [check](const char* text, size_t length) {
                if (check) check->feed(text, length);
            },
            part->get_type_id() == part_type::image);
        part->set_packed_data(std::move(bytes), std::string(entry));
        return;
    }

    // Up to raw_direct_size the part's buffer is filled directly; a larger
    // entry grows a buffer of its own as its bytes arrive.
    const bool direct = declared <= raw_direct_size;
    std::string grown;
    char* buffer = direct ? part->alloc_data_buffer(declared) : nullptr;
    size_t capacity = direct ? declared : 0;
    size_t total = 0;
    bool ended = false;
    try {
        for (;;) {
            if (total == capacity) {
                if (capacity == declared) break;
                capacity = std::min(declared, std::max(raw_direct_size, capacity * 2));
                grown.resize(capacity);
                buffer = grown.data();
            }
            const size_t got = archive_.read_some(entry, buffer + total, capacity - total);
            if (got == 0) {
                ended = true;  // the archive closed the entry and checked it
                break;
            }
            total += got;
        }
        if (!ended) {
            // One more read shows the end, and closes and checks the entry.
            char probe = 0;
            if (archive_.read_some(entry, &probe, 1) != 0) throw short_read(total + 1);
        }
    } catch (const archive_error&) {
        if (total != declared) throw short_read(total);
        throw;
    }
    if (total != declared) throw short_read(total);
    if (!direct) std::memcpy(part->alloc_data_buffer(declared), grown.data(), declared);
    if (check) check->feed(part->get_raw_data(), declared);
}

void excel_resolver::delete_bom__(char* buffer, size_t length) {
    if (!buffer) return;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer);
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        std::memset(buffer, ' ', 3);
    else if (length >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
        std::memset(buffer, ' ', 2);
}

excel_resolver::xml_read_t excel_resolver::read_xml_to_fault__(std::string_view entry,
                                                                const xml::sxml::SXML_NODE_HANDLER& handler) {
    xml_read_t read;
    try {
        read.current = read_xml__(entry, handler, true);
    } catch (const xml::sxml::parsing_error& e) {
        read.error = std::current_exception();
        read.fault = short_reason(e);
        read.root = reached_;
        while (read.root && read.root->parent) read.root = read.root->parent;
    }
    return read;
}

void excel_resolver::get_xml_pcdata__(const char* entry_name, const xml::sxml::SXML_NODE_HANDLER& handler) {
    const std::string_view entry = get_filename_in_zip__(nullptr, entry_name);
    if (entry.empty()) throw loading_error(std::string("Missing entry: ") + (entry_name ? entry_name : ""));
    read_xml__(entry, handler, false);
}

xml_node_t* excel_resolver::read_xml__(std::string_view entry, const xml::sxml::SXML_NODE_HANDLER& handler,
                                      bool bom) {
    const std::string name(entry);
    const size_t declared = archive_.get_stream_size(entry);
    // A window no larger than the entry needs: most parts are a few hundred
    // bytes, and a window of two reads would be allocated and cleared for each.
    std::string window(std::min({std::max<size_t>(read_size_ * 2, 8192), std::max<size_t>(declared + 1, 8192),
                                 max_window_}),
                       '\0');
    size_t tail = 0;  // unfinished markup carried to the front of the window
    xml_node_t* current = nullptr;
    // The node reached stays known when the parser throws.
    struct reached_t {
        xml_node_t*& current;
        xml_node_t*& reached;
        ~reached_t() { reached = current; }
    } note_reached{current, reached_};
    bool ended = false;
    // The entry's head, which tells its encoding, is read whole before
    // anything is parsed; text of a declared single-byte encoding is read
    // while it stays ASCII.
    bool head = true;
    std::string single_byte;
    auto check_head = [&](size_t length) {
        const head_encoding_t encoding = encoding_of_head(window.data(), length);
        if (!encoding.refused.empty()) throw loading_error(encoding_refusal(name, encoding.refused, false));
        single_byte = encoding.declared;
        if (!single_byte.empty() && outside_ascii(window.data(), length))
            throw loading_error(encoding_refusal(name, single_byte, true));
        if (bom) delete_bom__(window.data(), length);
        head = false;
    };
    // A large entry is inflated on a thread of its own while it is parsed.
    std::unique_ptr<entry_prefetcher_t> prefetch;
    if (declared >= prefetch_size_) {
        try {
            prefetch = std::make_unique<entry_prefetcher_t>(archive_, name, read_size_);
        } catch (const std::system_error&) {
            // No thread to be had: the entry is read in turn.
        }
    }
    while (!ended) {
        if (tail == window.size()) {
            if (window.size() >= max_window_)
                throw loading_error("The XML of " + name + " holds a construct longer than " +
                                    std::to_string(max_window_) + " bytes.");
            window.resize(std::min(max_window_, window.size() * 2));
        }
        // At least as many new bytes as are carried, so that a long construct
        // is not parsed again for every small read.
        const size_t want = std::min(window.size() - tail, std::max(read_size_, tail));
        size_t got = 0;
        if (prefetch) {
            got = prefetch->read(window.data() + tail, want);
            ended = got < want;
        }
        while (!prefetch && got < want) {
            const size_t n = archive_.read_some(entry, window.data() + tail + got, std::min(want - got, read_size_));
            if (n == 0) {
                ended = true;  // the archive closed the entry; reading again would start it anew
                break;
            }
            got += n;
        }
        if (got == 0) break;
        count_bytes__(got, entry);
        const size_t length = tail + got;
        if (head) {
            if (!ended && !encoding_head_complete(window.data(), length)) {
                tail = length;
                continue;
            }
            check_head(length);
        } else if (!single_byte.empty() && outside_ascii(window.data() + tail, got)) {
            throw loading_error(encoding_refusal(name, single_byte, true));
        }
        size_t leftover = 0;
        parser_.parse(name.c_str(), window.data(), length, leftover, current, handler);
        if (parser_.get_impl().m_stopped) return current;
        if (leftover > length) leftover = length;
        if (leftover && leftover != length) std::memmove(window.data(), window.data() + length - leftover, leftover);
        tail = leftover;
    }
    if (head && tail) check_head(tail);
    parser_.finish(name.c_str(), window.data(), tail, current, handler);
    return current;
}

xml_part_t* excel_resolver::already_loaded__(std::string_view entry_name) const {
    const auto found = loaded_index_.find(std::string(entry_name));
    return found == loaded_index_.end() ? nullptr : found->second;
}

void excel_resolver::add_loaded_part__(std::string entry_name, xml_part_t* part) {
    loaded_index_.try_emplace(entry_name, part);
    loaded_parts_.insert(part);
    loaded_.emplace_back(std::move(entry_name), part);
}

// =====================================================================
// Saving
// =====================================================================

void excel_resolver::save(const char* path) {
    const std::string target = path ? path : "";
    const fs::path target_path(target);
    if (target.empty() || target_path.filename().empty() || target.back() == '/')
        throw archive_error("The saved file name cannot be empty.");
    const std::string cannot_create = "Can not create file: '" + target +
                                      "'. Please check if the file has been opened or if the file name is illegal.";
    // Everything goes into a new file beside the file the path leads to,
    // which replaces it only when the package is complete; anything but a
    // regular file is refused untouched.
    // A failure names the system's reason after the usual text.
    std::optional<file_replacement_t> file;
    try {
        file.emplace(target, true);
    } catch (const file_replacement_error& e) {
        if (e.kind() == file_replacement_error::kind_t::refused) throw archive_error(e.what());
        throw archive_error(cannot_create + " " + e.what());
    }
    archive_.create_zip_file(file->release_descriptor(), target);
    archive_closer_t closer(archive_);
    try {
        deflater_ = std::make_unique<entry_deflater_t>(archive_, deflate_level_, deflate_threads_);
        save_package__();
        deflater_.reset();
        closer.disarm();
        archive_.close_zip_file();
        try {
            file->commit();
        } catch (const file_replacement_error& e) {
            throw archive_error(cannot_create + " " + e.what());
        }
    } catch (...) {
        if (deflater_) deflater_->abandon();
        deflater_.reset();
        try {
            archive_.close_zip_file();
        } catch (...) {
        }
        closer.disarm();
        file->discard();
        throw;
    }
}

void excel_resolver::save_package__() {
    saved_.clear();
    saved_set_.clear();
    saved_raw_.clear();
    names_.clear();
    used_names_.clear();
    document_.get_content_types().clear();

    part_container& root = document_.get_root_container();
    root.make_child_read_id();
    root.empty_relationships();
    leave_out_signatures__();
    for (const auto& part : root) {
        part->reorder_subparts(true);
        part->generate_child_read_id();
        report_lost_relationships__(*part);
        if (part->get_read_id()) save_part__(part.get());
    }
    // A relationship file is written once the parts it lists are saved, so
    // that it names the entries they were written under (a part that is the
    // same as one saved before takes that one's name): _rels/.rels too.
    save_relationship__(nullptr);
    save_content_type__();
}

void excel_resolver::report_lost_relationships__(const xml_part_t& part) {
    std::vector<std::string> lost = part.lost_relationships();
    if (lost.empty()) return;
    std::sort(lost.begin(), lost.end());
    std::string ids;
    for (const std::string& id : lost) ids += (ids.empty() ? "" : ", ") + id;
    const bool one = lost.size() == 1;
    add_msg(("The part " + std::string(part.get_target()) + " keeps elements as read that name the relationship" +
             (one ? " " : "s ") + ids + ", which the saved package does not hold; " +
             (one ? "the element that names it is" : "the elements that name them are") + " left out.")
                .c_str());
}

void excel_resolver::leave_out_signatures__() {
    // A signature covers the bytes it signed, which a save changes: the
    // signature origin and its signatures get no id, so that neither they
    // nor their relationship nor their content types are written.
    std::string removed;
    size_t number = 0;
    for (const auto& part : document_.get_root_container()) {
        if (!part->get_read_id()) continue;
        if (part->get_type_id() == part_type::digital_signature_origin) {
            if (removed.empty()) removed = part->get_target();
            part->set_read_id({});
            continue;
        }
        part->set_read_id("rId" + std::to_string(++number));
    }
    if (!removed.empty())
        add_msg(("The package was digitally signed (" + removed +
                 "); the signature is removed from the saved copy, since saving changes the bytes it signed.")
                    .c_str());
}

// A part is the same as another only when both hold one buffer of raw
// bytes, so a part without them is found by identity alone, and one with
// them among the parts that hold its buffer.
xml_part_t* excel_resolver::already_saved__(const xml_part_t* part) const {
    if (!part->has_raw_data())
        return saved_set_.contains(part) ? const_cast<xml_part_t*>(part) : nullptr;
    const auto holders = saved_raw_.find(part->raw_identity());
    if (holders == saved_raw_.end()) return nullptr;
    for (xml_part_t* saved : holders->second)
        if (saved == part || part->is_same_as(saved)) return saved;
    return nullptr;
}

const std::string& excel_resolver::entry_name__(const xml_part_t* part) {
    const auto found = names_.find(part);
    if (found != names_.end()) return found->second;
    std::string name = generate_filename_in_zip__(part);
    while (!name.empty() && name.starts_with("../")) name.erase(0, 3);
    if (name.empty() || name == ".") name = "part";
    std::string key = lower(name);
    if (reserved_name(key)) {
        // Only a kept part read from an odd entry lands here: it moves aside.
        std::string flat = name;
        std::replace(flat.begin(), flat.end(), '/', '_');
        flat.erase(std::remove_if(flat.begin(), flat.end(), [](char c) { return c == '[' || c == ']'; }), flat.end());
        name = "xl/kept/" + flat + (flat.ends_with(".rels") || flat.ends_with("_") ? ".bin" : "");
        key = lower(name);
    }
    while (used_names_.contains(key)) {
        name = next_name(name);
        key = lower(name);
    }
    used_names_.insert(key);
    return names_.emplace(part, std::move(name)).first->second;
}

std::string excel_resolver::generate_filename_in_zip__(const xml_part_t* part) const {
    if (part->get_type_id() == part_type::kept) return static_cast<const kept_part_t*>(part)->get_entry_name();
    const char* path = part->target_path_constant();
    const char* base = part->target_constant();
    std::string own = path ? path : "";
    if (base && base[0] == '/') {
        own.clear();
    } else if (!own.empty() && own.back() != '/') {
        own += '/';
    }
    if (base) own += base;
    if (part->is_multiple() && part->get_parent())
        if (const std::optional<uint32_t> serial = part->get_parent()->get_child_sn(part))
            own += std::to_string(uint64_t{*serial} + 1);

    const std::string_view extension = part->file_extension();
    if (!extension.empty()) {
        own += '.';
        own += extension;
    } else if (ends_with(part->get_content_type(), "+xml")) {
        own += ".xml";
    } else if (const std::string_view known = known_extension(document_, part->get_content_type()); !known.empty()) {
        // A part made in memory without an extension of its own takes the one
        // its content type carries ("vml" for a VML drawing), else its class's.
        own += '.';
        own += known;
    } else if (const char* constant = part->target_file_extension_constant(); constant && *constant) {
        own += constant[0] == '.' ? constant : std::string(".") + constant;
    }

    fs::path acc;
    for (const xml_part_t* ancestor = part->get_parent(); ancestor; ancestor = ancestor->get_parent()) {
        const char* ancestor_path = ancestor->get_type_id() == part_type::kept ? nullptr : ancestor->target_path_constant();
        acc = fs::path(ancestor_path ? ancestor_path : "") / acc;
    }
    return normal_form((acc / own).generic_string());
}

excel_resolver::sink_t excel_resolver::open_entry__(const std::string& name, bool declare) {
    entry_deflater_t* deflater = deflater_.get();
    deflater->open(name);
    if (!declare) return [deflater](const char* text, uint32_t length) { deflater->write(text, length); };
    auto started = std::make_shared<bool>(false);
    return [deflater, started](const char* text, uint32_t length) {
        if (!*started && length) {
            *started = true;
            if (std::string_view(text, length).substr(0, 5) != "<?xml")
                deflater->write(xml_declaration.data(), xml_declaration.size());
        }
        deflater->write(text, length);
    };
}

void excel_resolver::close_entry__() { deflater_->close(); }

void excel_resolver::save_part__(xml_part_t* part) {
    if (!part->get_read_id()) return;
    if (xml_part_t* same = already_saved__(part)) {
        part->set_target(same->get_target());
        return;
    }
    if (part->get_parent()) {
        part->reorder_subparts(true);
        part->generate_child_read_id();
        report_lost_relationships__(*part);
    }
    const std::string name = entry_name__(part);
    part->set_target(name);

    {
        part_writing_t writing(*part);
        if (const auto& packed = part->get_packed_content()) {
            // Bytes kept as the package stored them are copied so when they
            // are one whole stream, else deflated anew.
            part->create_output_resolver(file_format_enum::xlsx);
            deflater_->write_packed(name, *packed);
        } else {
            part->set_xml_writer(open_entry__(name, !part->has_raw_data()));
            part->create_output_resolver(file_format_enum::xlsx);
            part->output();
            // The writer's buffered text goes into the entry before it closes.
            if (xml::xml_writer* writer = part->get_xml_writer()) writer->submit();
            part->release_xml_writer();
            close_entry__();
        }
        saved_.push_back(part);
        saved_set_.insert(part);
        if (part->has_raw_data()) saved_raw_[part->raw_identity()].push_back(part);
        register_content_type__(part, name);

        if (part->get_rels_size(file_format_enum::xlsx) != 0) {
            save_referenced_parts__(part);
            save_relationship__(part);
        }
    }
}

void excel_resolver::save_referenced_parts__(xml_part_t* part) {
    std::vector<xml_part_t*> children;
    for (const auto& child : *part->get_child_parts()) children.push_back(child.get());
    for (xml_part_t* child : children) {
        if (child->get_type_id() == part_type::worktable) {
            std::vector<xml_part_t*> inner;
            for (const auto& grandchild : *child->get_child_parts()) inner.push_back(grandchild.get());
            for (xml_part_t* grandchild : inner)
                if (grandchild->get_read_id()) save_part__(grandchild);
            part->set_unsaved_subpart();
            return;
        }
        if (child->get_read_id()) save_part__(child);
        part->set_unsaved_subpart();
    }
}

void excel_resolver::register_content_type__(const xml_part_t* part, const std::string& name) {
    xml::content_types_t& types = document_.get_content_types();
    const std::string_view type = part->get_content_type();
    if (ends_with(type, "+xml")) {
        types.save(name, type);
        return;
    }
    // A Default serves every entry of its extension: an entry whose
    // extension is missing, or taken by another content type, is declared by
    // its own name.
    const std::string extension = extension_of(name);
    const std::string key = lower(extension);
    const std::string_view* present = types.find_saved(extension);
    const bool fixed_clash = (key == "rels" && type != relationships_content_type) ||
                             (key == "xml" && type != generic_xml_content_type);
    if (extension.empty() || fixed_clash || (present && *present != type))
        types.save_override(name, type);
    else
        types.save(extension, type);
}

void excel_resolver::write_relationship__(xml::xml_writer& w, std::string_view id, std::string_view type,
                                          std::string_view target, bool external) const {
    w.label("Relationship");
    w.attr("Id", id);
    w.attr("Type", type);
    w.attr("Target", target);
    if (external) w.attr("TargetMode", "External");
    w.self_close();
}

void excel_resolver::save_relationship__(xml_part_t* part) {
    const std::string name = part ? relationship_file_of(part->get_target()) : std::string("_rels/.rels");
    xml::xml_writer w(open_entry__(name, false));
    w.text(xml_declaration);
    w.label("Relationships");
    w.attr("xmlns", package_relationships_namespace);
    w.close();

    const part_container* listed = part ? part->get_child_parts() : &document_.get_root_container();
    if (part && part->get_type_id() == part_type::worksheet) {
        for (const auto& child : *part->get_child_parts())
            if (child->get_type_id() == part_type::worktable) listed = child->get_child_parts();
    }
    const std::string dir = part ? directory_of(part->get_target()) : std::string();
    for (const auto& child : *listed) {
        const char* id = child->get_read_id();
        if (!id) continue;
        std::string target = child->get_target();
        if (part && !dir.empty()) target = slashes(fs::path(target).lexically_relative(dir).generic_string());
        const char* type = child->relationship_type_constant();
        write_relationship__(w, id, type ? type : "", target, false);
    }
    // Those kept text names that lead to no part, as read (raw bytes: all).
    if (part)
        for (const relationship_t* item : part->kept_relationship_items())
            write_relationship__(w, item->id, item->type, item->target, !item->internal);
    if (part)
        if (const output_handler* handler = part->get_output_handler()) handler->write_ext_target_rels(w);
    w.close("Relationships");
    w.submit();
    close_entry__();
}

void excel_resolver::save_content_type__() {
    const xml::content_types_t& types = document_.get_content_types();
    xml::xml_writer w(open_entry__(content_types_entry, false));
    w.text(xml_declaration);
    w.label("Types");
    w.attr("xmlns", content_types_namespace);
    w.close();
    auto write_default = [&w](std::string_view extension, std::string_view type) {
        w.label("Default");
        w.attr("Extension", extension);
        w.attr("ContentType", type);
        w.self_close();
    };
    write_default("rels", relationships_content_type);
    write_default("xml", generic_xml_content_type);

    std::map<std::string_view, std::string_view> overrides;
    for (const auto& [key, type] : types) {
        if (ends_with(type, "+xml") && type != relationships_content_type) {
            overrides.emplace(key, type);
            continue;
        }
        // The two Defaults above are not repeated.
        if ((key == "rels" && type == relationships_content_type) || (key == "xml" && type == generic_xml_content_type))
            continue;
        write_default(key, type);
    }
    for (const auto& [key, type] : types.get_overrides()) overrides.emplace(key, type);
    for (const auto& [key, type] : overrides) {
        w.label("Override");
        w.attr("PartName", "/" + std::string(key));
        w.attr("ContentType", type);
        w.self_close();
    }
    w.close("Types");
    w.submit();
    close_entry__();
}

}  // namespace kiv
