// doc_save and doc_save_to_csv as a C client sees them on links, on what is
// no regular file, on files with restricted permissions, on files the caller
// may not write, where no file can be made and in folders still to be made.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "interface/kiv.h"
#include "interface_fixture.h"

namespace {

using interface_test::message;
using interface_test::read_file;
namespace fs = std::filesystem;

class SaveTargetC : public interface_test::scratch_test {
protected:
    void SetUp() override {
        scratch_test::SetUp();
        doc = doc_create();
        ASSERT_NE(doc, nullptr);
        kiv_worksheet* ws = wb_add_worksheet(doc_get_workbook(doc), "S");
        ASSERT_NE(ws, nullptr);
        ASSERT_EQ(ws_set_num(ws, 1, 1, 42), 1);
    }
    void TearDown() override {
        doc_release(doc);
        scratch_test::TearDown();
    }

    // A1 of the first sheet of the workbook saved at path, or -1.
    static double a1_of(const std::string& path) {
        kiv_document* loaded = doc_load(path.c_str());
        if (!loaded) return -1;
        const double value = ws_get_num(wb_get_sheet(doc_get_workbook(loaded), 0), 1, 1);
        doc_release(loaded);
        return value;
    }
    static mode_t mode_of(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }

    kiv_document* doc = nullptr;
};

// A link stays a link and the file it names gets the workbook or the CSV,
// keeping its permissions.
TEST_F(SaveTargetC, ALinkStaysALinkAndItsFileGetsTheContent) {
    fs::create_directories(dir_ / "sub");
    const std::string book = write("sub/book.xlsx", "old"), sheet = write("sub/sheet.csv", "old");
    ASSERT_EQ(::chmod(book.c_str(), 0640), 0);
    ASSERT_EQ(::chmod(sheet.c_str(), 0600), 0);
    fs::create_symlink("sub/book.xlsx", dir_ / "book.xlsx");
    fs::create_symlink(sheet, dir_ / "sheet.csv");

    const int saved = doc_save(doc, file("book.xlsx").c_str());
    if (!saved) SKIP_WHILE_XLSX_MISSING();
    ASSERT_EQ(saved, 1) << message();
    ASSERT_EQ(doc_save_to_csv(doc, file("sheet.csv").c_str()), 1) << message();
    EXPECT_EQ(fs::read_symlink(dir_ / "book.xlsx"), "sub/book.xlsx");
    EXPECT_EQ(fs::read_symlink(dir_ / "sheet.csv"), sheet);
    // (The link's own name is the document's while it is open.)
    EXPECT_EQ(a1_of(book), 42) << message();
    EXPECT_EQ(read_file(sheet), "\xEF\xBB\xBF" "42");
    EXPECT_EQ(mode_of(book) & 07777, 0640u);
    EXPECT_EQ(mode_of(sheet) & 07777, 0600u);
    // Saving again under the name the document was saved as goes the same way.
    ASSERT_EQ(doc_save(doc, nullptr), 1) << message();
    EXPECT_TRUE(fs::is_symlink(dir_ / "book.xlsx"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "sub"), fs::directory_iterator()), 2);
}

// A FIFO and a folder are refused with a message and left as they were; the
// FIFO is never opened, so the call neither blocks nor writes into it.
TEST_F(SaveTargetC, AFifoOrAFolderIsRefused) {
    const std::string fifo = file("pipe"), folder = file("folder");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder);
    // A reader that does not wait: a write would land here instead of blocking.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {fifo, folder}) {
        const std::string refused = "Cannot save over " + path + ": it is not a regular file.";
        EXPECT_EQ(doc_save(doc, path.c_str()), 0);
        SKIP_WHILE_XLSX_MISSING();
        EXPECT_EQ(message(), refused);
        EXPECT_EQ(doc_save_to_csv(doc, path.c_str()), 0);
        EXPECT_EQ(message(), refused);
    }
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// Where no file can be made the call fails with a message that names the
// path and the system's reason.
TEST_F(SaveTargetC, NoFileCanBeMade) {
    const std::string under_file = write("plain", "x") + "/book";
    const std::string hint = "'. Please check if the file has been opened or if the file name is illegal. ";
    EXPECT_EQ(doc_save(doc, (under_file + ".xlsx").c_str()), 0);
    SKIP_WHILE_XLSX_MISSING();
    EXPECT_EQ(message(), "Can not create file: '" + under_file + ".xlsx" + hint + "Cannot save over " + under_file +
                             ".xlsx: Not a directory.");
    EXPECT_EQ(doc_save_to_csv(doc, (under_file + ".csv").c_str()), 0);
    EXPECT_EQ(message(), "Failed to open file. Cannot save over " + under_file + ".csv: Not a directory.");
    // Permissions do not stop a privileged caller.
    if (::geteuid() != 0) {
        fs::create_directories(dir_ / "locked");
        ASSERT_EQ(::chmod(file("locked").c_str(), 0555), 0);
        const std::string book = file("locked/book.xlsx"), sheet = file("locked/sheet.csv");
        EXPECT_EQ(doc_save(doc, book.c_str()), 0);
        EXPECT_EQ(message(),
                  "Can not create file: '" + book + hint + "Cannot create a file beside " + book + ": Permission denied.");
        EXPECT_EQ(doc_save_to_csv(doc, sheet.c_str()), 0);
        EXPECT_EQ(message(), "Failed to open file. Cannot create a file beside " + sheet + ": Permission denied.");
        EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
        ::chmod(file("locked").c_str(), 0755);
    }
}

// Saves the document as xlsx and as CSV over two files the caller may not
// write; the text of what went otherwise than refused with the system's
// reason, empty when nothing did.
std::string refused_saves(kiv_document* doc, const std::string& book, const std::string& sheet) {
    if (doc_save(doc, book.c_str()) != 0) return "the workbook was saved";
    const std::string book_message = run_msg();
    if (interface_test::xlsx_missing(book_message.c_str())) return {};
    if (book_message != "Cannot save over " + book + ": Permission denied.") return "doc_save: " + book_message;
    if (doc_save_to_csv(doc, sheet.c_str()) != 0) return "the CSV was saved";
    if (message() != "Cannot save over " + sheet + ": Permission denied.") return "doc_save_to_csv: " + message();
    return {};
}

// A file the caller could not write in place is not replaced, though the
// folder would let a new file take its name: both saves are refused with the
// system's reason and the file stays as it was, with its mode. Root writes
// any file, so as root the saves run in a child process as the user nobody.
TEST_F(SaveTargetC, AFileTheCallerMayNotWriteIsRefused) {
    const fs::path folder = dir_ / "shared";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string book = (folder / "book.xlsx").string(), sheet = (folder / "sheet.csv").string();
    for (const std::string& path : {book, sheet}) {
        write(fs::relative(path, dir_).c_str(), "old");
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    }
    if (::geteuid() != 0) {
        EXPECT_EQ(refused_saves(doc, book, sheet), "");
    } else {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "no user nobody to run as";
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(77);
            const std::string failure = refused_saves(doc, book, sheet);
            if (!failure.empty()) (void)!::write(2, failure.data(), failure.size());
            ::_exit(failure.empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as nobody";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    for (const std::string& path : {book, sheet}) {
        EXPECT_EQ(read_file(path), "old") << path;
        EXPECT_EQ(mode_of(path) & 07777, 0444u) << path;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// Both saves make the folders a path names that do not exist yet.
TEST_F(SaveTargetC, MissingFoldersAreMade) {
    const std::string sheet = file("new/b/sheet.csv");
    ASSERT_EQ(doc_save_to_csv(doc, sheet.c_str()), 1) << message();
    EXPECT_NE(read_file(sheet).find("42"), std::string::npos);
    const std::string book = file("new/a/book.xlsx");
    if (doc_save(doc, book.c_str()) == 0) {
        SKIP_WHILE_XLSX_MISSING();
        FAIL() << message();
    }
    // (The document is open under that path now: it is read as a zip.)
    EXPECT_EQ(read_file(book).substr(0, 2), "PK");
}

}  // namespace
