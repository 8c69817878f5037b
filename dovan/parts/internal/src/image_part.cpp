/*
 * Stores image bytes as package parts and tracks which pictures of a drawing show them. An image
 * part holds a set of picture ids, and under a drawing the same ids are filed in a sorted index
 * shared with the drawing part, which finds the part for a picture. When a package is read,
 * data_handler passes the bytes to the model and records the id it gets back; set_image on the
 * drawing part attaches a picture to a new or existing image. Set and index must agree, so ids
 * change through add_image_id and remove_image_id, and a move between drawings goes through
 * file_pictures__.
 */
#include "dovan/parts/internal/src/image_part.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "dovan/core/components/src/drawings.h"
#include "dovan/core/components/src/image.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/xml/xl_xml/output/drawings_part_xml.h"

namespace kiv {

namespace {

// Indexed by image_part_type_enum.
constexpr const char* part_kind_types[] = {
    "image/bmp",  "image/gif",   "image/png",   "image/tiff",  "image/x-icon",
    "image/x-pcx", "image/jpeg", "image/x-emf", "image/x-wmf", "application/octet-stream"};
// Same order as the types above, since one kind indexes both tables. These carry the dot, unlike
// the file kind extensions below.
constexpr const char* part_kind_extensions[] = {".bmp",  ".gif",  ".png", ".tiff", ".ico",
                                                ".pcx", ".jpeg", ".emf", ".wmf",  ".bin"};
// Bounds the lookups in both tables, so a new kind needs an entry in each and a higher count.
constexpr int part_kind_count = 10;

// Indexed by image file kind minus 1.
constexpr const char* file_kind_types[] = {"image/bmp", "image/jpeg", "image/png",   "image/gif",
                                           "image/tiff", "image/x-wmf", "image/x-emf", "image/x-icon"};
// File kinds are ordered differently from part kinds: JPEG is file kind 2 but part kind 6, so a
// number of one sort must not index the tables of the other.
constexpr const char* file_kind_extensions[] = {"bmp", "jpeg", "png", "gif", "tiff", "wmf", "emf", "ico"};
constexpr int file_kind_count = 8;

}  // namespace

// ---- picture_parts_t ----

std::vector<picture_parts_t::entry_t>::iterator picture_parts_t::at__(int id) {
    // Gives the first entry whose id is not below the wanted one. That may be the end or an entry
    // with a higher id, so callers compare the id before using it.
    return std::lower_bound(parts_.begin(), parts_.end(), id,
                            [](const entry_t& entry, int wanted) { return entry.first < wanted; });
}

void picture_parts_t::file(int id, image_part_t* part) {
    // A new highest id needs no search: with 3 and 5 filed, 8 is simply appended. The comparison
    // is strict, so filing 5 again goes on to the search and cannot create a duplicate.
    if (parts_.empty() || parts_.back().first < id) {
        parts_.emplace_back(id, part);
        ++filed_;
        return;
    }
    const auto at = at__(id);
    if (at != parts_.end() && at->first == id) {
        // A marked entry is not counted in filed_, so reviving it raises the count, while
        // replacing one part by another leaves it alone.
        if (!at->second) ++filed_;
        at->second = part;
        return;
    }
    // Inserting at the lower bound keeps the ids sorted, which the binary searches depend on.
    parts_.insert(at, entry_t{id, part});
    ++filed_;
}

void picture_parts_t::unfile(int id, const image_part_t* part) {
    const auto at = at__(id);
    // The entry must name this very part. If file() has since given the id to another part, the
    // earlier holder may still list it and must not remove the newer entry when it is destroyed.
    if (!part || at == parts_.end() || at->first != id || at->second != part) return;
    at->second = nullptr;
    // The count drops before the sweep test below uses it. Marks at the end are popped at once, so
    // the last entry is a filed picture and file() can append after it.
    --filed_;
    while (!parts_.empty() && !parts_.back().second) parts_.pop_back();
    // Entries minus filed_ is the number of marks. With 10 entries and 4 filed, 6 marks outnumber
    // 4 and are erased; with 5 filed they stay. Sweeping this rarely spares shifting the array at
    // each removal.
    if (parts_.size() - filed_ > filed_) std::erase_if(parts_, [](const entry_t& entry) { return !entry.second; });
}

image_part_t* picture_parts_t::find(int id) const {
    const auto at = std::lower_bound(parts_.begin(), parts_.end(), id,
                                     [](const entry_t& entry, int wanted) { return entry.first < wanted; });
    // A marked entry returns its null part, the same answer as for an id that has no entry.
    return at != parts_.end() && at->first == id ? at->second : nullptr;
}

// ---- image_part_t ----

image_part_t::image_part_t(xml_part_t* parent) : xml_part_t(parent, *get_part_type_info(part_type::image)) {
    create_image__();
}

image_part_t::image_part_t(const image_part_t& other)
    : xml_part_t(other.get_parent(), *get_part_type_info(part_type::image)) {
    // Only the bytes are taken over. The index pointer starts out null, so the copy appears in no
    // drawing's index until file_pictures__ gives it one.
    set_image_bytes(other.image_bytes());
}

image_part_t::~image_part_t() {
    // The index is shared and can outlive this part, so the ids must leave it here or find() would
    // return a dangling pointer. Unfiling changes only the index, not the set being walked.
    for (int id : image_ids_) unfile_picture__(id);
}

void image_part_t::add_image_id(int id) {
    // The set takes the id even without an index; file_pictures__ files it later if the part comes
    // to stand under a drawing.
    image_ids_.insert(id);
    if (drawing_pictures_) drawing_pictures_->file(id, this);
}

void image_part_t::remove_image_id(int id) {
    if (image_ids_.erase(id) != 0) unfile_picture__(id);
}

void image_part_t::unfile_picture__(int id) {
    if (drawing_pictures_) drawing_pictures_->unfile(id, this);
}

void image_part_t::file_pictures__(const std::shared_ptr<picture_parts_t>& index) {
    if (index == drawing_pictures_) return;
    if (image_ids_.empty()) {  // a part just made
        drawing_pictures_ = index;
        return;
    }
    // In id order, so that each is an append where the index holds lower ids.
    std::vector<int> ids(image_ids_.begin(), image_ids_.end());
    std::sort(ids.begin(), ids.end());
    // The old entries must go while drawing_pictures_ still points to the old index, because
    // unfile_picture__ works through that member.
    for (int id : ids) unfile_picture__(id);
    drawing_pictures_ = index;
    // With a null index the part keeps its ids but is filed nowhere.
    if (drawing_pictures_)
        for (int id : ids) drawing_pictures_->file(id, this);
}

bool image_part_t::is_same_as(const xml_part_t* part) const {
    const auto* other = dynamic_cast<const image_part_t*>(part);
    // An entry kept as read under a part that cannot hold an image part (an
    // image a VML drawing names) is the same entry when it shares the buffer.
    if (!other) return part && part->get_type_id() == part_type::kept && xml_part_t::is_same_as(part);
    // Buffers are compared by identity, not content: equal images held in two separate buffers are
    // not the same here. A part without raw data matches no image part, itself included.
    return has_raw_data() && other->raw_identity() == raw_identity() && other->get_raw_size() == get_raw_size();
}

const char* image_part_t::get_content_type_by_id(int id) const {
    return id >= 0 && id < part_kind_count ? part_kind_types[id] : nullptr;
}

const char* image_part_t::get_file_extension_by_id(int id) const {
    return id >= 0 && id < part_kind_count ? part_kind_extensions[id] : nullptr;
}

void image_part_t::set_from(const xml_part_t* part) {
    const auto* other = dynamic_cast<const image_part_t*>(part);
    if (!other) {
        // The entry was read first as a kept part (an image a VML drawing
        // names): its bytes, content type and extension.
        if (part && part->get_type_id() == part_type::kept) xml_part_t::set_from(part);
        return;
    }
    if (other == this) return;
    // Going through image_bytes shares the buffer and leaves packed content packed. The picture
    // ids of both parts stay as they were.
    set_image_bytes(other->image_bytes());
    set_content_type(other->get_content_type());
    set_file_extension(other->file_extension());
}

bool image_part_t::data_handler() {
    xml_part_t* parent = get_parent();
    if (!parent || !has_raw_data()) return false;
    if (parent->get_type_id() == part_type::worktable) {
        auto* worktable = dynamic_cast<worktable_t*>(parent->get_component());
        // The id stays -1 when the parent has no worktable component. For a background only a
        // positive id means the picture was taken.
        const int id = worktable ? worktable->set_background_picture(image_bytes(), false) : -1;
        if (id > 0) add_image_id(id);
        return id > 0;
    }
    auto* drawing = dynamic_cast<drawings_t*>(parent->get_component());
    if (!drawing) return false;
    // Here only a negative id is a refusal; zero is recorded like any other id, unlike in the
    // background case above.
    const int id = drawing->set_image(*this);
    if (id < 0) return false;
    add_image_id(id);
    return true;
}

void image_part_t::output() const { xml_part_t::output(); }

bool image_part_t::holds_packed_bytes() const { return true; }

const char* image_part_t::get_content_type(image_part_type_enum type) {
    return type >= 0 && type < part_kind_count ? part_kind_types[type] : nullptr;
}

const char* image_part_t::get_file_extension(image_part_type_enum type) {
    return type >= 0 && type < part_kind_count ? part_kind_extensions[type] : ".image";
}

const char* image_part_t::content_type_of_image(int image_type) {
    // File kinds start at 1, hence the shift: kind 2 reads entry 1, "image/jpeg".
    return image_type >= 1 && image_type <= file_kind_count ? file_kind_types[image_type - 1] : nullptr;
}

std::string_view image_part_t::file_extension_of_image(int image_type) const {
    if (image_type >= 1 && image_type <= file_kind_count) return file_kind_extensions[image_type - 1];
    return file_extension();
}

void image_part_t::set_image_data(const char* bytes, size_t size) {
    // A null pointer clears the bytes, whatever size says.
    if (!bytes) {
        set_raw_data(nullptr, 0);
        return;
    }
    // The buffer is left uninitialised because the copy fills all of it. For size 0 there is
    // nothing to copy, and the part gets a non-null buffer of no length.
    raw_buffer_t copy = std::make_shared_for_overwrite<char[]>(size);
    if (size) std::memcpy(copy.get(), bytes, size);
    set_raw_data(std::move(copy), size);
}

void image_part_t::set_image_data(raw_buffer_t bytes, size_t size) { set_raw_data(std::move(bytes), size); }

img::image_bytes_t image_part_t::image_bytes() const {
    // Packed content is tested first, so that it is passed on as it is rather than as plain raw
    // data.
    if (const auto& packed = get_packed_content()) return img::image_bytes_t::shared(packed);
    if (!has_raw_data()) return {};
    return img::image_bytes_t::shared(get_shared_raw_data(), get_raw_size());
}

void image_part_t::set_image_bytes(const img::image_bytes_t& bytes) {
    // Packed content is passed on as it is. An owned buffer is shared through the aliasing
    // shared_ptr constructor, which keeps the owner alive while pointing at data; the const_cast
    // only fits the pointer to the buffer type. Bytes with no owner are copied, since nothing
    // would keep the caller's memory alive.
    if (bytes.packed)
        set_packed_content(bytes.packed);
    else if (bytes.owner)
        set_raw_data(raw_buffer_t(bytes.owner, const_cast<char*>(bytes.data)), static_cast<size_t>(bytes.size));
    else
        set_image_data(bytes.data, static_cast<size_t>(bytes.size));
}

worktable_t* image_part_t::get_worktable__() const {
    // The walk goes up exactly two levels, from the image to the drawing part and on to the
    // sheet's part.
    const xml_part_t* parent = get_parent();
    const xml_part_t* grandparent = parent ? parent->get_parent() : nullptr;
    return grandparent ? dynamic_cast<worktable_t*>(grandparent->get_component()) : nullptr;
}

image_t* image_part_t::create_image__() {
    auto component = std::make_unique<image_t>(*this);
    image_t* made = component.get();
    set_component(std::move(component));
    return made;
}

// ---- drawings_part_t ----

drawings_part_t::drawings_part_t(xml_part_t* parent)
    : xml_part_t(parent, *get_part_type_info(part_type::drawing)) {
    create_drawings();
}

drawings_part_t::~drawings_part_t() = default;

void drawings_part_t::create_output_resolver(file_format_enum format) {
    if (format == file_format_enum::xlsx) set_output_handler(std::make_unique<drawings_part_xml>(*this));
}

bool drawings_part_t::empty() const {
    const drawings_t* drawing = get_drawings();
    return picture_parts_->empty() && (!drawing || drawing->get_kept_anchors().empty());
}

void drawings_part_t::add_sub_part(std::unique_ptr<xml_part_t> part, bool at_front) {
    // Filing comes before the base call, because the move leaves part null. The cast relies on the
    // image type id being used by image_part_t objects alone.
    if (part && part->get_type_id() == part_type::image)
        static_cast<image_part_t*>(part.get())->file_pictures__(picture_parts_);
    xml_part_t::add_sub_part(std::move(part), at_front);
}

image_part_t* drawings_part_t::picture_part(int picture_id) const { return picture_parts_->find(picture_id); }

size_t drawings_part_t::get_rels_size(file_format_enum format) const {
    return xml_part_t::get_rels_size(format) + saved_external_relationships().size();
}

std::vector<std::pair<relationship_t, std::string>> drawings_part_t::saved_external_relationships() const {
    std::vector<std::pair<relationship_t, std::string>> saved;
    const drawings_t* drawing = get_drawings();
    if (!drawing) return saved;
    std::unordered_set<std::string> used;
    for (const auto& child : *get_child_parts())
        if (const char* id = child->get_read_id()) used.insert(id);
    // Numbering starts at the count of child ids and skips those in use: with children rId1 and
    // rId3 it starts at 2, tries rId3, finds it taken and settles on rId4.
    size_t number = used.size();
    // The ids the kept anchors name, and those the pictures read from the
    // drawing name (their links).
    std::unordered_set<std::string_view> named;
    // The set holds views of the ids, not copies; they stay valid because nothing in this method
    // changes the drawing.
    const auto add_named = [&named](const kept_xml_t& xml) {
        for (const kept_xml_t::hole_t& hole : xml.holes)
            if (hole.kind == kept_xml_t::hole_t::relationship) named.insert(hole.rel_id);
    };
    for (const kept_anchor_t& anchor : drawing->get_kept_anchors()) add_named(anchor.xml);
    for (const auto& child : *get_child_parts())
        if (const auto* image = child->get_type_id() == part_type::image ? dynamic_cast<const image_part_t*>(child.get())
                                                                         : nullptr)
            for (int id : image->get_image_ids())
                if (const drawing_anchor_t* read = drawing->read_picture(id)) add_named(read->picture);
    for (const relationship_t& item : drawing->get_external_relationships()) {
        // A relationship that no kept anchor or picture names is dropped from the save.
        if (!named.contains(item.id)) continue;
        std::string id;
        do id = "rId" + std::to_string(++number);
        while (used.contains(id));
        used.insert(id);
        saved.emplace_back(item, std::move(id));
    }
    return saved;
}

void drawings_part_t::handle_readin_subpart(xml_part_t* part) {
    auto* image = dynamic_cast<image_part_t*>(part);
    if (!image || image->get_type_id() != part_type::image) return;
    // Pictures are placed on a sheet, so a drawing under any other parent stops here.
    xml_part_t* parent = get_parent();
    if (!parent || parent->get_type_id() != part_type::worktable) return;
    if (drawings_t* drawing = get_drawings()) (void)drawing->place_read_pictures(*image);
}

void drawings_part_t::handle_subparts_read() {
    if (drawings_t* drawing = get_drawings()) drawing->resolve_relationships();
}

void drawings_part_t::join(drawings_part_t& other) {
    drawings_t* drawing = get_drawings();
    drawings_t* joining = other.get_drawings();
    // Joining a drawing to itself is refused: the loop below would append to the very list it
    // walks.
    if (!drawing || !joining || &other == this) return;
    // The ids the joining drawing used get numbers none of this drawing's has.
    std::unordered_set<std::string> used;
    for (const relationship_t& item : rels_items()) used.insert(item.id);
    for (const auto& child : *get_child_parts()) used.insert(child->get_original_read_id());
    for (const relationship_t& item : drawing->get_external_relationships()) used.insert(item.id);
    std::unordered_map<std::string, std::string> renamed;
    size_t number = 0;
    // An old id is given one new id, which later calls repeat, so relationships, children and
    // anchors still agree. If this drawing uses rId1 and rId2, the other's rId1 becomes rId3
    // wherever it is named. The returned reference stays valid as the map grows, since rehashing
    // does not move its elements.
    const auto rename = [&](const std::string& id) -> const std::string& {
        const auto found = renamed.find(id);
        if (found != renamed.end()) return found->second;
        std::string fresh;
        do fresh = "rId" + std::to_string(++number);
        while (used.contains(fresh));
        used.insert(fresh);
        return renamed.emplace(id, std::move(fresh)).first->second;
    };
    for (relationship_t item : other.rels_items()) {
        item.id = rename(item.id);
        rels_items().push_back(std::move(item));
    }
    std::vector<image_part_t*> images;
    for (const auto& child : *other.get_child_parts()) {
        // The child's id is read before it is overwritten, and goes through the same map as the
        // relationship items above.
        const std::string id = rename(child->get_original_read_id());
        child->set_original_read_id(id.c_str());
        child->set_read_id(id);
        if (child->get_type_id() == part_type::image) images.push_back(static_cast<image_part_t*>(child.get()));
    }
    // The children move between the lists directly, not through add_sub_part, so the images are
    // filed in this drawing's index separately afterwards.
    get_child_parts()->adopt_parts(*other.get_child_parts());
    // The pictures of the joining images move to this drawing's index.
    for (image_part_t* image : images) image->file_pictures__(picture_parts_);
    // Passing the same rename function lets the joined content refer to the ids given to the
    // children above.
    drawing->join(*joining, [&rename](const std::string& id) { return rename(id); });
}

image_part_t* drawings_part_t::set_image(int image_type, int picture_id, const img::image_bytes_t& bytes,
                                         image_part_t* image_part) {
    // With an image part given, bytes and image_type are not used: the picture just joins those
    // already sharing that part.
    if (!image_part) {
        image_part = static_cast<image_part_t*>(create_child_part(relationship_type::image, nullptr));
        if (!image_part) return nullptr;
        image_part->set_image_bytes(bytes);
        if (const char* type = image_part_t::content_type_of_image(image_type)) {
            image_part->set_content_type(type);
            image_part->set_file_extension(image_part->file_extension_of_image(image_type));
        } else {
            // A kind outside 1 to 8 has no content type of its own, so the bytes are stored as
            // generic binary data.
            image_part->set_content_type(image_part_t::get_content_type(image_part_t::binary));
            image_part->set_file_extension("bin");
        }
    }
    image_part->add_image_id(picture_id);
    return image_part;
}

drawings_t* drawings_part_t::create_drawings() {
    auto component = std::make_unique<drawings_t>(*this);
    // As with the other parts, the pointer is taken before ownership moves to the part.
    drawings_t* made = component.get();
    set_component(std::move(component));
    return made;
}

drawings_t* drawings_part_t::get_drawings() const { return static_cast<drawings_t*>(get_component()); }

}  // namespace kiv
