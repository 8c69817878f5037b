// Image parts and the drawing parts that hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dovan/parts/part.h"
#include "mta/table/utils/drawing/image/image.h"

namespace kiv {

class drawings_t;
class image_t;
class image_part_t;
class worktable_t;

// The image part that shows each picture of one drawing part, by picture
// id. Pictures are numbered as they are added, so the ids are kept in order
// in one array: filing a new picture appends to it, finding one is a binary
// search, and a picture that leaves is marked, the marks swept out once they
// outnumber the pictures filed.
class picture_parts_t {
public:
    // Files the picture under the part, in place of any other.
    void file(int id, image_part_t* part);
    // Takes the picture out where it is filed under the part.
    void unfile(int id, const image_part_t* part);
    // Null when the picture is not filed.
    image_part_t* find(int id) const;
    bool empty() const { return filed_ == 0; }

private:
    using entry_t = std::pair<int, image_part_t*>;
    std::vector<entry_t>::iterator at__(int id);

    std::vector<entry_t> parts_;  // in id order; a null part marks a picture gone
    std::size_t filed_ = 0;
};

// An image file of the package, kept as raw bytes: read from a package,
// packed as the package stored them (its header alone is inflated, to
// place its pictures, and the save copies the bytes as they are). Pictures
// whose bytes are identical share one image part, so the part lists the ids
// of the pictures that show it.
class image_part_t : public xml_part_t {
public:
    // The kinds of image part.
    enum image_part_type_enum : int {
        bmp = 0, gif = 1, png = 2, tiff = 3, ico = 4, pcx = 5, jpeg = 6, emf = 7, wmf = 8, binary = 9,
    };

    // Creates its image_t component.
    explicit image_part_t(xml_part_t* parent);
    // The source's parent, class constants and raw bytes (the same buffer,
    // shared); no ids, no component, no content type or extension.
    image_part_t(const image_part_t& other);
    image_part_t& operator=(const image_part_t&) = delete;
    ~image_part_t() override;

    // True when the other part is an image part holding the very same buffer
    // (same address, same size) as this one, or a kept part (an image read
    // under a VML drawing) that holds it with the same content type.
    bool is_same_as(const xml_part_t* part) const override;
    // The content type and extension (with the dot) of kinds 0 to 9; null otherwise.
    const char* get_content_type_by_id(int id) const override;
    const char* get_file_extension_by_id(int id) const override;
    // From another image part: shares its buffer and takes its content type and
    // extension; from a kept part (an image read under a VML drawing): the
    // same, where this part has none of its own; from any other part: nothing.
    void set_from(const xml_part_t* part) override;
    // Hands the bytes to the model: under a worktable they become its
    // background picture, under a drawing part its drawing component places
    // them. True when the model took them (the picture id joins the set).
    bool data_handler() override;
    // The bytes go to the part's XML writer unchanged (the base's output).
    void output() const override;
    // True: nothing reads an image whole but what asks for its bytes.
    bool holds_packed_bytes() const override;

    using xml_part_t::get_content_type;
    // The content type of a kind 0 to 9; null otherwise.
    static const char* get_content_type(image_part_type_enum type);
    // The extension (with the dot) of a kind 0 to 9; ".image" otherwise.
    static const char* get_file_extension(image_part_type_enum type);
    // The content type of an image file kind as image detection numbers them
    // (1 BMP, 2 JPEG, 3 PNG, 4 GIF, 5 TIFF, 6 WMF, 7 EMF, 8 ICO); null otherwise.
    static const char* content_type_of_image(int image_type);
    // The extension (without the dot) of an image file kind 1 to 8; the part's
    // current extension otherwise.
    std::string_view file_extension_of_image(int image_type) const;

    // The ids of the pictures that show this image. Under a drawing part
    // they are filed in the drawing's index too (drawings_part_t::picture_part).
    void add_image_id(int id);
    void remove_image_id(int id);
    bool has_image_id(int id) const { return image_ids_.contains(id); }
    const std::unordered_set<int>& get_image_ids() const { return image_ids_; }

    // Replaces the raw bytes by a copy of size bytes; the caller keeps its buffer.
    void set_image_data(const char* bytes, size_t size);
    // Replaces the raw bytes by a shared buffer.
    void set_image_data(raw_buffer_t bytes, size_t size);
    // The raw bytes as an image takes them: shared, packed ones left packed.
    img::image_bytes_t image_bytes() const;
    // Replaces the raw bytes by those an image holds: shared when they are
    // held (packed ones stay packed), a caller's buffer copied.
    void set_image_bytes(const img::image_bytes_t& bytes);

    // The worktable of the drawing part that holds this image (the component of
    // the part's grandparent); null when there is none.
    worktable_t* get_worktable__() const;

    // Replaces the component by a fresh image_t and returns it.
    image_t* create_image__();

private:
    friend class drawings_part_t;

    // Files the part's ids in the index of the drawing part it now stands
    // under (null: it stands under none); they leave the index they were in.
    void file_pictures__(const std::shared_ptr<picture_parts_t>& index);
    // Takes the id out of the drawing's index where it names this part.
    void unfile_picture__(int id);

    std::unordered_set<int> image_ids_;
    // The index of the drawing part the part stands under; null under any
    // other part. Shared with the drawing, so that the part's ids leave it
    // whenever the part goes: also when the drawing goes with its children,
    // whose destruction follows that of the drawing's own members.
    std::shared_ptr<picture_parts_t> drawing_pictures_;
};

// A drawing part: the pictures of a sheet, each pointing to an image part.
class drawings_part_t : public xml_part_t {
public:
    // Creates its drawings_t component.
    explicit drawings_part_t(xml_part_t* parent);
    ~drawings_part_t() override;

    // Installs a drawings_part_xml for the xlsx format.
    void create_output_resolver(file_format_enum format) override;
    // True when the drawing has nothing to write: no image child shows a
    // picture and no anchor was kept as read.
    bool empty() const override;
    // Files a child; the pictures an image part shows join the drawing's index.
    void add_sub_part(std::unique_ptr<xml_part_t> part, bool at_front) override;
    // The child parts and the external relationships the kept anchors name.
    size_t get_rels_size(file_format_enum format) const override;
    // After an image child has been read: places the pictures whose anchors
    // name the child's read id on the worktable the drawing belongs to, and
    // drops those anchors. Other children, and a drawing outside a worktable,
    // change nothing.
    void handle_readin_subpart(xml_part_t* part) override;
    // What names a relationship that names nothing read is left out
    // (drawings_t::resolve_relationships).
    void handle_subparts_read() override;

    // Files a picture's image. Without an image part, creates a child image
    // part holding the bytes (shared as image_part_t::set_image_bytes takes
    // them), with the content type and extension of the image kind (1 to 8,
    // as image_part_t::content_type_of_image; any other kind is kept as
    // "application/octet-stream" with the extension "bin"). Then adds the
    // picture id to the image part (the given one or the new one) and
    // returns it (null when no image part could be made).
    image_part_t* set_image(int image_type, int picture_id, const img::image_bytes_t& bytes,
                            image_part_t* image_part);
    // The image child that shows the picture; null when none does. A lookup,
    // whatever the number of children.
    image_part_t* picture_part(int picture_id) const;

    // The external relationships (as read) that the kept anchors name, each
    // with the id it is saved under: "rId" numbers past those of the child
    // parts. Meaningful once the children have their ids for the save.
    std::vector<std::pair<relationship_t, std::string>> saved_external_relationships() const;

    // Takes in a second drawing of the same sheet, read apart with its
    // children (a sheet may name two): its children, anchors, pictures and
    // relationships join this drawing's, after them; its relationship ids
    // are renumbered past this drawing's. The other part is left empty.
    void join(drawings_part_t& other);

    // Replaces the component by a fresh drawings_t and returns it.
    drawings_t* create_drawings();
    drawings_t* get_drawings() const;

private:
    // The image child that shows each picture, kept by the image children
    // themselves as their ids come and go (image_part_t::add_image_id).
    std::shared_ptr<picture_parts_t> picture_parts_ = std::make_shared<picture_parts_t>();
};

}  // namespace kiv
