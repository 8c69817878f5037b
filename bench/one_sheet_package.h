// Packages of one sheet for the growth benchmarks: the four parts around the
// sheet as spreadsheet programs write them, and a zip writer.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/source/ziputil.h"

namespace bench_package {

using entry_list = std::vector<std::pair<std::string, std::string>>;

// Writes the entries, in order, to a new zip file at `path`.
inline void write_zip(const std::string& path, const entry_list& entries) {
    kiv::zip_archive zip;
    zip.create_zip_file(path);
    for (const auto& [name, data] : entries) {
        zip.add_file_to_zip(name);
        zip.write_file_stream(name, data.data(), static_cast<uint32_t>(data.size()));
        zip.close_file_in_zip();
    }
    zip.close_zip_file();
}

// The entries of a workbook whose only sheet, `sheet_name`, is
// `xl/worksheets/sheet1.xml` holding `sheet_xml`.
inline entry_list one_sheet_entries(const std::string& sheet_name, const std::string& sheet_xml) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    const std::string rels = decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    return {
        {"[Content_Types].xml",
         decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "worksheet+xml\"/></Types>"},
        {"_rels/.rels",
         rels + "<Relationship Id=\"rId1\" Type=\"" + rel_ns + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                "</Relationships>"},
        {"xl/workbook.xml",
         decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rel_ns +
             "\"><sheets><sheet name=\"" + sheet_name + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         rels + "<Relationship Id=\"rId1\" Type=\"" + rel_ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet_xml},
    };
}

// n characters of base64-like noise (deflates to about three quarters of it).
inline std::string noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(n, ' ');
    for (char& c : out) c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[random() % 64];
    return out;
}

// The entries of a one-sheet workbook whose relationships name `items`
// custom XML items, customXml/item1.xml to customXml/item<items>.xml (the
// items themselves are not among the entries).
inline entry_list custom_xml_entries(int items) {
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    entry_list entries = one_sheet_entries(
        "Data", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
    for (auto& [name, data] : entries) {
        if (name != "xl/_rels/workbook.xml.rels") continue;
        std::string listed;
        for (int k = 1; k <= items; ++k)
            listed += "<Relationship Id=\"rId" + std::to_string(k + 1) + "\" Type=\"" + rel_ns +
                      "/customXml\" Target=\"../customXml/item" + std::to_string(k) + ".xml\"/>";
        data.insert(data.rfind("</Relationships>"), listed);
    }
    return entries;
}

}  // namespace bench_package
