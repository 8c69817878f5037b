// The worktable object's pictures, hyperlinks and sheet protection, and the
// worksheet object's operations of those kinds, which forward to it. The
// workbook's picture manager, the sheet's hyperlink manager and the
// worktable component do the work; this layer checks arguments, takes the
// locks and turns exceptions into messages.
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "common/include/coord.h"
#include "common/include/errors.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "interface/worktable_ops.h"
#include "mta/table/utils/drawing/image/table_image.h"

namespace kiv {

namespace {

using interface_detail::invalid_utf8;
using interface_detail::ordered_range;
using interface_detail::valid_col;
using interface_detail::valid_row;
using mta::image::image_anchor_type_enum;

// Shared by the three functions that add a picture; each tests for null before it builds a
// std::string from the path.
constexpr const char* null_image_path = "The image file cannot be empty.";
constexpr const char* no_such_image = "No such image id.";

// The counterpart of refuse for functions that return an image id. Its -1 equals the fallback
// these functions give locked__, so a caller tests one value for a refused argument and a failed
// call alike.
int refuse_image(const char* message) {
    add_msg(message);
    return -1;
}

// The public protection bits in the order of the model's: public bit k
// becomes model bit protect_bit[k].
constexpr std::array<int, 15> protect_bit{0, 1, 2, 3, 10, 11, 12, 5, 6, 7, 8, 9, 13, 4, 14};

// Translates by moving single bits. For items = 17, unless that is one of the two whole values,
// bits 0 and 4 are set; they become bits 0 and 10, giving 1 + 1024 = 1025.
int model_protect_items(int items) {
    // Two whole values stand apart: everything but selecting cells, and everything.
    if (items == PROTECT_DEFAULT) return 0xfffc;
    // The whole values must be tested ahead of the loop: the table covers model bits 0 to 14, each
    // once, so the loop can reach 0x7fff at most and never sets bit 15, which both whole values
    // carry.
    if (items == PROTECT_ALL) return 0xffff;
    int model = 0;
    // Public bits from 15 upwards have no entry in the table and are ignored; items = 0 gives 0.
    for (size_t k = 0; k < protect_bit.size(); ++k)
        if (items & (1 << k)) model |= 1 << protect_bit[k];
    return model;
}

// Removes the sheet's pictures (its background aside) that `chosen` picks,
// with their parts; the picture manager's lock is taken here.
template <class F>
void remove_sheet_pictures(worktable_t& sheet, F&& chosen) {
    auto& images = sheet.get_image_manager();
    // The ids are gathered first and removed in a second pass, because removing a picture while
    // walking the manager would disturb the walk.
    std::vector<int> ids;
    {
        // Held only for the gathering. The removal below starts with the lock released, and the
        // fallback takes it again for each picture it deletes, so widening this block would lock
        // the same mutex twice.
        const std::lock_guard lock(images.mutex());
        for (const auto& [id, picture] : images)
            if (picture.table_id() == sheet.get_table_id() &&
                picture.purpose() == mta::image::table_image_purpose_enum::picture && chosen(picture))
                ids.push_back(id);
    }
    for (int id : ids)
        if (!sheet.remove_image_by_id(id)) {
            // A picture without parts of its own leaves the manager alone.
            const std::lock_guard lock(images.mutex());
            images.delete_table_image_by_id(id);
        }
}

}  // namespace

// ---- pictures ----

int iWorktable_impl::add_cell_image(const char* path, int row1, int col1, int row2, int col2) {
    // Checked before the path is copied into a std::string, which must not be built from null.
    if (!path) return refuse_image(null_image_path);
    const range_t cells = ordered_range(row1, col1, row2, col2);
    // The anchor ends at the top-left corner of the cell after the range.
    const long long to_row = static_cast<long long>(cells.last.row) + 1;
    // Widened before adding 1, so that a last row or column equal to the largest int cannot
    // overflow ahead of the range check. For a range covering rows 2 to 4, to_row is 5.
    const long long to_col = static_cast<long long>(cells.last.col) + 1;
    // The corners are ordered, so a valid first corner also keeps the last one from being too
    // small; only the upper end needs its own test. An end equal to max_rows or max_cols is still
    // accepted, since it lies one past the last covered cell.
    if (!valid_row(cells.first.row) || !valid_col(cells.first.col) || to_row > max_rows || to_col > max_cols)
        return refuse_image("Row or column is out of range.");
    const std::string file(path);
    return locked__(-1, [&] {
        // The casts back to int lose nothing, because both ends have just been found to be within
        // the sheet's limits.
        return m_worktable.add_image_with_two_cells(mta::image::edit_as_enum::twoCell, file, cells.first.row,
                                                    cells.first.col, static_cast<int>(to_row),
                                                    static_cast<int>(to_col), 0, 0, 0, 0, nullptr);
    });
}

int iWorktable_impl::add_image_with_one_cell(const char* path, int row, int col, int cx, int cy, double scale,
                                             int col_offset, int row_offset) {
    if (!path) return refuse_image(null_image_path);
    const std::string file(path);
    return locked__(-1, [&] {
        // Position, size, scale and offsets go to the worktable as given. This layer tests only
        // the path and returns the worktable's answer, or -1 if the call fails.
        return m_worktable.add_image_with_one_cell(file, row, col, cx, cy, scale, col_offset, row_offset, nullptr);
    });
}

int iWorktable_impl::add_absolute_image(const char* path, int x, int y, int cx, int cy, double scale) {
    if (!path) return refuse_image(null_image_path);
    const std::string file(path);
    return locked__(-1, [&] { return m_worktable.add_absolute_image(file, x, y, cx, cy, scale, nullptr); });
}

// The manager holds the pictures of the whole workbook, so the count is asked for by table id. The
// manager's mutex is taken inside locked__, after the locks that one takes; the picture functions
// here keep this order, and reversing it in one of them could deadlock.
int iWorktable_impl::image_num() const {
    return locked__(0, [&] {
        auto& images = m_worktable.get_image_manager();
        const std::lock_guard lock(images.mutex());
        return images.image_count(m_worktable.get_table_id());
    });
}

// The index counts among this sheet's pictures, while the id that comes back is what the anchor
// queries and delete_image expect. A result of -1 may also mean that the call failed.
int iWorktable_impl::get_image_id(int index) const {
    return locked__(-1, [&] {
        auto& images = m_worktable.get_image_manager();
        const std::lock_guard lock(images.mutex());
        return images.get_image_id(m_worktable.get_table_id(), index);
    });
}

int iWorktable_impl::image_anchor_type(int id) const {
    return locked__(0, [&] {
        auto& images = m_worktable.get_image_manager();
        const std::lock_guard lock(images.mutex());
        // Shifted by one so that 0 stays free for a failed call: an anchor type stored as 0 is
        // reported as 1.
        return static_cast<int>(images.get_anchor_type(id)) + 1;
    });
}

bool iWorktable_impl::get_anchored_cell(int id, int* row, int* col) const {
    return locked__(false, [&] {
        auto& images = m_worktable.get_image_manager();
        const std::lock_guard lock(images.mutex());
        // Pictures anchored by one cell and by two cells both pass. For an absolute one the call
        // returns false with a message and does not write the outputs.
        if (images.get_anchor_type(id) == image_anchor_type_enum::absolute)
            return refuse("This image is not anchored with cells.");
        const coord_t cell = images.get_anchor_cell(id);
        if (row) *row = cell.row;
        if (col) *col = cell.col;
        return true;
    });
}

bool iWorktable_impl::get_absolute_coord(int id, int* x, int* y) const {
    return locked__(false, [&] {
        auto& images = m_worktable.get_image_manager();
        const std::lock_guard lock(images.mutex());
        // The opposite test to get_anchored_cell: of the two functions, exactly one accepts a
        // given anchor type.
        if (images.get_anchor_type(id) != image_anchor_type_enum::absolute)
            return refuse("This image is not absolutely anchored.");
        const coord_t position = images.get_absolute_coord(id);
        // The position travels in a coord_t, with x in the column field and y in the row field;
        // exchanging the two would swap the axes for the caller.
        if (x) *x = position.col;
        if (y) *y = position.row;
        return true;
    });
}

void iWorktable_impl::delete_image(int id) {
    locked__(0, [&] {
        auto& images = m_worktable.get_image_manager();
        // Both facts are copied out under the lock, and the picture pointer is not used after the
        // lock is released, since the record could be gone by then.
        int table_id = 0;
        bool background = false;
        {
            const std::lock_guard lock(images.mutex());
            const mta::image::table_image_t* picture = images.get_table_image_by_id(id);
            // The function returns void, so the -1 is dropped and the message is the only sign
            // that the id was unknown.
            if (!picture) return refuse_image(no_such_image);
            table_id = picture->table_id();
            background = picture->purpose() == mta::image::table_image_purpose_enum::background;
        }
        // Ids are unique in the workbook: the picture may sit on another
        // sheet, whose worktable holds its parts.
        worktable_t* owner = &m_worktable;
        // The search runs only when the picture is not on this sheet. If there is no workbook or
        // no sheet has the table id, owner stays null and the picture is deleted from the manager
        // directly.
        if (table_id != m_worktable.get_table_id()) {
            owner = nullptr;
            if (const workbook_t* workbook = m_worksheet.get_iworkbook_impl().get_workbook())
                for (worktable_t* sheet : workbook->get_all_worktables())
                    if (sheet->get_table_id() == table_id) owner = sheet;
        }
        // A background is taken off by its sheet's own function and not by id. One whose owner was
        // not found falls to the next branch, where the test for a null owner comes first and
        // keeps remove_image_by_id from being called through it.
        if (background && owner) {
            owner->remove_background();
        } else if (!owner || !owner->remove_image_by_id(id)) {
            // A picture without parts of its own leaves the manager alone.
            const std::lock_guard lock(images.mutex());
            images.delete_table_image_by_id(id);
        }
        return 0;
    });
}

void iWorktable_impl::remove_image(int row, int col) {
    locked__(0, [&] {
        // Removes every picture of this sheet that matches, not just the first; if none does,
        // nothing happens and no message is added here.
        remove_sheet_pictures(m_worktable, [&](const mta::image::table_image_t& picture) {
            // The type is looked at before the accessor that belongs to it. A two-cell picture
            // matches by its starting corner alone: one that starts at row 2 and reaches row 5 is
            // found at 2 and not at 3. Absolute pictures never match.
            switch (picture.anchor_type()) {
                case image_anchor_type_enum::two_cells:
                    return picture.two_cell().from_row == row && picture.two_cell().from_col == col;
                case image_anchor_type_enum::one_cell:
                    return picture.one_cell().row == row && picture.one_cell().col == col;
                default: return false;
            }
        });
        return 0;
    });
}

void iWorktable_impl::remove_absolute_image(int x, int y) {
    locked__(0, [&] {
        remove_sheet_pictures(m_worktable, [&](const mta::image::table_image_t& picture) {
            // The type test comes first, so absolute() is not asked of a picture anchored by
            // cells. Both coordinates must be exactly equal.
            return picture.anchor_type() == image_anchor_type_enum::absolute && picture.absolute().x == x &&
                   picture.absolute().y == y;
        });
        return 0;
    });
}

// ---- hyperlinks ----

bool iWorktable_impl::add_hyperlink(const char* text, int row1, int col1, int row2, int col2) {
    if (!text) return refuse("The hyperlink text cannot be empty.");
    if (invalid_utf8(text)) return false;
    const range_t range = ordered_range(row1, col1, row2, col2);
    // Both corners are checked after ordering, so the whole range must lie inside the table; a
    // link is not trimmed to fit.
    if (!valid_row(range.first.row) || !valid_row(range.last.row) || !valid_col(range.first.col) ||
        !valid_col(range.last.col))
        return refuse("The row or column for setting hyperlink is out of range.");
    const std::string copy(text);
    return locked__(false, [&] { return m_worktable.get_hyperlink_manager().add(range, copy); });
}

int iWorktable_impl::hyperlink_num() const {
    return locked__(0, [&] { return static_cast<int>(m_worktable.get_hyperlink_manager().size()); });
}

int iWorktable_impl::hyperlink_index(int row, int col) const {
    return locked__(-1, [&] {
        const auto& links = m_worktable.get_hyperlink_manager();
        const size_t found = links.find(row, col);
        // The manager reports "not found" as an index equal to its size. That becomes -1, which is
        // also what a failed call returns.
        return found == links.size() ? -1 : static_cast<int>(found);
    });
}

const char* iWorktable_impl::hyperlink(int index, int* row1, int* col1, int* row2, int* col2) const {
    // The return type is spelled out because the lambda returns nullptr on one path and a
    // character pointer on the other, and those would not deduce to one type.
    return locked__(static_cast<const char*>(nullptr), [&]() -> const char* {
        const auto& links = m_worktable.get_hyperlink_manager();
        // The sign is tested before the cast to the unsigned size_t. A bad index gives null
        // without a message from here and leaves the outputs alone.
        if (index < 0 || static_cast<size_t>(index) >= links.size()) return nullptr;
        const auto i = static_cast<size_t>(index);
        // The bounds are copied, but the text returned with them is not: the caller reads it after
        // the locks are released, so it must be done with it before the link is deleted.
        const range_t range = links.get_range(i);
        if (row1) *row1 = range.first.row;
        if (col1) *col1 = range.first.col;
        if (row2) *row2 = range.last.row;
        if (col2) *col2 = range.last.col;
        // The record's own string: its text ends in a terminator.
        return links.location(i).data();
    });
}

bool iWorktable_impl::delete_hyperlink(int index) {
    return locked__(false, [&] {
        auto& links = m_worktable.get_hyperlink_manager();
        if (index < 0 || static_cast<size_t>(index) >= links.size()) return false;
        // The number of links drops by one here, so an index obtained earlier has to be looked up
        // again before its next use.
        links.erase(static_cast<size_t>(index));
        return true;
    });
}

// ---- protection ----

bool iWorktable_impl::is_protected() const {
    return locked__(false, [&] { return m_worktable.is_protected(); });
}

bool iWorktable_impl::protect(SheetProtectEnum items, const char* password) {
    const int model = model_protect_items(static_cast<int>(items));
    const std::string copy = password ? password : "";
    // A null password is passed on as null and an empty one as an empty string, so the worktable
    // can tell them apart although copy is empty in both cases.
    return locked__(false, [&] { return m_worktable.protect(model, password ? copy.c_str() : nullptr); });
}

void iWorktable_impl::unprotect() {
    locked__(0, [&] {
        m_worktable.unprotect();
        return 0;
    });
}

bool iWorktable_impl::protect_range(int row1, int col1, int row2, int col2) {
    const range_t range = ordered_range(row1, col1, row2, col2);
    // The corners may come in any order. Whether the range is acceptable is left to the worktable,
    // whose answer is returned.
    return locked__(false, [&] { return m_worktable.protect_range(range); });
}

bool iWorktable_impl::set_editable_range(int row1, int col1, int row2, int col2) {
    const range_t range = ordered_range(row1, col1, row2, col2);
    return locked__(false, [&] { return m_worktable.set_editable_range(range); });
}

int iWorktable_impl::editable_range_count() const {
    return locked__(0, [&] { return m_worktable.editable_range_count(); });
}

// The four output pointers go straight to the worktable, which fills them; hyperlink, by contrast,
// writes its outputs in this layer.
const char* iWorktable_impl::get_editable_range(int index, int* row1, int* col1, int* row2, int* col2) const {
    return locked__(static_cast<const char*>(nullptr),
                    [&] { return m_worktable.get_editable_range(index, row1, col1, row2, col2); });
}

bool iWorktable_impl::delete_editable_range(int index) {
    return locked__(false, [&] { return m_worktable.delete_editable_range(index); });
}

// ---- the worksheet object ----

int iWorksheet_impl::add_cell_image(const char* path, int row1, int col1, int row2, int col2) {
    // This and the functions below take no locks and check nothing themselves: the worktable
    // object behind m_cells does both, so a check added there covers callers of either object.
    return m_cells->add_cell_image(path, row1, col1, row2, col2);
}
int iWorksheet_impl::add_image_with_two_cells(const char* path, int row1, int col1, int row2, int col2, int, int,
                                              int, int) {
    // The four unnamed arguments have no effect. row2 and col2 name the last covered cell, as in
    // add_cell_image, and not the cell after it.
    return m_cells->add_cell_image(path, row1, col1, row2, col2);
}
int iWorksheet_impl::add_image_with_one_cell(const char* path, int row, int col, int cx, int cy, double scale,
                                             int col_offset, int row_offset) {
    return m_cells->add_image_with_one_cell(path, row, col, cx, cy, scale, col_offset, row_offset);
}
int iWorksheet_impl::add_absolute_image(const char* path, int x, int y, int cx, int cy, double scale) {
    return m_cells->add_absolute_image(path, x, y, cx, cy, scale);
}
int iWorksheet_impl::image_num() const { return m_cells->image_num(); }
int iWorksheet_impl::get_image_id(int index) const { return m_cells->get_image_id(index); }
int iWorksheet_impl::image_anchor_type(int id) const { return m_cells->image_anchor_type(id); }
bool iWorksheet_impl::get_anchored_cell(int id, int* row, int* col) { return m_cells->get_anchored_cell(id, row, col); }
bool iWorksheet_impl::get_absolute_coord(int id, int* x, int* y) { return m_cells->get_absolute_coord(id, x, y); }
void iWorksheet_impl::delete_image(int id) { m_cells->delete_image(id); }
void iWorksheet_impl::remove_image(int row, int col) { m_cells->remove_image(row, col); }
void iWorksheet_impl::remove_absolute_image(int x, int y) { m_cells->remove_absolute_image(x, y); }

bool iWorksheet_impl::add_hyperlink(const char* text, int row1, int col1, int row2, int col2) {
    return m_cells->add_hyperlink(text, row1, col1, row2, col2);
}
int iWorksheet_impl::hyperlink_num() const { return m_cells->hyperlink_num(); }
int iWorksheet_impl::hyperlink_index(int row, int col) const { return m_cells->hyperlink_index(row, col); }
const char* iWorksheet_impl::hyperlink(int index, int* row1, int* col1, int* row2, int* col2) {
    // The pointer is passed through without a copy, so it lasts no longer than the link's own
    // record.
    return m_cells->hyperlink(index, row1, col1, row2, col2);
}
bool iWorksheet_impl::delete_hyperlink(int index) { return m_cells->delete_hyperlink(index); }

bool iWorksheet_impl::is_protected() const { return m_cells->is_protected(); }
bool iWorksheet_impl::protect(SheetProtectEnum items, const char* password) {
    return m_cells->protect(items, password);
}
void iWorksheet_impl::unprotect() { m_cells->unprotect(); }
bool iWorksheet_impl::protect_range(int row1, int col1, int row2, int col2) {
    return m_cells->protect_range(row1, col1, row2, col2);
}
bool iWorksheet_impl::set_editable_range(int row1, int col1, int row2, int col2) {
    return m_cells->set_editable_range(row1, col1, row2, col2);
}
int iWorksheet_impl::editable_range_count() const { return m_cells->editable_range_count(); }
const char* iWorksheet_impl::get_editable_range(int index, int* row1, int* col1, int* row2, int* col2) const {
    return m_cells->get_editable_range(index, row1, col1, row2, col2);
}
bool iWorksheet_impl::delete_editable_range(int index) { return m_cells->delete_editable_range(index); }

}  // namespace kiv
