// Arbitrary bytes through the image header reader: the bytes are copied into
// a buffer of their exact size, so reading past a header's end is caught. A
// copy must equal the original, a second load must agree with the first,
// and the same bytes held packed (deflated, as a package stores them) must
// read as the same image without being inflated whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mta/table/utils/drawing/image/image.h"
#include "tests/packed_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    kiv::img::image_t image;
    const bool known = image.load_from_memory(bytes, size);
    if (known != (image.get_type() != kiv::img::image_type_enum::none)) std::abort();
    const auto rect = image.get_image_rect();
    kiv::img::image_t again;
    if (again.load_from_memory(bytes, size) != known || !(again.get_image_rect() == rect)) std::abort();
    if (size > 0) {
        const kiv::img::image_t copy(image);
        if (!(copy == image)) std::abort();
        const auto content = kiv::test::pack_content(std::string_view(bytes, size));
        kiv::img::image_t packed;
        if (packed.load(kiv::img::image_bytes_t::shared(content)) != known || packed.get_type() != image.get_type() ||
            !(packed.get_image_rect() == rect) || content->inflated())
            std::abort();
        if (!(packed == image) || !(image == packed) || content->inflated()) std::abort();
    }
    return 0;
}
