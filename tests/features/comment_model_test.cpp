// Comments under many row and column edits: after each random insertion or
// deletion (across the sheet or in a band) every comment is where a plain
// model of the edits puts it, and no other is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "features/features_util.h"

namespace {

using kiv::mta::Table;
using kiv::test::range;

// Comment texts by cell (column, row): the order in which the store lists them.
using comment_model_t = std::map<std::pair<int, int>, std::string>;

struct comment_edit_t {
    enum kind_t { insert_rows, delete_rows, insert_cols, delete_cols } kind;
    int band_first, band_last;  // columns of a row edit, rows of a column edit
    int first, last;            // lines inserted at first (last - first + 1 of them), or deleted
};

// Moves the model's comments as the edit moves their cells: those in the
// band and behind the edited lines move, those on deleted lines or pushed
// past the table's end go.
void cm_apply(comment_model_t& model, const comment_edit_t& e, int rows, int cols) {
    const bool row_edit = e.kind == comment_edit_t::insert_rows || e.kind == comment_edit_t::delete_rows;
    const bool insert = e.kind == comment_edit_t::insert_rows || e.kind == comment_edit_t::insert_cols;
    const int count = e.last - e.first + 1;
    const int limit = row_edit ? rows : cols;
    comment_model_t out;
    for (const auto& [cell, text] : model) {
        auto [col, row] = cell;
        int& line = row_edit ? row : col;
        const int across = row_edit ? col : row;
        if (across >= e.band_first && across <= e.band_last && line >= e.first) {
            if (insert) {
                line += count;
                if (line > limit) continue;
            } else {
                if (line <= e.last) continue;
                line -= count;
            }
        }
        out.emplace(std::pair(col, row), text);
    }
    model = std::move(out);
}

bool cm_run(Table& t, const comment_edit_t& e) {
    switch (e.kind) {
        case comment_edit_t::insert_rows: return t.insert_row(e.band_first, e.band_last, e.first, e.last - e.first + 1);
        case comment_edit_t::delete_rows: return t.delete_row(e.band_first, e.band_last, e.first, e.last);
        case comment_edit_t::insert_cols: return t.insert_col(e.band_first, e.band_last, e.first, e.last - e.first + 1);
        default: return t.delete_col(e.band_first, e.band_last, e.first, e.last);
    }
}

std::string cm_text(const comment_edit_t& e) {
    static const char* const names[] = {"insert rows", "delete rows", "insert columns", "delete columns"};
    return std::string(names[e.kind]) + " " + std::to_string(e.first) + ".." + std::to_string(e.last) + " in band " +
           std::to_string(e.band_first) + ".." + std::to_string(e.band_last);
}

void cm_expect_same(const Table& t, const comment_model_t& model, const std::string& step) {
    const auto& comments = t.get_comments();
    ASSERT_EQ(comments.size(), model.size()) << step;
    const std::vector<kiv::coord_t> cells = comments.get_comment_coords();
    ASSERT_EQ(cells.size(), model.size()) << step;
    auto expected = model.begin();
    for (const kiv::coord_t& cell : cells) {
        const auto& [col, row] = expected->first;
        ASSERT_TRUE(cell.row == row && cell.col == col && comments.get_text(row, col) == expected->second)
            << step << ": found " << comments.get_text(cell.row, cell.col) << " at row " << cell.row << ", column "
            << cell.col << ", expected " << expected->second << " at row " << row << ", column " << col;
        ++expected;
    }
}

// `count` comments over `columns` columns of a table of rows x cols, then
// `edits` random edits, checked against the model after every
// `check_every`-th edit and the last.
void cm_random_edits(int rows, int cols, int count, int columns, int edits, int check_every, unsigned seed) {
    Table t(kiv::Rect<long long>{}, rows, cols);
    std::mt19937 gen(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    comment_model_t model;
    while (static_cast<int>(model.size()) < count) {
        const int row = pick(1, rows), col = pick(2, 1 + columns);
        const std::string text = "note " + std::to_string(model.size());
        if (!model.emplace(std::pair(col, row), text).second) continue;
        t.get_comments().add(row, col, text, model.size() % 2 ? "Ann" : "Bob");
    }
    cm_expect_same(t, model, "before the edits");
    for (int step = 0; step < edits; ++step) {
        comment_edit_t e{};
        e.kind = static_cast<comment_edit_t::kind_t>(pick(0, 3));
        const bool row_edit = e.kind <= comment_edit_t::delete_rows;
        const int lines = row_edit ? rows : cols, across = row_edit ? cols : rows;
        // Across the sheet half the time, else in a band.
        if (pick(0, 1) == 0) {
            e.band_first = 1;
            e.band_last = across;
        } else {
            e.band_first = pick(1, across);
            e.band_last = pick(e.band_first, across);
        }
        e.first = pick(1, lines);
        e.last = std::min(lines, e.first + pick(0, 3));
        const std::string step_text = "step " + std::to_string(step) + ": " + cm_text(e);
        ASSERT_TRUE(cm_run(t, e)) << step_text << ": " << kiv::test::last_message();
        cm_apply(model, e, rows, cols);
        if (step % check_every == check_every - 1 || step + 1 == edits) cm_expect_same(t, model, step_text);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// 102 comments over two columns once hung the second row edit.
TEST(CommentModel, CommentsOverTwoColumnsSurviveRowEdits) {
    Table t(kiv::Rect<long long>{}, 400, 20);
    comment_model_t model;
    for (int i = 0; i < 102; ++i) {
        const int row = i / 2 + 1, col = 2 + i % 2;
        model.emplace(std::pair(col, row), "note " + std::to_string(i));
        t.get_comments().add(row, col, model[{col, row}], "Ann");
    }
    for (const comment_edit_t& e : {comment_edit_t{comment_edit_t::insert_rows, 1, 20, 1, 1},
                                    comment_edit_t{comment_edit_t::insert_rows, 1, 20, 3, 4},
                                    comment_edit_t{comment_edit_t::delete_rows, 1, 20, 2, 2}}) {
        ASSERT_TRUE(cm_run(t, e)) << cm_text(e);
        cm_apply(model, e, 400, 20);
        cm_expect_same(t, model, cm_text(e));
    }
}

TEST(CommentModel, CommentsOverSeveralColumnsFollowRandomEdits) {
    cm_random_edits(120, 12, 102, 5, 100, 1, 49);
}

// Under AddressSanitizer (an unoptimised build) a quarter of them, 2,500
// over a quarter of the rows, keeps the test to a second or two.
#if defined(__SANITIZE_ADDRESS__)
constexpr int cm_large_rows = 1000, cm_large_count = 2500;
#else
constexpr int cm_large_rows = 4000, cm_large_count = 10000;
#endif

TEST(CommentModel, TenThousandCommentsFollowRandomEdits) {
    cm_random_edits(cm_large_rows, 40, cm_large_count, 30, 100, 10, 4949);
}

}  // namespace
