/*
 * Exercises zip_archive on real files: archives are written and read back, compared with what
 * Python and unzip make of them, and opened after bytes or header fields were changed. Each test
 * gets its own temporary directory from the ZipTest fixture, whose write() sends every entry
 * through an xml_writer into the archive. Damaged or contradictory archives come either from
 * patching a written file or from zip_layout, which builds one from separately editable local
 * headers, data and central records. read_every_way() then reads an entry by four routes, so that
 * one expectation covers them together; messages are cleared before a read whose message is
 * compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its allocator hands out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "common/source/ziputil.h"
#include "python_runner.h"
#include "zip_layout.h"

namespace {

namespace fs = std::filesystem;
using kiv::zip_archive;

class ZipTest : public ::testing::Test {
protected:
    // The process id and test name keep runs side by side apart; a leftover directory of the same
    // name is removed first, so a test starts with an empty one.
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
            // The text must reach the archive while its entry is open. Left to the writer's
            // destructor it would arrive after close_file_in_zip(), too late for this entry.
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
    // The temporary stream closes at the end of the statement, so the bytes are in the file when
    // the caller opens it next.
    static void spit(const std::string& file, const std::string& data) {
        std::ofstream(file, std::ios::binary) << data;
    }

    fs::path dir_;
};

// Repeatable lower-case text without anything XML would escape. Index 0 gives a, 1 gives h, and 13
// gives (91 + 1) % 26 = 14, which is o; the i / 13 term shifts the sequence, so it repeats after
// 338 characters instead of 26.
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
    // No entry has this exact name, so the first that matches without case wins: Sheet1.xml with
    // the content "first". Its later namesake, holding "again", is not what a look-up or a read by
    // name delivers.
    EXPECT_EQ(zip.find_part("xl/worksheets/sheet1.xml"), "xl/worksheets/Sheet1.xml");
    EXPECT_EQ(zip.find_part("XL/WORKSHEETS/SHEET2.XML"), "xl/worksheets/sheet2.xml");
    EXPECT_EQ(zip.find_part("xl/worksheets/SHEET1.xml"), "xl/worksheets/SHEET1.xml");  // exact first
    // A miss is a view with null data, which tells it apart from a name that is merely empty.
    EXPECT_EQ(zip.find_part("xl/worksheets/sheet3.xml").data(), nullptr);
    // get_if_equals() compares case as well, so the name that find_part() just resolved is a miss
    // here.
    EXPECT_EQ(zip.get_if_equals("xl/worksheets/sheet1.xml").data(), nullptr);
    EXPECT_EQ(zip.read_entry(std::string(zip.find_part("xl/worksheets/sheet1.xml"))), "first");
    // The report follows the archive's order and lists the later copies as they are spelled, not
    // the first one they repeat.
    EXPECT_EQ(zip.repeated_names(), (std::vector<std::string>{"xl/worksheets/SHEET1.xml", "xl/worksheets/Sheet1.xml"}));
    // Opening a second archive on the same object replaces the entries and the report of the
    // first.
    zip.open_zip_file(write("single.zip", {{"a.xml", "a"}}));
    EXPECT_TRUE(zip.repeated_names().empty());
}

TEST_F(ZipTest, EntriesWrittenAreListedAndReadBack) {
    const std::string big = pattern(5000);
    const std::string file = write("a.zip", {{"xl/workbook.xml", "<workbook/>"}, {"[Content_Types].xml", big}});
    zip_archive zip;
    zip.open_zip_file(file);
    // contains() asks whether some name ends in the text: workbook.xml and .xml do, book stands
    // only in the middle of a name, and the empty text ends every name.
    EXPECT_TRUE(zip.contains("workbook.xml"));
    EXPECT_TRUE(zip.contains(".xml"));
    EXPECT_FALSE(zip.contains("book"));
    EXPECT_TRUE(zip.contains(""));
    EXPECT_EQ(zip.get_if_equals("xl/workbook.xml"), "xl/workbook.xml");
    EXPECT_EQ(zip.get_if_equals("XL/Workbook.xml").data(), nullptr);
    EXPECT_EQ(zip.get_stream_size("[Content_Types].xml"), 5000u);
    // An unknown entry has size 0 here, while read() further down throws for it.
    EXPECT_EQ(zip.get_stream_size("missing"), 0u);

    char buffer[8192];
    std::vector<size_t> counts;
    std::string got;
    for (;;) {
        // A read that is not whole delivers at most a quarter of the buffer: 8192 / 4 = 2048, so
        // 5000 bytes come as 2048, 2048 and 904. The 0 after them ends the entry and closes it, so
        // the next read begins at its start.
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
    // A quarter of 0 to 3 bytes is 0 in integer division, so nothing may be written; the # filling
    // would show a stray byte.
    for (size_t size = 0; size < 4; ++size) {
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(zip.read("a.xml", buffer, size, false), 0u) << size;
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << size;
    }
    // Each of those closed the entry; a quarter of 4 and of 11 bytes reads on from the start.
    EXPECT_EQ(zip.read("a.xml", buffer, 4, false), 1u);
    EXPECT_EQ(buffer[0], '<');
    // 11 / 4 = 2, so the read continues after the first character. The 2-byte buffer then yields 0
    // and closes the entry, which is why the last read, 8 / 4 = 2, starts again with the opening
    // bracket.
    EXPECT_EQ(zip.read("a.xml", buffer, 11, false), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(zip.read("a.xml", buffer, 2, false), 0u);
    EXPECT_EQ(zip.read("a.xml", buffer, 8, false), 2u);
    EXPECT_EQ(std::string(buffer, 2), "<a");
    zip.close_zip_file();
}

TEST_F(ZipTest, OtherProgramsReadWhatWeWriteWithFixedDates) {
    // The fixture makes only its own directory, so creating the archive must also make deep and
    // er. The entries cover a short text, a long one and an empty one.
    const std::string file = write("deep/er/b.zip", {{"a.txt", "hello"}, {"dir/b.xml", pattern(100000)}, {"empty", ""}});
    const std::string check =
        "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
        "assert z.testzip() is None; "
        "assert all(i.date_time==(1980,2,1,0,0,0) for i in z.infolist()); "
        "assert [i.filename for i in z.infolist()]==['a.txt','dir/b.xml','empty']; "
        "assert z.read('a.txt')==b'hello' and len(z.read('dir/b.xml'))==100000\" " + file;
    EXPECT_EQ(test_python::system(check), 0);
    // The Python check has run by now; without unzip the test still ends as skipped rather than
    // passed.
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    EXPECT_EQ(std::system(("unzip -tq " + file + " >/dev/null").c_str()), 0);
}

TEST_F(ZipTest, ReadsArchivesOtherProgramsWrite) {
    const std::string file = path("py.zip");
    // A ZipInfo passed to writestr is stored unless told otherwise, so the archive holds stored
    // and deflated entries together; the 300-letter name is longer than a 256-byte name buffer
    // would take.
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
        // No archive or entry is open yet, so the write fails with the entry's name; the two
        // closes after it find nothing to close and stay quiet.
        zip.write_file_stream("x.xml", "a", 1);
        FAIL();
    } catch (const kiv::archive_error& e) {
        EXPECT_STREQ(e.what(), "Failed to write file: x.xml");
    }
    zip.close_file_in_zip();
    zip.close_zip_file();
    try {
        // A path ending in a slash leaves no file name. The failed creation leaves no archive
        // open, so adding an entry fails next.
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
    // 600 bytes fit the limit of 1000; the next 600 would make 1200 and are refused whole, so the
    // entry closed below holds the first 600 and reads back intact.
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
    // The zip format's size fields are 32 bits wide, with 0xFFFFFFFF reserved to point at a Zip64
    // field; the bound stays more than a million below it.
    EXPECT_LT(kiv::zip_limits_t::max_written_entry_format, 0xFFFFFFFFull - 1000000);
}

TEST_F(ZipTest, FailuresOnCloseAreReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    zip_archive zip;
    // Linux's /dev/full opens normally and fails writes with no space left. Output is buffered on
    // the way, so the failure can surface at a later write or at a close, and the try block takes
    // in the whole sequence.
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
        // This close may throw again or not; the one after it must not.
        zip.close_zip_file();
    } catch (const kiv::archive_error&) {
    }
    EXPECT_NO_THROW(zip.close_zip_file());  // the handles are gone either way

    zip_archive small;
    small.create_zip_file("/dev/full");
    small.add_file_to_zip("a.xml");
    // One byte waits in a buffer, so the error comes to light in closing, as the expected
    // beginning of the message confirms.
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
    // Takes the first occurrence of the signature, so the data in front of the directory must not
    // hold these four bytes.
    const size_t at = zip.find(std::string("PK\x01\x02", 4));
    EXPECT_NE(at, std::string::npos);
    return at;
}

TEST_F(ZipTest, DamagedEntriesAreRefused) {
    const std::string content = pattern(5000);
    const std::string good = slurp(write("good.zip", {{"a.xml", content}}));
    // Fields patched in the local header and the central directory alike.
    struct Case { const char* what; size_t local; size_t central; uint32_t value; const char* message; };
    // With 6000 declared the data runs out at 5000 and the count gives it away; with 4000 declared
    // the reading stops there, and the CRC of 5000 bytes does not match.
    const Case cases[] = {
        {"crc", 14, 16, 0x12345678u, "fails its CRC check"},
        {"size larger", 22, 24, 6000, "holds 5000 bytes where 6000 are declared"},
        {"size smaller", 22, 24, 4000, "fails its CRC check"},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        // Both copies get the same value, so the headers agree and it is the check of the data
        // that refuses the entry. In the local header the CRC stands at 14 and the size at 22, in
        // the central record at 16 and 24.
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

// The content of an entry by each way of reading it: in chunks, whole, as
// a string, and as stored bytes checked (which, checked, must be the central
// directory's compressed size of them, no byte past them, and one whole
// stream: the central directories here are sound). A failure gives its
// message.
std::vector<std::string> read_every_way(zip_archive& zip, const std::string& name) {
    std::vector<std::string> out;
    for (int way = 0; way < 4; ++way) {
        std::string got;
        try {
            char buffer[8192];
            if (way == 0) {
                for (size_t n; (n = zip.read(name, buffer, sizeof buffer, false)) != 0;) got.append(buffer, n);
            } else if (way == 1) {
                // The first resize makes room for the declared size, the second cuts to what was
                // delivered.
                got.resize(zip.get_stream_size(name));
                got.resize(zip.read(name, got.data(), got.size(), true));
            } else if (way == 2) {
                got = zip.read_entry(name);
            } else {
                // The callback gets the inflated content while the returned value holds the
                // compressed bytes, so both are checked in one call.
                const kiv::packed_bytes_t packed =
                    zip.read_packed(name, [&got](const char* text, size_t length) { got.append(text, length); });
                EXPECT_TRUE(packed.exact) << name;
                EXPECT_EQ(packed.stored, zip.get_compressed_size(name)) << name;
            }
        } catch (const kiv::archive_error& e) {
            // The message replaces whatever part of the content had arrived, so a result is
            // content or an error, not a mixture.
            got = std::string("error: ") + e.what();
        }
        out.push_back(got);
    }
    return out;
}

// An entry whose local header repeats a field otherwise than the central
// directory is read as the central directory gives it (where the header's
// own name and extra lengths put its data), with a message naming it and
// what differs; fields the central directory does not repeat, or that a
// data descriptor leaves out, are no disagreement. Every field, for stored
// and deflated entries with and without a data descriptor, each between two
// sound entries.
TEST_F(ZipTest, LocalHeadersThatDisagreeAreReadByTheCentralDirectory) {
    using zip_layout::local_header_t;
    const std::string content = pattern(5000);
    // A Zip64 extra field: id 1, length 16, then the size and the compressed size as 8 bytes each,
    // low word first; 20 bytes in all.
    const auto zip64_extra = [](uint64_t size, uint64_t compressed) {
        return zip_layout::field(1, 2) + zip_layout::field(16, 2) + zip_layout::field(uint32_t(size), 4) +
               zip_layout::field(uint32_t(size >> 32), 4) + zip_layout::field(uint32_t(compressed), 4) +
               zip_layout::field(uint32_t(compressed >> 32), 4);
    };
    struct Case {
        const char* what;
        // Changes the local header alone; the entry comes as const, so its data and central record
        // keep the sound values the reads are measured by.
        std::function<void(local_header_t&, const zip_layout::entry_t&)> change;
        const char* differs;             // the fields the message names; "" none
        const char* with_descriptor;     // the same under a data descriptor, when it differs
    };
    // Under a data descriptor a local CRC or size of zero counts as left out, but the changed
    // values below are compared, so they are reported there too. Clearing the descriptor bit
    // removes that excuse, and the left-out values then disagree in three fields. Setting it on an
    // entry without a descriptor is no disagreement, as the values are right.
    const Case cases[] = {
        {"version", [](local_header_t& h, auto&) { h.version = 45; }, "", nullptr},
        {"data descriptor bit", [](local_header_t& h, auto&) { h.flags ^= 8; }, "", "CRC, compressed size and size"},
        {"UTF-8 bit", [](local_header_t& h, auto&) { h.flags ^= 0x800; }, "", nullptr},
        {"time and date", [](local_header_t& h, auto&) { h.time = 0x6b2f; h.date = 0x5821; }, "", nullptr},
        {"method", [](local_header_t& h, auto&) { h.method = h.method ? 0 : 8; }, "method", nullptr},
        {"CRC", [](local_header_t& h, auto&) { h.crc ^= 0x5a5a5a5a; }, "CRC", nullptr},
        {"compressed size one more", [](local_header_t& h, auto& e) { h.compressed = uint32_t(e.data.size() + 1); },
         "compressed size", nullptr},
        {"compressed size half", [](local_header_t& h, auto& e) { h.compressed = uint32_t(e.data.size() / 2); },
         "compressed size", nullptr},
        {"size", [](local_header_t& h, auto&) { h.size = 5001; }, "size", nullptr},
        {"name bytes", [](local_header_t& h, auto&) { h.name[0] = 'A'; }, "name", nullptr},
        {"name longer", [](local_header_t& h, auto&) { h.name += ".bak"; }, "name", nullptr},
        {"name shorter", [](local_header_t& h, auto&) { h.name.pop_back(); }, "name", nullptr},
        {"name with a backslash", [](local_header_t& h, auto&) { h.name = "dir\\a.xml"; }, "", nullptr},
        {"extra field", [](local_header_t& h, auto&) { h.extra = std::string("UT\x05\x00\x01\x12\x34\x56\x78", 9); },
         "", nullptr},
        {"Zip64 sizes", [&](local_header_t& h, auto& e) {
             // The 32-bit fields hold the marker 0xFFFFFFFF, which sends the reader to the extra
             // field; there the right sizes agree, and sizes one too large are reported in the
             // next case. Without the extra field the marker declares nothing, so there is nothing
             // to disagree with.
             h.compressed = h.size = 0xFFFFFFFF;
             h.extra = zip64_extra(5000, e.data.size());
         }, "", nullptr},
        {"Zip64 sizes one more", [&](local_header_t& h, auto& e) {
             h.compressed = h.size = 0xFFFFFFFF;
             h.extra = zip64_extra(5001, e.data.size() + 1);
         }, "compressed size and size", nullptr},
        {"Zip64 marker without its field", [](local_header_t& h, auto&) { h.compressed = h.size = 0xFFFFFFFF; }, "",
         nullptr},
        {"signature", [](local_header_t& h, auto&) { h.signature = 0x04034b51; }, "signature", nullptr},
        {"all at once", [](local_header_t& h, auto& e) {
             // The message lists the differing fields in the order the header has them, the name
             // last.
             h.signature = 0;
             h.method = h.method ? 0 : 8;
             h.crc = 1;
             h.compressed = uint32_t(e.data.size() + 1);
             h.size = 1;
             h.name = "b.xml";
         }, "signature, method, CRC, compressed size, size and name", nullptr},
    };
    for (const int method : {8, 0}) {
        for (const bool descriptor : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (method ? ", deflated" : ", stored") +
                             (descriptor ? ", data descriptor" : ""));
                zip_layout::archive_t archive;
                // The changed entry sits between two sound ones, so a read that ran past its data
                // or lost its place would show in its neighbours.
                archive.entries = {zip_layout::make_entry("dir/first.xml", "<first/>", 8, false),
                                   zip_layout::make_entry("dir/a.xml", content, method, descriptor),
                                   zip_layout::make_entry("last.xml", pattern(300), 8, true)};
                zip_layout::entry_t& entry = archive.entries[1];
                c.change(entry.local, entry);
                spit(path("headers.zip"), zip_layout::build(archive));
                zip_archive zip;
                zip.open_zip_file(path("headers.zip"));
                const std::string differs = descriptor && c.with_descriptor ? c.with_descriptor : c.differs;
                for (const std::string& got : read_every_way(zip, "dir/a.xml")) {
                    kiv::add_msg("");
                    // The size comparison prints little on failure, and comparing with == inside
                    // EXPECT_TRUE keeps 5000 bytes of content out of the log.
                    EXPECT_EQ(got.size(), content.size()) << got.substr(0, 200);
                    EXPECT_TRUE(got == content);
                }
                // read_every_way() may have left messages of its own; clearing them makes the text
                // below that of a single read.
                kiv::add_msg("");
                zip.read_entry("dir/a.xml");
                // A deflate stream marks its own end, so with a wrong compressed size it is read
                // to there; stored bytes have no such mark, and the sentence ends without that
                // clause.
                EXPECT_EQ(kiv::runtime_message::get().text(),
                          differs.empty() ? std::string()
                                          : "The local header of the zip entry dir/a.xml disagrees with the central "
                                            "directory in its " + differs +
                                                "; the entry is read as the central directory gives it" +
                                                (method == 8 && differs.find("compressed size") != std::string::npos
                                                     ? ", its stream to where it ends."
                                                     : "."));
                for (const std::string& got : read_every_way(zip, "dir/first.xml")) EXPECT_EQ(got, "<first/>");
                for (const std::string& got : read_every_way(zip, "last.xml")) EXPECT_EQ(got, pattern(300));
            }
        }
    }
}

// Only what cannot be inflated, or fails its CRC, is refused, the message
// naming the entry; so is a method the library does not inflate. Read by
// minizip (a sound local header) and by the central directory alike.
TEST_F(ZipTest, EntriesThatDoNotInflateOrFailTheirCrcAreRefusedByName) {
    const std::string content = pattern(5000);
    struct Case {
        const char* what;
        int method;
        std::function<void(zip_layout::entry_t&)> damage;
        const char* message;
    };
    // The CRC cases change both headers alike, so it is the data that fails the check and not the
    // headers that disagree.
    const Case cases[] = {
        {"CRC", 8, [](zip_layout::entry_t& e) {
             e.local.crc ^= 1;
             zip_layout::put(e.central, zip_layout::c_crc, e.local.crc, 4);
         }, "zip entry is damaged: a.xml fails its CRC check."},
        {"stored CRC", 0, [](zip_layout::entry_t& e) {
             e.local.crc ^= 1;
             zip_layout::put(e.central, zip_layout::c_crc, e.local.crc, 4);
         }, "zip entry is damaged: a.xml fails its CRC check."},
        {"no deflate stream", 8, [](zip_layout::entry_t& e) { e.data[0] = '\xFF'; },
         "zip entry is damaged: a.xml fails to inflate."},
        {"stored bytes said to be deflated", 0, [](zip_layout::entry_t& e) {
             // Only the central record says deflated, and it decides. The content begins a, h, o,
             // v, c: a reads as the header of a stored block, whose length would be 0x6F68 and its
             // complement 0x6376. The complement of 0x6F68 is 0x9097, so inflating fails at once.
             zip_layout::put(e.central, zip_layout::c_method, 8, 2);
         }, "zip entry is damaged: a.xml fails to inflate."},
        {"stored bytes past the file's end", 0, [](zip_layout::entry_t& e) {
             // 100000 bytes are declared in both headers while the file has little more than 5000;
             // the message is compared only up to the word holds, before the count.
             for (const size_t field : {zip_layout::c_compressed, zip_layout::c_size})
                 zip_layout::put(e.central, field, 100000, 4);
             e.local.compressed = e.local.size = 100000;
         }, "zip entry is damaged: a.xml holds "},
        {"method 14", 8, [](zip_layout::entry_t& e) {
             e.local.method = 14;
             zip_layout::put(e.central, zip_layout::c_method, 14, 2);
         }, "can not open file in zip: a.xml (its compression method 14 is not read)"},
    };
    for (const Case& c : cases) {
        for (const bool disagree : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (disagree ? ", local header disagreeing" : ""));
            zip_layout::archive_t archive;
            archive.entries = {zip_layout::make_entry("a.xml", content, c.method, false)};
            c.damage(archive.entries[0]);
            // One more in the local compressed size sends the entry down the route for disagreeing
            // headers, where the same refusal is expected.
            if (disagree) archive.entries[0].local.compressed += 1;
            spit(path("damaged.zip"), zip_layout::build(archive));
            zip_archive zip;
            zip.open_zip_file(path("damaged.zip"));
            for (const std::string& got : read_every_way(zip, "a.xml")) {
                // inflate_packed says what the stored bytes inflate to, the
                // archive's reads what they deliver: the name stands in both.
                EXPECT_TRUE(got.starts_with("error: ")) << got.substr(0, 100);
                EXPECT_NE(got.find("a.xml"), std::string::npos) << got;
            }
            // Index 2 is read_entry(), whose wording is compared from its start; the other ways
            // need only name the entry.
            const std::string whole = read_every_way(zip, "a.xml")[2];
            EXPECT_TRUE(whole.starts_with(std::string("error: ") + c.message)) << whole;
        }
    }
}

// Bytes before the archive (a self-extracting stub) move every offset it
// declares: an entry whose local header disagrees is still found.
TEST_F(ZipTest, DisagreeingEntryOfAnArchiveAfterAStubIsFound) {
    zip_layout::archive_t archive;
    archive.prefix = std::string(1000, '#');
    archive.entries = {zip_layout::make_entry("a.xml", pattern(3000), 8, false),
                       zip_layout::make_entry("b.xml", pattern(4000), 0, false)};
    // The disagreement takes the reading away from minizip, so the entry's place must be worked
    // out with the 1000 bytes in front taken into account.
    for (zip_layout::entry_t& e : archive.entries) e.local.compressed += 1;
    spit(path("stub.zip"), zip_layout::build(archive));
    zip_archive zip;
    zip.open_zip_file(path("stub.zip"));
    for (const std::string& got : read_every_way(zip, "a.xml")) EXPECT_TRUE(got == pattern(3000)) << got.substr(0, 100);
    for (const std::string& got : read_every_way(zip, "b.xml")) EXPECT_TRUE(got == pattern(4000)) << got.substr(0, 100);

    // Sizes in the central directory's Zip64 field, the local header giving
    // them plainly (which minizip refuses) or otherwise.
    zip_layout::archive_t zip64;
    zip64.entries = {zip_layout::make_entry("c.xml", pattern(2000), 8, false)};
    zip_layout::entry_t& c = zip64.entries[0];
    const uint32_t compressed = c.local.compressed;
    // Both sizes move to a Zip64 field: the 32-bit places take the marker, the extra length at
    // offset 30 becomes 20, and the field itself is appended after the name: 2 + 2 bytes of id and
    // length, then two 8-byte sizes.
    zip_layout::put(c.central, zip_layout::c_compressed, 0xFFFFFFFF, 4);
    zip_layout::put(c.central, zip_layout::c_size, 0xFFFFFFFF, 4);
    zip_layout::put(c.central, 30, 20, 2);
    c.central += zip_layout::field(1, 2) + zip_layout::field(16, 2) + zip_layout::field(2000, 4) +
                 zip_layout::field(0, 4) + zip_layout::field(compressed, 4) + zip_layout::field(0, 4);
    // c refers into zip64, so each build sees the new value. The right size gives no message about
    // it, one more does, and the content is the same either way.
    for (const uint32_t local : {compressed, compressed + 1}) {
        c.local.compressed = local;
        spit(path("zip64.zip"), zip_layout::build(zip64));
        zip_archive z;
        z.open_zip_file(path("zip64.zip"));
        kiv::add_msg("");
        for (const std::string& got : read_every_way(z, "c.xml")) EXPECT_TRUE(got == pattern(2000)) << got.substr(0, 100);
        EXPECT_EQ(kiv::runtime_message::get().text().find("compressed size") != std::string::npos, local != compressed)
            << kiv::runtime_message::get().text();
    }
}

// Bytes of the heap in use: the memory the reads below hold.
size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks counts the blocks in use in the arenas, hblkhd those mapped on their own, as glibc
    // does with large buffers; leaving either out would miss part of what is held.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Text that deflates to about as much as it holds, so that the entries'
// streams are long: every entry has its own.
std::string noise(size_t n, uint64_t seed) {
    std::string out(n, ' ');
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : out) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 6 bits of the state pick one of 64 characters, so each carries about 6 bits and
        // deflate can save little more than a quarter. None of them needs escaping in XML.
        c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[state >> 58];
    }
    return out;
}

// Entries whose local headers (or central-directory records, or both)
// claim the bytes up to the end of the file: each is read as far as its
// stream runs and holds only its stream, so that 80 and 320 such entries
// hold what their honest twins hold; the content and the copy's exactness
// are those of the honest entry. A stream cut one byte short by the central
// directory still ends, past it, where the local header allows.
TEST_F(ZipTest, EntriesHoldTheirStreamsWhateverTheirHeadersClaim) {
    // Tells which of an entry's two compressed sizes is stretched to the end of the file;
    // central_short stretches the local one and cuts the central one by a byte.
    enum class claim_t { none, local, central, both, central_short };
    std::vector<std::string> contents;
    std::vector<zip_layout::entry_t> made;
    for (size_t i = 0; i < 320; ++i) {
        contents.push_back("<data>" + noise(4000, i) + "</data>");
        made.push_back(zip_layout::make_entry("kept/item" + std::to_string(i) + ".xml", contents.back(), 8, false));
    }
    for (const size_t count : {size_t{80}, size_t{320}}) {
        zip_layout::archive_t archive;
        archive.entries.push_back(zip_layout::make_entry("first.xml", "<first/>", 8, false));
        archive.entries.insert(archive.entries.end(), made.begin(), made.begin() + static_cast<std::ptrdiff_t>(count));
        const zip_layout::archive_t honest = archive;
        // Where each entry's data begins, and the file's length.
        std::vector<uint32_t> data_at;
        uint32_t at = 0;
        for (const zip_layout::entry_t& e : archive.entries) {
            // An entry is laid out as local header, data and descriptor, so its data begins once
            // the header's length is added, and the next header follows the other two.
            at += static_cast<uint32_t>(e.local.bytes().size());
            data_at.push_back(at);
            at += static_cast<uint32_t>(e.data.size() + e.descriptor.size());
        }
        const uint32_t length = static_cast<uint32_t>(zip_layout::build(archive).size());
        for (const claim_t claim : {claim_t::none, claim_t::local, claim_t::central, claim_t::both,
                                    claim_t::central_short}) {
            SCOPED_TRACE(std::to_string(count) + " entries, claim " + std::to_string(static_cast<int>(claim)));
            zip_layout::archive_t changed = honest;
            // Entry 0 stays as it is. The claims change numbers in place and no lengths, so the
            // offsets taken from the honest archive still hold; the assertion on the size below
            // checks that.
            for (size_t i = 1; i < changed.entries.size(); ++i) {
                zip_layout::entry_t& e = changed.entries[i];
                const uint32_t to_end = length - data_at[i];
                if (claim == claim_t::local || claim == claim_t::both || claim == claim_t::central_short)
                    e.local.compressed = to_end;
                if (claim == claim_t::central || claim == claim_t::both)
                    zip_layout::put(e.central, zip_layout::c_compressed, to_end, 4);
                if (claim == claim_t::central_short)
                    zip_layout::put(e.central, zip_layout::c_compressed, static_cast<uint32_t>(e.data.size() - 1), 4);
            }
            const std::string bytes = zip_layout::build(changed);
            ASSERT_EQ(bytes.size(), length);
            spit(path("claims.zip"), bytes);
            zip_archive zip;
            zip.open_zip_file(path("claims.zip"));
            // Keeping the results alive makes the heap show the sum of what they hold; the strings
            // of a round are freed with it.
            std::vector<kiv::packed_bytes_t> held;
            size_t streams = 0;
            const size_t before = heap_in_use();
            for (size_t i = 1; i < changed.entries.size(); ++i) {
                const std::string name = changed.entries[i].name();
                std::string got;
                held.push_back(zip.read_packed(name, [&got](const char* text, size_t n) { got.append(text, n); }));
                const kiv::packed_bytes_t& packed = held.back();
                ASSERT_TRUE(got == contents[i - 1]) << name;
                EXPECT_EQ(packed.stored, honest.entries[i].data.size()) << name;
                // The copy is exact when the central directory's size is that of the stream, which
                // a claim in the local header alone does not touch.
                EXPECT_EQ(packed.exact, claim == claim_t::none || claim == claim_t::local) << name;
                std::string again;
                kiv::inflate_packed(packed, name, [&again](const char* text, size_t n) {
                    again.append(text, n);
                    return true;
                });
                EXPECT_TRUE(again == got) << name;
                streams += packed.stored;
            }
            // The streams, and a little for each entry's bookkeeping.
            const size_t grown = heap_in_use() - std::min(before, heap_in_use());
            // At 6 bits a character a stream takes about 3000 bytes, near 1 MB for 320 entries.
            // Holding each one's claim up to the file's end would add up to 320 * 321 / 2 * 3000,
            // some 154 MB, far past the allowance of 256 bytes an entry and 1 MiB.
            EXPECT_LT(grown, streams + count * 256 + (size_t{1} << 20)) << "streams of " << streams << " bytes";
        }
    }
}

// The message of the archive_error f throws; empty when it throws none.
std::string thrown_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const kiv::archive_error& e) {
        return e.what();
    }
    return {};
}

// No stored byte is read for two entries. Central records that name one
// local header: the first listed keeps it, the others are left out (listed
// as such, and no look-up finds them). A stream that does not end (flushed,
// not final) followed by a megabyte of empty stored blocks, whichever header
// claims them: the entry holds the bytes up to where its content is
// complete, its length given and its CRC right, and reads little past them.
// A local header inside another entry's stored bytes: that entry reads no
// further than it, so a stream that needs more is damaged.
TEST_F(ZipTest, NoStoredByteIsReadForTwoEntries) {
    const std::string content = "<d xmlns=\"urn:d\">0123456789abcd</d>";
    // Z_SYNC_FLUSH writes the content out completely but sets no final block, so an inflater
    // reaches the end of these bytes without being told that the stream is over.
    const std::string flushed = zip_layout::deflated(content, Z_DEFAULT_COMPRESSION, Z_SYNC_FLUSH);
    std::string padding;
    // Five bytes make one empty stored block that is not final: a zero header byte, length 0 and
    // its complement 0xFFFF. 209715 of them come to 1048575 bytes of valid deflate data that yield
    // nothing.
    for (int i = 0; i < (1 << 20) / 5; ++i) padding += std::string("\0\0\0\xFF\xFF", 5);
    const std::string ended = "<d>" + noise(100000, 7) + "</d>";
    enum class kind_t { central_claims, local_claims, stream_ends };
    for (const kind_t kind : {kind_t::central_claims, kind_t::local_claims, kind_t::stream_ends}) {
        SCOPED_TRACE(static_cast<int>(kind));
        zip_layout::archive_t archive;
        archive.entries.push_back(zip_layout::make_entry("first.xml", "<first/>", 8, false));
        const std::string& text = kind == kind_t::stream_ends ? ended : content;
        zip_layout::entry_t item = zip_layout::make_entry("item1.xml", text, 8, false);
        if (kind != kind_t::stream_ends) {
            item.data = flushed + padding;
            item.local.compressed = static_cast<uint32_t>(item.data.size());
            // The local header claims flushed text and padding in both cases; the central record
            // does so too, or gives just the flushed length.
            zip_layout::put(item.central, zip_layout::c_compressed,
                            static_cast<uint32_t>(kind == kind_t::central_claims ? item.data.size() : flushed.size()), 4);
        }
        archive.entries.push_back(item);
        // The first entry has no data descriptor, so item1's local header begins right after that
        // entry's header and data; the three added records point there as well.
        const uint32_t header_at = static_cast<uint32_t>(archive.entries[0].local.bytes().size() + archive.entries[0].data.size());
        std::vector<std::string> records;
        for (const char* name : {"item2.xml", "item3.xml", "item4.xml"})
            records.push_back(zip_layout::record_named(item, name, header_at));
        spit(path("shared.zip"), zip_layout::with_records(zip_layout::build(archive), records));

        zip_archive zip;
        zip.open_zip_file(path("shared.zip"));
        std::vector<std::string> listed, left_out;
        for (const auto& e : zip.entries()) listed.push_back(e.name);
        for (const auto& e : zip.shared_entries()) left_out.push_back(e.name + " of " + e.owner);
        EXPECT_EQ(listed, (std::vector<std::string>{"first.xml", "item1.xml"}));
        EXPECT_EQ(left_out, (std::vector<std::string>{"item2.xml of item1.xml", "item3.xml of item1.xml",
                                                      "item4.xml of item1.xml"}));
        EXPECT_TRUE(zip.find_part("item2.xml").empty());
        std::string got;
        const kiv::packed_bytes_t packed =
            zip.read_packed("item1.xml", [&got](const char* bytes, size_t n) { got.append(bytes, n); });
        EXPECT_TRUE(got == text);
        std::string again;
        kiv::inflate_packed(packed, "item1.xml", [&again](const char* bytes, size_t n) {
            again.append(bytes, n);
            return true;
        });
        EXPECT_TRUE(again == text);
        if (kind == kind_t::stream_ends) {
            EXPECT_TRUE(packed.exact);
            EXPECT_EQ(packed.stored, item.data.size());
        } else {
            // Without a final block the bytes are no whole stream, so the copy is not exact. It
            // ends once the declared length is inflated with the right CRC, which happens within
            // the flushed bytes and before the padding.
            EXPECT_FALSE(packed.exact);
            EXPECT_LE(packed.stored, flushed.size());
        }
        EXPECT_EQ(zip.read_entry("item1.xml"), text);
    }

    // A stream flushed and then ended by an empty last block is whole: its
    // bytes are copied as they are.
    {
        zip_layout::archive_t archive;
        zip_layout::entry_t item = zip_layout::make_entry("item.xml", content, 8, false);
        // The 3 opens a final block with fixed codes, and the zero bits after it are its end mark,
        // so the stream closes without further content.
        item.data = flushed + std::string("\x03\x00", 2);
        item.local.compressed = static_cast<uint32_t>(item.data.size());
        zip_layout::put(item.central, zip_layout::c_compressed, item.local.compressed, 4);
        archive.entries.push_back(item);
        spit(path("flushed.zip"), zip_layout::build(archive));
        zip_archive zip;
        zip.open_zip_file(path("flushed.zip"));
        const kiv::packed_bytes_t packed = zip.read_packed("item.xml");
        EXPECT_TRUE(packed.exact);
        EXPECT_EQ(packed.stored, item.data.size());
    }

    // B's local header and stream lie inside A's stream (a stored block of them).
    const zip_layout::entry_t b = zip_layout::make_entry("b.xml", "<b>" + noise(3000, 9) + "</b>", 8, false);
    const std::string inside = b.local.bytes() + b.data;
    zip_layout::archive_t nested;
    nested.entries.push_back(zip_layout::make_entry("a.xml", inside, 8, false));
    zip_layout::entry_t& a = nested.entries[0];
    // Level 0 stores without compressing, so b's header and stream appear byte for byte inside a's
    // data. They are far below 65535 bytes and fit one block, whose header is 5 bytes: one for the
    // type, two for the length, two for its complement.
    a.data = zip_layout::deflated(inside, 0);
    a.local.compressed = static_cast<uint32_t>(a.data.size());
    zip_layout::put(a.central, zip_layout::c_compressed, static_cast<uint32_t>(a.data.size()), 4);
    const uint32_t b_at = static_cast<uint32_t>(a.local.bytes().size() + 5);  // after the stored block's header
    spit(path("nested.zip"), zip_layout::with_records(zip_layout::build(nested), {zip_layout::record_named(b, "b.xml", b_at)}));
    zip_archive zip;
    zip.open_zip_file(path("nested.zip"));
    // The two records name different local headers, so neither entry is left out, although their
    // bytes overlap.
    EXPECT_TRUE(zip.shared_entries().empty());
    EXPECT_EQ(zip.read_entry("b.xml"), "<b>" + noise(3000, 9) + "</b>");
    // a.xml may read up to b's local header, which leaves it the 5 bytes of the block's header and
    // no content, hence 0 bytes of the declared size.
    EXPECT_EQ(thrown_message([&] { zip.read_packed("a.xml"); }),
              "zip entry is damaged: a.xml holds 0 bytes where " + std::to_string(inside.size()) + " are declared.");
    EXPECT_EQ(thrown_message([&] { zip.read_entry("a.xml"); }),
              "zip entry is damaged: a.xml holds 0 bytes where " + std::to_string(inside.size()) + " are declared.");
}

TEST_F(ZipTest, DeclaredSizesAreBounded) {
    const std::string file = write("sizes.zip", {{"a.xml", pattern(3000)}, {"b.xml", pattern(3000)}});
    zip_archive zip;
    kiv::zip_limits_t limits;
    limits.max_entry_size = 2000;
    zip.set_limits(limits);
    // Opening passes although both entries exceed 2000 bytes: the entry bound is applied when an
    // entry is asked for, even for its size alone.
    zip.open_zip_file(file);
    EXPECT_THROW(zip.get_stream_size("a.xml"), kiv::archive_error);
    EXPECT_THROW(zip.read_entry("a.xml"), kiv::archive_error);
    char buffer[8192];
    EXPECT_THROW(zip.read("a.xml", buffer, sizeof buffer, false), kiv::archive_error);

    zip_archive package;
    limits.max_entry_size = 1 << 20;
    // Each entry is now within its bound, but 3000 + 3000 = 6000 exceeds 5000, and the sum is
    // checked on opening.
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
    // This is 3.75 GiB, written to the central record alone; the first such record belongs to
    // a.xml.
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
    // Six characters escape to 4 + 5 + 4 + 6 + 6 + 1 = 26, so 32767 of them, 5461 rounds and one
    // more, become 5461 * 26 + 4 = 141990.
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
    // With no text nodes asked for, the text arrives as the value of its element.
    kiv::xml::sxml::SXML_NODE_HANDLER handler = [&](const kiv::xml::sxml::xml_node_t* n) {
        if (n->value) got = n->value;
        return kiv::xml::sxml::status_t::kept;
    };
    kiv::xml::sxml::xml_node_t* current = nullptr;
    EXPECT_TRUE(parser.parse_stream(
        "xl/sharedStrings.xml",
        [&](char* dest, size_t room) {
            // At most 2048 bytes are handed over at a time, so the text needs about 70 reads, and
            // a character reference can be cut between two of them; the parser must join the
            // pieces for the value to come out whole.
            return zip.read_some("xl/sharedStrings.xml", dest, std::min<size_t>(room, 2048));
        },
        current, handler));
    EXPECT_EQ(got, text);
}

}  // namespace
