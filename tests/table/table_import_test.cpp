// The batched store of imported rows leaves a table as storing each row at
// once does: random rows of every kind, styles, formulas, gaps and repeated
// rows, over more rows than one batch holds.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/include/errors.h"
#include "mta/table/table_import.h"

namespace {

using kiv::mta::cell_raw_t;
using kiv::mta::error_value_enum;
using kiv::mta::imported_row_cells;
using kiv::mta::imported_rows_store;
using kiv::mta::Table;

// One row of random cells in ascending columns of 1..8.
imported_row_cells random_row(std::mt19937& rng, int row, std::vector<std::string>& texts, int text_id) {
    imported_row_cells out;
    for (int col = 1; col <= 8; ++col) {
        if (col > 5 && rng() % 4 == 0) continue;
        cell_raw_t c;
        c.row = row;
        c.col = col;
        // Column 4 has long runs of two styles, longer than some batches.
        c.style_id = col == 4 ? 1 + (row / 300) % 2 : rng() % 5 == 0 ? 1 : 0;
        // Columns 1-3 and 5 mostly keep one kind, so that long runs form.
        const unsigned pick = (col <= 3 || col == 5) && rng() % 32 ? col : rng() % 9;
        switch (pick) {
        case 0: break;  // a styled or empty cell without value
        case 1: c.kind = 1, c.value = int(rng() % 1000); break;
        case 2: c.kind = 3, c.value = double(rng() % 1000) / 8; break;
        case 3: c.kind = 4, c.value = text_id; break;
        case 4: c.kind = 2, c.value = static_cast<long long>(5000000000LL + rng() % 10); break;
        case 5: c.kind = 6, c.value = rng() % 2 == 0; break;
        case 6: c.kind = 9, c.value = error_value_enum(rng() % 9); break;
        case 7: c.kind = 7, c.value = 45000.5; break;
        default:
            texts.push_back("A" + std::to_string(row) + "+" + std::to_string(col));
            c.kind = 8;
            c.formula_expr = texts.back();
            if (rng() % 2) c.cached_kind = 3, c.value = 1.5;
            break;
        }
        out.append(c);
    }
    return out;
}

TEST(ImportedRowsStore, LeavesTheTableAsStoringEachRowAtOnce) {
    const int text_id = Table::m_shared_strings.add(kiv::mta::xml_space_enum::___default, "imported text");
    // Small batches too, so that runs are stored in several steps.
    const std::pair<unsigned, std::size_t> runs[] = {{1u, 65536}, {2u, 7}, {3u, 100}};
    for (const auto& [seed, batch] : runs) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<imported_row_cells> rows;
        std::vector<std::string> texts;
        texts.reserve(100000);  // the rows' formula texts point into it
        int row = 0;
        while (row < 9000) {
            const unsigned step = rng() % 50;
            // Mostly the next row; sometimes a gap, sometimes the same row again.
            row += step == 0 ? 0 : step == 1 ? 20 : 1;
            if (row == 0) row = 1;
            rows.push_back(random_row(rng, row, texts, text_id));
        }
        Table direct = kiv::test::make_sheet();
        Table batched = kiv::test::make_sheet();
        kiv::mta::style_settings_t dated;
        dated.set_numfmt_id(14);
        for (Table* t : {&direct, &batched}) {
            t->get_style_manager().apply_style(kiv::mta::style_settings_t{});
            t->get_style_manager().apply_style(dated);
        }
        for (const auto& r : rows)
            if (!r.cells().empty()) direct.set_imported_row_cells_(r);
        {
            imported_rows_store store(batched, batch);
            for (const auto& r : rows)
                if (!r.cells().empty()) store.add(r);
            store.flush();
        }
        ASSERT_EQ(batched.columns().size(), direct.columns().size());
        for (int col = 1; col <= 8; ++col) {
            for (int r = 1; r <= row; ++r) {
                ASSERT_EQ(kiv::test::cell_text(batched, r, col), kiv::test::cell_text(direct, r, col)) << r << "," << col;
                if (col <= direct.columns().size()) {
                    ASSERT_EQ(batched.columns()[col].get_style_id(r), direct.columns()[col].get_style_id(r)) << r;
                }
            }
        }
        EXPECT_EQ(batched.get_formula_model().get_formulas_in_range(kiv::test::range(1, 1, row, 8)).size(),
                  direct.get_formula_model().get_formulas_in_range(kiv::test::range(1, 1, row, 8)).size());
    }
}

TEST(ImportedRowsStore, RefusesWhatTheTableRefuses) {
    Table t = kiv::test::make_sheet();
    imported_rows_store store(t);
    imported_row_cells row;
    cell_raw_t ok;
    ok.row = 1, ok.col = 1, ok.kind = 1, ok.value = 7;
    row.append(ok);
    cell_raw_t unknown;
    unknown.row = 1, unknown.col = 2, unknown.kind = 5, unknown.value = 1;
    row.append(unknown);
    try {
        store.add(row);
        FAIL();
    } catch (const kiv::mta_error& e) {
        EXPECT_STREQ(e.what(), "Unknown cell value type found when storing cell value.");
    }
    // The cells before the refused one are stored.
    store.flush();
    EXPECT_EQ(kiv::test::cell_text(t, 1, 1), "int:7");

    imported_row_cells bad_error;
    cell_raw_t e;
    e.row = 2, e.col = 1, e.kind = 9, e.value = error_value_enum(9);
    bad_error.append(e);
    EXPECT_THROW(store.add(bad_error), std::runtime_error);
}

}  // namespace
