// Helpers of the interface tests: a scratch folder, the test data, the
// cells of a document's first sheet, and the test for a build without the
// xlsx package loader and saver.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/source/ziputil.h"

#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/document_impl.h"
#include "interface/kiv.h"
#include "table/table_fixture.h"

namespace interface_test {

// A folder of its own for each test, removed afterwards.
class scratch_test : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kiv_interface_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string file(const char* name) const { return (dir_ / name).string(); }
    std::string write(const char* name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return file(name);
    }

    std::filesystem::path dir_;
};

// A scratch folder and a blank document made through the C functions
// (released afterwards), with its workbook.
class c_document_test : public scratch_test {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        doc_ = create_document();
        ASSERT_NE(doc_, nullptr);
        wb_ = doc_get_workbook(doc_);
    }
    void TearDown() override {
        if (doc_) doc_release(doc_);
        scratch_test::TearDown();
    }

    // The cell's formula text as ws_get_formula_expr gives it, "(none)" for none.
    static std::string text(kiv_worksheet* ws, int row, int col) {
        const char* t = ws_get_formula_expr(ws, row, col);
        return t ? t : "(none)";
    }

    kiv_document* doc_ = nullptr;
    kiv_workbook* wb_ = nullptr;
};

// A scratch folder and a blank document (released afterwards), with its
// workbook; save writes it into the folder, reload replaces it by a file.
class document_test : public scratch_test {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        doc_ = create_document();
        ASSERT_NE(doc_, nullptr);
        wb_ = doc_->get_workbook();
    }
    void TearDown() override {
        if (doc_) doc_->release();
        scratch_test::TearDown();
    }

    // The document is the file at `path` from now on.
    void reload(const std::string& path) {
        doc_->release();
        doc_ = load_document(path.c_str());
        ASSERT_NE(doc_, nullptr) << run_msg();
        wb_ = doc_->get_workbook();
    }

    std::string save(const char* name) {
        const std::string path = file(name);
        EXPECT_TRUE(doc_->save(path.c_str())) << run_msg();
        return path;
    }

    kiv::iDocument* doc_ = nullptr;
    kiv::iWorkbook* wb_ = nullptr;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A file of tests/data.
inline std::string data_file(const char* relative) {
    const char* root = std::getenv("KIV_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + relative;
}

// The entry of a package by its name, or (with an empty name) the first
// whose name ends with `suffix`.
inline std::string package_entry(const std::string& package, const std::string& name,
                                 const std::string& suffix = "") {
    kiv::zip_archive zip;
    zip.open_zip_file(package);
    std::string found = name;
    for (const auto& e : zip.entries())
        if (found.empty() && e.name.size() >= suffix.size() &&
            e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found = e.name;
    std::string bytes = zip.read_entry(found);
    zip.close_zip_file();
    return bytes;
}

// Every match of the pattern's first group in the text, in order.
inline std::vector<std::string> regex_groups(const std::string& text, const char* pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// The message a load or save leaves while this build has no xlsx package
// loader and saver.
inline bool xlsx_missing(const char* message) {
    return std::string_view(message).find("is not available in this build") != std::string_view::npos;
}

// The cell of the document's first worksheet, as "int:5", "text:x", "empty".
inline std::string cell(kiv::iDocument* doc, int row, int col) {
    auto* impl = static_cast<kiv::iDocument_impl*>(doc);
    const kiv::worktable_t* table = impl->workbook()->get_worksheet(size_t{0})->get_active_worktable();
    return kiv::test::cell_text(*table, row, col);
}

inline std::string message() { return run_msg(); }

}  // namespace interface_test

// Skips the rest of the test while xlsx packages cannot be loaded or saved.
#define SKIP_WHILE_XLSX_MISSING()                                                          \
    do {                                                                                   \
        if (interface_test::xlsx_missing(run_msg())) GTEST_SKIP() << run_msg();            \
    } while (0)

// Saves the document as `path` (a std::string) and releases it; skips the
// rest of the test while xlsx packages cannot be written and fails it when
// the save fails.
#define SAVE_AND_RELEASE(doc, path)                              \
    do {                                                         \
        const bool saved_as_asked = (doc)->save((path).c_str()); \
        (doc)->release();                                        \
        if (!saved_as_asked) {                                   \
            SKIP_WHILE_XLSX_MISSING();                           \
            FAIL() << run_msg();                                 \
        }                                                        \
    } while (0)
