// What a save does to the path it is given: symbolic links lead to the file
// that gets the package, anything but a regular file is refused untouched,
// an existing file keeps its permissions, and no new file is left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worksheet.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/part.h"
#include "dovan/xml/xl_xml/output/output_handler.h"
#include "package/package_util.h"
#include "package/test_util.h"
#include "table/table_fixture.h"

namespace {

using namespace package_test;
namespace fs = std::filesystem;

// A workbook of one sheet holding 42 in A1.
struct target_book_t {
    kiv::xml_document_t doc;
    target_book_t() {
        doc.set_current_file_format(kiv::file_format_enum::grid);
        doc.create_blank_document();
        doc.get_workbook()->add_worksheet("", std::numeric_limits<size_t>::max())->add_worktable({});
        doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable()->set_value(1, 1, 42);
    }
    void save(const std::string& path) { doc.save(path.c_str(), kiv::file_format_enum::xlsx); }
};

// A1 of the first sheet of the package at path.
std::string target_a1(const std::string& path) {
    kiv::xml_document_t doc;
    doc.load(path.c_str(), false);
    return kiv::test::cell_text(*doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable(), 1, 1);
}

std::string target_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder (hidden ones too), so that a left-over new file shows.
std::set<std::string> target_listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

mode_t target_mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// Each link shape: the link stays as it was and the file it leads to gets
// the workbook; nothing else appears in the folder.
TEST(SaveTarget, LinksLeadToTheFileThatGetsThePackage) {
    temp_dir_t dir;
    const std::string folder = dir.file("");
    fs::create_directories(dir.file("sub"));
    struct shape_t {
        const char* what;
        std::string path;      // what is saved to
        std::string file;      // the regular file that must hold the package
        bool existed;
    };
    const std::string long_name(240, 'n');
    std::vector<shape_t> shapes = {
        {"a plain file", dir.file("plain.xlsx"), dir.file("plain.xlsx"), true},
        {"a name too long for a suffix", dir.file(long_name), dir.file(long_name), true},
        {"a relative link", dir.file("rel.xlsx"), dir.file("sub/a.xlsx"), true},
        {"a chain of two links", dir.file("chain.xlsx"), dir.file("sub/b.xlsx"), true},
        {"a dangling link", dir.file("dangling.xlsx"), dir.file("sub/c.xlsx"), false},
    };
    for (const char* name : {"plain.xlsx", "sub/a.xlsx", "sub/b.xlsx"}) std::ofstream(dir.file(name)) << "old";
    std::ofstream(dir.file(long_name)) << "old";
    fs::create_symlink("sub/a.xlsx", dir.file("rel.xlsx"));
    // The first link is absolute and names the second, which is relative to
    // its own folder.
    fs::create_symlink("b.xlsx", dir.file("sub/to_b"));
    fs::create_symlink(dir.file("sub/to_b"), dir.file("chain.xlsx"));
    fs::create_symlink("sub/c.xlsx", dir.file("dangling.xlsx"));

    const std::set<std::string> before = target_listing(folder);
    for (const shape_t& s : shapes) {
        SCOPED_TRACE(s.what);
        const bool link = fs::is_symlink(s.path);
        const fs::path link_text = link ? fs::read_symlink(s.path) : fs::path();
        target_book_t book;
        ASSERT_NO_THROW(book.save(s.path));
        EXPECT_EQ(fs::is_symlink(s.path), link);
        if (link) {
            EXPECT_EQ(fs::read_symlink(s.path), link_text);
        }
        EXPECT_TRUE(S_ISREG(target_mode(s.file)));
        EXPECT_TRUE(has_entry(read_package(s.file), "xl/workbook.xml"));
        EXPECT_EQ(target_a1(s.path), "int:42");
    }
    EXPECT_EQ(target_listing(folder), before);
    EXPECT_EQ(target_listing(dir.file("sub")), (std::set<std::string>{"a.xlsx", "b.xlsx", "c.xlsx", "to_b"}));
}

// Folders, FIFOs, sockets and links to them are refused by name and left as
// they were; a loop of links is refused too. Opening a FIFO for writing
// would block: the refusal comes before any open.
TEST(SaveTarget, WhatIsNoRegularFileIsRefusedUntouched) {
    temp_dir_t dir;
    const std::string folder = dir.file("");
    fs::create_directories(dir.file("folder.xlsx"));
    ASSERT_EQ(::mkfifo(dir.file("fifo.xlsx").c_str(), 0644), 0);
    fs::create_symlink("fifo.xlsx", dir.file("to_fifo.xlsx"));
    fs::create_symlink("folder.xlsx", dir.file("to_folder.xlsx"));
    fs::create_symlink("loop_b", dir.file("loop_a"));
    fs::create_symlink("loop_a", dir.file("loop_b"));
    std::vector<std::string> refused = {"folder.xlsx", "fifo.xlsx", "to_fifo.xlsx", "to_folder.xlsx"};
    // A socket's path must fit in sockaddr_un.
    const std::string socket_path = dir.file("sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (sock >= 0 && socket_path.size() < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
        if (::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) refused.push_back("sock");
    }

    const std::set<std::string> before = target_listing(folder);
    std::vector<mode_t> modes;
    for (const std::string& name : refused) modes.push_back(target_mode(dir.file(name)));
    target_book_t book;
    for (size_t i = 0; i < refused.size(); ++i) {
        const std::string path = dir.file(refused[i]);
        EXPECT_EQ(thrown_text<kiv::archive_error>([&] { book.save(path); }),
                  "Cannot save over " + path + ": it is not a regular file.");
        EXPECT_EQ(target_mode(path), modes[i]) << path;
    }
    EXPECT_EQ(thrown_text<kiv::archive_error>([&] { book.save(dir.file("loop_a")); }),
              "Cannot save over " + dir.file("loop_a") + ": too many levels of symbolic links.");
    EXPECT_TRUE(fs::is_empty(dir.file("folder.xlsx")));
    EXPECT_EQ(target_listing(folder), before);
    if (sock >= 0) ::close(sock);

    // The document is still whole and saves to a regular file.
    EXPECT_NO_THROW(book.save(dir.file("fine.xlsx")));
    EXPECT_EQ(target_a1(dir.file("fine.xlsx")), "int:42");
}

// An existing file keeps its permission bits, whether reached directly or
// through a link (the link's own bits do not count); a new file gets what
// the umask leaves of 0666. (A read-only file is saved over only by a
// caller who may write it anyway: root.)
TEST(SaveTarget, PermissionsAreKept) {
    temp_dir_t dir;
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}, mode_t{0444}}) {
        if (mode == 0444 && ::geteuid() != 0) continue;
        const std::string path = dir.file("m" + std::to_string(mode) + ".xlsx");
        std::ofstream(path) << "old";
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const std::string link = path + ".link";
        fs::create_symlink(path, link);
        for (const std::string& saved : {path, link}) {
            target_book_t book;
            ASSERT_NO_THROW(book.save(saved));
            EXPECT_EQ(target_mode(path) & 07777, mode) << saved;
            EXPECT_EQ(target_a1(path), "int:42");
        }
    }
    const mode_t old_mask = ::umask(0);
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        ::umask(mask);
        const std::string path = dir.file("new" + std::to_string(mask) + ".xlsx");
        target_book_t book;
        EXPECT_NO_THROW(book.save(path));
        EXPECT_EQ(target_mode(path) & 07777, 0666 & ~mask) << mask;
    }
    ::umask(old_mask);

    // Saved by a privileged caller, a file keeps its owner and group too.
    if (::geteuid() == 0) {
        const std::string path = dir.file("owned.xlsx");
        std::ofstream(path) << "old";
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        target_book_t book;
        book.save(path);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

// A part whose writer throws half-way.
class target_failing_writer_t : public kiv::output_handler {
public:
    void output() const override { throw std::runtime_error("the writer failed"); }
};
class target_failing_part_t : public kiv::xml_part_t {
public:
    explicit target_failing_part_t(kiv::xml_part_t* parent)
        : xml_part_t(parent, "", "urn:example:failing", "application/x-failing+xml", ".", "failing", nullptr) {}
    ~target_failing_part_t() override = default;
    void create_output_resolver(kiv::file_format_enum) override {
        set_output_handler(std::make_unique<target_failing_writer_t>());
    }
};

// A save that fails, through a link or where no file can be made, leaves
// every file as it was and nothing new behind.
TEST(SaveTarget, AFailedSaveLeavesTheLinkAndItsFile) {
    temp_dir_t dir;
    fs::create_directories(dir.file("sub"));
    std::ofstream(dir.file("sub/kept.xlsx")) << "the previous version";
    ASSERT_EQ(::chmod(dir.file("sub/kept.xlsx").c_str(), 0600), 0);
    fs::create_symlink("sub/kept.xlsx", dir.file("link.xlsx"));
    std::ofstream(dir.file("plain")) << "a file";
    const std::set<std::string> before = target_listing(dir.file(""));

    target_book_t book;
    kiv::xml_part_t* workbook = book.doc.get_workbook_part();
    workbook->add_sub_part(std::make_unique<target_failing_part_t>(workbook), false);
    EXPECT_EQ(thrown_text<std::runtime_error>([&] { book.save(dir.file("link.xlsx")); }), "the writer failed");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.xlsx")));
    EXPECT_EQ(target_bytes(dir.file("sub/kept.xlsx")), "the previous version");
    EXPECT_EQ(target_mode(dir.file("sub/kept.xlsx")) & 07777, 0600u);
    EXPECT_EQ(target_listing(dir.file("sub")), std::set<std::string>{"kept.xlsx"});

    // The file system refuses the bytes past 1000 (EFBIG, as a full disk
    // would refuse them).
    {
        target_book_t big;
        kiv::worktable_t* table = big.doc.get_workbook()->get_worksheet(size_t{0})->get_active_worktable();
        for (int r = 1; r <= 300; ++r) table->set_value(r, 2, r * 1.25);
        struct sigaction ignore {}, old_action {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old_action);
        rlimit old_limit{};
        ::getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit limit = old_limit;
        limit.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message = thrown_text<kiv::archive_error>([&] { big.save(dir.file("link.xlsx")); });
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        ::sigaction(SIGXFSZ, &old_action, nullptr);
        // Which write meets the limit depends on buffering; each message
        // names the file and the system's reason.
        EXPECT_NE(message.find("(" + dir.file("link.xlsx") + ": File too large)"), std::string::npos) << message;
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("link.xlsx")));
    EXPECT_EQ(target_bytes(dir.file("sub/kept.xlsx")), "the previous version");
    EXPECT_EQ(target_listing(dir.file("sub")), std::set<std::string>{"kept.xlsx"});

    // No file can be made under a file, nor (for an unprivileged caller) in
    // a read-only folder.
    target_book_t plain;
    const std::string under_file = dir.file("plain/book.xlsx");
    EXPECT_EQ(thrown_text<kiv::archive_error>([&] { plain.save(under_file); }),
              "Can not create file: '" + under_file +
                  "'. Please check if the file has been opened or if the file name is illegal. "
                  "Cannot save over " + under_file + ": Not a directory.");
    if (::geteuid() != 0) {
        fs::create_directories(dir.file("locked"));
        ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
        const std::string locked = dir.file("locked/book.xlsx");
        EXPECT_EQ(thrown_text<kiv::archive_error>([&] { plain.save(locked); }),
                  "Can not create file: '" + locked +
                      "'. Please check if the file has been opened or if the file name is illegal. "
                      "Cannot create a file beside " + locked + ": Permission denied.");
        EXPECT_TRUE(fs::is_empty(dir.file("locked")));
        ::chmod(dir.file("locked").c_str(), 0755);
        fs::remove(dir.file("locked"));
    }
    EXPECT_EQ(target_listing(dir.file("")), before);
}

}  // namespace
