// Zip package access over minizip.
#include "common/source/ziputil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "common/include/errors.h"
#include "common/include/keyed_hash.h"

namespace kiv {

namespace {

constexpr size_t staging_size = 2052;        // largest chunk of a chunk-mode read
constexpr size_t max_read_call = size_t{1} << 30;  // largest single unzReadCurrentFile
constexpr size_t max_name_size = 65535;       // the format's limit on an entry name

unzFile unz(void* handle) { return static_cast<unzFile>(handle); }
zipFile zip(void* handle) { return static_cast<zipFile>(handle); }

std::string sized(std::string_view name) { return std::string(name); }

// The name in ASCII lower case.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

constexpr uint64_t zip64_marker = 0xFFFFFFFF;  // a 32-bit size whose value lies in a Zip64 field

uint64_t little_endian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Replaces the values that hold the Zip64 marker by those of the Zip64
// extended-information field (header id 1) of an extra field, whose 64-bit
// values stand there in the order of `fields` (uncompressed size, compressed
// size, local header offset), only for the fields that hold the marker.
// False when the extra field holds none or too few of them.
bool read_zip64_fields(const unsigned char* extra, size_t length, std::initializer_list<uint64_t*> fields) {
    for (size_t at = 0; at + 4 <= length;) {
        const uint64_t id = little_endian(extra + at, 2);
        const size_t size = static_cast<size_t>(little_endian(extra + at + 2, 2));
        at += 4;
        if (size > length - at) return false;
        if (id == 1) {
            size_t value = at;
            for (uint64_t* field : fields) {
                if (*field != zip64_marker) continue;
                if (value + 8 > at + size) return false;
                *field = little_endian(extra + value, 8);
                value += 8;
            }
            return true;
        }
        at += size;
    }
    return false;
}

// Up to length bytes of the file at offset; fewer where the file ends.
size_t read_file_at(int file, uint64_t offset, void* destination, size_t length) {
    size_t total = 0;
    while (total < length) {
        const ssize_t got = ::pread(file, static_cast<char*>(destination) + total, length - total,
                                    static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

// A local header's fixed bytes, with its name and extra-field lengths at
// local_lengths_at; a central-directory record's likewise.
constexpr size_t local_header_size = 30;
constexpr size_t local_lengths_at = 26;
constexpr size_t central_header_size = 46;
constexpr size_t central_lengths_at = 28;
constexpr uint64_t local_signature = 0x04034b50;
constexpr uint64_t central_signature = 0x02014b50;

// Whether the name a header holds after its fixed bytes is the entry's
// name as the entry list gives it ("/" for "\\").
bool same_name(const unsigned char* header, size_t fixed, size_t lengths, std::string_view name) {
    if (little_endian(header + lengths, 2) != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = static_cast<char>(header[fixed + i]);
        if ((c == '\\' ? '/' : c) != name[i]) return false;
    }
    return true;
}

std::string cannot_open(std::string_view name) { return "can not open file in zip: " + std::string(name); }

}  // namespace

// Reads an entry from the file by the central directory's method, sizes and
// CRC, from where its data begins: the entries minizip cannot read, those of
// Zip64 sizes (it would read them by the marker sizes, past their end) and
// those whose local header it refuses. Stored and deflated entries.
class zip_archive::direct_reader_t {
public:
    // stored: the stored bytes to read (zip_archive::stored_length__).
    direct_reader_t(int file, uint64_t offset, uint64_t stored, const entry_t& entry)
        : file_(file),
          offset_(offset),
          left_in_(stored),
          left_out_(entry.size),
          expected_crc_(entry.crc),
          name_(entry.name) {
        if (entry.method == Z_DEFLATED) {
            if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw archive_error(cannot_open(name_));
            inflating_ = true;
        }
    }
    ~direct_reader_t() {
        if (inflating_) inflateEnd(&stream_);
    }
    direct_reader_t(const direct_reader_t&) = delete;
    direct_reader_t& operator=(const direct_reader_t&) = delete;

    // Up to size bytes of the entry's content; 0 at its declared end (or
    // where its data ends early). Throws archive_error on damage.
    size_t read(char* destination, size_t size) {
        size = static_cast<size_t>(std::min<uint64_t>({size, left_out_, max_read_call}));
        if (size == 0) return 0;
        size_t got = 0;
        if (!inflating_) {
            got = take__(destination, static_cast<size_t>(std::min<uint64_t>(size, left_in_)));
        } else {
            stream_.next_out = reinterpret_cast<Bytef*>(destination);
            stream_.avail_out = static_cast<uInt>(size);
            while (stream_.avail_out == size && !ended_) {
                if (stream_.avail_in == 0 && left_in_ > 0) {
                    const size_t n = take__(input_, static_cast<size_t>(std::min<uint64_t>(sizeof input_, left_in_)));
                    if (n == 0) break;
                    stream_.next_in = input_;
                    stream_.avail_in = static_cast<uInt>(n);
                }
                const int result = inflate(&stream_, Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    ended_ = true;
                } else if (result == Z_BUF_ERROR && stream_.avail_in == 0 && left_in_ == 0) {
                    break;  // the data ends before the stream: the size check tells
                } else if (result != Z_OK) {
                    throw archive_error("zip entry is damaged: " + name_ + " fails to inflate.");
                }
            }
            got = size - stream_.avail_out;
        }
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(destination), static_cast<uInt>(got));
        left_out_ -= got;
        return got;
    }
    bool crc_matches() const { return crc_ == expected_crc_; }

private:
    // The next stored bytes, up to length; fewer where the file ends.
    template <typename Byte>
    size_t take__(Byte* destination, size_t length) {
        const size_t got = read_file_at(file_, offset_, destination, length);
        offset_ += got;
        left_in_ -= got;
        return got;
    }

    int file_;
    uint64_t offset_;    // where the stored bytes not read yet begin
    z_stream stream_{};
    bool inflating_ = false;
    bool ended_ = false;
    uint64_t left_in_;   // compressed bytes not read yet
    uint64_t left_out_;  // content bytes not delivered yet
    uLong crc_ = crc32(0, nullptr, 0);
    uint32_t expected_crc_;
    std::string name_;
    Bytef input_[16384];
};

zip_archive::zip_archive() = default;

zip_archive::~zip_archive() {
    try {
        close_zip_file();
    } catch (...) {
        // close_zip_file() leaves both handles null whatever happens.
    }
}

void zip_archive::set_limits(const zip_limits_t& limits) {
    limits_ = limits;
    limits_.max_written_entry = std::min(limits_.max_written_entry, zip_limits_t::max_written_entry_format);
    // The reader cannot go past 4 GiB within one entry.
    limits_.max_entry_size = std::min<uint64_t>(limits_.max_entry_size, 0xFFFFFFFFull);
}

int zip_archive::file_stat__(const std::string& path, uint64_t* size) {
    struct stat st {};
    const int result = ::stat(path.c_str(), &st);
    if (size) *size = result == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return result;
}

// ------------------------------------------------------------------ reading

void zip_archive::open_zip_file(std::string_view path_view) {
    const std::string path(path_view);
    if (unz_) {
        close_current__(false);
        unzClose(unz(unz_));
        unz_ = nullptr;
    }
    close_file__();
    entries_.clear();
    index_.clear();
    folded_index_.clear();
    repeated_.clear();
    shared_.clear();
    if (file_stat__(path, &file_size_) != 0) throw archive_error("Can not open file: " + path);
    unz_ = unzOpen64(path.c_str());
    if (!unz_) throw archive_error("Can not open file: " + path);
    path_ = path;
    file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file_ < 0) throw archive_error("Can not open file: " + path);
    zip_info__();
    file_list__();
}

void zip_archive::close_file__() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
    start_.reset();
    central_.reset();
}

bool zip_archive::read_at__(uint64_t offset, void* destination, size_t length) const {
    return file_ >= 0 && read_file_at(file_, offset, destination, length) == length;
}

void zip_archive::zip_info__() {
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(unz(unz_), &info) != UNZ_OK)
        throw archive_error("can not get zip information.");
}

void zip_archive::file_list__() {
    if (unzGoToFirstFile(unz(unz_)) != UNZ_OK) return;
    entries_.clear();
    index_.clear();
    try {
        list_entries__();
    } catch (...) {
        index_entries__();  // what was listed stays findable
        throw;
    }
    bound_entries__();
    index_entries__();
}

void zip_archive::bound_entries__() {
    archive_start__();
    if (entries_.empty() || !central_ || central_->second > file_size_) return;
    const uint64_t start = *start_;
    const auto [central_at, central_size] = *central_;
    if (central_at > file_size_ - start || central_size > file_size_ - start - central_at) return;
    // The whole central directory in one read: the records minizip listed lie in it.
    const auto directory = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(central_size) + 1);
    if (!read_at__(start + central_at, directory.get(), static_cast<size_t>(central_size))) return;
    struct place_t {
        uint64_t header_at = 0;
        uint64_t header_end = 0;  // past the fixed bytes and the name the central directory gives
        size_t index = 0;
    };
    std::vector<place_t> places;
    places.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const entry_t& e = entries_[i];
        // The record's fixed bytes lie within the directory read.
        const uint64_t at = e.position[0] - central_at;
        if (e.position[0] < central_at || at > central_size || central_size - at < central_header_size) continue;
        const unsigned char* record = directory.get() + at;
        const size_t room = static_cast<size_t>(central_size - at);
        if (little_endian(record, 4) != central_signature) continue;
        const size_t name = static_cast<size_t>(little_endian(record + central_lengths_at, 2));
        if (central_header_size + name > room || !same_name(record, central_header_size, central_lengths_at, e.name))
            continue;
        const size_t extra = static_cast<size_t>(little_endian(record + central_lengths_at + 2, 2));
        uint64_t uncompressed = little_endian(record + 24, 4);
        uint64_t compressed = little_endian(record + 20, 4);
        uint64_t offset = little_endian(record + 42, 4);
        if (offset == zip64_marker) {
            if (central_header_size + name + extra > room ||
                !read_zip64_fields(record + central_header_size + name, extra, {&uncompressed, &compressed, &offset}))
                continue;
        }
        if (offset >= file_size_ - start) continue;
        const uint64_t header_at = start + offset;
        places.push_back({header_at, header_at + local_header_size + name, i});
    }
    // The first entry in the central directory's order keeps a local header;
    // a later one whose header overlaps a kept one is left out.
    std::map<uint64_t, place_t> kept;  // by where the header begins
    std::vector<bool> left_out(entries_.size(), false);
    for (const place_t& place : places) {
        auto next = kept.lower_bound(place.header_at);
        const place_t* owner = nullptr;
        if (next != kept.end() && next->first < place.header_end) owner = &next->second;
        if (!owner && next != kept.begin() && std::prev(next)->second.header_end > place.header_at)
            owner = &std::prev(next)->second;
        if (owner) {
            left_out[place.index] = true;
            shared_.push_back({entries_[place.index].name, entries_[owner->index].name});
            continue;
        }
        kept.emplace(place.header_at, place);
    }
    // Each kept entry reads up to the next local header, or the central directory.
    const uint64_t directory_at = start + central_at;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        const auto next = std::next(it);
        uint64_t limit = next != kept.end() ? next->first : file_size_;
        if (directory_at > it->first) limit = std::min(limit, directory_at);
        entry_t& e = entries_[it->second.index];
        e.header_at = it->first;
        e.limit = limit;
    }
    if (shared_.empty()) return;
    std::vector<entry_t> staying;
    staying.reserve(entries_.size() - shared_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!left_out[i]) staying.push_back(std::move(entries_[i]));
    entries_ = std::move(staying);
}

void zip_archive::list_entries__() {
    std::vector<char> name(max_name_size + 1);
    std::vector<unsigned char> extra(max_name_size + 1);
    uint64_t total = 0;
    for (;;) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(unz(unz_), &info, name.data(), static_cast<uLong>(name.size()), extra.data(),
                                    static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
            throw archive_error("can not get file list in zip file.");
        if (info.size_filename > max_name_size)
            throw archive_error("can not get file list in zip file.");
        unz64_file_pos pos{};
        if (unzGetFilePos64(unz(unz_), &pos) != UNZ_OK)
            throw archive_error("can not get file list in zip file.");
        entry_t entry;
        entry.name.assign(name.data(), info.size_filename);
        // Some Windows tools write a backslash between the folders of a name:
        // part names separate folders with "/", so it is read as one.
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        if (info.uncompressed_size == zip64_marker || info.compressed_size == zip64_marker) {
            uint64_t uncompressed = info.uncompressed_size;
            uint64_t compressed = info.compressed_size;
            if (read_zip64_fields(extra.data(), std::min<size_t>(info.size_file_extra, extra.size()),
                                  {&uncompressed, &compressed})) {
                entry.zip64 = true;
                info.uncompressed_size = uncompressed;
                entry.compressed = compressed;
                entry.method = static_cast<int>(info.compression_method);
                entry.crc = static_cast<uint32_t>(info.crc);
            }
        }
        entry.size = static_cast<size_t>(info.uncompressed_size);
        if (!entry.zip64) {
            entry.compressed = info.compressed_size;
            entry.method = static_cast<int>(info.compression_method);
            entry.crc = static_cast<uint32_t>(info.crc);
        }
        entry.position[0] = pos.pos_in_zip_directory;
        entry.position[1] = pos.num_of_file;
        total += info.uncompressed_size;
        if (total > limits_.max_package_size)
            throw archive_error("zip package is too large: " + path_ + " declares more than " +
                                std::to_string(limits_.max_package_size) + " bytes of content.");
        entries_.push_back(std::move(entry));
        const int next = unzGoToNextFile(unz(unz_));
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        if (next != UNZ_OK) throw archive_error("can not get file list in zip file.");
    }
}

// Built once the list no longer grows, so that the names stay where they are.
void zip_archive::index_entries__() {
    index_.clear();
    folded_index_.clear();
    repeated_.clear();
    index_.reserve(entries_.size());
    folded_index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_.emplace(entries_[i].name, i);
        if (!folded_index_.emplace(folded(entries_[i].name), i).second) repeated_.push_back(entries_[i].name);
    }
}

std::string_view zip_archive::find_part(std::string_view name) const {
    if (const entry_t* e = find__(name)) return e->name;
    const auto it = folded_index_.find(folded(name));
    return it == folded_index_.end() ? std::string_view() : std::string_view(entries_[it->second].name);
}

const zip_archive::entry_t* zip_archive::find__(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

bool zip_archive::contains(std::string_view text) const {
    for (const auto& e : entries_)
        if (e.name.size() >= text.size() &&
            std::string_view(e.name).substr(e.name.size() - text.size()) == text)
            return true;
    return false;
}

std::string_view zip_archive::get_if_equals(std::string_view name) const {
    const entry_t* e = find__(name);
    return e ? std::string_view(e->name) : std::string_view();
}

void zip_archive::check_size__(const entry_t& e) const {
    if (e.size > limits_.max_entry_size)
        throw archive_error("zip entry is too large: " + e.name + " declares " + std::to_string(e.size) +
                            " bytes, more than " + std::to_string(limits_.max_entry_size) + ".");
}

bool zip_archive::go_to__(const entry_t& e) {
    unz64_file_pos pos{};
    pos.pos_in_zip_directory = e.position[0];
    pos.num_of_file = e.position[1];
    return unzGoToFilePos64(unz(unz_), &pos) == UNZ_OK;
}

size_t zip_archive::get_stream_size(std::string_view name) const {
    const entry_t* e = find__(name);
    if (!e) return 0;
    check_size__(*e);
    return e->size;
}

uint64_t zip_archive::get_compressed_size(std::string_view name) const {
    const entry_t* e = find__(name);
    return e ? e->compressed : 0;
}

void zip_archive::open_file_in_zip(std::string_view name) {
    const entry_t* e = find__(name);
    if (!e || !unz_) throw archive_error(cannot_open(name));
    check_size__(*e);
    direct_.reset();
    bool opened = false;
    const uint64_t data = open_entry__(*e, false, opened);
    // minizip reads as far as the central directory's count; where that
    // runs past the entry's limit, the entry is read here.
    const bool past_limit = e->limit && (data > e->limit || e->compressed > e->limit - data);
    if (!opened || e->zip64 || past_limit) {
        if (opened) unzCloseCurrentFile(unz(unz_));
        direct_ = std::make_unique<direct_reader_t>(file_, data, stored_length__(*e, data), *e);
    }
    current_ = e->name;
    reading_ = true;
    current_entry_ = e;
    current_read_ = 0;
}

uint64_t zip_archive::stored_length__(const entry_t& e, uint64_t data) const {
    uint64_t length = e.compressed;
    if (e.method == 0)
        length = std::min<uint64_t>(e.compressed, e.size);
    else if (local_compressed_ > e.compressed && data <= file_size_ && local_compressed_ <= file_size_ - data)
        length = local_compressed_;
    // Never into the next entry's local header.
    if (e.limit) length = std::min(length, e.limit - std::min(e.limit, data));
    return length;
}

uint64_t zip_archive::open_entry__(const entry_t& e, bool raw, bool& opened) {
    if (e.method != 0 && e.method != Z_DEFLATED)
        throw archive_error(cannot_open(e.name) + " (its compression method " + std::to_string(e.method) +
                            " is not read)");
    if (!go_to__(e)) throw archive_error(cannot_open(e.name));
    local_compressed_ = 0;
    int method = 0;
    int level = 0;
    opened = unzOpenCurrentFile2(unz(unz_), &method, &level, raw ? 1 : 0) == UNZ_OK;
    if (!opened) return read_local_header__(e, local_header_at__(e), 0);
    // minizip found the data after the local header's name (as long as the
    // central directory's) and extra field.
    const uint64_t data = unzGetCurrentFileZStreamPos64(unz(unz_));
    const size_t extra = static_cast<size_t>(std::max(unzGetLocalExtrafield(unz(unz_), nullptr, 0), 0));
    const uint64_t behind = local_header_size + e.name.size() + extra;
    try {
        if (data < behind || read_local_header__(e, data - behind, extra) != data)
            throw archive_error(cannot_open(e.name));
    } catch (...) {
        unzCloseCurrentFile(unz(unz_));
        opened = false;
        throw;
    }
    return data;
}

const unsigned char* zip_archive::read_header__(uint64_t offset, size_t fixed, size_t lengths, size_t expected) {
    // One read for the fixed bytes and the name and extra field expected.
    const size_t first = fixed + expected;
    if (header_.size() < first) header_.resize(first);
    const size_t got = file_ >= 0 ? read_file_at(file_, offset, header_.data(), first) : 0;
    if (got < fixed) return nullptr;
    const size_t whole = fixed + static_cast<size_t>(little_endian(header_.data() + lengths, 2)) +
                         static_cast<size_t>(little_endian(header_.data() + lengths + 2, 2));
    if (whole > got) {
        if (header_.size() < whole) header_.resize(whole);
        if (!read_at__(offset + got, header_.data() + got, whole - got)) return nullptr;
    }
    return header_.data();
}

uint64_t zip_archive::local_header_at__(const entry_t& e) {
    if (e.header_at) return e.header_at;  // found when the entries were listed
    const uint64_t record = archive_start__() + e.position[0];
    const unsigned char* header = read_header__(record, central_header_size, central_lengths_at, e.name.size());
    if (!header || little_endian(header, 4) != central_signature ||
        !same_name(header, central_header_size, central_lengths_at, e.name))
        throw archive_error(cannot_open(e.name));
    uint64_t uncompressed = little_endian(header + 24, 4);
    uint64_t compressed = little_endian(header + 20, 4);
    uint64_t offset = little_endian(header + 42, 4);
    const unsigned char* extra = header + central_header_size + e.name.size();
    if (offset == zip64_marker &&
        !read_zip64_fields(extra, static_cast<size_t>(little_endian(header + central_lengths_at + 2, 2)),
                           {&uncompressed, &compressed, &offset}))
        throw archive_error(cannot_open(e.name));
    if (offset > file_size_ - archive_start__()) throw archive_error(cannot_open(e.name));
    return archive_start__() + offset;
}

uint64_t zip_archive::read_local_header__(const entry_t& e, uint64_t header_at, size_t extra_expected) {
    const unsigned char* fixed =
        read_header__(header_at, local_header_size, local_lengths_at, e.name.size() + extra_expected);
    if (!fixed) throw archive_error(cannot_open(e.name));
    const size_t name_size = static_cast<size_t>(little_endian(fixed + local_lengths_at, 2));
    const size_t extra_size = static_cast<size_t>(little_endian(fixed + local_lengths_at + 2, 2));

    // What the header repeats of the central directory. Under a data
    // descriptor (flag bit 3) a CRC or size of 0 is not given; a size that
    // holds the Zip64 marker stands in the header's Zip64 extra field.
    const bool descriptor = (little_endian(fixed + 6, 2) & 8) != 0;
    const auto given = [descriptor](uint64_t value) { return value != zip64_marker && !(descriptor && value == 0); };
    uint64_t uncompressed = little_endian(fixed + 22, 4);
    uint64_t compressed = little_endian(fixed + 18, 4);
    if (uncompressed == zip64_marker || compressed == zip64_marker)
        read_zip64_fields(fixed + local_header_size + name_size, extra_size, {&uncompressed, &compressed});
    const uint64_t crc = little_endian(fixed + 14, 4);
    local_compressed_ = given(compressed) ? compressed : 0;
    const char* differs[6];
    size_t count = 0;
    if (little_endian(fixed, 4) != local_signature) differs[count++] = "signature";
    if (little_endian(fixed + 8, 2) != static_cast<uint64_t>(e.method)) differs[count++] = "method";
    if (given(crc) && crc != e.crc) differs[count++] = "CRC";
    const bool compressed_differs = given(compressed) && compressed != e.compressed;
    if (compressed_differs) differs[count++] = "compressed size";
    if (given(uncompressed) && uncompressed != e.size) differs[count++] = "size";
    if (!same_name(fixed, local_header_size, local_lengths_at, e.name)) differs[count++] = "name";
    if (count) {
        std::string message =
            "The local header of the zip entry " + e.name + " disagrees with the central directory in its ";
        for (size_t i = 0; i < count; ++i) {
            if (i) message += i + 1 == count ? " and " : ", ";
            message += differs[i];
        }
        message += "; the entry is read as the central directory gives it";
        // A deflated stream is read to its end, past the central directory's
        // count as far as the local header's (stored_length__).
        if (compressed_differs && e.method == Z_DEFLATED) message += ", its stream to where it ends";
        message += '.';
        add_msg_text(std::move(message));
    }
    return header_at + local_header_size + name_size + extra_size;
}

uint64_t zip_archive::archive_start__() {
    if (start_) return *start_;
    // The end-of-central-directory record (the last one in the file's final
    // 64 KiB and 22 bytes) gives the central directory's offset and size, or
    // its Zip64 locator, 20 bytes before it, the Zip64 record that gives
    // them; the central directory ends where that record begins. A record
    // without a comment ends the file: the last 42 bytes are read first.
    start_ = 0;
    const auto find = [this](size_t tail, bool last_only) {
        const auto bytes = std::make_unique_for_overwrite<unsigned char[]>(std::max<size_t>(tail, 1));
        if (!read_at__(file_size_ - tail, bytes.get(), tail)) return true;
        for (size_t at = tail >= 22 ? tail - 22 + 1 : 0; at-- > 0;) {
            if (little_endian(bytes.get() + at, 4) != 0x06054b50) {
                if (last_only) return false;
                continue;
            }
            uint64_t end = file_size_ - tail + at;
            uint64_t size = little_endian(bytes.get() + at + 12, 4);
            uint64_t offset = little_endian(bytes.get() + at + 16, 4);
            unsigned char record[56];
            if (at >= 20 && little_endian(bytes.get() + at - 20, 4) == 0x07064b50) {
                const uint64_t zip64_end = little_endian(bytes.get() + at - 20 + 8, 8);
                if (read_at__(zip64_end, record, sizeof record) && little_endian(record, 4) == 0x06064b50) {
                    end = zip64_end;
                    size = little_endian(record + 40, 8);
                    offset = little_endian(record + 48, 8);
                }
            }
            if (end >= offset + size) {
                start_ = end - offset - size;
                central_.emplace(offset, size);
            }
            return true;
        }
        return true;
    };
    if (!find(static_cast<size_t>(std::min<uint64_t>(file_size_, 22 + 20)), true))
        find(static_cast<size_t>(std::min<uint64_t>(file_size_, 0xFFFF + 22)), false);
    return *start_;
}

size_t zip_archive::get_stream(char*& buffer, size_t size) {
    if (direct_) {
        const size_t read = direct_->read(buffer, size);
        current_read_ += read;
        return read;
    }
    const size_t n = std::min(size, max_read_call);
    const int got = unz_ ? unzReadCurrentFile(unz(unz_), buffer, static_cast<unsigned>(n)) : UNZ_PARAMERROR;
    if (got < 0) {
        if (!reading_) throw archive_error("error ocured while reading file in zip.");
        // minizip answers UNZ_ERRNO where the file ends before the stored bytes do.
        throw archive_error("zip entry is damaged: " + current_ +
                            (got == UNZ_ERRNO ? " holds fewer bytes than it declares." : " fails to inflate."));
    }
    current_read_ += static_cast<unsigned>(got);
    return static_cast<size_t>(got);
}

size_t zip_archive::read_current__(char* destination, size_t size) {
    char* buffer = destination;
    return get_stream(buffer, size);
}

void zip_archive::close_current__(bool check) {
    if (!reading_) return;
    const bool direct = direct_ != nullptr;
    const bool crc_matches = !direct || direct_->crc_matches();
    direct_.reset();
    const int closed = direct ? (crc_matches ? UNZ_OK : UNZ_CRCERROR) : unz_ ? unzCloseCurrentFile(unz(unz_)) : UNZ_OK;
    const std::string name = std::move(current_);
    const uint64_t declared = current_entry_ ? current_entry_->size : 0;
    current_.clear();
    reading_ = false;
    current_entry_ = nullptr;
    if (!check) return;
    if (current_read_ != declared)
        throw archive_error("zip entry is damaged: " + name + " holds " + std::to_string(current_read_) +
                            " bytes where " + std::to_string(declared) + " are declared.");
    if (closed != UNZ_OK) throw archive_error("zip entry is damaged: " + name + " fails its CRC check.");
}

size_t zip_archive::read(std::string_view name, char* destination, size_t size, bool whole) {
    if (!reading_ || current_ != name) {
        close_current__(false);
        open_file_in_zip(name);
    }
    if (whole) {
        size_t total = 0;
        while (total < size) {
            const size_t got = read_current__(destination + total, size - total);
            if (got == 0) break;
            total += got;
        }
        // Everything declared was asked for: check that it all came and is sound.
        const bool complete = current_entry_ && size >= current_entry_->size;
        close_current__(complete);
        return total;
    }
    const size_t quarter = std::min(size / 4, staging_size);
    if (quarter == 0) {
        // A destination of fewer than 4 bytes takes no chunk: the entry is closed.
        close_current__(false);
        return 0;
    }
    const size_t got = read_current__(destination, quarter);
    if (got == 0) close_current__(true);
    return got;
}

size_t zip_archive::read_some(std::string_view name, char* destination, size_t size) {
    if (!reading_ || current_ != name) {
        close_current__(false);
        open_file_in_zip(name);
    }
    if (size == 0) return 0;
    const size_t got = read_current__(destination, size);
    if (got == 0) close_current__(true);
    return got;
}

std::string zip_archive::read_entry(std::string_view name) {
    close_current__(false);
    const size_t size = get_stream_size(name);
    open_file_in_zip(name);
    std::string data(size, '\0');
    size_t total = 0;
    while (total < size) {
        const size_t got = read_current__(data.data() + total, size - total);
        if (got == 0) break;
        total += got;
    }
    // One more read proves the end: minizip stops at the declared size.
    char probe = 0;
    if (total == size && read_current__(&probe, 1) != 0) total += 1;
    close_current__(true);
    return data;
}

namespace {

// Where a walk over stored bytes takes them from: the bytes held, or, while
// the load checks an entry, the file, piece by piece as the walk asks.
class stored_input_t {
public:
    virtual ~stored_input_t() = default;
    // The stored bytes from `at` on (the walk has taken those before it):
    // where they are and how many there are, at most largest_feed; 0 when there
    // are no more.
    virtual size_t next(uint64_t at, const char*& bytes) = 0;
};

constexpr uint64_t largest_feed = uint64_t{1} << 30;  // largest input handed to zlib at once

class held_input_t final : public stored_input_t {
public:
    explicit held_input_t(const packed_bytes_t& packed) : packed_(packed) {}
    size_t next(uint64_t at, const char*& bytes) override {
        bytes = packed_.data.get() + at;
        return static_cast<size_t>(std::min(packed_.stored - std::min(at, packed_.stored), largest_feed));
    }

private:
    const packed_bytes_t& packed_;
};

// Reads an entry's stored bytes from the file in pieces and holds what was
// read, up to what the entry may claim. Within the central directory's
// count the pieces end at that count, and past it (where a local header
// claims more) they are read only as the walk asks for more: so what is
// read beyond what a stream takes is at most what it took and one first
// piece. The buffer grows by doubling, and the walk cuts it to what it held
// on to.
class file_input_t final : public stored_input_t {
public:
    // `first` bytes are declared (the central directory's count), `claimed`
    // may be read (as much or more), from `offset` on.
    file_input_t(int file, uint64_t offset, uint64_t first, uint64_t claimed)
        : file_(file), offset_(offset), first_(std::min(first, claimed)), claimed_(claimed) {}
    ~file_input_t() override { std::free(buffer_); }
    file_input_t(const file_input_t&) = delete;
    file_input_t& operator=(const file_input_t&) = delete;

    size_t next(uint64_t at, const char*& bytes) override {
        if (at >= held_ && !fill__()) return 0;
        bytes = buffer_ + at;
        return static_cast<size_t>(std::min(held_ - at, largest_feed));
    }
    uint64_t held() const { return held_; }
    // The first `length` bytes held, in a buffer of exactly that length.
    std::shared_ptr<char[]> take(uint64_t length) {
        length = std::min(length, held_);
        const size_t bytes = static_cast<size_t>(std::max<uint64_t>(length, 1));
        if (bytes != capacity_) {
            char* cut = static_cast<char*>(std::realloc(buffer_, bytes));
            if (!cut) throw std::bad_alloc();
            buffer_ = cut;
            capacity_ = bytes;
        }
        std::shared_ptr<char[]> out(buffer_, [](char* p) { std::free(p); });
        buffer_ = nullptr;
        capacity_ = 0;
        held_ = 0;
        return out;
    }

private:
    static constexpr uint64_t first_piece = 4096;

    // Reads the next piece; false when the claim is used up or the file ends.
    bool fill__() {
        if (held_ >= claimed_ || ended_) return false;
        uint64_t piece = std::min(claimed_ - held_, std::max(first_piece, held_));
        if (held_ < first_) piece = std::min(piece, first_ - held_);
        piece = std::min(piece, largest_feed);
        if (held_ + piece > capacity_) {
            const size_t grown = static_cast<size_t>(held_ + piece);
            char* bigger = static_cast<char*>(std::realloc(buffer_, grown));
            if (!bigger) throw std::bad_alloc();
            buffer_ = bigger;
            capacity_ = grown;
        }
        const size_t got = read_file_at(file_, offset_ + held_, buffer_ + held_, static_cast<size_t>(piece));
        held_ += got;
        if (got < piece) ended_ = true;
        return got > 0;
    }

    int file_;
    uint64_t offset_;
    uint64_t first_;
    uint64_t claimed_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    uint64_t held_ = 0;
    bool ended_ = false;  // the file ended before the claim
};

// What a walk over an entry's stored bytes found: how many stored bytes
// the whole stream took (nothing when it did not end), and how many hold
// the content (the whole stream's, or those up to where the content was
// complete: its length given and its CRC right).
struct walk_t {
    std::optional<uint64_t> whole;
    uint64_t content = 0;
};

// Once the content is complete, a stream still ends within these bytes (a
// flush marker and an empty last block take a few): past them, what
// follows is not the entry's, and the walk ends.
constexpr uint64_t stream_end_slack = 1024;

// The walk of inflate_packed and read_packed over the stored bytes of an
// entry of `packed`'s method, size and CRC, hashing the content when hash
// is given; nothing when the sink ended the walk by answering false.
std::optional<walk_t> inflate_walk(const packed_bytes_t& packed, stored_input_t& input, std::string_view name,
                                   const std::function<bool(const char* text, size_t length)>& sink,
                                   keyed_hash_t* hash) {
    const auto damaged = [&name](const std::string& what) {
        return archive_error("zip entry is damaged: " + std::string(name) + what);
    };
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    const auto deliver = [&](const char* text, size_t length) {
        total += length;
        if (total > packed.size) return true;  // told below
        crc = crc32(crc, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(length));
        if (hash) hash->update(text, length);
        return !sink || sink(text, length);
    };
    walk_t walk;
    uint64_t fed = 0;  // stored bytes taken from the input
    if (packed.method == 0) {
        // Stored bytes past the content are not its content.
        for (;;) {
            const char* bytes = nullptr;
            size_t n = input.next(fed, bytes);
            n = static_cast<size_t>(std::min<uint64_t>(n, packed.size - std::min(fed, packed.size)));
            if (n == 0) break;
            for (size_t at = 0; at < n;) {
                const size_t piece = std::min(n - at, size_t{1} << 20);
                if (!deliver(bytes + at, piece)) return std::nullopt;
                at += piece;
            }
            fed += n;
        }
        walk.whole = fed;
        walk.content = fed;
    } else {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw damaged(" cannot be inflated.");
        struct ender_t {
            z_stream& s;
            ~ender_t() { inflateEnd(&s); }
        } ender{stream};
        std::unique_ptr<char[]> out(new char[size_t{1} << 16]);
        bool ended = false;
        bool exhausted = false;
        std::optional<uint64_t> complete;  // stored bytes that gave the whole content
        while (!ended) {
            if (stream.avail_in == 0 && !exhausted) {
                const char* bytes = nullptr;
                const size_t n = input.next(fed, bytes);
                if (n == 0) {
                    exhausted = true;
                } else {
                    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
                    stream.avail_in = static_cast<uInt>(n);
                    fed += n;
                }
            }
            stream.next_out = reinterpret_cast<Bytef*>(out.get());
            stream.avail_out = 1u << 16;
            // Block by block, so that where the content is complete is known
            // to the block that completes it.
            const int result = inflate(&stream, Z_BLOCK);
            if (result == Z_STREAM_END) {
                ended = true;
            } else if (result != Z_OK) {
                // Data that ends before its stream gives what it holds: the
                // length and the CRC tell whether that is the content. Bytes
                // that do not inflate after the content is complete are not
                // the entry's.
                if ((result == Z_BUF_ERROR && stream.avail_in == 0 && exhausted) || complete) break;
                throw damaged(" fails to inflate.");
            }
            const size_t got = (size_t{1} << 16) - stream.avail_out;
            if (got && !deliver(out.get(), got)) return std::nullopt;
            if (total > packed.size) break;
            if (!complete && total == packed.size && static_cast<uint32_t>(crc) == packed.crc) complete = stream.total_in;
            if (complete && !ended && stream.total_in - *complete > stream_end_slack) break;
        }
        if (ended) walk.whole = stream.total_in;
        walk.content = ended ? stream.total_in : complete.value_or(stream.total_in);
    }
    if (total != packed.size)
        throw damaged(" holds " + std::to_string(total) + " bytes where " + std::to_string(packed.size) +
                      " are declared.");
    if (static_cast<uint32_t>(crc) != packed.crc) throw damaged(" fails its CRC check.");
    return walk;
}

}  // namespace

packed_bytes_t zip_archive::read_packed(std::string_view name,
                                        const std::function<void(const char* text, size_t length)>& sink,
                                        bool take_key) {
    close_current__(false);
    const entry_t* e = find__(name);
    if (!e || !unz_) throw archive_error(cannot_open(name));
    check_size__(*e);
    bool opened = false;
    const uint64_t data = open_entry__(*e, true, opened);
    if (opened) unzCloseCurrentFile(unz(unz_));
    // How far the bytes may run is a claim: they are read from the file as
    // the check of their stream takes them, and only those it took are kept.
    const uint64_t claimed = stored_length__(*e, data);
    if (claimed > file_size_ || data > file_size_ - claimed)
        throw archive_error("zip entry is damaged: " + e->name + " holds fewer bytes than it declares.");
    packed_bytes_t packed;
    packed.size = e->size;
    packed.crc = e->crc;
    packed.method = e->method;
    packed.declared = e->compressed;
    file_input_t input(file_, data, e->method == 0 ? claimed : e->compressed, claimed);
    keyed_hash_t hash;
    std::function<bool(const char*, size_t)> each;
    if (sink)
        each = [&sink](const char* text, size_t length) {
            sink(text, length);
            return true;
        };
    // The stream is checked whole (its length and CRC); a stream that did
    // not end keeps the bytes up to where its content was complete, not
    // what follows.
    const std::optional<walk_t> walk = inflate_walk(packed, input, e->name, each, take_key ? &hash : nullptr);
    packed.stored = walk ? walk->content : input.held();
    packed.exact = walk && walk->whole && *walk->whole == packed.declared;
    packed.data = input.take(packed.stored);
    if (take_key) {
        packed.key = hash.digest();
        packed.keyed = true;
    }
    return packed;
}

void inflate_packed(const packed_bytes_t& packed, std::string_view name,
                    const std::function<bool(const char* text, size_t length)>& sink) {
    held_input_t input(packed);
    inflate_walk(packed, input, name, sink, nullptr);
}

// ------------------------------------------------------------------ writing

void zip_archive::create_zip_file(std::string_view path_view) {
    const std::string path(path_view);
    const std::filesystem::path fs_path(path);
    if (fs_path.filename().empty()) throw archive_error("The saved file name cannot be empty.");
    if (zip_) {
        void* old = zip_;
        zip_ = nullptr;
        writing_.clear();
        entry_open_ = false;
        if (zipClose(zip(old), nullptr) != ZIP_OK)
            throw archive_error("Failed to close the compressed file.");
    }
    if (fs_path.has_parent_path() && !std::filesystem::exists(fs_path.parent_path()))
        std::filesystem::create_directories(fs_path.parent_path());
    writing_path_ = path;
    zip_ = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip_)
        throw archive_error("Can not create file: '" + path +
                            "'. Please check if the file has been opened or if the file name is illegal.");
}

namespace {

// minizip opens "the file" through this: the stream handed over as opaque.
voidpf open_given_stream(voidpf opaque, const void* /*filename*/, int /*mode*/) { return opaque; }

}  // namespace

void zip_archive::create_zip_file(int descriptor, std::string_view path_view) {
    const std::string path(path_view);
    const std::string failure = "Can not create file: '" + path +
                                "'. Please check if the file has been opened or if the file name is illegal.";
    FILE* stream = descriptor >= 0 ? ::fdopen(descriptor, "wb") : nullptr;
    if (!stream) {
        if (descriptor >= 0) ::close(descriptor);
        throw archive_error(failure);
    }
    if (zip_) {
        void* old = zip_;
        zip_ = nullptr;
        writing_.clear();
        entry_open_ = false;
        if (zipClose(zip(old), nullptr) != ZIP_OK) {
            std::fclose(stream);
            throw archive_error("Failed to close the compressed file.");
        }
    }
    // The other stream functions are the stdio ones, which fclose the
    // stream when the archive closes. minizip closes the stream itself when
    // it fails after opening it (the open here cannot fail).
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = open_given_stream;
    functions.opaque = stream;
    writing_path_ = path;
    zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip_) throw archive_error(failure);
}

std::string zip_archive::write_failure(std::string_view text, int result, int error_number) const {
    std::string out(text);
    out += " (";
    out += writing_path_;
    if (result == ZIP_ERRNO && error_number != 0) {
        out += ": ";
        out += std::generic_category().message(error_number);
    }
    out += ')';
    return out;
}

void zip_archive::add_file_to_zip(std::string_view name) {
    const std::string entry(name);
    const std::string failure = "Failed to add '" + entry + "' to the compressed file.";
    if (!zip_) throw archive_error(failure);
    if (entry.size() > max_name_size || entry.find('\0') != std::string::npos) throw archive_error(failure);
    if (entry_open_) close_file_in_zip();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = 0;
    info.tmz_date.tm_min = 0;
    info.tmz_date.tm_hour = 0;
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_mon = 1;  // minizip counts months from 0: February
    info.tmz_date.tm_year = 1980;
    info.dosDate = 0;
    errno = 0;
    const int opened = zipOpenNewFileInZip(zip(zip_), entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    if (opened != ZIP_OK) {
        const int e = errno;
        throw archive_error(write_failure(failure, opened, e));
    }
    writing_ = entry;
    entry_open_ = true;
    written_ = 0;
}

void zip_archive::write_file_stream(std::string_view name, const char* data, uint32_t length) {
    if (!zip_ || !entry_open_) throw archive_error("Failed to write file: " + sized(name));
    if (written_ + length > limits_.max_written_entry)
        throw archive_error("Failed to write file: " + sized(name) + " (an entry cannot hold more than " +
                            std::to_string(limits_.max_written_entry) + " bytes)");
    if (length == 0) return;
    errno = 0;
    if (const int written = zipWriteInFileInZip(zip(zip_), data, length); written != ZIP_OK) {
        const int e = errno;
        throw archive_error(write_failure("Failed to write file: " + sized(name), written, e));
    }
    written_ += length;
}

void zip_archive::close_file_in_zip() {
    if (!zip_ || !entry_open_) return;
    std::string name = std::move(writing_);
    writing_.clear();
    entry_open_ = false;
    errno = 0;
    if (const int closed = zipCloseFileInZip(zip(zip_)); closed != ZIP_OK) {
        const int e = errno;
        throw archive_error(write_failure("Failed to close '" + name + "' in the compressed file.", closed, e));
    }
}

// ------------------------------------------------------------------ both

void zip_archive::close_zip_file() {
    int failure = ZIP_OK;
    int error_number = 0;
    const auto note = [&](int result) {
        if (result == ZIP_OK || failure != ZIP_OK) return;
        failure = result;
        error_number = errno;
    };
    if (unz_) {
        close_current__(false);
        unzClose(unz(unz_));
        unz_ = nullptr;
    }
    close_file__();
    if (zip_) {
        errno = 0;
        if (entry_open_) {
            writing_.clear();
            entry_open_ = false;
            note(zipCloseFileInZip(zip(zip_)));
        }
        note(zipClose(zip(zip_), nullptr));
        zip_ = nullptr;
    }
    if (failure != ZIP_OK)
        throw archive_error(write_failure("Failed to close the compressed file.", failure, error_number));
}

}  // namespace kiv
