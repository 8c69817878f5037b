// The last message: one per thread, kept after successes, and the messages
// of worker threads reaching the thread they work for.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/include/errors.h"
#include "common/source/xml/xml_text.h"
#include "interface/kiv.h"
#include "interface_fixture.h"

namespace {

// The checks run in a thread of their own because the test runner's thread may already hold a
// message from an earlier test, and the first read has to see a thread that has left none.
TEST(LastMessage, EmptyAtFirstAndKeptAfterSuccesses) {
    // A thread that has not failed yet reads "".
    std::thread fresh([] {
        EXPECT_STREQ(run_msg(), "");
        EXPECT_EQ(load_document(""), nullptr);
        EXPECT_STREQ(run_msg(), "The file name can not be empty.");
        // Creating a document, asking for the version and releasing the document all succeed here,
        // so the text read after them is still the one left by the empty file name.
        kiv_document* doc = create_document();
        ASSERT_NE(doc, nullptr);
        EXPECT_NE(lib_version(), nullptr);
        doc_release(doc);
        EXPECT_STREQ(run_msg(), "The file name can not be empty.");
    });
    fresh.join();
}

TEST(LastMessage, TwoThreadsFailingAtOnceEachReadTheirOwn) {
    // Start gate: each thread adds one and then yields until the count is 2, so neither loop
    // begins before both threads run and the failing loads overlap.
    std::atomic<int> ready{0};
    auto fail_repeatedly = [&ready](std::string path, int* mismatches) {
        // The path is part of the message, so a message that crossed over from the other thread
        // would differ from this text.
        const std::string expected = "Unrecognized file type: " + path + " (No such file or directory)";
        ++ready;
        while (ready < 2) std::this_thread::yield();
        for (int i = 0; i < 300; ++i) {
            // The order of the two tests matters: run_msg() is read only after the load has
            // returned null, so it is the message of this very pass. Mismatches are counted rather
            // than reported 300 times over.
            if (load_document(path.c_str()) != nullptr || expected != run_msg()) ++*mismatches;
        }
    };
    // Plain ints are enough: each is written by one thread only and read here after that thread is
    // joined.
    int a = 0, b = 0;
    std::thread first(fail_repeatedly, "/nonexistent/first.xlsx", &a);
    std::thread second(fail_repeatedly, "/nonexistent/second.xlsx", &b);
    first.join();
    second.join();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST(LastMessage, PointerStaysValidWhileOtherThreadsFail) {
    EXPECT_EQ(load_document(nullptr), nullptr);
    // The raw pointer is kept, not a copy, since its lifetime is what is tested. Nothing on this
    // thread may leave a message between here and the last check.
    const char* mine = run_msg();
    std::thread other([] {
        for (int i = 0; i < 100; ++i) load_document("/nonexistent/other.xlsx");
    });
    other.join();
    EXPECT_STREQ(mine, "The file name can not be empty.");
    // Two const char* values compare by address here, while the line before compares their text:
    // the same buffer must still be handed out, with its content unchanged.
    EXPECT_EQ(mine, run_msg());
}

TEST(LastMessage, WorkerThreadMessagesReachTheCallingThread) {
    kiv::add_msg("before");
    // Taken on the calling thread before the worker starts; the worker gets the caller's message
    // by this reference.
    kiv::runtime_message& caller = kiv::runtime_message::get();
    std::string worker_own;
    std::thread worker([&caller, &worker_own] {
        kiv::add_msg("the worker's own");
        {
            // While the scope lives, what the worker adds goes to the caller's message, replacing
            // "before". The inner braces end it before run_msg() is read, so the worker then sees
            // its own earlier text again.
            kiv::runtime_message::worker_scope scope(caller);
            kiv::add_msg("left by a worker");
        }
        worker_own = run_msg();
    });
    worker.join();
    EXPECT_STREQ(run_msg(), "left by a worker");
    EXPECT_EQ(worker_own, "the worker's own");
}

TEST(LastMessage, EachNewThreadStartsEmpty) {
    // Each thread is joined before the next starts, so every thread after the first begins when
    // another has already left a message and ended; a text carried over would show in the first
    // check.
    for (int i = 0; i < 50; ++i) {
        std::thread t([i] {
            EXPECT_STREQ(run_msg(), "");
            const std::string text = "thread " + std::to_string(i);
            kiv::add_msg(text.c_str());
            EXPECT_EQ(text, run_msg());
        });
        t.join();
    }
}

class LastMessageOfFiles : public interface_test::scratch_test {
protected:
    // A package of one sheet whose pivot table part holds `pivot`, and a
    // sheet named `sheet`.
    std::string package_with(const char* name, const std::string& sheet, const std::string& pivot) const {
        const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        // Ends in a slash so that a type name can be appended directly; the xmlns:r declaration
        // needs the same address without it, hence the substr that drops the last character.
        const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
        const auto rels = [](const std::string& items) {
            return "<?xml version=\"1.0\"?><Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                   items + "</Relationships>";
        };
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "worksheet+xml\"/>"
             "<Override PartName=\"/xl/pivotTables/pivotTable1.xml\" ContentType=\"" + ct + "pivotTable+xml\"/></Types>"},
            {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + r + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
            {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + r.substr(0, r.size() - 1) +
                                    "\"><sheets><sheet name=\"" + sheet + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             rels("<Relationship Id=\"rId1\" Type=\"" + r + "worksheet\" Target=\"worksheets/sheet1.xml\"/>")},
            {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns + "\"><sheetData/></worksheet>"},
            {"xl/worksheets/_rels/sheet1.xml.rels",
             rels("<Relationship Id=\"rId1\" Type=\"" + r + "pivotTable\" Target=\"../pivotTables/pivotTable1.xml\"/>")},
            {"xl/pivotTables/pivotTable1.xml", pivot},
        };
        const std::string path = file(name);
        kiv::zip_archive zip;
        zip.create_zip_file(path);
        // The sheet name and the pivot part go in unescaped, byte for byte, which is how the
        // invalid bytes reach the file. Each entry is closed before the next is added.
        for (const auto& [entry, data] : entries) {
            zip.add_file_to_zip(entry);
            zip.write_file_stream(entry, data.data(), static_cast<uint32_t>(data.size()));
            zip.close_file_in_zip();
        }
        zip.close_zip_file();
        return path;
    }
};

// Messages that quote what a damaged file holds (a garbage pivot table part,
// a sheet name, an attribute), whether it loads or not, still read as
// UTF-8, the bytes that are none of it shown as U+FFFD. (A pivot table whose
// location is no area loads, kept as read, with its message.)
TEST_F(LastMessageOfFiles, BytesOfADamagedFileReachTheMessageAsUtf8) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // A well-formed part for the package whose only damage is its sheet name.
    const std::string pivot = "<?xml version=\"1.0\"?><pivotTableDefinition xmlns=\"" + ns + "\"><location ref=\"A1:B2\"/>"
                              "</pivotTableDefinition>";
    // 0xFF and 0xFE occur nowhere in UTF-8, and 0xC3 opens a two-byte sequence that the "(" or the
    // quote after it does not complete. "Sh\xFF" is split from "eet" because a hex escape takes
    // all the hex digits that follow, and both letters e would be read as part of it.
    const std::string packages[] = {
        package_with("garbage.xlsx", "Sheet1", "\xFF\xFE garbage \xC3( <pivotTableDefinition"),
        package_with("attribute.xlsx", "Sheet1",
                     "<?xml version=\"1.0\"?><pivotTableDefinition xmlns=\"" + ns + "\"><location ref=\"\xFF\xC3\"/>"
                     "</pivotTableDefinition>"),
        package_with("name.xlsx", "Sh\xFF" "eet", pivot),
        package_with("tag.xlsx", "Sheet1", "<?xml version=\"1.0\"?><pivot\xFF\xFETable"),
    };
    for (const std::string& path : packages) {
        SCOPED_TRACE(path);
        // Clears what the previous package left; otherwise a load that gave no message would pass
        // the checks below on the old text.
        kiv::add_msg("");
        // Parts that are not well-formed and a location that is no area load
        // with a message; a name that is no UTF-8 refuses the file.
        kiv_document* doc = load_document(path.c_str());
        const std::string message = run_msg();
        EXPECT_FALSE(message.empty());
        EXPECT_TRUE(kiv::xml::is_valid_utf8(message)) << message;
        // These three bytes are U+FFFD in UTF-8. Validity alone would also hold if the bad bytes
        // were dropped, so the replacement itself is looked for.
        EXPECT_NE(message.find("\xEF\xBF\xBD"), std::string::npos) << message;
        if (doc) doc_release(doc);
    }
}

}  // namespace
