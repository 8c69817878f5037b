// Zip package access over minizip.
#include "common/source/ziputil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "common/include/errors.h"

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

// Replaces the sizes that hold the Zip64 marker by those of the entry's
// Zip64 extended-information field (header id 1), whose 64-bit values stand
// there, uncompressed size first, only for the fields that hold the marker.
// False when the extra field holds none or too few of them.
bool read_zip64_sizes(const unsigned char* extra, size_t length, uint64_t& uncompressed, uint64_t& compressed) {
    for (size_t at = 0; at + 4 <= length;) {
        const uint64_t id = little_endian(extra + at, 2);
        const size_t size = static_cast<size_t>(little_endian(extra + at + 2, 2));
        at += 4;
        if (size > length - at) return false;
        if (id == 1) {
            size_t value = at;
            for (uint64_t* field : {&uncompressed, &compressed}) {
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

}  // namespace

// Reads an entry of Zip64 sizes from the file: minizip, reading it by the
// marker sizes, would read past its end. Stored and deflated entries.
class zip_archive::zip64_reader_t {
public:
    zip64_reader_t(const std::string& path, uint64_t offset, const entry_t& entry)
        : file_(std::fopen(path.c_str(), "rb")),
          left_in_(entry.compressed),
          left_out_(entry.size),
          expected_crc_(entry.crc) {
        if (entry.method != 0 && entry.method != Z_DEFLATED) throw std::runtime_error("compression method");
        if (!file_ || ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
            throw std::runtime_error("seek");
        if (entry.method == Z_DEFLATED) {
            if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflate");
            inflating_ = true;
        }
    }
    ~zip64_reader_t() {
        if (inflating_) inflateEnd(&stream_);
    }
    zip64_reader_t(const zip64_reader_t&) = delete;
    zip64_reader_t& operator=(const zip64_reader_t&) = delete;

    // Up to size bytes of the entry's content; 0 at its declared end (or
    // where its data ends early). Throws archive_error on damage.
    size_t read(char* destination, size_t size) {
        size = static_cast<size_t>(std::min<uint64_t>({size, left_out_, max_read_call}));
        if (size == 0) return 0;
        size_t got = 0;
        if (!inflating_) {
            got = std::fread(destination, 1, static_cast<size_t>(std::min<uint64_t>(size, left_in_)), file_.get());
            left_in_ -= got;
        } else {
            stream_.next_out = reinterpret_cast<Bytef*>(destination);
            stream_.avail_out = static_cast<uInt>(size);
            while (stream_.avail_out == size && !ended_) {
                if (stream_.avail_in == 0 && left_in_ > 0) {
                    const size_t n =
                        std::fread(input_, 1, static_cast<size_t>(std::min<uint64_t>(sizeof input_, left_in_)), file_.get());
                    if (n == 0) break;
                    left_in_ -= n;
                    stream_.next_in = input_;
                    stream_.avail_in = static_cast<uInt>(n);
                }
                const int result = inflate(&stream_, Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    ended_ = true;
                } else if (result == Z_BUF_ERROR && stream_.avail_in == 0 && left_in_ == 0) {
                    break;  // the data ends before the stream: the size check tells
                } else if (result != Z_OK) {
                    throw archive_error("error ocured while reading file in zip.");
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
    struct file_closer_t {
        void operator()(FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, file_closer_t> file_;
    z_stream stream_{};
    bool inflating_ = false;
    bool ended_ = false;
    uint64_t left_in_;   // compressed bytes not read yet
    uint64_t left_out_;  // content bytes not delivered yet
    uLong crc_ = crc32(0, nullptr, 0);
    uint32_t expected_crc_;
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
    if (packed_file_) {
        std::fclose(static_cast<FILE*>(packed_file_));
        packed_file_ = nullptr;
    }
    entries_.clear();
    index_.clear();
    folded_index_.clear();
    repeated_.clear();
    if (file_stat__(path, &file_size_) != 0) throw archive_error("Can not open file: " + path);
    unz_ = unzOpen64(path.c_str());
    if (!unz_) throw archive_error("Can not open file: " + path);
    path_ = path;
    zip_info__();
    file_list__();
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
    index_entries__();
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
            if (read_zip64_sizes(extra.data(), std::min<size_t>(info.size_file_extra, extra.size()), uncompressed,
                                 compressed)) {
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
    if (!e || !unz_) throw archive_error("can not open file in zip: " + sized(name));
    check_size__(*e);
    if (!go_to__(*e) || unzOpenCurrentFile(unz(unz_)) != UNZ_OK)
        throw archive_error("can not open file in zip: " + sized(name));
    if (e->zip64) {
        // minizip checked the local header and found where the data begins.
        const ZPOS64_T data = unzGetCurrentFileZStreamPos64(unz(unz_));
        unzCloseCurrentFile(unz(unz_));
        try {
            zip64_ = std::make_unique<zip64_reader_t>(path_, data, *e);
        } catch (const std::exception&) {
            zip64_.reset();
            throw archive_error("can not open file in zip: " + sized(name));
        }
    }
    current_ = e->name;
    current_entry_ = e;
    current_read_ = 0;
}

size_t zip_archive::get_stream(char*& buffer, size_t size) {
    if (zip64_) {
        const size_t read = zip64_->read(buffer, size);
        current_read_ += read;
        return read;
    }
    const size_t n = std::min(size, max_read_call);
    const int got = unz_ ? unzReadCurrentFile(unz(unz_), buffer, static_cast<unsigned>(n)) : UNZ_PARAMERROR;
    if (got < 0) throw archive_error("error ocured while reading file in zip.");
    current_read_ += static_cast<unsigned>(got);
    return static_cast<size_t>(got);
}

size_t zip_archive::read_current__(char* destination, size_t size) {
    char* buffer = destination;
    return get_stream(buffer, size);
}

void zip_archive::close_current__(bool check) {
    if (current_.empty()) return;
    const bool zip64 = zip64_ != nullptr;
    const bool crc_matches = !zip64 || zip64_->crc_matches();
    zip64_.reset();
    const int closed = zip64 ? (crc_matches ? UNZ_OK : UNZ_CRCERROR) : unz_ ? unzCloseCurrentFile(unz(unz_)) : UNZ_OK;
    const std::string name = std::move(current_);
    const uint64_t declared = current_entry_ ? current_entry_->size : 0;
    current_.clear();
    current_entry_ = nullptr;
    if (!check) return;
    if (current_read_ != declared)
        throw archive_error("zip entry is damaged: " + name + " holds " + std::to_string(current_read_) +
                            " bytes where " + std::to_string(declared) + " are declared.");
    if (closed != UNZ_OK) throw archive_error("zip entry is damaged: " + name + " fails its CRC check.");
}

size_t zip_archive::read(std::string_view name, char* destination, size_t size, bool whole) {
    if (current_ != name) {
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
    if (current_ != name) {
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

packed_bytes_t zip_archive::read_packed(std::string_view name) {
    close_current__(false);
    const entry_t* e = find__(name);
    const std::string failure = "can not open file in zip: " + sized(name);
    if (!e || !unz_ || (e->method != 0 && e->method != Z_DEFLATED) || e->compressed > file_size_)
        throw archive_error(failure);
    check_size__(*e);
    // minizip checks the local header and finds where the data begins; the
    // data is then read from the file as it lies there.
    int method = 0;
    int level = 0;
    if (!go_to__(*e) || unzOpenCurrentFile2(unz(unz_), &method, &level, 1) != UNZ_OK)
        throw archive_error(failure);
    const ZPOS64_T data = unzGetCurrentFileZStreamPos64(unz(unz_));
    unzCloseCurrentFile(unz(unz_));
    packed_bytes_t packed;
    packed.stored = e->compressed;
    packed.size = e->size;
    packed.crc = e->crc;
    packed.method = e->method;
    packed.data = std::make_shared_for_overwrite<char[]>(static_cast<size_t>(std::max<uint64_t>(e->compressed, 1)));
    // The file stays open for the next entry read so (a package of many
    // pictures reads many).
    if (!packed_file_) packed_file_ = std::fopen(path_.c_str(), "rb");
    auto* file = static_cast<FILE*>(packed_file_);
    if (!file || ::fseeko(file, static_cast<off_t>(data), SEEK_SET) != 0) throw archive_error(failure);
    if (e->compressed && std::fread(packed.data.get(), 1, static_cast<size_t>(e->compressed), file) != e->compressed)
        throw archive_error("zip entry is damaged: " + e->name + " holds fewer bytes than it declares.");
    return packed;
}

void inflate_packed(const packed_bytes_t& packed, std::string_view name,
                    const std::function<bool(const char* text, size_t length)>& sink) {
    const auto damaged = [&name](const std::string& what) {
        return archive_error("zip entry is damaged: " + std::string(name) + what);
    };
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    const auto deliver = [&](const char* text, size_t length) {
        total += length;
        if (total > packed.size) return true;  // told below
        crc = crc32(crc, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(length));
        return sink(text, length);
    };
    if (packed.method == 0) {
        for (uint64_t at = 0; at < packed.stored;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(packed.stored - at, size_t{1} << 20));
            if (!deliver(packed.data.get() + at, n)) return;
            at += n;
        }
    } else {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw damaged(" cannot be inflated.");
        struct ender_t {
            z_stream& s;
            ~ender_t() { inflateEnd(&s); }
        } ender{stream};
        std::unique_ptr<char[]> out(new char[size_t{1} << 16]);
        uint64_t left = packed.stored;
        const char* in = packed.data.get();
        bool ended = false;
        while (!ended) {
            if (stream.avail_in == 0 && left > 0) {
                const uInt n = static_cast<uInt>(std::min<uint64_t>(left, uint64_t{1} << 30));
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
                stream.avail_in = n;
                in += n;
                left -= n;
            }
            stream.next_out = reinterpret_cast<Bytef*>(out.get());
            stream.avail_out = 1u << 16;
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;
            } else if (result != Z_OK) {
                if (result == Z_BUF_ERROR && stream.avail_in == 0 && left == 0) break;  // the data ends early
                throw damaged(" fails to inflate.");
            }
            const size_t got = (size_t{1} << 16) - stream.avail_out;
            if (got && !deliver(out.get(), got)) return;
            if (total > packed.size) break;
        }
    }
    if (total != packed.size)
        throw damaged(" holds " + std::to_string(total) + " bytes where " + std::to_string(packed.size) +
                      " are declared.");
    if (static_cast<uint32_t>(crc) != packed.crc) throw damaged(" fails its CRC check.");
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
    if (packed_file_) {
        std::fclose(static_cast<FILE*>(packed_file_));
        packed_file_ = nullptr;
    }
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
