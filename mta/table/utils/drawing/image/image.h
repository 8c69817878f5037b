// An image file held in memory: an owned copy of its bytes, the format
// recognised from their signature, the pixel size read from the format's
// header (no pixel data is decoded) and an identity, the MD5 digest of the
// bytes. Files and buffers must be under 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/include/rect.h"

namespace kiv::img {

// Image formats; WMF and EMF are never recognised in bytes.
enum class image_type_enum : int { none = 0, bmp = 1, jpeg = 2, png = 3, gif = 4, tiff = 5, wmf = 6, emf = 7, ico = 8 };

class image_t {
public:
    image_t() = default;
    // A deep copy.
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

    image_type_enum get_type() const { return type_; }
    const char* get_data() const { return bytes_.get(); }
    char* get_data() { return bytes_.get(); }
    void get_data(const char*& bytes, std::uint64_t& length) const {
        bytes = bytes_.get();
        length = size_;
    }
    std::uint32_t get_data_size() const { return size_; }
    // The MD5 digest of the bytes, 32 lowercase hexadecimal digits.
    const std::string& get_identity() const { return identity_; }
    // The pixel size: the header's, or the JPEG decoder's when the header
    // gave 0 by 0.
    rect_size<int> get_image_rect() const;

    // Same byte count, format, header size, identity and bytes.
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
    void compute_identity__();

    std::unique_ptr<char[]> bytes_;
    std::uint32_t size_ = 0;
    rect_size<std::uint32_t> decoder_size_;
    image_type_enum type_ = image_type_enum::none;
    std::string identity_;
    rect_size<int> header_size_;
    std::uint64_t cursor_ = 0;
    bool end_ = true;
};

}  // namespace kiv::img
