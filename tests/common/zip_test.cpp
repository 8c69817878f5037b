#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "common/source/ziputil.h"
#include "python_runner.h"

namespace {

namespace fs = std::filesystem;
using kiv::zip_archive;

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kiv_zip_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes the entries in order, each through an XML writer bound to the entry.
    std::string write(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string file = path(name);
        zip_archive zip;
        zip.create_zip_file(file);
        for (const auto& [entry, data] : entries) {
            zip.add_file_to_zip(entry);
            kiv::xml::xml_writer w([&zip, entry = entry](const char* text, uint32_t length) {
                zip.write_file_stream(entry, text, length);
            });
            w.text(data);
            w.submit();
            zip.close_file_in_zip();
        }
        zip.close_zip_file();
        return file;
    }

    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void spit(const std::string& file, const std::string& data) {
        std::ofstream(file, std::ios::binary) << data;
    }

    fs::path dir_;
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

// Part names ignore letter case: an exact name answers first, else the first
// entry whose name differs only in case. Names listed again (also in other
// case) are reported, and look-ups find the first of them.
TEST_F(ZipTest, PartsAreFoundWithoutLetterCaseAndRepeatedNamesAreReported) {
    const std::string file = write("parts.zip", {{"xl/worksheets/Sheet1.xml", "first"},
                                                 {"xl/worksheets/sheet2.xml", "two"},
                                                 {"xl/worksheets/SHEET1.xml", "other case"},
                                                 {"xl/worksheets/Sheet1.xml", "again"}});
    zip_archive zip;
    zip.open_zip_file(file);
    EXPECT_EQ(zip.find_part("xl/worksheets/sheet1.xml"), "xl/worksheets/Sheet1.xml");
    EXPECT_EQ(zip.find_part("XL/WORKSHEETS/SHEET2.XML"), "xl/worksheets/sheet2.xml");
    EXPECT_EQ(zip.find_part("xl/worksheets/SHEET1.xml"), "xl/worksheets/SHEET1.xml");  // exact first
    EXPECT_EQ(zip.find_part("xl/worksheets/sheet3.xml").data(), nullptr);
    EXPECT_EQ(zip.get_if_equals("xl/worksheets/sheet1.xml").data(), nullptr);
    EXPECT_EQ(zip.read_entry(std::string(zip.find_part("xl/worksheets/sheet1.xml"))), "first");
    EXPECT_EQ(zip.repeated_names(), (std::vector<std::string>{"xl/worksheets/SHEET1.xml", "xl/worksheets/Sheet1.xml"}));
    zip.open_zip_file(write("single.zip", {{"a.xml", "a"}}));
    EXPECT_TRUE(zip.repeated_names().empty());
}

TEST_F(ZipTest, EntriesWrittenAreListedAndReadBack) {
    const std::string big = pattern(5000);
    const std::string file = write("a.zip", {{"xl/workbook.xml", "<workbook/>"}, {"[Content_Types].xml", big}});
    zip_archive zip;
    zip.open_zip_file(file);
    EXPECT_TRUE(zip.contains("workbook.xml"));
    EXPECT_TRUE(zip.contains(".xml"));
    EXPECT_FALSE(zip.contains("book"));
    EXPECT_TRUE(zip.contains(""));
    EXPECT_EQ(zip.get_if_equals("xl/workbook.xml"), "xl/workbook.xml");
    EXPECT_EQ(zip.get_if_equals("XL/Workbook.xml").data(), nullptr);
    EXPECT_EQ(zip.get_stream_size("[Content_Types].xml"), 5000u);
    EXPECT_EQ(zip.get_stream_size("missing"), 0u);

    char buffer[8192];
    std::vector<size_t> counts;
    std::string got;
    for (;;) {
        const size_t n = zip.read("[Content_Types].xml", buffer, sizeof buffer, false);
        counts.push_back(n);
        got.append(buffer, n);
        if (n == 0) break;
    }
    EXPECT_EQ(counts, (std::vector<size_t>{2048, 2048, 904, 0}));
    EXPECT_EQ(got, big);
    EXPECT_EQ(zip.read("[Content_Types].xml", buffer, sizeof buffer, false), 2048u);  // starts again
    EXPECT_EQ(std::string(buffer, 2048), big.substr(0, 2048));

    // Switching entries restarts the one left.
    EXPECT_EQ(zip.read("xl/workbook.xml", buffer, sizeof buffer, true), 11u);
    EXPECT_EQ(std::string(buffer, 11), "<workbook/>");
    EXPECT_EQ(zip.read("[Content_Types].xml", buffer, sizeof buffer, false), 2048u);
    EXPECT_EQ(std::string(buffer, 2048), big.substr(0, 2048));

    EXPECT_EQ(zip.read_entry("[Content_Types].xml"), big);
    EXPECT_THROW(zip.read("missing", buffer, sizeof buffer, false), kiv::archive_error);
    zip.close_zip_file();
}

TEST_F(ZipTest, ChunksAreAQuarterOfTheDestinationAndNoneBelowFourBytes) {
    const std::string file = write("small.zip", {{"a.xml", "<abcdefgh/>"}});
    zip_archive zip;
    zip.open_zip_file(file);
    char buffer[16];
    for (size_t size = 0; size < 4; ++size) {
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(zip.read("a.xml", buffer, size, false), 0u) << size;
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << size;
    }
    // Each of those closed the entry; a quarter of 4 and of 11 bytes reads on from the start.
    EXPECT_EQ(zip.read("a.xml", buffer, 4, false), 1u);
    EXPECT_EQ(buffer[0], '<');
    EXPECT_EQ(zip.read("a.xml", buffer, 11, false), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(zip.read("a.xml", buffer, 2, false), 0u);
    EXPECT_EQ(zip.read("a.xml", buffer, 8, false), 2u);
    EXPECT_EQ(std::string(buffer, 2), "<a");
    zip.close_zip_file();
}

TEST_F(ZipTest, OtherProgramsReadWhatWeWriteWithFixedDates) {
    const std::string file = write("deep/er/b.zip", {{"a.txt", "hello"}, {"dir/b.xml", pattern(100000)}, {"empty", ""}});
    const std::string check =
        "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; "
        "assert all(i.date_time==(1980,2,1,0,0,0) for i in z.infolist()); "
        "assert [i.filename for i in z.infolist()]==['a.txt','dir/b.xml','empty']; "
        "assert z.read('a.txt')==b'hello' and len(z.read('dir/b.xml'))==100000\" " + file;
    EXPECT_EQ(test_python::system(check), 0);
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    EXPECT_EQ(std::system(("unzip -tq " + file + " >/dev/null").c_str()), 0);
}

TEST_F(ZipTest, ReadsArchivesOtherProgramsWrite) {
    const std::string file = path("py.zip");
    const std::string make =
        "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1],'w'); "
        "z.writestr(zipfile.ZipInfo('stored.txt'),'plain'); "
        "z.writestr('deflated.xml','<a>'+'x'*70000+'</a>',compress_type=zipfile.ZIP_DEFLATED); "
        "z.writestr('n'*300,'long name'); z.close()\" " + file;
    ASSERT_EQ(test_python::system(make), 0);
    zip_archive zip;
    zip.open_zip_file(file);
    EXPECT_EQ(zip.read_entry("stored.txt"), "plain");
    EXPECT_EQ(zip.read_entry("deflated.xml"), "<a>" + std::string(70000, 'x') + "</a>");
    ASSERT_EQ(zip.entries().size(), 3u);
    EXPECT_EQ(zip.entries()[2].name, std::string(300, 'n'));  // names are not cut
    EXPECT_EQ(zip.read_entry(std::string(300, 'n')), "long name");
}

TEST_F(ZipTest, MessagesOfTheWritingSide) {
    zip_archive zip;
    try {
        zip.write_file_stream("x.xml", "a", 1);
        FAIL();
    } catch (const kiv::archive_error& e) {
        EXPECT_STREQ(e.what(), "Failed to write file: x.xml");
    }
    zip.close_file_in_zip();
    zip.close_zip_file();
    try {
        zip.create_zip_file(path("dir") + "/");
        FAIL();
    } catch (const kiv::archive_error& e) {
        EXPECT_STREQ(e.what(), "The saved file name cannot be empty.");
    }
    try {
        zip.add_file_to_zip("a.xml");
        FAIL();
    } catch (const kiv::archive_error& e) {
        EXPECT_STREQ(e.what(), "Failed to add 'a.xml' to the compressed file.");
    }
    try {
        zip.create_zip_file(path("no_dir_here.zip") + "/x/../../");
        FAIL();
    } catch (const kiv::archive_error&) {
    }
    try {
        zip.open_zip_file(path("missing.zip"));
        FAIL();
    } catch (const kiv::archive_error& e) {
        EXPECT_EQ(std::string(e.what()), "Can not open file: " + path("missing.zip"));
    }
    spit(path("junk.zip"), "this is not a zip file at all");
    EXPECT_THROW(zip.open_zip_file(path("junk.zip")), kiv::archive_error);
}

TEST_F(ZipTest, EntryPastTheWrittenLimitIsRefusedAndTheArchiveStaysSound) {
    const std::string file = path("limit.zip");
    zip_archive zip;
    kiv::zip_limits_t limits;
    limits.max_written_entry = 1000;
    zip.set_limits(limits);
    zip.create_zip_file(file);
    zip.add_file_to_zip("big.xml");
    const std::string data(600, 'x');
    zip.write_file_stream("big.xml", data.data(), 600);
    try {
        zip.write_file_stream("big.xml", data.data(), 600);
        FAIL();
    } catch (const kiv::archive_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to write file: big.xml (an entry cannot hold more than 1000", 0), 0u)
            << e.what();
    }
    zip.close_file_in_zip();
    zip.close_zip_file();
    zip_archive back;
    back.open_zip_file(file);
    EXPECT_EQ(back.read_entry("big.xml"), data);
    // The format's own bound is what a default writer enforces.
    EXPECT_EQ(kiv::zip_limits_t{}.max_written_entry, kiv::zip_limits_t::max_written_entry_format);
    EXPECT_LT(kiv::zip_limits_t::max_written_entry_format, 0xFFFFFFFFull - 1000000);
}

TEST_F(ZipTest, FailuresOnCloseAreReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    zip_archive zip;
    zip.create_zip_file("/dev/full");
    zip.add_file_to_zip("a.xml");
    const std::string data = pattern(300000);
    bool thrown = false;
    try {
        for (size_t i = 0; i < data.size(); i += 4096)
            zip.write_file_stream("a.xml", data.data() + i, static_cast<uint32_t>(std::min<size_t>(4096, data.size() - i)));
        zip.close_file_in_zip();
        zip.close_zip_file();
    } catch (const kiv::archive_error& e) {
        thrown = true;
        // The archive's path and the system's reason follow the usual text.
        EXPECT_NE(std::string(e.what()).find(" (/dev/full: No space left on device)"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(thrown);
    try {
        zip.close_zip_file();
    } catch (const kiv::archive_error&) {
    }
    EXPECT_NO_THROW(zip.close_zip_file());  // the handles are gone either way

    zip_archive small;
    small.create_zip_file("/dev/full");
    small.add_file_to_zip("a.xml");
    small.write_file_stream("a.xml", "x", 1);
    try {
        small.close_file_in_zip();
        small.close_zip_file();
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const kiv::archive_error& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("Failed to close ")) << text;
        EXPECT_TRUE(text.ends_with(" (/dev/full: No space left on device)")) << text;
    }
}

// Offset of the first central-directory record in an archive.
size_t central_record(const std::string& zip) {
    const size_t at = zip.find(std::string("PK\x01\x02", 4));
    EXPECT_NE(at, std::string::npos);
    return at;
}

TEST_F(ZipTest, DamagedEntriesAreRefused) {
    const std::string content = pattern(5000);
    const std::string good = slurp(write("good.zip", {{"a.xml", content}}));
    // Fields patched in the local header and the central directory alike.
    struct Case { const char* what; size_t local; size_t central; uint32_t value; const char* message; };
    const Case cases[] = {
        {"crc", 14, 16, 0x12345678u, "fails its CRC check"},
        {"size larger", 22, 24, 6000, "holds 5000 bytes where 6000 are declared"},
        {"size smaller", 22, 24, 4000, "fails its CRC check"},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        std::memcpy(bad.data() + c.local, &c.value, 4);
        std::memcpy(bad.data() + central_record(bad) + c.central, &c.value, 4);
        spit(path("bad.zip"), bad);
        for (int mode = 0; mode < 3; ++mode) {
            zip_archive zip;
            zip.open_zip_file(path("bad.zip"));
            try {
                char buffer[8192];
                if (mode == 0) {
                    while (zip.read("a.xml", buffer, sizeof buffer, false) != 0) {
                    }
                } else if (mode == 1) {
                    std::vector<char> all(zip.get_stream_size("a.xml"));
                    zip.read("a.xml", all.data(), all.size(), true);
                } else {
                    zip.read_entry("a.xml");
                }
                ADD_FAILURE() << c.what << " mode " << mode;
            } catch (const kiv::archive_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                    << c.what << " mode " << mode << ": " << e.what();
            }
        }
    }
}

TEST_F(ZipTest, DeclaredSizesAreBounded) {
    const std::string file = write("sizes.zip", {{"a.xml", pattern(3000)}, {"b.xml", pattern(3000)}});
    zip_archive zip;
    kiv::zip_limits_t limits;
    limits.max_entry_size = 2000;
    zip.set_limits(limits);
    zip.open_zip_file(file);
    EXPECT_THROW(zip.get_stream_size("a.xml"), kiv::archive_error);
    EXPECT_THROW(zip.read_entry("a.xml"), kiv::archive_error);
    char buffer[8192];
    EXPECT_THROW(zip.read("a.xml", buffer, sizeof buffer, false), kiv::archive_error);

    zip_archive package;
    limits.max_entry_size = 1 << 20;
    limits.max_package_size = 5000;
    package.set_limits(limits);
    try {
        package.open_zip_file(file);
        FAIL();
    } catch (const kiv::archive_error& e) {
        EXPECT_NE(std::string(e.what()).find("zip package is too large"), std::string::npos);
    }

    // A declared size far beyond the default bound is refused before any allocation.
    std::string huge = slurp(file);
    const uint32_t declared = 0xF0000000u;
    std::memcpy(huge.data() + central_record(huge) + 24, &declared, 4);
    spit(path("huge.zip"), huge);
    zip_archive defaults;
    defaults.open_zip_file(path("huge.zip"));
    EXPECT_THROW(defaults.get_stream_size("a.xml"), kiv::archive_error);
    EXPECT_THROW(defaults.read_entry("a.xml"), kiv::archive_error);
}

TEST_F(ZipTest, LongCellTextStreamsFromAnEntryThroughTheParser) {
    // A cell may hold 32767 characters; escaped, its element is far longer than one read.
    std::string text;
    for (int i = 0; i < 32767; ++i) text += "<&>\"'x"[i % 6];
    std::string xml;
    {
        kiv::xml::xml_writer w;
        w.text("<sst><si><t>");
        w.value(text);
        w.text("</t></si></sst>\r\n");
        xml = std::string(w.buffered());
    }
    ASSERT_GT(xml.size(), 100000u);
    const std::string file = write("long.zip", {{"xl/sharedStrings.xml", xml}});
    zip_archive zip;
    zip.open_zip_file(file);
    kiv::xml::sxml::sxml_parser parser(kiv::xml::sxml::sxml_no_text_nodes | kiv::xml::sxml::sxml_check_prefixes |
                                       kiv::xml::sxml::sxml_check_end_tags);
    parser.init();
    std::string got;
    kiv::xml::sxml::SXML_NODE_HANDLER handler = [&](const kiv::xml::sxml::xml_node_t* n) {
        if (n->value) got = n->value;
        return kiv::xml::sxml::status_t::kept;
    };
    kiv::xml::sxml::xml_node_t* current = nullptr;
    EXPECT_TRUE(parser.parse_stream(
        "xl/sharedStrings.xml",
        [&](char* dest, size_t room) {
            return zip.read_some("xl/sharedStrings.xml", dest, std::min<size_t>(room, 2048));
        },
        current, handler));
    EXPECT_EQ(got, text);
}

}  // namespace
