// A new file beside the one a path leads to, renamed over it when complete.
#include "common/source/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace kiv {

namespace {

namespace fs = std::filesystem;
using kind_t = file_replacement_error::kind_t;

// As the kernel allows when it resolves a path itself.
constexpr int max_link_hops = 40;
// Bytes of the target's name kept in the new file's name, so that a long
// name still leaves room for the suffix.
constexpr size_t kept_name_bytes = 64;
constexpr int name_attempts = 100;

std::string reason(int error_number) { return std::generic_category().message(error_number); }

[[noreturn]] void fail(kind_t kind, std::string message, int error_number = 0) {
    throw file_replacement_error(kind, std::move(message), error_number);
}

std::string not_regular(const std::string& path) {
    return "Cannot save over " + path + ": it is not a regular file.";
}

// The text a symbolic link holds.
std::string read_link(const std::string& link, const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            const int e = errno;
            fail(kind_t::cannot_create, "Cannot save over " + path + ": " + reason(e) + ".", e);
        }
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// A suffix of random letters and digits for the new file's name.
std::string random_suffix() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator = [] {
        std::seed_seq seed{static_cast<uint64_t>(std::random_device{}()), static_cast<uint64_t>(::getpid()),
                           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    std::string out(8, 'x');
    for (char& c : out) c = letters[generator() % (sizeof(letters) - 1)];
    return out;
}

}  // namespace

file_replacement_t::file_replacement_t(std::string_view path, bool create_parents) : path_(path) {
    // Follow symbolic links to the file they name.
    std::string current = path_;
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (::lstat(current.c_str(), &st) != 0) {
            const int e = errno;
            if (e != ENOENT) fail(kind_t::cannot_create, "Cannot save over " + path_ + ": " + reason(e) + ".", e);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (hops == max_link_hops)
            fail(kind_t::refused, "Cannot save over " + path_ + ": too many levels of symbolic links.", ELOOP);
        // A relative link is read from the link's own folder.
        current = (fs::path(current).parent_path() / read_link(current, path_)).string();
    }
    target_ = current;
    const fs::path target(target_);
    const std::string name = target.filename().string();
    if ((exists && !S_ISREG(st.st_mode)) || name.empty() || name == "." || name == "..")
        fail(kind_t::refused, not_regular(path_));
    // A file the caller may not write is not replaced behind its back: the
    // folder's permissions alone would let the rename through (and the
    // caller would own the file after).
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        const int e = errno;
        fail(kind_t::refused, "Cannot save over " + path_ + ": " + reason(e) + ".", e);
    }

    const fs::path folder = target.parent_path();
    if (!exists && create_parents && !folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // A failure shows when the file is created.
    }

    // An existing file's content must not become readable by others while it
    // is written: the new file starts private and takes the old mode below.
    // A new file gets what the umask leaves of 0666.
    const mode_t mode = exists ? S_IRUSR | S_IWUSR : 0666;
    const std::string prefix = "." + name.substr(0, kept_name_bytes) + ".kiv-";
    int e = EEXIST;
    for (int attempt = 0; attempt < name_attempts && e == EEXIST; ++attempt) {
        temporary_ = (folder / (prefix + random_suffix())).string();
        do {
            fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        } while (fd_ < 0 && errno == EINTR);
        e = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) {
        temporary_.clear();
        fail(kind_t::cannot_create, "Cannot create a file beside " + target_ + ": " + reason(e) + ".", e);
    }

    if (exists) {
        struct stat mine {};
        if (::fstat(fd_, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
            // Only a privileged caller can give the file away; the group
            // alone may still be kept. The permission bits come after, since
            // a change of owner clears some of them.
            if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
        }
        if (::fchmod(fd_, st.st_mode & 0777) != 0) {
            const int err = errno;
            discard();
            fail(kind_t::cannot_create, "Cannot set the permissions of " + temporary_ + ": " + reason(err) + ".", err);
        }
    }
}

file_replacement_t::~file_replacement_t() { discard(); }

int file_replacement_t::release_descriptor() {
    const int fd = fd_;
    fd_ = -1;
    // A second descriptor of the same file lets commit() sync what the
    // caller wrote through the first one after the caller closed it.
    if (fd >= 0 && sync_fd_ < 0) sync_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return fd;
}

void file_replacement_t::write(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            fail(kind_t::cannot_replace, "Failed to write file: " + path_ + " (" + reason(e) + ")", e);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void file_replacement_t::commit() {
    if (done_ || temporary_.empty()) fail(kind_t::cannot_replace, "Failed to write file: " + path_);
    const auto write_failure = [this](int e) {
        discard();
        fail(kind_t::cannot_replace, "Failed to write file: " + path_ + " (" + reason(e) + ")", e);
    };
    // The content reaches the disk before the new file takes the target's
    // name: after a power loss the target is the old file or the new one,
    // never an empty one.
    int sync_fd = fd_ >= 0 ? fd_ : sync_fd_;
    if (sync_fd < 0) {
        // The caller's descriptor could not be doubled: open the file anew.
        do {
            sync_fd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        } while (sync_fd_ < 0 && errno == EINTR);
        if (sync_fd_ < 0) write_failure(errno);
        sync_fd = sync_fd_;
    }
    // A file system that cannot sync at all (EINVAL) is left to itself.
    if (::fsync(sync_fd) != 0 && errno != EINVAL) write_failure(errno);
    for (int* fd : {&fd_, &sync_fd_}) {
        if (*fd < 0) continue;
        const int closing = *fd;
        *fd = -1;
        if (::close(closing) != 0) write_failure(errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        discard();
        fail(kind_t::cannot_replace, "Cannot replace " + target_ + ": " + reason(e) + ".", e);
    }
    done_ = true;
    // The rename itself lasts once the folder is synced. A folder that
    // cannot be opened for reading, or a file system that cannot sync one,
    // leaves it to the system.
    const fs::path parent = fs::path(target_).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    int dir_fd = -1;
    do {
        dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (dir_fd < 0 && errno == EINTR);
    if (dir_fd < 0) return;
    const int synced = ::fsync(dir_fd);
    const int e = errno;
    ::close(dir_fd);
    if (synced != 0 && e != EINVAL && e != EROFS)
        fail(kind_t::cannot_replace, "Failed to write file: " + path_ + " (" + reason(e) + ")", e);
}

void file_replacement_t::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (sync_fd_ >= 0) {
        ::close(sync_fd_);
        sync_fd_ = -1;
    }
    if (!done_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
        done_ = true;
    }
}

}  // namespace kiv
