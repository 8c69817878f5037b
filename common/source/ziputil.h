// Zip package access: reading the entries of an existing package and
// writing a new package entry by entry (over minizip with 64-bit offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiv {

// Bounds on what reading a package may inflate to, and on one written entry.
struct zip_limits_t {
    uint64_t max_entry_size = uint64_t{1} << 30;     // bytes one entry may declare and inflate to
    uint64_t max_package_size = uint64_t{8} << 30;   // bytes all entries together may declare
    uint64_t max_written_entry = max_written_entry_format;  // bytes one written entry may take
    // The most one entry of the 32-bit entry format can hold, so that both its
    // size and its deflated size stay below 4 GiB.
    static constexpr uint64_t max_written_entry_format =
        0xFFFFFFFFull - (0xFFFFFFFFull >> 12) - (0xFFFFFFFFull >> 14) - (0xFFFFFFFFull >> 25) - 64;
};

// An entry's bytes as the archive stores them (stored or deflated), with
// what they inflate to: a package's entry kept as read is held so and,
// when the check of the load found them one whole stream, copied into the
// saved package as it is.
struct packed_bytes_t {
    std::shared_ptr<char[]> data;  // the stored bytes
    uint64_t stored = 0;           // their length
    uint64_t size = 0;             // the length of the content
    uint32_t crc = 0;              // the content's CRC-32
    int method = 0;                // 0 stored, 8 deflated
    uint64_t declared = 0;         // the compressed size the central directory declares
    // What the load's check found. exact: the stream ends where the declared
    // compressed size does (stored bytes: the content is as long), and the
    // stored bytes are cut there, so a copy of them is a sound entry; any
    // other entry is deflated anew when saved.
    bool exact = false;
    // The content's keyed hash (keyed_hash_t), when keyed (taken for
    // what is found by its content: pictures).
    bool keyed = false;
    uint64_t key = 0;
};

// Streams the content of packed bytes to sink in chunks, checking its
// length and CRC; name names the entry in the archive_error thrown for
// bytes that do not inflate to what they declare ("zip entry is damaged: ...").
// sink may end the walk early by answering false (nothing is checked then).
void inflate_packed(const packed_bytes_t& packed, std::string_view name,
                    const std::function<bool(const char* text, size_t length)>& sink);
// One object may hold a reading and a writing archive at once. Every failure
// is a kiv::archive_error; the object keeps its handles, so close_zip_file()
// can still be called. Not for use by two threads at once.
class zip_archive {
public:
    struct entry_t {
        std::string name;
        size_t size = 0;      // uncompressed size as the archive declares it
        uint64_t position[2] = {0, 0};  // where the central directory holds it
        uint64_t compressed = 0;  // compressed size as the archive declares it
        // Sizes of a Zip64 extra field, which minizip does not read: the
        // entry is then read here, by the central directory's sizes, method and CRC.
        bool zip64 = false;
        int method = 0;
        uint32_t crc = 0;
        // Where the entry's local header lies in the file, and where the next
        // entry's (or the central directory) begins: the entry reads none of
        // the file's bytes from there on, whatever its headers claim, so
        // that no byte is read for two entries. 0 when the central
        // directory could not be read for it (nothing is bounded then).
        uint64_t header_at = 0;
        uint64_t limit = 0;
    };
    // An entry left out because its local header is one another entry
    // listed before it holds (several central records naming one local
    // header): the entry, and the entry that keeps the header.
    struct shared_entry_t {
        std::string name;
        std::string owner;
    };

    zip_archive();
    // Closes what is still open (errors are dropped: call close_zip_file() to see them).
    virtual ~zip_archive();
    zip_archive(const zip_archive&) = delete;
    zip_archive& operator=(const zip_archive&) = delete;

    void set_limits(const zip_limits_t& limits);
    const zip_limits_t& limits() const { return limits_; }

    // ---- reading ----
    // Opens an existing archive and lists its entries (a backslash in an entry
    // name is listed as "/"); a reading archive already open is closed first.
    // Throws "Can not open file: " + path, and refuses packages whose
    // declared sizes pass the limits.
    void open_zip_file(std::string_view path);
    // True when some entry name ends with text (an empty text: when there is any entry).
    bool contains(std::string_view text) const;
    // The stored name equal to name, or an empty view.
    std::string_view get_if_equals(std::string_view name) const;
    // The stored name of the entry that holds the package part of that name:
    // the entry of exactly that name, else the first whose name differs from
    // it only in ASCII letter case (part names ignore case); empty when none.
    std::string_view find_part(std::string_view name) const;
    // The names of the entries listed after an entry of the same name (or of
    // a name that differs only in letter case), in archive order; look-ups
    // find the first of them.
    const std::vector<std::string>& repeated_names() const { return repeated_; }
    // The entries left out because they name a local header an entry listed
    // before them holds, in the central directory's order; look-ups do not
    // find them.
    const std::vector<shared_entry_t>& shared_entries() const { return shared_; }
    // The declared uncompressed size of the entry, 0 when there is none.
    size_t get_stream_size(std::string_view name) const;
    // The declared compressed size of the entry, 0 when there is none.
    uint64_t get_compressed_size(std::string_view name) const;
    // Makes the entry the one open for reading; throws "can not open file in zip: " + name.
    // An entry whose local header gives another method, CRC, size or name
    // than the central directory is read as the central directory gives it,
    // with a message naming it.
    void open_file_in_zip(std::string_view name);
    // One read of up to size bytes of the open entry into buffer; 0 at its end.
    size_t get_stream(char*& buffer, size_t size);
    // Reads the named entry. whole: up to size bytes in one go, then the entry is
    // closed (the count must equal the declared size when size allows it all).
    // Otherwise a chunk of at most a quarter of size (at most 2052 bytes); 0 when
    // the entry is exhausted or size is below 4, which closes it. Throws
    // archive_error on damage.
    size_t read(std::string_view name, char* destination, size_t size, bool whole);
    // Reads up to size bytes of the named entry where the last call stopped; 0 at
    // its end (which closes it and checks its size and CRC).
    size_t read_some(std::string_view name, char* destination, size_t size);
    // Closes the entry open for reading, unchecked: reading it again starts
    // at its beginning.
    void close_entry() { close_current__(false); }
    // The whole entry, checked against its declared size, limit and CRC.
    std::string read_entry(std::string_view name);
    // The entry's bytes as stored, checked in one pass over them: their
    // content streamed to sink (when given) and checked for its declared
    // length and CRC, with the central directory's method, size and CRC (a
    // local header that differs is told as for open_file_in_zip). Bytes are
    // read from the file only as far as the check takes them, and only those
    // are kept: a deflated entry's stream to its end, past the central
    // directory's count where its local header declares more that the file
    // holds (a stream the central directory cuts short), never past what it
    // declares; a stored entry's content, however many more bytes are
    // declared. Records whether the bytes are exact and, with take_key, the
    // content's keyed hash. Throws "can not open file in zip: " + name for
    // an entry that cannot be found or is neither stored nor deflated (the
    // method then follows in parentheses), "zip entry is damaged: " + name +
    // " holds fewer bytes than it declares." when the file ends first, and
    // the messages of inflate_packed for bytes that do not inflate to what
    // they declare.
    packed_bytes_t read_packed(std::string_view name,
                               const std::function<void(const char* text, size_t length)>& sink = nullptr,
                               bool take_key = true);
    const std::vector<entry_t>& entries() const { return entries_; }

    // ---- writing ----
    // Creates (or truncates) an archive, creating missing parent directories.
    void create_zip_file(std::string_view path);
    // Creates an archive in a file already open for writing; the descriptor
    // is taken over (closed with the archive, or at once when this throws).
    // path names the file in the error message.
    void create_zip_file(int descriptor, std::string_view path);
    // Starts a deflated entry dated 1980-02-01 00:00:00.
    void add_file_to_zip(std::string_view name);
    // Appends bytes to the entry being written; throws "Failed to write file: " + name,
    // also when the entry would pass the written-entry limit.
    void write_file_stream(std::string_view name, const char* data, uint32_t length);
    // Closes the entry being written; throws when minizip reports a failure.
    void close_file_in_zip();
    // The message of a failed write into the archive being written: text,
    // then, in parentheses, the archive's path and, when minizip's result
    // is a failure of the system (ZIP_ERRNO), the reason error_number
    // (errno taken right after the call) gives.
    std::string write_failure(std::string_view text, int result, int error_number) const;

    // ---- both ----
    // Closes the reading and the writing archive (the latter writes the central
    // directory); throws when that fails. Handles are null afterwards in any case.
    void close_zip_file();
    void* get_unz_file_handle() const { return unz_; }
    void* get_zip_file_handle() const { return zip_; }

private:
    void zip_info__();
    void file_list__();
    void list_entries__();
    void index_entries__();
    // Reads the central directory's record of each entry for where its local
    // header lies, leaves out the entries whose local header (its fixed
    // bytes and name) overlaps one an entry listed before holds, and bounds
    // each entry that stays by the next local header (or the central
    // directory) in the file.
    void bound_entries__();
    static int file_stat__(const std::string& path, uint64_t* size = nullptr);
    void close_file__();
    const entry_t* find__(std::string_view name) const;
    // Throws "zip entry is too large" when the entry declares more bytes
    // than an entry may hold.
    void check_size__(const entry_t& e) const;
    // Moves minizip to the entry's local header: false when it cannot.
    bool go_to__(const entry_t& e);
    // Opens the entry for minizip (raw: its bytes as stored) and answers
    // where its data begins. A local header that minizip refuses (another
    // method, CRC, size or name length than the central directory gives)
    // is found by the central directory's offset instead; opened then
    // tells that minizip does not hold the entry. Throws "can not open file
    // in zip: " + the name when the entry cannot be found.
    uint64_t open_entry__(const entry_t& e, bool raw, bool& opened);
    // How many stored bytes of the entry, whose data begins at `data`, are
    // read: the central directory's count; a deflated entry's local header's
    // where it gives more that the file holds (the stream then ends past the
    // central directory's count); a stored entry's size where less (the
    // bytes after its content are not its content). The local header is the
    // one open_entry__ read last.
    uint64_t stored_length__(const entry_t& e, uint64_t data) const;
    // Where the local header of the entry lies, by its central-directory
    // record (read when the entries were listed, else here).
    uint64_t local_header_at__(const entry_t& e);
    // Reads the local header at `header_at` (whose extra field is expected
    // to take extra_expected bytes) and answers where the entry's data
    // begins, after the header's own name and extra field; what the header
    // gives otherwise than the central directory is told in a message.
    uint64_t read_local_header__(const entry_t& e, uint64_t header_at, size_t extra_expected);
    // Reads a header of `fixed` bytes at offset, whose name and extra-field
    // lengths stand at `lengths` in it, with the name and extra field that
    // follow (`expected` bytes of them read at once); null when the file
    // holds fewer bytes. The bytes stay until the next call.
    const unsigned char* read_header__(uint64_t offset, size_t fixed, size_t lengths, size_t expected);
    // How far the archive lies into the file (bytes before it, as a
    // self-extracting stub puts there, move every offset it declares).
    uint64_t archive_start__();
    // Reads length bytes at offset of the archive being read: false when
    // the file holds fewer.
    bool read_at__(uint64_t offset, void* destination, size_t length) const;
    void close_current__(bool check);
    size_t read_current__(char* destination, size_t size);

    void* zip_ = nullptr;   // zipFile
    void* unz_ = nullptr;   // unzFile
    std::string current_;   // entry open for reading, when reading_
    bool reading_ = false;  // an entry is open for reading (its name may be empty)
    std::vector<entry_t> entries_;
    // Entry names to their place in entries_ (the first of equal names),
    // and the same in lower case.
    std::unordered_map<std::string_view, size_t> index_;
    std::unordered_map<std::string, size_t> folded_index_;
    std::vector<std::string> repeated_;
    // The open entry that minizip does not read (Zip64 sizes, or a local
    // header it refuses), read from the file here.
    class direct_reader_t;
    std::unique_ptr<direct_reader_t> direct_;
    const entry_t* current_entry_ = nullptr;
    uint64_t current_read_ = 0;     // bytes read of the open entry
    std::string writing_;           // entry being written
    bool entry_open_ = false;       // an entry is open for writing
    uint64_t written_ = 0;          // bytes written into it
    std::string path_;              // archive being read
    int file_ = -1;                 // it, open for the reads done here
    uint64_t file_size_ = 0;        // its length in bytes
    std::optional<uint64_t> start_; // where the archive begins in it, once known
    // Where the central directory lies, from the archive's start, and its
    // length (when the end records give them).
    std::optional<std::pair<uint64_t, uint64_t>> central_;
    std::vector<shared_entry_t> shared_;
    std::vector<unsigned char> header_;  // the header read last
    uint64_t local_compressed_ = 0;  // the compressed size the local header read last gives (0: none)
    std::string writing_path_;      // archive being written, as the caller named it
    zip_limits_t limits_;
};

}  // namespace kiv
