// Writing a file that a caller named without harming what is already there.
#pragma once

#include <string>
#include <string_view>

#include "common/include/errors.h"

namespace kiv {

// Why a replacement could not be made.
class file_replacement_error : public general_error {
public:
    enum class kind_t {
        refused,         // the path leads to something that is not a regular file
        cannot_create,   // no new file can be made beside it
        cannot_replace,  // the new file could not be finished or moved into place
    };
    file_replacement_error(kind_t kind, std::string message, int error_number = 0,
                           const source_location& location = source_location::current())
        : general_error(std::move(message), location), kind_(kind), error_number_(error_number) {}
    kind_t kind() const noexcept { return kind_; }
    // The errno of the failed system call, 0 when there was none.
    int error_number() const noexcept { return error_number_; }

private:
    kind_t kind_;
    int error_number_;
};

// A new file that takes the place of the one a path leads to once it is
// complete. Symbolic links are followed (a chain of them, relative targets
// read from the link's folder) to the file they name, which need not exist:
// the link stays a link and the file it names gets the new content. The new
// file is made beside that file (so the final rename stays on one file
// system) under a fresh hidden name opened with O_EXCL, with the existing
// file's permission bits (and owner and group when they can be kept), or
// the usual 0666 less the umask for a file that did not exist. Until
// commit() the target is untouched; a replacement that is not committed
// removes its file when destroyed.
class file_replacement_t {
public:
    // Throws file_replacement_error: refused (with "Cannot save over <path>:
    // it is not a regular file." or a message about a loop of links) when the
    // path leads to a folder, device, FIFO, socket or other non-regular file,
    // and (with "Cannot save over <path>: " and the system's reason) when it
    // leads to a file the caller may not write;
    // cannot_create when no file can be made (a read-only or missing folder).
    // create_parents: missing folders of the file are created first.
    file_replacement_t(std::string_view path, bool create_parents);
    ~file_replacement_t();
    file_replacement_t(const file_replacement_t&) = delete;
    file_replacement_t& operator=(const file_replacement_t&) = delete;

    // The path as given, the regular file it leads to, and the new file.
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }

    // The new file's open descriptor (write-only), -1 once released.
    int descriptor() const { return fd_; }
    // Hands the descriptor over: the caller closes it before commit().
    int release_descriptor();
    // Writes all bytes to the descriptor; throws cannot_replace on failure.
    void write(const char* data, size_t size);

    // Syncs the new file to the disk, closes the descriptor (when still
    // held), renames the new file over the target and syncs the folder.
    // Throws cannot_replace with the system's reason; before the rename the
    // target is then as it was, after it (the folder's sync failed) it holds
    // the new content.
    void commit();
    // Removes the new file (also done by the destructor when not committed).
    void discard() noexcept;

private:
    std::string path_;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int sync_fd_ = -1;  // the new file, kept open for syncing once fd_ is handed over
    bool done_ = false;
};

}  // namespace kiv
