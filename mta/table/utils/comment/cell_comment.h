// The cell comments (notes) of one sheet: at most one per cell, each a
// formatted text with an author and a visible flag, and the sheet's list of
// comment authors in order of first use. Rows and columns are 1-based.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/include/coord.h"
#include "mta/table/cell/rich_text.h"

namespace kiv::mta {
class Table;
}

namespace kiv::mta::utils {

// How a note's box is drawn (its colours, shadow, size, ...) as a file gave
// it. The sheet's drawing reader makes it and its writer reads it; this store
// only keeps it with the comment.
struct note_box;

class cell_comment {
public:
    struct comment_t {
        rich_text text;
        int author = -1;  // position in the author list; -1 without an author
        bool visible = false;
        // Where the note's box is drawn, as the file gave it (the drawing's
        // eight comma-separated numbers); empty: the default place.
        std::string anchor;
        // The box as the file drew it; null: the default box.
        std::shared_ptr<const note_box> box;
    };

    // An empty store bounded by the table's row and column counts.
    explicit cell_comment(const Table& table);
    cell_comment(const cell_comment&) = delete;
    cell_comment& operator=(const cell_comment&) = delete;
    ~cell_comment();

    const Table& table() const { return *table_; }

    // Replaces any comment of the cell by a hidden one with a copy of the
    // text; a null author gives the comment no author.
    void add(int row, int col, const rich_text& text, const char* author);
    // The same with a text of one run without a font of its own.
    void add(int row, int col, std::string_view text, const char* author);
    // Removes the cell's comment, if any.
    void erase(int row, int col);
    // Removes every comment inside the range.
    void erase(const range_t& range);
    // Sets the visible flag of the cell's comment, if any.
    void show(int row, int col, bool visible);
    // Sets the box position of the cell's comment, if any.
    void set_anchor(int row, int col, std::string_view anchor);
    // Sets how the box of the cell's comment is drawn, if the cell has one.
    void set_box(int row, int col, std::shared_ptr<const note_box> box);

    // The comment's text; null when the cell has none.
    const rich_text* richtext(int row, int col) const;
    // The comment's plain text; empty when the cell has none.
    std::string get_text(int row, int col) const;
    // The comment's author; empty without a comment or an author.
    std::string_view get_author(int row, int col) const;
    // The comment's author position; -1 without a comment or an author.
    int get_author_id(int row, int col) const;
    // The comment's visible flag; false without a comment.
    bool visible(int row, int col) const;
    // The comment's box position; empty without a comment or a position.
    std::string_view anchor(int row, int col) const;
    // How the comment's box is drawn; null without a comment or a box of its own.
    const note_box* box(int row, int col) const;
    // Every author name in list order; authors are never removed.
    std::vector<std::string_view> get_authors() const;
    // The commented cells inside the table (table id 0), by column, then row.
    std::vector<coord_t> get_comment_coords() const;
    // Number of comments.
    std::size_t size() const;

    // Cells of the range are deleted: their comments go and the comments to
    // the right of it (left) or below it (up), within the range's rows or
    // columns, close the gap. The boxes of the notes there follow the lines
    // they are anchored to, as they do for inserted cells.
    void shift_left(const range_t& range) { shift_left_or_up__(range, true); }
    void shift_up(const range_t& range) { shift_left_or_up__(range, false); }
    // Empty cells are inserted at the range: the comments there and to the
    // right (right) or below (down), within the range's rows or columns,
    // move away by its width or height; those pushed off the table are dropped.
    void shift_right(const range_t& range) { shift_right_or_down__(range, true); }
    void shift_down(const range_t& range) { shift_right_or_down__(range, false); }

private:
    // The comments of one column by row.
    using column_t = std::map<int, std::unique_ptr<comment_t>>;
    // Comments taken out of the store, each with its column and its entry
    // (row and record), so that moving one allocates nothing.
    using taken_t = std::vector<std::pair<int, column_t::node_type>>;

    // The author's position, appending a new name; -1 for null.
    int add_author__(const char* name);
    comment_t* find__(int row, int col) const;
    // Takes every comment of rows r1..r2 and columns c1..c2 out of the
    // store into `out`, by column, then row.
    void take__(int r1, int c1, int r2, int c2, taken_t& out);
    // Puts a comment at a cell, replacing any there.
    void put__(int row, int col, std::unique_ptr<comment_t> record);
    // Puts a comment taken out back at a cell, replacing any there.
    void put__(int row, int col, column_t::node_type entry);
    // The box anchors of the notes whose cells lie in the band (columns
    // band_first..band_last for a row edit, rows for a column edit), each
    // edge line mapped by `move` (see shift_left_or_up__ and
    // shift_right_or_down__).
    template <typename Move>
    void move_anchors__(bool rows, int band_first, int band_last, Move move);
    void shift_left_or_up__(const range_t& range, bool left);
    void shift_right_or_down__(const range_t& range, bool right);

    std::deque<std::string> authors_;
    // Keys view the names held in authors_, which never move.
    std::unordered_map<std::string_view, int> author_index_;
    // The comments by column; a column without comments has no entry.
    std::map<int, column_t> columns_;
    std::size_t count_ = 0;
    // The comments an edit moves; kept between edits with its room.
    taken_t moving_;
    const Table* table_;
};

}  // namespace kiv::mta::utils
