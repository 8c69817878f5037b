#include "mta/table/utils/drawing/image/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include <jpeglib.h>

#include "common/include/md5.h"

namespace kiv::img {

namespace {

constexpr std::uint64_t max_bytes = std::numeric_limits<std::uint32_t>::max();

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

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
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpeg_jump_out(j_common_ptr info) { std::longjmp(reinterpret_cast<jpeg_jump_error*>(info->err)->jump, 1); }

void jpeg_say_nothing(j_common_ptr) {}

// Reads the header of a JPEG stream. Only plain C objects live in this
// frame: the jump back skips destructors.
bool jpeg_size(const unsigned char* bytes, unsigned long length, std::uint32_t* width, std::uint32_t* height) {
    // A JPEG stream starts with its SOI marker; the decoder refuses any
    // other start, so other images need not make one.
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    jpeg_decompress_struct info;
    jpeg_jump_error error;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_jump_out;
    error.manager.output_message = jpeg_say_nothing;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The macro passes the installed library's version and structure size.
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, length);
    const bool complete = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    if (complete) {
        *width = info.image_width;
        *height = info.image_height;
    }
    jpeg_destroy_decompress(&info);
    return complete;
}

}  // namespace

image_t::image_t(const image_t& other)
    : size_(other.size_),
      decoder_size_(other.decoder_size_),
      type_(other.type_),
      identity_(other.identity_),
      header_size_(other.header_size_),
      cursor_(0),
      end_(false) {
    if (other.bytes_) {
        bytes_ = std::make_unique<char[]>(size_);
        std::memcpy(bytes_.get(), other.bytes_.get(), size_);
    }
}

image_t::image_t(image_t&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      size_(other.size_),
      decoder_size_(other.decoder_size_),
      type_(other.type_),
      identity_(other.identity_),
      header_size_(other.header_size_),
      cursor_(other.cursor_),
      end_(other.end_) {
    other.size_ = 0;
}

image_t::~image_t() = default;

rect_size<int> image_t::get_image_rect() const {
    if (header_size_.width != 0 || header_size_.height != 0) return header_size_;
    return {static_cast<int>(decoder_size_.width), static_cast<int>(decoder_size_.height)};
}

bool image_t::operator==(const image_t& other) const {
    if (size_ != other.size_ || type_ != other.type_ || !(header_size_ == other.header_size_) ||
        identity_ != other.identity_) {
        return false;
    }
    if (size_ == 0) return true;
    return std::memcmp(bytes_.get(), other.bytes_.get(), size_) == 0;
}

bool image_t::load_from_file(std::string_view path) {
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 4 || static_cast<std::uint64_t>(length) > max_bytes) return false;
    in.seekg(0, std::ios::beg);
    auto bytes = std::make_unique<char[]>(static_cast<std::size_t>(length));
    if (!in.read(bytes.get(), length)) return false;
    in.close();
    bytes_ = std::move(bytes);
    size_ = static_cast<std::uint32_t>(length);
    decode_();
    if (type_ == image_type_enum::none) {
        bytes_.reset();
        size_ = 0;
        return false;
    }
    cursor_ = 0;
    end_ = false;
    compute_identity__();
    return true;
}

bool image_t::load_from_memory(const char* bytes, std::uint64_t length) {
    if (!bytes || length == 0 || length > max_bytes) return false;
    bytes_ = std::make_unique<char[]>(static_cast<std::size_t>(length));
    std::memcpy(bytes_.get(), bytes, static_cast<std::size_t>(length));
    size_ = static_cast<std::uint32_t>(length);
    cursor_ = 0;
    end_ = false;
    compute_identity__();
    decode_();
    return type_ != image_type_enum::none;
}

void image_t::compute_identity__() {
    md5_t digest(bytes_.get(), size_);
    identity_ = digest.to_string();
}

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
        seek_(0, 0);
        if ((this->*t.test)()) {
            type_ = t.type;
            return;
        }
        header_size_ = {};
    }
}

bool image_t::seek_(std::int64_t offset, int origin) {
    if (!bytes_) return false;
    std::int64_t base = 0;
    if (origin == 1) base = static_cast<std::int64_t>(cursor_);
    if (origin == 2) base = size_;
    const std::int64_t pos = base + offset;
    cursor_ = pos < 0 ? 0 : static_cast<std::uint64_t>(pos);
    end_ = false;
    return true;
}

std::size_t image_t::read_(void* destination, std::size_t size, std::size_t count) {
    if (!bytes_ || size == 0) return 0;
    const std::uint64_t remaining = cursor_ < size_ ? size_ - cursor_ : 0;
    const std::uint64_t wanted = static_cast<std::uint64_t>(size) * count;
    const std::uint64_t n = std::min(wanted, remaining);
    if (n < wanted) end_ = true;
    std::memcpy(destination, bytes_.get() + cursor_, static_cast<std::size_t>(n));
    cursor_ += n;
    return static_cast<std::size_t>(n / size);
}

std::int64_t image_t::tell_() const { return bytes_ ? static_cast<std::int64_t>(cursor_) : -1; }

// A 14-byte file header (optional) and a 40-byte info header.
bool image_t::bmp_test_() {
    unsigned char file_header[14];
    if (!read_exact__(file_header, sizeof file_header)) return false;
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
    const std::uint32_t needed = static_cast<std::uint32_t>(words) * static_cast<std::uint32_t>(height) * 4u;
    if (planes != 1 || colours_used != 0 || image_size < needed) return false;
    header_size_ = {width, height};
    return true;
}

bool image_t::jpeg_test_() {
    std::uint32_t width = 0, height = 0;
    if (!jpeg_size(reinterpret_cast<const unsigned char*>(bytes_.get()), size_, &width, &height)) return false;
    decoder_size_ = {width, height};
    return true;
}

// The signature, then the IHDR chunk's width and height (big-endian).
bool image_t::png_test_() {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    unsigned char header[24];
    if (!read_exact__(header, sizeof header)) return false;
    if (std::memcmp(header, signature, sizeof signature) != 0) return false;
    header_size_ = {static_cast<int>(be32(header + 16)), static_cast<int>(be32(header + 20))};
    return true;
}

// The 13-byte header: "GIF87a" or "GIF89a", then the screen width and height.
bool image_t::gif_test_() {
    unsigned char header[13];
    if (!read_exact__(header, sizeof header)) return false;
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
    for (std::uint16_t i = 0; i < count && (width == 0 || height == 0); ++i) {
        unsigned char entry[12];
        if (!read_exact__(entry, sizeof entry)) return false;
        const std::uint16_t tag = le16(entry);
        if (tag == 256) width = static_cast<int>(le32(entry + 8));
        if (tag == 257) height = static_cast<int>(le32(entry + 8));
    }
    header_size_ = {width, height};
    return true;
}

// The icon directory (reserved 0, type 1 icon or 2 cursor) and its first entry.
bool image_t::icon_test_() {
    unsigned char header[6];
    if (!read_exact__(header, sizeof header)) return false;
    const std::uint16_t type = le16(header + 2);
    if (le16(header) != 0 || (type != 1 && type != 2)) return false;
    if (le16(header + 4) == 0) return true;
    unsigned char entry[16];
    if (!read_exact__(entry, sizeof entry)) return false;
    header_size_ = {entry[0], entry[1]};  // 0 stays 0
    return true;
}

}  // namespace kiv::img
