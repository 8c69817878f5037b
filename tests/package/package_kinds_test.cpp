// Packages of the kinds other writers make, which once failed to load or to
// save, or saved a copy that other readers refuse: content types declared
// by Defaults alone, sheets kept as read beside the loaded ones, cell
// formats past the styles, signed packages, Zip64 sizes, files that are no
// package, and binary parts under generated names. Each loads or saves with
// a message that names what was wrong, and python3-openpyxl reads the copy.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "interface/kiv.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "zip_layout.h"

namespace {

using namespace package_test;

const std::string pk_main_ct = CT("sheet.main+xml");
const std::string pk_styles_ct = CT("styles+xml");
const std::string pk_theme_ct = "application/vnd.openxmlformats-officedocument.theme+xml";
const std::string pk_core_ct = "application/vnd.openxmlformats-package.core-properties+xml";
const std::string pk_core_rel = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const std::string pk_origin_rel =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";
const std::string pk_signature_rel =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/signature";

// A styles part of three cell formats: the normal one, a date (14) and a percentage (10).
std::string pk_styles() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><styleSheet xmlns=\"" + std::string(ns_main) +
           "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><fills count=\"2\">"
           "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
           "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"10\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

std::string pk_strings(const std::vector<std::string>& texts) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><sst xmlns=\"" + std::string(ns_main) + "\">";
    for (const std::string& text : texts) out += "<si><t>" + text + "</t></si>";
    return out + "</sst>";
}

// A sheet of one row of cells.
std::string pk_sheet(const std::string& cells) {
    return sheet_xml("<sheetData><row r=\"1\">" + cells + "</row></sheetData>");
}

// A workbook as a spreadsheet application writes one: the sheet "Data" with
// the shared string "hello" in A1 and a date in B1, styles, shared strings,
// a theme and core properties; `types` is the content types.
entry_list pk_workbook(const std::string& types) {
    return {
        {"[Content_Types].xml", types},
        {"_rels/.rels",
         rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"), rel("rId2", pk_core_rel, "docProps/core.xml")})},
        {"docProps/core.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><cp:coreProperties xmlns:cp=\"http://"
         "schemas.openxmlformats.org/package/2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/"
         "1.1/\"><dc:creator>Ann</dc:creator></cp:coreProperties>"},
        {"xl/workbook.xml", workbook_xml({{"Data", "rId1"}})},
        {"xl/_rels/workbook.xml.rels",
         rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), rel("rId2", R("theme"), "theme/theme1.xml"),
               rel("rId3", R("styles"), "styles.xml"), rel("rId4", R("sharedStrings"), "sharedStrings.xml")})},
        {"xl/worksheets/sheet1.xml", pk_sheet("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45000</v></c>")},
        {"xl/theme/theme1.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a:theme xmlns:a=\""
         "http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
         "<a:themeElements/></a:theme>"},
        {"xl/styles.xml", pk_styles()},
        {"xl/sharedStrings.xml", pk_strings({"hello"})},
    };
}

// Runs a python3-openpyxl script on a file; its output (a failure fails the test).
std::string pk_openpyxl(const temp_dir_t& dir, const std::string& script, const std::string& path) {
    const auto [status, output] = run_python(
        dir.file("pk.py"), "import sys, warnings, openpyxl\nwarnings.simplefilter('ignore')\n" + script, path);
    EXPECT_EQ(status, 0) << output;
    return output;
}

// Every sheet's values and number formats as openpyxl reads them.
constexpr const char* pk_values =
    "wb = openpyxl.load_workbook(sys.argv[1])\n"
    "print(wb.sheetnames, [[(str(c.value), c.number_format) for r in ws.iter_rows() for c in r] for ws in "
    "wb.worksheets])\n";

// Loads the package, saves it and loads the copy again; answers the
// message of the load and of the save, the copy's path in `saved`.
std::pair<std::string, std::string> pk_round_trip(const temp_dir_t& dir, const std::string& path, std::string& saved) {
    kiv_document* doc = load_document(path.c_str());
    EXPECT_NE(doc, nullptr) << run_msg();
    if (!doc) return {run_msg(), {}};
    const std::string loaded = run_msg();
    saved = dir.file("saved.xlsx");
    EXPECT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
    const std::string message = run_msg();
    doc_release(doc);
    kiv_document* again = load_document(saved.c_str());
    EXPECT_NE(again, nullptr) << run_msg();
    if (again) doc_release(again);
    return {loaded, message};
}

// A Default declares every entry of its extension, and the generic XML type
// says only that a part is XML: each part, the workbook first, is read as
// its relationship names it, and the copy declares what each part is.
TEST(PackageKinds, PartsDeclaredByDefaultsOrAsXmlAreReadAsTheirRelationshipsNameThem) {
    temp_dir_t dir;
    const std::vector<std::pair<std::string, std::string>> parts = {{"/xl/workbook.xml", pk_main_ct},
                                                                    {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                                                    {"/xl/theme/theme1.xml", pk_theme_ct},
                                                                    {"/xl/styles.xml", pk_styles_ct},
                                                                    {"/xl/sharedStrings.xml", CT("sharedStrings+xml")},
                                                                    {"/docProps/core.xml", pk_core_ct}};
    std::vector<std::pair<std::string, std::string>> as_xml;
    for (const auto& part : parts) as_xml.emplace_back(part.first, "application/xml");
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"Defaults only", content_types({{"rels", rels_ct}, {"xml", "application/xml"}}, {})},
        {"Overrides of application/xml", content_types({{"rels", rels_ct}}, as_xml)},
    };
    for (const auto& [what, types] : forms) {
        SCOPED_TRACE(what);
        const std::string path = dir.file("defaults.xlsx");
        write_package(path, pk_workbook(types));
        std::string saved;
        const auto [loaded, message] = pk_round_trip(dir, path, saved);
        // Each part is told, the workbook first and the core properties last:
        // a part nothing models keeps its bytes.
        EXPECT_TRUE(loaded.starts_with("The content type of xl/workbook.xml is application/xml where " + pk_main_ct +
                                       " is expected; it is read as its relationship names it. "))
            << loaded;
        EXPECT_TRUE(loaded.ends_with(" The content type of docProps/core.xml is application/xml where " + pk_core_ct +
                                     " is expected; the part is kept as read, with the content type its relationship "
                                     "names."))
            << loaded;
        if (saved.empty()) continue;
        const std::string declared = entry_of(read_package(saved), "[Content_Types].xml");
        for (const auto& [name, type] : parts)
            EXPECT_NE(declared.find("<Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>"),
                      std::string::npos)
                << name << " in " << declared;
        if (!have_openpyxl()) continue;
        EXPECT_EQ(pk_openpyxl(dir, std::string(pk_values) + "print(wb.properties.creator)\n", saved),
                  "['Data'] [[('hello', 'General'), ('2023-03-15 00:00:00', 'mm-dd-yy')]]\nAnn\n");
    }
    // A workbook declared by a type no part has is read as its relationship
    // names it; declared as another part, it is still refused.
    for (const std::string type : {"", "abc", "0.5"}) {
        SCOPED_TRACE(type);
        const std::string odd = dir.file("odd.xlsx");
        write_package(odd, pk_workbook(content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                                     {{"/xl/workbook.xml", type}})));
        std::string saved;
        pk_round_trip(dir, odd, saved);
        if (saved.empty()) continue;
        const std::string declared = entry_of(read_package(saved), "[Content_Types].xml");
        EXPECT_NE(declared.find("<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + pk_main_ct + "\"/>"),
                  std::string::npos)
            << declared;
    }
    // The workbook declared as another part is still refused.
    const std::string other = dir.file("other.xlsx");
    write_package(other, pk_workbook(content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                                   {{"/xl/workbook.xml", CT("worksheet+xml")}})));
    EXPECT_EQ(load_document(other.c_str()), nullptr);
    EXPECT_EQ(std::string(run_msg()), "The content type of xl/workbook.xml does not match: " + CT("worksheet+xml"));
}

// Every index a saved part holds names something the saved package has: a
// sheet kept as read (its relationship of a type the tables do not list)
// keeps the strings it names, and a cell, row or column format past the
// workbook's styles (or of a styles part no relationship reaches) becomes
// the normal format.
TEST(PackageKinds, IndexesOfSavedPartsNameWhatTheCopyHolds) {
    temp_dir_t dir;
    const std::string types = content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                            {{"/xl/workbook.xml", pk_main_ct},
                                             {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                             {"/xl/worksheets/sheet2.xml", CT("worksheet+xml")},
                                             {"/xl/styles.xml", pk_styles_ct},
                                             {"/xl/sharedStrings.xml", CT("sharedStrings+xml")}});
    const std::string path = dir.file("kept.xlsx");
    write_package(
        path,
        {{"[Content_Types].xml", types},
         {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
         {"xl/workbook.xml", workbook_xml({{"Data", "rId1"}, {"Kept", "rId2"}})},
         {"xl/_rels/workbook.xml.rels",
          rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                rel("rId2", "http://example.com/relationships/worksheet", "worksheets/sheet2.xml"),
                rel("rId3", R("styles"), "styles.xml"), rel("rId4", R("sharedStrings"), "sharedStrings.xml")})},
         {"xl/worksheets/sheet1.xml", pk_sheet("<c r=\"A1\" t=\"s\"><v>0</v></c>")},
         {"xl/worksheets/sheet2.xml", pk_sheet("<c r=\"A1\" t=\"s\"><v>2</v></c><c r=\"B1\" s=\"2\"><v>0.5</v></c>")},
         {"xl/styles.xml", pk_styles()},
         {"xl/sharedStrings.xml", pk_strings({"hello", "unused", "kept"})}});
    std::string saved;
    pk_round_trip(dir, path, saved);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(entry_of(read_package(saved), "xl/sharedStrings.xml"), pk_strings({"hello", "unused", "kept"}));
    if (have_openpyxl()) {
        EXPECT_EQ(pk_openpyxl(dir, pk_values, saved),
                  "['Data', 'Kept'] [[('hello', 'General')], [('kept', 'General'), ('0.5', '0.00%')]]\n");
    }

    // Formats 3 and up name nothing; without the styles relationship 1 and 2 name nothing either.
    const std::string unknown = dir.file("unknown.xlsx");
    const std::string cells =
        "<cols><col min=\"3\" max=\"3\" width=\"12\" style=\"9\" customWidth=\"1\"/></cols>"
        "<sheetData><row r=\"1\" s=\"8\" customFormat=\"1\"><c r=\"A1\" s=\"7\"><v>1</v></c>"
        "<c r=\"B1\" s=\"1\"><v>45000</v></c></row></sheetData>";
    struct pk_case {
        const char* what;
        std::string styles_rel;
        std::string message;
        std::string values;
    };
    const std::vector<pk_case> cases = {
        {"formats past the list", rel("rId3", R("styles"), "styles.xml"),
         "Sheet \"Data\" names the cell format 7, which the workbook's styles do not hold (they hold 3); format 0 is "
         "used instead (in 3 runs of cells, rows or columns).",
         "['Data'] [[('1', 'General'), ('2023-03-15 00:00:00', 'mm-dd-yy')]]\n"},
        {"a styles part no relationship reaches", "",
         "Sheet \"Data\" names the cell format 7, which the workbook's styles do not hold (they hold 1); format 0 is "
         "used instead (in 4 runs of cells, rows or columns).",
         "['Data'] [[('1', 'General'), ('45000', 'General')]]\n"},
    };
    for (const pk_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_package(unknown, {{"[Content_Types].xml", types},
                                {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")})},
                                {"xl/workbook.xml", workbook_xml({{"Data", "rId1"}})},
                                {"xl/_rels/workbook.xml.rels",
                                 rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"), c.styles_rel})},
                                {"xl/worksheets/sheet1.xml", sheet_xml(cells)},
                                {"xl/styles.xml", pk_styles()}});
        const auto [loaded, message] = pk_round_trip(dir, unknown, saved);
        EXPECT_EQ(loaded, c.message);
        if (saved.empty()) continue;
        const std::string sheet = entry_of(read_package(saved), "xl/worksheets/sheet1.xml");
        for (const char* gone : {"s=\"7\"", "s=\"8\"", "style=\"9\""})
            EXPECT_EQ(sheet.find(gone), std::string::npos) << sheet;
        if (have_openpyxl()) {
            EXPECT_EQ(pk_openpyxl(dir, pk_values, saved), c.values);
        }
    }
}

// A signature covers the bytes it signed, which saving changes: the copy
// leaves out the signature origin, its signatures, their relationship and
// their content types, and says so.
TEST(PackageKinds, ASignedWorkbookSavesWithoutItsSignature) {
    temp_dir_t dir;
    const std::string path = dir.file("signed.xlsx");
    entry_list entries = minimal_package(
        {{"[Content_Types].xml",
          content_types({{"rels", rels_ct},
                         {"xml", "application/xml"},
                         {"sigs", "application/vnd.openxmlformats-package.digital-signature-origin"}},
                        {{"/xl/workbook.xml", pk_main_ct},
                         {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                         {"/_xmlsignatures/sig1.xml",
                          "application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml"}})},
         {"_rels/.rels", rels({rel("rId1", R("officeDocument"), "xl/workbook.xml"),
                               rel("rId2", pk_origin_rel, "_xmlsignatures/origin.sigs")})},
         {"_xmlsignatures/origin.sigs", ""},
         {"_xmlsignatures/_rels/origin.sigs.rels", rels({rel("rId1", pk_signature_rel, "sig1.xml")})},
         {"_xmlsignatures/sig1.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Signature xmlns=\"http://www.w3.org/"
          "2000/09/xmldsig#\" Id=\"idPackageSignature\"><SignedInfo/><SignatureValue>"
          "AAAA</SignatureValue></Signature>"},
         {"xl/worksheets/sheet1.xml", pk_sheet("<c r=\"A1\"><v>1</v></c>")}});
    write_package(path, entries);
    std::string saved;
    const auto [loaded, message] = pk_round_trip(dir, path, saved);
    EXPECT_EQ(message,
              "The package was digitally signed (_xmlsignatures/origin.sigs); the signature is removed from "
              "the saved copy, since saving changes the bytes it signed.");
    ASSERT_FALSE(saved.empty());
    const entry_list copy = read_package(saved);
    for (const std::string& name : names_of(copy)) EXPECT_EQ(name.find("_xmlsignatures"), std::string::npos) << name;
    EXPECT_EQ(entry_of(copy, "_rels/.rels"), rels({rel("rId1", R("officeDocument"), "xl/workbook.xml")}));
    const std::string declared = entry_of(copy, "[Content_Types].xml");
    EXPECT_EQ(declared.find("signature"), std::string::npos) << declared;
    if (have_openpyxl()) {
        EXPECT_EQ(pk_openpyxl(dir, pk_values, saved), "['Sheet1'] [[('1', 'General')]]\n");
    }
}

// A zip whose local and central headers give 0xFFFFFFFF sizes, the real
// ones standing in Zip64 extra fields (as some writers do): `crc_flip`
// spoils the CRC of the entry named `spoiled`.
void pk_write_zip64(const std::string& path, const entry_list& entries, bool deflated,
                    const std::string& spoiled = {}) {
    std::string out;
    std::string central;
    const auto put = [](std::string& to, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) to += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    for (const auto& [name, data] : entries) {
        const std::string stored = deflated ? zip_layout::deflated(data) : data;
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        if (name == spoiled) crc ^= 1;
        std::string extra;
        put(extra, 1, 2);
        put(extra, 16, 2);
        put(extra, data.size(), 8);
        put(extra, stored.size(), 8);
        const uint64_t offset = out.size();
        const int method = deflated ? 8 : 0;
        put(out, 0x04034b50, 4);
        for (int v : {45, 0, method, 0, 0}) put(out, v, 2);
        put(out, crc, 4);
        put(out, 0xFFFFFFFF, 4);
        put(out, 0xFFFFFFFF, 4);
        put(out, name.size(), 2);
        put(out, extra.size(), 2);
        out += name + extra + stored;
        put(central, 0x02014b50, 4);
        for (int v : {45, 45, 0, method, 0, 0}) put(central, v, 2);
        put(central, crc, 4);
        put(central, 0xFFFFFFFF, 4);
        put(central, 0xFFFFFFFF, 4);
        for (uint64_t v : {uint64_t{name.size()}, uint64_t{extra.size()}, uint64_t{0}, uint64_t{0}, uint64_t{0}})
            put(central, v, 2);
        put(central, 0, 4);
        put(central, offset, 4);
        central += name + extra;
    }
    const uint64_t directory = out.size();
    out += central;
    put(out, 0x06054b50, 4);
    for (uint64_t v : {uint64_t{0}, uint64_t{0}, uint64_t{entries.size()}, uint64_t{entries.size()}}) put(out, v, 2);
    put(out, central.size(), 4);
    put(out, directory, 4);
    put(out, 0, 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// Zip64 sizes are read from the extra fields, stored or deflated, whatever
// the entries' order; their CRC is checked; and a size past the limits
// refuses the file with the archive's reason.
TEST(PackageKinds, EntriesOfZip64SizesAreRead) {
    temp_dir_t dir;
    entry_list entries = pk_workbook(content_types({{"rels", rels_ct}, {"xml", "application/xml"}},
                                                   {{"/xl/workbook.xml", pk_main_ct},
                                                    {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                                                    {"/xl/styles.xml", pk_styles_ct},
                                                    {"/xl/theme/theme1.xml", pk_theme_ct},
                                                    {"/docProps/core.xml", pk_core_ct},
                                                    {"/xl/sharedStrings.xml", CT("sharedStrings+xml")}}));
    entry_list types_last(entries.begin() + 1, entries.end());
    types_last.push_back(entries.front());
    const std::string path = dir.file("zip64.xlsx");
    for (const bool deflated : {false, true}) {
        for (const entry_list* order : {&entries, &types_last}) {
            SCOPED_TRACE(std::string(deflated ? "deflated" : "stored") + (order == &entries ? "" : ", types last"));
            pk_write_zip64(path, *order, deflated);
            kiv_document* doc = load_document(path.c_str());
            ASSERT_NE(doc, nullptr) << run_msg();
            kiv_worksheet* sheet = wb_get_sheet(doc_get_workbook(doc), 0);
            EXPECT_STREQ(ws_get_text(sheet, 1, 1), "hello");
            EXPECT_EQ(ws_get_num(sheet, 1, 2), 45000.0);
            const std::string saved = dir.file("zip64_saved.xlsx");
            EXPECT_TRUE(doc_save(doc, saved.c_str())) << run_msg();
            doc_release(doc);
            if (have_openpyxl()) {
                EXPECT_EQ(pk_openpyxl(dir, pk_values, saved),
                          "['Data'] [[('hello', 'General'), ('2023-03-15 00:00:00', 'mm-dd-yy')]]\n");
            }
        }
    }
    // The fixture's form is one other readers take.
    if (have_openpyxl()) {
        EXPECT_EQ(pk_openpyxl(dir, pk_values, path),
                  "['Data'] [[('hello', 'General'), ('2023-03-15 00:00:00', 'mm-dd-yy')]]\n");
    }

    pk_write_zip64(path, entries, true, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(load_document(path.c_str()), nullptr);
    EXPECT_NE(std::string(run_msg()).find("zip entry is damaged: xl/worksheets/sheet1.xml fails its CRC check."),
              std::string::npos)
        << run_msg();

    // A Zip64 size of 9 GB: with the content types listed after it the file
    // is refused for what it declares.
    pk_write_zip64(path, types_last, false);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first central header names _rels/.rels; its extra field follows
    // the name, the uncompressed size 4 bytes into it.
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_EQ(bytes.compare(central + 46, 11, "_rels/.rels"), 0);
    const size_t size_at = central + 46 + 11 + 4;
    const uint64_t huge = uint64_t{9} << 30;
    for (int i = 0; i < 8; ++i) bytes[size_at + i] = static_cast<char>((huge >> (8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(load_document(path.c_str()), nullptr);
    EXPECT_EQ(std::string(run_msg()), "Unrecognized file type: " + path + " (zip package is too large: " + path +
                                          " declares more than 8589934592 bytes of content.)");
}

// What is no package says why after "Unrecognized file type: " and its path.
TEST(PackageKinds, FilesThatAreNoPackageSayWhy) {
    temp_dir_t dir;
    struct pk_case {
        const char* name;
        std::string bytes;  // the file's bytes; a zip of `entries` when empty
        entry_list entries;
        std::string reason;
    };
    const std::vector<pk_case> cases = {
        {"empty.xlsx", "", {}, "the file is empty"},
        {"values.csv", "name,value\nA,1\n", {}, "the file is not a zip archive, as an xlsx package is"},
        {"plain.zip",
         "",
         {{"notes.txt", "hello"}},
         "the zip archive holds no [Content_Types].xml and no workbook part"},
        {"untyped.xlsx",
         "",
         {{"_rels/.rels", rels({})}, {"xl/workbook.xml", workbook_xml({})}},
         "the zip archive holds no [Content_Types].xml"},
        {"cut.xlsx",
         "PK\x03\x04\x14\x00\x00\x00",
         {},
         "the file begins as a zip archive but cannot be read as one: it may be damaged or cut short"},
    };
    for (const pk_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.entries.empty())
            std::ofstream(path, std::ios::binary) << c.bytes;
        else
            write_package(path, c.entries);
        EXPECT_EQ(load_document(path.c_str()), nullptr);
        EXPECT_EQ(std::string(run_msg()), "Unrecognized file type: " + path + " (" + c.reason + ")");
    }
}

// Parts saved as read keep the extension they were read with: binary parts
// whose content type the table calls XML stay .bin, as do images of their
// own extension.
TEST(PackageKinds, PartsSavedAsReadKeepTheirExtension) {
    temp_dir_t dir;
    const std::string binary = std::string("\x01\x00\xFFPROP\x00", 8);
    const std::string path = dir.file("binary.xlsx");
    write_package(
        path,
        minimal_package(
            {{"[Content_Types].xml",
              content_types({{"rels", rels_ct}, {"xml", "application/xml"}, {"bin", CT("customProperty")}},
                            {{"/xl/workbook.xml", pk_main_ct},
                             {"/xl/worksheets/sheet1.xml", CT("worksheet+xml")},
                             {"/xl/vbaProject.bin", "application/vnd.ms-office.vbaProject"},
                             {"/xl/attachedToolbars.bin", "application/vnd.ms-excel.attachedToolbars"}})},
             {"xl/_rels/workbook.xml.rels",
              rels({rel("rId1", R("worksheet"), "worksheets/sheet1.xml"),
                    rel("rId2", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"),
                    rel("rId3", "http://schemas.microsoft.com/office/2006/relationships/attachedToolbars",
                        "attachedToolbars.bin")})},
             {"xl/worksheets/sheet1.xml",
              sheet_xml("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><customProperties>"
                        "<customPr name=\"Prop\" r:id=\"rId1\"/></customProperties>")},
             {"xl/worksheets/_rels/sheet1.xml.rels",
              rels({rel("rId1", R("customProperty"), "../customProperty1.bin")})},
             {"xl/customProperty1.bin", binary},
             {"xl/vbaProject.bin", binary + "vba"},
             {"xl/attachedToolbars.bin", binary + "bars"}}));
    std::string saved;
    pk_round_trip(dir, path, saved);
    ASSERT_FALSE(saved.empty());
    const entry_list copy = read_package(saved);
    std::vector<std::string> kept;
    for (const auto& [name, data] : copy)
        if (data.starts_with(binary)) kept.push_back(name + ":" + data.substr(binary.size()));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"xl/attachedToolbars.bin:bars",
                                              "xl/table/customProperty1.bin:", "xl/vbaProject.bin:vba"}));
    // One of them takes the Default of bin, the others are declared by name.
    const std::string declared = entry_of(copy, "[Content_Types].xml");
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"xl/table/customProperty1.bin", CT("customProperty")},
             {"xl/vbaProject.bin", "application/vnd.ms-office.vbaProject"},
             {"xl/attachedToolbars.bin", "application/vnd.ms-excel.attachedToolbars"}}) {
        const bool by_name =
            declared.find("<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>") != std::string::npos;
        const bool by_default =
            declared.find("<Default Extension=\"bin\" ContentType=\"" + type + "\"/>") != std::string::npos;
        EXPECT_TRUE(by_name != by_default) << name << " in " << declared;
    }
    if (have_openpyxl()) {
        EXPECT_EQ(pk_openpyxl(dir, pk_values, saved), "['Sheet1'] [[('1', 'General')]]\n");
    }
}

}  // namespace
