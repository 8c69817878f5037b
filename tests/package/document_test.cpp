/*
 * Exercises kiv::xml_document_t on small packages built in a temporary directory: how it tells a
 * package's format, what it refuses to load and to save, and what a fresh document answers.
 * Detection, loading and saving work on the same state, the current format and the stored name, so
 * the checks read both back after a call. Detection stores the path it is given even when it
 * recognises nothing, while a refused save leaves the current format alone. write_zip supplies
 * archives whose entries differ only by name; one test takes archives made by python3 instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/ziputil.h"
#include "dovan/document/document.h"
#include "package/test_util.h"
#include "python_runner.h"

namespace {

using kiv::file_format_enum;
using package_test::temp_dir_t;
using package_test::thrown_text;

// Builds an archive in which each entry holds the same four bytes, the length of "<x/>", so a
// format told from it can come only from the entry names. Each entry is opened, written and closed
// before the next, and the archive is closed last so that it is complete when a test opens it.
void write_zip(const std::string& path, const std::vector<std::string>& entries) {
    kiv::zip_archive zip;
    zip.create_zip_file(path);
    for (const auto& entry : entries) {
        zip.add_file_to_zip(entry);
        zip.write_file_stream(entry, "<x/>", 4);
        zip.close_file_in_zip();
    }
    zip.close_zip_file();
}

TEST(Document, FormatDetection) {
    temp_dir_t dir;
    struct Case { const char* file; std::vector<std::string> entries; file_format_enum format; };
    // The entries decide and the file extension does not: b.zip counts as xlsx although its
    // content types part lies in a folder. In c.zip that part wins over content.xml, which comes
    // first in the archive. In e.zip a workbook part alone is not enough, so the answer is none.
    const Case cases[] = {
        {"a.xlsx", {"[Content_Types].xml", "xl/workbook.xml"}, file_format_enum::xlsx},
        {"b.zip", {"folder/[Content_Types].xml"}, file_format_enum::xlsx},
        {"c.zip", {"content.xml", "[Content_Types].xml"}, file_format_enum::xlsx},
        {"d.ods", {"mimetype", "content.xml"}, file_format_enum::content},
        {"e.zip", {"xl/workbook.xml"}, file_format_enum::none},
        {"f.zip", {"[content_types].xml"}, file_format_enum::xlsx},  // part names ignore letter case
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        write_zip(path, c.entries);
        kiv::xml_document_t doc;
        EXPECT_EQ(doc.get_file_format__(path.c_str()), c.format) << c.file;
        EXPECT_EQ(doc.name(), path);
    }

    kiv::xml_document_t doc;
    const std::string missing = dir.file("missing.xlsx");
    EXPECT_EQ(doc.get_file_format__(missing.c_str()), file_format_enum::none);
    EXPECT_EQ(doc.name(), missing);
    const std::string text = dir.file("text.xlsx");
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the detection opens it.
    std::ofstream(text) << "PK but not a zip archive";
    EXPECT_EQ(doc.get_file_format__(text.c_str()), file_format_enum::none);

    // A null path answers the current format and keeps the stored path.
    doc.set_current_file_format(file_format_enum::grid);
    EXPECT_EQ(doc.get_file_format__(nullptr), file_format_enum::grid);
    EXPECT_EQ(doc.name(), text);
}

// Packages written by another zip tool (stored and deflated entries, folder
// entries, a comment) are detected the same way.
TEST(Document, FormatDetectionOfForeignZipFiles) {
    if (test_python::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    temp_dir_t dir;
    const std::string xlsx = dir.file("foreign.xlsx");
    const std::string ods = dir.file("foreign.ods");
    // With python3 -c, sys.argv[0] is "-c", so the xlsx path is sys.argv[1] and the ods path
    // sys.argv[2]. Both stand in single quotes after the closing double quote of the script.
    const std::string command =
        "python3 -c \"import zipfile, sys\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.comment = b'made elsewhere'\n"
        "    z.writestr('pkg/', '')\n"
        "    z.writestr('pkg/[Content_Types].xml', '<Types/>', zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('pkg/xl/workbook.xml', '<workbook/>', zipfile.ZIP_STORED)\n"
        "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
        "    z.writestr('mimetype', 'application/x', zipfile.ZIP_STORED)\n"
        "    z.writestr('content.xml', '<doc/>', zipfile.ZIP_DEFLATED)\n"
        "\" '" + xlsx + "' '" + ods + "'";
    ASSERT_EQ(test_python::system(command), 0);
    kiv::xml_document_t doc;
    EXPECT_EQ(doc.get_file_format__(xlsx.c_str()), file_format_enum::xlsx);
    EXPECT_EQ(doc.get_file_format__(ods.c_str()), file_format_enum::content);
    EXPECT_EQ(doc.name(), ods);
}

TEST(Document, LoadingWhatIsNoXlsxPackage) {
    temp_dir_t dir;
    const std::string missing = dir.file("missing.xlsx");
    const std::string text = dir.file("text.xlsx");
    std::ofstream(text) << "not a zip archive";
    const std::string other = dir.file("other.zip");
    write_zip(other, {"content.xml"});
    for (const std::string& path : {missing, text, other}) {
        kiv::xml_document_t doc;
        doc.set_current_file_format(file_format_enum::grid);
        // Each says why.
        const std::string reason = path == missing ? "No such file or directory"
                                   : path == text  ? "the file is not a zip archive, as an xlsx package is"
                                                   : "the zip archive holds no [Content_Types].xml; it holds "
                                                     "content.xml, as an OpenDocument file does";
        EXPECT_EQ(thrown_text<kiv::archive_error>([&] { doc.load(path.c_str(), false); }),
                  "Unrecognized file type: " + path + " (" + reason + ")");
        // A refused load still leaves the path as the document's name, but no content in the root
        // container.
        EXPECT_EQ(doc.name(), path);
        EXPECT_EQ(doc.get_root_container().size(), 0u);
    }
    kiv::xml_document_t doc;
    EXPECT_THROW(doc.get_archive_resolver__(file_format_enum::grid), kiv::archive_error);
    EXPECT_THROW(doc.get_archive_resolver__(file_format_enum::content), kiv::archive_error);
    EXPECT_NE(doc.get_archive_resolver__(file_format_enum::xlsx), nullptr);
}

// Saving in another format than xlsx is refused with a message and writes nothing.
TEST(Document, SaveWritesOnlyXlsx) {
    temp_dir_t dir;
    kiv::xml_document_t doc;
    doc.set_current_file_format(file_format_enum::grid);
    // The blank document has content to save, so the refusals below come from the format alone.
    // The empty document further down shows the other case: xlsx is asked for, and the save still
    // throws.
    doc.create_blank_document();
    const std::string path = dir.file("out.grid");
    for (auto format : {file_format_enum::none, file_format_enum::grid, file_format_enum::content})
        EXPECT_EQ(thrown_text<kiv::dovan_error>([&] { doc.save(path.c_str(), format); }),
                  "Cannot save in file format " + std::to_string(static_cast<int>(format)) +
                      ": only xlsx packages are written.");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(doc.get_current_file_format(), file_format_enum::grid);  // untouched until a real save
    kiv::xml_document_t empty;
    EXPECT_THROW(empty.save(path.c_str(), file_format_enum::xlsx), kiv::dovan_error);
}

TEST(Document, NewDocumentState) {
    kiv::xml_document_t doc;
    EXPECT_EQ(doc.get_current_file_format(), file_format_enum::none);
    EXPECT_EQ(doc.get_ref_mode(), 3);
    EXPECT_EQ(doc.get_workbook_part(), nullptr);
    EXPECT_EQ(doc.get_workbook(), nullptr);
    EXPECT_TRUE(doc.name().empty());
    EXPECT_EQ(doc.get_content_types().get_root(), nullptr);
}

}  // namespace
