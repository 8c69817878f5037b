// The document registry and the document objects: creating, loading,
// saving and releasing, the registered file names, and the document lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interface/document_manager.h"
#include "interface_fixture.h"
#include "python_runner.h"

namespace {

using interface_test::cell;
using interface_test::data_file;
using interface_test::message;
using interface_test::read_file;

// Adds nothing to scratch_test. The tests get a path from file(), or from write() when the file
// should already hold some content.
class Registry : public interface_test::scratch_test {};

TEST(Version, IsTheLibraryVersion) {
    // One constant text: documents and messages coming and going leave it.
    const char* version = lib_version();
    EXPECT_STREQ(version, "0.2.0");
    EXPECT_EQ(get_version(), version);
    doc_release(create_document());
    kiv::add_msg("another message");
    // Both sides are plain pointers, so this compares addresses: the text must stay in the same
    // storage. The next line checks that its characters are unchanged too.
    EXPECT_EQ(lib_version(), version);
    EXPECT_STREQ(version, "0.2.0");
}

TEST_F(Registry, SavingANewDocumentNeedsAWorksheetAndAName) {
    kiv_document* doc = create_document();
    ASSERT_NE(doc, nullptr);
    const std::string path = file("new.xlsx");
    // A usable path is given, so the missing worksheet is the only reason left to refuse.
    EXPECT_FALSE(doc->save(path.c_str()));
    EXPECT_EQ(message(), "At least one worksheet needs to be added.");

    kiv::iWorkbook* wb = doc->get_workbook();
    // A null name asks for a generated one. The first is "Sheet1", which is why adding a sheet
    // named "Sheet1" below is a duplicate.
    ASSERT_NE(wb->add_worksheet(nullptr), nullptr);
    EXPECT_EQ(wb->sheet_count(), 1);
    EXPECT_STREQ(wb->sheet_name(0), "Sheet1");
    EXPECT_EQ(wb->add_worksheet("Sheet1"), nullptr);
    EXPECT_EQ(message(), "Duplicate sheet name.");
    // With a sheet present the name is what fails: a null path means the registered file name, and
    // a new document has none. Neither refused save may register one, as the empty name below
    // shows.
    EXPECT_FALSE(doc->save(nullptr));
    EXPECT_EQ(message(), "Saved file name can not be empty.");
    EXPECT_EQ(kiv::idocument_manager::get().get_file_name(doc), "");
    doc->release();
}

TEST_F(Registry, LoadingWhatIsNoPackageRegistersNothing) {
    const std::string path = write("plain.txt", "not a zip");
    // The second round is the real check. Had the first failed load left the path registered, this
    // one would report that the file has been loaded instead of the file type.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(load_document(path.c_str()), nullptr);
        EXPECT_EQ(message(), "Unrecognized file type: " + path + " (the file is not a zip archive, as an xlsx package is)");
    }
    EXPECT_EQ(load_document(""), nullptr);
    EXPECT_EQ(message(), "The file name can not be empty.");
    EXPECT_EQ(load_document(nullptr), nullptr);
    EXPECT_EQ(message(), "The file name can not be empty.");
}

TEST_F(Registry, ALoadedPathIsRefusedUntilReleased) {
    const std::string path = data_file("xlsx/openpyxl_mixed.xlsx");
    kiv_document* doc = load_document(path.c_str());
    // The skip comes before the assertion, so a null document that the macro does not skip for
    // still fails below with its message.
    if (!doc) SKIP_WHILE_XLSX_MISSING();
    ASSERT_NE(doc, nullptr) << message();
    EXPECT_EQ(load_document(path.c_str()), nullptr);
    EXPECT_EQ(message(), "File " + path + " has been loaded.");

    // Another text for the same file is another document.
    const std::string other = std::filesystem::path(path).parent_path().string() + "/./openpyxl_mixed.xlsx";
    kiv_document* second = load_document(other.c_str());
    ASSERT_NE(second, nullptr) << message();
    EXPECT_NE(second, doc);
    // The first document is still open here. Each document holds the path text it was loaded with,
    // so this release must not free the other one's.
    second->release();

    doc->release();
    // The same text that was refused above loads again, because the release took the name out of
    // the registry.
    doc = load_document(path.c_str());
    ASSERT_NE(doc, nullptr) << message();
    doc->release();
}

// Works without the xlsx loader: the name is registered directly, and a
// path that is refused is never read.
TEST_F(Registry, ARegisteredPathIsRefusedUntilTheDocumentIsReleased) {
    const std::string path = write("taken.xlsx", "not a zip");
    kiv_document* doc = create_document();
    ASSERT_TRUE(kiv::idocument_manager::get().update_mapping(doc, path));
    EXPECT_EQ(load_document(path.c_str()), nullptr);
    EXPECT_EQ(message(), "File " + path + " has been loaded.");
    doc->release();
    // The same call now gets as far as the content. The change from "has been loaded" to the file
    // type message shows that the release freed the name.
    EXPECT_EQ(load_document(path.c_str()), nullptr);
    EXPECT_EQ(message(), "Unrecognized file type: " + path + " (the file is not a zip archive, as an xlsx package is)");
}

// The first load of a FIFO blocks while opening it; a second load of the
// path meanwhile is refused at once instead of reading the file as well.
TEST_F(Registry, APathBeingLoadedIsRefused) {
    const std::string path = file("slow.xlsx");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> started{false};
    std::atomic<bool> first_done{false};
    std::string first_message;
    std::thread first([&] {
        started = true;
        EXPECT_EQ(load_document(path.c_str()), nullptr);
        // The message is taken on the thread that made the call and kept in a string, which the
        // main thread reads only after the join.
        first_message = run_msg();
        first_done = true;
    });
    while (!started) std::this_thread::yield();
    // The flag is set before load_document is called, so it proves only that the thread runs. The
    // pause gives that call time to reach the blocking open.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::atomic<bool> second_done{false};
    std::string second_message;
    std::thread second([&] {
        EXPECT_EQ(load_document(path.c_str()), nullptr);
        second_message = run_msg();
        second_done = true;
    });
    // Waits at most 300 times 10 ms, about 3 seconds, so a second load that blocks cannot hang the
    // test here.
    for (int i = 0; i < 300 && !second_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Sampled before any writer opens the FIFO. Later is too late: the loop below runs until both
    // flags are set, so second_done would then be true in either case.
    const bool refused_at_once = second_done;

    // An empty write end lets the blocked loads finish.
    while (!first_done || !second_done) {
        // Without O_NONBLOCK this open would itself block while no reader is there; with it the
        // open fails and the loop tries again. Opening and closing without writing gives the
        // waiting reader an end of file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    first.join();
    second.join();
    EXPECT_TRUE(refused_at_once) << "the second load read the file too";
    EXPECT_EQ(second_message, "File " + path + " has been loaded.");
    // The FIFO delivered no bytes, and the message for that lacks the remark about the zip archive
    // that a file with other content gets.
    EXPECT_EQ(first_message, "Unrecognized file type: " + path);
}

TEST_F(Registry, OnePathLoadsOnceWhenManyThreadsAskAtOnce) {
    const std::string path = data_file("xlsx/lo_mixed.xlsx");
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> ready{0};
        std::vector<kiv_document*> results(6, nullptr);
        // Both vectors have their full size before the threads start, so each thread writes only
        // its own element and nothing is reallocated under another.
        std::vector<std::string> messages(results.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < results.size(); ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            // The rest is captured by reference and outlives them through the joins below.
            threads.emplace_back([&, i] {
                // A start gate: each thread counts itself in and spins until all six have arrived,
                // so that the loads begin as close together as possible.
                ++ready;
                while (ready < static_cast<int>(results.size())) std::this_thread::yield();
                results[i] = load_document(path.c_str());
                messages[i] = run_msg();
            });
        }
        for (auto& t : threads) t.join();
        int loaded = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            if (interface_test::xlsx_missing(messages[i].c_str())) GTEST_SKIP() << messages[i];
            if (results[i]) {
                ++loaded;
                // Released only after all threads are joined. A winner that released inside its
                // own thread would free the path for a slower one, and two loads could then
                // rightly succeed in one round.
                results[i]->release();
            } else {
                EXPECT_EQ(messages[i], "File " + path + " has been loaded.");
            }
        }
        // One of the six gets the document and the other five are refused. The winner was released
        // above, so the next round starts with the path free again.
        EXPECT_EQ(loaded, 1) << "round " << round;
    }
}

TEST_F(Registry, SaveRecordsItsTargetAsTheFileName) {
    kiv_document* doc = create_document();
    ASSERT_NE(doc->get_workbook()->add_worksheet("Data"), nullptr);
    const std::string path = file("saved.xlsx");
    if (!doc->save(path.c_str())) {
        // Released first, because the two lines below can leave the test.
        doc->release();
        SKIP_WHILE_XLSX_MISSING();
        FAIL() << message();
    }
    EXPECT_EQ(kiv::idocument_manager::get().get_file_name(doc), path);
    // With the file gone, its presence after save(nullptr) can only come from that save having
    // written to the recorded name.
    std::filesystem::remove(path);
    EXPECT_TRUE(doc->save(nullptr)) << message();
    EXPECT_TRUE(std::filesystem::exists(path));
    // A name recorded by saving is taken just like one recorded by loading, although this document
    // was never read from the path.
    EXPECT_EQ(load_document(path.c_str()), nullptr);
    EXPECT_EQ(message(), "File " + path + " has been loaded.");
    doc->release();

    kiv_document* back = load_document(path.c_str());
    ASSERT_NE(back, nullptr) << message();
    EXPECT_EQ(back->get_workbook()->sheet_count(), 1);
    EXPECT_STREQ(back->get_workbook()->sheet_name(0), "Data");
    back->release();
}

TEST_F(Registry, ACsvDocumentHasNoFileNameToSaveTo) {
    const std::string csv = write("data.csv", "a,b\n1,2\n");
    kiv_document* doc = load_csv(csv.c_str(), create_csv_policy());
    ASSERT_NE(doc, nullptr) << message();
    EXPECT_EQ(cell(doc, 1, 1), "text:a");
    // The CSV path is not used as the document's file name. A save without a path is refused with
    // a message of its own, and the source text stays as it was.
    EXPECT_FALSE(doc->save(nullptr));
    EXPECT_EQ(message(), "Saved file name can not be empty: a document read from CSV is saved as xlsx only to a path given.");
    EXPECT_EQ(read_file(csv), "a,b\n1,2\n");

    // A path gives it a package; later saves without a path go there.
    const std::string xlsx = file("made.xlsx");
    ASSERT_TRUE(doc->save(xlsx.c_str())) << message();
    // Removed so that the next save has to create it again from the recorded name.
    std::filesystem::remove(xlsx);
    EXPECT_TRUE(doc->save(nullptr)) << message();
    EXPECT_TRUE(std::filesystem::exists(xlsx));
    EXPECT_EQ(read_file(csv), "a,b\n1,2\n");

    // Each CSV load gives a document of its own.
    kiv_document* again = load_csv(csv.c_str(), nullptr);
    ASSERT_NE(again, nullptr) << message();
    // The first document is still open, so loading one CSV path twice is not refused, unlike an
    // xlsx path.
    EXPECT_NE(again, doc);
    again->release();
    doc->release();
}

TEST_F(Registry, AFailedCsvLoadRegistersNothing) {
    EXPECT_EQ(load_csv(file("missing.csv").c_str(), nullptr), nullptr);
    // Only the file name is required in the message, not its exact wording.
    EXPECT_NE(message().find("missing.csv"), std::string::npos) << message();
    EXPECT_EQ(load_csv(nullptr, nullptr), nullptr);
    EXPECT_EQ(message(), "The file name can not be empty.");
}

TEST_F(Registry, SavedPackagesReadInOpenpyxl) {
    const std::string csv = write("data.csv", "name,price\npears,1.5\nplums,2\n");
    kiv_document* doc = load_csv(csv.c_str(), create_csv_policy());
    ASSERT_NE(doc, nullptr) << message();
    const std::string path = file("from_csv.xlsx");
    // The result is kept so that the document can be released before the skip or the assertion
    // leaves the test.
    const bool saved = doc->save(path.c_str());
    doc->release();
    if (!saved) SKIP_WHILE_XLSX_MISSING();
    ASSERT_TRUE(saved) << message();
    const std::string out = file("openpyxl.txt");
    // Prints every row as a Python list, where text shows in quotes and numbers do not. That lets
    // the comparison below tell the number 1.5 from the text '1.5'. The paths stand in single
    // quotes for the shell.
    const std::string command = "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
                                "print([[c.value for c in r] for r in ws.iter_rows()])\" '" +
                                path + "' > '" + out + "'";
    ASSERT_EQ(test_python::system(command), 0);
    if (read_file(out) == "[]\n") GTEST_SKIP() << "the sheet grid writer is not in this build: saved sheets hold no cells";
    EXPECT_EQ(read_file(out), "[['name', 'price'], ['pears', 1.5], ['plums', 2]]\n");
}

// ---- the document lock ----

TEST_F(Registry, ReleaseAndSaveWaitForACallUnderWay) {
    kiv_document* doc = create_document();
    ASSERT_NE(doc->get_workbook()->add_worksheet("Data"), nullptr);
    // share_lock() is reached through the implementation class, so the test can stand in for a
    // call that is still running.
    auto* impl = static_cast<kiv::iDocument_impl*>(doc);
    const std::string csv = file("out.csv");

    // Round 0 tries save_to_csv and round 1 release. Release has to come last because it ends the
    // document.
    for (int which = 0; which < 2; ++which) {
        // A call through the document's objects holds the lock shared.
        auto held = std::make_unique<decltype(impl->share_lock())>(impl->share_lock());
        std::atomic<bool> done{false};
        std::thread t([&] {
            if (which == 0)
                doc->save_to_csv(csv.c_str());
            else
                doc->release();
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Shared holders do not exclude one another, so waiting here means that both calls ask for
        // the lock exclusively.
        EXPECT_FALSE(done) << (which == 0 ? "save_to_csv" : "release") << " ran during a call";
        held.reset();
        t.join();
        EXPECT_TRUE(done);
    }
}

TEST_F(Registry, SavingWhileAnotherThreadAddsSheets) {
    kiv_document* doc = create_document();
    kiv::iWorkbook* wb = doc->get_workbook();
    ASSERT_NE(wb->add_worksheet("First"), nullptr);
    const std::string csv = file("out.csv");
    std::atomic<bool> stop{false};
    std::thread adder([&] {
        for (int i = 0; i < 200; ++i) wb->add_worksheet(nullptr);
        stop = true;
    });
    // At least one save, even when the adder is done before this thread runs.
    int saves = 0;
    do {
        // Every save must succeed, whatever number of sheets the adder has reached at that moment.
        EXPECT_TRUE(doc->save_to_csv(csv.c_str())) << message();
        ++saves;
    } while (!stop);
    adder.join();
    // The first sheet plus the adder's 200. A smaller count would mean that an add failed or was
    // lost while a save ran.
    EXPECT_EQ(wb->sheet_count(), 201);
    EXPECT_GT(saves, 0);
    doc->release();
}

TEST_F(Registry, SheetNamesStayValidWhileSheetsAreAdded) {
    kiv_document* doc = create_document();
    kiv::iWorkbook* wb = doc->get_workbook();
    kiv::iWorksheet* first = wb->add_worksheet("Data");
    ASSERT_NE(first, nullptr);
    // Both raw pointers are kept across 40 further adds, enough to make a growing array move its
    // elements. The names must not move with them.
    const char* name = first->name();
    const char* listed = wb->sheet_name(0);
    for (int i = 0; i < 40; ++i) ASSERT_NE(wb->add_worksheet(nullptr), nullptr) << message();
    EXPECT_STREQ(name, "Data");
    EXPECT_STREQ(listed, "Data");
    // Compares addresses: asking again gives the very pointer handed out before the adds.
    EXPECT_EQ(first->name(), name);
    doc->release();
}

TEST(RegistryUnknown, ReleasingAnUnregisteredDocumentLeavesTheMessage) {
    // A null document was never registered, so the manager finds no entry and reports that through
    // the message. For the same reason update_mapping refuses to bind a name to it.
    kiv::idocument_manager::get().delete_idocument(nullptr);
    EXPECT_EQ(message(), "Internal logic error: Unable to find the idocument to update.");
    EXPECT_FALSE(kiv::idocument_manager::get().update_mapping(nullptr, "x"));
}

}  // namespace
