// Packages of one sheet for the growth benchmarks: the four parts around the
// sheet as spreadsheet programs write them, and a zip writer.
#pragma once

#include <cstdint>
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

}  // namespace bench_package
