/*
 * Checks the part classes of a document one at a time: how they hold raw bytes, which components
 * and writers they get, and what their lookup tables answer. Most tests build a part on its own
 * with a null parent; those about images and shared bytes need a parent, and take a blank document
 * with a drawing from a small fixture. Parts come from create_child_part on a parent, from
 * make_part by type number, or from a constructor. For output the order counts: first the
 * resolver, then the XML writer, then output(), then the release that hands over the buffered
 * text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/include/errors.h"
#include "common/source/xml/sxml_parser.h"
#include "common/source/xml/xml_writer.h"
#include "dovan/core/components/src/drawings.h"
#include "dovan/core/components/src/image.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/document/document.h"
#include "dovan/parts/internal/src/content_parts.h"
#include "dovan/parts/internal/src/image_part.h"
#include "dovan/parts/internal/src/part_factory.h"
#include "dovan/parts/internal/src/typed_parts.h"
#include "dovan/parts/internal/src/workbook_part.h"
#include "dovan/parts/part_types.h"
#include "package/test_util.h"

namespace {

using kiv::file_format_enum;
using kiv::image_part_t;
using kiv::xml_part_t;
namespace rt = kiv::relationship_type;

// A blank workbook with one sheet whose worktable holds a drawing part.
struct sheet_with_drawing_t {
    // Owns the parts that the two pointers below lead to, so those are good only as long as this
    // object lives.
    kiv::xml_document_t doc;
    xml_part_t* worktable = nullptr;
    kiv::drawings_part_t* drawing = nullptr;
    // The blank document comes first, as the workbook part is taken from it. The chain is then
    // workbook, sheet, worktable, drawing, each created as a child of the one before; an image
    // finds its worktable through this chain.
    sheet_with_drawing_t() {
        doc.create_blank_document();
        xml_part_t* sheet = doc.get_workbook_part()->create_child_part(rt::worksheet, nullptr);
        worktable = sheet->create_child_part(rt::worktable, nullptr);
        // The cast is unchecked: it relies on the drawing relationship type making a
        // drawings_part_t.
        drawing = static_cast<kiv::drawings_part_t*>(worktable->create_child_part(rt::drawing, "rId1"));
    }
};

// Takes the length from the part rather than from a closing zero, so bytes that contain zeros
// compare whole.
std::string bytes_of(const xml_part_t& part) { return std::string(part.get_raw_data(), part.get_raw_size()); }

kiv::img::image_bytes_t borrowed(const char* bytes, size_t size) { return kiv::img::image_bytes_t::borrowed(bytes, size); }

// The arguments of set_image are the image kind, the picture's id, the bytes, and the part that
// already holds this image or null. Null files a new part below the drawing; a given part only
// gains the id.
TEST(ImageParts, SetImageFilesOneImagePartPerDistinctImage) {
    sheet_with_drawing_t book;
    EXPECT_TRUE(book.drawing->empty());
    const char png[] = "\x89PNG fake";
    // sizeof counts the closing zero of the literal, so 10 bytes are stored for 9 visible
    // characters, and the byte comparison below covers that zero as well.
    image_part_t* image = book.drawing->set_image(3, 5, borrowed(png, sizeof png), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(book.drawing->empty());
    ASSERT_EQ(book.drawing->get_child_parts()->size(), 1u);
    EXPECT_EQ(book.drawing->get_child_parts()->begin()->get(), image);
    EXPECT_EQ(image->get_type_id(), kiv::part_type::image);
    EXPECT_EQ(image->get_content_type(), "image/png");
    EXPECT_EQ(image->file_extension(), "png");
    EXPECT_STREQ(image->target_path_constant(), "../media");
    EXPECT_EQ(bytes_of(*image), std::string(png, sizeof png));
    EXPECT_TRUE(image->has_image_id(5));
    EXPECT_EQ(image->get_worktable__(), book.worktable->get_component());
    // Without this check the comparison above would also pass with both sides null.
    EXPECT_NE(image->get_worktable__(), nullptr);

    // The same image for another picture: the id only.
    EXPECT_EQ(book.drawing->set_image(3, 7, borrowed(png, sizeof png), image), image);
    // Still one part: the second picture added its id to the part passed in and filed nothing new.
    EXPECT_EQ(book.drawing->get_child_parts()->size(), 1u);
    EXPECT_TRUE(image->has_image_id(5));
    EXPECT_TRUE(image->has_image_id(7));
    // Ids are dropped singly: the part stays in use for picture 7 after picture 5 is gone.
    image->remove_image_id(5);
    EXPECT_FALSE(image->has_image_id(5));
    EXPECT_TRUE(image->has_image_id(7));

    // Kinds by image detection's numbering; an unknown kind is kept as binary.
    EXPECT_EQ(book.drawing->set_image(2, 9, borrowed("j", 1), nullptr)->file_extension(), "jpeg");
    // Kind 42 lies outside the known numbers 1 to 8, yet the image is still filed, under a general
    // type and extension.
    image_part_t* odd = book.drawing->set_image(42, 11, borrowed("?", 1), nullptr);
    EXPECT_EQ(odd->get_content_type(), "application/octet-stream");
    EXPECT_EQ(odd->file_extension(), "bin");
    // The png, the jpeg and the unknown one: three calls passed null, so there are three parts.
    EXPECT_EQ(book.drawing->get_child_parts()->size(), 3u);
}

// Raw bytes shared between parts stay valid while any part holds them.
TEST(ImageParts, SharedBytesOutliveTheirFirstHolder) {
    sheet_with_drawing_t book;
    auto* a = static_cast<image_part_t*>(book.drawing->create_child_part(rt::image, "rId1"));
    auto* b = static_cast<image_part_t*>(book.drawing->create_child_part(rt::image, "rId2"));
    std::memcpy(a->alloc_data_buffer(6), "abcdef", 6);
    a->set_content_type("image/gif");
    a->set_file_extension("gif");

    // Shares the buffer instead of copying it, which the equal pointers show, and takes over the
    // content type and extension too.
    b->set_from(a);
    EXPECT_EQ(b->get_raw_data(), a->get_raw_data());
    EXPECT_EQ(b->get_content_type(), "image/gif");
    EXPECT_EQ(b->file_extension(), "gif");
    // Asked from both sides, since the answer must not depend on which part is asked.
    EXPECT_TRUE(a->is_same_as(b));
    EXPECT_TRUE(b->is_same_as(a));

    // New bytes for one holder leave the other's intact.
    a->set_image_data("xy", 2);
    // set_image_data gives this part a buffer of its own. Writing into the shared one would have
    // changed what b reads.
    EXPECT_EQ(bytes_of(*a), "xy");
    EXPECT_EQ(bytes_of(*b), "abcdef");
    EXPECT_FALSE(a->is_same_as(b));

    // A copy shares the buffer, and keeps it when the source goes.
    auto copy = std::make_unique<image_part_t>(*b);
    EXPECT_EQ(copy->get_raw_data(), b->get_raw_data());
    // The copy takes the bytes and the parent pointer only. Image ids, component, content type and
    // extension start out empty, so a caller that needs them has to set them again.
    EXPECT_EQ(copy->get_parent(), b->get_parent());
    EXPECT_TRUE(copy->get_image_ids().empty());
    EXPECT_EQ(copy->get_component(), nullptr);
    EXPECT_TRUE(copy->get_content_type().empty());
    EXPECT_TRUE(copy->file_extension().empty());
    // Ends the life of b, which must not be used from here on. Its buffer lives on because the
    // copy still holds it.
    book.drawing->erase_subpart(b);
    EXPECT_EQ(bytes_of(*copy), "abcdef");

    // Parts of another type are never the same, and give nothing to set_from.
    xml_part_t* vml = book.worktable->create_child_part(
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing", nullptr);
    // Gives the other part bytes, so that the refusals below come from its type and not from its
    // being empty.
    vml->alloc_data_buffer(2);
    EXPECT_FALSE(a->is_same_as(vml));
    a->set_from(vml);
    EXPECT_EQ(bytes_of(*a), "xy");
    // Two parts without bytes are not the same entry.
    auto* c = static_cast<image_part_t*>(book.drawing->create_child_part(rt::image, nullptr));
    auto* d = static_cast<image_part_t*>(book.drawing->create_child_part(rt::image, nullptr));
    EXPECT_FALSE(c->is_same_as(d));
}

// Two numberings are in use and must not be mixed. The enum runs from 0 to 9 and its extensions
// carry a dot; image detection runs from 1 to 8 and its extensions have none. The number 2, for
// example, is png in the enum but jpeg in detection.
TEST(ImageParts, KindLookups) {
    using kind = image_part_t::image_part_type_enum;
    const image_part_t part(nullptr);
    const char* types[] = {"image/bmp",  "image/gif",  "image/png",   "image/tiff",  "image/x-icon",
                           "image/x-pcx", "image/jpeg", "image/x-emf", "image/x-wmf", "application/octet-stream"};
    const char* extensions[] = {".bmp", ".gif", ".png", ".tiff", ".ico", ".pcx", ".jpeg", ".emf", ".wmf", ".bin"};
    for (int k = 0; k < 10; ++k) {
        EXPECT_STREQ(image_part_t::get_content_type(kind(k)), types[k]);
        EXPECT_STREQ(part.get_content_type_by_id(k), types[k]);
        EXPECT_STREQ(image_part_t::get_file_extension(kind(k)), extensions[k]);
        EXPECT_STREQ(part.get_file_extension_by_id(k), extensions[k]);
    }
    // Past the last kind the static extension lookup still answers with a name, while the content
    // type and the lookups by id answer null, so callers of those must check.
    EXPECT_STREQ(image_part_t::get_file_extension(kind(10)), ".image");
    EXPECT_EQ(image_part_t::get_content_type(kind(10)), nullptr);
    EXPECT_EQ(part.get_content_type_by_id(10), nullptr);
    EXPECT_EQ(part.get_file_extension_by_id(-1), nullptr);

    const char* file_types[] = {"image/bmp",  "image/jpeg",  "image/png",   "image/gif",
                                "image/tiff", "image/x-wmf", "image/x-emf", "image/x-icon"};
    const char* file_extensions[] = {"bmp", "jpeg", "png", "gif", "tiff", "wmf", "emf", "ico"};
    // Detection numbers start at 1 and the arrays at 0, hence k - 1.
    for (int k = 1; k <= 8; ++k) {
        EXPECT_STREQ(image_part_t::content_type_of_image(k), file_types[k - 1]);
        EXPECT_EQ(part.file_extension_of_image(k), file_extensions[k - 1]);
    }
    EXPECT_EQ(image_part_t::content_type_of_image(0), nullptr);
    image_part_t named(nullptr);
    named.set_file_extension("webp");
    // 9 is no detection number, so the extension set on the part itself is the answer.
    EXPECT_EQ(named.file_extension_of_image(9), "webp");
    EXPECT_STREQ(named.target_file_extension_constant(), "webp");
    // With no extension set the fallback is ".bin" with its dot, whereas a set extension comes
    // back as it was given.
    EXPECT_STREQ(part.target_file_extension_constant(), ".bin");
}

// Each class has its own range of ids: 0 to 3 for custom XML, 0 to 2 for thumbnails, 0 and 1 for
// custom properties. The first id past the end must give null rather than read beyond the table.
TEST(TypedParts, KindLookups) {
    const kiv::custom_xml_part_t custom(nullptr);
    EXPECT_STREQ(custom.get_content_type_by_id(0), "application/xml");
    EXPECT_STREQ(custom.get_content_type_by_id(2), "application/xml");
    EXPECT_STREQ(custom.get_content_type_by_id(3), "application/inkml+xml");
    EXPECT_EQ(custom.get_content_type_by_id(4), nullptr);
    EXPECT_STREQ(custom.get_file_extension_by_id(3), ".xml");
    EXPECT_EQ(custom.get_file_extension_by_id(4), nullptr);
    EXPECT_STREQ(kiv::custom_xml_part_t::get_file_extension_by_type(kiv::custom_xml_part_t::ink), ".xml");

    const kiv::thumbnail_part_t thumbnail(nullptr);
    EXPECT_EQ(thumbnail.get_thumbnail_type(), 0);
    EXPECT_STREQ(thumbnail.get_content_type_by_id(2), "application/xml");
    EXPECT_EQ(thumbnail.get_content_type_by_id(3), nullptr);
    EXPECT_STREQ(thumbnail.get_file_extension_by_id(0), ".xml");
    EXPECT_EQ(thumbnail.get_file_extension_by_id(3), nullptr);

    const kiv::custom_property_part_t property(nullptr);
    EXPECT_STREQ(property.get_content_type_by_id(0),
                 "application/vnd.openxmlformats-officedocument.spreadsheetml.customProperty");
    EXPECT_STREQ(property.get_content_type_by_id(1), "application/xml");
    EXPECT_EQ(property.get_content_type_by_id(2), nullptr);
    EXPECT_EQ(property.get_file_extension_by_id(2), nullptr);

    // The base answers none.
    const auto plain = kiv::make_part(4, nullptr);
    EXPECT_EQ(plain->get_content_type_by_id(0), nullptr);
    EXPECT_EQ(plain->get_file_extension_by_id(0), nullptr);
}

TEST(PartClasses, ComponentsOfModelledParts) {
    for (int id = 1; id <= kiv::part_type_count; ++id) {
        const auto part = kiv::make_part(id, nullptr);
        // The type numbers whose parts are built with a component. Giving another type a component
        // means adding its number here, or the loop fails for it.
        const bool modelled = id == 1 || id == 8 || id == 12 || id == 14 || id == 19 || id == 33 || id == 44 ||
                              id == 45 || id == 46 || id == 47 || id == 51;
        EXPECT_EQ(part->get_component() != nullptr, modelled) << id;
        if (modelled) {
            // The component must refer back to the very part that owns it, as it reads its data
            // through that part.
            EXPECT_EQ(&part->get_component()->get_part(), part.get()) << id;
        }
    }
    // A fresh component replaces the current one.
    image_part_t image(nullptr);
    // Kept for its address only; it is not read once create_image__ has replaced the component.
    const kiv::component_base_t* before = image.get_component();
    kiv::image_t* fresh = image.create_image__();
    EXPECT_EQ(image.get_component(), fresh);
    EXPECT_NE(static_cast<const kiv::component_base_t*>(fresh), before);
    kiv::worktable_part_t table(nullptr);
    // A new worktable already spans the largest grid, before any cell is set.
    EXPECT_EQ(table.get_worktable_()->row_count(), kiv::max_rows);
    EXPECT_EQ(table.get_worktable_()->col_count(), kiv::max_cols);
}

TEST(PartClasses, WritersAreInstalledForXlsxOnly) {
    for (int id = 1; id <= kiv::part_type_count; ++id) {
        const auto part = kiv::make_part(id, nullptr);
        // Nearly the list of types with a component, but not the same: 14 has a component and no
        // writer here, 18 a writer and no component.
        const bool writes = id == 1 || id == 8 || id == 12 || id == 18 || id == 19 || id == 33 || id == 44 ||
                            id == 45 || id == 46 || id == 47 || id == 51;
        part->create_output_resolver(file_format_enum::grid);
        EXPECT_EQ(part->get_output_handler(), nullptr) << id;
        part->create_output_resolver(file_format_enum::xlsx);
        EXPECT_EQ(part->get_output_handler() != nullptr, writes) << id;
        if (!writes) continue;
        const kiv::output_handler* first = part->get_output_handler();
        part->create_output_resolver(file_format_enum::grid);
        // Asking for a format without a writer neither installs a handler nor removes the one
        // already there.
        EXPECT_EQ(part->get_output_handler(), first) << id;
        part->create_output_resolver(file_format_enum::xlsx);
        // Only its presence is checked: whether a repeated request keeps the handler or makes a
        // new one is left open.
        EXPECT_NE(part->get_output_handler(), nullptr) << id;
        part->release_output_handler();
        EXPECT_EQ(part->get_output_handler(), nullptr) << id;
    }
}

TEST(PartClasses, OutputWritesRawBytesUnchanged) {
    // Declared before the parts because the sink refers to it: it has to outlive any writer that
    // may still call the sink.
    std::string written;
    auto sink = [&written](const char* text, uint32_t length) { written.append(text, length); };

    kiv::spreadsheet_printer_settings_part_t printer(nullptr);
    EXPECT_TRUE(printer.empty());  // nothing to write without bytes
    EXPECT_TRUE(printer.data_handler());
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once: three control bytes, seven letters and the last byte make 11.
    const std::string bytes("\0\x01\x02printer\xff", 11);
    std::memcpy(printer.alloc_data_buffer(bytes.size()), bytes.data(), bytes.size());
    EXPECT_FALSE(printer.empty());
    printer.create_output_resolver(file_format_enum::xlsx);
    EXPECT_THROW(printer.output(), kiv::dovan_error);  // no XML writer yet
    printer.set_xml_writer(sink);
    printer.output();
    printer.release_xml_writer();
    EXPECT_EQ(written, bytes);

    // Without raw bytes the writer runs; buffered text can be dropped.
    written.clear();
    kiv::shared_string_table_part_t strings(nullptr);
    strings.create_output_resolver(file_format_enum::xlsx);
    strings.set_xml_writer(sink);
    // The text this call produces is still buffered, so the drop below removes it together with
    // "<dropped/>". Only what is written after the drop reaches the sink, when the writer is
    // released.
    strings.output();
    strings.get_xml_writer()->text("<dropped/>");
    strings.empty_xml_writer_stream();
    strings.get_xml_writer()->text("<kept/>");
    strings.release_xml_writer();
    EXPECT_EQ(written, "<kept/>");
    EXPECT_EQ(strings.get_xml_writer(), nullptr);

    // A part destroyed while its writer holds text writes nothing.
    written.clear();
    {
        kiv::shared_string_table_part_t doomed(nullptr);
        doomed.set_xml_writer(sink);
        // So short a text stays in the writer's buffer. Releasing the writer would send it on;
        // destroying the part must discard it.
        doomed.get_xml_writer()->text("<late/>");
    }
    EXPECT_TRUE(written.empty());
}

// A VML drawing is written from its kept elements and its sheet's comments:
// a parse tree it happens to hold is never written, so it does not count.
TEST(PartClasses, VmlDrawingWithOnlyAParseTreeIsEmpty) {
    kiv::vml_drawing_part vml(nullptr);
    EXPECT_TRUE(vml.empty());
    kiv::xml::sxml::sxml_parser parser(0x301);
    auto* root = package_test::parse_text(parser, "<xml><v:shape xmlns:v=\"urn:v\"/></xml>",
                                          [](const kiv::xml::sxml::xml_node_t*) {
                                              return kiv::xml::sxml::status_t::skipped;
                                          });
    // Hands the parser's node memory to the part along with the root that lies in it. The two
    // belong together: the root is good only while the part keeps that memory.
    vml.take_nodes_mem(parser.shift_nodes_out(), root);
    EXPECT_TRUE(vml.empty());
    EXPECT_EQ(vml.get_root_node(), root);
    vml.take_nodes_mem(nullptr, nullptr);  // releases the tree
    EXPECT_TRUE(vml.empty());
}

// read_ takes an element size and a count and answers the number of whole elements, as fread does.
// seek_ takes an offset and an origin: 0 for the start, 1 for the current position, 2 for the end.
// The reader is made before the part has bytes and must see those allocated later.
TEST(PartClasses, ComponentReadsRawBytes) {
    kiv::spreadsheet_printer_settings_part_t part(nullptr);
    kiv::image_t reader(part);
    char buffer[8] = {};
    EXPECT_FALSE(reader.seek_(0, 0));  // no bytes yet
    EXPECT_EQ(reader.read_(buffer, 1, 4), 0u);
    std::memcpy(part.alloc_data_buffer(10), "0123456789", 10);

    EXPECT_EQ(reader.read_(buffer, 4, 2), 2u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    EXPECT_EQ(reader.read_(buffer, 4, 2), 0u);  // two bytes left: no whole element
    // The incomplete element was consumed all the same: the position went from 8 to 10 although
    // the answer was 0.
    EXPECT_EQ(reader.get_read_position(), 10u);
    // Three back from the end at 10 is position 7, so a request for eight bytes gets only "789".
    EXPECT_TRUE(reader.seek_(-3, 2));
    EXPECT_EQ(reader.read_(buffer, 1, 8), 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_TRUE(reader.seek_(1, 0));
    // Relative to position 1 set just before, this leads to 3, where the digit '3' stands.
    EXPECT_TRUE(reader.seek_(2, 1));
    EXPECT_EQ(reader.read_(buffer, 1, 1), 1u);
    EXPECT_EQ(buffer[0], '3');
    // The end itself is a valid position; reading there gives nothing.
    EXPECT_TRUE(reader.seek_(0, 2));
    EXPECT_EQ(reader.read_(buffer, 1, 1), 0u);
    // An origin other than 0, 1 or 2 is refused.
    EXPECT_FALSE(reader.seek_(0, 3));
    EXPECT_EQ(reader.read_(nullptr, 1, 1), 0u);
    EXPECT_TRUE(reader.seek_(0, 0));
    // Room for the ten bytes the part holds: the copy is bounded by what is left, not by the size
    // asked for.
    char large[16] = {};
    // With a 64-bit size_t, 2^62 times 8 is 2^65 and wraps to 0, so the product cannot serve as
    // the limit. No whole element fits, hence the answer 0, yet all ten bytes are copied.
    EXPECT_EQ(reader.read_(large, size_t(1) << 62, 8), 0u);  // an overflowing request copies what is left
    EXPECT_EQ(std::string(large, 10), "0123456789");
    EXPECT_EQ(reader.get_read_position(), 10u);
}

}  // namespace
