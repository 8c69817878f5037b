// Pictures placed on the sheets of one workbook. Each distinct image file is
// held once, shared by the pictures that show it; each picture has an id
// (3, 5, 7, ... never reused), the table id of its sheet, a purpose and an
// anchor. Rows and columns are 1-based; offsets are EMU, extents and
// absolute positions pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/include/coord.h"
#include "mta/table/utils/drawing/image/image.h"

namespace kiv::mta::image {

using image_id_t = int;

// 0 an ordinary picture of the sheet's drawing, 1 the sheet's background.
enum class table_image_purpose_enum : int { picture = 0, background = 1 };
// How a picture is anchored.
enum class image_anchor_type_enum : int { absolute = 0, one_cell = 1, two_cells = 2 };
// How a two-cell picture follows its cells (the drawing's editAs):
// 0 never moves, 1 moves without resizing, 2 moves and resizes.
enum class edit_as_enum : int { absolute = 0, oneCell = 1, twoCell = 2 };

// Drawing coordinates in EMU, 9525 to a pixel. A position or offset lies
// within min_coordinate..max_coordinate, an extent within 0..max_coordinate;
// every int count of pixels does.
inline constexpr std::int64_t emu_per_pixel = 9525;
inline constexpr std::int64_t min_coordinate = -27273042329600;
inline constexpr std::int64_t max_coordinate = 27273042316900;
inline constexpr bool is_coordinate(std::int64_t emu) { return emu >= min_coordinate && emu <= max_coordinate; }

// Anchored at two cells: the to cell holds the picture's bottom-right corner.
struct two_cell_region_t {
    int from_row = 0;
    int from_col = 0;
    int to_row = 0;
    int to_col = 0;
    std::int64_t from_row_offset = 0;
    std::int64_t from_col_offset = 0;
    std::int64_t to_row_offset = 0;
    std::int64_t to_col_offset = 0;
};

// Anchored at one cell with an extent (pixels); 0 by 0 takes scale x the
// image's pixel size.
struct one_cell_region_t {
    int row = 0;
    int col = 0;
    std::int64_t col_offset = 0;
    std::int64_t row_offset = 0;
    int width = 0;
    int height = 0;
    double scale = 1.0;
};

// At a position on the sheet (pixels) with an extent as one_cell_region_t.
struct absolute_region_t {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scale = 1.0;
};

// One picture placed on a sheet.
class table_image_t {
public:
    table_image_t(int table_id, std::shared_ptr<img::image_t> image, table_image_purpose_enum purpose);

    // Copies the region and mode; the anchor type stays as it is.
    void anchor_with_two_cells(const two_cell_region_t& region, edit_as_enum edit_as);
    // One-cell anchor; a 0 by 0 extent is filled from the scale.
    void anchor_with_one_cell(const one_cell_region_t& region);
    // Absolute anchor; a 0 by 0 extent is filled from the scale.
    void anchor_absolutely(const absolute_region_t& region);
    // A 0 by 0 extent becomes scale x the image's pixel size, truncated.
    void recalc_one_cell_region();
    void recalc_absolute_region();

    table_image_purpose_enum purpose() const { return purpose_; }
    image_anchor_type_enum anchor_type() const { return anchor_type_; }
    edit_as_enum edit_as() const { return edit_as_; }
    const two_cell_region_t& two_cell() const { return two_cell_; }
    const one_cell_region_t& one_cell() const { return one_cell_; }
    const absolute_region_t& absolute() const { return absolute_; }
    int table_id() const { return table_id_; }
    const std::shared_ptr<img::image_t>& image() const { return image_; }

    // The picture's name and its alternative text (description); empty when
    // none was given.
    const std::string& name() const { return name_; }
    const std::string& descr() const { return descr_; }
    void set_name(std::string name) { name_ = std::move(name); }
    void set_descr(std::string descr) { descr_ = std::move(descr); }

    // Lines inserted or deleted on its sheet: the anchor follows its cells
    // as the anchor kind and edit-as mode say. `rows` tells the axis; only
    // a picture whose cells on the other axis lie within band_a..band_b moves.
    // A two-cell anchor's end marker at offset 0 lies on the border after
    // the picture's last line: a line inserted there leaves the picture as
    // it is, and a band holds it when it holds the lines up to that border.
    // The marker itself stays as written (that line, offset 0).
    void insert_lines(bool rows, int band_a, int band_b, int at, int count);
    void delete_lines(bool rows, int band_a, int band_b, int first, int last);

private:
    friend class table_image_manager;

    // Whether the cells of the two-cell anchor on the axis across the edit
    // lie within band_a..band_b.
    bool within_band__(bool rows, int band_a, int band_b) const;

    table_image_purpose_enum purpose_;
    image_anchor_type_enum anchor_type_ = image_anchor_type_enum::two_cells;
    edit_as_enum edit_as_ = edit_as_enum::twoCell;
    two_cell_region_t two_cell_;
    one_cell_region_t one_cell_;
    absolute_region_t absolute_;
    int table_id_;
    std::shared_ptr<img::image_t> image_;
    std::string name_;
    std::string descr_;
    // The manager's links among the pictures of one sheet that show one
    // image: the pictures added just after and just before it (0: none).
    image_id_t newer_alike_ = 0;
    image_id_t older_alike_ = 0;
};

// The pictures of all sheets of one workbook. It takes no lock: its users
// serialise calls with mutex(), also calls coming through different sheets.
class table_image_manager {
public:
    using pictures_t = std::map<image_id_t, table_image_t>;

    table_image_manager() = default;
    table_image_manager(const table_image_manager&) = delete;
    table_image_manager& operator=(const table_image_manager&) = delete;
    ~table_image_manager();

    // The lock that users of a shared manager hold around their calls.
    std::mutex& mutex() { return mutex_; }

    // Each add loads the image (a stored equal image is reused), checks the
    // anchor and answers the new picture's id; -1 with a message when the
    // image cannot be loaded or the anchor is refused, changing nothing.
    // With `any_format` (bytes read from a package), bytes of a format the
    // image detection does not know (EMF, WMF, SVG, ...) are kept as they
    // are, without a pixel size: the anchor gives the picture its size.
    image_id_t add_image_with_two_cells(int table_id, edit_as_enum edit_as, std::string_view path, int from_row,
                                        int from_col, int to_row, int to_col, std::int64_t from_row_offset,
                                        std::int64_t from_col_offset, std::int64_t to_row_offset,
                                        std::int64_t to_col_offset);
    image_id_t add_mem_image_with_two_cells(int table_id, edit_as_enum edit_as, const char* bytes,
                                            std::uint32_t length, int from_row, int from_col, int to_row,
                                            int to_col, std::int64_t from_row_offset, std::int64_t from_col_offset,
                                            std::int64_t to_row_offset, std::int64_t to_col_offset,
                                            bool any_format = false);
    image_id_t add_image_with_one_cell(int table_id, std::string_view path, const one_cell_region_t& region);
    image_id_t add_mem_image_with_one_cell(int table_id, const char* bytes, std::uint64_t length,
                                           const one_cell_region_t& region, bool any_format = false);
    image_id_t add_absolute_image(int table_id, std::string_view path, const absolute_region_t& region);
    image_id_t add_absolute_memory_image(int table_id, const char* bytes, std::uint64_t length,
                                         const absolute_region_t& region, bool any_format = false);
    // The same with bytes held already (a package part's, packed or plain),
    // which the image shares rather than copies.
    image_id_t add_mem_image_with_two_cells(int table_id, edit_as_enum edit_as, const img::image_bytes_t& bytes,
                                            const two_cell_region_t& region, bool any_format = false);
    image_id_t add_mem_image_with_one_cell(int table_id, const img::image_bytes_t& bytes,
                                           const one_cell_region_t& region, bool any_format = false);
    image_id_t add_absolute_memory_image(int table_id, const img::image_bytes_t& bytes,
                                         const absolute_region_t& region, bool any_format = false);
    // Gives the sheet a new background picture, replacing its former one;
    // -1 when the image cannot be loaded.
    image_id_t set_background_picture(int table_id, std::string_view path);
    image_id_t set_background_picture(int table_id, const char* bytes, std::uint32_t length);
    image_id_t set_background_picture(int table_id, const img::image_bytes_t& bytes);
    // The sheet's background picture id, or -1.
    image_id_t get_backgroun_image_id(int table_id) const;

    // The sheet's pictures, background included.
    int image_count(int table_id) const;
    // The id of the sheet's index-th picture, or -1.
    image_id_t get_image_id(int table_id, int index) const;
    // Throw mta_error "No such image id." for an unknown id.
    image_anchor_type_enum get_anchor_type(image_id_t id) const;
    // The anchor cell (table id 0); 0, 0, 0 with a message for an absolute picture.
    coord_t get_anchor_cell(image_id_t id) const;
    // The position as (0, y, x); 0, 0, 0 with a message for a cell-anchored picture.
    coord_t get_absolute_coord(image_id_t id) const;

    // Removes the sheet's cell-anchored pictures anchored at the cell (the
    // background counts as anchored at 0, 0).
    void remove_image(int table_id, int row, int col);
    // Removes the sheet's absolute pictures at that position.
    void remove_absolute_image(int table_id, int x, int y);
    // Null when there is none.
    table_image_t* get_table_image_by_id(image_id_t id);
    const table_image_t* get_table_image_by_id(image_id_t id) const;
    // The sheet's index-th picture and its id; null past the end.
    table_image_t* get_table_image_by_index(int table_id, std::uint64_t index, image_id_t* id);
    const table_image_t* get_table_image_by_index(int table_id, std::uint64_t index, image_id_t* id) const;
    // "No such image id." when there is none.
    void delete_table_image_by_id(image_id_t id);
    // Nothing past the end.
    void delete_table_image_by_index(int table_id, std::uint64_t index);
    // Removes every picture of the sheet.
    void remove_table_image(int table_id);

    // Row and column edits of a sheet, band ends and lines in order as the
    // table checked them: its pictures follow their cells.
    void insert_row(int table_id, int first_col, int last_col, int row, int count);
    void delete_row(int table_id, int first_col, int last_col, int first_row, int last_row);
    void insert_col(int table_id, int first_row, int last_row, int col, int count);
    void delete_col(int table_id, int first_row, int last_row, int first_col, int last_col);

    // All pictures of all sheets, in id order (the order of every index).
    pictures_t::iterator begin() { return pictures_.begin(); }
    pictures_t::iterator end() { return pictures_.end(); }
    pictures_t::const_iterator begin() const { return pictures_.begin(); }
    pictures_t::const_iterator end() const { return pictures_.end(); }
    // Number of distinct images that pictures show.
    std::size_t stored_image_count() const { return store_.size(); }
    // Hands `take` the id of each picture of the same sheet that shows the
    // same image as `picture` (one of this manager's) and was added before
    // it, the newest first, until it answers true; answers that id, or -1
    // when it took none. A step is one lookup by id, however many pictures
    // other sheets or images have.
    template <typename F>
    image_id_t find_older_alike(const table_image_t& picture, F&& take) const {
        for (image_id_t id = picture.older_alike_; id != 0;) {
            if (take(id)) return id;
            const auto older = pictures_.find(id);
            id = older == pictures_.end() ? 0 : older->second.older_alike_;
        }
        return -1;
    }

    void set_image_path(const img::image_t* image, std::string_view path);
    // Empty when none was recorded.
    std::string_view get_image_path(const img::image_t* image) const;
    void clear_image_paths() { paths_.clear(); }

private:
    using shared_image = std::shared_ptr<img::image_t>;

    // How many pictures (of all sheets) show an image, and the newest of
    // them on the sheet that showed it first (0 when it shows it no more);
    // the newest on other sheets are in alike_.
    struct shown_t {
        std::size_t pictures = 0;
        int table_id = 0;
        image_id_t newest = 0;
    };
    // A sheet's pictures of one image.
    struct sheet_image_t {
        int table_id;
        const img::image_t* image;
        bool operator==(const sheet_image_t&) const = default;
    };
    struct sheet_image_hash {
        std::size_t operator()(const sheet_image_t& key) const noexcept {
            return std::hash<const img::image_t*>()(key.image) ^ (static_cast<std::size_t>(key.table_id) << 1);
        }
    };

    // Null with a message when the file or bytes hold no usable image.
    // Every image a picture shows comes through one of these two.
    shared_image load_image_(std::string_view path);
    shared_image load_memory_image_(const img::image_bytes_t& bytes, bool any_format = false);
    // A stored image equal to this one, or null.
    shared_image find__(const img::image_t& image) const;
    // A stored equal image, or the loaded one moved into a new shared image.
    shared_image share__(img::image_t&& loaded) const;
    // Stores the image of a picture just inserted, counts the picture and
    // links it as the newest of its sheet's pictures of the image.
    void save_image__(image_id_t id, table_image_t& picture);
    bool add_image_with_two_cells_(int table_id, const shared_image& image, two_cell_region_t region,
                                   edit_as_enum edit_as);
    bool add_image_with_one_cell_(int table_id, const shared_image& image, const one_cell_region_t& region);
    bool add_absolute_image_(int table_id, const shared_image& image, const absolute_region_t& region);
    image_id_t insert__(table_image_t&& picture);
    image_id_t set_background__(int table_id, const shared_image& image);
    // Removes the picture; its image leaves the store when no picture shows it.
    void erase__(pictures_t::iterator it);
    // Takes a picture about to go out of its sheet's pictures of its image.
    void unlink_alike__(const table_image_t& picture, shown_t& shown);
    const table_image_t& at__(image_id_t id) const;
    template <typename Self>
    static auto by_index__(Self& self, int table_id, std::uint64_t index, image_id_t* id)
        -> decltype(&self.pictures_.begin()->second);

    std::mutex mutex_;
    std::unordered_set<shared_image> store_;
    // The stored images by their key (image_t::get_key, the keyed hash of
    // their bytes, which packed bytes took at load: finding one inflates
    // nothing), one image per key, and how many pictures show each:
    // finding an image and dropping one no picture shows any more take no
    // walk over all pictures or images, and at most one comparison.
    std::unordered_map<std::uint64_t, shared_image> by_key_;
    std::unordered_map<const img::image_t*, shown_t> shown_;
    // The newest picture of each image on the sheets other than the one
    // that showed it first; the older ones follow it through their links
    // (table_image_t::older_alike_). An entry goes with the last of its
    // pictures, before the image can.
    std::unordered_map<sheet_image_t, image_id_t, sheet_image_hash> alike_;
    pictures_t pictures_;
    std::int64_t counter_ = 1;
    std::unordered_map<const img::image_t*, std::string> paths_;
};

}  // namespace kiv::mta::image
