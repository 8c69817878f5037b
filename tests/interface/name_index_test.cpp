// The register's files of formulas by the names their texts name (sheets
// the workbook lacks, defined names, tables), which sheets, names and tables
// added later visit in place of every formula of the workbook: under random
// edits on a fixed seed (formulas naming sheets, names and tables that may
// or may not exist, then sheets, names and tables added, renamed and
// removed, rows and columns edited, cells cleared, a save and a load),
// every formula that a walk of them all would pick for a name is filed
// under it, and only recorded formulas are filed; the table a name finds is
// the one a walk of the sheets' tables finds; a sheet's deletion hands on
// every formula reading the sheet or naming one of its tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/include/text_case.h"
#include "dovan/core/components/src/table_definition.h"
#include "dovan/core/components/src/workbook.h"
#include "dovan/core/components/src/worktable.h"
#include "dovan/parts/part.h"
#include "interface/workbook_impl.h"
#include "interface/worksheet_impl.h"
#include "interface_fixture.h"
#include "mta/formula/formula_cell_register.h"
#include "mta/formula/sheet_references.h"
#include "mta/table/formula_model/model_context.h"
#include "mta/table/formula_model/sheet_formulas.h"
#include "mta/table/formula_model/table_formula_model.h"
#include "mta/table/utils/table_definition/tabledef.h"

namespace name_index {

using kiv::mta::formula::formula_cell;
using kiv::mta::formula::opcode_t;
using kiv::mta::formula::token_t;

kiv::mta::formula::table_formula_model& model_of(kiv::iWorksheet* ws) {
    return static_cast<kiv::iWorksheet_impl*>(ws)->get_worktable()->get_formula_model();
}

// Whether the tokens read the defined name or table `name`, themselves or
// through the names they read (as deep as names go).
bool reads(const formula_cell& cell, const std::vector<token_t>& tokens, const std::string& name, int depth = 0) {
    for (const token_t& token : tokens) {
        if (const auto* ref = std::get_if<kiv::mta::tabledef_ref>(&token.get_value());
            ref && token.get_opcode() == opcode_t::table_ref && kiv::same_text_nocase(ref->table_name, name))
            return true;
        const auto* key = std::get_if<kiv::mta::defined_name_key>(&token.get_value());
        if (!key || token.get_opcode() != opcode_t::defined_name) continue;
        if (kiv::same_text_nocase(key->name, name)) return true;
        if (depth >= 8) continue;
        if (const auto* inner = cell.get_context().get_tokens_for_defined_name(*key);
            inner && reads(cell, *inner, name, depth + 1))
            return true;
    }
    return false;
}

// What a walk of every formula picks for a sheet of the name: a kept
// reference naming it, or a text that did not parse naming it.
bool names_sheet(const formula_cell& cell, const std::string& sheet) {
    const std::vector<token_t>& held = cell.get_tokens();
    const bool kept = held.empty() ? cell.is_parsed() : kiv::mta::formula::holds_kept_reference(held, sheet);
    return kept && !cell.get_expr().empty() && kiv::mta::formula::text_names_sheet(cell.get_expr(), sheet);
}

class NameIndex : public interface_test::document_test {
protected:
    std::mt19937 rng_{20261217};
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string sheet_name(int k) { return k % 3 == 0 ? "S p" + std::to_string(k) : "Sheet" + std::to_string(k); }
    std::string sheet_prefix(int k) {
        const std::string name = sheet_name(k);
        return name.find(' ') == std::string::npos ? name + "!" : "'" + name + "'!";
    }

    std::string term() {
        const int k = pick(1, 6);
        switch (pick(0, 6)) {
            case 0: return sheet_prefix(k) + "A" + std::to_string(pick(1, 9));
            case 1: return "IFERROR(" + sheet_prefix(k) + "$B$2:C" + std::to_string(pick(3, 9)) + ",0)";
            case 2: return "Nm_" + std::to_string(k);
            case 3: return "SUM(Tb_" + std::to_string(k) + "[Amt])";
            case 4: return "SUM(Tb_" + std::to_string(k) + ")";
            case 5: return "B" + std::to_string(pick(1, 9));
            default: return std::to_string(pick(1, 9));
        }
    }
    std::string text() {
        // Now and then one that does not parse.
        if (pick(0, 15) == 0) return sheet_prefix(pick(1, 6)) + "A1+SUM(";
        std::string out = term();
        for (int n = pick(0, 2); n > 0; --n) out += "+" + term();
        return out;
    }

    std::vector<kiv::iWorksheet*> sheets() {
        std::vector<kiv::iWorksheet*> out;
        for (int i = 0; i < wb_->sheet_count(); ++i)
            if (kiv::iWorksheet* ws = wb_->get_sheet(i)) out.push_back(ws);
        return out;
    }
    int sheet_position(const std::string& name) {
        for (int i = 0; i < wb_->sheet_count(); ++i)
            if (const char* n = wb_->sheet_name(i); n && kiv::same_text_nocase(n, name)) return i;
        return -1;
    }
    kiv::iWorksheet* any_sheet() {
        const std::vector<kiv::iWorksheet*> all = sheets();
        return all[static_cast<std::size_t>(pick(0, static_cast<int>(all.size()) - 1))];
    }

    void edit() {
        kiv::iWorksheet* ws = any_sheet();
        const int k = pick(1, 6);
        switch (pick(-2, 13)) {
            case -2:
            case -1:
            case 0:
            case 1:
            case 2:
            case 3: ws->set_formula(pick(1, 12), pick(1, 6), text().c_str()); break;
            case 4: ws->set_num(pick(1, 12), pick(1, 6), k); break;
            case 5:
                if (sheet_position(sheet_name(k)) < 0) wb_->add_worksheet(sheet_name(k).c_str());
                break;
            case 6:
                if (const int at = sheet_position(sheet_name(k)); at >= 0 && sheets().size() > 1) {
                    if (pick(0, 1) == 0) {
                        wb_->delete_sheet(at);
                    } else {
                        const std::string to = sheet_name(pick(1, 6));
                        if (sheet_position(to) < 0) wb_->rename_sheet(at, to.c_str());
                    }
                }
                break;
            case 7: {
                const std::string name = "Nm_" + std::to_string(k);
                const std::string def = pick(0, 2) == 0   ? "Nm_" + std::to_string(pick(1, 6)) + "*2"
                                        : pick(0, 1) == 0 ? "SUM(Tb_" + std::to_string(pick(1, 6)) + "[Amt])"
                                                          : sheet_prefix(pick(1, 6)) + "$A$1";
                if (!wb_->set_defined_name(name.c_str(), def.c_str(), nullptr)) {
                    for (int i = 0; i < wb_->defined_mame_num(); ++i)
                        if (const char* n = wb_->get_defined_mame(i, nullptr); n && name == n)
                            wb_->delete_defined_name(i);
                }
                break;
            }
            case 8: {
                // A table of two columns with a header row, at one of a few
                // places; one there takes another display name or goes.
                const std::string name = "Tb_" + std::to_string(k);
                if (kiv::iTabledef* table = ws->get_tabledef_by_name(name.c_str()); table && pick(0, 1) == 0) {
                    table->set_display_name(("Tb_" + std::to_string(pick(1, 6))).c_str());
                    break;
                }
                if (ws->delete_tabledef(name.c_str())) break;
                const int row = 14 + 4 * pick(0, 2);
                ws->set_text(row, 1, "Amt");
                ws->set_text(row, 2, "Qty");
                ws->add_tabledef(name.c_str(), row, 1, row + 2, 2);
                break;
            }
            case 9: ws->insert_row(pick(1, 20), pick(1, 2)); break;
            case 10: ws->delete_row(pick(1, 20), 0); break;
            case 11: ws->insert_col(pick(1, 4), 1); break;
            case 12: ws->delete_col(pick(1, 4), 0); break;
            default: ws->clear_contents(pick(1, 12), pick(1, 6), pick(1, 12), pick(1, 6)); break;
        }
    }

    // The table structured references know by a name is the first, sheet by
    // sheet, whose display name (or name) it is.
    void check_tables() {
        const kiv::workbook_t& book = *static_cast<kiv::iWorkbook_impl*>(wb_)->get_workbook();
        for (int k = 1; k <= 6; ++k) {
            const std::string name = "Tb_" + std::to_string(k);
            const kiv::mta::tabledef_t* walked = nullptr;
            for (const kiv::worktable_t* sheet : book.get_all_worktables()) {
                for (kiv::xml_part_t* part : sheet->get_tabledef_parts()) {
                    const auto* table = dynamic_cast<const kiv::table_definition_t*>(part->get_component());
                    if (!walked && table && kiv::same_text_nocase(table->reference_name(), name))
                        walked = table->get_tabledef();
                }
            }
            EXPECT_EQ(kiv::find_reference_table(book, name), walked) << name;
        }
    }

    // The formulas a deletion of each sheet hands on are those a walk of
    // every formula picks (those reading the sheet or naming one of its
    // tables), in the walk's order.
    void check_sheet_deletions(const std::vector<formula_cell*>& all) {
        for (kiv::iWorksheet* ws : sheets()) {
            kiv::worktable_t& sheet = *static_cast<kiv::iWorksheet_impl*>(ws)->get_worktable();
            const int id = sheet.get_table_id();
            std::vector<std::string> tables;
            for (const auto& [name, table] : sheet.get_tabledef_manager().tabledef()) {
                tables.emplace_back(name);
                tables.emplace_back(table->get_display_name());
            }
            const std::vector<formula_cell*> handed = kiv::mta::formula::sheet_delete_cells(sheet, tables);
            const std::set<const formula_cell*> in(handed.begin(), handed.end());
            for (const formula_cell* cell : all) {
                const bool names_table =
                    std::any_of(cell->get_tokens().begin(), cell->get_tokens().end(), [&](const token_t& token) {
                        const auto* ref = std::get_if<kiv::mta::tabledef_ref>(&token.get_value());
                        return ref && token.get_opcode() == opcode_t::table_ref &&
                               std::any_of(tables.begin(), tables.end(), [&](const std::string& table) {
                                   return kiv::same_text_nocase(table, ref->table_name);
                               });
                    });
                const bool own = cell->get_position().table_id == id;
                const bool picked = !own && (names_table || kiv::mta::formula::reads_table(cell->get_tokens(), id));
                EXPECT_TRUE(own ? in.count(cell) == 0 : !picked || in.count(cell) != 0)
                    << ws->name() << " at " << cell->get_position().row << "," << cell->get_position().col << ": "
                    << cell->get_display_expr();
            }
            EXPECT_TRUE(std::is_sorted(handed.begin(), handed.end(), [](const formula_cell* a, const formula_cell* b) {
                const kiv::coord_t& p = a->get_position();
                const kiv::coord_t& q = b->get_position();
                return std::tie(p.table_id, p.col, p.row) < std::tie(q.table_id, q.col, q.row);
            }));
        }
    }

    // Every formula a walk picks for a name of the universe is filed under
    // it; every formula filed is recorded.
    void check(int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        kiv::mta::formula::table_formula_model& model = model_of(any_sheet());
        const std::vector<formula_cell*> all = model.workbook_formula_cells__();
        const std::set<const formula_cell*> recorded(all.begin(), all.end());
        std::vector<std::string> universe;
        for (int k = 1; k <= 6; ++k)
            universe.insert(universe.end(), {sheet_name(k), "Nm_" + std::to_string(k), "Tb_" + std::to_string(k)});
        for (const std::string& name : universe) {
            const std::vector<formula_cell*> filed = model.formula_register().cells_naming(name);
            const std::set<const formula_cell*> in(filed.begin(), filed.end());
            for (const formula_cell* cell : filed) ASSERT_TRUE(recorded.count(cell)) << name;
            const bool sheet = name.rfind("Nm_", 0) != 0 && name.rfind("Tb_", 0) != 0;
            for (const formula_cell* cell : all) {
                const bool picked = sheet ? names_sheet(*cell, name) : reads(*cell, cell->get_tokens(), name);
                if (!picked) continue;
                ASSERT_TRUE(in.count(cell)) << name << " at " << cell->get_position().row << ","
                                            << cell->get_position().col << ": " << cell->get_display_expr();
            }
        }
        check_tables();
        check_sheet_deletions(all);
    }
};

TEST_F(NameIndex, NewSheetsNamesAndTablesFindEveryFormulaNamingThem) {
    wb_->add_worksheet("Sheet1");
    wb_->add_worksheet("Calc");
    for (int step = 0; step < 400; ++step) {
        edit();
        if (step % 5 == 4) {
            ASSERT_NO_FATAL_FAILURE(check(step));
        }
        if (step == 250) {
            ASSERT_NO_FATAL_FAILURE(reload(save("edited.xlsx")));
            ASSERT_NO_FATAL_FAILURE(check(step));
        }
    }
}

}  // namespace name_index

namespace name_index {

TEST(PrefixedSheets, EachEndOfASpanWithoutItsWorkbookAndNothingInQuotes) {
    const struct {
        const char* text;
        std::vector<std::string> sheets;
    } cases[] = {
        {"Sheet9!A1+1", {"Sheet9"}},
        {"SUM('No Such'!A1:B2)", {"No Such"}},
        {"'It''s'!A1*2", {"It's"}},
        {"SUM(S1:S3!A1)", {"S1", "S3"}},
        {"[1]Data!A1+'[2]My Data'!B2", {"Data", "My Data"}},
        {"\"Sheet9!A1\"&Data!B2", {"Data"}},
        {"\"say \"\"x!\"\"\"&B2", {}},
        {"SUM(Tb_1[Amt])+Foo", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kiv::mta::formula::prefixed_sheets(c.text), c.sheets) << c.text;
}

}  // namespace name_index
