// A released document gives back what it held in process-wide places: the
// string store of its texts and its workbook's entry in the table registry.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "interface_fixture.h"
#include "mta/table/table.h"

namespace {

using kiv::mta::shared_strings_t;
using kiv::mta::Table;

// What documents leave behind in the process.
struct process_counts {
    long stores = shared_strings_t::live_stores();
    unsigned long process_texts = Table::m_shared_strings.size();
    std::size_t tables = Table::m_registry.table_count();
    std::size_t groups = Table::m_registry.group_count();
    friend bool operator==(const process_counts&, const process_counts&) = default;
};

void PrintTo(const process_counts& c, std::ostream* out) {
    *out << "{stores " << c.stores << ", process texts " << c.process_texts << ", tables " << c.tables
         << ", groups " << c.groups << "}";
}

std::string memory_text(int doc, int i) { return "document " + std::to_string(doc) + " text " + std::to_string(i); }

// Creates a document of `texts` texts of its own, saves it, releases it and
// loads it again; the loaded document is returned (null on a failure).
kiv_document* saved_and_loaded(const std::string& path, int doc, int texts) {
    kiv_document* made = doc_create();
    if (!made) return nullptr;
    kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(made), "Texts");
    bool ok = ws != nullptr;
    for (int i = 0; ok && i < texts; ++i) ok = ws_set_text(ws, i % 100 + 1, i / 100 + 1, memory_text(doc, i).c_str()) != 0;
    ok = ok && doc_save(made, path.c_str());
    doc_release(made);
    return ok ? doc_load(path.c_str()) : nullptr;
}

class ReleasedDocument : public interface_test::scratch_test {};

TEST_F(ReleasedDocument, LeavesNoTextsAndNoRegistryEntries) {
    const process_counts before;
    kiv_document* kept = saved_and_loaded(file("kept.xlsx"), 0, 10);
    ASSERT_NE(kept, nullptr) << run_msg();
    const process_counts with_one;
    EXPECT_EQ(with_one.stores, before.stores + 1);
    EXPECT_EQ(with_one.groups, before.groups + 1);

    for (int doc = 1; doc <= 3; ++doc) {
        kiv_document* loaded = saved_and_loaded(file("cycle.xlsx"), doc, 250);
        ASSERT_NE(loaded, nullptr) << run_msg();
        kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(loaded), 0);
        ASSERT_NE(ws, nullptr);
        EXPECT_EQ(std::string(ws_get_text(ws, 50, 3)), memory_text(doc, 249));
        doc_release(loaded);
        EXPECT_EQ(process_counts{}, with_one) << "after document " << doc;
    }

    // The document left open still reads its texts, the same ones as the
    // released documents' included.
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(kept), 0);
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(std::string(ws_get_text(ws, 10, 1)), memory_text(0, 9));
    ASSERT_TRUE(ws_set_text(ws, 11, 1, memory_text(1, 0).c_str()));
    EXPECT_EQ(std::string(ws_get_text(ws, 11, 1)), memory_text(1, 0));
    doc_release(kept);
    EXPECT_EQ(process_counts{}, before);
}

TEST_F(ReleasedDocument, CsvAndBlankDocumentsLeaveNothingEither) {
    const process_counts before;
    kiv_document* blank = doc_create();  // never given a sheet
    ASSERT_NE(blank, nullptr);
    doc_release(blank);
    kiv_csv_policy* policy = doc_create_csv_policy();
    ASSERT_NE(policy, nullptr);
    const std::string csv = write("in.csv", "a,b\nc,d\n");
    kiv_document* loaded = doc_load_csv(csv.c_str(), policy);
    ASSERT_NE(loaded, nullptr) << run_msg();
    kiv_worksheet* ws = wb_get_sheet(doc_get_workbook(loaded), 0);
    ASSERT_NE(ws, nullptr);
    EXPECT_STREQ(ws_get_text(ws, 2, 2), "d");
    doc_release(loaded);
    EXPECT_EQ(process_counts{}, before);
}

// Each thread works on documents of its own, as clients do.
TEST_F(ReleasedDocument, ThreadsCreatingAndReleasingDocumentsAtOnce) {
    const process_counts before;
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string path = file(("thread" + std::to_string(t) + ".xlsx").c_str());
            for (int round = 0; round < 3; ++round) {
                const int doc = 100 + t * 10 + round;
                kiv_document* loaded = saved_and_loaded(path, doc, 300);
                kiv_worksheet* ws = loaded ? wb_get_sheet(doc_get_workbook(loaded), 0) : nullptr;
                const char* text = ws ? ws_get_text(ws, 100, 3) : nullptr;
                if (!text || text != memory_text(doc, 299)) ++failures[static_cast<std::size_t>(t)];
                doc_release(loaded);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(process_counts{}, before);
}

}  // namespace
