/*
 * Holds the bytes of one image, plain or packed, and finds its format and pixel size from the
 * header without decoding any pixels. The loaders put the content in place and decode_ then tries
 * one format test after another, each from offset 0. The BMP, PNG, GIF, TIFF and icon tests read
 * through a shared cursor moved by seek_ and read_, while the JPEG test hands the bytes to
 * libjpeg. Packed content is read through a reader that exists just while recognise__ runs.
 * Equality checks compare sizes and keys first and go through the bytes last, in pieces where a
 * side is packed.
 */
#include "mta/table/utils/drawing/image/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include <jpeglib.h>

#include "common/include/errors.h"
#include "common/include/keyed_hash.h"
#include "common/include/md5.h"
#include "common/source/packed_content.h"

namespace kiv::img {

namespace {

// The largest length accepted by the loaders, because size_ is filled through a cast to 32 bits
// that would cut off anything longer.
constexpr std::uint64_t max_bytes = std::numeric_limits<std::uint32_t>::max();

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters: 2A
// 00 gives 42.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before its shift; as a plain int, a high byte of 0x80 or more
// shifted by 24 would reach the sign bit.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// ---- JPEG through libjpeg ----

// The error manager with the jump buffer beside it: a library error jumps
// back to jpeg_size instead of ending the process.
struct jpeg_jump_error {
    // Has to stay the first member: info->err points at it, and jpeg_jump_out casts that pointer
    // back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that its error exit does not return. The value 1 makes setjmp in jpeg_size come
// back non-zero and take the clean-up branch.
void jpeg_jump_out(j_common_ptr info) { std::longjmp(reinterpret_cast<jpeg_jump_error*>(info->err)->jump, 1); }

// Replaces the default handler, which prints the library's messages to stderr.
void jpeg_say_nothing(j_common_ptr) {}

// A source of packed bytes for the decoder, read piece by piece as it asks
// for them; its end gives an EOI marker, as the memory source's does.
struct jpeg_packed_source {
    jpeg_source_mgr manager;  // first: the decoder sees this
    packed_reader_t* reader;
    std::uint64_t at;  // content offset of the next piece
    JOCTET piece[4096];
};

// Nothing to prepare: jpeg_size starts with an empty buffer, so the decoder's first demand for a
// byte calls jpeg_packed_fill.
void jpeg_packed_init(j_decompress_ptr) {}

// Nothing to release: the reader belongs to the caller and the piece lies in the struct itself.
void jpeg_packed_term(j_decompress_ptr) {}

// Loads the next piece of up to 4096 bytes and points the decoder at its start. It returns TRUE
// even at the end of the data, since FALSE would tell libjpeg to suspend and wait for more input.
boolean jpeg_packed_fill(j_decompress_ptr info) {
    auto* source = reinterpret_cast<jpeg_packed_source*>(info->src);
    std::size_t got = 0;
    // Exceptions are stopped here because they would otherwise have to unwind through libjpeg's C
    // frames.
    try {
        got = source->reader->read(source->at, reinterpret_cast<char*>(source->piece), sizeof source->piece);
    } catch (const std::exception&) {
        got = 0;  // bytes that do not inflate end the stream here
    }
    source->at += got;
    // The two marker bytes keep the decoder supplied after the end, so a truncated stream finishes
    // or fails in the library instead of asking without end.
    if (got == 0) {
        source->piece[0] = 0xFF;
        source->piece[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->piece;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

// Skips by using up whole pieces, then part of the last. With 100 bytes buffered and 5000 to skip,
// 4900 remain after the first piece and 804 after the second, which leaves 3292 of the third
// unread. Past the end each refill still supplies two bytes, so the loop ends.
void jpeg_packed_skip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& manager = *info->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        jpeg_packed_fill(info);
    }
    manager.next_input_byte += count;
    manager.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Reads the header of a JPEG stream: the bytes in memory, or packed ones
// through the reader. Only plain C objects live in this frame: the jump
// back skips destructors.
bool jpeg_size(const unsigned char* bytes, unsigned long length, packed_reader_t* reader, std::uint32_t* width,
               std::uint32_t* height) {
    // A JPEG stream starts with its SOI marker; the decoder refuses any
    // other start, so other images need not make one.
    unsigned char start[2] = {0, 0};
    // This read comes before any libjpeg state exists, so an exception from it can pass up to
    // recognise__ with nothing to destroy.
    if (reader) {
        if (reader->read(0, reinterpret_cast<char*>(start), 2) != 2) return false;
    } else if (length >= 2) {
        start[0] = bytes[0];
        start[1] = bytes[1];
    }
    if (start[0] != 0xFF || start[1] != 0xD8) return false;
    jpeg_decompress_struct info;
    jpeg_jump_error error;
    jpeg_packed_source source;  // set up only for packed bytes
    // Zeroed so that jpeg_destroy_decompress finds a null memory manager, and does nothing, if
    // creating the decoder is itself what fails.
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_jump_out;
    error.manager.output_message = jpeg_say_nothing;
    // Set before the decoder is created, as creation can already raise an error. A jump lands here
    // with width and height not yet written.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The macro passes the installed library's version and structure size.
    jpeg_create_decompress(&info);
    if (reader) {
        // Zeroing also sets bytes_in_buffer to 0, which is what makes the decoder call the fill
        // function before it reads anything.
        std::memset(&source.manager, 0, sizeof source.manager);
        source.manager.init_source = jpeg_packed_init;
        source.manager.fill_input_buffer = jpeg_packed_fill;
        source.manager.skip_input_data = jpeg_packed_skip;
        source.manager.resync_to_restart = jpeg_resync_to_restart;
        source.manager.term_source = jpeg_packed_term;
        source.reader = reader;
        source.at = 0;
        info.src = &source.manager;
    } else {
        jpeg_mem_src(&info, bytes, length);
    }
    // TRUE demands an image: a stream holding just tables raises an error and comes back through
    // the jump.
    const bool complete = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    if (complete) {
        *width = info.image_width;
        *height = info.image_height;
    }
    jpeg_destroy_decompress(&info);
    return complete;
}

}  // namespace

// A view of packed content has no data pointer, so users of a view must look at `packed` before
// `data`. Null content gives an empty view of length 0.
image_bytes_t image_bytes_t::shared(std::shared_ptr<const packed_content_t> content) {
    const std::uint64_t length = content ? content->size() : 0;
    return {nullptr, length, nullptr, std::move(content)};
}

// The key of plain and of packed bytes must agree for the same content, since images held in
// different forms are told apart by it.
std::uint64_t image_bytes_t::key() const {
    if (empty()) return 0;
    return packed ? packed->key() : keyed_hash(data, static_cast<std::size_t>(size));
}

// Hides the key_ that a moved-from image still carries.
std::uint64_t image_t::get_key() const { return has_bytes__() ? key_ : 0; }

namespace {

// Whether two contents of one length are equal: compared where they lie,
// packed ones streamed, and not inflated at all when both share them or
// hold the same stored bytes.
bool same_content(const image_bytes_t& a, const image_bytes_t& b) {
    if (a.size != b.size) return false;
    if (a.packed || b.packed) {
        if (a.packed == b.packed) return true;
        if (a.packed && b.packed) {
            const packed_bytes_t& x = a.packed->packed();
            const packed_bytes_t& y = b.packed->packed();
            // Equal stored bytes under one method unpack to equal content. Different stored bytes
            // prove nothing, as the same content can be packed in several ways, so the comparison
            // goes on below.
            if (x.method == y.method && x.stored == y.stored &&
                std::memcmp(x.data.get(), y.data.get(), static_cast<std::size_t>(x.stored)) == 0)
                return true;
        }
        // At least one side is packed here. That one drives the loop, and the other is read at
        // matching offsets from memory or through its own reader.
        const image_bytes_t& streamed = a.packed ? a : b;
        const image_bytes_t& other = a.packed ? b : a;
        std::unique_ptr<packed_reader_t> reader;
        if (other.packed) reader = std::make_unique<packed_reader_t>(other.packed->packed(), other.packed->entry());
        std::unique_ptr<char[]> piece;
        std::uint64_t at = 0;
        bool same = true;
        streamed.packed->stream([&](const char* bytes, std::size_t length) {
            // Stops before reading beyond the other side when the stream yields more than its
            // declared size.
            if (at + length > other.size) {
                same = false;
            } else if (reader) {
                if (!piece) piece = std::make_unique<char[]>(std::size_t{1} << 16);
                for (std::size_t done = 0; same && done < length;) {
                    // Works in steps of at most 64 KiB, the size of `piece`: a run of 100000 bytes
                    // is compared as 65536 and then 34464.
                    const std::size_t n = std::min(length - done, std::size_t{1} << 16);
                    same = reader->read(at + done, piece.get(), n) == n &&
                           std::memcmp(piece.get(), bytes + done, n) == 0;
                    done += n;
                }
            } else {
                same = std::memcmp(other.data + at, bytes, length) == 0;
            }
            at += length;
            return same;
        });
        // The total must match too: content declared as 1000 bytes that yields just 900 is unequal
        // even if those 900 match.
        return same && at == a.size;
    }
    if (a.data == b.data) return true;
    return a.size == 0 || (a.data && b.data && std::memcmp(a.data, b.data, static_cast<std::size_t>(a.size)) == 0);
}

}  // namespace

// Packed content is shared, being const, while plain bytes get a buffer of their own. The copy's
// cursor starts at 0 wherever the source's stood.
image_t::image_t(const image_t& other)
    : packed_(other.packed_),
      size_(other.size_),
      key_(other.key_),
      decoder_size_(other.decoder_size_),
      type_(other.type_),
      identity_(other.identity_),
      header_size_(other.header_size_),
      cursor_(0),
      end_(false) {
    if (other.bytes_) {
        bytes_ = std::make_shared_for_overwrite<char[]>(size_);
        std::memcpy(bytes_.get(), other.bytes_.get(), size_);
    }
}

image_t::image_t(image_t&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      packed_(std::move(other.packed_)),
      size_(other.size_),
      key_(other.key_),
      decoder_size_(other.decoder_size_),
      type_(other.type_),
      identity_(other.identity_),
      header_size_(other.header_size_),
      cursor_(other.cursor_),
      end_(other.end_) {
    // The pointers are already null after the move; with the size at 0 as well, the source
    // consistently reads as holding nothing.
    other.size_ = 0;
}

image_t::~image_t() = default;

// Gives the whole content in plain form, so a packed image has to be unpacked for it; bytes()
// hands the packed form on as it is. Null when the image holds nothing.
const char* image_t::get_data() const {
    if (bytes_) return bytes_.get();
    return packed_ ? packed_->plain().get() : nullptr;
}

image_bytes_t image_t::bytes() const {
    if (packed_) return image_bytes_t::shared(packed_);
    if (bytes_) return image_bytes_t::shared(bytes_, size_);
    return {};
}

// The MD5 digest is worked out on first use and kept. An empty string marks it as not yet
// computed, so loading new content must clear it. The cache is filled from a const method without
// a lock.
const std::string& image_t::get_identity() const {
    if (identity_.empty() && has_bytes__()) compute_identity__();
    return identity_;
}

// The JPEG test fills decoder_size_ and the other tests header_size_. For a 640 by 480 JPEG
// header_size_ is 0 by 0, so the second return supplies the size.
rect_size<int> image_t::get_image_rect() const {
    if (header_size_.width != 0 || header_size_.height != 0) return header_size_;
    return {static_cast<int>(decoder_size_.width), static_cast<int>(decoder_size_.height)};
}

// Goes from cheap to costly: size, then shared or equal plain bytes, then keys, then a streamed
// comparison. Empty bytes are not held by any image.
bool image_t::holds(const image_bytes_t& bytes) const {
    if (bytes.size != size_ || !has_bytes__() || bytes.empty()) return false;
    if (bytes_ && !bytes.packed)
        return bytes_.get() == bytes.data || std::memcmp(bytes_.get(), bytes.data, size_) == 0;
    // Packed bytes checked at load carry their key: other keys, other bytes.
    if (bytes.packed && bytes.packed != packed_ && bytes.packed->packed().keyed && bytes.packed->key() != key_)
        return false;
    return same_content(this->bytes(), bytes);
}

// Images without bytes are equal when type and header size agree. Otherwise differing keys settle
// the matter without reading content, and equal keys are still confirmed byte by byte.
bool image_t::operator==(const image_t& other) const {
    if (size_ != other.size_ || type_ != other.type_ || !(header_size_ == other.header_size_)) return false;
    if (size_ == 0) return true;
    if (has_bytes__() != other.has_bytes__() || key_ != other.key_) return false;
    if (bytes_ && other.bytes_)
        return bytes_ == other.bytes_ || std::memcmp(bytes_.get(), other.bytes_.get(), size_) == 0;
    return same_content(bytes(), other.bytes());
}

bool image_t::load_from_file(std::string_view path) {
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // A failed tellg gives -1 and is refused here along with files shorter than 4 bytes.
    if (length < 4 || static_cast<std::uint64_t>(length) > max_bytes) return false;
    in.seekg(0, std::ios::beg);
    // Read into a local buffer first, so a file that cannot be opened or read leaves the current
    // image as it was. An unrecognised format, found later, empties it.
    auto bytes = std::make_shared_for_overwrite<char[]>(static_cast<std::size_t>(length));
    if (!in.read(bytes.get(), length)) return false;
    in.close();
    bytes_ = std::move(bytes);
    packed_.reset();
    size_ = static_cast<std::uint32_t>(length);
    decode_();
    if (type_ == image_type_enum::none) {
        bytes_.reset();
        size_ = 0;
        return false;
    }
    cursor_ = 0;
    end_ = false;
    identity_.clear();
    // Hashed after the format is known, so unrecognised files cost no hash. packed_ must already
    // be reset, because bytes() prefers it and would give the key of the old content.
    key_ = this->bytes().key();
    return true;
}

// The copy is complete before bytes_ is replaced, so the source may lie in this image's own
// buffer. Content of unknown format returns false but stays held, with type none.
bool image_t::load_from_memory(const char* bytes, std::uint64_t length) {
    if (!bytes || length == 0 || length > max_bytes) return false;
    auto copy = std::make_shared_for_overwrite<char[]>(static_cast<std::size_t>(length));
    std::memcpy(copy.get(), bytes, static_cast<std::size_t>(length));
    bytes_ = std::move(copy);
    packed_.reset();
    size_ = static_cast<std::uint32_t>(length);
    recognise__();
    return type_ != image_type_enum::none;
}

// Plain bytes without an owner are copied, as nothing would keep them alive; owned or packed bytes
// are shared. Empty or oversized input leaves the image unchanged.
bool image_t::load(const image_bytes_t& bytes) {
    if (!bytes.packed && !bytes.owner) return load_from_memory(bytes.data, bytes.size);
    if (bytes.empty() || bytes.size > max_bytes) return false;
    if (bytes.packed) {
        // One of bytes_ and packed_ must be null at a time: get_data and read_ look at bytes_
        // first, but bytes() looks at packed_ first, so with both set they would disagree.
        bytes_.reset();
        packed_ = bytes.packed;
    } else {
        // The buffer's owner keeps it alive; data may lie anywhere in it.
        bytes_ = std::shared_ptr<char[]>(bytes.owner, const_cast<char*>(bytes.data));
        packed_.reset();
    }
    size_ = static_cast<std::uint32_t>(bytes.size);
    recognise__();
    return type_ != image_type_enum::none;
}

void image_t::recognise__() {
    cursor_ = 0;
    end_ = false;
    identity_.clear();
    if (!packed_) {
        key_ = this->bytes().key();
        decode_();
        return;
    }
    // Bytes that do not inflate have no key: they show no image either.
    try {
        key_ = packed_->key();
    } catch (const archive_error&) {
        key_ = 0;
    }
    packed_reader_t reader(packed_->packed(), packed_->entry());
    // Lends the local reader to read_ and jpeg_size. It has to be cleared again before this method
    // returns, when the reader goes out of scope.
    reader_ = &reader;
    try {
        decode_();
    } catch (const archive_error&) {
        // Bytes that do not inflate hold no image this can read.
        type_ = image_type_enum::none;
        header_size_ = {};
        decoder_size_ = {};
    }
    reader_ = nullptr;
    cursor_ = 0;
    end_ = false;
}

// Digests the unpacked content, so an image gets the same identity whether its bytes are held
// plain or packed.
void image_t::compute_identity__() const {
    md5_t digest;
    if (bytes_) {
        digest.update(bytes_.get(), size_);
    } else if (packed_) {
        packed_->stream([&digest](const char* bytes, std::size_t length) {
            digest.update(bytes, length);
            return true;
        });
    }
    identity_ = digest.to_string();
}

// The first test that accepts wins, and the type stays none when all refuse. The order counts
// because the tests differ in strictness: BMP also accepts a header without its "BM" mark.
void image_t::decode_() {
    struct test_t {
        bool (image_t::*test)();
        image_type_enum type;
    };
    static constexpr test_t tests[] = {
        {&image_t::bmp_test_, image_type_enum::bmp}, {&image_t::jpeg_test_, image_type_enum::jpeg},
        {&image_t::png_test_, image_type_enum::png}, {&image_t::gif_test_, image_type_enum::gif},
        {&image_t::tiff_test_, image_type_enum::tiff}, {&image_t::icon_test_, image_type_enum::ico},
    };
    type_ = image_type_enum::none;
    header_size_ = {};
    decoder_size_ = {};
    for (const auto& t : tests) {
        // The previous test left the cursor somewhere inside the header; the seek also clears
        // end_.
        seek_(0, 0);
        if ((this->*t.test)()) {
            type_ = t.type;
            return;
        }
        header_size_ = {};
    }
}

// Origins are as in fseek: 0 start, 1 current position, 2 end. A target before the start becomes
// 0, so seek_(-200, 2) on 100 bytes goes to 0; one past the end is kept, and reads there give
// nothing.
bool image_t::seek_(std::int64_t offset, int origin) {
    if (!has_bytes__()) return false;
    std::int64_t base = 0;
    if (origin == 1) base = static_cast<std::int64_t>(cursor_);
    if (origin == 2) base = size_;
    const std::int64_t pos = base + offset;
    cursor_ = pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
    end_ = false;
    return true;
}

// Like fread, returns whole elements but moves the cursor by bytes. With 10 bytes left, 3 elements
// of 4 want 12: 10 are copied, end_ is set, the cursor moves by 10 and the result is 2.
std::size_t image_t::read_(void* destination, std::size_t size, std::size_t count) {
    if (!has_bytes__() || size == 0) return 0;
    // The comparison keeps the unsigned subtraction from wrapping when the cursor was set past the
    // end.
    const std::uint64_t remaining = cursor_ < size_ ? size_ - cursor_ : 0;
    const std::uint64_t wanted = static_cast<std::uint64_t>(size) * count;
    std::uint64_t n = std::min(wanted, remaining);
    if (bytes_) {
        std::memcpy(destination, bytes_.get() + cursor_, static_cast<std::size_t>(n));
    } else {
        // Packed bytes that end before their declared length end here.
        n = reader_ && n ? reader_->read(cursor_, static_cast<char*>(destination), static_cast<std::size_t>(n)) : 0;
    }
    if (n < wanted) end_ = true;
    cursor_ += n;
    return static_cast<std::size_t>(n / size);
}

std::int64_t image_t::tell_() const { return has_bytes__() ? static_cast<std::int64_t>(cursor_) : -1; }

// A 14-byte file header (optional) and a 40-byte info header.
bool image_t::bmp_test_() {
    unsigned char file_header[14];
    if (!read_exact__(file_header, sizeof file_header)) return false;
    // With "BM" present the cursor already stands at 14, where the info header begins.
    if (file_header[0] != 'B' || file_header[1] != 'M') seek_(0, 0);  // a bare info header
    unsigned char info[40];
    if (!read_exact__(info, sizeof info)) return false;
    const std::uint32_t header_size = le32(info);
    const auto width = static_cast<std::int32_t>(le32(info + 4));
    const auto height = static_cast<std::int32_t>(le32(info + 8));
    const std::uint16_t planes = le16(info + 12);
    const std::uint16_t bit_count = le16(info + 14);
    const std::uint32_t image_size = le32(info + 20);
    const std::uint32_t colours_used = le32(info + 32);
    if (header_size == 40 || header_size == 64 || header_size == 124) {
        header_size_ = {width, height};
        return true;
    }
    if (header_size == 12) {  // the core header: 16-bit width and height
        header_size_ = {le16(info + 4), le16(info + 6)};
        return true;
    }
    if (header_size < 40) return false;
    // Longer headers count only when the image size holds every row, each
    // rounded up to whole 32-bit words.
    const std::int64_t words = (static_cast<std::int64_t>(bit_count) * width + 31) / 32;
    // For 24 bits, width 10 and height 5, a row takes (240 + 31) / 32 = 8 words, so 8 * 5 * 4 =
    // 160 bytes are needed. A 108-byte header, for instance, is judged this way.
    const std::uint32_t needed = static_cast<std::uint32_t>(words) * static_cast<std::uint32_t>(height) * 4u;
    // Also turns away other formats: a PNG's first four bytes read as a huge header size, but its
    // bytes 12 and 13, "IH", are not a plane count of 1.
    if (planes != 1 || colours_used != 0 || image_size < needed) return false;
    header_size_ = {width, height};
    return true;
}

// Bypasses the cursor: libjpeg gets the plain buffer directly, or the reader when the content is
// packed.
bool image_t::jpeg_test_() {
    std::uint32_t width = 0, height = 0;
    if (!jpeg_size(reinterpret_cast<const unsigned char*>(bytes_.get()), size_, bytes_ ? nullptr : reader_, &width,
                   &height))
        return false;
    decoder_size_ = {width, height};
    return true;
}

// The signature, then the IHDR chunk's width and height (big-endian).
bool image_t::png_test_() {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    unsigned char header[24];
    if (!read_exact__(header, sizeof header)) return false;
    if (std::memcmp(header, signature, sizeof signature) != 0) return false;
    // The width starts at 16, after the 8-byte signature and the chunk's 4-byte length and 4-byte
    // name; the name is not checked.
    header_size_ = {static_cast<int>(be32(header + 16)), static_cast<int>(be32(header + 20))};
    return true;
}

// The 13-byte header: "GIF87a" or "GIF89a", then the screen width and height.
bool image_t::gif_test_() {
    unsigned char header[13];
    if (!read_exact__(header, sizeof header)) return false;
    // The two version characters after "GIF8" are not compared.
    if (std::memcmp(header, "GIF8", 4) != 0) return false;
    header_size_ = {le16(header + 6), le16(header + 8)};
    return true;
}

// Little-endian TIFF: the first image directory's width (256) and height (257) tags.
bool image_t::tiff_test_() {
    unsigned char header[8];
    if (!read_exact__(header, sizeof header)) return false;
    if (header[0] != 'I' || header[1] != 'I' || le16(header + 2) != 42) return false;
    const auto offset = static_cast<std::int32_t>(le32(header + 4));
    seek_(offset > 0 ? offset : 0, 0);
    unsigned char count_bytes[2];
    if (!read_exact__(count_bytes, sizeof count_bytes)) return false;
    const std::uint16_t count = le16(count_bytes);
    int width = 0, height = 0;
    // Stops as soon as both sizes are known, so later entries need not be readable.
    for (std::uint16_t i = 0; i < count && (width == 0 || height == 0); ++i) {
        unsigned char entry[12];
        if (!read_exact__(entry, sizeof entry)) return false;
        const std::uint16_t tag = le16(entry);
        // An entry's value lies at byte 8. A 16-bit value padded with zeros reads correctly as 32
        // bits in this byte order: 80 02 00 00 gives 640.
        if (tag == 256) width = static_cast<int>(le32(entry + 8));
        if (tag == 257) height = static_cast<int>(le32(entry + 8));
    }
    // A directory without these tags still counts as TIFF, with the missing size left at 0.
    header_size_ = {width, height};
    return true;
}

// The icon directory (reserved 0, type 1 icon or 2 cursor) and its first entry.
bool image_t::icon_test_() {
    unsigned char header[6];
    if (!read_exact__(header, sizeof header)) return false;
    const std::uint16_t type = le16(header + 2);
    if (le16(header) != 0 || (type != 1 && type != 2)) return false;
    // An empty directory is accepted as an icon of size 0 by 0; otherwise the first entry must be
    // complete, which takes 6 + 16 = 22 bytes.
    if (le16(header + 4) == 0) return true;
    unsigned char entry[16];
    if (!read_exact__(entry, sizeof entry)) return false;
    header_size_ = {entry[0], entry[1]};  // 0 stays 0
    return true;
}

}  // namespace kiv::img
