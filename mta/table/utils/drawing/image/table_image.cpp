/*
 * Places images on the sheets of a workbook and moves those pictures as rows and columns come and
 * go. A call that adds an image loads it, swaps it for an equal one already stored, checks the
 * anchor, and passes a new picture to insert__, which gives it an id and books the image. Removals
 * end in erase__, which undoes that booking and drops the image with its last picture. The store,
 * key index, paths, show counts and same-image chains must agree, so pictures_ should grow and
 * shrink through these two methods. Failures add a message or return -1 or null; a few lookups by
 * id throw.
 */
#include "mta/table/utils/drawing/image/table_image.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "common/include/errors.h"

namespace kiv::mta::image {

namespace {

bool in_sheet(int row, int col) { return is_valid_cell(row, col); }

// A 0 by 0 extent with a positive scale, or a non-zero extent; nothing negative.
bool valid_extent(int width, int height, double scale) {
    // Writing the test as !(scale >= 0) also refuses NaN, which scale < 0 would let through.
    if (width < 0 || height < 0 || !(scale >= 0)) return false;
    if (width == 0 && height == 0) return scale > 0;
    // A single zero side is refused, so 100 by 0 fails, while 100 by 50 passes even at scale 0,
    // because fill_extent ignores the scale once a side is set.
    return width != 0 && height != 0;
}

// scale x length truncated toward zero, kept within int.
int scaled(double scale, int length) {
    const double v = scale * length;
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined behaviour. Within the range the fraction is dropped: 0.5 x 333 gives 166.5, stored
    // as 166.
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Whether an extent that valid_extent accepted stays within int pixels once
// a 0 by 0 extent takes scale x the image's size (a larger one would be cut).
bool scaled_extent_fits(int width, int height, double scale, const img::image_t* image) {
    // An explicit extent needs no test, being int already, and without an image there is no size
    // to scale.
    if (width != 0 || height != 0 || !image) return true;
    const auto size = image->get_image_rect();
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    // The products are compared as doubles, before anything is cut to int. An infinite scale,
    // which valid_extent lets through, fails here for a 0 by 0 extent.
    return scale * size.width <= limit && scale * size.height <= limit;
}

void fill_extent(int& width, int& height, double scale, const img::image_t& image) {
    if (width != 0 || height != 0) return;
    const auto size = image.get_image_rect();
    width = scaled(scale, size.width);
    height = scaled(scale, size.height);
}

// The last line a two-cell anchor covers on one axis: its end marker's
// line, or the line before it when the picture ends on that line's top (or
// left) border, at offset 0. A picture over rows 12 to 13 ends on row 14 at
// offset 0: a row inserted at 14 leaves it, and a band of rows 12 to 13
// holds it.
int last_covered(int from, int to, std::int64_t to_offset) { return to_offset <= 0 && to > from ? to - 1 : to; }

// One line of an anchor (a cell and its offset into the cell) under a deletion.
void delete_line(int& line, std::int64_t& offset, int first, int last) {
    if (line > last) {
        line -= last - first + 1;
    } else if (line >= first) {
        line = first;
        offset = 0;
    }
}

}  // namespace

// ---- table_image_t ----

table_image_t::table_image_t(int table_id, std::shared_ptr<img::image_t> image, table_image_purpose_enum purpose)
    : purpose_(purpose), table_id_(table_id), image_(std::move(image)) {}

void table_image_t::anchor_with_two_cells(const two_cell_region_t& region, edit_as_enum edit_as) {
    two_cell_ = region;
    edit_as_ = edit_as;
}

void table_image_t::anchor_with_one_cell(const one_cell_region_t& region) {
    anchor_type_ = image_anchor_type_enum::one_cell;
    one_cell_ = region;
    // The extent is worked out in the member, so the region has to be stored first. The same order
    // holds in anchor_absolutely.
    recalc_one_cell_region();
}

void table_image_t::anchor_absolutely(const absolute_region_t& region) {
    anchor_type_ = image_anchor_type_enum::absolute;
    absolute_ = region;
    recalc_absolute_region();
}

void table_image_t::recalc_one_cell_region() {
    // Without an image the extent stays as given, since there is no pixel size to take.
    if (image_) fill_extent(one_cell_.width, one_cell_.height, one_cell_.scale, *image_);
}

void table_image_t::recalc_absolute_region() {
    if (image_) fill_extent(absolute_.width, absolute_.height, absolute_.scale, *image_);
}

// Tells whether the picture lies wholly inside the band of cells that shifts. The band runs across
// the other axis: for a row change it is a range of columns, so the column markers are tested. A
// picture that sticks out of the band on either side stays where it is. With a band of columns 2
// to 5, a picture from column 3 to column 6 at offset 0 covers columns 3 to 5 and counts as
// inside.
bool table_image_t::within_band__(bool rows, int band_a, int band_b) const {
    const auto& r = two_cell_;
    const int first = rows ? r.from_col : r.from_row;
    const int last = rows ? last_covered(r.from_col, r.to_col, r.to_col_offset)
                          : last_covered(r.from_row, r.to_row, r.to_row_offset);
    return first >= band_a && last <= band_b;
}

// Shifts the anchor for count lines inserted before line `at`, within the band band_a to band_b of
// the other axis. Backgrounds, absolute anchors and two-cell anchors with edit_as absolute do not
// move. The two axes share this code: `rows` picks which markers are changed and which are tested
// against the band.
void table_image_t::insert_lines(bool rows, int band_a, int band_b, int at, int count) {
    if (purpose_ != table_image_purpose_enum::picture || count <= 0) return;
    const int limit = rows ? max_rows : max_cols;
    // The sum is taken in long long so that a large count cannot overflow int, and is then held at
    // the limit of the axis.
    auto push = [&](int& line) { line = static_cast<int>(std::min<long long>(static_cast<long long>(line) + count, limit)); };
    if (anchor_type_ == image_anchor_type_enum::one_cell) {
        int& line = rows ? one_cell_.row : one_cell_.col;
        const int other = rows ? one_cell_.col : one_cell_.row;
        // A one-cell anchor has its size in pixels, so moving its cell is enough; the band test
        // needs just the one cell on the other axis.
        if (other >= band_a && other <= band_b && line >= at) push(line);
        return;
    }
    if (anchor_type_ != image_anchor_type_enum::two_cells || edit_as_ == edit_as_enum::absolute) return;
    auto& r = two_cell_;
    if (!within_band__(rows, band_a, band_b)) return;
    int& from = rows ? r.from_row : r.from_col;
    int& to = rows ? r.to_row : r.to_col;
    if (edit_as_ == edit_as_enum::twoCell) {  // moves and resizes with its cells
        // The last covered line decides whether the end moves, not the raw end marker. Take a
        // picture from row 12 to row 14 at offset 0. Inserting 2 rows at 12 moves both ends, to 14
        // and 16; at 13 the end alone moves, to 16, and the picture grows; at 14 nothing moves,
        // because row 13 is the last one covered.
        const int last = last_covered(from, to, rows ? r.to_row_offset : r.to_col_offset);
        if (from >= at) push(from);
        if (last >= at) push(to);
    } else if (from >= at) {  // moves, keeping its size
        push(from);
        push(to);
    }
}

// Shifts the anchor for the deletion of lines first to last, both included, with the same
// exemptions and band test as insert_lines. The picture itself is kept even when the cells under
// it go.
void table_image_t::delete_lines(bool rows, int band_a, int band_b, int first, int last) {
    if (purpose_ != table_image_purpose_enum::picture) return;
    if (anchor_type_ == image_anchor_type_enum::one_cell) {
        int& line = rows ? one_cell_.row : one_cell_.col;
        std::int64_t& offset = rows ? one_cell_.row_offset : one_cell_.col_offset;
        const int other = rows ? one_cell_.col : one_cell_.row;
        if (other >= band_a && other <= band_b) delete_line(line, offset, first, last);
        return;
    }
    if (anchor_type_ != image_anchor_type_enum::two_cells || edit_as_ == edit_as_enum::absolute) return;
    auto& r = two_cell_;
    if (!within_band__(rows, band_a, band_b)) return;
    int& from = rows ? r.from_row : r.from_col;
    int& to = rows ? r.to_row : r.to_col;
    std::int64_t& from_offset = rows ? r.from_row_offset : r.from_col_offset;
    std::int64_t& to_offset = rows ? r.to_row_offset : r.to_col_offset;
    if (edit_as_ == edit_as_enum::twoCell) {
        // The ends are treated separately, so the picture shrinks by the lines it loses: over rows
        // 4 to 10, deleting 5 to 7 leaves 4 to 7. When both ends fall in the deleted range they
        // meet at `first` with offset 0, and the picture stays in the table with no height or
        // width on that axis.
        delete_line(from, from_offset, first, last);
        delete_line(to, to_offset, first, last);
    } else {
        // The end follows by as many lines as the start moved, which keeps the span. With rows 10
        // to 13, deleting 8 to 9 gives 8 to 11, and deleting 9 to 11 gives 9 to 12. When the start
        // lies above the deleted range the difference is 0 and neither end moves.
        const int before = from;
        delete_line(from, from_offset, first, last);
        to -= before - from;
    }
}

// ---- table_image_manager ----

table_image_manager::~table_image_manager() = default;

// Looks for a stored image with the same bytes. The key narrows the search to one candidate and
// the full comparison settles it, so two images whose keys collide are not taken for each other.
// An image without bytes has nothing to be found by and matches none.
table_image_manager::shared_image table_image_manager::find__(const img::image_t& image) const {
    if (!image.has_bytes()) return nullptr;
    // Equal keys mean equal bytes but for chance: the one image of the key
    // is compared once, and another one is a new image.
    const auto found = by_key_.find(image.get_key());
    return found != by_key_.end() && *found->second == image ? found->second : nullptr;
}

// Returns the stored image when an equal one exists and drops the loaded one; otherwise the loaded
// image moves into a new shared object. That object is not in the store yet: save_image__ puts it
// there once a picture shows it, so a refused anchor leaves nothing behind.
table_image_manager::shared_image table_image_manager::share__(img::image_t&& loaded) const {
    if (auto stored = find__(loaded)) return stored;
    return std::make_shared<img::image_t>(std::move(loaded));
}

// Null means failure, with the reason already added as a message, so callers just return -1.
table_image_manager::shared_image table_image_manager::load_image_(std::string_view path) {
    if (path.empty()) {
        add_msg("The image file name cannot be empty.");
        return nullptr;
    }
    img::image_t loaded;
    if (!loaded.load_from_file(path)) {
        std::string msg = "Failed to load file: " + std::string(path);
        runtime_message::get().add_msg(msg);
        return nullptr;
    }
    return share__(std::move(loaded));
}

table_image_manager::shared_image table_image_manager::load_memory_image_(const img::image_bytes_t& bytes,
                                                                          bool any_format) {
    if (bytes.empty()) {
        add_msg("The image cannot be empty.");
        return nullptr;
    }
    // The bytes are recognised (a caller's buffer copied, bytes held already
    // shared, packed ones left packed) and shown as a stored image when one
    // is equal (one of an unknown format, kept from a package, only where
    // any is taken).
    img::image_t loaded;
    // Bytes of an unknown format stay in the image, which keeps them as they are.
    if (!loaded.load(bytes) && !(any_format && loaded.has_bytes())) {
        add_msg("Failed to load memory image.");
        return nullptr;
    }
    return share__(std::move(loaded));
}

// Books a picture just placed in pictures_: stores its image, counts the picture, and puts it at
// the head of the chain of pictures that show the same image on the same sheet. The chain runs
// through older_alike_ and newer_alike_, which hold ids, with 0 for no neighbour. If pictures 2, 4
// and 6 show one image on a sheet, the newest is 6, which points back to 4, and 4 to 2.
void table_image_manager::save_image__(image_id_t id, table_image_t& picture) {
    picture.newer_alike_ = 0;
    picture.older_alike_ = 0;
    const shared_image& image = picture.image();
    if (!image) return;
    // The first image of a key stays the one found by it.
    if (store_.insert(image).second && image->has_bytes()) by_key_.emplace(image->get_key(), image);
    // The entry is found by the image's address, so it must be gone before the image is freed;
    // erase__ sees to that.
    shown_t& shown = shown_[image.get()];
    image_id_t* newest = &shown.newest;
    // The sheet that shows the image first keeps its chain head in the shown_ entry itself.
    // Another sheet showing the same image gets its head in alike_, under the sheet and image
    // together, starting at 0 for an empty chain.
    if (shown.pictures++ == 0)
        shown.table_id = picture.table_id();
    else if (shown.table_id != picture.table_id())
        newest = &alike_.try_emplace(sheet_image_t{picture.table_id(), image.get()}, 0).first->second;
    // The former head and the new picture are linked both ways before the head is overwritten,
    // since its old value is the neighbour's id.
    if (*newest != 0) {
        picture.older_alike_ = *newest;
        pictures_.find(*newest)->second.newer_alike_ = id;
    }
    *newest = id;
}

// Takes a picture out of its chain by joining its two neighbours. From the chain 2, 4, 6, removing
// 4 links 2 and 6 to each other; removing 6 makes 4 the newest, with no newer neighbour. The
// picture must still hold its links, so this runs before it is erased.
void table_image_manager::unlink_alike__(const table_image_t& picture, shown_t& shown) {
    if (picture.older_alike_ != 0) pictures_.find(picture.older_alike_)->second.newer_alike_ = picture.newer_alike_;
    if (picture.newer_alike_ != 0) {
        pictures_.find(picture.newer_alike_)->second.older_alike_ = picture.older_alike_;
        return;
    }
    // The newest: the next older one takes its place.
    if (picture.table_id() == shown.table_id) {
        shown.newest = picture.older_alike_;
        return;
    }
    const auto newest = alike_.find(sheet_image_t{picture.table_id(), picture.image().get()});
    if (newest == alike_.end()) return;
    // An emptied chain loses its alike_ entry, so none stays behind under the address of an image
    // that may be freed.
    if (picture.older_alike_ != 0)
        newest->second = picture.older_alike_;
    else
        alike_.erase(newest);
}

// Gives the picture the id two above the counter and stores it. The booking works on the element
// inside pictures_, not on the argument, because the chain links are written into the picture. The
// add methods return counter_ as the new id, so it must be set here and read before another
// insertion.
image_id_t table_image_manager::insert__(table_image_t&& picture) {
    const auto id = static_cast<image_id_t>(counter_ + 2);
    save_image__(id, pictures_.emplace(id, std::move(picture)).first->second);
    counter_ = id;
    return id;
}

bool table_image_manager::add_image_with_two_cells_(int table_id, const shared_image& image, two_cell_region_t region,
                                                    edit_as_enum edit_as) {
    // Two opposite corners may come in either order, and the axes are put right separately.
    // Offsets travel with their line: from row 9 at offset 100 to row 4 at offset 20 becomes row 4
    // at 20 to row 9 at 100. The later shifts rely on from not lying after to.
    if (region.to_row < region.from_row) {
        std::swap(region.from_row, region.to_row);
        std::swap(region.from_row_offset, region.to_row_offset);
    }
    if (region.to_col < region.from_col) {
        std::swap(region.from_col, region.to_col);
        std::swap(region.from_col_offset, region.to_col_offset);
    }
    if (!in_sheet(region.from_row, region.from_col) || !in_sheet(region.to_row, region.to_col) ||
        !is_coordinate(region.from_row_offset) || !is_coordinate(region.from_col_offset) ||
        !is_coordinate(region.to_row_offset) || !is_coordinate(region.to_col_offset)) {
        add_msg("Incorrect cell parameters for inserting image.");
        return false;
    }
    table_image_t picture(table_id, image, table_image_purpose_enum::picture);
    picture.anchor_with_two_cells(region, edit_as);
    insert__(std::move(picture));
    return true;
}

bool table_image_manager::add_image_with_one_cell_(int table_id, const shared_image& image,
                                                   const one_cell_region_t& region) {
    // The tests run left to right, so scaled_extent_fits sees just extents that valid_extent
    // accepted. It needs the image, which is why the image is loaded before the region is checked.
    if (!in_sheet(region.row, region.col) || !is_coordinate(region.row_offset) || !is_coordinate(region.col_offset) ||
        !valid_extent(region.width, region.height, region.scale) ||
        !scaled_extent_fits(region.width, region.height, region.scale, image.get())) {
        add_msg("Incorrect image size or scaling factor.");
        return false;
    }
    table_image_t picture(table_id, image, table_image_purpose_enum::picture);
    picture.anchor_with_one_cell(region);
    insert__(std::move(picture));
    return true;
}

bool table_image_manager::add_absolute_image_(int table_id, const shared_image& image,
                                              const absolute_region_t& region) {
    if (region.x < 0 || region.y < 0 || !valid_extent(region.width, region.height, region.scale) ||
        !scaled_extent_fits(region.width, region.height, region.scale, image.get())) {
        add_msg("Incorrect image dimensions or scaling factor.");
        return false;
    }
    table_image_t picture(table_id, image, table_image_purpose_enum::picture);
    // Anchoring also fills in a 0 by 0 extent from the image, so the picture is complete before it
    // is stored.
    picture.anchor_absolutely(region);
    insert__(std::move(picture));
    return true;
}

image_id_t table_image_manager::add_image_with_two_cells(int table_id, edit_as_enum edit_as, std::string_view path,
                                                         int from_row, int from_col, int to_row, int to_col,
                                                         std::int64_t from_row_offset, std::int64_t from_col_offset,
                                                         std::int64_t to_row_offset, std::int64_t to_col_offset) {
    const auto image = load_image_(path);
    if (!image) return -1;
    const two_cell_region_t region{from_row,        from_col,        to_row,        to_col,
                                   from_row_offset, from_col_offset, to_row_offset, to_col_offset};
    // The helper answers true only after insert__ has run, so counter_ is then this picture's id.
    return add_image_with_two_cells_(table_id, image, region, edit_as) ? static_cast<image_id_t>(counter_) : -1;
}

image_id_t table_image_manager::add_mem_image_with_two_cells(int table_id, edit_as_enum edit_as, const char* bytes,
                                                             std::uint32_t length, int from_row, int from_col,
                                                             int to_row, int to_col, std::int64_t from_row_offset,
                                                             std::int64_t from_col_offset, std::int64_t to_row_offset,
                                                             std::int64_t to_col_offset, bool any_format) {
    const two_cell_region_t region{from_row,        from_col,        to_row,        to_col,
                                   from_row_offset, from_col_offset, to_row_offset, to_col_offset};
    return add_mem_image_with_two_cells(table_id, edit_as, img::image_bytes_t::borrowed(bytes, length), region,
                                        any_format);
}

image_id_t table_image_manager::add_mem_image_with_two_cells(int table_id, edit_as_enum edit_as,
                                                             const img::image_bytes_t& bytes,
                                                             const two_cell_region_t& region, bool any_format) {
    // The image is loaded before the region is judged, so when both are bad the message is about
    // the image.
    const auto image = load_memory_image_(bytes, any_format);
    if (!image) return -1;
    return add_image_with_two_cells_(table_id, image, region, edit_as) ? static_cast<image_id_t>(counter_) : -1;
}

image_id_t table_image_manager::add_image_with_one_cell(int table_id, std::string_view path,
                                                        const one_cell_region_t& region) {
    const auto image = load_image_(path);
    if (!image) return -1;
    return add_image_with_one_cell_(table_id, image, region) ? static_cast<image_id_t>(counter_) : -1;
}

image_id_t table_image_manager::add_mem_image_with_one_cell(int table_id, const char* bytes, std::uint64_t length,
                                                            const one_cell_region_t& region, bool any_format) {
    return add_mem_image_with_one_cell(table_id, img::image_bytes_t::borrowed(bytes, length), region, any_format);
}

image_id_t table_image_manager::add_mem_image_with_one_cell(int table_id, const img::image_bytes_t& bytes,
                                                            const one_cell_region_t& region, bool any_format) {
    const auto image = load_memory_image_(bytes, any_format);
    if (!image) return -1;
    return add_image_with_one_cell_(table_id, image, region) ? static_cast<image_id_t>(counter_) : -1;
}

image_id_t table_image_manager::add_absolute_image(int table_id, std::string_view path,
                                                   const absolute_region_t& region) {
    const auto image = load_image_(path);
    if (!image) return -1;
    return add_absolute_image_(table_id, image, region) ? static_cast<image_id_t>(counter_) : -1;
}

image_id_t table_image_manager::add_absolute_memory_image(int table_id, const char* bytes, std::uint64_t length,
                                                          const absolute_region_t& region, bool any_format) {
    return add_absolute_memory_image(table_id, img::image_bytes_t::borrowed(bytes, length), region, any_format);
}

image_id_t table_image_manager::add_absolute_memory_image(int table_id, const img::image_bytes_t& bytes,
                                                          const absolute_region_t& region, bool any_format) {
    const auto image = load_memory_image_(bytes, any_format);
    if (!image) return -1;
    return add_absolute_image_(table_id, image, region) ? static_cast<image_id_t>(counter_) : -1;
}

// Replaces the sheet's background and returns the new id; the former id is no longer valid. The
// former one is looked up before the insertion, as afterwards the search could find the new
// picture.
image_id_t table_image_manager::set_background__(int table_id, const shared_image& image) {
    const image_id_t former = get_backgroun_image_id(table_id);
    table_image_t picture(table_id, image, table_image_purpose_enum::background);
    picture.anchor_with_two_cells(two_cell_region_t{}, edit_as_enum::twoCell);
    const image_id_t id = insert__(std::move(picture));
    // The former background goes last. When both show the same shared image, its count goes from 1
    // to 2 and back to 1, so the image keeps its place in the store and its path; erasing first
    // would drop both.
    if (former >= 0) erase__(pictures_.find(former));
    return id;
}

image_id_t table_image_manager::set_background_picture(int table_id, std::string_view path) {
    // An empty path gives -1 without a message, where load_image_ would add one.
    if (path.empty()) return -1;
    const auto image = load_image_(path);
    return image ? set_background__(table_id, image) : -1;
}

image_id_t table_image_manager::set_background_picture(int table_id, const char* bytes, std::uint32_t length) {
    if (!bytes) return -1;
    return set_background_picture(table_id, img::image_bytes_t::borrowed(bytes, length));
}

image_id_t table_image_manager::set_background_picture(int table_id, const img::image_bytes_t& bytes) {
    // No bytes at all is refused silently, while a buffer of length 0 goes on to
    // load_memory_image_, which adds a message.
    if (!bytes.data && !bytes.packed) return -1;
    const auto image = load_memory_image_(bytes);
    return image ? set_background__(table_id, image) : -1;
}

image_id_t table_image_manager::get_backgroun_image_id(int table_id) const {
    for (const auto& [id, picture] : pictures_) {
        if (picture.table_id() == table_id && picture.purpose() == table_image_purpose_enum::background) return id;
    }
    return -1;
}

// Counts backgrounds along with placed pictures, as by_index__ does, so indexes run from 0 to this
// count less 1.
int table_image_manager::image_count(int table_id) const {
    return static_cast<int>(std::count_if(pictures_.begin(), pictures_.end(),
                                          [&](const auto& p) { return p.second.table_id() == table_id; }));
}

// Serves the const and the plain lookup with one loop: Self carries the constness, and the return
// type takes it from pictures_. The index counts down over this sheet's pictures alone: with
// pictures on sheets 1, 2, 1, index 1 of sheet 1 is the third. `id` may be null and is written on
// a hit only. Removing a picture shifts the indexes after it.
template <typename Self>
auto table_image_manager::by_index__(Self& self, int table_id, std::uint64_t index, image_id_t* id)
    -> decltype(&self.pictures_.begin()->second) {
    for (auto& [pid, picture] : self.pictures_) {
        if (picture.table_id() != table_id) continue;
        if (index-- == 0) {
            if (id) *id = pid;
            return &picture;
        }
    }
    return nullptr;
}

table_image_t* table_image_manager::get_table_image_by_index(int table_id, std::uint64_t index, image_id_t* id) {
    return by_index__(*this, table_id, index, id);
}

const table_image_t* table_image_manager::get_table_image_by_index(int table_id, std::uint64_t index,
                                                                   image_id_t* id) const {
    return by_index__(*this, table_id, index, id);
}

image_id_t table_image_manager::get_image_id(int table_id, int index) const {
    // Refused before the cast, which would turn -1 into a huge unsigned index.
    if (index < 0) return -1;
    image_id_t id = -1;
    return get_table_image_by_index(table_id, static_cast<std::uint64_t>(index), &id) ? id : -1;
}

// Lookup for the getters that have no way to report a missing picture in their result: an unknown
// id throws mta_error, unlike get_table_image_by_id, which returns null.
const table_image_t& table_image_manager::at__(image_id_t id) const {
    auto it = pictures_.find(id);
    if (it == pictures_.end()) throw mta_error("No such image id.");
    return it->second;
}

image_anchor_type_enum table_image_manager::get_anchor_type(image_id_t id) const { return at__(id).anchor_type(); }

coord_t table_image_manager::get_anchor_cell(image_id_t id) const {
    const table_image_t& picture = at__(id);
    switch (picture.anchor_type()) {
        case image_anchor_type_enum::two_cells: return {0, picture.two_cell().from_row, picture.two_cell().from_col};
        case image_anchor_type_enum::one_cell: return {0, picture.one_cell().row, picture.one_cell().col};
        // The fallback has the same value as an anchor at row 0, column 0, so a caller has to
        // check get_anchor_type to tell them apart.
        default: add_msg("This image is not anchored with cells."); return {0, 0, 0};
    }
}

coord_t table_image_manager::get_absolute_coord(image_id_t id) const {
    const table_image_t& picture = at__(id);
    if (picture.anchor_type() != image_anchor_type_enum::absolute) {
        add_msg("This image is not absolutely anchored.");
        return {0, 0, 0};
    }
    // The vertical position comes first, in the place where get_anchor_cell puts the row: x 30, y
    // 40 gives {0, 40, 30}.
    return {0, picture.absolute().y, picture.absolute().x};
}

table_image_t* table_image_manager::get_table_image_by_id(image_id_t id) {
    auto it = pictures_.find(id);
    return it == pictures_.end() ? nullptr : &it->second;
}

const table_image_t* table_image_manager::get_table_image_by_id(image_id_t id) const {
    auto it = pictures_.find(id);
    return it == pictures_.end() ? nullptr : &it->second;
}

void table_image_manager::erase__(pictures_t::iterator it) {
    // A copy of the pointer, not a reference: it keeps the image alive after the picture is gone,
    // and its address and key are still needed below.
    const shared_image image = it->second.image();
    const auto shown = image ? shown_.find(image.get()) : shown_.end();
    // The chain is mended while the picture and its links still exist.
    if (shown != shown_.end()) unlink_alike__(it->second, shown->second);
    pictures_.erase(it);
    if (!image) return;
    // An image no picture shows leaves the store: saved files carry no orphan media.
    if (shown != shown_.end() && --shown->second.pictures > 0) return;
    if (shown != shown_.end()) shown_.erase(shown);
    store_.erase(image);
    // Paths are found by address, so an entry left behind could be picked up by a later image
    // placed at the same address.
    paths_.erase(image.get());
    if (image->has_bytes()) {
        const auto found = by_key_.find(image->get_key());
        // The key may belong to a different image that was stored first, and that image's entry
        // must stay.
        if (found != by_key_.end() && found->second == image) by_key_.erase(found);
    }
}

void table_image_manager::remove_image(int table_id, int row, int col) {
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const table_image_t& p = it->second;
        bool hit = false;
        if (p.table_id() == table_id) {
            if (p.anchor_type() == image_anchor_type_enum::two_cells) {
                hit = p.two_cell().from_row == row && p.two_cell().from_col == col;
            } else if (p.anchor_type() == image_anchor_type_enum::one_cell) {
                hit = p.one_cell().row == row && p.one_cell().col == col;
            }
        }
        // The following position is taken first because erase__ invalidates `it`. It removes no
        // other picture, so `next` stays good.
        auto next = std::next(it);
        if (hit) erase__(it);
        it = next;
    }
}

void table_image_manager::remove_absolute_image(int table_id, int x, int y) {
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const table_image_t& p = it->second;
        const bool hit = p.table_id() == table_id && p.anchor_type() == image_anchor_type_enum::absolute &&
                         p.absolute().x == x && p.absolute().y == y;
        auto next = std::next(it);
        if (hit) erase__(it);
        it = next;
    }
}

void table_image_manager::delete_table_image_by_id(image_id_t id) {
    auto it = pictures_.find(id);
    if (it == pictures_.end()) {
        add_msg("No such image id.");
        return;
    }
    erase__(it);
}

void table_image_manager::delete_table_image_by_index(int table_id, std::uint64_t index) {
    image_id_t id = -1;
    // An index past the end does nothing and adds no message, unlike an unknown id above.
    if (get_table_image_by_index(table_id, index, &id)) erase__(pictures_.find(id));
}

void table_image_manager::remove_table_image(int table_id) {
    // The ids are gathered first, so that nothing is erased from pictures_ while the range loop
    // walks it.
    std::vector<image_id_t> ids;
    for (const auto& [id, picture] : pictures_) {
        if (picture.table_id() == table_id) ids.push_back(id);
    }
    for (image_id_t id : ids) erase__(pictures_.find(id));
}

// For rows the band is a range of columns: pictures wholly within first_col to last_col move, so
// inserting cells in part of a sheet leaves the rest in place. The column versions pass false and
// a band of rows.
void table_image_manager::insert_row(int table_id, int first_col, int last_col, int row, int count) {
    for (auto& [id, p] : pictures_) {
        if (p.table_id() == table_id) p.insert_lines(true, first_col, last_col, row, count);
    }
}

void table_image_manager::delete_row(int table_id, int first_col, int last_col, int first_row, int last_row) {
    for (auto& [id, p] : pictures_) {
        if (p.table_id() == table_id) p.delete_lines(true, first_col, last_col, first_row, last_row);
    }
}

void table_image_manager::insert_col(int table_id, int first_row, int last_row, int col, int count) {
    for (auto& [id, p] : pictures_) {
        if (p.table_id() == table_id) p.insert_lines(false, first_row, last_row, col, count);
    }
}

void table_image_manager::delete_col(int table_id, int first_row, int last_row, int first_col, int last_col) {
    for (auto& [id, p] : pictures_) {
        if (p.table_id() == table_id) p.delete_lines(false, first_row, last_row, first_col, last_col);
    }
}

void table_image_manager::set_image_path(const img::image_t* image, std::string_view path) {
    if (image) paths_[image] = std::string(path);
}

// The view points into the stored string, so it ends when the path is set again or the image's
// last picture is removed. An image without a path gives an empty view.
std::string_view table_image_manager::get_image_path(const img::image_t* image) const {
    auto it = paths_.find(image);
    return it == paths_.end() ? std::string_view{} : std::string_view(it->second);
}

}  // namespace kiv::mta::image
