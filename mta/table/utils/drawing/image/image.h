// An image file held in memory: its bytes (a copy of its own, or bytes it
// shares with a package part, plain or packed as the package stored them),
// the format recognised from their signature, the pixel size read from the
// format's header (no pixel data is decoded), a key, the keyed hash of the
// bytes that finds equal images, and an identity, the MD5 digest of the
// bytes, computed when asked for. Files and buffers must be under 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/include/rect.h"

namespace kiv {
class packed_content_t;
class packed_reader_t;
}  // namespace kiv

namespace kiv::img {

// Image formats; WMF and EMF are never recognised in bytes.
enum class image_type_enum : int { none = 0, bmp = 1, jpeg = 2, png = 3, gif = 4, tiff = 5, wmf = 6, emf = 7, ico = 8 };

// The bytes of an image as they are handed over: a caller's buffer, which
// an image copies, or bytes held already, which it shares: plain ones in a
// shared buffer, or packed ones as a package stored them, which nothing
// inflates whole unless it asks for the bytes themselves.
struct image_bytes_t {
    const char* data = nullptr;                       // plain bytes; null for packed ones
    std::uint64_t size = 0;                           // the length of the content
    std::shared_ptr<char[]> owner;                    // holds data; null for a caller's buffer
    std::shared_ptr<const packed_content_t> packed;   // packed bytes; null for plain ones

    // A caller's buffer, copied by the image that takes it.
    static image_bytes_t borrowed(const char* bytes, std::uint64_t length) { return {bytes, length, nullptr, nullptr}; }
    static image_bytes_t shared(std::shared_ptr<char[]> bytes, std::uint64_t length) {
        const char* data = bytes.get();
        return {data, length, std::move(bytes), nullptr};
    }
    static image_bytes_t shared(std::shared_ptr<const packed_content_t> content);
    bool empty() const { return size == 0 || (packed == nullptr && data == nullptr); }
    // The key of the content (image_t::get_key): of packed bytes the one
    // the load's check took, of plain ones hashed here; 0 when empty.
    std::uint64_t key() const;
};

class image_t {
public:
    image_t() = default;
    // A deep copy of plain bytes; packed bytes, which nothing changes, are shared.
    image_t(const image_t& other);
    // Takes the bytes over; the source keeps none.
    image_t(image_t&& other) noexcept;
    image_t& operator=(const image_t&) = delete;
    image_t& operator=(image_t&&) = delete;
    virtual ~image_t();

    // Reads the whole file and recognises it. False when the file cannot be
    // read, is shorter than 4 bytes or 4 GiB or longer, or holds no known
    // format; the image then holds no bytes.
    bool load_from_file(std::string_view path);
    // Copies the bytes and recognises them. False for null or empty bytes,
    // 4 GiB or more, or no known format (the bytes and identity are kept).
    bool load_from_memory(const char* bytes, std::uint64_t length);
    // Takes the bytes as image_bytes_t hands them (a caller's buffer is
    // copied, held bytes are shared) and recognises them as load_from_memory
    // does. Packed bytes stay packed: the format and size are read from the
    // first bytes they inflate to, and nothing else is inflated.
    bool load(const image_bytes_t& bytes);

    image_type_enum get_type() const { return type_; }
    // The plain bytes; packed ones are inflated on the first call and kept
    // beside them, shared with the parts that hold them (throws
    // archive_error for packed bytes that do not inflate).
    const char* get_data() const;
    void get_data(const char*& bytes, std::uint64_t& length) const {
        bytes = get_data();
        length = size_;
    }
    std::uint32_t get_data_size() const { return size_; }
    // The bytes as they are held, to be shared without inflating them.
    image_bytes_t bytes() const;
    // Whether the image holds bytes, and whether they are held packed.
    bool has_bytes() const { return has_bytes__(); }
    bool is_packed() const { return packed_ != nullptr; }
    // The MD5 digest of the bytes, 32 lowercase hexadecimal digits,
    // computed on the first call (packed bytes are inflated as a stream).
    const std::string& get_identity() const;
    // The keyed hash of the bytes (keyed_hash_t, whose key the process
    // draws at random): equal bytes have equal keys however they are held,
    // and a file cannot make other bytes share one but by chance. Of packed
    // bytes it is the one the load took while checking them, so taking it
    // inflates nothing.
    std::uint64_t get_key() const;
    // The pixel size: the header's, or the JPEG decoder's when the header
    // gave 0 by 0.
    rect_size<int> get_image_rect() const;

    // Whether the bytes are those handed over (the same length and content;
    // packed bytes are compared as streams, and not inflated at all when
    // both share them, hold the same stored bytes or have other keys).
    bool holds(const image_bytes_t& bytes) const;
    // Same byte count, format, header size, key and bytes (so the same
    // identity); the bytes are compared as holds() compares them.
    bool operator==(const image_t& other) const;

private:
    // Runs the format tests in order; the first that answers yes sets the
    // format and size.
    void decode_();
    bool bmp_test_();
    bool jpeg_test_();
    bool png_test_();
    bool gif_test_();
    bool tiff_test_();
    bool icon_test_();
    // Moves the cursor from the start (0), the cursor (1) or the end (2),
    // a negative result going to 0; clears the end flag. False without bytes.
    bool seek_(std::int64_t offset, int origin);
    // Copies up to count items of `size` bytes from the cursor; sets the end
    // flag when fewer bytes remained than asked. Returns whole items copied.
    std::size_t read_(void* destination, std::size_t size, std::size_t count);
    // Reads exactly n bytes; false when fewer remain.
    bool read_exact__(void* destination, std::size_t n) { return read_(destination, n, 1) == 1; }
    // The cursor; -1 without bytes.
    std::int64_t tell_() const;
    bool has_bytes__() const { return bytes_ != nullptr || packed_ != nullptr; }
    // Recognises the bytes just taken and takes their key; the cursor at 0,
    // and the identity left until it is asked for.
    void recognise__();
    void compute_identity__() const;

    std::shared_ptr<char[]> bytes_;  // plain bytes
    std::shared_ptr<const packed_content_t> packed_;  // or packed ones
    std::uint32_t size_ = 0;
    std::uint64_t key_ = 0;  // the keyed hash of the bytes
    rect_size<std::uint32_t> decoder_size_;
    image_type_enum type_ = image_type_enum::none;
    mutable std::string identity_;
    rect_size<int> header_size_;
    std::uint64_t cursor_ = 0;
    bool end_ = true;
    // Reads packed bytes while the format tests run; null otherwise.
    packed_reader_t* reader_ = nullptr;
};

}  // namespace kiv::img
