/*
 * Maps namespace URIs to fixed prefixes by scanning one constant table. The same table answers
 * both questions, which prefix a URI takes and whether a prefix is taken at all, so a new entry
 * changes both answers. Strict namespaces are recognised apart from the table, by the start of the
 * URI.
 */
#include "common/source/xml/xml_namespaces.h"

namespace kiv::xml {

namespace {

struct known_namespace_t {
    std::string_view uri;
    // A plain C string, so that canonical_prefix can return it as it is and keep null for "not
    // listed".
    const char* prefix;
};

// The prefixes are those the reference spreadsheet application writes.
constexpr known_namespace_t known_namespaces[] = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", ""},
    {"http://schemas.openxmlformats.org/package/2006/relationships", ""},
    {"http://schemas.openxmlformats.org/package/2006/content-types", ""},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing", "xdr"},
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", "c"},
    {"urn:schemas-microsoft-com:vml", "v"},
    {"urn:schemas-microsoft-com:office:office", "o"},
    {"urn:schemas-microsoft-com:office:excel", "x"},
    {"urn:schemas-microsoft-com:office:word", "w10"},
    {"http://schemas.microsoft.com/office/excel/2006/main", "xm"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main", "x14"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac", "x14ac"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main", "x15"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac", "x15ac"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2011/1/ac", "x12ac"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2014/revision", "xr"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2015/revision2", "xr2"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3", "xr3"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2016/revision6", "xr6"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2016/revision10", "xr10"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2015/02/main", "x16r2"},
    {"http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures", "xcalcf"},
    {"http://schemas.microsoft.com/office/drawing/2010/main", "a14"},
    {"http://schemas.microsoft.com/office/drawing/2014/main", "a16"},
};

}  // namespace

// The whole URI must match, case included. Callers have to tell null from "", which is a valid
// answer; a non-null result points to a literal and stays valid.
const char* canonical_prefix(std::string_view uri) {
    for (const auto& known : known_namespaces)
        if (known.uri == uri) return known.prefix;
    return nullptr;
}

// Three entries share "", so a true answer does not single out one namespace.
bool is_canonical_prefix(std::string_view prefix) {
    for (const auto& known : known_namespaces)
        if (prefix == known.prefix) return true;
    return false;
}

// The closing slash is part of the match. No URI in the table starts this way, so canonical_prefix
// gives null for a strict namespace.
bool is_strict_namespace(std::string_view uri) { return uri.starts_with("http://purl.oclc.org/ooxml/"); }

}  // namespace kiv::xml
